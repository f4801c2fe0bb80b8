{ Under range checks a widestring with characters can be written by index, and indexing the
  empty widestring is run-time error 201: it has no character 1. }
{$R+}
program emptywide;
var
  w: WideString;
begin
  w := 'xy';
  w[2] := 'Y';
  WriteLn(w);
  w := '';
  w[1] := 'z';
  WriteLn('not reached');
end.
