{ MODES: zvk delphi tp }
program files;
{ Text, typed and untyped files: Read and ReadLn of every kind of value from a text file, Eof,
  Eoln, SeekEof and SeekEoln, Reset, Rewrite and Append, typed files with Seek, FilePos,
  FileSize and Truncate, block transfers, and the I/O errors IOResult reports with I/O checks
  off. Each case prints its name and PASS or FAIL. }
type
  TLine = string[40];
  TRec = record
    id: LongInt;
    name: string[7];
    score: Double;
  end;

{$I checks.inc}

{ ---- text files ---- }

procedure writedata(var t: Text);
begin
  Assign(t, 'data.txt');
  Rewrite(t);
  WriteLn(t, 'first line');
  WriteLn(t, 12, ' ', -34, ' ', 5678901234);
  WriteLn(t, '  3.25 -1.5e2 7');
  WriteLn(t, 'xy4294967295 18446744073709551615');
  WriteLn(t);
  WriteLn(t, ' 255 65535 -128 ');
  Write(t, 'last');
  Close(t);
end;

procedure textreads;
var
  t: Text;
  s: TLine;
  i, j: LongInt;
  q: Int64;
  r1, r2: Double;
  r3: Single;
  c1, c2: Char;
  lw: LongWord;
  qw: QWord;
  b: Byte;
  w: Word;
  si: ShortInt;
  n: LongInt;
