{ Division by zero is run-time error 200: the program stops with exit code 200 after what it
  wrote so far. }
program divzero;
var
  a, b: LongInt;
begin
  a := 10;
  b := 0;
  WriteLn('before');
  WriteLn(a div b);
  WriteLn('after');
end.
