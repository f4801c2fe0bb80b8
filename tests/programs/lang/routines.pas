{ MODES: zvk objzvk delphi tp }
program routines;
{ Routines: parameters of every kind by value, var and const, untyped and open-array
  parameters, results of every kind, nested routines reaching the variables and parameters of
  several enclosing levels, recursion, procedural parameters and variables, and overloads
  chosen by type and by count. Each case prints its name and PASS or FAIL. }
type
  TPoint = record
    x, y: LongInt;
  end;
  TVec = array[1..4] of LongInt;
  TDigits = set of 0..9;
  TLetters = set of Char;
  PLong = ^LongInt;
  TName = string[15];
  TIntFunc = function(x: LongInt): LongInt;
  TStep = procedure(var n: LongInt);
  TBinary = function(a, b: LongInt): LongInt;
  TOperation = record
    name: TName;
    run: TBinary;
  end;

var
  target: LongInt;
  gp: TPoint;

{$I checks.inc}

{ ---- value, var and const parameters ---- }

function byvalue(b: Byte; i: LongInt; q: Int64; r: Double; c: Char; s: TName; p: TPoint;
  v: TVec; d: TDigits; l: TLetters; pl: PLong): Int64;
begin
  Inc(b);
  Inc(i);
  q := q * 2;
  r := r + 1;
  c := 'z';
  s := 'changed';
  Inc(p.x);
  v[1] := v[1] + 10;
  d := d + [9];
  l := [];
  pl^ := 99;
  pl := nil;
  byvalue := b + i + q + Round(r) + p.x + p.y + v[1] + v[4] + Ord(9 in d) + Length(s);
end;

procedure byvar(var b: Byte; var i: LongInt; var q: Int64; var r: Double; var c: Char;
  var s: TName; var p: TPoint; var v: TVec; var d: TDigits; var l: TLetters; var pl: PLong);
begin
  b := b + 1;
  i := -i;
  q := q - 1;
  r := r * 4;
  c := Succ(c);
  s := s + '!';
  p.y := p.x + p.y;
  v[4] := v[1] + v[2] + v[3];
  d := d + [9];
  l := l - ['a'];
  pl := @target;
end;

function byconst(const p: TPoint; const v: TVec; const d: TDigits; const s: TName;
  const r: Double): Int64;
var
  n, k: LongInt;
begin
  n := 0;
  for k := 0 to 9 do
    if k in d then
      n := n + k;
  byconst := p.x * p.y + v[1] + v[2] + v[3] + v[4] + n + Length(s) + Trunc(r * 10);
end;

{ Both var parameters name the same variable: each write is seen by the other. }
procedure addboth(var a, b: LongInt);
begin
  a := a + b;
  b := b + a;
end;

{ A value record is copied on entry: writing the global it came from leaves it alone. }
function copied(p: TPoint): LongInt;
begin
  gp.x := 100;
  copied := p.x;
end;

{ Untyped var parameters: the bytes of any variable. }
procedure exchange(var a, b; size: LongInt);
var
  t: array[0..63] of Byte;
begin
  Move(a, t, size);
  Move(b, a, size);
  Move(t, b, size);
end;

function total(const a: array of LongInt): LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := Low(a) to High(a) do
    n := n + a[i] * (i + 1);
  total := n;
end;

procedure fill(var a: array of LongInt; first: LongInt);
var
  i: LongInt;
begin
  for i := 0 to High(a) do
    a[i] := first + i;
end;

