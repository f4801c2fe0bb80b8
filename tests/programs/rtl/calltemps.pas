{ Call results of managed types kept in temporaries inside routines with managed locals: the
  temporaries start empty whatever the stack held before, and a managed result is released when
  an exception leaves the function. }
{$mode objzvk}
program calltemps;

type
  EStop = class(TObject)
  end;

{ Leaves non-zero bytes where the next routine's frame will lie. }
procedure Dirty;
var
  junk: array[0..255] of Byte;
begin
  FillChar(junk, SizeOf(junk), $A5);
  if junk[0] = 0 then
    writeln('unexpected');
end;

function Narrow(const s: AnsiString): AnsiString;
var
  w: WideString;
begin
  w := s;
  w := w + '!';
  Result := w;
end;

function Failing(const s: AnsiString): AnsiString;
var
  w: WideString;
begin
  w := s;
  Result := w;
  raise EStop.Create;
end;

var
  i: LongInt;
  a: AnsiString;

begin
  for i := 1 to 3 do
  begin
    Dirty;
    a := Narrow('pass');
    writeln(a, ' ', i);
  end;
  Dirty;
  try
    a := Failing('lost');
  except
    on EStop do
      writeln('caught, kept ', a);
  end;
end.
