{ Number crunching: a loan table and statistics in real arithmetic written with :w:d,
  Trunc/Round/Frac/Int/Sqrt/Sin/Cos/Ln/Exp, Int64 and QWord factorials, Fibonacci and
  bit manipulation, gcd by recursion, and integer division and modulus with signs. }
program numbers;

type
  TSample = array[1..8] of Real;

const
  Data: TSample = (2.5, 4.0, 1.5, 8.0, 6.0, 3.0, 7.5, 3.5);

procedure Stats(const A: array of Real; var Mean, StdDev, Lo, Hi: Real);
var
  I: Integer;
  Sum, Sq: Real;
begin
  Sum := 0;
  Lo := A[0];
  Hi := A[0];
  for I := 0 to High(A) do
  begin
    Sum := Sum + A[I];
    if A[I] < Lo then Lo := A[I];
    if A[I] > Hi then Hi := A[I];
  end;
  Mean := Sum / Length(A);
  Sq := 0;
  for I := 0 to High(A) do
    Sq := Sq + Sqr(A[I] - Mean);
  StdDev := Sqrt(Sq / Length(A));
end;

procedure Loan(Principal, Rate: Real; Months: Integer);
var
  Payment, Balance, Interest: Real;
  M: Integer;
  Factor: Real;
begin
  Factor := Exp(Months * Ln(1 + Rate));
  Payment := Principal * Rate * Factor / (Factor - 1);
  WriteLn('payment ', Payment:10:2);
  Balance := Principal;
  for M := 1 to Months do
  begin
    Interest := Balance * Rate;
    Balance := Balance + Interest - Payment;
    if (M = 1) or (M = Months) then
      WriteLn(M:3, Interest:9:2, Round(Balance * 100):8);
  end;
end;

function Fact(N: Integer): Int64;
begin
  if N <= 1 then Fact := 1 else Fact := N * Fact(N - 1);
end;

function FactQ(N: Integer): QWord;
var
  I: Integer;
begin
  FactQ := 1;
  for I := 2 to N do
    FactQ := FactQ * QWord(I);
end;

function Gcd(A, B: Int64): Int64;
begin
  if B = 0 then Gcd := A else Gcd := Gcd(B, A mod B);
end;

function PopCount(Q: QWord): Integer;
var
  N: Integer;
begin
  N := 0;
  while Q <> 0 do
  begin
    Inc(N, Ord(Q and 1));
    Q := Q shr 1;
  end;
  PopCount := N;
end;

var
  Mean, Dev, MinV, MaxV, X: Real;
  I: Integer;
  A, B, F1, F2, T: Int64;
  Q: QWord;
  L: LongInt;
begin
  Stats(Data, Mean, Dev, MinV, MaxV);
  WriteLn('mean ', Mean:0:3, ' dev ', Dev:0:3, ' lo ', MinV:4:1, ' hi ', MaxV:4:1);
  Loan(1000, 0.01, 12);
  X := 2.75;
  WriteLn(Trunc(X), ' ', Round(X), ' ', Trunc(-X), ' ', Round(-X), ' ', Round(2.5), ' ',
    Round(3.5), ' ', Frac(X):0:2, ' ', Int(-X):0:1);
  WriteLn(Sqrt(2):0:6, ' ', Sin(0):0:3, ' ', Cos(0):0:3, ' ', Ln(Exp(1)):0:4, ' ',
    Sin(Pi / 6):0:4, ' ', Abs(-3.25):0:2, ' ', Sqr(1.5):0:2);
  WriteLn(1 / 3:12:8, '|', -1234.5:10:1, '|', 0.005:0:2, '|', 99.995:0:1, '|', 7:5, '|');
  for I := 15 to 20 do
    Write(Fact(I) mod 1000000007, ' ');
  WriteLn;
  WriteLn(Fact(20), ' ', FactQ(20), ' ', FactQ(20) * 7);
  F1 := 0; F2 := 1;
  for I := 2 to 90 do
  begin
    T := F1 + F2;
    F1 := F2;
    F2 := T;
  end;
  WriteLn('fib90 ', F2);
  A := 1234567890123;
  B := 9876543210;
  WriteLn(Gcd(A, B), ' ', A div B, ' ', A mod B, ' ', -A div B, ' ', -A mod B);
  WriteLn(A * 1000 + 7, ' ', High(Int64), ' ', Low(Int64) + 1);
  Q := High(QWord);
  WriteLn(Q, ' ', Q div 3, ' ', Q shr 60, ' ', PopCount(Q), ' ', PopCount($F0F0));
  Q := QWord(1) shl 63;
  WriteLn(Q, ' ', Q > QWord(High(Int64)), ' ', Int64(Q) < 0);
  L := -17;
  WriteLn(L div 5, ' ', L mod 5, ' ', 17 div -5, ' ', 17 mod -5, ' ', L shr 28, ' ', L and $FF);
  WriteLn(Odd(L), ' ', Abs(L), ' ', Sqr(L), ' ', Hi(Word($1234)), ' ', Lo(Word($1234)));
end.
