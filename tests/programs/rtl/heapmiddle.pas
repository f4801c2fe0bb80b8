{ The heap's list of large free blocks: a block taken from the middle of the list leaves it, so
  the next request of that size gets memory of its own, and the blocks before and after it stay
  on the list; then a run of large allocations and frees in which no two live blocks overlap
  and every live block keeps its contents. }
program heapmiddle;
const
  slots = 40;
type
  PBytes = ^TBytes;
  TBytes = array[0..65535] of Byte;
var
  a, b, c, x, y, z, w: PBytes;
  s1, s2, s3: Pointer;
  middle, apart_xy, kept, head, tail: Boolean;
  live: array[1..slots] of PBytes;
  sizes: array[1..slots] of LongInt;
  marks: array[1..slots] of Byte;
  seed: LongWord;
  i, j, k, step: LongInt;
  contents_ok, blocks_apart: Boolean;

function filled(p: PBytes; size: LongInt; v: Byte): Boolean;
var
  i: LongInt;
begin
  filled := True;
  for i := 0 to size - 1 do
    if p^[i] <> v then
    begin
      filled := False;
      exit;
    end;
end;

function apart(p: PBytes; psize: LongInt; q: PBytes; qsize: LongInt): Boolean;
begin
  apart := (PtrUInt(p) + PtrUInt(psize) <= PtrUInt(q)) or
           (PtrUInt(q) + PtrUInt(qsize) <= PtrUInt(p));
end;

function next_random(limit: LongWord): LongInt;
begin
  seed := seed * 1103515245 + 12345;
  next_random := LongInt((seed shr 8) mod limit);
end;

begin
  { Nothing is printed until the blocks are placed, so no output buffer comes between. }
  GetMem(a, 1000);
  GetMem(s1, 16);
  GetMem(b, 2000);
  GetMem(s2, 16);
  GetMem(c, 1000);
  GetMem(s3, 16);
  FreeMem(a);
  FreeMem(b);
  FreeMem(c);
  { The large list is now c, b, a: a request too big for c takes b from the middle. }
  GetMem(x, 1500);
  middle := x = b;
  GetMem(y, 1500);
  apart_xy := apart(x, 1500, y, 1500);
  FillChar(x^, 1500, 1);
  FillChar(y^, 1500, 2);
  kept := filled(x, 1500, 1) and filled(y, 1500, 2);
  GetMem(z, 900);
  head := z = c;
  GetMem(w, 900);
  tail := w = a;
  WriteLn('middle block taken: ', middle);
  WriteLn('next block apart: ', apart_xy);
  WriteLn('contents kept: ', kept);
  WriteLn('head block taken: ', head);
  WriteLn('last block taken: ', tail);
  FreeMem(x);
  FreeMem(y);
  FreeMem(z);
  FreeMem(w);
  FreeMem(s1);
  FreeMem(s2);
  FreeMem(s3);

  seed := 7;
  for i := 1 to slots do
    live[i] := nil;
  contents_ok := True;
  for step := 1 to 600 do
  begin
    i := next_random(slots) + 1;
    if live[i] <> nil then
    begin
      if not filled(live[i], sizes[i], marks[i]) then
        contents_ok := False;
      FreeMem(live[i]);
      live[i] := nil;
    end
    else
    begin
      sizes[i] := 600 + next_random(6000);
      marks[i] := step mod 251 + 1;
      GetMem(live[i], sizes[i]);
      FillChar(live[i]^, sizes[i], marks[i]);
    end;
  end;
  blocks_apart := True;
  for j := 1 to slots do
    if live[j] <> nil then
    begin
      if not filled(live[j], sizes[j], marks[j]) then
        contents_ok := False;
      for k := j + 1 to slots do
        if (live[k] <> nil) and not apart(live[j], sizes[j], live[k], sizes[k]) then
          blocks_apart := False;
    end;
  WriteLn('mixed blocks keep their contents: ', contents_ok);
  WriteLn('mixed blocks apart: ', blocks_apart);
  for j := 1 to slots do
    if live[j] <> nil then
      FreeMem(live[j]);
end.
