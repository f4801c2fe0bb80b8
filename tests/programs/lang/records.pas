{ MODES: zvk delphi tp }
program records;
{ Records (variant parts, nesting, with, assignment) and pointers (New/Dispose, linked lists,
  nil, @ and ^). Each case prints its name and PASS or FAIL. }
type
  TShapeKind = (circle, rect, line);
  TPoint = record
    x, y: Integer;
  end;
  TShape = record
    origin: TPoint;
    case kind: TShapeKind of
      circle: (radius: Integer);
      rect: (width, height: Integer);
      line: (finish: TPoint; thick: Byte);
  end;
  TOverlay = record
    case Boolean of
      False: (w: LongWord);
      True: (lo, b1, b2, hi: Byte);
  end;
  TOuter = record
    tag: Char;
    inner: record
      a: Integer;
      p: TPoint;
    end;
    last: Byte;
  end;
  PNode = ^TNode;
  TNode = record
    value: Integer;
    next: PNode;
  end;
  PPoint = ^TPoint;
  TRow = array[1..4] of Integer;
  PRow = ^TRow;
var
  s, t: TShape;
  ov: TOverlay;
  o, o2: TOuter;
  head, n, prev: PNode;
  i: Integer;
  pp: PPoint;
  pt: TPoint;
  pint: ^Integer;
  row: PRow;

{$I checks.inc}

{ The list's values read as the digits of one number, the head first. }
function digits(list: PNode): LongInt;
var
  r: LongInt;
begin
  r := 0;
  while list <> nil do
  begin
    r := r * 10 + list^.value;
    list := list^.next;
  end;
  digits := r;
end;

function area(const sh: TShape): Integer;
begin
  case sh.kind of
    circle: area := 3 * sh.radius * sh.radius;
    rect: area := sh.width * sh.height;
  else
    area := 0;
  end;
end;

procedure move_by(var p: TPoint; dx, dy: Integer);
begin
  p.x := p.x + dx;
  p.y := p.y + dy;
end;

function mid(a, b: TPoint): TPoint;
var
  r: TPoint;
begin
  r.x := (a.x + b.x) div 2;
  r.y := (a.y + b.y) div 2;
  mid := r;
end;

begin
  failures := 0;

  { variant records }
  s.origin.x := 1;
  s.origin.y := 2;
  s.kind := rect;
  s.width := 3;
  s.height := 4;
  check('variant rect', (area(s) = 12) and (s.origin.y = 2));
  s.kind := circle;
  s.radius := 5;
  check('variant circle', area(s) = 75);
  { the variants share their storage: radius and width are one field }
  check('variant overlap', s.width = 5);
  s.kind := line;
  s.finish.x := 7;
  s.finish.y := 8;
  s.thick := 9;
  check('variant line', (area(s) = 0) and (s.finish.y = 8) and (s.thick = 9));
  ov.w := $11223344;
  check('variant overlay', (ov.lo = $44) and (ov.b1 = $33) and (ov.hi = $11) and (SizeOf(ov) = 4));

  { record assignment copies }
  t := s;
  t.finish.x := 70;
  check('record assignment copies', (s.finish.x = 7) and (t.finish.x = 70) and (t.kind = line)
        and (t.origin.x = 1));

  { nested records and with }
  o.tag := 'z';
  o.inner.a := 10;
  o.inner.p.x := 11;
  o.inner.p.y := 12;
  o.last := 255;
  with o.inner do
  begin
    a := a + 1;
    with p do
    begin
      x := x * 2;
      y := a + y;
    end;
  end;
  check('nested with', (o.inner.a = 11) and (o.inner.p.x = 22) and (o.inner.p.y = 23)
        and (o.last = 255) and (o.tag = 'z'));
  o2 := o;
  with o2, inner, p do
  begin
    tag := 'y';
    x := 1;
  end;
  check('with list', (o2.tag = 'y') and (o2.inner.p.x = 1) and (o.inner.p.x = 22));
  move_by(o.inner.p, -2, 3);
  check('record var parameter', (o.inner.p.x = 20) and (o.inner.p.y = 26));
  pt := mid(o.inner.p, o2.inner.p);
  { (20 + 1) div 2, (26 + 23) div 2 }
  check('record result', (pt.x = 10) and (pt.y = 24));

  { pointers: New/Dispose, @ and ^, nil }
  New(pp);
  pp^.x := 5;
  pp^.y := -5;
  check('new record', (pp^.x + pp^.y = 0));
  move_by(pp^, 1, 1);
  check('pointer var parameter', (pp^.x = 6) and (pp^.y = -4));
  Dispose(pp);
  pp := @pt;
  pp^.x := 99;
  check('address of', (pt.x = 99) and (pp <> nil));
  pp := nil;
  check('nil', pp = nil);
  pint := @pt.y;
  pint^ := pint^ + 1;
  check('address of field', pt.y = 25);
  New(row);
  for i := 1 to 4 do
    row^[i] := i * i;
  check('pointer to array', (row^[1] = 1) and (row^[4] = 16));
  Dispose(row);

  { a linked list built at the head, reversed, and freed }
  head := nil;
  for i := 1 to 5 do
  begin
    New(n);
    n^.value := i;
    n^.next := head;
    head := n;
  end;
  check('linked list order', digits(head) = 54321);
  prev := nil;
  while head <> nil do
  begin
    n := head^.next;
    head^.next := prev;
    prev := head;
    head := n;
  end;
  head := prev;
  check('linked list reversed', digits(head) = 12345);
  while head <> nil do
  begin
    n := head;
    head := head^.next;
    Dispose(n);
  end;
  check('linked list freed', head = nil);

  if failures <> 0 then Halt(1);
end.
