{ Division by zero in each of the eight forms of div and mod is run-time error 200 reported at
  the place of the division, the signed 32-bit ones both with a negative dividend and with one
  that is not (which takes the unsigned helpers' path). Each error runs the exit procedure, which checks the report and
  divides by zero in the next form: an error inside an exit procedure runs the rest of the
  chain again. The last one ends the program with exit code 200. }
program divzero_forms;
const
  names: array[1..10] of string[12] = ('longint div', 'longint mod', 'dword div', 'dword mod',
    'int64 div', 'int64 mod', 'qword div', 'qword mod', '7 div', '7 mod');
var
  form: LongInt;
  i32, z32: LongInt;
  u32, y32: LongWord;
  i64, z64: Int64;
  u64, y64: QWord;

procedure divide(which: LongInt);
begin
  case which of
    1: i32 := i32 div z32;
    2: i32 := i32 mod z32;
    3: u32 := u32 div y32;
    4: u32 := u32 mod y32;
    5: i64 := i64 div z64;
    6: i64 := i64 mod z64;
    7: u64 := u64 div y64;
    8: u64 := u64 mod y64;
    9: i32 := 7 div z32;
    10: i32 := 7 mod z32;
  end;
  WriteLn('not reached');
end;

{ Its code follows divide's: the errors must lie between the two. }
procedure after_divide;
begin
end;

procedure next_form;
var
  inside: Boolean;
begin
  inside := (PtrUInt(ErrorAddr) > PtrUInt(@divide)) and
            (PtrUInt(ErrorAddr) < PtrUInt(@after_divide));
  WriteLn(names[form], ': error ', ErrorCode, ', in divide ', inside);
  Inc(form);
  if form <= 10 then
  begin
    ExitProc := @next_form;
    divide(form);
  end;
end;

begin
  i32 := -7; u32 := 7; i64 := -7; u64 := 7;
  z32 := 0; y32 := 0;
  z64 := 0; y64 := 0;
  form := 1;
  ExitProc := @next_form;
  divide(form);
end.
