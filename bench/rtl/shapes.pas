{$mode objzvk}
program shapes;
{ Objects: a class hierarchy of shapes with virtual methods, held by the nodes of a binary
  search tree that is built, walked with virtual calls, is and as, and freed node by node,
  round after round. Masks rather than divisions keep the numbers small, so the objects are
  what is measured. }
const
  Rounds = 40;
  Count = 2000;

type
  TShape = class(TObject)
    Id: LongInt;
    constructor Create(anId: LongInt);
    function Area: LongInt; virtual; abstract;
    function Corners: LongInt; virtual;
  end;

  TRect = class(TShape)
    W, H: LongInt;
    constructor Create(anId, aw, ah: LongInt);
    function Area: LongInt; override;
    function Corners: LongInt; override;
  end;

  TSquare = class(TRect)
    constructor Create(anId, side: LongInt);
    function Area: LongInt; override;
  end;

  TCircle = class(TShape)
    R: LongInt;
    constructor Create(anId, radius: LongInt);
    function Area: LongInt; override;
  end;

  TNode = class(TObject)
    Key: LongInt;
    Shape: TShape;
    Left, Right: TNode;
    constructor Create(aKey: LongInt; aShape: TShape);
    destructor Destroy; override;
  end;

constructor TShape.Create(anId: LongInt);
begin
  Id := anId;
end;

function TShape.Corners: LongInt;
begin
  Corners := 0;
end;

constructor TRect.Create(anId, aw, ah: LongInt);
begin
  inherited Create(anId);
  W := aw;
  H := ah;
end;

function TRect.Area: LongInt;
begin
  Area := W * H;
end;

function TRect.Corners: LongInt;
begin
  Corners := 4;
end;

constructor TSquare.Create(anId, side: LongInt);
begin
  inherited Create(anId, side, side);
end;

function TSquare.Area: LongInt;
begin
  Area := W * W;
end;

constructor TCircle.Create(anId, radius: LongInt);
begin
  inherited Create(anId);
  R := radius;
end;

function TCircle.Area: LongInt;
begin
  Area := 3 * R * R;
end;

constructor TNode.Create(aKey: LongInt; aShape: TShape);
begin
  Key := aKey;
  Shape := aShape;
end;

destructor TNode.Destroy;
begin
  Left.Free;
  Right.Free;
  Shape.Free;
  inherited Destroy;
end;

function MakeShape(kind, id, size: LongInt): TShape;
begin
  case kind of
    0: MakeShape := TRect.Create(id, size, size + 1);
    1: MakeShape := TSquare.Create(id, size);
  else
    MakeShape := TCircle.Create(id, size);
  end;
end;

procedure Insert(var root: TNode; node: TNode);
var
  at: TNode;
begin
  if root = nil then
  begin
    root := node;
    exit;
  end;
  at := root;
  while true do
    if node.Key < at.Key then
    begin
      if at.Left = nil then
      begin
        at.Left := node;
        exit;
      end;
      at := at.Left;
    end
    else
    begin
      if at.Right = nil then
      begin
        at.Right := node;
        exit;
      end;
      at := at.Right;
    end;
end;

var
  areas, corners, rects, squares, sides: LongInt;

{ Walks the tree in key order. }
procedure Walk(node: TNode);
var
  s: TShape;
begin
  while node <> nil do
  begin
    Walk(node.Left);
    s := node.Shape;
    areas := areas + s.Area and 1023;
    corners := corners + s.Corners;
    if s is TRect then
      rects := rects + 1;
    if s is TSquare then
    begin
      squares := squares + 1;
      sides := sides + (s as TSquare).W;
    end;
    node := node.Right;
  end;
end;

var
  root: TNode;
  seed: LongWord;
  round, i, kind: LongInt;
begin
  areas := 0;
  corners := 0;
  rects := 0;
  squares := 0;
  sides := 0;
  seed := 1;
  for round := 1 to Rounds do
  begin
    root := nil;
    kind := 0;
    for i := 1 to Count do
    begin
      seed := seed * 1103515245 + 12345;
      Insert(root, TNode.Create(LongInt(seed shr 12), MakeShape(kind, i, (seed shr 24) and 63 + 1)));
      kind := kind + 1;
      if kind = 3 then
        kind := 0;
    end;
    Walk(root);
    root.Free;
  end;
  writeln(areas, ' ', corners, ' ', rects, ' ', squares, ' ', sides);
end.
