{ Set constructors with several ranges and elements of integer variables, whatever their
  integer types. }
program setranges;

var
  I, J, K, L: Integer;
  B1, B2: Byte;
  W: Word;
  S: set of Byte;
  Ch: set of Char;
  C1, C2: Char;

procedure Show(const T: string);
var
  N: Integer;
begin
  Write(T, ':');
  for N := 0 to 255 do
    if N in S then Write(' ', N);
  WriteLn;
end;

begin
  I := 1; J := 3; K := 10; L := 12;
  S := [I..J, K..L];
  Show('two ranges');
  B1 := 20; B2 := 22; W := 30;
  S := [I..J, B1..B2, W, K..L, 200];
  Show('mixed');
  S := [K..L, 5, I..I];
  Show('after a constant');
  C1 := 'a'; C2 := 'c';
  Ch := [C1..C2, 'x'..'y'];
  for C1 := 'a' to 'z' do
    if C1 in Ch then Write(C1);
  WriteLn;
end.
