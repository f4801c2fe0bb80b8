{ The GBA's system unit (floating-point emulation) and start-up: a typed constant in .data, a
  real, and the heap between the script's heap symbols, filled to its last pages: the second
  block fits only if the break grows by less than its usual step. }
program gba;
const
  greeting: string[10] = 'typed';
var
  d: Double;
  p: ^LongInt;
  big, rest: Pointer;
begin
  d := 2.25;
  WriteLn(greeting, ' ', d * 2:0:3);
  New(p);
  p^ := 41;
  Inc(p^);
  WriteLn('heap ', p^);
  Dispose(p);
  GetMem(big, 200000);
  PByte(PtrUInt(big) + 199999)^ := 7;
  GetMem(rest, 40000);
  PByte(PtrUInt(rest) + 39999)^ := 8;
  WriteLn('blocks ', PtrUInt(rest) > PtrUInt(big), ' ', PByte(PtrUInt(big) + 199999)^);
end.
