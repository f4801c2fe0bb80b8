{ One unit of the uses graph of unitorder.pas: its sections say when they run. }
unit chainbase;

interface

procedure touch_chainbase;

implementation

procedure touch_chainbase;
begin
end;

initialization
  WriteLn('init chainbase');
finalization
  WriteLn('final chainbase');
end.
