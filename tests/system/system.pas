{ The tests' system unit, until the run-time library exists: compiled with the system-unit
  switch, it gets the base types from the compiler and declares the types the compiler looks
  up in it, the few names that every program of the tests may use, and the helpers that Write,
  WriteLn and short-string concatenation expand to (empty bodies: they print nothing) and the
  operator helpers, which the runnable programs' stub provides. }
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
  { The size of an exception frame's jump buffer: the callee-saved registers r4-r11, sp and
    lr, and room for the run time's own words. }
  JMP_BUF = array[0..11] of LongInt;
  { The small set that set helpers take. }
  ZVK_SMALL_SET = set of 0..31;

{ Run-time helpers of the operators and conversions that the code generator leaves to calls;
  the runnable programs get their code from tests/programs/stub/start_ops.s. }
function zvk_div_longint(n, z: LongInt): LongInt; compilerproc;
function zvk_mod_longint(n, z: LongInt): LongInt; compilerproc;
function zvk_div_dword(n, z: LongWord): LongWord; compilerproc;
function zvk_mod_dword(n, z: LongWord): LongWord; compilerproc;
function zvk_div_int64(n, z: Int64): Int64; compilerproc;
function zvk_mod_int64(n, z: Int64): Int64; compilerproc;
function zvk_div_qword(n, z: QWord): QWord; compilerproc;
function zvk_mod_qword(n, z: QWord): QWord; compilerproc;
function zvk_mul_int64(f1, f2: Int64; checkoverflow: Boolean): Int64; compilerproc;
function zvk_mul_qword(f1, f2: QWord; checkoverflow: Boolean): QWord; compilerproc;
function zvk_shl_int64(value: Int64; shift: LongInt): Int64; compilerproc;
function zvk_shr_int64(value: Int64; shift: LongInt): Int64; compilerproc;
function zvk_int64_to_double(i: Int64): Double; compilerproc;
function zvk_qword_to_double(q: QWord): Double; compilerproc;
function zvk_shortstr_compare(const left, right: ShortString): LongInt; compilerproc;
{ Releases an ansistring; every module with an ansistring variable names it. }
procedure zvk_ansistr_decr_ref(var s: Pointer); compilerproc;

procedure zvk_shortstr_concat(var dest: OpenString; const a: ShortString; const b: ShortString);
  compilerproc;
function zvk_shortstr_to_shortstr(len: LongInt; const source: ShortString): ShortString;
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

function zvk_div_longint(n, z: LongInt): LongInt; external name 'zvk_div_longint';
function zvk_mod_longint(n, z: LongInt): LongInt; external name 'zvk_mod_longint';
function zvk_div_dword(n, z: LongWord): LongWord; external name 'zvk_div_dword';
function zvk_mod_dword(n, z: LongWord): LongWord; external name 'zvk_mod_dword';
function zvk_div_int64(n, z: Int64): Int64; external name 'zvk_div_int64';
function zvk_mod_int64(n, z: Int64): Int64; external name 'zvk_mod_int64';
function zvk_div_qword(n, z: QWord): QWord; external name 'zvk_div_qword';
function zvk_mod_qword(n, z: QWord): QWord; external name 'zvk_mod_qword';
function zvk_mul_int64(f1, f2: Int64; checkoverflow: Boolean): Int64; external name 'zvk_mul_int64';
function zvk_mul_qword(f1, f2: QWord; checkoverflow: Boolean): QWord; external name 'zvk_mul_qword';
function zvk_shl_int64(value: Int64; shift: LongInt): Int64; external name 'zvk_shl_int64';
function zvk_shr_int64(value: Int64; shift: LongInt): Int64; external name 'zvk_shr_int64';
function zvk_int64_to_double(i: Int64): Double; external name 'zvk_int64_to_double';
function zvk_qword_to_double(q: QWord): Double; external name 'zvk_qword_to_double';
function zvk_shortstr_compare(const left, right: ShortString): LongInt;
  external name 'zvk_shortstr_compare';
procedure zvk_ansistr_decr_ref(var s: Pointer); external name 'zvk_ansistr_decr_ref';

procedure zvk_shortstr_concat(var dest: OpenString; const a: ShortString; const b: ShortString);
begin
end;

function zvk_shortstr_to_shortstr(len: LongInt; const source: ShortString): ShortString;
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
