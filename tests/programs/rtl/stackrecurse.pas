{ With stack checks an endless recursion stops at the checked limit of the stack with run-time
  error 202, reported at the entry of the routine whose frame would not fit. }
program stackrecurse;

var
  calls: LongInt;

procedure deeper(var count: LongInt);
var
  local: array[1..64] of Byte;
begin
  Inc(count);
  local[1] := count and 255;
  deeper(count);
  calls := local[1];
end;

begin
  WriteLn('descending');
  deeper(calls);
end.
