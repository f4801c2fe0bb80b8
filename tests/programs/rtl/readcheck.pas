{ Compiled with -Ci: reading a number from a text file where the next word is no number stops
  the program with run-time error 106 right after the Read; the number before it is read. }
program readcheck;
var
  t: Text;
  i: LongInt;
begin
  Assign(t, 'readcheck.txt');
  Rewrite(t);
  WriteLn(t, '12 x3');
  Close(t);
  Reset(t);
  Read(t, i);
  WriteLn(i);
  Read(t, i);
  WriteLn('not reached');
end.
