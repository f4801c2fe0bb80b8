{ The typed-file routines are I/O-checked as the text-file ones are: under $I- each failure
  waits in IOResult; under the default $I+ a read past the end stops the program. A read
  into a subrange of the element type reads a whole element. }
program typedfilechecks;

var
  F: file of LongInt;
  V: LongInt;
  Small: 0..100;

{ Takes the pending code before writing: a text write would drop its output while one waits. }
procedure Report(const What: string);
var
  Code: LongInt;
begin
  Code := IOResult;
  WriteLn(What, ': ', Code);
end;

begin
  Assign(F, 'typedfilechecks.missing');
  {$I-}
  Reset(F);
  Report('reset missing');
  Assign(F, 'typedfilechecks.dat');
  Rewrite(F);
  Report('rewrite');
  V := 42;
  Write(F, V);
  Report('write');
  Reset(F);
  V := 0;
  Read(F, V);
  Report('read');
  WriteLn('value: ', V);
  Read(F, V);
  Report('read past the end');
  Close(F);
  Write(F, V);
  Report('write to a closed file');
  {$I+}
  Reset(F);
  Read(F, Small);
  WriteLn('read again: ', Small);
  Read(F, V);
  { Not reached: a text write would report the pending error too, Halt does not. }
  Halt(7);
end.
