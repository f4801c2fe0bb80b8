{ Without an operating system: Output and StdErr share the memory buffer in the order written,
  Input is at end of file, files fail to open with an I/O error, and Halt runs the exit
  procedures before the program stops with its code. }
program io;
var
  f: Text;
  s: string;
  old: Pointer;
  r: Word;

procedure at_exit;
begin
  ExitProc := old;
  WriteLn('exit procedure, code ', ExitCode);
end;

begin
  old := ExitProc;
  ExitProc := @at_exit;
  WriteLn('out ', 6 * 7);
  WriteLn(StdErr, 'err');
  Write('eof ', Eof(Input));
  ReadLn(s);
  WriteLn(' read [', s, ']');
  Assign(f, 'data.txt');
  {$I-} Reset(f); {$I+}
  r := IOResult;
  WriteLn('reset ', r);
  {$I-} Rewrite(f); {$I+}
  r := IOResult;
  WriteLn('rewrite ', r);
  WriteLn(1.5 * 3:0:2);
  Halt(3);
  WriteLn('not reached');
end.
