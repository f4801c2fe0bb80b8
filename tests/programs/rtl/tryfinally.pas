{ A try-finally block of the objzvk dialect runs its body and then its finally part, also when
  the body leaves by exit; the dialect's unit loads after the system unit. }
{$mode objzvk}
program tryfinally;

procedure run(leave: Boolean);
begin
  try
    WriteLn('body');
    if leave then
      exit;
    WriteLn('body end');
  finally
    WriteLn('finally');
  end;
  WriteLn('after');
end;

begin
  run(False);
  run(True);
end.
