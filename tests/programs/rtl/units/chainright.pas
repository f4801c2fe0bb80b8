{ One unit of the uses graph of unitorder.pas: its sections say when they run. }
unit chainright;

interface

procedure touch_chainright;

implementation

uses
  chainbase, chainleaf;

procedure touch_chainright;
begin
end;

initialization
  WriteLn('init chainright');
finalization
  WriteLn('final chainright');
end.
