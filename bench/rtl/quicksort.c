/*
 * Sorts 500000 generated ints in place by recursive partitioning and prints a sum over every
 * thousandth element.
 */
#include <stdio.h>
#define N 500000
static int a[N];
/* After the loop a[lo..j] is at most the pivot and a[i..hi] at least the pivot; an element left
   between j and i is already in place. */
static void sort(int lo, int hi) {
  int i = lo, j = hi, pivot = a[(lo + hi) >> 1], t;
  do {
    while (a[i] < pivot) i++;
    while (a[j] > pivot) j--;
    if (i <= j) { t = a[i]; a[i] = a[j]; a[j] = t; i++; j--; }
  } while (i <= j);
  if (lo < j) sort(lo, j);
  if (i < hi) sort(i, hi);
}
int main(void) {
  unsigned seed = 12345, sum = 0;
  int i;
  for (i = 0; i < N; i++) { seed = seed * 1103515245u + 12345u; a[i] = (int)(seed >> 1); }
  sort(0, N - 1);
  for (i = 0; i < N; i++) if (i % 1000 == 0) sum += (unsigned)(a[i] >> 8);
  printf("%u\n", sum);
  return 0;
}
