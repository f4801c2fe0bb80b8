{ Read from a typed file into variables of a subrange of the element type: each element is
  read whole, then assigned, and a value outside the subrange stops the program under $R+. }
{$mode tp}
{$R+}
program typedreadsubrange;

type
  TDigit = 0..9;
  TColour = (Red, Green, Blue, Cyan);
  TWarm = Red..Green;

var
  F: file of Integer;
  C: file of TColour;
  D: TDigit;
  W: TWarm;
  Digits: array[1..2] of TDigit;
  I: Integer;

begin
  Assign(F, 'typedreadsubrange.dat');
  Rewrite(F);
  for I := 3 to 7 do
    Write(F, I);
  Reset(F);
  Read(F, D);
  WriteLn(D);
  Read(F, Digits[2], Digits[1]);
  WriteLn(Digits[1], ' ', Digits[2]);
  Close(F);

  Assign(C, 'typedreadsubrange.col');
  Rewrite(C);
  Write(C, Green, Cyan);
  Reset(C);
  Read(C, W);
  WriteLn(Ord(W));
  Close(C);

  Rewrite(F);
  I := 4;
  Write(F, I);
  I := 12;
  Write(F, I);
  Reset(F);
  Read(F, D);
  WriteLn(D);
  Read(F, D);
  WriteLn('not reached ', D);
end.
