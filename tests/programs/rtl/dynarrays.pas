{ Dynamic arrays: SetLength growing and shrinking with the kept elements intact, Length and
  High, sharing on assignment and a copy of its own on SetLength, Copy, arrays of records with
  strings, and two dimensions. }
{$mode objzvk}
program dynarrays;

type
  TEntry = record
    name: AnsiString;
    value: LongInt;
  end;
  TEntries = array of TEntry;
  TInts = array of LongInt;
  TGrid = array of array of LongInt;

var
  a, b: TInts;
  e, f: TEntries;
  g: TGrid;
  i, j: LongInt;

procedure Show(const x: TInts);
var
  k: LongInt;
begin
  Write(Length(x), ':');
  for k := 0 to High(x) do
    Write(' ', x[k]);
  WriteLn;
end;

begin
  Show(a);
  SetLength(a, 3);
  Show(a);
  for i := 0 to 2 do
    a[i] := (i + 1) * 10;
  SetLength(a, 5);
  Show(a);
  b := a;
  SetLength(b, 2);
  b[0] := 99;
  Show(a);
  Show(b);
  b := Copy(a, 1, 2);
  Show(b);
  a := nil;
  Show(a);

  SetLength(e, 2);
  e[0].name := 'first';
  e[0].value := 1;
  e[1].name := 'sec';
  e[1].name := e[1].name + 'ond';
  e[1].value := 2;
  f := Copy(e);
  SetLength(e, 1);
  WriteLn(Length(e), ' ', e[0].name, ' ', Length(f), ' ', f[0].name, ' ', f[1].name, ' ', f[1].value);

  SetLength(g, 2, 3);
  for i := 0 to High(g) do
    for j := 0 to High(g[i]) do
      g[i][j] := i * 10 + j;
  WriteLn(Length(g), ' ', Length(g[1]), ' ', g[1][2], ' ', g[0][1]);
end.
