{ Geometry in delphi mode: overloaded routines and constructors, default parameters, Exit with
  a value, bare inherited calls, a property of a record type read through a field, a class
  declared forward for mutual references, open arrays of strings and of integers fed from
  constants and dynamic arrays, and a nested function changing its parent's variables. }
{$mode delphi}
program geometry;

type
  TPoint = record
    X, Y: Integer;
  end;

  TRect = record
    Left, Top, Right, Bottom: Integer;
  end;

  TLayer = class;

  TFigure = class
  private
    FBounds: TRect;
    FLayer: TLayer;
    FTag: string;
  public
    constructor Create; overload;
    constructor Create(l, t, r, b: Integer); overload;
    destructor Destroy; override;
    function Kind: string; virtual;
    function Area: Integer; virtual;
    procedure Move(dx: Integer; dy: Integer = 0);
    property Bounds: TRect read FBounds;
    property Layer: TLayer read FLayer;
    property Tag: string read FTag write FTag;
  end;

  TEllipse = class(TFigure)
  public
    destructor Destroy; override;
    function Kind: string; override;
    function Area: Integer; override;
  end;

  TLayer = class
  private
    FName: string;
    FFigures: array of TFigure;
  public
    constructor Create(const n: string);
    destructor Destroy; override;
    procedure Add(f: TFigure);
    function Largest: TFigure;
    property Name: string read FName;
  end;

var
  Trace: string;

procedure Note(const s: string; level: Integer = 1; const sep: string = ';');
var
  i: Integer;
begin
  for i := 2 to level do
    Trace := Trace + '+';
  Trace := Trace + s + sep;
end;

function Width(const r: TRect): Integer; overload;
begin
  Result := r.Right - r.Left;
end;

function Width(const a, b: TPoint): Integer; overload;
begin
  Result := Abs(b.X - a.X);
end;

function Width(f: TFigure): Integer; overload;
begin
  if f = nil then
    Exit(-1);
  Result := Width(f.Bounds);
end;

function Pt(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
end;

constructor TFigure.Create;
begin
  Create(0, 0, 1, 1);
  Note('default');
end;

constructor TFigure.Create(l, t, r, b: Integer);
begin
  inherited Create;
  FBounds.Left := l;
  FBounds.Top := t;
  FBounds.Right := r;
  FBounds.Bottom := b;
end;

destructor TFigure.Destroy;
begin
  Note('free ' + Kind + ' ' + FTag, 2);
  inherited;
end;

function TFigure.Kind: string;
begin
  Result := 'box';
end;

function TFigure.Area: Integer;
begin
  with FBounds do
    Result := (Right - Left) * (Bottom - Top);
end;

procedure TFigure.Move(dx: Integer; dy: Integer = 0);
begin
  Inc(FBounds.Left, dx);
  Inc(FBounds.Right, dx);
  Inc(FBounds.Top, dy);
  Inc(FBounds.Bottom, dy);
end;

destructor TEllipse.Destroy;
begin
  Note('ellipse ' + FTag, 3);
  inherited;
end;

function TEllipse.Kind: string;
begin
  Result := 'ellipse';
end;

function TEllipse.Area: Integer;
begin
  { Integer approximation: pi/4 of the bounding box, as 785/1000. }
  Result := inherited Area * 785 div 1000;
end;

constructor TLayer.Create(const n: string);
begin
  inherited Create;
  FName := n;
end;

destructor TLayer.Destroy;
var
  i: Integer;
begin
  for i := 0 to High(FFigures) do
    FFigures[i].Free;
  Note('layer ' + FName, 1, '.');
  inherited;
end;

procedure TLayer.Add(f: TFigure);
begin
  SetLength(FFigures, Length(FFigures) + 1);
  FFigures[High(FFigures)] := f;
  f.FLayer := Self;
end;

function TLayer.Largest: TFigure;
var
  i: Integer;
begin
  Result := nil;
  for i := 0 to High(FFigures) do
    if (Result = nil) or (FFigures[i].Area > Result.Area) then
      Result := FFigures[i];
end;

function Join(const parts: array of string; const sep: string = ', '): string;
var
  i: Integer;
begin
  Result := '';
  for i := Low(parts) to High(parts) do
  begin
    if i > Low(parts) then
      Result := Result + sep;
    Result := Result + parts[i];
  end;
end;

function Stats(const values: array of Integer; out lo, hi: Integer): Integer;
var
  i: Integer;

  procedure Take(v: Integer);
  begin
    if v < lo then
      lo := v;
    if v > hi then
      hi := v;
    Inc(Result, v);
  end;

begin
  Result := 0;
  if Length(values) = 0 then
  begin
    lo := 0;
    hi := 0;
    Exit;
  end;
  lo := values[0];
  hi := values[0];
  for i := 0 to High(values) do
    Take(values[i]);
end;

var
  layer: TLayer;
  a, b, c: TFigure;
  areas: array of Integer;
  names: array of string;
  i, lo, hi, sum: Integer;
begin
  layer := TLayer.Create('top');
  a := TFigure.Create;
  a.Tag := 'a';
  b := TFigure.Create(2, 3, 12, 8);
  b.Tag := 'b';
  c := TEllipse.Create(0, 0, 20, 10);
  c.Tag := 'c';
  layer.Add(a);
  layer.Add(b);
  layer.Add(c);
  a.Move(5);
  b.Move(-2, 4);
  WriteLn('a ', a.Bounds.Left, ',', a.Bounds.Top, ' b ', b.Bounds.Left, ',', b.Bounds.Top,
    '-', b.Bounds.Right, ',', b.Bounds.Bottom);
  WriteLn('widths ', Width(a), ' ', Width(b.Bounds), ' ', Width(Pt(3, 1), Pt(-4, 9)), ' ',
    Width(TFigure(nil)));
  WriteLn('largest ', layer.Largest.Kind, ' ', layer.Largest.Tag, ' of layer ',
    c.Layer.Name, ' area ', layer.Largest.Area);
  SetLength(areas, 3);
  SetLength(names, 3);
  areas[0] := a.Area;
  areas[1] := b.Area;
  areas[2] := c.Area;
  for i := 0 to 2 do
    Str(areas[i], names[i]);
  sum := Stats(areas, lo, hi);
  WriteLn('areas ', Join(names), ' sum ', sum, ' min ', lo, ' max ', hi);
  sum := Stats([7, -3, 12, 0], lo, hi);
  WriteLn('consts ', sum, ' ', lo, ' ', hi, ' [', Join(['x', 'y', 'z'], '|'), '] [', Join([]), ']');
  sum := Stats([], lo, hi);
  WriteLn('empty ', sum, ' ', lo, ' ', hi);
  layer.Free;
  WriteLn(Trace);
end.
