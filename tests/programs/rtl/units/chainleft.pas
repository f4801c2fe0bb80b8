{ One unit of the uses graph of unitorder.pas: its sections say when they run. }
unit chainleft;

interface

uses
  chainbase;

procedure touch_chainleft;

implementation

procedure touch_chainleft;
begin
end;

initialization
  WriteLn('init chainleft');
finalization
  WriteLn('final chainleft');
end.
