{ Under range checks a string[5] takes the indexes 0 .. 5, whatever its current length, and
  index 6 is run-time error 201. }
{$R+}
program shortindex;
var
  s: string[5];
  i: LongInt;
begin
  s := 'ab';
  for i := 0 to 5 do
    s[i] := Chr(Ord('a') + i);
  s[0] := #5;
  WriteLn(s);
  i := 6;
  s[i] := 'x';
  WriteLn('not reached');
end.
