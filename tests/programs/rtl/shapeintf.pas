{ Reference-counted interfaces as a user holds them: in a dynamic array, in records inside a
  dynamic array, in a class field, returned from functions and passed as const and value
  parameters; shrinking and copying the arrays, overwriting elements and leaving scopes free
  each object exactly when its last reference goes, and as moves between interfaces. }
{$mode objzvk}
{$H+}
program shapeintf;

type
  IShape = interface
    ['{1B7F3E20-5A41-4C2D-8E11-0A5E0000C001}']
    function Area: LongInt;
    function Name: string;
  end;

  IScalable = interface
    ['{1B7F3E20-5A41-4C2D-8E11-0A5E0000C002}']
    procedure Scale(factor: LongInt);
  end;

  TShapeBase = class(TInterfacedObject, IShape)
  protected
    FName: string;
  public
    constructor Create(const n: string);
    destructor Destroy; override;
    function Area: LongInt; virtual; abstract;
    function Name: string;
  end;

  TSquare = class(TShapeBase, IScalable)
  private
    FSide: LongInt;
  public
    constructor Create(const n: string; side: LongInt);
    function Area: LongInt; override;
    procedure Scale(factor: LongInt);
  end;

  TRect = class(TShapeBase)
  private
    FW, FH: LongInt;
  public
    constructor Create(const n: string; w, h: LongInt);
    function Area: LongInt; override;
  end;

  TEntry = record
    Key: string;
    Shape: IShape;
  end;

  TShapeArray = array of IShape;

  TDrawing = class
  private
    FEntries: array of TEntry;
    FLast: IShape;
  public
    destructor Destroy; override;
    procedure Put(const key: string; const s: IShape);
    function Get(const key: string): IShape;
    procedure Remove(const key: string);
    function TotalArea: LongInt;
  end;

var
  Live: LongInt;

constructor TShapeBase.Create(const n: string);
begin
  inherited Create;
  FName := n;
  Inc(Live);
end;

destructor TShapeBase.Destroy;
begin
  WriteLn('  free ', FName);
  Dec(Live);
  inherited Destroy;
end;

function TShapeBase.Name: string;
begin
  Result := FName;
end;

constructor TSquare.Create(const n: string; side: LongInt);
begin
  inherited Create(n);
  FSide := side;
end;

function TSquare.Area: LongInt;
begin
  Result := FSide * FSide;
end;

procedure TSquare.Scale(factor: LongInt);
begin
  FSide := FSide * factor;
end;

constructor TRect.Create(const n: string; w, h: LongInt);
begin
  inherited Create(n);
  FW := w;
  FH := h;
end;

function TRect.Area: LongInt;
begin
  Result := FW * FH;
end;

destructor TDrawing.Destroy;
begin
  WriteLn('drawing destroyed with ', Length(FEntries), ' entries');
  inherited Destroy;
end;

procedure TDrawing.Put(const key: string; const s: IShape);
var
  i: LongInt;
begin
  FLast := s;
  for i := 0 to High(FEntries) do
    if FEntries[i].Key = key then
    begin
      FEntries[i].Shape := s;
      exit;
    end;
  i := Length(FEntries);
  SetLength(FEntries, i + 1);
  FEntries[i].Key := key;
  FEntries[i].Shape := s;
end;

function TDrawing.Get(const key: string): IShape;
var
  i: LongInt;
begin
  Result := nil;
  for i := 0 to High(FEntries) do
    if FEntries[i].Key = key then
      exit(FEntries[i].Shape);
end;

procedure TDrawing.Remove(const key: string);
var
  i, j: LongInt;
begin
  for i := 0 to High(FEntries) do
    if FEntries[i].Key = key then
    begin
      for j := i to High(FEntries) - 1 do
        FEntries[j] := FEntries[j + 1];
      SetLength(FEntries, Length(FEntries) - 1);
      exit;
    end;
end;

function TDrawing.TotalArea: LongInt;
var
  i: LongInt;
  e: TEntry;
begin
  Result := 0;
  for i := 0 to High(FEntries) do
  begin
    e := FEntries[i];
    Inc(Result, e.Shape.Area);
  end;
end;

function MakeSquare(const n: string; side: LongInt): IShape;
begin
  Result := TSquare.Create(n, side);
end;

function Largest(const shapes: TShapeArray): IShape;
var
  i: LongInt;
begin
  Result := nil;
  for i := 0 to High(shapes) do
    if (Result = nil) or (shapes[i].Area > Result.Area) then
      Result := shapes[i];
end;

procedure Describe(s: IShape);
var
  sc: IScalable;
begin
  Write(s.Name, ' area ', s.Area);
  if s.QueryInterface(IScalable, sc) = 0 then
  begin
    sc.Scale(2);
    Write(', scaled ', s.Area);
  end;
  WriteLn;
end;

{ The helpers below keep the compiler's temporaries of calls inside them, so that the callers'
  variables hold the only references once they return. }
procedure Build(out shapes: TShapeArray);
begin
  SetLength(shapes, 4);
  shapes[0] := MakeSquare('s3', 3);
  shapes[1] := TRect.Create('r2x8', 2, 8);
  shapes[2] := MakeSquare('s1', 1);
  shapes[3] := TRect.Create('r5x5', 5, 5);
end;

procedure TakeMiddle(const src: TShapeArray; out dst: TShapeArray);
begin
  dst := System.Copy(src, 1, 2);
end;

procedure ArrayPart;
var
  shapes, copy: TShapeArray;
  big: IShape;
begin
  WriteLn('array part');
  Build(shapes);
  big := Largest(shapes);
  WriteLn('largest ', big.Name, ', live ', Live);
  TakeMiddle(shapes, copy);
  SetLength(shapes, 1);
  WriteLn('shrunk, live ', Live);
  shapes[0] := nil;
  WriteLn('cleared, live ', Live);
  Describe(copy[0]);
  Describe(copy[1]);
  copy := nil;
  WriteLn('copy gone, live ', Live);
end;

procedure Fill(d: TDrawing);
begin
  d.Put('a', MakeSquare('sa', 4));
  d.Put('b', TRect.Create('rb', 3, 7) as IShape);
  d.Put('c', MakeSquare('sc', 2));
end;

procedure Replace(d: TDrawing);
begin
  d.Put('a', TRect.Create('ra', 1, 9));
end;

procedure TakeC(d: TDrawing);
var
  s: IShape;
begin
  s := d.Get('c');
  d.Remove('c');
  WriteLn('removed c, still held: ', s.Name, ', live ', Live);
  (s as IScalable).Scale(5);
  WriteLn('c scaled to ', s.Area);
end;

procedure DrawingPart;
var
  d: TDrawing;
begin
  WriteLn('drawing part');
  d := TDrawing.Create;
  try
    Fill(d);
    WriteLn('total ', d.TotalArea, ', live ', Live);
    Replace(d);
    WriteLn('replaced a, live ', Live);
    TakeC(d);
    d.Remove('a');
    WriteLn('removed a, live ', Live, ', total ', d.TotalArea);
    if d.Get('zz') = nil then
      WriteLn('no zz');
  finally
    d.Free;
  end;
  WriteLn('after drawing, live ', Live);
end;

begin
  ArrayPart;
  DrawingPart;
  WriteLn('end, live ', Live);
end.
