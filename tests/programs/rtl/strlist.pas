{ A string list built from scratch in delphi mode: a class wrapping a dynamic array of strings
  with Add, Insert, IndexOf, Delete, Sort (a quicksort taking a comparison function), a sorted
  mode with binary search, a default indexed property whose setter and getter check the index
  and raise a custom exception, comma text split and joined, and a word count over a text. }
{$mode delphi}
program strlist;

type
  EListError = class(Exception);

  TStrCompare = function(const a, b: string): Integer;

  TStrList = class
  private
    FItems: array of string;
    FCount: Integer;
    FSorted: Boolean;
    function Get(i: Integer): string;
    procedure Put(i: Integer; const s: string);
    procedure SetSorted(v: Boolean);
    function GetCommaText: string;
    procedure SetCommaText(const v: string);
    procedure CheckIndex(i: Integer);
    procedure QuickSort(lo, hi: Integer; cmp: TStrCompare);
  public
    function Add(const s: string): Integer;
    procedure Insert(i: Integer; const s: string);
    procedure Delete(i: Integer);
    function IndexOf(const s: string): Integer;
    function Find(const s: string; out index: Integer): Boolean;
    procedure Sort(cmp: TStrCompare);
    procedure Clear;
    property Count: Integer read FCount;
    property Strings[i: Integer]: string read Get write Put; default;
    property Sorted: Boolean read FSorted write SetSorted;
    property CommaText: string read GetCommaText write SetCommaText;
  end;

function IntStr(v: Integer): string;
begin
  Str(v, Result);
end;

function CompareText(const a, b: string): Integer;
begin
  if a < b then
    Result := -1
  else if a > b then
    Result := 1
  else
    Result := 0;
end;

function CompareLength(const a, b: string): Integer;
begin
  Result := Length(a) - Length(b);
  if Result = 0 then
    Result := CompareText(a, b);
end;

function ReverseText(const a, b: string): Integer;
begin
  Result := CompareText(b, a);
end;

procedure TStrList.CheckIndex(i: Integer);
begin
  if (i < 0) or (i >= FCount) then
    raise EListError.Create('list index ' + IntStr(i) + ' out of bounds (count ' + IntStr(FCount) + ')');
end;

function TStrList.Get(i: Integer): string;
begin
  CheckIndex(i);
  Result := FItems[i];
end;

procedure TStrList.Put(i: Integer; const s: string);
begin
  if FSorted then
    raise EListError.Create('cannot assign to a sorted list');
  CheckIndex(i);
  FItems[i] := s;
end;

procedure TStrList.Insert(i: Integer; const s: string);
var
  j: Integer;
begin
  if (i < 0) or (i > FCount) then
    raise EListError.Create('insert at ' + IntStr(i));
  if FCount = Length(FItems) then
    SetLength(FItems, 2 * FCount + 2);
  for j := FCount downto i + 1 do
    FItems[j] := FItems[j - 1];
  FItems[i] := s;
  Inc(FCount);
end;

function TStrList.Add(const s: string): Integer;
begin
  if FSorted then
  begin
    if Find(s, Result) then
      exit;
  end
  else
    Result := FCount;
  Insert(Result, s);
end;

procedure TStrList.Delete(i: Integer);
var
  j: Integer;
begin
  CheckIndex(i);
  for j := i to FCount - 2 do
    FItems[j] := FItems[j + 1];
  Dec(FCount);
  FItems[FCount] := '';
end;

function TStrList.IndexOf(const s: string): Integer;
begin
  if FSorted then
  begin
    if not Find(s, Result) then
      Result := -1;
    exit;
  end;
  for Result := 0 to FCount - 1 do
    if FItems[Result] = s then
      exit;
  Result := -1;
end;

function TStrList.Find(const s: string; out index: Integer): Boolean;
var
  lo, hi, mid, c: Integer;
begin
  lo := 0;
  hi := FCount - 1;
  while lo <= hi do
  begin
    mid := (lo + hi) div 2;
    c := CompareText(FItems[mid], s);
    if c = 0 then
    begin
      index := mid;
      Result := True;
      exit;
    end;
    if c < 0 then
      lo := mid + 1
    else
      hi := mid - 1;
  end;
  index := lo;
  Result := False;
