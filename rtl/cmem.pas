{ The memory manager that -gv loads into a program. Our statically linked ARM Linux programs
  have no C library to hand the heap to, so this is a thin manager of our own over the system
  calls: every block is an anonymous mapping of its own, unmapped when freed. A use after free
  then faults at once, and memory checkers see every block on its own. Blocks cost at least a
  page each. }
unit cmem;

interface

implementation

const
  page_size = 4096;
  PROT_READ = 1;
  PROT_WRITE = 2;
  MAP_PRIVATE = 2;
  MAP_ANONYMOUS = $20;
  { The kernel answers errors as -1 .. -4095. }
  max_errno = 4095;

type
  { At the start of every mapping; the data follows, 16 bytes into the page. }
  PMapHeader = ^TMapHeader;
  TMapHeader = record
    mapped: PtrUInt;
    size: PtrUInt;
    reserved: array[1..2] of LongWord;
  end;

function sys_mmap2(addr: Pointer; len: PtrUInt; prot, flags, fd, pgoffset: LongInt): PtrInt;
  external name 'zvk_sys_mmap2';
function sys_munmap(addr: Pointer; len: PtrUInt): LongInt; external name 'zvk_sys_munmap';
function sys_brk(addr: PtrUInt): PtrUInt; external name 'zvk_sys_brk';

type
  PPointer = ^Pointer;

var
  below: TMemoryManager;
  { The headers of the live blocks, an open-addressed hash set in a mapping of its own: a
    pointer is looked up here before its header is read, so freeing a block twice, or a
    pointer that was never allocated, never touches an unmapped page. }
  live: PPointer;
  live_capacity, live_count: PtrUInt;
  break_at_start: PtrUInt;

function map_pages(total: PtrUInt): Pointer;
var
  r: PtrInt;
begin
  r := sys_mmap2(nil, total, PROT_READ or PROT_WRITE, MAP_PRIVATE or MAP_ANONYMOUS, -1, 0);
  if (r < 0) and (r >= -max_errno) then
    map_pages := nil
  else
    map_pages := Pointer(r);
end;

function live_entry(i: PtrUInt): PPointer;
begin
  live_entry := PPointer(PtrUInt(live) + i * SizeOf(Pointer));
end;

{ The first entry at or after the hash of `h` that holds `h` or is empty. }
function live_slot(h: Pointer): PtrUInt;
var
  i: PtrUInt;
begin
  i := ((PtrUInt(h) shr 12) * 2654435761) and (live_capacity - 1);
  while (live_entry(i)^ <> nil) and (live_entry(i)^ <> h) do
    i := (i + 1) and (live_capacity - 1);
  live_slot := i;
end;

function live_contains(h: Pointer): Boolean;
begin
  live_contains := (live_capacity > 0) and (live_entry(live_slot(h))^ = h);
end;

{ Keeps the set at most half full; false when no memory is left for a bigger one. }
function live_make_room: Boolean;
var
  old: PPointer;
  old_capacity, i: PtrUInt;
  bigger, entry: Pointer;
begin
  live_make_room := True;
  if (live_count + 1) * 2 <= live_capacity then
    exit;
  old_capacity := live_capacity;
  if old_capacity = 0 then
    live_capacity := page_size div SizeOf(Pointer)
  else
    live_capacity := old_capacity * 2;
  bigger := map_pages(live_capacity * SizeOf(Pointer));
  if bigger = nil then
  begin
    live_capacity := old_capacity;
    live_make_room := False;
    exit;
  end;
  old := live;
  live := bigger;
  if old = nil then
    exit;
  for i := 0 to old_capacity - 1 do
  begin
    entry := PPointer(PtrUInt(old) + i * SizeOf(Pointer))^;
    if entry <> nil then
      live_entry(live_slot(entry))^ := entry;
  end;
  sys_munmap(old, old_capacity * SizeOf(Pointer));
end;

procedure live_add(h: Pointer);
begin
  live_entry(live_slot(h))^ := h;
  Inc(live_count);
end;

{ Takes `h` out and moves up the entries after it that its place kept from their own, so
  every lookup still finds what it looks for before an empty entry. }
