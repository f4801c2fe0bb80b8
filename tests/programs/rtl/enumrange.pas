{ With range checks on, Succ of an enumeration value and a subrange sum up to the last value
  pass, and Succ of the last value stored back is run-time error 201. }
{$R+}
program enumrange;
type
  TColor = (red, green, blue);
var
  c: TColor;
  s: 1..5;
begin
  c := green;
  c := Succ(c);
  WriteLn('succ ', Ord(c));
  s := 4;
  s := s + 1;
  WriteLn('sum ', s);
  c := Succ(c);
  WriteLn('not reached ', Ord(c));
end.
