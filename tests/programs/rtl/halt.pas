{ Halt inside a routine ends the program with its exit code; nothing after it runs. }
program halting;

procedure finish;
begin
  WriteLn('finishing');
  Halt(3);
  WriteLn('not reached');
end;

begin
  WriteLn('start');
  finish;
  WriteLn('not reached');
end.
