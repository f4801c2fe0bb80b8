{ A ledger kept in files: a text file written with Write/WriteLn and widths, read back line
  by line and number by number with Eof/Eoln/SeekEoln, then a typed file of records updated
  in place with Seek/FileSize/FilePos, appended to, and truncated. }
program fileledger;

type
  TEntry = record
    Id: LongInt;
    Account: string[8];
    Amount: LongInt;
    Cleared: Boolean;
  end;

var
  T: Text;
  F: file of TEntry;
  E: TEntry;
  Line: string;
  A, B, C, N, Total: LongInt;
  R: Real;
  Ch: Char;
  Lines, I: Integer;

procedure MakeEntry(AId: LongInt; const AAccount: string; AAmount: LongInt; var Rec: TEntry);
begin
  Rec.Id := AId;
  Rec.Account := AAccount;
  Rec.Amount := AAmount;
  Rec.Cleared := AAmount > 0;
end;

procedure ShowFile(var G: file of TEntry);
var
  Rec: TEntry;
begin
  Seek(G, 0);
  while not Eof(G) do
  begin
    Read(G, Rec);
    Write(Rec.Id, ':', Rec.Account, '=', Rec.Amount);
    if Rec.Cleared then Write('*');
    Write(' ');
  end;
  WriteLn('(', FileSize(G), ')');
end;

begin
  Assign(T, 'ledger.txt');
  Rewrite(T);
  WriteLn(T, 'LEDGER 2026');
  WriteLn(T, 10, ' ', 20, ' ', -5);
  WriteLn(T, 7:4, 8:4);
  WriteLn(T, 2.5:6:2, ' ', 'x');
  Write(T, 'no newline at end');
  Close(T);

  Reset(T);
  Lines := 0;
  while not Eof(T) do
  begin
    ReadLn(T, Line);
    Inc(Lines);
    WriteLn(Lines, ': [', Line, '] ', Length(Line));
  end;
  Close(T);

  Reset(T);
  ReadLn(T);
  Read(T, A, B, C);
  WriteLn('sum ', A + B + C, ' eoln ', Eoln(T));
  ReadLn(T);
  Total := 0;
  N := 0;
  while not SeekEoln(T) do
  begin
    Read(T, A);
    Total := Total + A;
    Inc(N);
  end;
  WriteLn('second line ', N, ' numbers, total ', Total);
  ReadLn(T);
  Read(T, R, Ch, Ch);
  WriteLn('real ', R:0:3, ' char ', Ch);
  ReadLn(T);
  Read(T, Ch);
  Write('first ', Ch, ' rest ');
  while not Eoln(T) do
  begin
    Read(T, Ch);
    if Ch = ' ' then Ch := '_';
    Write(Ch);
  end;
  WriteLn(' eof ', Eof(T));
  Close(T);

  Assign(T, 'ledger.txt');
  Append(T);
  WriteLn(T, '!');
  Close(T);
  Reset(T);
  Lines := 0;
  while not Eof(T) do
  begin
    ReadLn(T, Line);
    Inc(Lines);
  end;
  WriteLn('lines now ', Lines, ' last [', Line, ']');
  Close(T);
  Erase(T);

  Assign(F, 'ledger.dat');
  Rewrite(F);
  MakeEntry(1, 'cash', 500, E); Write(F, E);
  MakeEntry(2, 'rent', -350, E); Write(F, E);
  MakeEntry(3, 'salary', 2000, E); Write(F, E);
  MakeEntry(4, 'food', -120, E); Write(F, E);
  WriteLn('size ', FileSize(F), ' pos ', FilePos(F), ' rec ', SizeOf(TEntry));
  ShowFile(F);
  Seek(F, 1);
  Read(F, E);
  E.Amount := E.Amount - 50;
  E.Account := 'rent+tax';
  Seek(F, 1);
  Write(F, E);
  WriteLn('pos ', FilePos(F));
  Seek(F, FileSize(F));
  MakeEntry(5, 'overlong-name', 75, E);
  Write(F, E);
  Close(F);

  Reset(F);
  ShowFile(F);
  Total := 0;
  Seek(F, 0);
  for I := 1 to FileSize(F) do
  begin
    Read(F, E);
    Total := Total + E.Amount;
  end;
  WriteLn('balance ', Total);
  Seek(F, 2);
  Truncate(F);
  ShowFile(F);
  Close(F);
  Erase(F);
  {$I-}
  Reset(F);
  {$I+}
  I := IOResult;
  WriteLn('reopen ', I, ' ', IOResult);
end.
