{ Classes: virtual and abstract methods, constructors and destructors, class methods and class
  references, properties, is and as; Free gives the instance's memory back; a failed as ends
  the program with run-time error 219. }
{$mode objzvk}
program classes;

type
  TShape = class(TObject)
  private
    FName: ShortString;
    FSides: LongInt;
    procedure SetSides(value: LongInt);
  public
    constructor Create(const name: ShortString);
    destructor Destroy; override;
    function Area: LongInt; virtual; abstract;
    function Describe: ShortString; virtual;
    class function Kind: ShortString; virtual;
    property Name: ShortString read FName;
    property Sides: LongInt read FSides write SetSides;
  end;
  TShapeClass = class of TShape;

  TSquare = class(TShape)
    Side: LongInt;
    function Area: LongInt; override;
    class function Kind: ShortString; override;
  end;

  TRect = class(TShape)
    W, H: LongInt;
    function Area: LongInt; override;
    function Describe: ShortString; override;
  end;

constructor TShape.Create(const name: ShortString);
begin
  inherited Create;
  FName := name;
  WriteLn('create ', name);
end;

destructor TShape.Destroy;
begin
  WriteLn('destroy ', FName);
  inherited Destroy;
end;

procedure TShape.SetSides(value: LongInt);
begin
  if value < 3 then value := 3;
  FSides := value;
end;

function TShape.Describe: ShortString;
begin
  Describe := 'shape ' + FName;
end;

class function TShape.Kind: ShortString;
begin
  Kind := 'any shape';
end;

function TSquare.Area: LongInt;
begin
  Area := Side * Side;
end;

class function TSquare.Kind: ShortString;
begin
  Kind := 'square';
end;

function TRect.Area: LongInt;
begin
  Area := W * H;
end;

function TRect.Describe: ShortString;
begin
  Describe := 'rect ' + Name + ' ' + inherited Describe;
end;

function Make(cls: TShapeClass; const name: ShortString): TShape;
begin
  Make := cls.Create(name);
end;

var
  s: TShape;
  q: TSquare;
  r: TRect;
  o: TObject;
  p: Pointer;
begin
  q := TSquare(Make(TSquare, 'q'));
  q.Side := 4;
  r := TRect(Make(TRect, 'r'));
  r.W := 2;
  r.H := 5;
  s := q;
  WriteLn(s.Describe, ' area ', s.Area, ' kind ', s.Kind);
  s := r;
  WriteLn(s.Describe, ' area ', s.Area, ' kind ', s.Kind);
  WriteLn(TSquare.Kind, ' ', q.ClassName, ' ', q.ClassParent.ClassName);
  r.Sides := 1;
  WriteLn('sides ', r.Sides);
  r.Sides := 5;
  WriteLn('sides ', r.Sides);
  o := q;
  WriteLn(o is TShape, ' ', o is TSquare, ' ', o is TRect);
  o := nil;
  WriteLn(o is TObject);
  o := r;
  WriteLn('as gives ', (o as TShape).Name);
  q.Free;
  p := Pointer(r);
  r.Free;
  { The heap hands out the block freed last of a size first. }
  r := TRect.Create('again');
  WriteLn('reused ', Pointer(r) = p);
  r.Free;
  o := TObject.Create;
  WriteLn(TShape(o) = nil);
  s := o as TShape;
  WriteLn('not reached');
end.
