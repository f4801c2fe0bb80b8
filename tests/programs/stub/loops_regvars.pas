// OPTIONS: -O2
{ Loops over register variables: the end value is copied once even when it is a register
  variable the body assigns; counters, a goto loop and break in registers. }
{$goto on}
program loops_regvars;

procedure put_int(i: longint); external name 'put_int';
procedure put_line; external name 'put_line';

function rounds(n: longint): longint;
var i, count: longint;
begin
  count := 0;
  for i := 1 to n do begin
    n := 100;
    count := count + 1;
  end;
  rounds := count;
end;

function down_rounds(n: longint): longint;
var i, count: longint;
begin
  count := 0;
  for i := n downto 1 do begin
    n := -100;
    count := count + 1;
  end;
  down_rounds := count;
end;

function goto_sum(n: longint): longint;
label again;
var k, s: longint;
begin
  k := 0;
  s := 0;
again:
  k := k + 1;
  s := s + k;
  if k < n then goto again;
  goto_sum := s;
end;

function first_above(limit: longint): longint;
var k: longint;
begin
  k := 0;
  while true do begin
    k := k + 3;
    if k > limit then break;
  end;
  first_above := k;
end;

begin
  put_int(rounds(3)); put_line;
  put_int(down_rounds(4)); put_line;
  put_int(goto_sum(5)); put_line;
  put_int(first_above(10)); put_line;
end.
