{ -gl with stabs and an error address inside the library, whose code has no line information and
  lies after the program's: the report adds no position, not the program's last line. }
program lineinfo_outside;
begin
  WriteLn('start');
  ErrorCode := 5;
  ErrorAddr := Pointer(@Move);
  Halt(5);
end.
