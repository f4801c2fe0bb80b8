{ MODES: zvk objzvk delphi }
program objects;
{ Old-style objects: constructors that set up the virtual method table, virtual and static
  methods, inheritance with inherited calls, Self, objects on the stack and on the heap with
  New and Dispose, Fail, and copies. Each case prints its name and PASS or FAIL. }
type
  PShape = ^TShape;
  TShape = object
    tag: string[10];
    constructor Init(const n: ShortString);
    destructor Done; virtual;
    function Area: LongInt; virtual;
    function Kind: LongInt;
    { Static: its call of Area is virtual, its call of Kind is not. }
    function Describe: LongInt;
    function Me: Pointer;
  end;

  PRect = ^TRect;
  TRect = object(TShape)
    w, h: LongInt;
    constructor Init(aw, ah: LongInt);
    constructor InitChecked(aw, ah: LongInt);
    destructor Done; virtual;
    function Area: LongInt; virtual;
    function Kind: LongInt;
  end;

  PSquare = ^TSquare;
  TSquare = object(TRect)
    constructor Init(side: LongInt);
    function Area: LongInt; virtual;
  end;

  { A managed field: finalised by Dispose. }
  PNote = ^TNote;
  TNote = object
    text: AnsiString;
    constructor Init(const s: AnsiString);
    destructor Done; virtual;
    function Len: LongInt; virtual;
  end;

  { No virtual method: no table, only the fields. }
  TPlain = object
    a, b: LongInt;
    procedure SetBoth(x: LongInt);
    function Sum: LongInt;
  end;

var
  destroyed: LongInt;

{$I checks.inc}

constructor TShape.Init(const n: ShortString);
begin
  tag := n;
end;

destructor TShape.Done;
begin
  Inc(destroyed);
end;

function TShape.Area: LongInt;
begin
  Area := 0;
end;

function TShape.Kind: LongInt;
begin
  Kind := 1;
end;

function TShape.Describe: LongInt;
begin
  Describe := Area * 10 + Kind;
end;

function TShape.Me: Pointer;
begin
  Me := @Self;
end;

constructor TRect.Init(aw, ah: LongInt);
begin
  inherited Init('rect');
  w := aw;
  h := ah;
end;

constructor TRect.InitChecked(aw, ah: LongInt);
begin
  if (aw < 0) or (ah < 0) then
    Fail;
  Init(aw, ah);
end;

destructor TRect.Done;
begin
  destroyed := destroyed + 10;
  inherited Done;
end;

function TRect.Area: LongInt;
begin
  Area := w * h;
end;

function TRect.Kind: LongInt;
begin
  Kind := 2;
end;

constructor TSquare.Init(side: LongInt);
begin
  inherited Init(side, side);
  tag := 'square';
end;

function TSquare.Area: LongInt;
begin
  Area := inherited Area + 1;
end;

procedure TPlain.SetBoth(x: LongInt);
begin
  a := x;
  Self.b := x + 1;
end;

function TPlain.Sum: LongInt;
begin
  Sum := a + b;
end;

constructor TNote.Init(const s: AnsiString);
begin
  text := s + '!';
end;

destructor TNote.Done;
begin
  Inc(destroyed);
end;

function TNote.Len: LongInt;
begin
  Len := Length(text);
end;

{ A local object: its table is set up by the constructor on the stack. }
function local_area(side: LongInt): LongInt;
var
  sq: TSquare;
  p: PShape;
begin
  sq.Init(side);
  p := @sq;
  local_area := p^.Area;
end;

var
  r, r2: TRect;
  sq: TSquare;
  pl: TPlain;
  ps: PShape;
  pr: PRect;
  pn: PNote;

begin
  failures := 0;
  destroyed := 0;

  r.Init(3, 4);
  check('virtual call on a variable', r.Area = 12);
  check('static call binds to the declared type', r.Kind = 2);
  { TShape.Describe: virtual Area of TRect (12), static Kind of TShape (1). }
  check('static method calls virtual and static', r.Describe = 121);
  check('inherited constructor', r.tag = 'rect');
  check('Self is the variable', r.Me = @r);

  ps := @r;
  check('virtual call through an ancestor pointer', ps^.Area = 12);
  check('static call through an ancestor pointer', ps^.Kind = 1);

  sq.Init(3);
  { inherited Area of TRect: 9, plus 1. }
  check('override calls inherited', sq.Area = 10);
  check('constructor chain of three', (sq.tag = 'square') and (sq.w = 3) and (sq.h = 3));
  ps := @sq;
  check('two levels down through a pointer', ps^.Describe = 101);

  with r do
    w := 7;
  check('with on an object', r.Area = 28);

  r2 := r;
  r2.h := 1;
  check('copy is a value', (r2.Area = 7) and (r.Area = 28));

  pl.SetBoth(20);
  check('object without a table', (pl.Sum = 41) and (SizeOf(TPlain) = 8));

  check('local object', local_area(5) = 26);

  New(pr, Init(2, 5));
  check('New with a constructor', (pr^.Area = 10) and (pr^.tag = 'rect'));
  ps := pr;
  Dispose(ps, Done);
  { TRect.Done adds 10, then TShape.Done 1. }
  check('Dispose calls the virtual destructor', destroyed = 11);

  ps := New(PSquare, Init(4));
  check('New as a function', ps^.Area = 17);
  destroyed := 0;
  Dispose(ps, Done);
  check('inherited destructor of a descendant', destroyed = 11);

  pr := New(PRect, InitChecked(-1, 2));
  check('Fail leaves nil', pr = nil);
  pr := New(PRect, InitChecked(6, 2));
  check('constructor that does not fail', (pr <> nil) and (pr^.Area = 12));
  Dispose(pr, Done);

  check('TypeOf follows the table', (TypeOf(sq) = TypeOf(TSquare)) and (TypeOf(r) <> TypeOf(sq)));

  destroyed := 0;
  New(pn, Init('hello'));
  check('object with a managed field', (pn^.Len = 6) and (pn^.text = 'hello!'));
  Dispose(pn, Done);
  check('its destructor', destroyed = 1);

  if failures <> 0 then Halt(1);
end.
