{ In mode objzvk the objpas unit widens Integer, and MaxInt with it. }
program maxintobj;

{$mode objzvk}

begin
  WriteLn(MaxInt, ' ', MaxLongInt, ' ', SizeOf(Integer), ' ', MaxInt = High(Integer));
end.
