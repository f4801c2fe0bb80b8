{ MODES: objzvk delphi }
program classes;
{ Classes: Create and Free, virtual and overridden methods, inherited calls, properties (field,
  method, indexed and default array properties), class methods and class references, virtual
  constructors, is and as, the constructor and destructor chains, and what TObject tells of a
  class. Each case prints its name and PASS or FAIL. }
type
  TAnimal = class
  private
    FLegs: LongInt;
    FName: AnsiString;
    FSounds: array[0..3] of LongInt;
    function GetSound(i: LongInt): LongInt;
    procedure SetSound(i: LongInt; v: LongInt);
    function GetLegPair(which: LongInt): LongInt;
  public
    constructor Create; virtual;
    destructor Destroy; override;
    procedure AfterConstruction; override;
    function Speak: AnsiString; virtual;
    function Describe: AnsiString;
    class function Family: AnsiString; virtual;
    class function Me: TClass;
    property Legs: LongInt read FLegs write FLegs;
    property Name: AnsiString read FName;
    property Sounds[i: LongInt]: LongInt read GetSound write SetSound; default;
    property FrontLegs: LongInt index 1 read GetLegPair;
    property BackLegs: LongInt index 2 read GetLegPair;
  end;
  TAnimalClass = class of TAnimal;

  TDog = class(TAnimal)
  public
    constructor Create; override;
    destructor Destroy; override;
    function Speak: AnsiString; override;
    class function Family: AnsiString; override;
  end;

  TPuppy = class(TDog)
  public
    function Speak: AnsiString; override;
  end;

  TStone = class
  end;

  TPoint = record
    x, y: LongInt;
  end;
  { A constructor that calls a virtual method, an abstract method, a record property, an
    anonymous inherited call with a var parameter. }
  TBase = class
  private
    FPos: TPoint;
  public
    seen: LongInt;
    constructor Create;
    function Hook: LongInt; virtual;
    procedure Run; virtual; abstract;
    procedure Touch(var s: AnsiString; n: LongInt); virtual;
    class function Make: TBase; virtual;
    property Pos: TPoint read FPos write FPos;
  end;
  TChild = class(TBase)
    function Hook: LongInt; override;
    procedure Run; override;
    procedure Touch(var s: AnsiString; n: LongInt); override;
    class function Make: TBase; override;
  end;
  TBaseClass = class of TBase;

  THolder = class
    total: LongInt;
    procedure Add(x: LongInt);
  end;
  TNotify = procedure(x: LongInt) of object;

var
  trail: AnsiString;

{$I checks.inc}

constructor TAnimal.Create;
begin
  inherited Create;
  trail := trail + 'A';
  FLegs := 4;
  FName := 'animal';
end;

destructor TAnimal.Destroy;
begin
  trail := trail + 'a';
  inherited Destroy;
end;

procedure TAnimal.AfterConstruction;
begin
  trail := trail + '+';
end;

function TAnimal.GetSound(i: LongInt): LongInt;
begin
  Result := FSounds[i];
end;

procedure TAnimal.SetSound(i: LongInt; v: LongInt);
begin
  FSounds[i] := v * 2;
end;

function TAnimal.GetLegPair(which: LongInt): LongInt;
begin
  Result := which * 100 + FLegs;
end;

function TAnimal.Speak: AnsiString;
begin
  Result := '...';
end;

function TAnimal.Describe: AnsiString;
begin
  Result := Name + ' says ' + Speak;
end;

class function TAnimal.Family: AnsiString;
begin
  Result := 'animals';
end;

class function TAnimal.Me: TClass;
begin
  Result := Self;
end;

constructor TDog.Create;
begin
  inherited Create;
  trail := trail + 'D';
  FName := 'dog';
end;

destructor TDog.Destroy;
begin
  trail := trail + 'd';
  inherited Destroy;
end;

function TDog.Speak: AnsiString;
begin
  Result := 'woof';
end;

class function TDog.Family: AnsiString;
begin
  Result := 'dogs, ' + inherited Family;
end;

function TPuppy.Speak: AnsiString;
begin
  Result := inherited Speak + '!';
end;

constructor TBase.Create;
begin
  inherited Create;
  seen := Hook;
end;

function TBase.Hook: LongInt;
begin
  Result := 1;
end;

procedure TBase.Touch(var s: AnsiString; n: LongInt);
begin
  s := s + 'B' + Chr(Ord('0') + n);
end;

