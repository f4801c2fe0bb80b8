/*
 * Replaces heap blocks of mixed sizes at pseudo-random slots of a table, then frees what is left.
 * The first and last byte of a block are written when it is allocated and summed when it is
 * released.
 */
#include <stdio.h>
#include <stdlib.h>
#define Slots 4096
#define DefaultSteps 1000000
static unsigned char *blocks[Slots];
static int sizes[Slots];
static unsigned seed, sum;
static unsigned next(void) { seed = seed * 1103515245u + 12345u; return seed; }
static void release(int j) {
  sum += blocks[j][0] + blocks[j][sizes[j] - 1];
  free(blocks[j]);
  blocks[j] = NULL;
}
int main(int argc, char **argv) {
  int i, j, size, steps = argc == 2 ? atoi(argv[1]) : DefaultSteps;
  unsigned r;
  seed = 7;
  for (i = 1; i <= steps; i++) {
    /* 32 - 20 leaves 12 bits, 0 to 4095, exactly the slots of the table. */
    j = next() >> 20;
    if (blocks[j]) release(j);
    r = next() >> 26;
    /* Of 64 equally spaced draws, 40 give up to 64 bytes, 16 up to 4096, 6 up to 65536 and 2 up to
       262144. */
    if (r < 40) size = 1 + (next() >> 26);
    else if (r < 56) size = 1 + (next() >> 20);
    else if (r < 62) size = 1 + (next() >> 16);
    else size = 1 + (next() >> 14);
    blocks[j] = malloc(size);
    sizes[j] = size;
    blocks[j][size - 1] = (unsigned char)size;
    blocks[j][0] = (unsigned char)i;
  }
  for (i = 0; i < Slots; i++)
    if (blocks[i]) release(i);
  printf("%u\n", sum);
  return 0;
}
