{ Every check option on at once: indexed ansistrings and widestrings (read, written, by constant
  and by variable), dynamic arrays, virtual calls on objects and classes, overflow-checked
  arithmetic, range-checked assignments and I/O-checked output all pass on valid values, so
  each check helper they call is linked and lets correct code through. }
{$mode objzvk}
program allchecks;

type
  TShape = object
    sides: LongInt;
    constructor Init(n: LongInt);
    function Sides2: LongInt; virtual;
  end;

  TNode = class
    value: LongInt;
    function Twice: LongInt; virtual;
  end;

constructor TShape.Init(n: LongInt);
begin
  sides := n;
end;

function TShape.Sides2: LongInt;
begin
  Sides2 := 2 * sides;
end;

function TNode.Twice: LongInt;
begin
  Twice := 2 * value;
end;

var
  a, b: AnsiString;
  w: WideString;
  d: array of LongInt;
  shape: TShape;
  node: TNode;
  i, sum: LongInt;
  small: Byte;
begin
  a := 'range';
  b := a;
  i := 5;
  b[1] := 'R';
  b[i] := 'E';
  WriteLn(a, ' ', b, ' ', a[1], a[i], ' ', Length(b));
  w := 'wide';
  w[i - 1] := 'E';
  WriteLn(w, ' ', w[1]);
  SetLength(d, 4);
  for i := 0 to High(d) do
    d[i] := i * i;
  sum := 0;
  for i := 0 to High(d) do
    sum := sum + d[i];
  WriteLn('sum ', sum, ' last ', d[3]);
  shape.Init(3);
  node := TNode.Create;
  node.value := 21;
  WriteLn('sides ', shape.Sides2, ' twice ', node.Twice);
  node.Free;
  small := sum;
  WriteLn('small ', small);
end.
