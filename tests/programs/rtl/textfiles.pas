{ Text files: numbers and a line written, read back with Read and ReadLn, Eof, Append, counting
  lines, Erase, and I/O errors seen through IOResult with I/O checks off. }
program textfiles;
var
  f: Text;
  s: string;
  i, n, sum: LongInt;
begin
  Assign(f, 'numbers.txt');
  Rewrite(f);
  for i := 1 to 5 do
    WriteLn(f, i, ' ', i * i);
  WriteLn(f, 'end of data');
  Close(f);
  Reset(f);
  sum := 0;
  for i := 1 to 5 do
  begin
    Read(f, n);
    sum := sum + n;
    ReadLn(f, n);
    sum := sum + n;
  end;
  ReadLn(f, s);
  WriteLn(sum, ' ', s);
  WriteLn(Eof(f));
  Close(f);
  Append(f);
  WriteLn(f, 'appended');
  Close(f);
  Reset(f);
  n := 0;
  while not Eof(f) do
  begin
    ReadLn(f, s);
    Inc(n);
  end;
  Close(f);
  WriteLn(n, ' ', s);
  Erase(f);
{$I-}
  Reset(f);
  WriteLn(IOResult);
  Assign(f, 'no/such/dir/file.txt');
  Rewrite(f);
  WriteLn(IOResult);
  Close(f);
  WriteLn(IOResult);
  WriteLn(IOResult);
{$I+}
end.
