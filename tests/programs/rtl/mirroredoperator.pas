{ A comparison declared only with its operands the other way round serves the mirrored
  comparison: r < i calls the routine for i > r, r >= i the one for i <= r. }
{$mode objzvk}
program mirroredoperator;

type
  TRec = record
    V: Integer;
  end;

operator > (I: Integer; R: TRec) B: Boolean;
begin
  Write('[', I, '>', R.V, ']');
  B := I > R.V;
end;

operator <= (I: Integer; R: TRec) B: Boolean;
begin
  Write('[', I, '<=', R.V, ']');
  B := I <= R.V;
end;

var
  R: TRec;
  I: Integer;

begin
  R.V := 5;
  I := 3;
  WriteLn(R < I);
  I := 7;
  WriteLn(R < I);
  WriteLn(I > R);
  WriteLn(R >= I);
  I := 5;
  WriteLn(R >= I);
end.