{ A value open array is the routine's own copy. }
function doubled(a: array of LongInt): LongInt;
var
  i: LongInt;
begin
  for i := 0 to High(a) do
    a[i] := a[i] * 2;
  doubled := a[0] + a[High(a)];
end;

function countchars(const a: array of Char; c: Char): LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := 0 to High(a) do
    if a[i] = c then
      Inc(n);
  countchars := n;
end;

function makepoint(x, y: LongInt): TPoint;
var
  p: TPoint;
begin
  p.x := x;
  p.y := y;
  makepoint := p;
end;

function joined(const a, b: TName): TName;
begin
  joined := a + '-' + b;
end;

function evens(limit: LongInt): TDigits;
var
  d: TDigits;
  k: LongInt;
begin
  d := [];
  k := 0;
  while k <= limit do
  begin
    d := d + [k];
    k := k + 2;
  end;
  evens := d;
end;

function half(x: Double): Double;
begin
  half := x / 2;
end;

procedure parameters;
var
  b: Byte;
  i: LongInt;
  q: Int64;
  r: Double;
  c: Char;
  s: TName;
  p: TPoint;
  v: TVec;
  d: TDigits;
  l: TLetters;
  pl: PLong;
  arr: array[0..4] of LongInt;
  word3: array[1..5] of Char;
  x, y: TPoint;
  sa, sb: TName;
begin
  b := 200;
  i := -5;
  q := Int64(1) shl 40;
  r := 2.5;
  c := 'a';
  s := 'ab';
  p.x := 3;
  p.y := 4;
  v[1] := 1;
  v[2] := 2;
  v[3] := 3;
  v[4] := 4;
  d := [1];
  l := ['a', 'b'];
  target := 5;
  pl := @target;
  { 201 - 4 + 2^41 + 4 (3.5 rounds to even) + 4 + 4 + 11 + 4 + 1 + 7 }
  checkint('value results', byvalue(b, i, q, r, c, s, p, v, d, l, pl), 2199023255784);
  checkbool('value params unchanged', (b = 200) and (i = -5) and (q = Int64(1) shl 40) and
    (r = 2.5) and (c = 'a') and (s = 'ab') and (p.x = 3) and (v[1] = 1) and (d = [1]) and
    (l = ['a', 'b']) and (pl = @target));
  checkint('value pointer target written', target, 99);
  pl := nil;
  byvar(b, i, q, r, c, s, p, v, d, l, pl);
  checkint('var byte', b, 201);
  checkint('var longint', i, 5);
  checkint('var int64', q, Int64(1) shl 40 - 1);
  checkbool('var double', r = 10.0);
  checkstr('var char', c, 'b');
  checkstr('var shortstring', s, 'ab!');
  checkint('var record', p.x * 100 + p.y, 307);
  checkint('var array', v[4], 6);
  checkbool('var set of 0..9', d = [1, 9]);
  checkbool('var set of char', l = ['b']);
  checkbool('var pointer', (pl = @target) and (pl^ = 99));
  { 3 * 7 + 1 + 2 + 3 + 6 + (1 + 9) + 3 + 12 }
  checkint('const params', byconst(p, v, d, s, 1.25), 58);
  i := 1;
  addboth(i, i);
  checkint('var parameters of one variable', i, 4);
  gp := makepoint(6, 7);
  checkint('value record copied on entry', copied(gp) * 1000 + gp.x, 6100);
  x := makepoint(1, 2);
  y := makepoint(30, 40);
  exchange(x, y, SizeOf(TPoint));
  checkint('untyped exchange of records', x.x * 1000 + x.y * 100 + y.x * 10 + y.y, 34012);
  exchange(b, c, 1);
  checkint('untyped exchange of bytes', b * 1000 + Ord(c), 98201);
  fill(arr, 10);
  checkint('open array filled', arr[0] + arr[4] * 100, 1410);
  { 10*1 + 11*2 + 12*3 + 13*4 + 14*5 }
  checkint('open array of variable', total(arr), 190);
  checkint('open array constructor', total([5, 6, 7]), 38);
  checkint('open array of one element', total([42]), 42);
  checkint('value open array', doubled(arr), 48);
  checkint('value open array copied', arr[0], 10);
  word3[1] := 'l';
  word3[2] := 'e';
  word3[3] := 'v';
  word3[4] := 'e';
  word3[5] := 'l';
  checkint('open array of char', countchars(word3, 'e') * 10 + countchars(word3, 'l'), 22);
  x := makepoint(-7, 8);
  checkint('record result', x.x * x.y, -56);
  sa := 'left';
  sb := 'right';
  checkstr('shortstring result', joined(sa, sb), 'left-right');
  checkbool('set result', evens(7) = [0, 2, 4, 6]);
  checkbool('double result', half(5) = 2.5);
end;

{ ---- nested routines ---- }

function level1(p1: LongInt): LongInt;
var
  v1, t: LongInt;

  procedure bump1;
  begin
    v1 := v1 + p1;
  end;

  function level2(p2: LongInt): LongInt;
  var
    v2, t2: LongInt;

    function level3(p3: LongInt): LongInt;
    var
      v3, t3: LongInt;

      function level4(p4: LongInt): LongInt;
      begin
        bump1;
        v2 := v2 + p4;
        v3 := v3 + p3 * p4;
        level4 := p1 * 1000 + p2 * 100 + p3 * 10 + p4;
      end;

    begin
      v3 := 0;
      t3 := level4(4);
      level3 := t3 + v3 * 10000;
    end;

  begin
    v2 := 0;
    t2 := level3(3);
    level2 := t2 + v2 * 1000000;
  end;

begin
  v1 := 0;
  t := level2(2);
  level1 := t + v1 * 100000000;
end;

{ A nested routine that calls itself keeps reaching the same outer frame. }
function nestedrecursion(n: LongInt): LongInt;
var
  a, b, t: LongInt;

  procedure inner(k: LongInt);
  begin
    a := a + k;
    b := b + k * 10;
    if k > 1 then
      inner(k - 1);
  end;

  function middle(m: LongInt): LongInt;
  begin
    b := 0;
    inner(m);
    middle := b + n;
  end;

begin
  a := 0;
  t := middle(n);
  nestedrecursion := t * 1000 + a;
end;

{ Siblings: a nested routine calling another of the same level. }
function siblings(n: LongInt): LongInt;
var
  acc: LongInt;

  procedure add(k: LongInt);
  begin
    acc := acc * 10 + k;
  end;

  procedure addtwice(k: LongInt);
  begin
    add(k);
    add(k + n);
  end;

begin
  acc := 0;
  addtwice(1);
  addtwice(3);
  siblings := acc;
end;

procedure nesting;
begin
  checkint('nested four levels', level1(1), 104121234);
  checkint('nested recursion', nestedrecursion(3), 63006);
  checkint('nested siblings', siblings(2), 1335);
end;

{ ---- recursion ---- }

function factorial(n: LongInt): Int64;
begin
  if n <= 1 then
    factorial := 1
  else
    factorial := n * factorial(n - 1);
end;

function ackermann(m, n: LongInt): LongInt;
begin
  if m = 0 then
    ackermann := n + 1
  else if n = 0 then
    ackermann := ackermann(m - 1, 1)
  else
    ackermann := ackermann(m - 1, ackermann(m, n - 1));
end;

function isodd(n: LongInt): Boolean; forward;

function iseven(n: LongInt): Boolean;
begin
  if n = 0 then
    iseven := True
  else
    iseven := isodd(n - 1);
end;

function isodd(n: LongInt): Boolean;
begin
  if n = 0 then
    isodd := False
  else
    isodd := iseven(n - 1);
end;

procedure hanoi(n: LongInt; var moves: LongInt);
begin
  if n > 0 then
  begin
    hanoi(n - 1, moves);
    Inc(moves);
    hanoi(n - 1, moves);
  end;
end;

function reversed(const s: TName): TName;
begin
  if Length(s) <= 1 then
    reversed := s
  else
    reversed := reversed(Copy(s, 2, Length(s) - 1)) + s[1];
end;

{ Each activation has its own local array. }
function framesum(n: LongInt): LongInt;
var
  local: array[1..8] of LongInt;
  i, inner: LongInt;
begin
  for i := 1 to 8 do
    local[i] := n * i;
  if n > 0 then
    inner := framesum(n - 1)
  else
    inner := 0;
  framesum := inner + local[1] + local[8];
end;

procedure recursion;
var
  moves: LongInt;
begin
  checkint('factorial 20', factorial(20), 2432902008176640000);
  checkint('ackermann 2 3', ackermann(2, 3), 9);
  checkint('ackermann 3 3', ackermann(3, 3), 61);
  checkbool('mutual recursion', iseven(10) and isodd(7) and not iseven(3));
  moves := 0;
  hanoi(10, moves);
  checkint('hanoi 10', moves, 1023);
  checkstr('string recursion', reversed('abcdef'), 'fedcba');
  { 9 * (0 + 1 + ... + 5) }
  checkint('frames keep their locals', framesum(5), 135);
end;

{ ---- procedural parameters and variables ---- }

function square(x: LongInt): LongInt;
begin
  square := x * x;
end;

function negate(x: LongInt): LongInt;
begin
  negate := -x;
end;

function plus(a, b: LongInt): LongInt;
begin
  plus := a + b;
end;

function minus(a, b: LongInt): LongInt;
begin
  minus := a - b;
end;

procedure triple(var n: LongInt);
begin
  n := n * 3;
end;

procedure decrement(var n: LongInt);
begin
  Dec(n);
end;

function applied(g: TIntFunc; first, last: LongInt): LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := first to last do
    n := n + g(i);
  applied := n;
end;

procedure steps(s1, s2: TStep; var n: LongInt);
begin
  s1(n);
  s2(n);
end;

procedure procedural;
var
  f: TIntFunc;
  st: TStep;
  n: LongInt;
  table: array[1..2] of TIntFunc;
  ops: array[1..2] of TOperation;
begin
{$IFDEF ZVK_TP}
  checkint('procedural parameter', applied(square, 1, 4), 30);
  checkint('procedural parameter again', applied(negate, 1, 4), -10);
  f := square;
  table[1] := square;
  table[2] := negate;
  st := triple;
  ops[1].run := plus;
  ops[2].run := minus;
{$ELSE}
{$IFDEF ZVK_DELPHI}
  checkint('procedural parameter', applied(square, 1, 4), 30);
  checkint('procedural parameter again', applied(negate, 1, 4), -10);
  f := square;
  table[1] := square;
  table[2] := negate;
  st := triple;
  ops[1].run := plus;
  ops[2].run := minus;
{$ELSE}
  checkint('procedural parameter', applied(@square, 1, 4), 30);
  checkint('procedural parameter again', applied(@negate, 1, 4), -10);
  f := @square;
  table[1] := @square;
  table[2] := @negate;
  st := @triple;
  ops[1].run := @plus;
  ops[2].run := @minus;
{$ENDIF}
{$ENDIF}
  checkint('function variable', f(-9), 81);
  checkbool('function variable assigned', Assigned(f));
  checkint('function variable as parameter', applied(f, 2, 3), 13);
  checkint('table of function variables', table[1](5) + table[2](5), 20);
  n := 7;
  st(n);
  checkint('procedure variable with var parameter', n, 21);
{$IFDEF ZVK_TP}
  steps(st, decrement, n);
{$ELSE}
{$IFDEF ZVK_DELPHI}
  steps(st, decrement, n);
{$ELSE}
  steps(st, @decrement, n);
{$ENDIF}
{$ENDIF}
  checkint('procedure parameters in turn', n, 62);
  ops[1].name := 'plus';
  ops[2].name := 'minus';
  checkint('record field function variable', ops[1].run(20, 3) * 100 + ops[2].run(20, 3), 2317);
  f := nil;
  checkbool('function variable nil', not Assigned(f));
end;

{ ---- overloads ---- }

function kind(x: LongInt): TName; overload;
begin
  kind := 'longint';
end;

function kind(x: Int64): TName; overload;
begin
  kind := 'int64';
end;

function kind(x: Double): TName; overload;
begin
  kind := 'double';
end;

function kind(x: Single): TName; overload;
begin
  kind := 'single';
end;

function kind(x: Char): TName; overload;
begin
  kind := 'char';
end;

function kind(const x: ShortString): TName; overload;
begin
  kind := 'shortstring';
end;

function kind(const x: AnsiString): TName; overload;
begin
  kind := 'ansistring';
end;

function kind(const x: WideString): TName; overload;
begin
  kind := 'widestring';
end;

function kind(x: Boolean): TName; overload;
begin
  kind := 'boolean';
end;

function kind(const x: TPoint): TName; overload;
begin
  kind := 'point';
end;

function narrow(x: ShortInt): TName; overload;
begin
  narrow := 'shortint';
end;

function narrow(x: LongInt): TName; overload;
begin
  narrow := 'longint';
end;

function narrow(x: Byte): TName; overload;
begin
  narrow := 'byte';
end;

function count(a: LongInt): LongInt; overload;
begin
  count := a;
end;

function count(a, b: LongInt): LongInt; overload;
begin
  count := a * 10 + b;
end;

function count(a, b, c: LongInt): LongInt; overload;
begin
  count := a * 100 + b * 10 + c;
end;

procedure setvalue(var x: LongInt); overload;
begin
  x := 32;
end;

procedure setvalue(var x: Byte); overload;
begin
  x := 8;
end;

procedure setvalue(var x: TName); overload;
begin
  x := 'set';
end;

procedure overloads;
var
  i: LongInt;
  q: Int64;
  w: Word;
  sg: Single;
  db: Double;
  ss: ShortString;
  ans: AnsiString;
  wide: WideString;
  p: TPoint;
  b: Byte;
  si: ShortInt;
  nm: TName;
begin
  i := 1;
  q := 1;
  w := 1;
  sg := 1;
  db := 1;
  ss := 'x';
  ans := 'x';
  wide := 'x';
  p.x := 0;
  p.y := 0;
  checkstr('overload longint variable', kind(i), 'longint');
  checkstr('overload int64 variable', kind(q), 'int64');
  { Both integer overloads hold a Word; the nearer range wins. }
  checkstr('overload word to longint', kind(w), 'longint');
  checkstr('overload integer constant', kind(3), 'longint');
  checkstr('overload single variable', kind(sg), 'single');
  checkstr('overload double variable', kind(db), 'double');
  checkstr('overload char constant', kind('c'), 'char');
  checkstr('overload shortstring variable', kind(ss), 'shortstring');
  checkstr('overload ansistring variable', kind(ans), 'ansistring');
  checkstr('overload widestring variable', kind(wide), 'widestring');
  checkstr('overload boolean', kind(i > 0), 'boolean');
  checkstr('overload record', kind(p), 'point');
  b := 1;
  si := 1;
  checkstr('overload byte exact', narrow(b), 'byte');
  checkstr('overload shortint exact', narrow(si), 'shortint');
  checkstr('overload word only in longint', narrow(w), 'longint');
  checkint('overload by count 1', count(7), 7);
  checkint('overload by count 2', count(7, 8), 78);
  checkint('overload by count 3', count(7, 8, 9), 789);
  setvalue(i);
  setvalue(b);
  setvalue(nm);
  checkint('overload var parameters', i + b, 40);
  checkstr('overload var string', nm, 'set');
end;

begin
  failures := 0;
  parameters;
  nesting;
  recursion;
  procedural;
  overloads;
  if failures <> 0 then
    Halt(1);
end.
