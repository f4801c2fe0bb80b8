{ Linear algebra on small fixed matrices: two-dimensional arrays passed by value (copied),
  by var and by const, functions returning records and arrays used in expressions, complex
  numbers as records, with over two records at once, Int64 determinants by recursive
  expansion, and procedural variables chosen at run time. }
program matrix;

const
  N = 3;

type
  TMatrix = array[1..N, 1..N] of LongInt;
  TVector = array[1..N] of LongInt;
  TComplex = record
    Re, Im: Real;
  end;
  TBinOp = function(A, B: LongInt): LongInt;
  TGrid = array[0..3, 0..3] of Int64;

function Add(A, B: LongInt): LongInt;
begin
  Add := A + B;
end;

function Mul(A, B: LongInt): LongInt;
begin
  Mul := A * B;
end;

function Combine(const A, B: TMatrix; Op: TBinOp): TMatrix;
var
  I, J: Integer;
  R: TMatrix;
begin
  for I := 1 to N do
    for J := 1 to N do
      R[I, J] := Op(A[I, J], B[I, J]);
  Combine := R;
end;

function Product(const A, B: TMatrix): TMatrix;
var
  I, J, K: Integer;
begin
  for I := 1 to N do
    for J := 1 to N do
    begin
      Product[I, J] := 0;
      for K := 1 to N do
        Product[I, J] := Product[I, J] + A[I, K] * B[K, J];
    end;
end;

procedure Transpose(var M: TMatrix);
var
  I, J: Integer;
  T: LongInt;
begin
  for I := 1 to N do
    for J := I + 1 to N do
    begin
      T := M[I, J];
      M[I, J] := M[J, I];
      M[J, I] := T;
    end;
end;

function TraceOfCopy(M: TMatrix): LongInt;
var
  I: Integer;
begin
  TraceOfCopy := 0;
  for I := 1 to N do
  begin
    TraceOfCopy := TraceOfCopy + M[I, I];
    M[I, I] := 0;
  end;
end;

function Apply(const M: TMatrix; const V: TVector): TVector;
var
  I, J: Integer;
begin
  for I := 1 to N do
  begin
    Apply[I] := 0;
    for J := 1 to N do
      Apply[I] := Apply[I] + M[I, J] * V[J];
  end;
end;

function Det(const G: TGrid; Size: Integer): Int64;
var
  Sub: TGrid;
  Col, I, J, SJ: Integer;
  Sign, Sum: Int64;
begin
  if Size = 1 then
  begin
    Det := G[0, 0];
    Exit;
  end;
  Sum := 0;
  Sign := 1;
  for Col := 0 to Size - 1 do
  begin
    for I := 1 to Size - 1 do
    begin
      SJ := 0;
      for J := 0 to Size - 1 do
        if J <> Col then
        begin
          Sub[I - 1, SJ] := G[I, J];
          Inc(SJ);
        end;
    end;
    Sum := Sum + Sign * G[0, Col] * Det(Sub, Size - 1);
    Sign := -Sign;
  end;
  Det := Sum;
end;

function Cx(Re, Im: Real): TComplex;
begin
  Cx.Re := Re;
  Cx.Im := Im;
end;

function CMul(const A, B: TComplex): TComplex;
begin
  CMul.Re := A.Re * B.Re - A.Im * B.Im;
  CMul.Im := A.Re * B.Im + A.Im * B.Re;
end;

procedure Show(const M: TMatrix);
var
  I, J: Integer;
begin
  for I := 1 to N do
  begin
    for J := 1 to N do
      Write(M[I, J]: 5);
    WriteLn;
  end;
end;

var
  A, B, C: TMatrix;
  V, W: TVector;
  I, J: Integer;
  Op: TBinOp;
  G: TGrid;
  Z, Z2: TComplex;
begin
  for I := 1 to N do
    for J := 1 to N do
    begin
      A[I, J] := I * 10 + J;
      B[I, J] := Ord(I = J) * 2 + Ord(J = N);
    end;
  Show(A);
  Show(B);
  for I := 1 to 2 do
  begin
    if I = 1 then Op := @Add else Op := @Mul;
    C := Combine(A, B, Op);
    Show(C);
  end;
  C := Product(A, B);
  Show(C);
  Transpose(C);
  WriteLn(C[1, 3], ' ', C[3, 1], ' ', TraceOfCopy(C), ' ', C[2, 2]);
  V[1] := 1; V[2] := -1; V[3] := 2;
  W := Apply(A, V);
  WriteLn(W[1], ' ', W[2], ' ', W[3], ' ', Apply(B, W)[3]);
  WriteLn(Product(A, A)[2, 3]);
  for I := 0 to 3 do
    for J := 0 to 3 do
      G[I, J] := (I + 1) * (J + 2) mod 7 + Ord(I = J) * 1000;
  WriteLn(Det(G, 1), ' ', Det(G, 2), ' ', Det(G, 4));
  Z := Cx(1, 2);
  Z2 := CMul(Z, Cx(3, -1));
  with Z, Z2 do
    WriteLn(Re:0:1, ' ', Im:0:1);
  WriteLn(Z.Re:0:1, ' ', CMul(Z2, Z2).Im:0:1, ' ', CMul(Cx(0, 1), Cx(0, 1)).Re:0:1);
end.
