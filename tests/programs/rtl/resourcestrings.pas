{ Resource strings of the program and of a unit read their default texts, set at start-up,
  wherever a string value is expected; a copy changed leaves the resource string alone. }
{$mode objzvk}
program resourcestrings;
uses
  rsunit;

resourcestring
  Hello = 'Hello resource';
  Count = 'count: ';

procedure show(const s: AnsiString);
begin
  WriteLn('[', s, '] ', Length(s));
end;

var
  s: AnsiString;
begin
  WriteLn(Hello);
  show(UnitGreeting);
  show(UnitEmpty);
  show(hidden_text);
  WriteLn(Count + Hello);
  s := Hello;
  s[1] := 'J';
  WriteLn(s, ' / ', Hello);
  WriteLn(Hello = 'Hello resource');
end.
