{ A project of two units: generic list, stack and map specialised for LongInt, AnsiString
  and a record, a unit's class subclassed here, overloads, typed constants and unit
  initialization and finalization order. }
{$mode objzvk}
program scproject;

uses scgen, scshapes;

type
  TRect = class(TScShape)
  private
    FW, FH: LongInt;
  public
    constructor Create(w, h: LongInt);
    function Area: LongInt; override;
  end;

  TSquare = class(TRect)
  public
    constructor Create(s: LongInt);
    function Describe: AnsiString; override;
  end;

  TStrIntMap = specialize TScMap<AnsiString, LongInt>;
  TIntStrMap = specialize TScMap<LongInt, AnsiString>;

constructor TRect.Create(w, h: LongInt);
begin
  inherited Create('rect');
  FW := w;
  FH := h;
end;

function TRect.Area: LongInt;
begin
  Result := FW * FH;
end;

constructor TSquare.Create(s: LongInt);
begin
  inherited Create(s, s);
  FName := 'square';
end;

function TSquare.Describe: AnsiString;
begin
  Result := '[' + inherited Describe + ']';
end;

function Pt(x, y: LongInt): TScPoint;
begin
  Result.X := x;
  Result.Y := y;
end;

var
  ints: TScIntList;
  pts: TScPointList;
  strs: TScStrStack;
  m: TStrIntMap;
  rm: TIntStrMap;
  shapes: array[0..2] of TScShape;
  i, v, sum: LongInt;
  s: AnsiString;
  p: TScPoint;
begin
  WriteLn('created ', ScCreated, ' log ', ScLog, ' unit ', ScUnitName);
  ints := TScIntList.Create;
  for i := 1 to 10 do
    ints.Add(i * i);
  sum := 0;
  for i := 0 to ints.Count - 1 do
    sum := sum + ints.Get(i);
  WriteLn('ints ', ints.Count, ' sum ', sum);

  pts := TScPointList.Create;
  for i := 0 to 4 do
    pts.Add(Pt(i, ScLimits[i mod 3]));
  s := '';
  for i := 0 to pts.Count - 1 do
    s := s + ScFmt(pts.Get(i));
  WriteLn(s);

  strs := TScStrStack.Create;
  for i := 0 to 5 do
  begin
    Str(i * 7, s);
    strs.Push('v' + s);
  end;
  s := '';
  while not strs.Empty do
    s := s + strs.Pop + ' ';
  WriteLn(s);

  m := TStrIntMap.Create;
  m.Put('one', 1);
  m.Put('two', 2);
  m.Put('three', 3);
  m.Put('two', 22);
  WriteLn('map count ', m.Count);
  if m.TryGet('two', v) then
    WriteLn('two=', v);
  if not m.TryGet('four', v) then
    WriteLn('no four');

  rm := TIntStrMap.Create;
  for i := 1 to 6 do
    rm.Put(i mod 4, ScFmt(i));
  for i := 0 to 4 do
    if rm.TryGet(i, s) then
      WriteLn(i, ' -> ', s, ' ', ScFmt(s))
    else
      WriteLn(i, ' missing');

  shapes[0] := TScShape.Create('blob');
  shapes[1] := TRect.Create(3, 4);
  shapes[2] := TSquare.Create(5);
  for i := 0 to 2 do
    WriteLn(shapes[i].Describe, ' ', shapes[i] is TRect, ' ', shapes[i].ClassName);
  WriteLn(ScLog);
  for i := 0 to 2 do
    shapes[i].Free;
  ints.Free;
  pts.Free;
  strs.Free;
  m.Free;
  rm.Free;
  ScLog := 'done';
end.
