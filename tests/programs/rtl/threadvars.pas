{ Thread variables of a unit and of the program start out zero (or empty), keep their values
  across routines, hold reference-counted strings and records, and are separate from each
  other and from ordinary variables. }
{$mode objzvk}
program threadvars;
uses
  tvunit;

type
  TPair = record
    a, b: LongInt;
  end;

threadvar
  counter: LongInt;
  text: AnsiString;
  pair: TPair;
  letters: array[1..3] of Char;

var
  plain: LongInt;
  p: ^LongInt;
  i: LongInt;
begin
  WriteLn(counter, ' [', text, '] ', pair.a, ' ', pair.b, ' ', unit_counter, ' ', hidden_total);
  WriteLn(unit_name);
  plain := 5;
  counter := 7;
  pair.a := 1;
  pair.b := 2;
  for i := 1 to 3 do
    letters[i] := Chr(Ord('a') + i - 1);
  text := 'thread';
  text := text + ' text';
  for i := 1 to 3 do
    bump;
  WriteLn(counter, ' ', plain, ' ', pair.a, ' ', pair.b, ' ', letters[1], letters[3]);
  WriteLn(text, ' ', Length(text));
  WriteLn(unit_counter, ' ', unit_name, ' ', hidden_total);
  p := @counter;
  p^ := 42;
  WriteLn(counter);
end.
