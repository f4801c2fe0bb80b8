{ With I/O checks on, writing to a text file that was never opened is run-time error 103 right
  after the statement; with them off, IOResult reports it and clears it. }
program iowrite;
var
  f: Text;
  code: Word;
begin
  Assign(f, 'never.txt');
  {$I-}
  WriteLn(f, 'lost');
  code := IOResult;
  WriteLn('IOResult ', code);
  code := IOResult;
  WriteLn('IOResult ', code);
  {$I+}
  WriteLn(f, 'stops here');
  WriteLn('not reached');
end.
