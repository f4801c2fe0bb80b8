{ Freeing a block twice is run-time error 204. }
program heaperror;
var
  p: Pointer;
begin
  GetMem(p, 16);
  FreeMem(p);
  WriteLn('freeing twice');
  FreeMem(p);
  WriteLn('not reached');
end.
