{ BlockRead and BlockWrite report the count transferred in a Word or an Integer as well as in
  a LongInt; a short read reports what was there. }
program blockcounts;

var
  F: file;
  Data: array[0..9] of Byte;
  W: Word;
  I: Integer;
  L: LongInt;
begin
  for L := 0 to 9 do Data[L] := L * 3;
  Assign(F, 'counts.bin');
  Rewrite(F, 2);
  BlockWrite(F, Data, Word(3), W);
  BlockWrite(F, Data[6], 2, I);
  WriteLn(W, ' ', I, ' ', FileSize(F));
  Close(F);
  Reset(F, 2);
  FillChar(Data, SizeOf(Data), 0);
  BlockRead(F, Data, 4, I);
  BlockRead(F, Data[8], Word(4), W);
  WriteLn(I, ' ', W, ' ', Data[1], ' ', Data[7], ' ', Data[8], ' ', Data[9]);
  Close(F);
  Erase(F);
end.
