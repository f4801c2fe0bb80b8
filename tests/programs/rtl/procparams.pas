{ Procedural parameters and variables: functions passed to a routine, a function variable
  and a procedure variable called, and Assigned. }
program procparams;
type
  TIntFunc = function(x: LongInt): LongInt;
  TShow = procedure(const s: string);
var
  f: TIntFunc;
  p: TShow;

function square(x: LongInt): LongInt;
begin
  square := x * x;
end;

function negate(x: LongInt): LongInt;
begin
  negate := -x;
end;

procedure apply(g: TIntFunc; const name: string);
var
  i: LongInt;
begin
  Write(name, ':');
  for i := 1 to 4 do
    Write(' ', g(i));
  WriteLn;
end;

procedure shout(const s: string);
begin
  WriteLn(s, '!');
end;

begin
  apply(@square, 'square');
  apply(@negate, 'negate');
  f := @square;
  WriteLn(f(12));
  p := @shout;
  p('hey');
  WriteLn(Assigned(f));
  f := nil;
  WriteLn(Assigned(f));
end.
