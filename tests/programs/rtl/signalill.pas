{ An undefined instruction: the SIGILL it raises becomes run-time error 216 at that instruction,
  with the main program's return address as the one caller, and the output before it is kept. }
program signalill;

procedure undefined; assembler;
asm
  .long 0xe7f000f0
end;

begin
  WriteLn('before');
  undefined;
  WriteLn('not reached');
end.
