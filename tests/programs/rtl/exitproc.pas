{ Exit procedures run at Halt, see the exit code, and restore the chain; output written in
  them still reaches standard output. }
program exit_procedures;
var
  saved: Pointer;

procedure second;
begin
  WriteLn('second exit procedure');
end;

procedure first;
begin
  WriteLn('first exit procedure, code ', ExitCode);
  ExitProc := saved;
end;

begin
  ExitProc := @second;
  saved := ExitProc;
  ExitProc := @first;
  WriteLn('main');
  Halt(7);
end.
