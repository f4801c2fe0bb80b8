{ -gl: the report of a run-time error lists the failing place and then every caller's place out
  to the main program, through a recursion (two frames of the same routine). }
{$R+}
program callchain;

var
  a: array[1..3] of LongInt;

procedure store(i: LongInt);
begin
  a[i] := i;
end;

procedure walk(n: LongInt);
begin
  if n < 2 then
    walk(n + 1)
  else
    store(n + 2);
end;

begin
  WriteLn('walking');
  walk(1);
  WriteLn('not reached');
end.
