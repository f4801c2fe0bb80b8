#!/usr/bin/env python3
"""Writes a large generated Pascal program for the front-end benchmark: records, a class
hierarchy with virtual methods, and many routines with expressions, loops and conditions.
Usage: gen.py <routines> <output.pas>"""
import sys


def main():
    routines = int(sys.argv[1])
    out = []
    w = out.append
    w("{$MODE OBJZVK}")
    w("program frontend;")
    w("type")
    for r in range(max(1, routines // 50)):
        w(f"  TRec{r} = record")
        w("    a, b: LongInt;")
        w("    c: array[0..7] of LongInt;")
        w("    flag: Boolean;")
        w("  end;")
    classes = max(2, routines // 40)
    w("  TNode0 = class")
    w("    value: LongInt;")
    w("    function Eval(x: LongInt): LongInt; virtual;")
    w("  end;")
    for c in range(1, classes):
        w(f"  TNode{c} = class(TNode{c - 1})")
        w(f"    extra{c}: LongInt;")
        w("    function Eval(x: LongInt): LongInt; override;")
        w("  end;")
    w("var")
    w("  total: LongInt;")
    w("  node: TNode0;")
    w("")
    w("function TNode0.Eval(x: LongInt): LongInt;")
    w("begin")
    w("  Eval := x + value;")
    w("end;")
    for c in range(1, classes):
        w(f"function TNode{c}.Eval(x: LongInt): LongInt;")
        w("begin")
        w(f"  Eval := x * {c % 7 + 1} + extra{c} - value;")
        w("end;")
    for i in range(routines):
        rec = f"TRec{i % max(1, routines // 50)}"
        w(f"function work{i}(p, q: LongInt): LongInt;")
        w("var")
        w(f"  r: {rec};")
        w("  i, s: LongInt;")
        w("begin")
        w("  s := 0;")
        w(f"  r.a := p * {i % 13 + 1} + q;")
        w("  r.b := (r.a - q) * 2 + (p and 255) - (q or 3);")
        w("  r.flag := (r.a > r.b) and not (p = q);")
        w("  for i := 0 to 7 do")
        w("  begin")
        w("    r.c[i] := i * p + r.a;")
        w("    if r.c[i] > 1000 then")
        w("      s := s + r.c[i] - 1000")
        w("    else")
        w("      s := s - r.c[i] + (i shl 2);")
        w("  end;")
        w("  while s > 100000 do")
        w("    s := s - 99999;")
        w("  case p and 3 of")
        w("    0: s := s + 1;")
        w("    1: s := s + r.b;")
        w("    2: s := s xor r.a;")
        w("  else")
        w("    s := -s;")
        w("  end;")
        w("  if r.flag then s := s + 1;")
        if i > 0:
            w(f"  s := s + work{i - 1}(q, s and 15);")
        w(f"  work{i} := s;")
        w("end;")
        w("")
    w("begin")
    w("  node := nil;")
    w("  total := 0;")
    for i in range(0, routines, max(1, routines // 20)):
        w(f"  total := total + work{i}(total, {i});")
    w("  if node <> nil then total := total + node.Eval(total);")
    w("end.")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
