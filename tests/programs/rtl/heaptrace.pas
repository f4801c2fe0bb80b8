{ With -gh the heap tracer counts the blocks the program holds, and at the end reports on
  standard error how many were allocated and freed and which were never freed; MemSize knows
  live blocks, small and large, and answers 0 for anything else without touching it; with -gc
  a dereference of a freed block is run-time error 204, and the report still comes. }
program heaptrace;
var
  p, q, big: Pointer;
  r: ^LongInt;
begin
  WriteLn(UnfreedBlocks, ' ', UnfreedBytes);
  GetMem(big, 300000);
  WriteLn(MemSize(big), ' ', UnfreedBytes);
  FreeMem(big);
  WriteLn(MemSize(big), ' ', MemSize(Pointer($10000000)), ' ', MemSize(@p), ' ', UnfreedBlocks);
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
