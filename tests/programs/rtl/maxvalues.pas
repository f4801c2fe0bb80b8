{ MaxInt is the largest Integer of the mode (16 bits wide in the default and tp modes, 32 in
  objzvk through the objpas unit) and MaxLongInt the largest LongInt; Integer arithmetic
  wraps at MaxInt without checks. }
program maxvalues;

{$mode tp}

var
  I: Integer;
begin
  I := MaxInt;
  I := I + 1;
  WriteLn(MaxInt, ' ', MaxLongInt, ' ', I, ' ', SizeOf(Integer));
end.
