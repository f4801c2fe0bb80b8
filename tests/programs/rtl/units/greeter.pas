{ A unit with initialisation and finalisation code, for the programs that test their order. }
unit greeter;

interface

procedure greet(const who: string);

implementation

procedure greet(const who: string);
begin
  WriteLn('hello, ', who);
end;

initialization
  WriteLn('greeter up');
finalization
  WriteLn('greeter down');
end.
