{ Records: copies, a record returned by a function, a variant part, with, an array of
  records and the record size. }
program records;
type
  TPoint = record
    x, y: LongInt;
  end;
  TShape = record
    name: string[10];
    case kind: Byte of
      0: (center: TPoint; radius: LongInt);
      1: (corner1, corner2: TPoint);
  end;
var
  p, q, r: TPoint;
  s: TShape;
  arr: array[1..3] of TPoint;
  i: LongInt;

function add(const a, b: TPoint): TPoint;
var
  sum: TPoint;
begin
  sum.x := a.x + b.x;
  sum.y := a.y + b.y;
  add := sum;
end;

begin
  p.x := 3;
  p.y := 4;
  q := p;
  q.x := 10;
  WriteLn(p.x, ' ', p.y, ' ', q.x, ' ', q.y);
  r := add(p, q);
  WriteLn(r.x, ',', r.y);
  s.name := 'circle';
  s.kind := 0;
  s.center := p;
  s.radius := 5;
  WriteLn(s.name, ' ', s.center.x, ' ', s.radius);
  with s do
  begin
    kind := 1;
    corner1.x := 1;
    corner1.y := 2;
    corner2 := q;
  end;
  WriteLn(s.corner1.x + s.corner1.y + s.corner2.x + s.corner2.y);
  for i := 1 to 3 do
  begin
    arr[i].x := i;
    arr[i].y := i * i;
  end;
  WriteLn(arr[2].y + arr[3].x);
  WriteLn(SizeOf(TPoint));
end.
