{ Interfaces: reference counting seen through destructor output (a local going out of scope, nil
  assigned, value and const parameters, records, arrays and class fields holding interfaces, a
  function result), as between classes and interfaces, GetInterface and QueryInterface,
  delegation through implements, and CORBA interfaces without counting; a failed as ends the
  program with run-time error 219. }
{$mode objzvk}
program interfaces;

type
  IGreet = interface
    ['{6A1E0C3B-0D5C-4E1F-9B2A-11C0FFEE0001}']
    procedure Greet;
  end;

  INamed = interface
    ['{6A1E0C3B-0D5C-4E1F-9B2A-11C0FFEE0002}']
    function Name: ShortString;
  end;

  ILoud = interface(IGreet)
    ['{6A1E0C3B-0D5C-4E1F-9B2A-11C0FFEE0003}']
    procedure Shout;
  end;

  IUnused = interface
    ['{6A1E0C3B-0D5C-4E1F-9B2A-11C0FFEE0004}']
  end;

  TGreeter = class(TInterfacedObject, IGreet, INamed)
    FName: ShortString;
    constructor Create(const n: ShortString);
    destructor Destroy; override;
    procedure Greet;
    function Name: ShortString;
  end;

  TLoud = class(TGreeter, ILoud)
    procedure Shout;
  end;

  { Holds an interface in a field: released when the holder is freed. }
  THolder = class
    Held: IGreet;
  end;

  { Hands out IGreet through a field of its own. }
  TDelegator = class(TInterfacedObject, IGreet)
    FInner: IGreet;
    destructor Destroy; override;
    property Inner: IGreet read FInner implements IGreet;
  end;

  { CORBA interfaces: no reference counting, found by their identifier string. }
  {$interfaces corba}
  IShape = interface
    ['shape-id']
    function Area: LongInt;
  end;
  ISized = interface
    function Size: LongInt;
  end;
  {$interfaces com}

  TSquare = class(TObject, IShape, ISized)
    side: LongInt;
    destructor Destroy; override;
    function Area: LongInt;
    function Size: LongInt;
  end;

  TPair = record
    tag: LongInt;
    greet: IGreet;
  end;

constructor TGreeter.Create(const n: ShortString);
begin
  inherited Create;
  FName := n;
end;

destructor TGreeter.Destroy;
begin
  WriteLn('destroy ', FName);
  inherited Destroy;
end;

procedure TGreeter.Greet;
begin
  WriteLn('hello from ', FName, ' (', RefCount, ')');
end;

function TGreeter.Name: ShortString;
begin
  Name := FName;
end;

procedure TLoud.Shout;
begin
  WriteLn('HELLO FROM ', FName);
end;

destructor TDelegator.Destroy;
begin
  WriteLn('destroy delegator');
  inherited Destroy;
end;

destructor TSquare.Destroy;
begin
  WriteLn('destroy square');
  inherited Destroy;
end;

function TSquare.Area: LongInt;
begin
  Area := side * side;
end;

function TSquare.Size: LongInt;
begin
  Size := side;
end;

{ Nothing is counted: the square lives until it is freed. }
procedure Corba;
var
  sq: TSquare;
  s, s2: IShape;
  z: ISized;
  p: Pointer;
begin
  sq := TSquare.Create;
  sq.side := 3;
  s := sq;
  s2 := s;
  z := sq;
  WriteLn(s.Area, ' ', s2.Area, ' ', z.Size);
  s2 := nil;
  WriteLn(sq.GetInterfaceByStr('shape-id', p), ' ', p = Pointer(s), ' ', IShape(p).Area);
  WriteLn(sq.GetInterfaceByStr('ISized', p), ' ', sq.GetInterfaceByStr('', p), ' ', p = nil);
  sq.Free;
  WriteLn('after square');
end;

procedure ByValue(g: IGreet);
begin
  g.Greet;
end;

procedure ByConst(const g: IGreet);
begin
  g.Greet;
end;

function Make(const n: ShortString): IGreet;
begin
  Make := TGreeter.Create(n);
end;

{ A function result used without being stored lives until the end of the routine. }
procedure ResultScope;
begin
  Make('result').Greet;
  WriteLn('leaving result scope');
end;

procedure LocalScope;
var
  g: IGreet;
begin
  g := TGreeter.Create('local');
  g.Greet;
  WriteLn('leaving scope');
end;

procedure RecordScope;
var
  r: TPair;
  a: array[1..2] of IGreet;
begin
  r.tag := 1;
  r.greet := TGreeter.Create('in record');
  a[1] := TGreeter.Create('in array');
  a[2] := a[1];
  a[2].Greet;
  a[1] := nil;
  WriteLn('array keeps one');
  WriteLn('leaving records');
end;

var
  g, g2: IGreet;
  n: INamed;
  l: ILoud;
  obj: TGreeter;
  h: THolder;
  d: TDelegator;
  found: IGreet;
  mem: Pointer;
begin
  LocalScope;

  g := TGreeter.Create('nil');
  g.Greet;
  g := nil;
  WriteLn('after nil');

  { The last release frees the memory: the next instance of the size gets it again. }
  g := TGreeter.Create('reused');
  mem := Pointer(g);
  g := nil;
  g := TGreeter.Create('reused');
  WriteLn('memory reused ', Pointer(g) = mem);
  g := nil;

  g := TGreeter.Create('params');
  ByValue(g);
  ByConst(g);
  g2 := g;
  g2.Greet;
  g := nil;
  WriteLn('one left');
  g2 := nil;

  RecordScope;
  ResultScope;


  h := THolder.Create;
  h.Held := TGreeter.Create('held');
  h.Held.Greet;
  mem := Pointer(h);
  h.Free;
  WriteLn('after holder');
  h := THolder.Create;
  WriteLn('memory reused ', Pointer(h) = mem);
  h.Free;

  obj := TLoud.Create('loud');
  g := obj;
  n := obj as INamed;
  WriteLn('named ', n.Name);
  l := g as ILoud;
  l.Shout;
  WriteLn(obj.GetInterface(IGreet, found), ' ', obj.GetInterface(IUnused, found), ' ',
    found = nil);
  WriteLn(g.QueryInterface(INamed, found) = S_OK, ' ', g.QueryInterface(IUnused, found) = S_OK);
  found := nil;
  n := nil;
  l := nil;
  WriteLn('last one');
  g := nil;

  d := TDelegator.Create;
  d.FInner := TGreeter.Create('inner');
  g := d as IGreet;
  g.Greet;
  d.Free;
  WriteLn('delegator freed');
  g := nil;

  Corba;

  obj := TGreeter.Create('cast');
  l := obj as ILoud;
  WriteLn('not reached');
end.
