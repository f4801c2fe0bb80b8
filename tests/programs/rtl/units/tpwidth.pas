{ A unit in the default mode, where the system unit's 16-bit Integer stands. }
unit tpwidth;

interface

function DefaultIntegerSize: LongInt;

implementation

function DefaultIntegerSize: LongInt;
begin
  DefaultIntegerSize := SizeOf(Integer);
end;

end.
