{ A Windows CE library: routines exported by name and under another name, a string passed in
  and one handed back, and its initialisation and finalisation, which run when the loader
  attaches and detaches it. }
library wcemath;

function addtwo(i: LongInt): LongInt; cdecl;
begin
  addtwo := i + 2;
end;

function scaled(a, b, c, d, e: LongInt): LongInt; cdecl;
begin
  scaled := a + 2 * b + 3 * c + 4 * d + 5 * e;
end;

function shout(s: PChar): PChar; cdecl;
const
  answer: array[0..31] of Char = '';
var
  i: LongInt;
begin
  i := 0;
  while (s[i] <> #0) and (i < 30) do begin
    answer[i] := UpCase(s[i]);
    Inc(i);
  end;
  answer[i] := '!';
  answer[i + 1] := #0;
  shout := @answer[0];
end;

exports
  addtwo,
  scaled name 'wcemath_scaled',
  shout;

initialization
  { The library's Output is its own: written out now, before the program's. }
  WriteLn('wcemath attached');
  Flush(Output);
finalization
  WriteLn('wcemath detached');
end.
