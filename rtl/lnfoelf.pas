{ What the line-information units share: reading the running program's own ELF file through a
  small window buffer, finding a section by name, and the text of a source position. Nothing
  here allocates; a file that is not a readable 32-bit little-endian ELF file yields nothing. }
{$mode objzvk}
unit lnfoelf;

interface

{$R-}{$Q-}{$I-}{$S-}

const
  exe_window_size = 4096;

type
  { The program's file while one address is looked up. }
  TExeFile = record
    f: File;
    size: LongWord;
    window_start, window_length: LongWord;
    window: array[0..exe_window_size - 1] of Byte;
  end;

  TElfSection = record
    offset, size: LongWord;
  end;

{ Opens the running program's file for reading (the process's own executable, else the name it
  was started by); false, with nothing left open, when neither can be read. The caller's I/O
  state is kept. }
function open_own_executable(var exe: TExeFile): Boolean;
procedure close_executable(var exe: TExeFile);
{ The byte at `pos`, or 0 past the end of the file (`ok` then turns false). }
function read_byte(var exe: TExeFile; pos: LongWord; var ok: Boolean): Byte;
function read_word16(var exe: TExeFile; pos: LongWord; var ok: Boolean): LongWord;
function read_word32(var exe: TExeFile; pos: LongWord; var ok: Boolean): LongWord;
{ The zero-terminated string at `pos`, cut at 255 characters. }
function read_cstring(var exe: TExeFile; pos: LongWord; var ok: Boolean): ShortString;
{ The file offset and size of the section named `name`; false when the file has none or its
  section table does not fit the file. }
function find_section(var exe: TExeFile; const name: ShortString; var sec: TElfSection): Boolean;
{ "ROUTINE, line N of FILE", without the routine when its name is not known. }
function position_text(const routine: ShortString; line: LongWord;
                       const fname: ShortString): ShortString;

implementation

const
  elf_header_size = 52;
  elf_section_header_size = 40;
  { Any real program has far fewer; a larger count is a damaged file. }
  max_sections = 4096;

function try_open(var exe: TExeFile; const name: ShortString): Boolean;
var
  size: Int64;
begin
  try_open := False;
  if name = '' then
    exit;
  Assign(exe.f, name);
  Reset(exe.f, 1);
  if IOResult <> 0 then
    exit;
  size := FileSize(exe.f);
  if (IOResult <> 0) or (size < elf_header_size) or (size > $7FFFFFFF) then
  begin
    Close(exe.f);
    InOutRes := 0;
    exit;
  end;
  exe.size := LongWord(size);
  exe.window_start := 0;
  exe.window_length := 0;
  try_open := True;
end;

function open_own_executable(var exe: TExeFile): Boolean;
var
  saved_result: Word;
  saved_mode: Byte;
begin
  saved_result := InOutRes;
  saved_mode := FileMode;
  InOutRes := 0;
  { A running program cannot be opened for writing. }
  FileMode := 0;
  open_own_executable := True;
  if not try_open(exe, '/proc/self/exe') then
    open_own_executable := try_open(exe, ParamStr(0));
  FileMode := saved_mode;
  InOutRes := saved_result;
end;

procedure close_executable(var exe: TExeFile);
var
  saved_result: Word;
begin
  saved_result := InOutRes;
  Close(exe.f);
  InOutRes := saved_result;
end;

{ Moves the window so that it starts at `pos`; false when nothing could be read there. }
function fill_window(var exe: TExeFile; pos: LongWord): Boolean;
var
  saved_result: Word;
  count, done: LongInt;
begin
  fill_window := False;
  exe.window_length := 0;
  if pos >= exe.size then
    exit;
  count := exe_window_size;
  if exe.size - pos < LongWord(count) then
    count := exe.size - pos;
  saved_result := InOutRes;
  InOutRes := 0;
  done := 0;
  Seek(exe.f, pos);
  if IOResult = 0 then
    BlockRead(exe.f, exe.window, count, done);
  if IOResult <> 0 then
    done := 0;
  InOutRes := saved_result;
  exe.window_start := pos;
  exe.window_length := done;
  fill_window := done > 0;
