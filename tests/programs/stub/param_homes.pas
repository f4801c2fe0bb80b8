// OPTIONS: -O2
{ Parameters moved from their call locations into register homes: a fifth and sixth from the
  stack, a 64-bit value from a register pair, byte and halfword values. }
program param_homes;
procedure put_int(i: longint); external name 'put_int';
procedure put_line; external name 'put_line';
function six(a, b, c, d, e, f: longint): longint;
begin
  six := a - b + c - d + e * 10 - f;
end;
function halves(q: int64; k: longint): longint;
begin
  halves := longint(q shr 32) * 1000 + longint(q and $FFFFFFFF) + k;
end;
function pick(x: byte; y: smallint; z: cardinal): longint;
begin
  pick := x + y + longint(z);
end;
var big: int64;
begin
  put_int(six(1, 2, 3, 4, 5, 6)); put_line;
  big := 7;
  big := big shl 32 + 9;
  put_int(halves(big, 1)); put_line;
  put_int(pick(200, -5, 3)); put_line;
end.
