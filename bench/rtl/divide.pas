program divide;
{ Division-heavy loop: div and mod on 32- and 64-bit values, signed and unsigned, with divisors
  of every magnitude (so quotients from the full width down to zero) and by constants; prints a
  checksum of every quotient and remainder. }
const
  N = 100000;
var
  seed: LongWord;

function next: LongWord;
begin
  seed := seed * 1103515245 + 12345;
  next := seed;
end;

var
  i: LongInt;
  a, b, c, d, ud, sum: LongWord;
  sa, sd: LongInt;
  qa, qd, qq, qm: QWord;
  la, ld, lq, lm: Int64;
begin
  seed := 1;
  sum := 0;
  for i := 1 to N do
  begin
    a := next;
    b := next;
    c := next;
    d := next;
    { 32 bits: a divisor of 2 to 32 significant bits }
    ud := (b shr (c shr 27)) or 2;
    sum := sum + a div ud + a mod ud;
    sa := LongInt(a);
    sd := LongInt(ud);
    if (c and $100) <> 0 then
      sd := -sd;
    sum := sum + LongWord(sa div sd) + LongWord(sa mod sd);
    { 64 bits: a divisor of 2 to 64 significant bits }
    qa := (QWord(a) shl 32) or b;
    qd := (((QWord(c) shl 32) or d) shr (d shr 26)) or 2;
    qq := qa div qd;
    qm := qa mod qd;
    sum := sum + LongWord(qq) + LongWord(qq shr 32) + LongWord(qm) + LongWord(qm shr 32);
    la := Int64(qa);
    ld := Int64(qd);
    if (c and $200) <> 0 then
      ld := -ld;
    lq := la div ld;
    lm := la mod ld;
    sum := sum + LongWord(QWord(lq)) + LongWord(QWord(lq) shr 32) + LongWord(QWord(lm)) +
      LongWord(QWord(lm) shr 32);
    { constant divisors }
    sum := sum + a div 10 + LongWord(sa div 7) + LongWord(sa mod 1000) + LongWord(i div 2);
  end;
  WriteLn(sum);
end.
