{ Three levels of nested routines: the innermost reads and writes the locals and parameters
  of its parent and grandparent (open arrays, var and const short strings and records,
  Int64 and Real values), recursion of a nested routine, and a nested function result used
  by the outer routine. }
program deepnest;

type
  TRange = record
    Lo, Hi: LongInt;
  end;

procedure Report(const Title: string; var Log: string; const A: array of LongInt;
  const R: TRange; Scale: Int64);
var
  Hits: Integer;
  Sum: Int64;
  Mean: Real;

  function Scan(From: Integer): Integer;
  var
    Found: Integer;

    procedure Note(I: Integer);
    begin
      Inc(Hits);
      Inc(Found);
      Sum := Sum + A[I] * Scale;
      if Length(Log) < 40 then
        Log := Log + Title[1] + Chr(Ord('0') + I mod 10);
    end;

    function Inside(V: LongInt): Boolean;
    begin
      Inside := (V >= R.Lo) and (V <= R.Hi);
    end;

  begin
    Found := 0;
    if From > High(A) then
    begin
      Scan := 0;
      Exit;
    end;
    if Inside(A[From]) then Note(From);
    Scan := Found + Scan(From + 1);
  end;

begin
  Hits := 0;
  Sum := 0;
  WriteLn(Title, ': ', Scan(0), ' in range, hits ', Hits, ', sum ', Sum);
  if Hits > 0 then
  begin
    Mean := Sum / Hits;
    WriteLn('  mean ', Mean:0:2, ' of ', Length(A), ' values, log ', Log);
  end;
end;

function Digits(N: LongInt): string;
var
  S: string;

  procedure Peel(M: LongInt);
  begin
    if M >= 10 then Peel(M div 10);
    S := S + Chr(Ord('0') + M mod 10);
    if (M >= 10) and (Length(S) mod 4 = 3) then S := S + ',';
  end;

begin
  S := '';
  Peel(N);
  Digits := S;
end;

var
  Values: array[1..9] of LongInt;
  R: TRange;
  Log: string;
  I: Integer;
begin
  for I := 1 to 9 do
    Values[I] := I * I - 10;
  R.Lo := 0;
  R.Hi := 40;
  Log := '';
  Report('squares', Log, Values, R, 3);
  R.Lo := -100;
  R.Hi := -5;
  Report('negatives', Log, Values, R, 1000000000000);
  Report('empty', Log, [], R, 1);
  Report('consts', Log, [-7, 8, -9], R, -2);
  WriteLn(Log);
  WriteLn(Digits(7), ' ', Digits(1234), ' ', Digits(1000000));
end.
