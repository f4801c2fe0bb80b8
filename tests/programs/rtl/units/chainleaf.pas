{ One unit of the uses graph of unitorder.pas: its sections say when they run. }
unit chainleaf;

interface

procedure touch_chainleaf;

implementation

procedure touch_chainleaf;
begin
end;

initialization
  WriteLn('init chainleaf');
finalization
  WriteLn('final chainleaf');
end.
