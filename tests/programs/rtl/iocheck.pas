{ With I/O checks on (the default), opening a missing file for reading is run-time error 2. }
program iocheck;
var
  f: Text;
begin
  WriteLn('opening');
  Assign(f, 'missing.txt');
  Reset(f);
  WriteLn('not reached');
end.
