{ A run-time error without an operating system: the report goes to the output buffer and the
  program stops with the error's number as its code. }
program runerror;
var
  a, b: LongInt;
begin
  WriteLn('before');
  a := 1;
  b := Length(ParamStr(1));
  WriteLn(a div b);
end.
