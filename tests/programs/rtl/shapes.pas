{ A drawing list in Turbo Pascal mode: old-style objects with constructors, virtual methods
  and destructors, New and Dispose with constructor and destructor calls, a linked list of
  object pointers, inherited calls, with over dereferenced pointers, and a text canvas. }
program shapes;

{$mode tp}

const
  CanvasW = 20;
  CanvasH = 8;

type
  TCanvas = array[0..CanvasH - 1, 0..CanvasW - 1] of Char;

  PShape = ^TShape;
  TShape = object
    X, Y: Integer;
    Mark: Char;
    Next: PShape;
    constructor Init(AX, AY: Integer; AMark: Char);
    destructor Done; virtual;
    function Area: LongInt; virtual;
    function Name: string; virtual;
    procedure Draw(var C: TCanvas); virtual;
    procedure Describe;
    procedure MoveBy(DX, DY: Integer);
  end;

  PRect = ^TRect;
  TRect = object(TShape)
    W, H: Integer;
    constructor Init(AX, AY, AW, AH: Integer; AMark: Char);
    function Area: LongInt; virtual;
    function Name: string; virtual;
    procedure Draw(var C: TCanvas); virtual;
  end;

  PSquare = ^TSquare;
  TSquare = object(TRect)
    constructor Init(AX, AY, ASide: Integer; AMark: Char);
    function Name: string; virtual;
  end;

  PHLine = ^THLine;
  THLine = object(TShape)
    Len: Integer;
    constructor Init(AX, AY, ALen: Integer);
    destructor Done; virtual;
    function Name: string; virtual;
    procedure Draw(var C: TCanvas); virtual;
  end;

var
  Destroyed: Integer;

procedure Plot(var C: TCanvas; X, Y: Integer; Ch: Char);
begin
  if (X >= 0) and (X < CanvasW) and (Y >= 0) and (Y < CanvasH) then
    C[Y, X] := Ch;
end;

constructor TShape.Init(AX, AY: Integer; AMark: Char);
begin
  X := AX;
  Y := AY;
  Mark := AMark;
  Next := nil;
end;

destructor TShape.Done;
begin
  Inc(Destroyed);
end;

function TShape.Area: LongInt;
begin
  Area := 0;
end;

function TShape.Name: string;
begin
  Name := 'point';
end;

procedure TShape.Draw(var C: TCanvas);
begin
  Plot(C, X, Y, Mark);
end;

procedure TShape.Describe;
begin
  WriteLn(Name, ' at ', X, ',', Y, ' area ', Area);
end;

procedure TShape.MoveBy(DX, DY: Integer);
begin
  Inc(X, DX);
  Inc(Y, DY);
end;

constructor TRect.Init(AX, AY, AW, AH: Integer; AMark: Char);
begin
  inherited Init(AX, AY, AMark);
  W := AW;
  H := AH;
end;

function TRect.Area: LongInt;
begin
  Area := LongInt(W) * H;
end;

function TRect.Name: string;
begin
  Name := 'rect ' + Chr(Ord('0') + W) + 'x' + Chr(Ord('0') + H);
end;

procedure TRect.Draw(var C: TCanvas);
var
  I, J: Integer;
begin
  for J := 0 to H - 1 do
    for I := 0 to W - 1 do
      if (J = 0) or (J = H - 1) or (I = 0) or (I = W - 1) then
        Plot(C, X + I, Y + J, Mark);
end;

constructor TSquare.Init(AX, AY, ASide: Integer; AMark: Char);
begin
  TRect.Init(AX, AY, ASide, ASide, AMark);
end;

function TSquare.Name: string;
begin
  Name := 'square/' + TRect.Name;
end;

constructor THLine.Init(AX, AY, ALen: Integer);
begin
  TShape.Init(AX, AY, '-');
  Len := ALen;
end;

destructor THLine.Done;
begin
  Write('[line gone]');
  inherited Done;
end;

function THLine.Name: string;
begin
  Name := 'line';
end;

procedure THLine.Draw(var C: TCanvas);
var
  I: Integer;
begin
  for I := 0 to Len - 1 do
    Plot(C, X + I, Y, Mark);
end;

var
  Canvas: TCanvas;
  Head, Tail, P, Q: PShape;
  Count: Integer;
  Total: LongInt;
  Local: TRect;

procedure Add(S: PShape);
begin
  if Head = nil then Head := S else Tail^.Next := S;
  Tail := S;
end;

procedure Render;
var
  Row, Col: Integer;
  S: PShape;
begin
  FillChar(Canvas, SizeOf(Canvas), '.');
  S := Head;
  while S <> nil do
  begin
    S^.Draw(Canvas);
    S := S^.Next;
  end;
  for Row := 0 to CanvasH - 1 do
  begin
    for Col := 0 to CanvasW - 1 do
      Write(Canvas[Row, Col]);
    WriteLn;
  end;
end;

begin
  Destroyed := 0;
  Head := nil;
  Tail := nil;
  Add(New(PRect, Init(1, 1, 6, 4, '#')));
  Add(New(PSquare, Init(9, 2, 3, 'o')));
  Add(New(PHLine, Init(2, 6, 15)));
  New(P, Init(18, 0, '*'));
  Add(P);
  Render;
  Count := 0;
  Total := 0;
  P := Head;
  while P <> nil do
  begin
    P^.Describe;
    Inc(Count);
    Total := Total + P^.Area;
    P := P^.Next;
  end;
  WriteLn(Count, ' shapes, total area ', Total);
  with Head^.Next^ do
  begin
    MoveBy(5, -1);
    Mark := '@';
  end;
  with PRect(Head)^ do
    W := W - 2;
  Render;
  Local.Init(0, 0, 2, 2, '+');
  Local.Describe;
  WriteLn(SizeOf(TShape) < SizeOf(TRect), ' ', SizeOf(TRect) = SizeOf(TSquare));
  P := Head;
  while P <> nil do
  begin
    Q := P^.Next;
    Dispose(P, Done);
    P := Q;
  end;
  WriteLn;
  WriteLn('destroyed ', Destroyed);
end.