begin
  writedata(t);
  Reset(t);
  ReadLn(t, s);
  checkstr('readln string', s, 'first line');
  Read(t, i, j, q);
  checkint('read integers', i * 1000 + j, 11966);
  checkint('read int64', q, 5678901234);
  checkbool('eoln after the last number', Eoln(t));
  ReadLn(t);
  Read(t, r1, r2, r3);
  checkbool('read reals', (r1 = 3.25) and (r2 = -150) and (r3 = 7));
  ReadLn(t);
  Read(t, c1, c2, lw, qw);
  checkstr('read chars', c1 + c2, 'xy');
  checkint('read longword', lw, 4294967295);
  checkbool('read qword', qw = High(QWord));
  ReadLn(t);
  checkbool('eoln on an empty line', Eoln(t));
  ReadLn(t, s);
  checkstr('readln empty line', s, '');
  Read(t, b, w, si);
  checkint('read byte word shortint', b + w + si, 65662);
  checkbool('no eoln before a blank', not Eoln(t));
  checkbool('seekeoln over blanks', SeekEoln(t));
  ReadLn(t);
  checkbool('no eof before the last line', not Eof(t));
  Read(t, s);
  checkstr('read string without line end', s, 'last');
  checkbool('eoln at the end of the file', Eoln(t));
  checkbool('eof at the end of the file', Eof(t));
  Close(t);

  Append(t);
  WriteLn(t, 'appended');
  WriteLn(t, 'again');
  Close(t);
  Reset(t);
  n := 0;
  while not Eof(t) do
  begin
    ReadLn(t, s);
    Inc(n);
  end;
  Close(t);
  checkint('append adds to the last line', n, 8);
  checkstr('append last line', s, 'again');

  Rewrite(t);
  Write(t, 'x');
  Close(t);
  Reset(t);
  ReadLn(t, s);
  checkbool('rewrite truncates', (s = 'x') and Eof(t));
  Close(t);

  Rewrite(t);
  Close(t);
  Reset(t);
  checkbool('empty file eof and eoln', Eof(t) and Eoln(t));
  ReadLn(t, s);
  checkstr('readln at eof', s, '');
  Close(t);

  { Numbers are read across line ends and blank lines. }
  Rewrite(t);
  WriteLn(t, '1');
  WriteLn(t);
  WriteLn(t, '   2');
  Write(t, #9'3 4  ');
  Close(t);
  Reset(t);
  n := 0;
  while not SeekEof(t) do
  begin
    Read(t, i);
    n := n * 10 + i;
  end;
  checkint('read numbers across lines', n, 1234);
  Close(t);
  Erase(t);
end;

{$IFDEF ZVK_DELPHI}
procedure ansireads;
var
  t: Text;
  a: AnsiString;
begin
  Assign(t, 'ansi.txt');
  Rewrite(t);
  WriteLn(t, 'a line longer than forty characters, kept whole in an ansistring');
  Close(t);
  Reset(t);
  ReadLn(t, a);
  checkint('readln ansistring', Length(a), 64);
  Close(t);
  Erase(t);
end;
{$ENDIF}

{ ---- typed and untyped files ---- }

procedure makerec(var r: TRec; id: LongInt; const name: TLine; score: Double);
begin
  r.id := id;
  r.name := name;
  r.score := score;
end;

procedure typedfiles;
var
  tf: file of TRec;
  lf: file of LongInt;
  r, r2: TRec;
  i, v, sum: LongInt;
begin
  Assign(tf, 'recs.dat');
  Rewrite(tf);
  makerec(r, 10, 'ten', 0.25);
  Write(tf, r);
  makerec(r, 20, 'twenty', 0.5);
  makerec(r2, 30, 'thirty', 0.75);
  Write(tf, r, r2);
  checkint('typed file size', FileSize(tf) * 10 + FilePos(tf), 33);
  Seek(tf, 1);
  Read(tf, r);
  checkbool('typed seek and read', (r.id = 20) and (r.name = 'twenty') and (r.score = 0.5));
  checkint('typed file position', FilePos(tf), 2);
  Seek(tf, 0);
  makerec(r, 99, 'first', 1.5);
  Write(tf, r);
  checkint('typed overwrite keeps the size', FileSize(tf), 3);
  Close(tf);
  Reset(tf);
  Read(tf, r, r2);
  checkint('typed reset reads from the start', r.id * 100 + r2.id, 9920);
  Read(tf, r);
  checkbool('typed eof after the last record', Eof(tf) and (r.name = 'thirty'));
  Seek(tf, FileSize(tf));
  makerec(r, 40, 'forty', 2);
  Write(tf, r);
  checkint('typed write at the end', FileSize(tf), 4);
  Seek(tf, 2);
  Truncate(tf);
  checkint('typed truncate', FileSize(tf) * 10 + FilePos(tf), 22);
  Close(tf);
  Erase(tf);

  Assign(lf, 'longs.dat');
  Rewrite(lf);
  for i := 1 to 100 do
    Write(lf, i);
  Seek(lf, 49);
  Read(lf, v);
  checkint('file of longint seek', v, 50);
  Seek(lf, 0);
  sum := 0;
  while not Eof(lf) do
  begin
    Read(lf, v);
    sum := sum + v;
  end;
  checkint('file of longint read to the end', sum, 5050);
  Close(lf);
  Erase(lf);
end;

procedure untypedfiles;
var
  f: File;
  buf: array[0..19] of Byte;
  i, done: LongInt;
begin
  for i := 0 to 19 do
    buf[i] := i * 3;
  Assign(f, 'bytes.dat');
  Rewrite(f, 1);
  BlockWrite(f, buf, 10, done);
  checkint('blockwrite count', done, 10);
  Close(f);
  FillChar(buf, SizeOf(buf), 0);
  Reset(f, 1);
  checkint('untyped file size', FileSize(f), 10);
  BlockRead(f, buf, 20, done);
  checkint('blockread stops at the end', done * 100 + buf[9], 1027);
  Close(f);
  Reset(f, 5);
  checkint('untyped file size in records', FileSize(f), 2);
  Seek(f, 1);
  BlockRead(f, buf, 1, done);
  checkint('untyped seek by record', buf[0], 15);
  Close(f);
  Erase(f);
end;

{ ---- I/O errors with checks off ---- }

{$I-}
procedure ioerrors;
var
  t, t2: Text;
  lf: file of LongInt;
  i, code: LongInt;
  s: TLine;
begin
  Assign(t, 'missing.txt');
  Reset(t);
  code := IOResult;
  checkint('reset missing file', code, 2);
  code := IOResult;
  checkint('ioresult clears the error', code, 0);

  Close(t);
  code := IOResult;
  checkint('close a closed file', code, 103);

  Assign(t, 'bad.txt');
  Rewrite(t);
  WriteLn(t, 'abc 12');
  Close(t);
  Reset(t);
  Read(t, i);
  code := IOResult;
  checkint('read a bad number', code, 106);
  WriteLn(t, 'x');
  code := IOResult;
  checkint('write to a file open for input', code, 105);
  Close(t);
  Rewrite(t);
  ReadLn(t, s);
  code := IOResult;
  checkint('read from a file open for output', code, 104);
  Close(t);

  { While an error waits, later operations do nothing. }
  Assign(t, 'missing.txt');
  Reset(t);
  Assign(t2, 'skipped.txt');
  Rewrite(t2);
  code := IOResult;
  checkint('error waits until ioresult', code, 2);
  Reset(t2);
  code := IOResult;
  checkint('skipped rewrite made no file', code, 2);

  Erase(t);
  code := IOResult;
  checkint('erase a missing file', code, 2);

  Assign(t, 'bad.txt');
  Erase(t);
  code := IOResult;
  checkint('erase', code, 0);

  Assign(lf, 'empty.dat');
  Rewrite(lf);
  Close(lf);
  Reset(lf);
  Read(lf, i);
  code := IOResult;
  checkint('typed read past the end', code, 100);
  Close(lf);
  Erase(lf);
  code := IOResult;
  checkint('no error left', code, 0);
end;
{$I+}

begin
  failures := 0;
  textreads;
{$IFDEF ZVK_DELPHI}
  ansireads;
{$ENDIF}
  typedfiles;
  untypedfiles;
  ioerrors;
  if failures <> 0 then
    Halt(1);
end.
