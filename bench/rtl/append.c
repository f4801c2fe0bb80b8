/*
 * Builds either a string of 64-byte pieces or an array of ints, and prints a checksum that reads
 * the result back. The first argument picks between appending to a growing buffer and filling one
 * block of the final size that is then copied whole. The second argument gives the size, in KB for
 * strings and in elements for arrays.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
/* The Pascal twin's loops with a buffer that doubles by realloc when it is full. */
int main(int argc, char **argv) {
  char piece[64], *s = NULL, *whole;
  int *a = NULL, *copied, v;
  long n, i, len = 0, cap = 0;
  unsigned sum = 0;
  if (argc != 3) {
    printf("usage: append string|stringcopies KB, append array|arraycopies STEPS\n");
    return 2;
  }
  n = atol(argv[2]);
  for (i = 1; i <= 64; i++) piece[i - 1] = (char)(47 + i);
  if (strcmp(argv[1], "string") == 0 || strcmp(argv[1], "stringcopies") == 0) {
    long total = n * 1024;
    if (strcmp(argv[1], "string") == 0) {
      for (i = 1; i <= total / 64; i++) {
        /* cap goes 64, 128, 256 and so on, so 1 KB (16 pieces) reallocates at len 0, 64, 128, 256
           and 512. */
        if (len + 64 > cap) { cap = cap ? 2 * cap : 64; s = realloc(s, cap); }
        memcpy(s + len, piece, 64);
        len += 64;
      }
    } else {
      whole = malloc(total + 1);
      for (i = 1; i <= total / 64; i++) memcpy(whole + (i - 1) * 64, piece, 64);
      s = malloc(total + 1);
      memcpy(s, whole, total);
      len = total;
      free(whole);
    }
    sum = (unsigned)len;
    /* 4099 is 64 * 64 + 3, so successive samples fall on different characters of the piece. */
    for (i = 0; i < len; i += 4099) sum += (unsigned char)s[i];
    free(s);
  } else if (strcmp(argv[1], "array") == 0 || strcmp(argv[1], "arraycopies") == 0) {
    if (strcmp(argv[1], "array") == 0) {
      for (i = 1; i <= n; i++) {
        if (i > cap) { cap = cap ? 2 * cap : 4; a = realloc(a, cap * sizeof *a); }
        a[i - 1] = (int)i;
      }
    } else {
      /* The extra byte keeps the request above zero when n is 0. */
      copied = malloc(n * sizeof *copied + 1);
      for (i = 1; i <= n; i++) { v = (int)i; memcpy(&copied[i - 1], &v, sizeof v); }
      a = malloc(n * sizeof *a + 1);
      memcpy(a, copied, n * sizeof *a);
      free(copied);
    }
    sum = (unsigned)n;
    for (i = 0; i < n; i++) sum += (unsigned)a[i];
    free(a);
  }
  printf("%lu\n", (unsigned long)sum);
  return 0;
}
