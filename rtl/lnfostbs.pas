{ Source lines for run-time error reports from the stabs of the program's own file (-gl with
  stabs): the unit installs the position routine of the system unit, which reads the .stab and
  .stabstr sections only when an address is to be shown. A program without them shows nothing. }
{$mode objzvk}
unit lnfostbs;

interface

implementation

uses
  lnfoelf;

{$R-}{$Q-}{$I-}{$S-}

const
  stab_entry_size = 12;
  N_UNDF = 0;
  N_FUN = 36;
  N_SLINE = 68;
  N_SO = 100;
  N_SOL = 132;

var
  { Kept out of the stack: a stack overflow is reported with little stack left. }
  exe: TExeFile;

{ The name of a routine's stab, "NAME:F...", up to its colon. }
function routine_name(const stab: ShortString): ShortString;
var
  i: LongInt;
begin
  i := Pos(':', stab);
  if i > 0 then
    routine_name := Copy(stab, 1, i - 1)
  else
    routine_name := stab;
end;

{ The line whose code holds `target`: the last line stab at or below it, within the routine and
  the unit that hold it. Each unit's strings count from its header stab's base. }
function stabs_position(addr: Pointer): ShortString;
var
  stabs, strings: TElfSection;
  ok, found: Boolean;
  target, pos, stop, strx, value, code_addr, base, next_base: LongWord;
  typ: Byte;
  line: Word;
  file_strx, func_strx, func_addr, unit_end: LongWord;
  best_addr, best_line, best_file, best_func, best_end: LongWord;
  best_unit, this_unit: LongInt;
begin
  stabs_position := '';
  if not open_own_executable(exe) then
    exit;
  if find_section(exe, '.stab', stabs) and find_section(exe, '.stabstr', strings) then
  begin
    target := PtrUInt(addr);
    ok := True;
    found := False;
    base := 0;
    next_base := 0;
    file_strx := 0;
    func_strx := 0;
    func_addr := 0;
    best_addr := 0;
    best_line := 0;
    best_file := 0;
    best_func := 0;
    best_end := 0;
    best_unit := -1;
    this_unit := 0;
    pos := stabs.offset;
    stop := stabs.offset + stabs.size - stabs.size mod stab_entry_size;
    while ok and (pos < stop) do
    begin
      strx := read_word32(exe, pos, ok);
      typ := read_byte(exe, pos + 4, ok);
      line := read_word16(exe, pos + 6, ok);
      value := read_word32(exe, pos + 8, ok);
      Inc(pos, stab_entry_size);
      case typ of
        N_UNDF:
          begin
            base := next_base;
            next_base := base + value;
            Inc(this_unit);
            func_addr := 0;
          end;
        N_SO:
          if strx = 0 then
          begin
            { The end of a unit's code. }
            unit_end := value;
            if found and (best_unit = this_unit) and (best_end = 0) then
              best_end := unit_end;
            func_addr := 0;
          end
          else
            file_strx := base + strx;
        N_SOL:
          file_strx := base + strx;
        N_FUN:
          { Constants are function stabs too, with the value 0. }
          if (strx <> 0) and (value <> 0) then
          begin
            func_strx := base + strx;
            func_addr := value;
          end;
        N_SLINE:
          begin
            { Inside a routine a line counts from the routine's start. }
            code_addr := value;
            if (func_addr <> 0) and (value < func_addr) then
              code_addr := func_addr + value;
            if (code_addr <= target) and (not found or (code_addr >= best_addr)) then
            begin
              found := True;
              best_addr := code_addr;
              best_line := line;
              best_file := file_strx;
              best_func := 0;
              if func_addr <> 0 then
                best_func := func_strx;
              best_unit := this_unit;
              best_end := 0;
            end;
          end;
      end;
    end;
    if found and ((best_end = 0) or (target < best_end)) and (best_file < strings.size) then
    begin
      ok := True;
      { Offset 0 of the strings is the empty string: no routine. }
      if best_func >= strings.size then
        best_func := 0;
      stabs_position := position_text(
        routine_name(read_cstring(exe, strings.offset + best_func, ok)), best_line,
        read_cstring(exe, strings.offset + best_file, ok));
      if not ok then
        stabs_position := '';
    end;
  end;
  close_executable(exe);
end;

initialization
  SourcePositionFunc := @stabs_position;
end.
