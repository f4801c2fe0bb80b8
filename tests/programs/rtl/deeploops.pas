{ Variables used inside twelve nested loops: the loop weights saturate their use counts, and
  later uses (a lookup in another routine, the finalisation of a managed variable) must not
  overflow the saturated count. }
program deeploops;

{$mode objzvk}

var
  n: LongInt;
  s: AnsiString;

procedure Count;
begin
  repeat repeat repeat repeat repeat repeat
  repeat repeat repeat repeat repeat repeat
    n := n + 1
  until n > 0 until n > 0 until n > 0 until n > 0 until n > 0 until n > 0
  until n > 0 until n > 0 until n > 0 until n > 0 until n > 0 until n > 0;
end;

procedure Show;
begin
  WriteLn(n, ' ', s);
end;

begin
  n := 0;
  s := '';
  Count;
  n := 0;
  repeat repeat repeat repeat repeat repeat
  repeat repeat repeat repeat repeat repeat
    s := s + 'x'; n := n + 1
  until n > 0 until n > 0 until n > 0 until n > 0 until n > 0 until n > 0
  until n > 0 until n > 0 until n > 0 until n > 0 until n > 0 until n > 0;
  Show;
end.
