/*
 * Counts the primes up to 2000000 with the sieve of Eratosthenes, ten times over, and prints the
 * last count.
 */
#include <stdio.h>
#define N 2000000
static char flags[N + 1];
int main(void) {
  int i, j, count = 0, round;
  for (round = 1; round <= 10; round++) {
    for (i = 0; i <= N; i++) flags[i] = 1;
    count = 0;
    for (i = 2; i <= N; i++)
      if (flags[i]) {
        count++;
        for (j = i + i; j <= N; j += i) flags[j] = 0;
      }
  }
  printf("%d\n", count);
  return 0;
}
