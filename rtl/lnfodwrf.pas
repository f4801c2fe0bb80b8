{ Source lines for run-time error reports from the DWARF line programs of the program's own file
  (-gl with DWARF): the unit installs the position routine of the system unit, which runs the
  line-number programs of .debug_line (versions 2 and 3) only when an address is to be shown. A
  program without them shows nothing. }
{$mode objzvk}
unit lnfodwrf;

interface

implementation

uses
  lnfoelf;

{$R-}{$Q-}{$I-}{$S-}

const
  DW_LNS_copy = 1;
  DW_LNS_advance_pc = 2;
  DW_LNS_advance_line = 3;
  DW_LNS_set_file = 4;
  DW_LNS_set_column = 5;
  DW_LNS_negate_stmt = 6;
  DW_LNS_set_basic_block = 7;
  DW_LNS_const_add_pc = 8;
  DW_LNS_fixed_advance_pc = 9;
  DW_LNE_end_sequence = 1;
  DW_LNE_set_address = 2;

type
  { A line-number program being read: where it is and where its unit ends. }
  TProgramReader = record
    pos, stop: LongWord;
    ok: Boolean;
  end;

  { The registers of the line state machine that a row keeps. }
  TLineRow = record
    address, file_index, line: LongWord;
  end;

var
  { Kept out of the stack: a stack overflow is reported with little stack left. }
  exe: TExeFile;

function next_byte(var r: TProgramReader): Byte;
begin
  next_byte := 0;
  if r.pos >= r.stop then
    r.ok := False
  else
  begin
    next_byte := read_byte(exe, r.pos, r.ok);
    Inc(r.pos);
  end;
end;

{ The bits of a LEB128 number, beyond the 32nd dropped; `shift` ends as the count of bits read
  and the result is the last byte. }
function next_leb_bits(var r: TProgramReader; var v: LongWord; var shift: LongInt): Byte;
var
  b: Byte;
begin
  v := 0;
  shift := 0;
  repeat
    b := next_byte(r);
    if shift < 32 then
      v := v or (LongWord(b and $7F) shl shift);
    Inc(shift, 7);
  until (b and $80 = 0) or not r.ok;
  next_leb_bits := b;
end;

function next_uleb(var r: TProgramReader): LongWord;
var
  v: LongWord;
  shift: LongInt;
begin
  next_leb_bits(r, v, shift);
  next_uleb := v;
end;

function next_sleb(var r: TProgramReader): LongInt;
var
  v: LongWord;
  shift: LongInt;
begin
  { The sign is bit 6 of the last byte. }
  if (next_leb_bits(r, v, shift) and $40 <> 0) and (shift < 32) then
    v := v or (LongWord($FFFFFFFF) shl shift);
  next_sleb := LongInt(v);
end;

procedure skip_cstring(var r: TProgramReader);
begin
  while (next_byte(r) <> 0) and r.ok do
    ;
end;

{ The name of entry `index` (from 1) of the file table at `pos`, '' when there is none. }
function file_name(pos, stop, index: LongWord): ShortString;
var
  r: TProgramReader;
  n: LongWord;
  name: ShortString;
begin
  file_name := '';
  r.pos := pos;
  r.stop := stop;
  r.ok := True;
  n := 0;
  while r.ok do
  begin
    name := read_cstring(exe, r.pos, r.ok);
    if (name = '') or not r.ok then
      exit;
    Inc(n);
    if n = index then
    begin
      file_name := name;
      exit;
    end;
    skip_cstring(r);
    next_uleb(r);
    next_uleb(r);
    next_uleb(r);
  end;
end;

