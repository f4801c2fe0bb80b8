{ With -gv the blocks of GetMem, ReallocMem and New come from a memory manager that maps each
  block on its own: small and large blocks are usable, growing one keeps its bytes, thousands
  of blocks are told apart, and freeing a block twice is run-time error 204. }
program cmemory;
type
  TBytes = array[0..1048575] of Byte;
var
  small, big: ^TBytes;
  r: ^LongInt;
  many: array[0..2999] of Pointer;
  i, sum: LongInt;
begin
  WriteLn(IsMemoryManagerSet);
  GetMem(small, 10);
  for i := 0 to 9 do
    small^[i] := i;
  WriteLn(MemSize(small), ' ', PtrUInt(small) and 4095);
  ReallocMem(small, 100000);
  small^[99999] := 1;
  sum := 0;
  for i := 0 to 9 do
    sum := sum + small^[i];
  WriteLn(MemSize(small), ' ', sum, ' ', small^[99999]);
  GetMem(big, SizeOf(TBytes));
  big^[0] := 1;
  big^[High(TBytes)] := 2;
  WriteLn(big^[0] + big^[High(TBytes)]);
  ReallocMem(big, 8);
  WriteLn(MemSize(big), ' ', big^[0]);
  FreeMem(big);
  New(r);
  r^ := 12345;
  WriteLn(r^);
  Dispose(r);
  for i := 0 to High(many) do
    GetMem(many[i], i mod 50 + 1);
  for i := 0 to High(many) do
    if Odd(i) then
      FreeMem(many[i]);
  sum := 0;
  for i := 0 to High(many) do
    if not Odd(i) then
      sum := sum + LongInt(MemSize(many[i]));
  WriteLn(sum, ' ', MemSize(many[1]));
  for i := 0 to High(many) do
    if not Odd(i) then
      FreeMem(many[i]);
  FreeMem(small);
  WriteLn('freeing twice');
  FreeMem(small);
  WriteLn('not reached');
end.
