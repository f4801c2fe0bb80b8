{ goto: a backward jump forming a loop, a forward jump over a statement, and a jump out of a
  for loop. }
{$goto on}
program gotos;
label
  10, 20, done;
var
  i: LongInt;
begin
  i := 0;
10:
  Inc(i);
  if i < 5 then
    goto 10;
  WriteLn(i);
  goto 20;
  WriteLn('skipped');
20:
  WriteLn('jumped');
  for i := 1 to 100 do
    if i * i > 50 then
      goto done;
done:
  WriteLn(i);
end.
