{ Parameters of an enclosing routine read and written from a nested routine: short strings and
  records passed by const and var, open arrays, Int64, Real, sets and value records. }
program nestedparams;

type
  TPoint = record
    X, Y: LongInt;
  end;
  TLetters = set of 'a'..'z';

procedure Outer(const Line: string; var Buf: string; const P: TPoint; var Q: TPoint;
  const A: array of Integer; var Big: Int64; R: Real; S: TLetters; V: TPoint; Sh: string);
var
  Total: LongInt;

  procedure Inner;
  var
    I: Integer;
  begin
    Total := Length(Line) + Length(Buf) + Length(Sh);
    Buf := Buf + Copy(Line, 2, 2) + Sh[1];
    Q.X := P.X + V.Y;
    Q.Y := P.Y * 2;
    for I := 0 to High(A) do
      Total := Total + A[I];
    Big := Big * 3;
    WriteLn(Line, ' ', Buf, ' ', R:0:2, ' ', 'c' in S, ' ', 'q' in S, ' ', Total);
  end;

begin
  Total := 0;
  Inner;
  WriteLn(Q.X, ' ', Q.Y, ' ', Big, ' ', Total);
end;

var
  B: string;
  P, Q, V: TPoint;
  Big: Int64;
begin
  B := 'xy';
  P.X := 1; P.Y := 2;
  V.X := 30; V.Y := 40;
  Big := 5000000000;
  Outer('hello', B, P, Q, [10, 20, 30], Big, 1.5, ['a'..'d'], V, 'zed');
  WriteLn(B);
end.
