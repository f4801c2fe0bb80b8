{ Reals: the floating and fixed output forms with widths and precisions, correct rounding (ties
  to even), Round, Trunc, Int, Frac, the elementary functions, Str and Val. }
program reals;
var
  r, s: Double;
  f: Single;
  i, code: LongInt;
  big: Int64;
  ubig: QWord;
  st: string;
begin
  r := 1.5;
  WriteLn(r);
  WriteLn(r:0:2);
  WriteLn(-r:8:3);
  r := 2.0;
  s := 3.0;
  r := r / s;
  WriteLn(r:0:5);
  WriteLn(r:12);
  r := 0.125;
  WriteLn(r:0:2);
  r := 2.5;
  s := 3.5;
  WriteLn(Round(r), ' ', Round(s), ' ', Round(-r));
  r := -2.7;
  WriteLn(Trunc(r), ' ', Int(r):0:1, ' ', Frac(r):0:1);
  r := 2.0;
  WriteLn(Sqrt(r):0:10);
  r := 1.0;
  WriteLn(Exp(r):0:10);
  r := 10.0;
  WriteLn(Ln(r):0:10);
  r := 0.5;
  WriteLn(Sin(r):0:10, ' ', Cos(r):0:10);
  r := 1.0;
  WriteLn(ArcTan(r) * 4:0:10);
  r := 1e100;
  WriteLn(r);
  r := -1.23456789e-5;
  WriteLn(r:0:9);
  r := 0.1;
  s := 0.2;
  r := r + s;
  WriteLn(r:0:17);
  Str(r:0:3, st);
  WriteLn(st);
  Val('3.25', r, code);
  WriteLn(r:0:2, ' ', code);
  Val('1.5x', r, code);
  WriteLn(code);
  i := 7;
  r := i / 2;
  WriteLn(r:0:1, ' ', Abs(-r):0:1, ' ', Sqr(r):0:2);
  f := 0.1;
  WriteLn(f);
  { 64-bit integers go to Double through the library's helpers. }
  big := -(Int64(1) shl 40) - 3;
  ubig := QWord(1) shl 63;
  r := big;
  WriteLn(r:0:0, ' ', ubig / 2:0:0);
end.
