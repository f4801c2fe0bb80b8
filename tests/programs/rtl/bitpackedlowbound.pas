program bitpackedlowbound;
{ A bit-packed array whose low bound is not 0: the first and last elements by constant and
  variable index, then an index just below the low bound stops with a range error. }
type
  TBits3 = bitpacked array[3..12] of 0..7;
var
  bits: TBits3;
  i: Integer;
begin
  for i := 3 to 12 do
    bits[i] := (i - 3) mod 8;
  WriteLn(bits[3], ' ', bits[12]);
  i := 12;
  WriteLn(bits[i]);
  i := 2;
  WriteLn(bits[i]);
  WriteLn('not reached');
end.
