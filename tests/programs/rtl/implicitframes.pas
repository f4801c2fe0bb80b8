{ An exception leaving routines whose managed value parameter and local need the implicit
  finally frame: each frame releases its strings on the way out and the handler outside
  still catches it; a routine that ends normally releases them too. }
{$mode objzvk}
program implicitframes;

type
  EStop = class(TObject)
  end;

procedure Inner(s: AnsiString; stop: Boolean);
var
  t: AnsiString;
begin
  t := s + '-inner';
  WriteLn(t);
  if stop then
    raise EStop.Create;
end;

procedure Outer(s: AnsiString; stop: Boolean);
var
  u: AnsiString;
begin
  u := s + '-outer';
  Inner(u, stop);
  WriteLn('after inner ', u);
end;

begin
  Outer('calm', False);
  try
    Outer('storm', True);
    WriteLn('not reached');
  except
    on e: EStop do WriteLn('caught ', e.ClassName);
  end;
  WriteLn('done');
end.
