{ wceload: runs a Windows CE program for ARM on ARM Linux. It maps the PE image at its base (or
  elsewhere, applying its base relocations), loads the DLLs it imports from beside it, binds the
  imports of coredll.dll to the loader's own routines, and calls the entry point as Windows CE
  does. Usage: wceload image.exe [arguments]. Exit code: the program's; 126 when an image cannot
  be loaded, 127 when an import cannot be bound. }
program wceload;

{$mode objzvk}{$H+}

const
  exit_bad_image = 126;
  exit_unbound = 127;

{$I linuxcalls.inc}
{$I coredll.inc}

const
  max_image_file = 64 * 1024 * 1024;
  max_modules = 32;
  page_size = 4096;
  dll_process_detach = 0;
  dll_process_attach = 1;
  { Windows CE's show command of a program started normally (SW_SHOW). }
  show_command = 5;
  image_file_relocs_stripped = $0001;
  image_file_dll = $2000;
  image_rel_based_absolute = 0;
  image_rel_based_highlow = 3;
  dir_export = 0;
  dir_import = 1;
  dir_basereloc = 5;

type
  TModule = record
    name: AnsiString; { as imported, or the program's file name }
    path: AnsiString;
    base: PtrUInt;
    size: LongWord;
    entry: PtrUInt; { 0: none }
    is_dll, attached: Boolean;
  end;
  TWinMain = function(hInstance, hPrevInstance: LongWord; lpCmdLine: PWideChar;
    nShowCmd: LongInt): LongInt;
  TDllMain = function(hinstDLL, fdwReason: LongWord; lpvReserved: Pointer): LongBool;

var
  modules: array[0..max_modules - 1] of TModule;
  module_count: LongInt = 0;
  ending: Boolean = False;

procedure write_stderr(const s: AnsiString);
begin
  if Length(s) > 0 then sys_write(2, PChar(s), Length(s));
end;

{ Stops the loader with a message on standard error. }
procedure fail(const what: AnsiString; code: LongInt);
begin
  write_stderr('wceload: ' + what + #10);
  sys_exit(code);
end;

function hex(v: LongWord): AnsiString;
const
  digits: array[0..15] of Char = '0123456789ABCDEF';
var
  i: LongInt;
begin
  hex := '$';
  for i := 7 downto 0 do hex := hex + digits[(v shr (i * 4)) and 15];
end;

function lower(const s: AnsiString): AnsiString;
var
  i: LongInt;
begin
  lower := s;
  for i := 1 to Length(lower) do
    if lower[i] in ['A'..'Z'] then lower[i] := Chr(Ord(lower[i]) + 32);
end;

{ Calls every attached DLL's entry with the reason detach, the last loaded first, and ends the
  process with code. }
procedure end_process(code: LongInt);
var
  i: LongInt;
begin
  if not ending then begin
    ending := True;
    for i := module_count - 1 downto 0 do
      if modules[i].attached and (modules[i].entry <> 0) then begin
        modules[i].attached := False;
        TDllMain(Pointer(modules[i].entry))(modules[i].base, dll_process_detach, nil);
      end;
  end;
  sys_exit(code);
end;

function module_file_name(base: PtrUInt; out name: AnsiString): Boolean;
var
  i: LongInt;
begin
  { Handle 0 is the program, the first module. }
  for i := 0 to module_count - 1 do
    if (modules[i].base = base) or ((base = 0) and (i = 0)) then begin
      name := modules[i].path;
      module_file_name := True;
      Exit;
    end;
  module_file_name := False;
end;

{ The whole file, or nil with the loader stopped. }
function read_image(const path: AnsiString; out size: LongWord): PByte;
var
  fd: LongInt;
  r: PtrInt;
  len: Int64;
  buf: PByte;
  done: LongWord;
begin
  fd := sys_open(PChar(path), O_RDONLY, 0);
  if call_failed(fd) then fail(path + ': cannot be opened', exit_unbound);
  r := sys_llseek(fd, 0, 0, @len, SEEK_END);
  if call_failed(r) or (len < 64) or (len > max_image_file) then
    fail(path + ': not a PE image (size)', exit_bad_image);
  size := LongWord(len);
  sys_llseek(fd, 0, 0, @len, SEEK_SET);
  buf := GetMem(size);
  done := 0;
  while done < size do begin
    r := sys_read(fd, buf + done, LongInt(size - done));
    if call_failed(r) or (r = 0) then fail(path + ': read error', exit_bad_image);
    Inc(done, LongWord(r));
  end;
  sys_close(fd);
  read_image := buf;
end;

function get16(p: PByte; at: LongWord): LongWord;
begin
  get16 := p[at] or (LongWord(p[at + 1]) shl 8);
end;

function get32(p: PByte; at: LongWord): LongWord;
begin
  get32 := p[at] or (LongWord(p[at + 1]) shl 8) or (LongWord(p[at + 2]) shl 16) or
    (LongWord(p[at + 3]) shl 24);
end;

{ Whether the len bytes at rva lie inside the mapped image of size bytes. }
function inside(rva, len, size: LongWord): Boolean;
begin
  inside := (rva <= size) and (len <= size - rva);
end;

{ The zero-ended name at rva of a mapped image, checked against its end. }
function image_name(m: TModule; rva: LongWord; const what: AnsiString): AnsiString;
var
  n: LongWord;
  p: PChar;
begin
  if not inside(rva, 1, m.size) then fail(m.path + ': ' + what + ' outside the image', exit_bad_image);
  p := PChar(m.base + rva);
  n := 0;
  while (rva + n < m.size) and (p[n] <> #0) do Inc(n);
  if rva + n >= m.size then fail(m.path + ': ' + what + ' outside the image', exit_bad_image);
  SetLength(image_name, n);
  if n > 0 then Move(p^, image_name[1], n);
end;

{ The directory entry n of a mapped image: its address and size, 0 when absent. }
procedure directory(const m: TModule; n: LongWord; out rva, size: LongWord);
var
  opt: LongWord;
begin
  opt := get32(PByte(m.base), $3C) + 24;
  rva := 0;
  size := 0;
  if n < get32(PByte(m.base), opt + 92) then begin
    rva := get32(PByte(m.base), opt + 96 + n * 8);
    size := get32(PByte(m.base), opt + 100 + n * 8);
  end;
  if (rva <> 0) and not inside(rva, size, m.size) then
    fail(m.path + ': data directory ' + hex(n) + ' outside the image', exit_bad_image);
end;

{ Adds delta to every word the base relocations name. }
procedure relocate(const m: TModule; delta: LongWord);
var
  rva, size, at, page, block, i, entry, place: LongWord;
  p: PByte;
begin
  directory(m, dir_basereloc, rva, size);
  p := PByte(m.base);
  at := rva;
  while at + 8 <= rva + size do begin
    page := get32(p, at);
    block := get32(p, at + 4);
    if (block < 8) or (block > rva + size - at) then
      fail(m.path + ': base relocation block at ' + hex(at) + ' is damaged', exit_bad_image);
    i := 8;
    while i + 2 <= block do begin
      entry := get16(p, at + i);
      place := page + (entry and $FFF);
      case entry shr 12 of
        image_rel_based_absolute: ;
        image_rel_based_highlow: begin
          if not inside(place, 4, m.size) then
            fail(m.path + ': base relocation at ' + hex(place) + ' outside the image', exit_bad_image);
          PLongWord(m.base + place)^ := PLongWord(m.base + place)^ + delta;
        end;
      else
        fail(m.path + ': base relocation of type ' + hex(entry shr 12) + ' not supported',
          exit_bad_image);
      end;
      Inc(i, 2);
    end;
    Inc(at, block);
  end;
end;

{ Maps the image file at path as module m (headers and sections), relocated when it cannot have
  its base. }
procedure map_image(var m: TModule);
var
  i: LongInt;
  file_size, pe, opt, opt_size, sections, sec, vsize, vaddr, raw_size, raw_at, wanted,
    headers, characteristics, reloc_rva, reloc_size: LongWord;
  f: PByte;
  r: PtrInt;
  map_size: PtrUInt;
begin
  f := read_image(m.path, file_size);
  if (f[0] <> Ord('M')) or (f[1] <> Ord('Z')) then fail(m.path + ': not a PE image (DOS header)', exit_bad_image);
  pe := get32(f, $3C);
  if not inside(pe, 24 + 96, file_size) or (get32(f, pe) <> $00004550) then
    fail(m.path + ': not a PE image (signature)', exit_bad_image);
  if (get16(f, pe + 4) <> $01C0) and (get16(f, pe + 4) <> $01C2) then
    fail(m.path + ': not an ARM image (machine ' + hex(get16(f, pe + 4)) + ')', exit_bad_image);
  sections := get16(f, pe + 6);
  opt_size := get16(f, pe + 20);
  characteristics := get16(f, pe + 22);
  opt := pe + 24;
  if (opt_size < 96) or (get16(f, opt) <> $10B) or not inside(opt, opt_size + sections * 40, file_size) then
    fail(m.path + ': not a PE image (optional header)', exit_bad_image);
  if get32(f, opt + 92) > (opt_size - 96) div 8 then
    fail(m.path + ': not a PE image (data directories)', exit_bad_image);
  wanted := get32(f, opt + 28);
  m.size := get32(f, opt + 56);
  headers := get32(f, opt + 60);
  if (m.size = 0) or (m.size > max_image_file) or (headers > m.size) or (headers > file_size) or
     ((wanted and (page_size - 1)) <> 0) then
    fail(m.path + ': not a PE image (image size)', exit_bad_image);
  { The mapped headers are read again later: they must hold the section table. }
  if opt + opt_size + sections * 40 > headers then
    fail(m.path + ': not a PE image (headers size)', exit_bad_image);
  m.is_dll := (characteristics and image_file_dll) <> 0;
  map_size := (m.size + page_size - 1) and not (page_size - 1);
  r := sys_mmap2(Pointer(wanted), map_size, PROT_ALL, MAP_PRIVATE or MAP_ANONYMOUS, -1, 0);
  if call_failed(r) then fail(m.path + ': no memory for the image', exit_bad_image);
  m.base := PtrUInt(r);
  Move(f^, PByte(m.base)^, headers);
  for i := 0 to LongInt(sections) - 1 do begin
    sec := opt + opt_size + LongWord(i) * 40;
    vsize := get32(f, sec + 8);
    vaddr := get32(f, sec + 12);
    raw_size := get32(f, sec + 16);
    raw_at := get32(f, sec + 20);
    if (vsize <> 0) and (raw_size > vsize) then raw_size := vsize;
    if not inside(vaddr, vsize, m.size) or not inside(vaddr, raw_size, m.size) or
       ((raw_size > 0) and not inside(raw_at, raw_size, file_size)) then
      fail(m.path + ': section ' + hex(LongWord(i) + 1) + ' outside the image or the file', exit_bad_image);
    if raw_size > 0 then Move(f[raw_at], PByte(m.base + vaddr)^, raw_size);
  end;
  FreeMem(f);
  m.entry := get32(PByte(m.base), opt + 16);
  if (m.entry <> 0) and not inside(m.entry, 4, m.size) then
    fail(m.path + ': entry point outside the image', exit_bad_image);
  if m.entry <> 0 then m.entry := m.entry + m.base;
  if m.base <> wanted then begin
    directory(m, dir_basereloc, reloc_rva, reloc_size);
    if ((characteristics and image_file_relocs_stripped) <> 0) or (reloc_size = 0) then
      fail(m.path + ': cannot be mapped at its base ' + hex(wanted) + ' and has no base relocations',
        exit_bad_image);
    relocate(m, LongWord(m.base - wanted));
  end;
end;

function load_dll(const name, beside: AnsiString): LongInt; forward;

{ The address the export directory of module m gives the name or ordinal; 0 when it has none. }
function export_address(const m: TModule; const name: AnsiString; ordinal: LongWord): PtrUInt;
var
  rva, size, base, functions, names, name_table, ordinals, index, target: LongWord;
  i: LongInt;
  p: PByte;
begin
  export_address := 0;
  directory(m, dir_export, rva, size);
  if (rva = 0) or (size < 40) then Exit;
  p := PByte(m.base);
  base := get32(p, rva + 16);
  functions := get32(p, rva + 20);
  names := get32(p, rva + 24);
  if not inside(get32(p, rva + 28), functions * 4, m.size) or (functions > m.size div 4) or
     not inside(get32(p, rva + 32), names * 4, m.size) or (names > m.size div 4) or
     not inside(get32(p, rva + 36), names * 2, m.size) then
    fail(m.path + ': export directory damaged', exit_bad_image);
  if name <> '' then begin
    name_table := get32(p, rva + 32);
    ordinals := get32(p, rva + 36);
    index := $FFFFFFFF;
    for i := 0 to LongInt(names) - 1 do
      if image_name(m, get32(p, name_table + LongWord(i) * 4), 'export name') = name then begin
        index := get16(p, ordinals + LongWord(i) * 2);
        Break;
      end;
  end else
    index := ordinal - base;
  if index >= functions then Exit;
  target := get32(p, get32(p, rva + 28) + index * 4);
  if target = 0 then Exit;
  if (target >= rva) and (target < rva + size) then
    fail(m.path + ': forwarded export ' + name + ' not supported', exit_unbound);
  if not inside(target, 1, m.size) then fail(m.path + ': export outside the image', exit_bad_image);
  export_address := m.base + target;
end;

{ Binds every import of module m: coredll.dll to the loader's routines, any other DLL through
  its export table, loading it from beside m. }
procedure bind_imports(n: LongInt);
var
  rva, size, at, lookup, iat, entry: LongWord;
  dll_index: LongInt;
  dll, what, routine: AnsiString;
  address: PtrUInt;
  p: PByte;
begin
  directory(modules[n], dir_import, rva, size);
  if rva = 0 then Exit;
  p := PByte(modules[n].base);
  at := rva;
  while True do begin
    if not inside(at, 20, modules[n].size) then
      fail(modules[n].path + ': import directory outside the image', exit_bad_image);
    if (get32(p, at + 12) = 0) and (get32(p, at + 16) = 0) then Break;
    dll := image_name(modules[n], get32(p, at + 12), 'import name');
    lookup := get32(p, at);
    iat := get32(p, at + 16);
    if lookup = 0 then lookup := iat;
    dll_index := -1;
    if lower(dll) <> 'coredll.dll' then dll_index := load_dll(dll, modules[n].path);
    while True do begin
      if not inside(lookup, 4, modules[n].size) or not inside(iat, 4, modules[n].size) then
        fail(modules[n].path + ': import table outside the image', exit_bad_image);
      entry := get32(p, lookup);
      if entry = 0 then Break;
      if (entry and $80000000) <> 0 then begin
        routine := '';
        what := 'ordinal ' + hex(entry and $FFFF);
      end else begin
        routine := image_name(modules[n], entry + 2, 'import name');
        what := routine;
      end;
      if dll_index < 0 then begin
        address := 0;
        if routine <> '' then address := PtrUInt(core_routine(routine));
      end else
        address := export_address(modules[dll_index], routine, entry and $FFFF);
      if address = 0 then
        fail(modules[n].path + ': ' + dll + ' has no ' + what + ' for this loader', exit_unbound);
      PLongWord(modules[n].base + iat)^ := address;
      Inc(lookup, 4);
      Inc(iat, 4);
    end;
    Inc(at, 20);
  end;
end;

{ The directory part of a path, with its slash; empty for a bare name. }
function directory_of(const path: AnsiString): AnsiString;
var
  i: LongInt;
begin
  i := Length(path);
  while (i > 0) and (path[i] <> '/') do Dec(i);
  directory_of := Copy(path, 1, i);
end;

{ Loads, binds and attaches the DLL name (found beside the image path beside) once; answers its
  module index. }
function load_dll(const name, beside: AnsiString): LongInt;
var
  i, n, fd: LongInt;
  path: AnsiString;
begin
  for i := 0 to module_count - 1 do
    if modules[i].is_dll and (lower(modules[i].name) = lower(name)) then begin
      load_dll := i;
      Exit;
    end;
  if (Pos('/', name) > 0) or (name = '') then fail(beside + ': bad DLL name ' + name, exit_unbound);
  if module_count = max_modules then fail('too many DLLs', exit_unbound);
  path := directory_of(beside) + name;
  fd := sys_open(PChar(path), O_RDONLY, 0);
  if call_failed(fd) then begin
    path := directory_of(beside) + lower(name);
    fd := sys_open(PChar(path), O_RDONLY, 0);
  end;
  if call_failed(fd) then fail(beside + ': DLL ' + name + ' not found beside it', exit_unbound);
  sys_close(fd);
  n := module_count;
  Inc(module_count);
  modules[n].name := name;
  modules[n].path := path;
  modules[n].attached := False;
  map_image(modules[n]);
  if not modules[n].is_dll then fail(path + ': not a DLL', exit_bad_image);
  bind_imports(n);
  if modules[n].entry <> 0 then begin
    if not TDllMain(Pointer(modules[n].entry))(modules[n].base, dll_process_attach, nil) then
      fail(path + ': its entry refused to attach', exit_bad_image);
    modules[n].attached := True;
  end;
  load_dll := n;
end;

{ The arguments after the image name as one UTF-16 command line, ending in a zero: an argument
  that is empty or holds a blank is quoted. }
function command_line: PWord;
var
  line: AnsiString;
  arg: AnsiString;
  i: LongInt;
  w: PWord;
begin
  line := '';
  for i := 2 to ParamCount do begin
    arg := ParamStr(i);
    if (arg = '') or (Pos(' ', arg) > 0) or (Pos(#9, arg) > 0) then arg := '"' + arg + '"';
    if i > 2 then line := line + ' ';
    line := line + arg;
  end;
  w := GetMem((Length(line) + 1) * SizeOf(Word));
  w[utf8_to_utf16(line, w, 0)] := 0;
  command_line := w;
end;

var
  code: LongInt;

begin
  if ParamCount < 1 then fail('usage: wceload image.exe [arguments]', 2);
  module_count := 1;
  modules[0].name := ParamStr(1);
  modules[0].path := ParamStr(1);
  modules[0].attached := False;
  map_image(modules[0]);
  if modules[0].is_dll then fail(modules[0].path + ': a DLL, not a program', exit_bad_image);
  if modules[0].entry = 0 then fail(modules[0].path + ': no entry point', exit_bad_image);
  bind_imports(0);
  code := TWinMain(Pointer(modules[0].entry))(modules[0].base, 0, PWideChar(command_line),
    show_command);
  end_process(code);
end.
