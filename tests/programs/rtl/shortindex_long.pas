{ Under range checks an index past the 255 characters of a ShortString is run-time error 201. }
{$R+}
program shortindex_long;

var
  st: ShortString;
  i: LongInt;
begin
  st := 'abc';
  i := 300;
  WriteLn('reading');
  WriteLn(st[i]);
  WriteLn('not reached');
end.
