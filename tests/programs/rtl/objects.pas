{ Old-style objects: constructors and destructors on static and heap instances, inheritance and
  virtual calls through the VMT, New and Dispose with a constructor and destructor, Fail in a
  constructor, managed fields finalised by the destructor; a virtual call on an object whose
  constructor never ran ends the program with run-time error 210 under object checks. }
{$mode objzvk}
program objects;

type
  PAnimal = ^TAnimal;
  TAnimal = object
    name: string;
    legs: LongInt;
    sound: AnsiString;
    constructor Init(const n: string; l: LongInt);
    destructor Done; virtual;
    procedure Speak; virtual;
    function Describe: string;
  end;

  PDog = ^TDog;
  TDog = object(TAnimal)
    tricks: AnsiString;
    constructor Init(const n: string; const t: AnsiString);
    destructor Done; virtual;
    procedure Speak; virtual;
  end;

  PPicky = ^TPicky;
  TPicky = object
    value: LongInt;
    constructor Init(v: LongInt);
    procedure Show; virtual;
  end;

  { Static methods only: no VMT. }
  TCounter = object
    count: LongInt;
    procedure Bump;
  end;

constructor TAnimal.Init(const n: string; l: LongInt);
begin
  name := n;
  legs := l;
  sound := n;
end;

destructor TAnimal.Done;
begin
  WriteLn('done ', name);
end;

procedure TAnimal.Speak;
begin
  WriteLn(name, ' makes a sound');
end;

function TAnimal.Describe: string;
begin
  Speak;
  Describe := name + ' has legs';
end;

constructor TDog.Init(const n: string; const t: AnsiString);
begin
  inherited Init(n, 4);
  tricks := t;
end;

destructor TDog.Done;
begin
  WriteLn('dog done, tricks ', tricks);
  inherited Done;
end;

procedure TDog.Speak;
begin
  WriteLn(sound, ' barks, knows ', tricks);
end;

var
  failed_at: Pointer;

constructor TPicky.Init(v: LongInt);
begin
  if v < 0 then
  begin
    failed_at := @Self;
    Fail;
  end;
  value := v;
end;

procedure TPicky.Show;
begin
  WriteLn('picky ', value);
end;

procedure TCounter.Bump;
begin
  Inc(count);
end;

procedure Talk(var a: TAnimal);
begin
  a.Speak;
end;

{ Leaves non-zero bytes where the next routine's locals go. }
procedure Scribble;
var
  junk: array[0..127] of LongInt;
begin
  FillChar(junk, SizeOf(junk), $A5);
end;

{ A local instance with managed fields of its own and inherited: initialised on entry (over
  whatever the stack held), finalised by its destructor. }
procedure LocalDog;
var
  d: TDog;
begin
  d.Init('local', 'fetch');
  d.Speak;
  d.Done;
end;

var
  a: TAnimal;
  d: TDog;
  p: PAnimal;
  q: PPicky;
  k: TPicky;
  c: TCounter;
  ok: Boolean;
  mem: Pointer;
begin
  a.Init('cat', 4);
  a.Speak;
  WriteLn(a.Describe, ' ', a.legs);
  a.Done;

  d.Init('rex', 'sit');
  Talk(d);
  WriteLn(d.Describe);
  WriteLn(SizeOf(TDog) > SizeOf(TAnimal));
  d.Done;

  Scribble;
  LocalDog;

  p := New(PDog, Init('fido', 'roll'));
  p^.Speak;
  WriteLn(p^.legs);
  mem := p;
  Dispose(p, Done);
  { Dispose gave the memory back: the next instance of the size gets it. }
  p := New(PDog, Init('spot', 'sit'));
  WriteLn(Pointer(p) = mem);
  Dispose(p, Done);

  New(p, Init('bird', 2));
  p^.Speak;
  Dispose(p, Done);

  q := New(PPicky, Init(-1));
  WriteLn(q = nil);
  q := New(PPicky, Init(7));
  WriteLn(Pointer(q) = failed_at);
  q^.Show;
  Dispose(q);
  { The same memory again, from a plain New: a failing constructor leaves it to its owner. }
  New(q);
  WriteLn(q^.Init(-2));
  Dispose(q);
  ok := k.Init(-5);
  WriteLn(ok);
  ok := k.Init(5);
  WriteLn(ok);
  k.Show;

  c.count := 0;
  c.Bump;
  c.Bump;
  WriteLn(c.count, ' ', SizeOf(c));

  { Never constructed: its VMT field is still zero. }
  FillChar(k, SizeOf(k), 0);
  k.Show;
  WriteLn('not reached');
end.
