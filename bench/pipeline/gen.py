#!/usr/bin/env python3
"""Writes a large Pascal program and the same program in C, for the whole-pipeline benchmark.

gen.py ROUTINES OUT_PAS OUT_C [OUT_DECL_PAS]: every routine takes three integers, works on
locals, a record and an array with loops, branches and a case statement, and calls its
predecessor, so the two files do the same work line for line. OUT_DECL_PAS, if given, gets the
same program with the same declarations but bodies of one assignment: what the compiler must keep
of the routines' symbols, without their code."""
import sys


def body_lines(i):
    lines = ["  s := a * 3 + b - c;", "  p.x := a; p.y := b; p.z := c;",
             "  for i := 0 to 15 do", "    v[i] := i * p.x + s;",
             "  i := 0;", "  while i < 16 do", "  begin",
             "    if v[i] > s then", "      s := s + v[i] - p.y", "    else",
             "      s := s - (v[i] and 255) + p.z;", "    i := i + 1;", "  end;",
             "  case s and 3 of", "    0: s := s + 1;", "    1: s := s xor p.x;",
             "    2: s := s or 16;", "  else", "    s := s - 2;", "  end;"]
    if i > 0:
        lines.append(f"  s := s + r{i - 1}(b, c, s and 1023);")
    return lines + ["  r%d := s;" % i]


def pascal(n, bodies=True):
    out = ["program pipeline;", "", "type", "  TPoint = record", "    x, y, z: LongInt;",
           "  end;", "  TVec = array[0..15] of LongInt;", "", "var", "  total: LongInt;", ""]
    for i in range(n):
        out += [f"function r{i}(a, b, c: LongInt): LongInt;",
                "var", "  i, s: LongInt;", "  p: TPoint;", "  v: TVec;", "begin"]
        out += body_lines(i) if bodies else ["  r%d := a;" % i]
        out += ["end;", ""]
    out += ["begin", f"  total := r{n - 1}(1, 2, 3);", "end."]
    return out


def c(n):
    out = ["struct TPoint { int x, y, z; };", "typedef int TVec[16];", "", "int total;", ""]
    for i in range(n):
        out += [f"int r{i}(int a, int b, int c)", "{", "  int i, s;", "  struct TPoint p;",
                "  TVec v;", "  s = a * 3 + b - c;", "  p.x = a; p.y = b; p.z = c;",
                "  for (i = 0; i <= 15; i++)", "    v[i] = i * p.x + s;",
                "  i = 0;", "  while (i < 16) {", "    if (v[i] > s)", "      s = s + v[i] - p.y;",
                "    else", "      s = s - (v[i] & 255) + p.z;", "    i = i + 1;", "  }",
                "  switch (s & 3) {", "    case 0: s = s + 1; break;",
                "    case 1: s = s ^ p.x; break;", "    case 2: s = s | 16; break;",
                "    default: s = s - 2;", "  }"]
        if i > 0:
            out.append(f"  s = s + r{i - 1}(b, c, s & 1023);")
        out += ["  return s;", "}", ""]
    out += ["int main(void)", "{", f"  total = r{n - 1}(1, 2, 3);", "  return 0;", "}"]
    return out


def main():
    n, pas, cfile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    with open(pas, "w") as f:
        f.write("\n".join(pascal(n)) + "\n")
    with open(cfile, "w") as f:
        f.write("\n".join(c(n)) + "\n")
    if len(sys.argv) > 4:
        with open(sys.argv[4], "w") as f:
            f.write("\n".join(pascal(n, bodies=False)) + "\n")


main()
