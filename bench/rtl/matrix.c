/*
 * Multiplies two 120 by 120 integer matrices row by column, five times, and prints the trace of
 * the product.
 */
#include <stdio.h>
#define N 120
static int a[N][N], b[N][N], c[N][N];
int main(void) {
  int i, j, k, round, s, trace = 0;
  for (i = 0; i < N; i++)
    for (j = 0; j < N; j++) { a[i][j] = (i + j) % 7; b[i][j] = (i * j) % 5; }
  for (round = 1; round <= 5; round++)
    for (i = 0; i < N; i++)
      for (j = 0; j < N; j++) {
        s = 0;
        /* b is read down a column, so successive reads lie N ints apart. */
        for (k = 0; k < N; k++) s += a[i][k] * b[k][j];
        c[i][j] = s;
      }
  for (i = 0; i < N; i++) trace += c[i][i];
  printf("%d\n", trace);
  return 0;
}
