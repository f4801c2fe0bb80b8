{ MODES: zvk tp delphi }
{ A typed constant declaration ends with ";": the record, array and procedure-variable ones
  before it parse, the plain number without its ";" stops the compilation. }
program typedconsts;
type
  TPoint = record
    x, y: LongInt;
  end;
  TProc = procedure(a: LongInt);
const
  origin: TPoint = (x: 0; y: 0);
  pair: array[1..2] of Byte = (1, 2);
  none: TProc = nil;
  first: LongInt = 7        { F:2003 }
  second = 3;
begin
end.
