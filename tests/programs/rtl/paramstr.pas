{ ParamCount and ParamStr, including an argument with a blank and one past the last. }
program parameters;
var
  i: LongInt;
begin
  WriteLn(ParamCount);
  for i := 1 to ParamCount do
    WriteLn(i, ': ', ParamStr(i));
  WriteLn(ParamStr(4) = '');
end.
