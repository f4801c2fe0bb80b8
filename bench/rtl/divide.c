/*
 * Runs 100000 rounds of signed and unsigned division and remainder in 32 and 64 bits, by variable
 * and constant divisors, and prints a wrapping sum. The operands come from a generator with a
 * fixed start, so runs repeat exactly.
 */
#include <stdio.h>
#include <stdint.h>
#define N 100000
static uint32_t seed;
static uint32_t next(void) { seed = seed * 1103515245u + 12345u; return seed; }
int main(void) {
  uint32_t a, b, c, d, ud, sum = 0;
  int32_t sa, sd;
  uint64_t qa, qd, qq, qm;
  int64_t la, ld, lq, lm;
  int i;
  seed = 1;
  for (i = 1; i <= N; i++) {
    a = next(); b = next(); c = next(); d = next();
    /* The top five bits of c shift b by 0 to 31, which varies the divisor's size; the OR keeps it
       from being zero, so a shifted value of 1 becomes 3. */
    ud = (b >> (c >> 27)) | 2;
    sum += a / ud + a % ud;
    sa = (int32_t)a;
    sd = (int32_t)ud;
    if (c & 0x100) sd = -sd;
    sum += (uint32_t)(sa / sd) + (uint32_t)(sa % sd);
    qa = ((uint64_t)a << 32) | b;
    qd = ((((uint64_t)c << 32) | d) >> (d >> 26)) | 2;
    qq = qa / qd;
    qm = qa % qd;
    sum += (uint32_t)qq + (uint32_t)(qq >> 32) + (uint32_t)qm + (uint32_t)(qm >> 32);
    la = (int64_t)qa;
    ld = (int64_t)qd;
    if (c & 0x200) ld = -ld;
    lq = la / ld;
    lm = la % ld;
    sum += (uint32_t)(uint64_t)lq + (uint32_t)((uint64_t)lq >> 32) + (uint32_t)(uint64_t)lm +
           (uint32_t)((uint64_t)lm >> 32);
    sum += a / 10 + (uint32_t)(sa / 7) + (uint32_t)(sa % 1000) + (uint32_t)(i / 2);
  }
  printf("%u\n", sum);
  return 0;
}