procedure live_remove(h: Pointer);
var
  hole, i, home: PtrUInt;
begin
  hole := live_slot(h);
  live_entry(hole)^ := nil;
  Dec(live_count);
  i := (hole + 1) and (live_capacity - 1);
  while live_entry(i)^ <> nil do
  begin
    home := ((PtrUInt(live_entry(i)^) shr 12) * 2654435761) and (live_capacity - 1);
    { Move the entry when its home lies cyclically outside (hole, i]. }
    if ((i - home) and (live_capacity - 1)) >= ((i - hole) and (live_capacity - 1)) then
    begin
      live_entry(hole)^ := live_entry(i)^;
      live_entry(i)^ := nil;
      hole := i;
    end;
    i := (i + 1) and (live_capacity - 1);
  end;
end;

{ Whether `p`, no live block of this manager, may be one of the manager below, from before this
  one came in. Those lie under the program break of that time, where the header the system heap
  reads stays mapped; anything else (a block of this manager freed and unmapped) is refused
  without a read. }
function from_below(p: Pointer): Boolean;
begin
  from_below := PtrUInt(p) < break_at_start;
end;

{ The header of a live block of this manager, or nil. }
function header_of(p: Pointer): PMapHeader;
var
  h: PMapHeader;
begin
  header_of := nil;
  if (PtrUInt(p) and (page_size - 1)) <> SizeOf(TMapHeader) then
    exit;
  h := PMapHeader(PtrUInt(p) - SizeOf(TMapHeader));
  if live_contains(h) then
    header_of := h;
end;

function map_get(size: PtrUInt): Pointer;
var
  total: PtrUInt;
  h: PMapHeader;
begin
  map_get := nil;
  if size > $7FFFFFFF - page_size then
    exit;
  if not live_make_room then
    exit;
  total := (size + SizeOf(TMapHeader) + page_size - 1) and not PtrUInt(page_size - 1);
  h := map_pages(total);
  if h = nil then
    exit;
  h^.mapped := total;
  h^.size := size;
  live_add(h);
  map_get := Pointer(PtrUInt(h) + SizeOf(TMapHeader));
end;

function map_free(p: Pointer): Boolean;
var
  h: PMapHeader;
begin
  h := header_of(p);
  if h = nil then
  begin
    if from_below(p) then
      map_free := below.FreeMem(p)
    else
      map_free := False;
    exit;
  end;
  live_remove(h);
  map_free := sys_munmap(h, h^.mapped) = 0;
end;

function map_size(p: Pointer): PtrUInt;
var
  h: PMapHeader;
begin
  h := header_of(p);
  if h = nil then
    if from_below(p) then
      map_size := below.MemSize(p)
    else
      map_size := 0
  else
    map_size := h^.size;
end;

function map_realloc(p: Pointer; size: PtrUInt): Pointer;
var
  h: PMapHeader;
  q: Pointer;
  keep: PtrUInt;
begin
  h := header_of(p);
  if (h <> nil) and (size + SizeOf(TMapHeader) <= h^.mapped) then
  begin
    h^.size := size;
    map_realloc := p;
    exit;
  end;
  map_realloc := nil;
  keep := map_size(p);
  if keep = 0 then
    exit;
  q := map_get(size);
  if q = nil then
    exit;
  if size < keep then
    keep := size;
  Move(p^, q^, keep);
  map_free(p);
  map_realloc := q;
end;

{ A freed block is unmapped, so touching it faults by itself; the rest is the system heap's. }
function map_check_pointer(p: Pointer): Boolean;
begin
  map_check_pointer := below.CheckPointer(p);
end;

var
  mapper: TMemoryManager;

initialization
  { A manager already in place (the heap tracer of -gh) keeps the blocks it has handed out;
    this one then stays out of the way. }
  if not IsMemoryManagerSet then
  begin
    GetMemoryManager(below);
    break_at_start := sys_brk(0);
    mapper.GetMem := @map_get;
    mapper.FreeMem := @map_free;
    mapper.ReallocMem := @map_realloc;
    mapper.MemSize := @map_size;
    mapper.CheckPointer := @map_check_pointer;
    SetMemoryManager(mapper);
  end;
end.
