{ Typed and untyped files: records written, sized, positioned, read back and overwritten;
  the same file read as bytes with BlockRead, then truncated and erased. }
program typedfiles;
type
  TRec = record
    id: LongInt;
    score: Double;
  end;
var
  f: file of TRec;
  r: TRec;
  u: file;
  buf: array[0..15] of Byte;
  i, done: LongInt;
begin
  Assign(f, 'recs.dat');
  Rewrite(f);
  for i := 1 to 4 do
  begin
    r.id := i;
    r.score := i * 1.5;
    Write(f, r);
  end;
  WriteLn(FileSize(f), ' ', FilePos(f));
  Seek(f, 2);
  Read(f, r);
  WriteLn(r.id, ' ', r.score:0:1);
  Seek(f, 1);
  r.id := 20;
  Write(f, r);
  Seek(f, 0);
  while not Eof(f) do
  begin
    Read(f, r);
    Write(' ', r.id);
  end;
  WriteLn;
  Close(f);
  Assign(u, 'recs.dat');
  Reset(u, 1);
  WriteLn(FileSize(u) div SizeOf(TRec));
  BlockRead(u, buf, 4, done);
  WriteLn(done, ' ', buf[0]);
  Seek(u, 0);
  Truncate(u);
  WriteLn(FileSize(u));
  Close(u);
  Erase(u);
end.
