{ Short-string text tools: splitting words, Copy/Pos/Delete/Insert, Str and Val with widths
  and error positions, string[N] truncation, upper-casing, reversing and a small
  search-and-replace, all in open-array and var-parameter routines. }
program wordtools;

type
  TWord = string[10];
  TWords = array[1..20] of TWord;

var
  Words: TWords;
  NWords: Integer;

procedure Split(const S: string; var W: array of TWord; var N: Integer);
var
  I, Start: Integer;
begin
  N := 0;
  I := 1;
  while I <= Length(S) do
  begin
    while (I <= Length(S)) and (S[I] = ' ') do Inc(I);
    Start := I;
    while (I <= Length(S)) and (S[I] <> ' ') do Inc(I);
    if I > Start then
    begin
      W[N] := Copy(S, Start, I - Start);
      Inc(N);
    end;
  end;
end;

function UpCaseStr(S: string): string;
var
  I: Integer;
begin
  for I := 1 to Length(S) do
    S[I] := UpCase(S[I]);
  UpCaseStr := S;
end;

function Reverse(const S: string): string;
var
  I: Integer;
  R: string;
begin
  R := '';
  for I := Length(S) downto 1 do
    R := R + S[I];
  Reverse := R;
end;

function ReplaceAll(S: string; const Old, New: string): string;
var
  P: Integer;
  Done: string;
begin
  Done := '';
  P := Pos(Old, S);
  while P > 0 do
  begin
    Done := Done + Copy(S, 1, P - 1) + New;
    Delete(S, 1, P + Length(Old) - 1);
    P := Pos(Old, S);
  end;
  ReplaceAll := Done + S;
end;

function Longest(const W: array of TWord): Integer;
var
  I, Best: Integer;
begin
  Best := 0;
  for I := 1 to High(W) do
    if Length(W[I]) > Length(W[Best]) then Best := I;
  Longest := Best;
end;

procedure SortWords(var W: array of TWord; N: Integer);
var
  I, J: Integer;
  T: TWord;
begin
  for I := 1 to N - 1 do
  begin
    T := W[I];
    J := I - 1;
    while (J >= 0) and (W[J] > T) do
    begin
      W[J + 1] := W[J];
      Dec(J);
    end;
    W[J + 1] := T;
  end;
end;

procedure ParseNumbers(const S: string);
var
  Parts: array[0..7] of TWord;
  N, I, Code: Integer;
  V: LongInt;
  R: Real;
  Sum: LongInt;
begin
  Split(S, Parts, N);
  Sum := 0;
  for I := 0 to N - 1 do
  begin
    Val(Parts[I], V, Code);
    if Code = 0 then
    begin
      Sum := Sum + V;
      Write(V, ' ');
    end
    else
    begin
      Val(Parts[I], R, Code);
      if Code = 0 then
        Write('r', R:0:2, ' ')
      else
        Write('bad@', Code, ' ');
    end;
  end;
  WriteLn('sum=', Sum);
end;

var
  S, T: string;
  Short: string[5];
  I, L: Integer;
  N: LongInt;
  Num: string[20];
begin
  S := '  the  quick brown fox jumps over the extraordinarily lazy dog ';
  Split(S, Words, NWords);
  WriteLn(NWords, ' words');
  for I := 1 to NWords do
    Write('<', Words[I], '>');
  WriteLn;
  L := Longest(Words);
  WriteLn('longest ', Words[L + 1], ' ', Length(Words[L + 1]));
  SortWords(Words, NWords);
  for I := 1 to NWords do
    Write(Words[I], ' ');
  WriteLn;
  T := 'Hello, World';
  WriteLn(UpCaseStr(T), ' ', Reverse(T), ' ', Length(T));
  WriteLn(Pos('World', T), ' ', Pos('world', T), ' ', Pos('l', T));
  Insert('big ', T, 8);
  WriteLn(T);
  Delete(T, 1, 7);
  WriteLn(T, '|', Copy(T, 5, 100), '|', Copy(T, 20, 3), '|');
  Short := T;
  WriteLn(Short, ' ', Length(Short));
  Short := 'ab';
  Short := Short + 'cdefgh';
  WriteLn(Short);
  WriteLn(ReplaceAll('one two one three one', 'one', '1'));
  WriteLn(ReplaceAll('aaaa', 'aa', 'b'), ' ', ReplaceAll('xyz', 'q', 'w'));
  N := -12345;
  Str(N, Num);
  WriteLn('[', Num, '] ', Length(Num));
  Str(N:10, Num);
  WriteLn('[', Num, ']');
  Str(3.14159:8:3, Num);
  WriteLn('[', Num, ']');
  Str(42:1, Num);
  Num := Num + '!' + Chr(Ord('A') + 2);
  WriteLn(Num);
  ParseNumbers('10 -20 3x 4.5 +7 $1F 1e2');
  T := '';
  for I := 1 to 5 do
    T := T + Chr(Ord('a') + I - 1) + Chr(Ord('0') + I);
  WriteLn(T, ' ', T[4], ' ', Ord(T[0]));
  S := 'abc';
  WriteLn(S = 'abc', ' ', S < 'abd', ' ', S > 'ab', ' ', 'Z' < 'a', ' ', S + S);
end.
