{ Bit-packed arrays and records holding arrays, sets, records and ordinals wider than 32 bits:
  those elements are laid out whole on bytes, the small ordinals between them bit by bit.
  Packed means bit-packed in this dialect. }
{$mode macpas}
program bitpackedcomposites;

type
  TTriple = array[0..2] of Byte;
  TFive = array[1..5] of Byte;
  TNibbles = packed array[0..3] of 0..15;
  TSmall = set of 0..7; { four bytes, as every small set }
  TWide = 0..1099511627775;
  TPair = record
    A: Byte;
    B: Word;
  end;
  TGrid = packed array[1..3] of TTriple;
  TFives = packed array[0..1] of TFive;
  TRows = packed array[1..3] of TNibbles;
  TPairs = packed array[0..2] of TPair;
  TWides = packed array[0..2] of TWide;
  TMixed = packed record
    Flag: Boolean;
    Small: TSmall;
    Low: 0..7;
    Bytes: TTriple;
    Mid: 0..3;
    Pair: TPair;
    Wide: TWide;
    High: 0..31;
  end;

var
  Grid: TGrid;
  Fives: TFives;
  Rows: TRows;
  Pairs: TPairs;
  Wides: TWides;
  M: TMixed;
  I, J: Integer;
  Sum: LongInt;

begin
  for I := 1 to 3 do
    for J := 0 to 2 do
      Grid[I][J] := I * 10 + J;
  Grid[1, 2] := 99;
  Grid[3][0] := Grid[2][1] + 1;
  for I := 1 to 3 do
    Write(Grid[I][0], ' ', Grid[I][1], ' ', Grid[I][2], '; ');
  WriteLn(SizeOf(Grid));

  for I := 0 to 1 do
    for J := 1 to 5 do
      Fives[I][J] := I * 5 + J;
  Sum := 0;
  for I := 0 to 1 do
    for J := 1 to 5 do
      Sum := Sum * 2 + Fives[I][J];
  WriteLn(Fives[1][5], ' ', Fives[0, 1], ' ', Sum, ' ', SizeOf(Fives));

  for I := 1 to 3 do
    for J := 0 to 3 do
      Rows[I][J] := (I * 4 + J) mod 16;
  for I := 1 to 3 do
  begin
    for J := 0 to 3 do
      Write(Rows[I][J], ' ');
    Write('; ');
  end;
  WriteLn(SizeOf(Rows));

  for I := 0 to 2 do
  begin
    Pairs[I].A := I + 1;
    Pairs[I].B := 1000 * (I + 1);
  end;
  WriteLn(Pairs[0].A, ' ', Pairs[2].B, ' ', Pairs[1].A + Pairs[1].B, ' ', SizeOf(Pairs));

  Wides[0] := 1099511627775;
  Wides[1] := 5;
  I := 2;
  Wides[I] := 4294967296;
  WriteLn(Wides[0], ' ', Wides[1], ' ', Wides[I], ' ', SizeOf(Wides));

  M.Flag := True;
  M.Small := [1, 6];
  M.Low := 5;
  M.Bytes[0] := 7;
  M.Bytes[2] := 9;
  M.Mid := 2;
  M.Pair.A := 200;
  M.Pair.B := 60000;
  M.Wide := 1099511627770;
  M.High := 17;
  M.Small := M.Small + [3];
  WriteLn(M.Flag, ' ', 1 in M.Small, ' ', 2 in M.Small, ' ', 3 in M.Small, ' ', M.Low, ' ',
          M.Bytes[0], ' ', M.Bytes[2], ' ', M.Mid, ' ', M.Pair.A, ' ', M.Pair.B, ' ',
          M.Wide, ' ', M.High, ' ', SizeOf(M));
end.
