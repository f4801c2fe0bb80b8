/*
 * Appends the numbers 0 to 19 with commas to a fixed buffer, 20000 times, and prints a total of
 * lengths and sampled characters.
 */
#include <stdio.h>
#include <string.h>
int main(void) {
  char s[256], t[16];
  int i, round, total = 0;
  for (round = 1; round <= 20000; round++) {
    s[0] = 0;
    for (i = 0; i < 20; i++) {
      size_t n = strlen(s);
      sprintf(t, "%d", i);
      /* A full round needs 10 * 2 + 10 * 3 = 50 characters, well below the limit. */
      if (n + strlen(t) + 1 < 256) { strcat(s, t); strcat(s, ","); }
    }
    total += (int)strlen(s) + (unsigned char)s[2];
  }
  printf("%d\n", total);
  return 0;
}