end;

function read_byte(var exe: TExeFile; pos: LongWord; var ok: Boolean): Byte;
begin
  read_byte := 0;
  if (pos < exe.window_start) or (pos - exe.window_start >= exe.window_length) then
    if not fill_window(exe, pos) then
    begin
      ok := False;
      exit;
    end;
  read_byte := exe.window[pos - exe.window_start];
end;

function read_word16(var exe: TExeFile; pos: LongWord; var ok: Boolean): LongWord;
begin
  read_word16 := read_byte(exe, pos, ok) or (LongWord(read_byte(exe, pos + 1, ok)) shl 8);
end;

function read_word32(var exe: TExeFile; pos: LongWord; var ok: Boolean): LongWord;
begin
  read_word32 := read_word16(exe, pos, ok) or (read_word16(exe, pos + 2, ok) shl 16);
end;

function read_cstring(var exe: TExeFile; pos: LongWord; var ok: Boolean): ShortString;
var
  s: ShortString;
  c: Byte;
begin
  s := '';
  repeat
    c := read_byte(exe, pos, ok);
    if (c <> 0) and ok then
    begin
      s[0] := Chr(Length(s) + 1);
      s[Length(s)] := Chr(c);
    end;
    Inc(pos);
  until (c = 0) or not ok or (Length(s) = 255);
  read_cstring := s;
end;

{ The ELF identification: 32-bit, little-endian, version 1. }
function is_elf32_le(var exe: TExeFile): Boolean;
var
  ok: Boolean;
begin
  ok := True;
  is_elf32_le := (read_byte(exe, 0, ok) = $7F) and (read_byte(exe, 1, ok) = Ord('E')) and
                 (read_byte(exe, 2, ok) = Ord('L')) and (read_byte(exe, 3, ok) = Ord('F')) and
                 (read_byte(exe, 4, ok) = 1) and (read_byte(exe, 5, ok) = 1) and ok;
end;

{ A section's place lies inside the file. }
function inside_file(var exe: TExeFile; offset, size: LongWord): Boolean;
begin
  inside_file := (offset <= exe.size) and (size <= exe.size - offset);
end;

function find_section(var exe: TExeFile; const name: ShortString; var sec: TElfSection): Boolean;
var
  ok: Boolean;
  table, entry_size, count, names_index, names_offset, names_size, i, header, name_offset: LongWord;
begin
  find_section := False;
  if not is_elf32_le(exe) then
    exit;
  ok := True;
  table := read_word32(exe, 32, ok);
  entry_size := read_word16(exe, 46, ok);
  count := read_word16(exe, 48, ok);
  names_index := read_word16(exe, 50, ok);
  if not ok or (entry_size < elf_section_header_size) or (count > max_sections) or
     (names_index >= count) or not inside_file(exe, table, count * entry_size) then
    exit;
  header := table + names_index * entry_size;
  names_offset := read_word32(exe, header + 16, ok);
  names_size := read_word32(exe, header + 20, ok);
  if not ok or not inside_file(exe, names_offset, names_size) then
    exit;
  i := 0;
  while i < count do
  begin
    header := table + i * entry_size;
    Inc(i);
    name_offset := read_word32(exe, header, ok);
    if ok and (name_offset < names_size) and
       (read_cstring(exe, names_offset + name_offset, ok) = name) and ok then
    begin
      sec.offset := read_word32(exe, header + 16, ok);
      sec.size := read_word32(exe, header + 20, ok);
      find_section := ok and inside_file(exe, sec.offset, sec.size);
      exit;
    end;
  end;
end;

function position_text(const routine: ShortString; line: LongWord;
                       const fname: ShortString): ShortString;
var
  s: ShortString;
begin
  Str(line, s);
  s := 'line ' + s + ' of ' + fname;
  if routine <> '' then
    s := routine + ', ' + s;
  position_text := s;
end;

end.
