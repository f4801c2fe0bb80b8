{ The tests' system unit, until the run-time library exists: compiled with the system-unit
  switch, it gets the base types from the compiler and declares the types the compiler looks
  up in it, the few names that every program of the tests may use, and the helpers that Write,
  WriteLn and short-string concatenation expand to. Their bodies are empty: nothing here runs yet. }
unit system;

interface

type
  Integer = SmallInt;
  Cardinal = LongWord;
  PChar = ^Char;
  PByte = ^Byte;
  PLongInt = ^LongInt;
  { Read by the compiler when a module loads the system unit. }
  HRESULT = LongInt;

procedure zvk_shortstr_concat(var dest: OpenString; const a: ShortString; const b: ShortString);
  compilerproc;
function zvk_get_output: Pointer; compilerproc;
procedure zvk_write_text_sint(width: LongInt; var t; value: LongInt); compilerproc;
procedure zvk_write_text_char(width: LongInt; var t; value: Char); compilerproc;
procedure zvk_write_text_shortstr(width: LongInt; var t; const value: ShortString); compilerproc;
procedure zvk_write_text_pchar_as_array(width: LongInt; var t; const value: array of Char;
  zerobased: Boolean); compilerproc;
procedure zvk_write_end(var t); compilerproc;
procedure zvk_writeln_end(var t); compilerproc;

implementation

procedure zvk_shortstr_concat(var dest: OpenString; const a: ShortString; const b: ShortString);
begin
end;

function zvk_get_output: Pointer;
begin
  zvk_get_output := nil;
end;

procedure zvk_write_text_sint(width: LongInt; var t; value: LongInt);
begin
end;

procedure zvk_write_text_char(width: LongInt; var t; value: Char);
begin
end;

procedure zvk_write_text_shortstr(width: LongInt; var t; const value: ShortString);
begin
end;

procedure zvk_write_text_pchar_as_array(width: LongInt; var t; const value: array of Char;
  zerobased: Boolean);
begin
end;

procedure zvk_write_end(var t);
begin
end;

procedure zvk_writeln_end(var t);
begin
end;

end.
