{ A unit with thread variables in its interface and implementation, for threadvars.pas. }
{$mode objzvk}
unit tvunit;

interface

threadvar
  unit_counter: LongInt;
  unit_name: AnsiString;

procedure bump;
function hidden_total: Int64;

implementation

threadvar
  total: Int64;

procedure bump;
begin
  Inc(unit_counter);
  total := total + 1000000000;
  unit_name := unit_name + '+';
end;

function hidden_total: Int64;
begin
  hidden_total := total;
end;

initialization
  unit_name := 'unit';
finalization
  WriteLn('finalization sees ', unit_name, ' ', unit_counter);
end.
