{ Loops: while, repeat, for up and down with signed and unsigned counters, bounds at the edges
  of their types, an empty range, and an end value computed once. }
program loops;

procedure put_int(i: longint); external name 'put_int';
procedure put_line; external name 'put_line';

var
  i, n, sum: longint;
  b: byte;
  c: cardinal;
  s: shortint;
  count: longint;

begin
  { while: tested before the first round }
  i := 0;
  while i < 5 do
    i := i + 1;
  put_int(i); put_line;
  i := 10;
  while i < 5 do
    i := 0;
  put_int(i); put_line;

  { repeat: the body runs once even when the condition already holds }
  i := 0;
  repeat
    i := i + 2;
  until i >= 7;
  put_int(i); put_line;
  repeat
    i := i - 100;
  until true;
  put_int(i); put_line;

  { for up with a constant end: ten rounds }
  sum := 0;
  for i := 1 to 10 do
    sum := sum + i;
  put_int(sum); put_line;

  { for down }
  for i := 3 downto 1 do
    put_int(i);
  put_line;

  { an empty range runs no round, up or down }
  count := 0;
  for i := 5 to 4 do
    count := count + 1;
  for i := 4 downto 5 do
    count := count + 1;
  put_int(count); put_line;

  { a byte counter over its whole range ends without wrapping around }
  count := 0;
  for b := 0 to 255 do
    count := count + 1;
  put_int(count); put_line;
  count := 0;
  for b := 255 downto 0 do
    count := count + 1;
  put_int(count); put_line;

  { unsigned counters above 2^31 compare unsigned }
  count := 0;
  for c := $FFFFFFFD to $FFFFFFFF do
    count := count + 1;
  put_int(count); put_line;
  count := 0;
  for c := 2 downto 0 do
    count := count + 1;
  put_int(count); put_line;

  { signed counters across zero and at the bottom of their range }
  count := 0;
  for s := -128 to -126 do
    count := count + 1;
  put_int(count); put_line;
  sum := 0;
  for i := -2 to 2 do
    sum := sum + i * i;
  put_int(sum); put_line;

  { the end value is read once, before the first round }
  n := 3;
  count := 0;
  for i := 1 to n do begin
    n := 10;
    count := count + 1;
  end;
  put_int(count); put_line;

  { nested loops }
  count := 0;
  for i := 1 to 4 do
    for n := i to 4 do
      count := count + 1;
  put_int(count); put_line;
end.
