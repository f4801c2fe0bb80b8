{ A packet log: conversions with Val and Str for Int64, QWord, Word and Real with error
  positions, field widths for Booleans, chars and strings, mixed Read from a text file, an
  untyped file with BlockWrite/BlockRead, Include/Exclude on sets of a subrange, set
  comparisons, and a dense and a sparse case over a Word. }
program packetlog;

type
  TPort = 0..63;
  TPorts = set of TPort;
  THeader = packed record
    Kind: Byte;
    Flags: Word;
    Seq: LongWord;
    Stamp: Int64;
  end;

function KindName(K: Word): string;
begin
  case K of
    0: KindName := 'nul';
    1: KindName := 'syn';
    2: KindName := 'ack';
    3: KindName := 'fin';
    4: KindName := 'rst';
    5: KindName := 'psh';
    6: KindName := 'urg';
    7: KindName := 'ece';
    80, 8080: KindName := 'http';
    443: KindName := 'https';
    1000..1999: KindName := 'user';
    65535: KindName := 'max';
  else
    KindName := '?';
  end;
end;

procedure ShowPorts(const P: TPorts);
var
  I: TPort;
begin
  Write('{');
  for I := Low(TPort) to High(TPort) do
    if I in P then Write(' ', I);
  Write(' }');
end;

var
  I64: Int64;
  Q: QWord;
  W: Word;
  R: Real;
  Code: Integer;
  S: string;
  T: Text;
  F: file;
  H, H2: array[1..3] of THeader;
  Got, K: Integer;
  Open, Closed: TPorts;
  Name: string[4];
  Ch: Char;
  L: LongInt;
begin
  Val('-9223372036854775808', I64, Code);
  WriteLn(I64, ' ', Code);
  Val('18446744073709551615', Q, Code);
  WriteLn(Q, ' ', Code);
  Val('6553x', W, Code);
  WriteLn('word code ', Code);
  Val('12a4', L, Code);
  WriteLn('longint code ', Code);
  Val('  42', L, Code);
  WriteLn(L, ' ', Code);
  Val('-3.75e1', R, Code);
  WriteLn(R:0:2, ' ', Code);
  Val('1.5x', R, Code);
  WriteLn('real code ', Code);
  Str(High(Int64), S);
  WriteLn(S, ' ', Length(S));
  Str(QWord(12345678901234567890), S);
  WriteLn(S);
  Str(-0.5:6:2, S);
  WriteLn('[', S, ']');
  WriteLn('[', True:6, '][', False:0, '][', 'x':3, '][', 'abc':5, '][', 'abc':2, ']');

  Assign(T, 'mixed.txt');
  Rewrite(T);
  WriteLn(T, '  123456789012 3.25 Z  -17');
  WriteLn(T, 'second');
  Close(T);
  Reset(T);
  Read(T, I64, R, Ch);
  Read(T, Ch, L);
  ReadLn(T);
  ReadLn(T, Name);
  WriteLn(I64 * 2, ' ', R * 2:0:1, ' [', Ch, '] [', Name, '] ', L, ' ', Eof(T));
  Close(T);
  Erase(T);

  for K := 1 to 3 do
    with H[K] do
    begin
      Kind := K;
      Flags := $100 * K + 1;
      Seq := LongWord(K) * 1000000000;
      Stamp := Int64(K) shl 40;
    end;
  Assign(F, 'packets.bin');
  Rewrite(F, 1);
  BlockWrite(F, H, SizeOf(H));
  WriteLn('size ', SizeOf(THeader), ' file ', FileSize(F));
  Close(F);
  Reset(F, SizeOf(THeader));
  FillChar(H2, SizeOf(H2), 0);
  BlockRead(F, H2, 3, Got);
  WriteLn('records ', Got, ' of ', FileSize(F));
  for K := 1 to Got do
    with H2[K] do
      WriteLn(Kind, ' ', Flags, ' ', Seq, ' ', Stamp, ' ', KindName(Kind));
  Close(F);
  Erase(F);

  Open := [];
  for K := 0 to 63 do
    if K mod 9 = 0 then Include(Open, K);
  Exclude(Open, 27);
  Include(Open, 63);
  Closed := [0..63] - Open;
  ShowPorts(Open);
  WriteLn;
  WriteLn(Open <= [0..63], ' ', Open >= [9, 18], ' ', Open * Closed = [], ' ', 27 in Closed,
    ' ', Open <> Closed);
  for W := 0 to 9 do Write(KindName(W), ' ');
  WriteLn;
  WriteLn(KindName(80), ' ', KindName(443), ' ', KindName(1500), ' ', KindName(2000), ' ',
    KindName(8080), ' ', KindName(65535), ' ', KindName(65534));
end.
