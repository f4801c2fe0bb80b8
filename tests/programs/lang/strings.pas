{ MODES: zvk objzvk delphi tp }
program strings;
{ Characters, short strings and ansistrings: declared lengths and truncation, the built-in
  routines at their edges (Pos empty, at the start, at the end, absent, longer than the text),
  comparison, indexing, Str and Val, copy-on-write, SetLength and PChar conversion. }
type
  TPosCase = record
    sub, s: string[12];
    want: Integer;
  end;
const
  { The same table runs through the short and the ansi Pos. }
  pos_cases: array[1..14] of TPosCase = (
    (sub: 'll'; s: 'hello'; want: 3),
    (sub: 'h'; s: 'hello'; want: 1),
    (sub: 'he'; s: 'hello'; want: 1),
    (sub: 'o'; s: 'hello'; want: 5),
    (sub: 'lo'; s: 'hello'; want: 4),
    (sub: 'hello'; s: 'hello'; want: 1),
    (sub: 'z'; s: 'hello'; want: 0),
    (sub: 'lo!'; s: 'hello'; want: 0),
    (sub: 'hellos'; s: 'hello'; want: 0),
    (sub: ''; s: 'hello'; want: 0),
    (sub: 'a'; s: ''; want: 0),
    (sub: ''; s: ''; want: 0),
    (sub: 'aab'; s: 'aaab'; want: 2),
    (sub: 'abab'; s: 'abaabab'; want: 4));
var
  s5: string[5];
  s, t: ShortString;
  a, b: AnsiString;
  pair: array[1..2] of AnsiString;
  p: PChar;
  i, code: Integer;
  i64: Int64;
  c: Char;
  f: Text;

{$I checks.inc}

function num(i: Integer): ShortString;
var
  r: ShortString;
begin
  Str(i, r);
  num := r;
end;

