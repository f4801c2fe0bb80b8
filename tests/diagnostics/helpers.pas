{ MODES: zvk objzvk }
{ OPTIONS: -vn-h- }
{ A run-time helper the tests' system unit lacks stops the compilation at the assignment that
  becomes its call; the assignment's sides, already handed to the call, are freed once. }
program helpers;
var
  d: array of LongInt;
begin
  d := nil;                     { F:6046 }
end.
