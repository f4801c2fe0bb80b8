/*
 * Approximates pi by the midpoint rule on 4 / (1 + x * x) from 0 to 1.
 */
#include <stdio.h>
#define N 2000000
int main(void) {
  int i;
  double h = 1.0 / N, x, sum = 0.0;
  for (i = 0; i < N; i++) { x = (i + 0.5) * h; sum += 4.0 / (1.0 + x * x); }
  printf("%.9f\n", sum * h);
  return 0;
}
