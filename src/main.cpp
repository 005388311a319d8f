#include "app/main.h"

int main() { return breltomi::app::main_entry(); }
