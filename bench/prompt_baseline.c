/* The smallest C program that shows the first prompt and waits for a key:
   the baseline for the start-up figure. */
#include <unistd.h>

int main(void) {
  static const char prompt[] = "Input 3x3 matrix row by row\r\n 1,1? ";
  char key;
  if (write(1, prompt, sizeof prompt - 1) < 0) return 1;
  return read(0, &key, 1) < 0;
}