class function TBase.Make: TBase;
begin
  Result := TBase.Create;
end;

function TChild.Hook: LongInt;
begin
  Result := 2;
end;

procedure TChild.Run;
begin
  seen := seen + 10;
end;

procedure TChild.Touch(var s: AnsiString; n: LongInt);
begin
  s := s + 'C';
  inherited;
end;

class function TChild.Make: TBase;
begin
  Result := TChild.Create;
end;

procedure THolder.Add(x: LongInt);
begin
  total := total + x;
end;

function make(cls: TAnimalClass): TAnimal;
begin
  Result := cls.Create;
end;

var
  a, d: TAnimal;
  p: TPuppy;
  o: TObject;
  cls: TAnimalClass;
  s: TStone;
  b: TBase;
  bc: TBaseClass;
  pt: TPoint;
  text: AnsiString;
  h: THolder;
  notify: TNotify;

begin
  failures := 0;
  trail := '';

  a := TAnimal.Create;
  check('create sets fields', (a.Legs = 4) and (a.Name = 'animal'));
  check('AfterConstruction follows the constructor', trail = 'A+');
  a.Legs := 3;
  check('field property', a.Legs = 3);
  a[2] := 21;
  a.Sounds[0] := 5;
  check('default array property', (a[2] = 42) and (a.Sounds[0] = 10) and (a[1] = 0));
  check('index specifier', (a.FrontLegs = 103) and (a.BackLegs = 203));

  trail := '';
  d := TDog.Create;
  check('constructor chain', trail = 'AD+');
  check('virtual call from a static method', d.Describe = 'dog says woof');
  check('static binding to the variable type', a.Describe = 'animal says ...');
  trail := '';
  d.Free;
  check('destructor chain', trail = 'da');

  p := TPuppy.Create;
  check('override calls inherited', p.Speak = 'woof!');
  check('class method on an instance', p.Family = 'dogs, animals');
  check('class method on a class', (TAnimal.Family = 'animals') and (TDog.Family = 'dogs, animals'));
  check('Self of a class method', (TPuppy.Me = TPuppy) and (p.Me = TPuppy));

  o := p;
  check('is with the class itself', o is TPuppy);
  check('is with an ancestor', (o is TDog) and (o is TAnimal) and (o is TObject));
  check('is with an unrelated class', not (o is TStone));
  check('as to an ancestor', (o as TAnimal).Speak = 'woof!');
  o := nil;
  check('nil is no instance', not (o is TObject));
  p.Free;

  check('ClassName as declared', (TPuppy.ClassName = 'TPuppy') and (a.ClassName = 'TAnimal'));
  check('ClassParent', (TPuppy.ClassParent = TDog) and (TAnimal.ClassParent = TObject));
  check('InheritsFrom', TPuppy.InheritsFrom(TAnimal) and not TAnimal.InheritsFrom(TDog));
  check('ClassType', a.ClassType = TAnimal);
  { The table pointer, FLegs, FName and the four sounds. }
  check('InstanceSize', TAnimal.InstanceSize = 4 + 4 + 4 + 16);

  trail := '';
  cls := TPuppy;
  d := make(cls);
  check('virtual constructor through a class reference', (d is TPuppy) and (trail = 'AD+'));
  check('class reference keeps the class', d.ClassType = TPuppy);
  trail := '';
  d.Free;
  check('inherited destructor of a grandchild', trail = 'da');

  a.Free;
  a := nil;
  a.Free;
  check('Free of nil does nothing', a = nil);

  s := TStone.Create;
  check('class without own members', (s <> nil) and (TStone.InstanceSize = 4));
  s.Free;

  b := TChild.Create;
  check('virtual call in a constructor', b.seen = 2);
  b.Run;
  check('abstract method overridden', b.seen = 12);
  pt.x := 3;
  pt.y := 4;
  b.Pos := pt;
  check('record property', (b.Pos.x = 3) and (b.Pos.y = 4));
  text := '';
  b.Touch(text, 7);
  check('anonymous inherited passes var and value parameters', text = 'CB7');
  b.Free;
  bc := TChild;
  b := bc.Make;
  check('virtual class method through a reference', b is TChild);
  b.Free;

  h := THolder.Create;
  notify := {$IFDEF ZVK_OBJZVK}@{$ENDIF}h.Add;
  notify(3);
  notify(4);
  check('method pointer', h.total = 7);
  h.Free;

  if failures <> 0 then Halt(1);
end.
