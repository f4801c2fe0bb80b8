{ MODES: zvk objzvk delphi }
program widestrings;
{ Wide strings: conversion from and to ansi and short strings, Length, indexing, Copy,
  concatenation, comparison, SetLength, and that a changed copy leaves the original. }
var
  w, v: WideString;
  a: AnsiString;
  s: ShortString;
  wc: WideChar;

{$I checks.inc}

begin
  failures := 0;
  w := 'hello';
  check('wide length', Length(w) = 5);
  check('wide index', (w[1] = 'h') and (w[5] = 'o'));
  check('wide char ord', Ord(w[2]) = Ord('e'));
  v := w;
  v[1] := 'J';
  a := w;
  check('wide copy on write', a = 'hello');
  a := v;
  check('wide changed copy', a = 'Jello');
  w := 'hel';
  w := w + 'lo';
  v := w;
  v[1] := 'J';
  a := w;
  check('wide copy on write built at run time', a = 'hello');
  a := Copy(w, 2, 3);
  check('wide copy middle', a = 'ell');
  check('wide copy past end', Copy(w, 4, 10) = 'lo');
  check('wide copy after end', Copy(w, 6, 1) = '');
  v := w + ' ' + w;
  check('wide concat', (Length(v) = 11) and (v[7] = 'h'));
  check('wide compare', (w < 'hellp') and ('help' > w) and ('hell' < w) and (w = 'hello'));
  v := '';
  check('wide empty compare', (v < w) and (v = ''));
  v := w;
  SetLength(v, 2);
  a := v;
  check('wide setlength shorter', a = 'he');
  a := w;
  check('wide setlength leaves other', a = 'hello');
  SetLength(v, 4);
  check('wide setlength longer', (Length(v) = 4) and (v[2] = 'e'));
  wc := WideChar(945);
  w := wc;
  check('wide char above 255', (Length(w) = 1) and (Ord(w[1]) = 945));
  wc := 'z';
  check('wide char from char', Ord(wc) = 122);
  a := 'abc';
  w := a;
  s := w;
  check('wide to short', s = 'abc');
  if failures <> 0 then Halt(1);
end.
