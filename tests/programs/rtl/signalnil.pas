{ A nil dereference: the fault signal becomes run-time error 216 at the faulting instruction;
  the output written before it is kept, an exit procedure (stack-checked) still runs, and -gl
  names the routine and line of the fault and then each caller's out to the main program. }
program signalnil;

type
  PLongInt = ^LongInt;

var
  saved: Pointer;

procedure atexit;
begin
  ExitProc := saved;
  WriteLn('exit procedure, code ', ExitCode);
end;

procedure poke(p: PLongInt);
begin
  WriteLn('poking');
  p^ := 1;
  WriteLn('not reached');
end;

procedure outer(p: PLongInt);
begin
  poke(p);
end;

begin
  saved := ExitProc;
  ExitProc := @atexit;
  WriteLn('before');
  outer(nil);
end.
