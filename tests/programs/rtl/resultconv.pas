{ Function results of managed types in the default mode, which has no Result variable: set by
  the function's name from conversions, and released when an exception leaves the function. }
program resultconv;

function Join(const a, b: ShortString): AnsiString;
begin
  Join := a;
  Join := Join + '-' + b;
end;

function Upper(const s: ShortString): AnsiString;
var
  i: LongInt;
begin
  Upper := s;
  for i := 1 to Length(s) do
    if (s[i] >= 'a') and (s[i] <= 'z') then
      Upper[i] := Chr(Ord(s[i]) - 32);
end;

var
  s: ShortString;
begin
  s := 'left';
  WriteLn(Join(s, 'right'));
  WriteLn(Upper(Join('abc', s)));
end.
