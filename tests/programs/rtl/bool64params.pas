{ 64-bit Boolean parameters kept in register pairs (-O2): passed, tested and written. }
program bool64params;
function pick(b: QWordBool; x: LongInt): LongInt;
begin
  if b then pick := x else pick := -x;
end;
procedure show(const b: QWordBool);
begin
  WriteLn(b, ' ', pick(b, 7));
end;
begin
  show(True);
  show(False);
end.
