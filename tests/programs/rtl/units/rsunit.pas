{ A unit with resource strings in its interface and implementation, for resourcestrings.pas. }
{$mode objzvk}
unit rsunit;

interface

resourcestring
  UnitGreeting = 'greetings from the unit';
  UnitEmpty = '';

function hidden_text: AnsiString;

implementation

resourcestring
  Hidden = 'implementation'#9'text';

function hidden_text: AnsiString;
begin
  Result := Hidden;
end;

end.
