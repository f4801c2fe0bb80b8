{ Read from standard input: a line into a string, integers across lines, a real and a 64-bit
  integer on one line, a last line and Eof. }
program readinput;
var
  name, last: string;
  n, i, k, sum: LongInt;
  x: Double;
  big: Int64;
begin
  ReadLn(name);
  ReadLn(n);
  sum := 0;
  for i := 1 to n do
  begin
    Read(k);
    sum := sum + k;
  end;
  ReadLn;
  ReadLn(x, big);
  ReadLn(last);
  WriteLn('Hello, ', name, '!');
  WriteLn(sum);
  WriteLn(x:0:2, ' ', big + 1);
  WriteLn(last);
  WriteLn(Eof);
end.
