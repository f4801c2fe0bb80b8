{ Characters and character pointers: Ord, Chr, Succ, Pred, Inc, a loop over characters, a
  zero-terminated array written and turned into a string through a PChar. }
program chars;
var
  c: Char;
  a: array[0..9] of Char;
  p: PChar;
  s: string;
begin
  c := 'A';
  WriteLn(c, Ord(c), Chr(66));
  Inc(c, 2);
  WriteLn(c);
  WriteLn(Succ('a'), Pred('z'));
  for c := 'x' to 'z' do
    Write(c);
  WriteLn;
  a := 'pascal'#0#0#0#0;
  WriteLn(a);
  p := @a[0];
  WriteLn(p);
  WriteLn(Length(p));
  s := p;
  WriteLn(s, Length(s));
  c := #9;
  WriteLn(Ord(c));
  WriteLn('It''s');
end.
