{ Routines whose locals something reads after their code is written: a local record type with a
  managed field (its initialisation table comes at the program's end), a typed constant kept
  from call to call and finalised at the end, an inline function expanded in a later routine, nested routines reaching their parent's locals and local types,
  labels, and plain routines around them whose locals go at once. }
program routinelocals;

{$mode objzvk}{$H+}{$goto on}{$inline on}

function Twice(x: LongInt): LongInt; inline;
var
  t: LongInt;
begin
  t := x + x;
  Twice := t;
end;

function Plain(a, b: LongInt): LongInt;
var
  i, s: LongInt;
begin
  s := 0;
  for i := a to b do
    s := s + i;
  Plain := s;
end;

function Names(n: Integer): string;
type
  TPair = record
    Key: string;
    Count: Integer;
  end;
var
  p: TPair;
  k: Integer;
  digits: string;
begin
  p.Key := '';
  p.Count := 0;
  for k := 1 to n do
  begin
    p.Key := p.Key + Chr(Ord('a') + k - 1);
    Inc(p.Count);
  end;
  Str(p.Count, digits);
  Names := p.Key + '/' + digits;
end;

function Counter: string;
const
  Calls: string = '';
begin
  Calls := Calls + '*';
  Counter := Calls;
end;

function Outer(n: LongInt): LongInt;
type
  TRow = array[1..4] of LongInt;
var
  row: TRow;
  total: LongInt;

  procedure Fill(k: LongInt);
  var
    j: LongInt;
  begin
    for j := 1 to 4 do
      row[j] := j * k;
  end;

  function Sum: LongInt;
  var
    j, acc: LongInt;
  begin
    acc := 0;
    for j := Low(row) to High(row) do
      acc := acc + row[j];
    Sum := acc;
  end;

begin
  Fill(n);
  total := Sum;
  Outer := total + Twice(n);
end;

function Jumps(n: LongInt): LongInt;
label
  again, done;
var
  k: LongInt;
begin
  k := 0;
again:
  if k >= n then goto done;
  k := k + 3;
  goto again;
done:
  Jumps := k;
end;

var
  i: Integer;
begin
  WriteLn(Plain(1, 10));
  WriteLn(Names(4));
  for i := 1 to 3 do
    WriteLn(Counter);
  WriteLn(Outer(5));
  WriteLn(Twice(21));
  WriteLn(Jumps(10));
end.
