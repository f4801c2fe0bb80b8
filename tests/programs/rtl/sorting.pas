{ Sorting a table of records with Int64 keys: a pseudo-random generator in QWord arithmetic,
  quicksort with nested partitioning over a var array, heapsort over an open array of
  LongInt, binary search, and checks that both orders agree; heavy register use at -O2. }
program sorting;

const
  Count = 200;

type
  TItem = record
    Key: Int64;
    Tag: string[6];
    Rank: Integer;
  end;
  TTable = array[1..Count] of TItem;

var
  Seed: QWord;

{$Q-}
function NextRandom: LongWord;
begin
  Seed := Seed * QWord(6364136223846793005) + QWord(1442695040888963407);
  NextRandom := LongWord(Seed shr 33);
end;
{$Q+}

procedure QuickSort(var T: TTable; Lo, Hi: Integer);
var
  I, J: Integer;

  procedure Swap(A, B: Integer);
  var
    X: TItem;
  begin
    X := T[A];
    T[A] := T[B];
    T[B] := X;
  end;

var
  Pivot: Int64;
begin
  while Lo < Hi do
  begin
    Pivot := T[(Lo + Hi) div 2].Key;
    I := Lo;
    J := Hi;
    repeat
      while T[I].Key < Pivot do Inc(I);
      while T[J].Key > Pivot do Dec(J);
      if I <= J then
      begin
        Swap(I, J);
        Inc(I);
        Dec(J);
      end;
    until I > J;
    if J - Lo < Hi - I then
    begin
      QuickSort(T, Lo, J);
      Lo := I;
    end
    else
    begin
      QuickSort(T, I, Hi);
      Hi := J;
    end;
  end;
end;

procedure HeapSort(var A: array of LongInt);
var
  N, I, T: LongInt;

  procedure Sift(Root, Last: LongInt);
  var
    Child, V: LongInt;
  begin
    V := A[Root];
    Child := 2 * Root + 1;
    while Child <= Last do
    begin
      if (Child < Last) and (A[Child + 1] > A[Child]) then Inc(Child);
      if A[Child] <= V then Break;
      A[Root] := A[Child];
      Root := Child;
      Child := 2 * Root + 1;
    end;
    A[Root] := V;
  end;

begin
  N := High(A);
  for I := N div 2 downto 0 do Sift(I, N);
  for I := N downto 1 do
  begin
    T := A[0]; A[0] := A[I]; A[I] := T;
    Sift(0, I - 1);
  end;
end;

function Find(const T: TTable; Key: Int64): Integer;
var
  Lo, Hi, Mid: Integer;
begin
  Lo := 1;
  Hi := Count;
  Find := 0;
  while Lo <= Hi do
  begin
    Mid := (Lo + Hi) div 2;
    if T[Mid].Key = Key then
    begin
      Find := Mid;
      Exit;
    end;
    if T[Mid].Key < Key then Lo := Mid + 1 else Hi := Mid - 1;
  end;
end;

var
  Table: TTable;
  Keys: array[0..Count - 1] of LongInt;
  I, Bad, Found: Integer;
  Sum: Int64;
  S: string[6];
begin
  Seed := 42;
  for I := 1 to Count do
    with Table[I] do
    begin
      Key := Int64(NextRandom mod 100000) * 1000 - 50000000;
      Str(I, S);
      Tag := 'item' + S;
      Rank := I;
      Keys[I - 1] := Key div 1000;
    end;
  QuickSort(Table, 1, Count);
  HeapSort(Keys);
  Bad := 0;
  Sum := 0;
  for I := 1 to Count do
  begin
    if Table[I].Key div 1000 <> Keys[I - 1] then Inc(Bad);
    if (I > 1) and (Table[I - 1].Key > Table[I].Key) then Inc(Bad);
    Sum := Sum + Table[I].Key;
  end;
  WriteLn('bad ', Bad);
  Found := 0;
  for I := 1 to Count do
    if Find(Table, Table[I].Key) > 0 then Inc(Found);
  WriteLn('found ', Found, ' missing ', Find(Table, 1), ' ', Find(Table, -50000001));
  WriteLn('sum ', Sum, ' checksum ', Sum mod 9973);
  WriteLn('min ', Keys[0], ' max ', Keys[Count - 1]);
end.
