{ A generic insertion sort with an abstract virtual method, specialised for LongInt and
  AnsiString and subclassed for each. }
{$mode objzvk}
program scgensort;
type
  generic TSorter<T> = class
    Items: array of T;
    procedure Add(const v: T);
    procedure Sort;
    function Join: AnsiString; virtual; abstract;
  end;
  TIntBase = specialize TSorter<LongInt>;
  TStrBase = specialize TSorter<AnsiString>;
  TIntSorter = class(TIntBase)
    function Join: AnsiString; override;
  end;
  TStrSorter = class(TStrBase)
    function Join: AnsiString; override;
  end;
procedure TSorter.Add(const v: T);
begin
  SetLength(Items, Length(Items) + 1);
  Items[High(Items)] := v;
end;
procedure TSorter.Sort;
var i, j: LongInt; tmp: T;
begin
  for i := 1 to High(Items) do
  begin
    tmp := Items[i]; j := i - 1;
    while (j >= 0) and (Items[j] > tmp) do
    begin
      Items[j + 1] := Items[j]; Dec(j);
    end;
    Items[j + 1] := tmp;
  end;
end;
function TIntSorter.Join: AnsiString;
var i: LongInt; s: AnsiString;
begin
  Result := '';
  for i := 0 to High(Items) do begin Str(Items[i], s); Result := Result + s + ','; end;
end;
function TStrSorter.Join: AnsiString;
var i: LongInt;
begin
  Result := '';
  for i := 0 to High(Items) do Result := Result + Items[i] + ',';
end;
var a: TIntSorter; b: TStrSorter;
begin
  a := TIntSorter.Create; b := TStrSorter.Create;
  a.Add(5); a.Add(-3); a.Add(9); a.Add(0); a.Add(-3);
  b.Add('pear'); b.Add('apple'); b.Add('fig'); b.Add('Zed');
  a.Sort; b.Sort;
  WriteLn(a.Join); WriteLn(b.Join);
  a.Free; b.Free;
end.