end;

procedure TStrList.QuickSort(lo, hi: Integer; cmp: TStrCompare);
var
  i, j: Integer;
  pivot, t: string;
begin
  i := lo;
  j := hi;
  pivot := FItems[(lo + hi) div 2];
  repeat
    while cmp(FItems[i], pivot) < 0 do
      Inc(i);
    while cmp(FItems[j], pivot) > 0 do
      Dec(j);
    if i <= j then
    begin
      t := FItems[i];
      FItems[i] := FItems[j];
      FItems[j] := t;
      Inc(i);
      Dec(j);
    end;
  until i > j;
  if lo < j then
    QuickSort(lo, j, cmp);
  if i < hi then
    QuickSort(i, hi, cmp);
end;

procedure TStrList.Sort(cmp: TStrCompare);
begin
  if FCount > 1 then
    QuickSort(0, FCount - 1, cmp);
end;

procedure TStrList.SetSorted(v: Boolean);
begin
  if v and not FSorted then
    Sort(CompareText);
  FSorted := v;
end;

procedure TStrList.Clear;
begin
  FItems := nil;
  FCount := 0;
end;

function TStrList.GetCommaText: string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to FCount - 1 do
  begin
    if i > 0 then
      Result := Result + ',';
    Result := Result + FItems[i];
  end;
end;

procedure TStrList.SetCommaText(const v: string);
var
  start, i: Integer;
begin
  Clear;
  start := 1;
  for i := 1 to Length(v) + 1 do
    if (i > Length(v)) or (v[i] = ',') then
    begin
      Add(Copy(v, start, i - start));
      start := i + 1;
    end;
end;

procedure Show(const title: string; l: TStrList);
begin
  WriteLn(title, ' (', l.Count, '): ', l.CommaText);
end;

procedure CountWords(const text: string);
var
  words, counts: TStrList;
  w: string;
  i, k, n, code: Integer;
begin
  words := TStrList.Create;
  counts := TStrList.Create;
  try
    words.Sorted := True;
    w := '';
    for i := 1 to Length(text) + 1 do
      if (i <= Length(text)) and (text[i] in ['a'..'z', 'A'..'Z']) then
        w := w + UpCase(text[i])
      else if w <> '' then
      begin
        k := words.IndexOf(w);
        if k < 0 then
        begin
          k := words.Add(w);
          counts.Insert(k, '1');
        end
        else
        begin
          Val(counts[k], n, code);
          counts[k] := IntStr(n + 1);
        end;
        w := '';
      end;
    for i := 0 to words.Count - 1 do
      WriteLn('  ', words[i], ' ', counts[i]);
  finally
    counts.Free;
    words.Free;
  end;
end;

var
  l: TStrList;
  i: Integer;
begin
  l := TStrList.Create;
  try
    l.CommaText := 'pear,apple,fig,banana,kiwi,cherry,date';
    Show('start', l);
    l.Insert(0, 'melon');
    l.Delete(3);
    l[1] := l[1] + 's';
    Show('edited', l);
    WriteLn('kiwi at ', l.IndexOf('kiwi'), ', plum at ', l.IndexOf('plum'));
    l.Sort(CompareLength);
    Show('by length', l);
    l.Sort(ReverseText);
    Show('reversed', l);
    l.Sorted := True;
    Show('sorted', l);
    l.Add('grape');
    l.Add('apple');
    l.Add('zucchini');
    Show('added', l);
    WriteLn('kiwi at ', l.IndexOf('kiwi'), ', lime at ', l.IndexOf('lime'));
    try
      l[0] := 'x';
    except
      on e: EListError do
        WriteLn('error: ', e.Message);
    end;
    for i := 7 to 9 do
      try
        WriteLn('item ', i, ' is ', l[i]);
      except
        on e: EListError do
          WriteLn('error: ', e.Message);
      end;
    l.Sorted := False;
    l.CommaText := ',a,,b,';
    Show('empty parts', l);
    l.Clear;
    Show('cleared', l);
  finally
    l.Free;
  end;
  CountWords('The cat and the hat; the CAT sat. And then?');
end.
