{ exit, break and continue: out of loops of each kind, from nested loops, out of a function
  with its result, and out of the main program. }
program jumps;

procedure put_int(i: longint); external name 'put_int';
procedure put_line; external name 'put_line';

var
  i, j, count: longint;

function first_square_from(bound, limit: longint): longint;
var k: longint;
begin
  first_square_from := -1;
  for k := 1 to limit do
    if k * k >= bound then begin
      first_square_from := k;
      exit;
    end;
end;

function sign(x: longint): longint;
begin
  if x < 0 then exit(-1);
  if x = 0 then exit(0);
  sign := 1;
end;

procedure early(x: longint);
begin
  put_int(1);
  if x > 0 then exit;
  put_int(2);
end;

begin
  { break leaves the innermost loop only }
  count := 0;
  for i := 1 to 5 do begin
    for j := 1 to 5 do begin
      if j > i then break;
      count := count + 1;
    end;
  end;
  put_int(count); put_line;

  { continue skips the rest of the body; the counter still steps }
  count := 0;
  for i := 1 to 10 do begin
    if i and 1 = 0 then continue;
    count := count + i;
  end;
  put_int(count); put_line;

  { break and continue in while and repeat loops }
  i := 0;
  while true do begin
    i := i + 1;
    if i < 3 then continue;
    if i = 7 then break;
  end;
  put_int(i); put_line;
  i := 0;
  count := 0;
  repeat
    i := i + 1;
    if i = 2 then continue;
    count := count + 1;
  until i >= 4;
  put_int(count); put_line;

  { exit with a result and exit from a procedure }
  put_int(first_square_from(7, 30)); put_line;
  put_int(first_square_from(40, 5)); put_line;
  put_int(sign(-5)); put_int(sign(0)); put_int(sign(9)); put_line;
  early(1); early(0); put_line;

  { exit from the main program ends it through the run time's exit }
  put_int(99); put_line;
  exit;
  put_int(100); put_line;
end.
