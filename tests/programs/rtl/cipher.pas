{ Text transforms in Turbo Pascal mode: Caesar and Vigenere ciphers with case over char
  ranges, run-length encoding and decoding with Str and Val, letter statistics in an array
  indexed by char, sets of Byte and of Char, a writable typed constant as a call counter,
  repeat-until loops and string[N] results. }
program cipher;

{$mode tp}

type
  TLine = string[60];
  TCounts = array['a'..'z'] of Integer;

function Calls: Integer;
const
  Counter: Integer = 0;
begin
  Inc(Counter);
  Calls := Counter;
end;

function Shift(C: Char; K: Integer): Char;
begin
  case C of
    'a'..'z': Shift := Chr((Ord(C) - Ord('a') + K + 26) mod 26 + Ord('a'));
    'A'..'Z': Shift := Chr((Ord(C) - Ord('A') + K + 26) mod 26 + Ord('A'));
  else
    Shift := C;
  end;
end;

function Caesar(const S: TLine; K: Integer): TLine;
var
  I: Integer;
  R: TLine;
begin
  R := S;
  for I := 1 to Length(R) do
    R[I] := Shift(R[I], K);
  Caesar := R;
  Calls;
end;

function Vigenere(const S, Key: TLine; Decode: Boolean): TLine;
var
  I, J, K: Integer;
  R: TLine;
begin
  R := '';
  J := 0;
  for I := 1 to Length(S) do
    if UpCase(S[I]) in ['A'..'Z'] then
    begin
      K := Ord(UpCase(Key[J mod Length(Key) + 1])) - Ord('A');
      if Decode then K := -K;
      R := R + Shift(S[I], K);
      Inc(J);
    end
    else
      R := R + S[I];
  Vigenere := R;
  Calls;
end;

function RunLength(const S: TLine): TLine;
var
  I, N: Integer;
  R: TLine;
  Num: string[5];
begin
  R := '';
  I := 1;
  while I <= Length(S) do
  begin
    N := 1;
    while (I + N <= Length(S)) and (S[I + N] = S[I]) do Inc(N);
    if N > 2 then
    begin
      Str(N, Num);
      R := R + Num + S[I];
    end
    else if N = 2 then
      R := R + S[I] + S[I]
    else
      R := R + S[I];
    I := I + N;
  end;
  RunLength := R;
end;

function Expand(const S: TLine): TLine;
var
  I, N, Code: Integer;
  R: TLine;
  Num: string[5];
begin
  R := '';
  I := 1;
  repeat
    Num := '';
    while (I <= Length(S)) and (S[I] in ['0'..'9']) do
    begin
      Num := Num + S[I];
      Inc(I);
    end;
    if Num = '' then
      N := 1
    else
      Val(Num, N, Code);
    if I <= Length(S) then
      while N > 0 do
      begin
        R := R + S[I];
        Dec(N);
      end;
    Inc(I);
  until I > Length(S);
  Expand := R;
end;

procedure Stats(const S: TLine);
var
  Counts: TCounts;
  C: Char;
  Seen: set of Char;
  Lengths: set of Byte;
  I, Run, Best: Integer;
  BestC: Char;
begin
  FillChar(Counts, SizeOf(Counts), 0);
  Seen := [];
  Lengths := [];
  Run := 0;
  for I := 1 to Length(S) + 1 do
  begin
    if (I <= Length(S)) and (UpCase(S[I]) in ['A'..'Z']) then
    begin
      C := S[I];
      if C in ['A'..'Z'] then C := Chr(Ord(C) + 32);
      Inc(Counts[C]);
      Seen := Seen + [C];
      Inc(Run);
    end
    else
    begin
      if Run > 0 then Lengths := Lengths + [Run];
      Run := 0;
    end;
  end;
  Best := 0;
  BestC := '?';
  for C := 'a' to 'z' do
    if Counts[C] > Best then
    begin
      Best := Counts[C];
      BestC := C;
    end;
  Write('most ', BestC, '=', Best, ' missing ');
  for C := 'a' to 'z' do
    if not (C in Seen) then Write(C);
  Write(' word lengths');
  for I := 0 to 255 do
    if I in Lengths then Write(' ', I);
  WriteLn;
end;

var
  Plain, Coded: TLine;
  Long: string;
begin
  Plain := 'Attack at Dawn, meet by the old Oak tree!';
  Coded := Caesar(Plain, 3);
  WriteLn(Coded);
  WriteLn(Caesar(Coded, -3) = Plain, ' ', Caesar('xyz XYZ', 5));
  Coded := Vigenere(Plain, 'LEMON', False);
  WriteLn(Coded);
  WriteLn(Vigenere(Coded, 'LEMON', True));
  WriteLn(RunLength('aaabccddddde'), ' ', RunLength('abc'), ' ', RunLength('zzzzzzzzzzzz'));
  WriteLn(Expand('3ab2c5d'), ' ', Expand(RunLength('wwwwbbbxyyyyyyyyyy')), ' ', Expand('12q'));
  Stats(Plain);
  Stats('The quick brown fox jumps over the lazy dog');
  Long := Plain + ' ' + Plain;
  Coded := Long;
  WriteLn(Length(Long), ' ', Length(Coded), ' ', Coded[60], ' ', Copy(Coded, 55, 10));
  WriteLn('calls ', Calls);
end.
