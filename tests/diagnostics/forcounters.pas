{ MODES: zvk tp delphi }
{ OPTIONS: -vn-h- }
{ For counters: ordinal types of at most 32 bits, plain value variables of the routine itself;
  Turbo Pascal also counts with a record field. }
program forcounters;
type
  TRec = record f: LongInt; end;
var
  q: Int64;
  u: QWord;
  rec: TRec;
  i: LongInt;

procedure byref(var v: LongInt);
begin
  for v := 1 to 3 do ;      { E:4058 }
end;

procedure outer;
var
  k: LongInt;
  procedure inner;
  begin
    for k := 1 to 3 do ;    { E:4058 }
  end;
begin
  k := 0;
  inner;
end;

begin
  for q := 1 to 3 do ;      { E:4007 }
  for u := 3 downto 1 do ;  { E:4007 }
  for rec.f := 1 to 3 do ;  { E:4058@zvk E:4058@delphi }
  for i := 2147483648 to 2147483649 do ;  { E:3035 }
  byref(i);
  outer;
end.
