// The smallest C++ program that shows the first prompt: the baseline for the
// start-up figure.
#include <iostream>

int main() {
  std::cout << "Input 3x3 matrix row by row\r\n 1,1? " << std::flush;
  std::cin.get();
}
