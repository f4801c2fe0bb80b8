{ With -gh the heap tracer counts the blocks the program holds, and at the end reports on
  standard error how many were allocated and freed and which were never freed; with -gc a
  dereference of a freed block is run-time error 204, and the report still comes. }
program heaptrace;
var
  p, q: Pointer;
  r: ^LongInt;
begin
  WriteLn(UnfreedBlocks, ' ', UnfreedBytes);
  GetMem(p, 10);
  GetMem(q, 20);
  New(r);
  WriteLn(UnfreedBlocks, ' ', UnfreedBytes);
  ReallocMem(p, 100);
  WriteLn(UnfreedBlocks, ' ', UnfreedBytes);
  FreeMem(p);
  WriteLn(UnfreedBlocks, ' ', UnfreedBytes);
  r^ := 7;
  WriteLn(r^);
  Dispose(r);
  WriteLn(UnfreedBlocks, ' ', UnfreedBytes);
  WriteLn('using a freed block');
  r^ := 1;
  WriteLn('not reached');
end.
