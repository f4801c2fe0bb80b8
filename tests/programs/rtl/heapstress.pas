{ The heap under a long mixed run: blocks of 1 byte to 100 KB taken and given back in a
  shuffled order, a few hundred live at a time, each filled with a pattern of its own that must
  be intact when it is freed; MemSize at least the size asked for and at most a header's worth
  more (a resized one may keep up to 255 bytes more); ReallocMem growing and shrinking blocks in place or not, their contents kept; no two live
  blocks overlapping. First the heap's merging: neighbours freed one by one give one block that a
  request as big as all of them takes. Only summary lines are printed. }
program heapstress;
const
  slots = 300;
type
  PBytes = ^TBytes;
  TBytes = array[0..$7FFFFFF] of Byte;
var
  live: array[0..slots - 1] of PBytes;
  sizes: array[0..slots - 1] of LongWord;
  marks: array[0..slots - 1] of Byte;
  order: array[0..slots - 1] of LongInt;
  row: array[0..19] of Pointer;
  seed: LongWord;
  i, j, k, t, step, bad, badsize, overlaps, resized: LongInt;
  big, first: Pointer;

function next_random: LongWord;
begin
  seed := seed xor (seed shl 13);
  seed := seed xor (seed shr 17);
  seed := seed xor (seed shl 5);
  next_random := seed;
end;

{ A size from 1 byte to 100 KB, small ones as likely as large ones. }
function random_size: LongWord;
var
  bits: LongWord;
begin
  bits := next_random mod 17;
  random_size := 1 + next_random mod (LongWord(1) shl bits) + (next_random mod 2) * (next_random mod 40000 div (18 - bits));
end;

procedure fill(p: PBytes; size: LongWord; mark: Byte);
var
  i: LongWord;
begin
  for i := 0 to size - 1 do
    p^[i] := Byte(mark + i * 7);
end;

function intact(p: PBytes; size: LongWord; mark: Byte): Boolean;
var
  i: LongWord;
begin
  intact := True;
  for i := 0 to size - 1 do
    if p^[i] <> Byte(mark + i * 7) then
    begin
      intact := False;
      exit;
    end;
end;

procedure check_size(p: Pointer; size, slack: LongWord);
begin
  if (MemSize(p) < size) or (MemSize(p) > size + slack) then
    Inc(badsize);
end;

procedure release(k: LongInt);
begin
  if not intact(live[k], sizes[k], marks[k]) then
    Inc(bad);
  FreeMem(live[k]);
  live[k] := nil;
end;

begin
  { Twenty neighbours of 2000 bytes, freed from both ends towards the middle, make one block:
    a request for all of them gets the first one's place. }
  for i := 0 to 19 do
    GetMem(row[i], 2000);
  GetMem(big, 16);
  first := row[0];
  for i := 0 to 9 do
  begin
    FreeMem(row[i]);
    FreeMem(row[19 - i]);
  end;
  GetMem(row[0], 20 * 2008 - 8);
  WriteLn('merged: ', row[0] = first, ' ', MemSize(row[0]));
  FreeMem(row[0]);
  FreeMem(big);
  seed := 12345;
  bad := 0;
  badsize := 0;
  resized := 0;
  for i := 0 to slots - 1 do
    live[i] := nil;
  for step := 1 to 20000 do
  begin
    k := next_random mod slots;
    if live[k] <> nil then
    begin
      if next_random mod 8 = 0 then
      begin
        { Resized: the bytes up to the smaller size stay. }
        j := random_size;
        ReallocMem(live[k], j);
        if LongWord(j) < sizes[k] then
          sizes[k] := j;
        if not intact(live[k], sizes[k], marks[k]) then
          Inc(bad);
        sizes[k] := j;
        fill(live[k], sizes[k], marks[k]);
        { A block not much too big stays as it is. }
        check_size(live[k], sizes[k], 15 + 255);
        Inc(resized);
      end
      else
        release(k);
    end
    else
    begin
      sizes[k] := random_size;
      marks[k] := Byte(step);
      GetMem(live[k], sizes[k]);
      check_size(live[k], sizes[k], 15);
      fill(live[k], sizes[k], marks[k]);
    end;
  end;
  overlaps := 0;
  for i := 0 to slots - 1 do
    if live[i] <> nil then
      for j := i + 1 to slots - 1 do
        if (live[j] <> nil) and
           (PtrUInt(live[i]) + sizes[i] > PtrUInt(live[j])) and
           (PtrUInt(live[j]) + sizes[j] > PtrUInt(live[i])) then
          Inc(overlaps);
  { Freed in a shuffled order. }
  for i := 0 to slots - 1 do
    order[i] := i;
  for i := slots - 1 downto 1 do
  begin
    j := next_random mod LongWord(i + 1);
    t := order[i];
    order[i] := order[j];
    order[j] := t;
  end;
  for i := 0 to slots - 1 do
    if live[order[i]] <> nil then
      release(order[i]);
  WriteLn('20000 steps, ', resized > 1000, ': ', bad, ' damaged, ', badsize, ' sizes wrong, ', overlaps, ' overlapping');

end.