{ Runs the line program of the unit at `r.pos` up to its end and keeps in `found` the row whose
  range holds `target`; true when one does. `files` is the start of the unit's file table. }
function run_unit(var r: TProgramReader; target: LongWord; var found: TLineRow;
                  var files: LongWord): Boolean;
var
  version, header_length, program_start, opcode_lengths, min_length, line_range, opcode_base,
    op, len, ext_start, sub, i, adjusted: LongWord;
  line_base: LongInt;
  row, prev: TLineRow;
  have_prev, emit, ends: Boolean;
begin
  run_unit := False;
  version := next_byte(r) or (LongWord(next_byte(r)) shl 8);
  if not r.ok or (version < 2) or (version > 3) then
    exit;
  header_length := next_byte(r) or (LongWord(next_byte(r)) shl 8) or
                   (LongWord(next_byte(r)) shl 16) or (LongWord(next_byte(r)) shl 24);
  if not r.ok or (header_length > r.stop - r.pos) then
    exit;
  program_start := r.pos + header_length;
  min_length := next_byte(r);
  next_byte(r);
  line_base := ShortInt(next_byte(r));
  line_range := next_byte(r);
  opcode_base := next_byte(r);
  if not r.ok or (line_range = 0) or (opcode_base = 0) then
    exit;
  opcode_lengths := r.pos;
  r.pos := r.pos + opcode_base - 1;
  { The include directories, then the file table. }
  while (next_byte(r) <> 0) and r.ok do
    skip_cstring(r);
  files := r.pos;
  if not r.ok or (r.pos > program_start) then
    exit;

  r.pos := program_start;
  have_prev := False;
  row.address := 0;
  row.file_index := 1;
  row.line := 1;
  prev := row;
  while r.ok and (r.pos < r.stop) do
  begin
    emit := False;
    ends := False;
    op := next_byte(r);
    if op >= opcode_base then
    begin
      adjusted := op - opcode_base;
      row.address := row.address + (adjusted div line_range) * min_length;
      row.line := LongWord(LongInt(row.line) + line_base + LongInt(adjusted mod line_range));
      emit := True;
    end
    else
      case op of
        0:
          begin
            len := next_uleb(r);
            ext_start := r.pos;
            if len > r.stop - r.pos then
              r.ok := False
            else if len > 0 then
            begin
              sub := next_byte(r);
              if sub = DW_LNE_end_sequence then
              begin
                emit := True;
                ends := True;
              end
              else if (sub = DW_LNE_set_address) and (len = 5) then
                row.address := next_byte(r) or (LongWord(next_byte(r)) shl 8) or
                               (LongWord(next_byte(r)) shl 16) or (LongWord(next_byte(r)) shl 24);
            end;
            r.pos := ext_start + len;
          end;
        DW_LNS_copy:
          emit := True;
        DW_LNS_advance_pc:
          row.address := row.address + next_uleb(r) * min_length;
        DW_LNS_advance_line:
          row.line := LongWord(LongInt(row.line) + next_sleb(r));
        DW_LNS_set_file:
          row.file_index := next_uleb(r);
        DW_LNS_const_add_pc:
          row.address := row.address + ((255 - opcode_base) div line_range) * min_length;
        DW_LNS_fixed_advance_pc:
          row.address := row.address + (next_byte(r) or (LongWord(next_byte(r)) shl 8));
        DW_LNS_set_column:
          next_uleb(r);
        DW_LNS_negate_stmt, DW_LNS_set_basic_block:
          ;
      else
        { An opcode this reader does not know: skip the operands the header gives it. }
        i := read_byte(exe, opcode_lengths + op - 1, r.ok);
        while (i > 0) and r.ok do
        begin
          next_uleb(r);
          Dec(i);
        end;
      end;
    if emit then
    begin
      { A row's range runs up to the next row's address. }
      if have_prev and (prev.address <= target) and (target < row.address) then
      begin
        found := prev;
        run_unit := True;
        exit;
      end;
      prev := row;
      have_prev := not ends;
      if ends then
      begin
        row.address := 0;
        row.file_index := 1;
        row.line := 1;
      end;
    end;
  end;
end;

function dwarf_position(addr: Pointer): ShortString;
var
  lines: TElfSection;
  r: TProgramReader;
  ok: Boolean;
  pos, stop, unit_length, files: LongWord;
  found: TLineRow;
begin
  dwarf_position := '';
  if not open_own_executable(exe) then
    exit;
  if find_section(exe, '.debug_line', lines) then
  begin
    pos := lines.offset;
    stop := lines.offset + lines.size;
    ok := True;
    while ok and (stop - pos >= 4) do
    begin
      unit_length := read_word32(exe, pos, ok);
      { The 64-bit form, and a length past the section, end the search. }
      if not ok or (unit_length >= $FFFFFFF0) or (unit_length > stop - pos - 4) then
        break;
      r.pos := pos + 4;
      r.stop := pos + 4 + unit_length;
      r.ok := True;
      files := 0;
      if run_unit(r, PtrUInt(addr), found, files) then
      begin
        dwarf_position := position_text('', found.line, file_name(files, r.stop, found.file_index));
        break;
      end;
      pos := pos + 4 + unit_length;
    end;
  end;
  close_executable(exe);
end;

initialization
  SourcePositionFunc := @dwarf_position;
end.
