{ A nested routine indexing an open array parameter of its parent with range checks on: the
  hidden bound stays in the parent's frame where the check reads it, at every optimisation
  level. }
program nestedhigh;
procedure Outer(var A: array of LongInt);
  procedure Inner(I: LongInt);
  begin
    A[I] := A[I] * 2;
  end;
var
  I: LongInt;
begin
  for I := 0 to High(A) do Inner(I);
end;
var X: array[1..4] of LongInt; I: Integer;
begin
  for I := 1 to 4 do X[I] := I;
  Outer(X);
  WriteLn(X[1], X[2], X[3], X[4]);
end.
