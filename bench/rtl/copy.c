#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define Block 4096
#define Rounds 20000
#define StringRounds 100000
static unsigned char src[2 * Block + 16], dst[2 * Block + 16];
static unsigned sum;
/* Copies a 4 KB block from from + from_at to into + into_at n times, changing a byte of the
   source before each and reading one of the copy after; memmove where the two overlap. */
static void moves(int n, unsigned char *from, int from_at, unsigned char *into, int into_at,
                  int overlapping) {
  for (int i = 1; i <= n; i++) {
    from[from_at + (i & (Block - 1))] = (unsigned char)i;
    if (overlapping)
      memmove(&into[into_at], &from[from_at], Block);
    else
      memcpy(&into[into_at], &from[from_at], Block);
    sum += into[into_at + ((i * 7) & (Block - 1))];
  }
}
/* The copies of one kind: aligned, misaligned or overlap. */
static void moves_of(const char *kind, int n) {
  if (strcmp(kind, "aligned") == 0) moves(n, src, 0, dst, 0, 0);
  else if (strcmp(kind, "misaligned") == 0) moves(n, src, 1, dst, Block + 3, 0);
  else if (strcmp(kind, "overlap") == 0) moves(n, dst, 0, dst, 5, 1);
}
/* A counted string as the Pascal twin's: a length and its characters. */
static void substrings(int n) {
  char *s = malloc(1000), *t = NULL;
  for (int i = 1; i <= 1000; i++) s[i - 1] = (char)(32 + i % 90);
  for (int i = 1; i <= n; i++) {
    free(t);
    t = malloc(900 + 1);
    memcpy(t, s + i % 7, 900);
    t[900] = 0;
    s[i % 1000] = (char)(33 + i % 80);
    sum += (unsigned char)t[i % 900] + 900;
  }
  free(t);
  free(s);
}
int main(int argc, char **argv) {
  for (int i = 0; i < (int)sizeof src; i++) src[i] = (unsigned char)(i * 13);
  if (argc == 3) {
    moves_of(argv[1], atoi(argv[2]));
  } else {
    moves_of("aligned", Rounds);
    moves_of("misaligned", Rounds);
    moves_of("overlap", Rounds);
    substrings(StringRounds);
  }
  printf("%u\n", sum);
  return 0;
}
