{ Under range checks a short string is indexed from 0 (its length byte) to its declared length,
  whatever its current length; an open string parameter to its High. One past the declared
  length of a string[5] is run-time error 201. }
{$R+}
program shortindex;

var
  s5: string[5];
  st: ShortString;
  i: LongInt;

procedure show(var s: OpenString);
var
  k: LongInt;
begin
  k := High(s);
  s[k] := 'z';
  WriteLn('open ', k, ' ', s[k]);
end;

begin
  s5 := 'ab';
  i := 5;
  s5[i] := 'e';
  i := 0;
  WriteLn('length byte ', Ord(s5[i]));
  st := 'x';
  i := 255;
  st[i] := 'y';
  WriteLn('last ', st[i]);
  show(s5);
  i := 6;
  s5[i] := 'f';
  WriteLn('not reached');
end.
