{ A grade book read from standard input: ReadLn of names and Read of numbers until Eof,
  an array of records sorted through procedural-type comparators, enumerations written by
  name and stepped with Succ/Pred, a histogram, typed constant tables and Int64 totals. }
program grades;

type
  TGrade = (gA, gB, gC, gD, gF);
  TStudent = record
    Name: string[20];
    Scores: array[1..4] of Integer;
    Total: Int64;
    Average: Real;
    Grade: TGrade;
  end;
  TCompare = function(const L, R: TStudent): Boolean;

const
  MaxStudents = 10;
  Cutoff: array[TGrade] of Integer = (90, 80, 70, 60, 0);
  Letter: array[TGrade] of Char = 'ABCDF';

var
  Book: array[1..MaxStudents] of TStudent;
  N: Integer;

function GradeOf(Avg: Real): TGrade;
var
  G: TGrade;
begin
  G := gA;
  while (G < gF) and (Avg < Cutoff[G]) do
    G := Succ(G);
  GradeOf := G;
end;

function ByTotal(const L, R: TStudent): Boolean;
begin
  ByTotal := (L.Total > R.Total) or ((L.Total = R.Total) and (L.Name < R.Name));
end;

function ByName(const L, R: TStudent): Boolean;
begin
  ByName := L.Name < R.Name;
end;

procedure Sort(Before: TCompare);
var
  I, J: Integer;
  T: TStudent;
begin
  for I := 2 to N do
  begin
    T := Book[I];
    J := I - 1;
    while (J >= 1) and Before(T, Book[J]) do
    begin
      Book[J + 1] := Book[J];
      Dec(J);
    end;
    Book[J + 1] := T;
  end;
end;

procedure ReadBook;
var
  K: Integer;
begin
  N := 0;
  while not Eof do
  begin
    Inc(N);
    with Book[N] do
    begin
      ReadLn(Name);
      Total := 0;
      for K := 1 to 4 do
      begin
        Read(Scores[K]);
        Total := Total + Scores[K];
      end;
      ReadLn;
      Average := Total / 4;
      Grade := GradeOf(Average);
    end;
  end;
end;

procedure Report(const Title: string);
var
  I, K: Integer;
begin
  WriteLn('== ', Title);
  for I := 1 to N do
    with Book[I] do
    begin
      Write(Name, '': 8 - Length(Name));
      for K := 1 to 4 do
        Write(Scores[K]: 4);
      WriteLn(Total: 5, Average: 7: 2, ' ', Letter[Grade], ' ', Ord(Grade));
    end;
end;

var
  Count: array[TGrade] of Integer;
  G: TGrade;
  I, K, Best: Integer;
  Sum: Int64;
begin
  ReadBook;
  Sort(@ByName);
  Report('by name');
  Sort(@ByTotal);
  Report('by total');
  for G := Low(TGrade) to High(TGrade) do
    Count[G] := 0;
  Sum := 0;
  for I := 1 to N do
  begin
    Inc(Count[Book[I].Grade]);
    Sum := Sum + Book[I].Total;
  end;
  for G := High(TGrade) downto Low(TGrade) do
  begin
    Write(Letter[G], ' ');
    for K := 1 to Count[G] do Write('*');
    WriteLn;
  end;
  WriteLn('class average ', Sum / (N * 4): 0: 3, ' of ', N, ' students');
  for K := 1 to 4 do
  begin
    Best := 1;
    for I := 2 to N do
      if Book[I].Scores[K] > Book[Best].Scores[K] then Best := I;
    Write('test ', K, ': ', Book[Best].Name, ' ');
  end;
  WriteLn;
  WriteLn(Ord(gC), ' ', Letter[Pred(gC)], ' ', Ord(Succ(gA)), ' ', Letter[Low(TGrade)], ' ', Letter[High(TGrade)]);
end.
