program heap;
{ Heap-heavy loop: a million GetMem and FreeMem of mixed sizes (1 byte to 256 KB, most of them
  small) among 4096 slots of live blocks; a linear congruential sequence picks the slot (whose
  block is freed first) and the size. Each block gets a byte at both ends, read back when it is
  freed; prints the sum of them. "heap STEPS" runs STEPS steps in place of a million. }
const
  Slots = 4096;
  DefaultSteps = 1000000;
type
  TBytes = array[0..262143] of Byte;
  PBytes = ^TBytes;
var
  blocks: array[0..Slots - 1] of PBytes;
  sizes: array[0..Slots - 1] of LongInt;
  seed, sum, r: LongWord;
  i, j, size, steps, code: LongInt;

function next: LongWord;
begin
  seed := seed * 1103515245 + 12345;
  next := seed;
end;

procedure release(j: LongInt);
begin
  sum := sum + blocks[j]^[0] + blocks[j]^[sizes[j] - 1];
  FreeMem(blocks[j]);
  blocks[j] := nil;
end;

begin
  steps := DefaultSteps;
  if ParamCount = 1 then
    Val(ParamStr(1), steps, code);
  seed := 7;
  sum := 0;
  for i := 0 to Slots - 1 do
    blocks[i] := nil;
  for i := 1 to steps do
  begin
    j := next shr 20;
    if blocks[j] <> nil then
      release(j);
    r := next shr 26;
    if r < 40 then
      size := 1 + next shr 26
    else if r < 56 then
      size := 1 + next shr 20
    else if r < 62 then
      size := 1 + next shr 16
    else
      size := 1 + next shr 14;
    GetMem(blocks[j], size);
    sizes[j] := size;
    blocks[j]^[size - 1] := Byte(size);
    blocks[j]^[0] := Byte(i);
  end;
  for i := 0 to Slots - 1 do
    if blocks[i] <> nil then
      release(i);
  WriteLn(sum);
end.
