{ The unit the objzvk and delphi dialects load after the system unit: the names those dialects
  see differently from the others. }
{$mode objzvk}
unit objpas;

interface

type
  { In the object dialects Integer is the 32-bit integer. }
  Integer = LongInt;
  PInteger = ^Integer;

implementation

end.
