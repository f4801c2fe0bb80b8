{ -gl on a program whose debug sections were stripped: the line-information unit finds nothing
  to read and the run-time error report is the plain one, with the error's exit code. }
program lineinfo_stripped;

begin
  WriteLn('start');
  RunError(204);
end.