{ Changes its own copy: the caller's string must stay. }
procedure change_value(x: AnsiString);
begin
  x[1] := 'X';
  checkstr('value parameter changed', x, 'Xello');
end;

procedure change_var(var x: AnsiString);
begin
  x[1] := 'V';
end;

begin
  failures := 0;
  for i := Low(pos_cases) to High(pos_cases) do
    with pos_cases[i] do
    begin
      checkint('short pos ' + num(i), Pos(sub, s), want);
      a := sub;
      b := s;
      checkint('ansi pos ' + num(i), Pos(a, b), want);
    end;
  a := 'hello';
  checkint('ansi pos char', Pos('l', a), 3);
  checkint('ansi pos char absent', Pos('q', a), 0);
  a := StringOfChar('x', 300) + 'needle';
  checkint('ansi pos past 255', Pos('needle', a), 301);
  checkint('ansi pos past 255 absent', Pos('needles', a), 0);

  { Short strings. }
  s5 := 'abcdefg';
  checkstr('short truncates', s5, 'abcde');
  checkint('short length', Length(s5), 5);
  checkint('short high', High(s5), 5);
  checkint('short sizeof', SizeOf(s5), 6);
  checkint('short length byte', Ord(s5[0]), 5);
  s5 := 'ab';
  checkint('short shorter', Length(s5), 2);
  s5 := 'ab' + 'cd' + 'ef';
  checkstr('short concat truncates', s5, 'abcde');
  s5 := Concat('x', 'yz', '1234');
  checkstr('short concat call', s5, 'xyz12');
  s := 'hello';
  checkstr('short copy middle', Copy(s, 2, 3), 'ell');
  checkstr('short copy past end', Copy(s, 4, 10), 'lo');
  checkstr('short copy after end', Copy(s, 6, 1), '');
  checkstr('short copy far', Copy(s, 100, 1), '');
  checkstr('short copy zero count', Copy(s, 2, 0), '');
  checkstr('short copy negative count', Copy(s, 2, -1), '');
  checkstr('short copy huge count', Copy(s, 3, High(LongInt)), 'llo');
  t := s;
  Delete(t, 2, 2);
  checkstr('short delete middle', t, 'hlo');
  t := s;
  Delete(t, 4, 100);
  checkstr('short delete to end', t, 'hel');
  t := s;
  Delete(t, 2, High(LongInt));
  checkstr('short delete huge count', t, 'h');
  t := s;
  Delete(t, 6, 1);
  checkstr('short delete past end', t, 'hello');
  t := s;
  Delete(t, 1, 0);
  checkstr('short delete none', t, 'hello');
  t := s;
  Insert('XY', t, 3);
  checkstr('short insert middle', t, 'heXYllo');
  t := s;
  Insert('!', t, 6);
  checkstr('short insert at end', t, 'hello!');
  t := s;
  Insert('>', t, 1);
  checkstr('short insert at start', t, '>hello');
  t := 'abc';
  Insert(t, t, 2);
  checkstr('short insert itself', t, 'aabcbc');
  s5 := 'abcde';
  Insert('X', s5, 2);
  checkstr('short insert truncates', s5, 'aXbcd');
  s[1] := 'j';
  checkstr('short index write', s, 'jello');
  check('short index read', (s[2] = 'e') and (s[Length(s)] = 'o'));
  t := StringOfChar('x', 200);
  s := t + t;
  checkint('short concat stops at 255', Length(s), 255);
  s := '';
  checkint('short empty', Length(s), 0);
  s := s + 'a';
  checkstr('short append', s, 'a');
  check('short compare less', 'abc' < 'abd');
  check('short compare prefix', 'ab' < 'abc');
  check('short compare empty', '' < 'a');
  check('short compare first char', 'b' > 'abc');
  s := 'abc';
  t := 'abc';
  check('short compare equal', (s = t) and (s <= t) and (s >= t) and not (s <> t));
  t := 'ab'#200;
  check('short compare unsigned', s < t);
  Str(123:6, s);
  checkstr('short str width', s, '   123');
  Str(-5, s);
  checkstr('short str negative', s, '-5');
  Str(-32768:2, s);
  checkstr('short str narrow', s, '-32768');
  Val('123', i, code);
  check('short val', (i = 123) and (code = 0));
  Val('-45', i, code);
  check('short val negative', (i = -45) and (code = 0));
  Val('12a', i, code);
  checkint('short val bad', code, 3);
  Val(' 12', i, code);
  check('short val leading space', (i = 12) and (code = 0));
  Val('12 ', i, code);
  checkint('short val trailing space', code, 3);
  Str(High(QWord), s);
  checkstr('short str qword high', s, '18446744073709551615');
  Str(Low(Int64):22, s);
  checkstr('short str int64 low', s, '  -9223372036854775808');
  Val('9223372036854775807', i64, code);
  check('short val int64 high', (i64 = High(Int64)) and (code = 0));
  Val('9223372036854775808', i64, code);
  checkint('short val int64 overflow', code, 19);
  Val('$1F', i, code);
  check('short val hex', (i = 31) and (code = 0));

  { Ansistrings. }
  a := 'hello';
  b := a;
  b[1] := 'J';
  checkstr('cow original', a, 'hello');
  checkstr('cow copy', b, 'Jello');
  { The same on a string built at run time, whose count the assignments raise. }
  a := 'hel';
  a := a + 'lo';
  b := a;
  b[1] := 'J';
  checkstr('cow heap original', a, 'hello');
  checkstr('cow heap copy', b, 'Jello');
  b := a;
  change_value(a);
  checkstr('cow after value parameter', a, 'hello');
  change_var(b);
  checkstr('cow var parameter', b, 'Vello');
  checkstr('cow var parameter original', a, 'hello');
  a := 'hel';
  a := a + 'lo';
  pair[1] := a;
  pair[2] := pair[1];
  pair[2][5] := '!';
  check('cow array element', (pair[1] = 'hello') and (pair[2] = 'hell!') and (a = 'hello'));
  for i := 1 to 2 do
  begin
    a := 'abc';
    checkstr('literal unchanged ' + num(i), a, 'abc');
    a[1] := 'z';
  end;
  a := 'hel';
  a := a + 'lo';
  b := a;
  SetLength(b, 3);
  checkstr('setlength shorter', b, 'hel');
  checkstr('setlength leaves other', a, 'hello');
  { A string of its own even at the same length: a write through a PChar leaves a alone. }
  b := a;
  SetLength(b, 5);
  p := PChar(b);
  p[0] := 'Q';
  checkstr('setlength same length unique', a, 'hello');
  checkstr('setlength same length keeps', b, 'Qello');
  SetLength(b, 3);
  SetLength(b, 5);
  checkint('setlength longer', Length(b), 5);
  checkstr('setlength keeps start', Copy(b, 1, 3), 'Qel');
  SetLength(b, 0);
  checkint('setlength empty', Length(b), 0);
  a := 'ab'#0'cd';
  checkint('ansi embedded zero', Length(a), 5);
  check('ansi embedded zero char', (a[3] = #0) and (a[5] = 'd'));
  a := StringOfChar('a', 250) + StringOfChar('b', 50);
  checkint('ansi long concat', Length(a), 300);
  checkstr('ansi long copy', Copy(a, 249, 4), 'aabb');
  checkstr('ansi copy past end', Copy(a, 295, 20), 'bbbbbb');
  checkstr('ansi copy after end', Copy(a, 301, 1), '');
  a := 'hello';
  checkstr('ansi copy negative count', Copy(a, 2, -1), '');
  checkstr('ansi copy zero count', Copy(a, 2, 0), '');
  checkstr('ansi copy huge count', Copy(a, 3, High(LongInt)), 'llo');
  a := 'abc';
  a := a + a;
  checkstr('ansi self concat', a, 'abcabc');
  a := 'hello';
  Delete(a, 2, 2);
  checkstr('ansi delete middle', a, 'hlo');
  a := 'hello';
  b := a;
  Delete(b, 1, 10);
  checkstr('ansi delete all', b, '');
  checkstr('ansi delete leaves other', a, 'hello');
  b := a;
  Delete(b, 2, High(LongInt));
  checkstr('ansi delete huge count', b, 'h');
  Insert('XY', a, 3);
  checkstr('ansi insert middle', a, 'heXYllo');
  Insert('!', a, 8);
  checkstr('ansi insert at end', a, 'heXYllo!');
  a := '';
  Insert('q', a, 1);
  checkstr('ansi insert into empty', a, 'q');
  a := 'abc';
  Insert(a, a, 2);
  checkstr('ansi insert itself', a, 'aabcbc');
  a := 'abc';
  b := 'abd';
  check('ansi compare less', (a < b) and (b > a) and (a <> b));
  b := 'ab';
  check('ansi compare prefix', b < a);
  b := 'abc'#0;
  check('ansi compare trailing zero', a < b);
  b := '';
  check('ansi compare empty', (b < a) and (b = ''));
  a := 'abc';
  t := a;
  checkstr('ansi to short', t, 'abc');
  a := StringOfChar('z', 300);
  s5 := a;
  checkstr('long ansi to short truncates', s5, 'zzzzz');
  Str(-42, a);
  checkstr('ansi str', a, '-42');
  Str(2.5:0:2, a);
  checkstr('ansi str real', a, '2.50');
  a := '77';
  Val(a, i, code);
  check('ansi val', (i = 77) and (code = 0));

  a := 'text';
  p := PChar(a);
  check('pchar chars', (p[0] = 't') and (p[3] = 't'));
  check('pchar terminated', p[4] = #0);
  a := '';
  p := PChar(a);
  check('pchar of empty', (p <> nil) and (p[0] = #0));
  { TP converts no PChar to a string. }
{$IFNDEF ZVK_TP}
  p := 'lit'#0'eral';
  a := p;
  checkstr('pchar to ansi stops at zero', a, 'lit');
  s := p;
  checkstr('pchar to short', s, 'lit');
{$ENDIF}

  { Write pads strings and characters on the left and never cuts them. }
  Assign(f, 'strings.txt');
  Rewrite(f);
  s5 := 'abc';
  a := 'xy';
  WriteLn(f, 'ab':5, '|', 'c':3, '|', 'toolong':3, '|', s5:4, '|', a:3, '|', a:0);
  Close(f);
  Reset(f);
  ReadLn(f, s);
  Close(f);
  Erase(f);
  checkstr('write widths', s, '   ab|  c|toolong| abc| xy|xy');

  { Characters. }
  check('upcase letters', (UpCase('a') = 'A') and (UpCase('z') = 'Z') and (UpCase('m') = 'M'));
  check('upcase others', (UpCase('A') = 'A') and (UpCase('{') = '{') and (UpCase('`') = '`') and (UpCase('1') = '1'));
  c := #224;
  check('upcase ascii only', UpCase(c) = #224);
  c := Chr(0);
  checkint('ord chr 0', Ord(c), 0);
  c := Chr(255);
  checkint('ord chr 255', Ord(c), 255);
  check('char order unsigned', c > 'z');
  check('succ pred char', (Succ('a') = 'b') and (Pred('b') = 'a'));
  i := 65;
  check('chr variable', Chr(i) = 'A');
  if failures <> 0 then Halt(1);
end.
