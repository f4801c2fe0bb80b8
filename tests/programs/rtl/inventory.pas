{ A small inventory as a user writes one in delphi mode: records holding strings and a dynamic
  array of strings, a class with indexed properties (by number and by name) and getters and
  setters, sorting with a comparison passed as a plain procedural variable and as a method
  pointer, and reports made by a factory from class references with virtual constructors,
  tested with is and as. }
{$mode delphi}
program inventory;

type
  TItem = record
    Name: string;
    Tags: array of string;
    Qty: Integer;
    Price: Integer;
  end;

  TItemCompare = function(const a, b: TItem): Integer;
  TItemCompareMethod = function(const a, b: TItem): Integer of object;

  TInventory = class
  private
    FItems: array of TItem;
    function GetCount: Integer;
    function GetItem(i: Integer): TItem;
    procedure SetItem(i: Integer; const v: TItem);
    function GetQty(const name: string): Integer;
    procedure SetQty(const name: string; v: Integer);
    function Find(const name: string): Integer;
    procedure Swap(i, j: Integer);
  public
    procedure Add(const name: string; qty, price: Integer; const tags: array of string);
    procedure Sort(cmp: TItemCompare);
    procedure SortBy(cmp: TItemCompareMethod);
    function Total: Integer;
    property Count: Integer read GetCount;
    property Items[i: Integer]: TItem read GetItem write SetItem; default;
    property Qty[const name: string]: Integer read GetQty write SetQty;
  end;

  TSorter = class
  public
    Descending: Boolean;
    Calls: Integer;
    function ByValue(const a, b: TItem): Integer;
  end;

  TReport = class
  protected
    FLines: Integer;
  public
    constructor Create; virtual;
    class function Title: string; virtual;
    procedure Line(const it: TItem); virtual; abstract;
    property Lines: Integer read FLines;
  end;
  TReportClass = class of TReport;

  TTextReport = class(TReport)
  public
    procedure Line(const it: TItem); override;
  end;

  TCsvReport = class(TReport)
  public
    Separator: Char;
    constructor Create; override;
    class function Title: string; override;
    procedure Line(const it: TItem); override;
  end;

function Money(cents: Integer): string;
var
  c: string;
begin
  Str(cents mod 100, c);
  if Length(c) < 2 then
    c := '0' + c;
  Str(cents div 100, Result);
  Result := Result + '.' + c;
end;

function TagList(const it: TItem; sep: Char): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(it.Tags) do
  begin
    if i > 0 then
      Result := Result + sep;
    Result := Result + it.Tags[i];
  end;
end;

function TInventory.GetCount: Integer;
begin
  Result := Length(FItems);
end;

function TInventory.GetItem(i: Integer): TItem;
begin
  Result := FItems[i];
end;

procedure TInventory.SetItem(i: Integer; const v: TItem);
begin
  FItems[i] := v;
end;

function TInventory.Find(const name: string): Integer;
begin
  for Result := 0 to High(FItems) do
    if FItems[Result].Name = name then
      exit;
  Result := -1;
end;

function TInventory.GetQty(const name: string): Integer;
var
  i: Integer;
begin
  i := Find(name);
  if i < 0 then
    Result := 0
  else
    Result := FItems[i].Qty;
end;

procedure TInventory.SetQty(const name: string; v: Integer);
var
  i: Integer;
begin
  i := Find(name);
  if i >= 0 then
    FItems[i].Qty := v
  else
    Add(name, v, 0, ['new']);
end;

procedure TInventory.Add(const name: string; qty, price: Integer; const tags: array of string);
var
  n, i: Integer;
begin
  n := Length(FItems);
  SetLength(FItems, n + 1);
  FItems[n].Name := name;
  FItems[n].Qty := qty;
  FItems[n].Price := price;
  SetLength(FItems[n].Tags, Length(tags));
  for i := 0 to High(tags) do
    FItems[n].Tags[i] := tags[i];
end;

procedure TInventory.Swap(i, j: Integer);
var
  t: TItem;
begin
  t := FItems[i];
  FItems[i] := FItems[j];
  FItems[j] := t;
end;

procedure TInventory.Sort(cmp: TItemCompare);
var
  i, j: Integer;
begin
  for i := 1 to High(FItems) do
  begin
    j := i;
    while (j > 0) and (cmp(FItems[j - 1], FItems[j]) > 0) do
    begin
      Swap(j - 1, j);
      Dec(j);
    end;
  end;
