{ MODES: objzvk delphi }
program defaultparams;
{ Routines of the object dialects: default parameter values of several kinds, out parameters,
  Result and Exit with a value, overloads next to defaults, and method pointers. Each case
  prints its name and PASS or FAIL. }
type
  TPoint = record
    x, y: LongInt;
  end;
  TDigits = set of 0..9;
  TColor = (red, green, blue);
  TIntEvent = procedure(n: LongInt) of object;

  TCounter = class
    total: LongInt;
    procedure add(n: LongInt);
    procedure addsquare(n: LongInt);
  end;

{$I checks.inc}

procedure TCounter.add(n: LongInt);
begin
  total := total + n;
end;

procedure TCounter.addsquare(n: LongInt);
begin
  total := total + n * n;
end;

{ ---- default parameters ---- }

function scaled(v: LongInt; factor: LongInt = 10; offset: LongInt = -1): LongInt;
begin
  Result := v * factor + offset;
end;

function greet(const name: string = 'world'; mark: Char = '!'): string;
begin
  Result := 'hello ' + name + mark;
end;

function described(d: TDigits = [1, 3]; c: TColor = blue; p: Pointer = nil;
  r: Double = 0.5): LongInt;
var
  k, n: LongInt;
begin
  n := 0;
  for k := 0 to 9 do
    if k in d then
      n := n + k;
  Result := n * 1000 + Ord(c) * 100 + Ord(p = nil) * 10 + Round(r * 4);
end;

function forwarded(a: LongInt; b: LongInt = 5): LongInt; forward;

function forwarded(a: LongInt; b: LongInt): LongInt;
begin
  Result := a - b;
end;

function pick(a: LongInt): string; overload;
begin
  Result := 'one';
end;

function pick(a: LongInt; const b: string; c: LongInt = 3): string; overload;
begin
  Result := 'three';
end;

procedure defaults;
var
  x: LongInt;
begin
  checkint('default both', scaled(4), 39);
  checkint('default last', scaled(4, 3), 11);
  checkint('default none', scaled(4, 3, 2), 14);
  checkstr('default strings', greet, 'hello world!');
  checkstr('default char', greet('you'), 'hello you!');
  checkstr('no default', greet('you', '?'), 'hello you?');
  checkint('default set enum pointer real', described, 4212);
  x := 0;
  checkint('default after set given', described([0, 9], red, @x), 9002);
  checkint('default of a forward routine', forwarded(12), 7);
  checkstr('overload by count without default', pick(1), 'one');
  checkstr('overload filled by default', pick(1, 'b'), 'three');
end;

{ ---- out parameters and results ---- }

procedure divide(v: LongInt; out q, r: LongInt);
begin
  q := v div 7;
  r := v mod 7;
end;

procedure origin(out p: TPoint);
begin
  p.x := 0;
  p.y := -1;
end;

{ An out parameter of a managed type comes in empty. }
procedure cleared(out s: AnsiString);
begin
  if s = '' then
    s := 'was cleared'
  else
    s := 'kept ' + s;
end;

function sumto(n: LongInt): LongInt;
var
  i: LongInt;
begin
  Result := 0;
  for i := 1 to n do
    Result := Result + i;
end;

function firstnegative(const a: array of LongInt): LongInt;
var
  i: LongInt;
begin
  for i := 0 to High(a) do
    if a[i] < 0 then
      Exit(i);
  Result := -1;
end;

function collatz(n: LongInt): LongInt;
begin
  if n = 1 then
    Exit(0);
  if Odd(n) then
    Result := 1 + collatz(3 * n + 1)
  else
    Result := 1 + collatz(n div 2);
end;

function pointresult(a: LongInt): TPoint;
begin
  Result.x := a;
  Result.y := Result.x * 2;
end;

procedure outs;
var
  q, r: LongInt;
  p: TPoint;
  s: AnsiString;
begin
  divide(-23, q, r);
  checkint('out integers', q * 10 + r, -32);
  p.x := 5;
  p.y := 5;
  origin(p);
  checkint('out record', p.x * 10 + p.y, -1);
  s := 'old';
  cleared(s);
  checkstr('out ansistring cleared', s, 'was cleared');
  checkint('result accumulates', sumto(10), 55);
  checkint('exit with a value', firstnegative([3, 1, -4, -1]), 2);
  checkint('exit with no hit', firstnegative([3]), -1);
  checkint('recursion through result', collatz(27), 111);
  p := pointresult(21);
  checkint('record result fields', p.x + p.y, 63);
end;

{ ---- method pointers ---- }

procedure each(const a: array of LongInt; event: TIntEvent);
var
  i: LongInt;
begin
  for i := 0 to High(a) do
    event(a[i]);
end;

procedure methods;
var
  c: TCounter;
  e: TIntEvent;
begin
  c := TCounter.Create;
  c.total := 0;
{$IFDEF ZVK_DELPHI}
  e := c.add;
{$ELSE}
  e := @c.add;
{$ENDIF}
  e(5);
  each([1, 2, 3], e);
  checkint('method pointer', c.total, 11);
{$IFDEF ZVK_DELPHI}
  each([1, 2, 3], c.addsquare);
{$ELSE}
  each([1, 2, 3], @c.addsquare);
{$ENDIF}
  checkint('method pointer parameter', c.total, 25);
  checkbool('method pointer assigned', Assigned(e));
  c.Free;
end;

begin
  failures := 0;
  defaults;
  outs;
  methods;
  if failures <> 0 then
    Halt(1);
end.
