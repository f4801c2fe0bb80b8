{$goto on}
{ Labels inside branches that a constant condition drops: the gotos still reach them. }
program foldedlabels;

function countdown(n: LongInt): LongInt;
label 5, 6;
var steps: LongInt;
begin
  steps := 0;
  if true then
    goto 6
  else
    begin
5:    steps := steps + 1;
      n := n - 1;
    end;
6:
  if n > 0 then goto 5;
  countdown := steps;
end;

label 1, 2, 3;
var i: LongInt;
begin
  i := 0;
  if false then
  begin
1:  i := i + 10;
    writeln('then branch ', i);
    if i < 30 then goto 1;
    goto 3;
  end;
  goto 2;
  writeln('skipped');
2:
  writeln('before ', i);
  goto 1;
3:
  writeln('countdown ', countdown(4));
end.
