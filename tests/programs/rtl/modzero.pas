{ The remainder of a division by zero is run-time error 200, as the quotient is. }
program modzero;
var
  a, b, c: LongInt;
begin
  a := -7;
  b := 3;
  WriteLn('mod ', a mod b);
  b := 0;
  c := a mod b;
  WriteLn('not reached ', c);
end.
