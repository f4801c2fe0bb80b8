/* Counted strings in C: each string a malloc'd length and characters, a new buffer for each
   concatenation and copy, the old one freed, as the Pascal program's strings behave. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { ROUNDS = 3000, FIELDS = 40 };

/* Header and characters share one allocation. A null pointer stands for the empty string, so
   lengths of possibly empty strings are read through len_of. */
typedef struct { int len; char c[]; } str;

/* Allocates one character more than len for a closing zero that len does not count; the caller
   fills in the rest. */
static str *str_new(int len) {
  str *s = malloc(sizeof(str) + len + 1);
  s->len = len;
  s->c[len] = 0;
  return s;
}
static int len_of(const str *s) { return s ? s->len : 0; }
static str *str_of(const char *p, int len) {
  if (len <= 0) return NULL;
  str *s = str_new(len);
  memcpy(s->c, p, len);
  return s;
}
/* Adds up the lengths first, so one allocation is enough. a and c may be null, and a total of zero
   gives null. */
static str *cat3(const str *a, const char *b, int lb, const str *c) {
  int la = len_of(a), lc = len_of(c);
  if (la + lb + lc == 0) return NULL;
  str *s = str_new(la + lb + lc);
  if (la) memcpy(s->c, a->c, la);
  memcpy(s->c + la, b, lb);
  if (lc) memcpy(s->c + la + lb, c->c, lc);
  return s;
}
/* Takes ownership of s and frees the old value. The argument is computed before the call, so
   cat3(line, ...) still reads the old line that is freed here. */
static void store(str **dest, str *s) { free(*dest); *dest = s; }
/* The common length decides first, then the difference in length: "12" against "123" gives 2 - 3 =
   -1. memcmp is skipped for n = 0 because a may be null. */
static int compare_chars(const str *a, const char *b, int lb) {
  int la = len_of(a), n = la < lb ? la : lb;
  int r = n ? memcmp(a->c, b, n) : 0;
  return r ? r : la - lb;
}
static int compare(const str *a, const str *b) { return compare_chars(a, b ? b->c : "", len_of(b)); }
/* String constants are not allocated, in Pascal neither. */
static int compare_lit(const str *a, const char *b) { return compare_chars(a, b, strlen(b)); }
/* Digits are written backwards from the end of buf. Negating as unsigned also covers the smallest
   int, and the do loop gives "0" for zero, so the result is not empty. */
static str *int_text(int v) {
  char buf[12];
  int i = sizeof buf, neg = v < 0;
  unsigned u = neg ? -(unsigned)v : (unsigned)v;
  do { buf[--i] = (char)('0' + u % 10); u /= 10; } while (u);
  if (neg) buf[--i] = '-';
  return str_of(buf + i, sizeof buf - i);
}
/* The first position (from 1) at or after `from` where sub occurs in s, 0 when none. */
static int pos_from(const str *sub, const str *s, int from) {
  int n = len_of(s), m = len_of(sub);
  /* n - m + 1 is the last start where sub still fits: n = 5 and m = 2 give 4. Positions count from
     1, hence the - 2 in the index. */
  for (int i = from; i <= n - m + 1; i++) {
    int j = 1;
    while (j <= m && s->c[i + j - 2] == sub->c[j - 1]) j++;
    if (j > m) return i;
  }
  return 0;
}

int main(void) {
  str *line = NULL, *field = NULL, *t = NULL, *best = NULL, *key = NULL, *joined = NULL,
      *commas = NULL, *semi = str_of(";", 1);
  int total = 0, less = 0, equal = 0, found = 0, sum = 0;
  for (int round = 1; round <= ROUNDS; round++) {
    store(&line, NULL);
    for (int i = 1; i <= FIELDS; i++) {
      store(&t, int_text((round * 37 + i * 101) % 1000));
      store(&line, cat3(line, t->c, t->len, semi));
    }
    total += len_of(line);
    store(&joined, NULL);
    int at = 1;
    for (;;) {
      int next = pos_from(semi, line, at);
      if (next == 0) break;
      /* In "138;239;" the first separator is at 4, so the field has 4 - 1 = 3 characters and the
         next one starts at 5. */
      store(&field, str_of(line->c + at - 1, next - at));
      if (compare_lit(field, "500") < 0) less++;
      if (compare_lit(field, "444") == 0) equal++;
      /* best gets a copy of its own because field is freed on the next pass. */
      if (compare(field, best) > 0) store(&best, str_of(field->c, field->len));
      /* Putting each field in front reverses the order: "138," becomes "239,138,". */
      store(&joined, cat3(field, ",", 1, joined));
      at = next + 1;
    }
    store(&commas, str_of(line->c, line->len));
    for (int i = 0; i < commas->len; i++)
      if (commas->c[i] == ';') commas->c[i] = ',';
    str *tail = cat3(commas, ",", 1, NULL);
    if (compare(tail, joined) != 0)
      sum += (unsigned char)joined->c[0] + (unsigned char)commas->c[commas->len - 1];
    free(tail);
    str *k = int_text(round % 1000);
    /* Semicolons on both sides make the search match whole fields, so ";12;" is not found in
       ";123;". framed adds the leading one that the first field lacks. */
    store(&key, cat3(semi, k->c, k->len, semi));
    free(k);
    str *framed = cat3(semi, line->c, line->len, NULL);
    if (pos_from(key, framed, 1) > 0) found++;
    free(framed);
  }
  printf("%d %d %d %d %d %.*s\n", total, less, equal, found, sum, len_of(best), best ? best->c : "");
  free(line); free(field); free(t); free(best); free(key); free(joined); free(commas); free(semi);
  return 0;
}