end;

procedure TInventory.SortBy(cmp: TItemCompareMethod);
var
  i, j: Integer;
begin
  for i := 0 to High(FItems) - 1 do
    for j := High(FItems) downto i + 1 do
      if cmp(FItems[j - 1], FItems[j]) > 0 then
        Swap(j - 1, j);
end;

function TInventory.Total: Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to Count - 1 do
    Inc(Result, Self[i].Qty * Self[i].Price);
end;

function TSorter.ByValue(const a, b: TItem): Integer;
begin
  Inc(Calls);
  Result := a.Qty * a.Price - b.Qty * b.Price;
  if Descending then
    Result := -Result;
end;

function ByName(const a, b: TItem): Integer;
begin
  if a.Name < b.Name then
    Result := -1
  else if a.Name > b.Name then
    Result := 1
  else
    Result := 0;
end;

function ByTagCount(const a, b: TItem): Integer;
begin
  Result := Length(a.Tags) - Length(b.Tags);
end;

constructor TReport.Create;
begin
  inherited Create;
  FLines := 0;
end;

class function TReport.Title: string;
begin
  Result := 'Report ' + ClassName;
end;

procedure TTextReport.Line(const it: TItem);
begin
  Inc(FLines);
  WriteLn(FLines, '. ', it.Name, ' x', it.Qty, ' @ ', Money(it.Price), ' [', TagList(it, ','), ']');
end;

constructor TCsvReport.Create;
begin
  inherited Create;
  Separator := ';';
end;

class function TCsvReport.Title: string;
begin
  Result := 'name;qty;price;tags';
end;

procedure TCsvReport.Line(const it: TItem);
begin
  Inc(FLines);
  WriteLn(it.Name, Separator, it.Qty, Separator, Money(it.Price), Separator, TagList(it, '|'));
end;

function MakeReport(const kind: string): TReport;
const
  Kinds: array[0..1] of TReportClass = (TTextReport, TCsvReport);
  Names: array[0..1] of string = ('text', 'csv');
var
  i: Integer;
begin
  for i := 0 to High(Kinds) do
    if Names[i] = kind then
    begin
      Result := Kinds[i].Create;
      exit;
    end;
  Result := nil;
end;

procedure Print(inv: TInventory; const kind: string);
var
  r: TReport;
  i: Integer;
begin
  r := MakeReport(kind);
  if r = nil then
  begin
    WriteLn('no report "', kind, '"');
    exit;
  end;
  try
    WriteLn(r.Title);
    for i := 0 to inv.Count - 1 do
      r.Line(inv[i]);
    if r is TCsvReport then
      WriteLn('csv with separator ', (r as TCsvReport).Separator, ', ', r.Lines, ' lines')
    else
      WriteLn(r.Lines, ' lines');
  finally
    r.Free;
  end;
end;

var
  inv: TInventory;
  sorter: TSorter;
  it: TItem;
  cmp: TItemCompare;
begin
  inv := TInventory.Create;
  sorter := TSorter.Create;
  try
    inv.Add('widget', 10, 250, ['metal', 'small']);
    inv.Add('gadget', 3, 1999, ['plastic']);
    inv.Add('bolt', 120, 5, ['metal', 'small', 'bulk']);
    inv.Add('crate', 2, 4500, []);
    Print(inv, 'text');

    inv.Qty['gadget'] := inv.Qty['gadget'] + 4;
    inv.Qty['nut'] := 50;
    WriteLn('gadget ', inv.Qty['gadget'], ', nut ', inv.Qty['nut'], ', none ', inv.Qty['none']);

    it := inv[0];
    it.Name := it.Name + '-2';
    it.Tags[0] := 'steel';
    inv[0] := it;
    WriteLn('copy ', it.Name, ' ', TagList(it, ','), ', count ', inv.Count);

    cmp := ByName;
    inv.Sort(cmp);
    Print(inv, 'csv');

    inv.Sort(ByTagCount);
    Print(inv, 'text');

    sorter.Descending := True;
    inv.SortBy(sorter.ByValue);
    Print(inv, 'text');
    WriteLn('sorter calls ', sorter.Calls, ', total ', Money(inv.Total));
    Print(inv, 'xml');
  finally
    sorter.Free;
    inv.Free;
  end;
end.
