#pragma once

namespace breltomi::app {

// Sets up the platform services, runs the program and returns its exit status.
int main_entry();

}  // namespace breltomi::app
