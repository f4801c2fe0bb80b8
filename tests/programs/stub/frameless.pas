// OPTIONS: -OoSTACKFRAME
{ A routine without frame pointer: its locals live in temps addressed from r13, above the
  outgoing area where its calls' fifth and sixth parameters go, so neither overwrites the
  other. }
program frameless;

procedure put_int(i: longint); external name 'put_int';
procedure put_line; external name 'put_line';

function combine(a, b, c, d, e, f: longint): longint;
begin
  combine := a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
end;

function spread(x: longint): longint;
var
  keep: array[0..3] of longint;
  k, total: longint;
begin
  for k := 0 to 3 do
    keep[k] := x + k;
  total := combine(keep[0], keep[1], keep[2], keep[3], 100 + x, 200 + x);
  for k := 0 to 3 do
    total := total + keep[k];
  { x and the result live in temps too: the stores of the fifth and sixth parameters must not
    have reached them }
  spread := total + x;
end;

begin
  put_int(spread(1)); put_line;
  put_int(spread(-7)); put_line;
end.
