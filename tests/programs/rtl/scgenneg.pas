{ Negative integer literals in generic bodies keep their value when the body is specialised. }
{$mode objzvk}
program scgenneg;

type
  generic TBox<T> = class
    function Low: LongInt;
    function Scale(v: T): T;
  end;

  generic TPair<T> = class
    a: T;
    function Neg: LongInt;
  end;

function TBox.Low: LongInt;
begin
  Result := -2147483648;
end;

function TBox.Scale(v: T): T;
begin
  Result := v * -3 + -1;
end;

function TPair.Neg: LongInt;
begin
  Result := -a - -5;
end;

type
  TIntBox = specialize TBox<LongInt>;
  TIntPair = specialize TPair<LongInt>;

var
  b: TIntBox;
  p: TIntPair;
begin
  b := TIntBox.Create;
  WriteLn(b.Low, ' ', b.Scale(4));
  b.Free;
  p := TIntPair.Create;
  p.a := 2;
  WriteLn(p.Neg);
  p.Free;
end.
