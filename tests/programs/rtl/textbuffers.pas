{ SetTextBuf with two and with three arguments: the text file then goes through the buffer
  given, here smaller and larger than the record's own, for writing and for reading, and for
  standard output with output pending. }
program textbuffers;

var
  t: Text;
  small: array[0..15] of Char;
  large: array[0..1023] of Char;
  outbuf: array[0..63] of Char;
  line: string;
  i, n: LongInt;
begin
  Assign(t, 'textbuffers.txt');
  SetTextBuf(t, small);
  Rewrite(t);
  for i := 1 to 40 do
    WriteLn(t, 'line ', i, ' of the file through a small buffer');
  Close(t);

  Assign(t, 'textbuffers.txt');
  SetTextBuf(t, large, SizeOf(large));
  Reset(t);
  n := 0;
  while not Eof(t) do
  begin
    ReadLn(t, line);
    Inc(n);
    if (n = 1) or (n = 40) then
      WriteLn(line);
  end;
  Close(t);
  WriteLn('lines ', n);

  Write('pending ');
  SetTextBuf(Output, outbuf, 16);
  WriteLn('then through a buffer of 16 bytes, in pieces');
  Erase(t);
end.
