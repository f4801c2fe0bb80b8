{ Typed constants whose bytes show the target's order: a 64-bit integer of eight distinct bytes
  and a double whose low word differs from its high word. -dARM7 builds it for the DS's ARM7. }
program consts;
{$IFDEF ARM7}
{$APPTYPE ARM7}
{$ENDIF}
const
  big: Int64 = $0102030405060708;
  tenth: Double = 0.1;
begin
  if (big > 0) and (tenth > 0) then Halt(1);
end.
