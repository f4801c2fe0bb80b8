{ Generic containers (list, stack, map) shared by the sc* test programs. }
{$mode objzvk}
unit scgen;

interface

type
  generic TScList<T> = class
  private
    FItems: array of T;
    FCount: LongInt;
  public
    procedure Add(const v: T);
    function Get(i: LongInt): T;
    property Count: LongInt read FCount;
  end;

  generic TScStack<T> = class
  private
    FItems: array of T;
    FTop: LongInt;
  public
    procedure Push(const v: T);
    function Pop: T;
    function Empty: Boolean;
  end;

  generic TScMap<K, V> = class
  private
    FKeys: array of K;
    FVals: array of V;
    FCount: LongInt;
    function IndexOf(const key: K): LongInt;
  public
    procedure Put(const key: K; const val: V);
    function TryGet(const key: K; out val: V): Boolean;
    property Count: LongInt read FCount;
  end;

var
  ScCreated: LongInt = 0;

implementation

procedure TScList.Add(const v: T);
begin
  if FCount = Length(FItems) then
    SetLength(FItems, FCount * 2 + 2);
  FItems[FCount] := v;
  Inc(FCount);
end;

function TScList.Get(i: LongInt): T;
begin
  Result := FItems[i];
end;

procedure TScStack.Push(const v: T);
begin
  if FTop = Length(FItems) then
    SetLength(FItems, FTop + 4);
  FItems[FTop] := v;
  Inc(FTop);
end;

function TScStack.Pop: T;
begin
  Dec(FTop);
  Result := FItems[FTop];
end;

function TScStack.Empty: Boolean;
begin
  Result := FTop = 0;
end;

function TScMap.IndexOf(const key: K): LongInt;
var
  i: LongInt;
begin
  for i := 0 to FCount - 1 do
    if FKeys[i] = key then
      Exit(i);
  Result := -1;
end;

procedure TScMap.Put(const key: K; const val: V);
var
  i: LongInt;
begin
  i := IndexOf(key);
  if i < 0 then
  begin
    if FCount = Length(FKeys) then
    begin
      SetLength(FKeys, FCount + 4);
      SetLength(FVals, FCount + 4);
    end;
    i := FCount;
    FKeys[i] := key;
    Inc(FCount);
  end;
  FVals[i] := val;
end;

function TScMap.TryGet(const key: K; out val: V): Boolean;
var
  i: LongInt;
begin
  i := IndexOf(key);
  Result := i >= 0;
  if Result then
    val := FVals[i];
end;

initialization
  ScCreated := 100;
end.
