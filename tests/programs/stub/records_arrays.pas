{ Records and arrays: fields at their offsets, arrays with a non-zero low bound indexed by
  constants and variables, a record array, a record passed by value, var and const, and an open
  array summed by its callee. }
program records_arrays;

type
  TPoint = record
    x, y: LongInt;
  end;
  TShape = record
    tag: Byte;
    origin: TPoint;
    size: Word;
  end;

var
  squares: array[3..9] of LongInt;
  shapes: array[0..2] of TShape;
  chars: array[1..4] of Char;
  i: LongInt;
  p: TPoint;

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

procedure show(const pt: TPoint);
begin
  put_int(pt.x);
  put_char(',');
  put_int(pt.y);
  put_line;
end;

function moved(pt: TPoint; dx, dy: LongInt): TPoint;
begin
  pt.x := pt.x + dx;
  pt.y := pt.y + dy;
  moved := pt;
end;

procedure swap(var a, b: LongInt);
var
  t: LongInt;
begin
  t := a;
  a := b;
  b := t;
end;

function sum(const values: array of LongInt; count: LongInt): LongInt;
var
  k, total: LongInt;
begin
  total := 0;
  for k := 0 to count - 1 do
    total := total + values[k];
  sum := total;
end;

begin
  for i := 3 to 9 do
    squares[i] := i * i;
  put_int(squares[3]);
  put_char(' ');
  put_int(squares[9]);
  put_line;
  put_int(sum(squares, 7));
  put_line;
  for i := 0 to 2 do
  begin
    shapes[i].tag := i + 65;
    shapes[i].origin.x := i * 10;
    shapes[i].origin.y := -i;
    shapes[i].size := 1000 + i;
  end;
  put_char(Char(shapes[2].tag));
  put_int(shapes[1].origin.x + shapes[2].origin.y + shapes[2].size);
  put_line;
  show(shapes[2].origin);
  p := moved(shapes[1].origin, 5, 7);
  show(p);
  swap(p.x, p.y);
  show(p);
  chars[1] := 'o';
  chars[2] := 'k';
  chars[3] := '!';
  chars[4] := chars[1];
  for i := 1 to 4 do
    put_char(chars[i]);
  put_line;
end.
