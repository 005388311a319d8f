// The smallest C++ program that answers every line of its input as the
// entry dialogue answers a bad line: the baseline of the streams figures.
#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout << "Input 3x3 matrix row by row\r\n";
  std::string line;
  while (std::cout << " 1,1? ", std::getline(std::cin, line)) {
    std::cout << line << "\r\nRedo from start\r\n";
  }
  std::cout << "\r\nInput past end of file\r\n";
}
