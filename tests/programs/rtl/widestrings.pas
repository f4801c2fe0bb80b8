{ Wide strings: shared values and copy on write, comparison, concatenation, indexing, Length,
  SetLength and Copy, and the conversions to and from the 8-bit string kinds, characters,
  character pointers and character arrays, Read, Str, Val and Write. }
program widestrings;

{$mode objzvk}

var
  w, v, u: WideString;
  s: ShortString;
  s3: string[3];
  a: AnsiString;
  c: WideChar;
  pw: PWideChar;
  pc: PChar;
  wa: array[0..5] of WideChar;
  ca: array[0..5] of Char;
  i, code: LongInt;
  d: Double;

function Twice(const x: WideString): WideString;
begin
  Result := x + x;
end;

procedure Append(var x: WideString; const tail: WideString);
begin
  x := x + tail;
end;

function Show(const x: WideString): ShortString;
begin
  Result := '[' + ShortString(x) + ']';
end;

begin
  { Copies share the text until one of them is written. }
  w := 'hello';
  v := w;
  v[1] := 'J';
  s := w;
  writeln(s, ' ', ShortString(v));
  u := v;
  SetLength(u, 3);
  writeln(Show(u), ' ', Show(v), ' ', Length(u), ' ', Length(v));
  SetLength(u, 5);
  writeln(Length(u), ' ', Ord(u[3]), ' ', u[1] = 'J');

  { Comparison by 16-bit code units; the empty string is the smallest. }
  writeln('abc' < WideString('abd'), ' ', WideString('ab') < 'abc', ' ', w = 'hello',
    ' ', w <> v, ' ', WideString('b') > 'abc', ' ', WideString('') < 'a', ' ', w >= w);

  { Concatenation, also of several operands, of a function result and through a var parameter. }
  u := w + ', ' + v + '!';
  writeln(ShortString(u));
  u := Twice('ab');
  Append(u, 'c');
  writeln(ShortString(u), ' ', Length(u));
  u := '';
  writeln(Length(u), ' ', Show(u + ''));

  { Index, Copy and Pos-like scans over the units. }
  u := 'abcdef';
  for i := Length(u) downto 1 do
    write(ShortString(u[i]));
  writeln;
  writeln(Show(Copy(u, 2, 3)), Show(Copy(u, 5, 10)), Show(Copy(u, 0, 2)), Show(Copy(u, 9, 1)));

  { Units above 255 keep their value and narrow to '?'. }
  u := 'a'#$263A'b';
  writeln(Length(u), ' ', Ord(u[2]), ' ', ShortString(u));
  c := #$41;
  u := c;
  c := u[1];
  writeln(ShortString(u), Ord(c));

  { The 8-bit kinds to wide strings and back. }
  a := 'ansi';
  u := a;
  a := '';
  a := u + 'string';
  writeln(a, ' ', Length(a));
  s := 'short';
  u := s;
  s3 := u;
  writeln(ShortString(u), ' ', s3);
  u := 'x';
  u := u + 'y' + s + a;
  writeln(ShortString(u));

  { Character pointers and arrays. }
  pc := 'pchar';
  u := pc;
  writeln(ShortString(u));
  u := 'wide';
  pw := PWideChar(u);
  v := pw;
  a := pw;
  s := pw;
  writeln(ShortString(v), ' ', a, ' ', s, ' ', Ord(pw[4]));
  wa := 'abc';
  u := wa;
  writeln(Length(u), Show(u));
  u := 'xyzuvw';
  wa := u;
  ca := u;
  writeln(Ord(wa[5]), ' ', ca[0], ca[5]);
  a := wa;
  writeln(a);

  { Read of whole lines, also longer than a short string holds. }
  readln(u);
  readln(a);
  writeln(Show(u), ' ', Length(a), ' ', a[1], a[300]);

  { Str, Val and Write. }
  Str(-42:5, u);
  writeln(Show(u));
  Str(3.5:6:2, u);
  writeln(Show(u));
  Val(WideString('1234'), i, code);
  writeln(i, ' ', code);
  Val(WideString('12x'), i, code);
  writeln(code);
  Val(WideString('2.5'), d, code);
  writeln(d:0:2, ' ', code);
  u := 'right';
  writeln('[', u:8, ']', '[', u:2, ']');
end.
