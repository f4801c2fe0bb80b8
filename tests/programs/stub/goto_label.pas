{ goto and labels: forwards, backwards as a loop, and out of a nested loop. }
{$goto on}
program goto_label;

procedure put_int(i: longint); external name 'put_int';
procedure put_line; external name 'put_line';

label 1, 2, 3;

var
  i, j: longint;

procedure local_goto;
label again, done;
var k: longint;
begin
  k := 0;
again:
  k := k + 1;
  if k < 4 then goto again;
  goto done;
  k := 100;
done:
  put_int(k); put_line;
end;

begin
  goto 1;
  put_int(-1); put_line;
1:
  i := 0;
2:
  i := i + 1;
  if i < 5 then goto 2;
  put_int(i); put_line;
  for i := 1 to 3 do
    for j := 1 to 3 do
      if i * j = 4 then goto 3;
3:
  put_int(i * 10 + j); put_line;
  local_goto;
end.
