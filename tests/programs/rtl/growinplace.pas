{ Growing in place at the edges of a block's room: s := s + t on an ansistring and a widestring
  whose block is filled exactly, one byte (unit) short, or has room to spare, from every length
  up to past a few blocks and on a block mapped on its own; t empty, t the string itself, the
  string empty, shared with another variable or a constant; SetLength lengthening a string to
  its block's room and one past it, shared, a constant. SetLength of a dynamic array growing
  one element and a few at once at the same edges, with elements of 1, 3, 4 and 12 bytes and
  managed ones, after a shortening that kept the block (the elements cut off are cleared when
  they come back), shared and empty. Each result is checked against a value built character by
  character (element by element) beside it; neighbouring blocks are checked to be untouched.
  Only the counts and a few hand-checked values are printed. }
program growinplace;

type
  TTriple = packed record
    a, b, c: Byte;
  end;
  TTwelve = record
    x, y, z: LongInt;
  end;

var
  cases, bad: LongInt;

procedure fail(const what: AnsiString; a, b: LongInt);
begin
  Inc(bad);
  if bad <= 10 then
    WriteLn('FAIL ', what, ' ', a, ' ', b);
end;

{ The characters a string's block holds besides its terminator. }
function ansi_room(const s: AnsiString): LongInt;
begin
  ansi_room := LongInt(MemSize(PByte(Pointer(s)) - 8)) - 8 - 1;
end;

function wide_room(const w: WideString): LongInt;
begin
  wide_room := (LongInt(MemSize(PByte(Pointer(w)) - 8)) - 8 - 2) div 2;
end;

function pattern(i, seed: LongInt): Char;
begin
  pattern := Chr(33 + (i * 7 + seed) mod 90);
end;

{ n units from the pattern's `first`, each raised by `high`. }
function units(first, n, seed, high: LongInt): WideString;
var
  i: LongInt;
begin
  units := '';
  SetLength(units, n);
  for i := 1 to n do
    units[i] := WideChar(Ord(pattern(first + i - 1, seed)) + high);
end;

function made(n, seed: LongInt): AnsiString;
begin
  made := AnsiString(units(1, n, seed, 0));
end;

{ s holds exactly the characters of want, followed by a zero byte. }
procedure check_ansi(const s, want: AnsiString; const what: AnsiString; la, lb: LongInt);
var
  i: LongInt;
  same: Boolean;
begin
  Inc(cases);
  same := Length(s) = Length(want);
  if same then
    for i := 1 to Length(want) do
      if s[i] <> want[i] then
        same := False;
  if same and (Length(s) > 0) and (PChar(Pointer(s))[Length(s)] <> #0) then
    same := False;
  if not same then
    fail(what, la, lb);
end;

{ Appends lb characters to a string of at least la characters whose block has `spare`
  characters of room beyond the result (-1: one too few), checked against the two built apart;
  lb + spare stays below 256, so that cutting the string to its length keeps its block. }
procedure ansi_case(la, lb, spare: LongInt);
var
  s, t, want, before, after: AnsiString;
  room, fill: LongInt;
  p: Pointer;
begin
  before := made(20, 5);
  s := made(la, 1);
  { Held alone from here: without -O2 a temporary may still hold a function's result. }
  SetLength(s, la);
  { Lengthened until its block has the room asked for, then cut to the length that leaves it. }
  while ansi_room(s) < la + lb + spare do
    s := s + made(ansi_room(s) - Length(s) + 1, 2);
  room := ansi_room(s);
  fill := room - spare - lb;
  SetLength(s, fill);
  if ansi_room(s) <> room then
    fail('ansi room', fill, lb);
  after := made(20, 6);
  t := made(lb, 3);
  want := Copy(s, 1, fill) + t;
  p := Pointer(s);
  s := s + t;
  check_ansi(s, want, 'ansi append', fill, lb);
  if (spare >= 0) and (Pointer(s) <> p) then
    fail('ansi append moved', fill, lb);
  check_ansi(t, made(lb, 3), 'ansi appended piece', fill, lb);
  check_ansi(before, made(20, 5), 'ansi block before', fill, lb);
  check_ansi(after, made(20, 6), 'ansi block after', fill, lb);
  { The string appended to itself. }
  want := want + Copy(want, 1, Length(want));
  s := s + s;
  check_ansi(s, want, 'ansi self append', fill, lb);
end;

function wide_unit(i: LongInt): WideChar;
begin
  wide_unit := WideChar(Ord(pattern(i, 1)) + 256);
end;

function made_wide(first, n: LongInt): WideString;
begin
  made_wide := units(first, n, 1, 256);
end;

{ The same for a widestring, in units (lb + spare below 128). }
procedure wide_case(la, lb, spare: LongInt);
var
  w, t: WideString;
  room, fill, i: LongInt;
  p: Pointer;
  same: Boolean;
begin
  w := made_wide(1, la);
  SetLength(w, la);
  while wide_room(w) < la + lb + spare do
    w := w + made_wide(1, wide_room(w) - Length(w) + 1);
  room := wide_room(w);
  fill := room - spare - lb;
  SetLength(w, fill);
  if wide_room(w) <> room then
    fail('wide room', fill, lb);
  for i := 1 to fill do
    w[i] := wide_unit(i);
  t := made_wide(fill + 1, lb);
  p := Pointer(w);
  w := w + t;
  Inc(cases);
  same := (Length(w) = fill + lb) and (PWideChar(Pointer(w))[fill + lb] = #0);
  for i := 1 to fill + lb do
    if same and (w[i] <> wide_unit(i)) then
      same := False;
  if not same then
    fail('wide append', fill, lb);
  if (spare >= 0) and (Pointer(w) <> p) then
    fail('wide append moved', fill, lb);
end;

{ The length SetLength is asked for below: the room less `spare`, no less than la. }
function wanted(room, la, spare: LongInt): LongInt;
begin
  wanted := room - spare;
  if wanted < la then
    wanted := la;
end;

{ SetLength lengthening a string of la characters (units) to its block's room less `spare`
  (-1: one past it): the characters kept, the length and the terminator; in place when it
  fits. }
procedure setlength_case(la, spare: LongInt);
var
  s, keep: AnsiString;
  w: WideString;
  n, i: LongInt;
  p, q: Pointer;
  same: Boolean;
begin
  s := made(la, 1);
  SetLength(s, la);
  keep := made(la, 1);
  n := wanted(ansi_room(s), la, spare);
  p := Pointer(s);
  SetLength(s, n);
  same := (Length(s) = n) and (PChar(Pointer(s))[n] = #0) and (Copy(s, 1, la) = keep);
  if (spare >= 0) and (Pointer(s) <> p) then
    same := False;
  w := made_wide(1, la);
  SetLength(w, la);
  n := wanted(wide_room(w), la, spare);
  q := Pointer(w);
  SetLength(w, n);
  Inc(cases, 2);
  if not same then
    fail('ansi setlength', la, spare);
  same := (Length(w) = n) and (PWideChar(Pointer(w))[n] = #0);
  for i := 1 to la do
    if w[i] <> wide_unit(i) then
      same := False;
  if not same or ((spare >= 0) and (Pointer(w) <> q)) then
    fail('wide setlength', la, spare);
end;

procedure string_edges;
const
  lengths: array[0..9] of LongInt = (1, 2, 7, 8, 9, 23, 64, 255, 500, 4000);
  pieces: array[0..8] of LongInt = (1, 2, 7, 8, 9, 23, 64, 200, 253);
var
  i, j, k: LongInt;
  s, t, u: AnsiString;
  w, w2: WideString;
begin
  for i := 0 to High(lengths) do
  begin
    for j := 0 to High(pieces) do
      for k := -1 to 1 do
      begin
        ansi_case(lengths[i], pieces[j], k);
        if pieces[j] < 127 then
          wide_case(lengths[i], pieces[j], k);
      end;
    { Nothing appended. }
    ansi_case(lengths[i], 0, 0);
    for k := -1 to 2 do
      setlength_case(lengths[i], k);
  end;
  { A block mapped on its own, full and one short. }
  ansi_case(300000, 64, 0);
  ansi_case(300000, 64, -1);
  ansi_case(300000, 1, 0);

  { Shared: the other holder keeps its value, the string gets a block of its own. }
  s := made(10, 1);
  while ansi_room(s) < 100 do
    s := s + 'x';
  SetLength(s, 10);
  u := s;
  s := s + 'tail';
  check_ansi(u, made(10, 1), 'shared kept', 10, 4);
  check_ansi(s, made(10, 1) + 'tail', 'shared appended', 10, 4);
  { A constant is never written. }
  s := 'const';
  s := s + '!';
  t := 'const';
  check_ansi(t, 'const', 'constant kept', 5, 1);
  check_ansi(s, 'const!', 'constant appended', 5, 1);
  { The empty string, appended to and appending. }
  s := '';
  s := s + 'ab';
  check_ansi(s, 'ab', 'empty appended to', 0, 2);
  t := '';
  s := s + t;
  check_ansi(s, 'ab', 'empty appended', 2, 0);
  s := s + s;
  check_ansi(s, 'abab', 'self appended', 2, 2);
  u := s;
  s := s + s;
  check_ansi(s, 'abababab', 'shared self appended', 4, 4);
  check_ansi(u, 'abab', 'shared self kept', 4, 4);
  { SetLength of a shared string, a constant and the same length. }
  s := made(10, 1);
  u := s;
  SetLength(s, 11);
  check_ansi(u, made(10, 1), 'setlength shared kept', 10, 11);
  s := 'const';
  SetLength(s, 6);
  t := 'const';
  check_ansi(t, 'const', 'setlength constant kept', 5, 6);
  check_ansi(Copy(s, 1, 5), 'const', 'setlength constant copied', 5, 6);
  s := made(10, 1);
  SetLength(s, 10);
  check_ansi(s, made(10, 1), 'setlength same', 10, 10);
  w := 'wide';
  w2 := w;
  SetLength(w, 5);
  w[5] := '!';
  WriteLn(AnsiString(w), ' ', AnsiString(w2), ' ', Ord(PWideChar(Pointer(w))[5]));
  w := 'wide';
  w2 := w;
  w := w + w;
  WriteLn(AnsiString(w), ' ', AnsiString(w2), ' ', Length(w), ' ', Ord(PWideChar(Pointer(w))[8]));
end;

{ Element i of the arrays below as it is stored. }
function element(i, seed: LongInt): LongInt;
begin
  element := (i * 2654435761 + seed) and $7FFFFFFF;
end;

{ Grows arrays whose block has spare elements of room beyond the new length (negative: too
  few) and checks the elements kept and the new ones cleared. }
procedure array_edges;
var
  b: array of Byte;
  t: array of TTriple;
  l: array of LongInt;
  r: array of TTwelve;
  m: array of AnsiString;
  shared: array of LongInt;
  n, i, step, len, room: LongInt;
  ok: Boolean;
begin
  for n := 1 to 600 do
    for step := 1 to 3 do
    begin
      { Bytes: grown to n, cut to one less than n - step, then grown to n: the bytes cut off
        were kept in the block and come back cleared. }
      SetLength(b, n + 300);
      for i := 0 to High(b) do
        b[i] := Byte(element(i, n) or 1);
      SetLength(b, n);
      len := n - step;
      if len < 1 then
        len := 1;
      SetLength(b, len);
      SetLength(b, n);
      Inc(cases);
      ok := Length(b) = n;
      for i := 0 to n - 1 do
        if (i < len) and (b[i] <> Byte(element(i, n) or 1)) then
          ok := False
        else if (i >= len) and (b[i] <> 0) then
          ok := False;
      if not ok then
        fail('bytes', n, step);

      { Three-byte elements, cleared from an odd place. }
      SetLength(t, len);
      for i := 0 to len - 1 do
      begin
        t[i].a := 1 + i mod 200;
        t[i].b := 2;
        t[i].c := 3;
      end;
      SetLength(t, len + step);
      Inc(cases);
      ok := Length(t) = len + step;
      for i := 0 to len + step - 1 do
        if (i < len) and ((t[i].a <> 1 + i mod 200) or (t[i].b <> 2) or (t[i].c <> 3)) then
          ok := False
        else if (i >= len) and ((t[i].a <> 0) or (t[i].b <> 0) or (t[i].c <> 0)) then
          ok := False;
      if not ok then
        fail('triples', len, step);
    end;

  { LongInts one at a time: the room filled exactly, then one more. }
  l := nil;
  for n := 1 to 3000 do
  begin
    SetLength(l, n);
    if l[n - 1] <> 0 then
      fail('longint new', n, 0);
    l[n - 1] := element(n - 1, 9);
  end;
  Inc(cases);
  ok := True;
  for i := 0 to 2999 do
    if l[i] <> element(i, 9) then
      ok := False;
  if not ok then
    fail('longints', 3000, 0);
  room := (LongInt(MemSize(PByte(Pointer(l)) - 8)) - 8) div 4;
  SetLength(l, room);
  SetLength(l, room + 1);
  Inc(cases);
  if (l[room] <> 0) or (l[room - 1] <> 0) or (l[2999] <> element(2999, 9)) then
    fail('longint room', room, 0);

  { Twelve-byte records and managed elements. }
  for n := 1 to 200 do
  begin
    SetLength(r, n);
    if (r[n - 1].x <> 0) or (r[n - 1].y <> 0) or (r[n - 1].z <> 0) then
      fail('record new', n, 0);
    r[n - 1].x := n;
    r[n - 1].z := -n;
    SetLength(m, n);
    if m[n - 1] <> '' then
      fail('managed new', n, 0);
    m[n - 1] := made(n mod 7 + 1, n);
  end;
  SetLength(m, 50);
  SetLength(m, 60);
  Inc(cases);
  ok := (r[199].x = 200) and (r[199].y = 0) and (r[199].z = -200) and (m[49] = made(50 mod 7 + 1, 50));
  for i := 50 to 59 do
    if m[i] <> '' then
      ok := False;
  if not ok then
    fail('records and managed', 200, 60);

  { Shared: the copy grows, the other holder keeps its length and elements. }
  SetLength(l, 4);
  shared := l;
  SetLength(l, 5);
  l[0] := -7;
  Inc(cases);
  if (Length(shared) <> 4) or (shared[0] <> element(0, 9)) or (l[4] <> 0) or (Length(l) <> 5) then
    fail('shared array', 4, 5);
  shared := nil;
  WriteLn(Length(l), ' ', l[0], ' ', l[3] = element(3, 9), ' ', Length(b), ' ', b[599]);
end;

begin
  cases := 0;
  bad := 0;
  string_edges;
  array_edges;
  if bad = 0 then
    WriteLn(cases, ' cases ok')
  else
    WriteLn(bad, ' of ', cases, ' cases failed');
end.
