{ The heap tracer that -gh loads into a program: it puts itself in front of the memory manager
  it finds, records every block it hands out, answers the pointer checks of -gc from that
  record, and at the end of the program reports on standard error the blocks never freed. }
unit heaptrc;

interface

{ Blocks allocated through the tracer and not freed yet, and their bytes. }
function UnfreedBlocks: LongInt;
function UnfreedBytes: PtrUInt;

implementation

const
  trace_live_tag = $7EACB10C;
  trace_freed_tag = $DEADB10C;
  { Blocks listed one by one in the report; the rest are only counted. }
  listed_limit = 20;

type
  { In front of every traced block; 16 bytes, so the data keeps the heap's 8-byte alignment. }
  PTraceHeader = ^TTraceHeader;
  TTraceHeader = record
    prev, next: PTraceHeader;
    size: PtrUInt;
    tag: LongWord;
  end;

var
  below: TMemoryManager;
  first_block, last_block: PTraceHeader;
  allocated_count, freed_count, live_count: LongInt;
  live_bytes: PtrUInt;

function header_of(p: Pointer): PTraceHeader;
begin
  header_of := PTraceHeader(PtrUInt(p) - SizeOf(TTraceHeader));
end;

function data_of(h: PTraceHeader): Pointer;
begin
  data_of := Pointer(PtrUInt(h) + SizeOf(TTraceHeader));
end;

{ The header of a live traced block, or nil. A block of the manager below (allocated before
  the tracer came in) is a block start of its own; only otherwise is the word before `p` read
  as a header, and then only inside a live block of that manager. }
function traced_header(p: Pointer): PTraceHeader;
var
  h: PTraceHeader;
begin
  traced_header := nil;
  if (p = nil) or ((PtrUInt(p) and 7) <> 0) or (below.MemSize(p) <> 0) then
    exit;
  h := header_of(p);
  if below.MemSize(h) < SizeOf(TTraceHeader) then
    exit;
  if (h^.tag = trace_live_tag) and (below.MemSize(h) >= h^.size + SizeOf(TTraceHeader)) then
    traced_header := h;
end;

procedure link_block(h: PTraceHeader; size: PtrUInt);
begin
  h^.size := size;
  h^.tag := trace_live_tag;
  h^.next := nil;
  h^.prev := last_block;
  if last_block = nil then
    first_block := h
  else
    last_block^.next := h;
  last_block := h;
  Inc(live_count);
  live_bytes := live_bytes + size;
end;

procedure unlink_block(h: PTraceHeader);
begin
  if h^.prev = nil then
    first_block := h^.next
  else
    h^.prev^.next := h^.next;
  if h^.next = nil then
    last_block := h^.prev
  else
    h^.next^.prev := h^.prev;
  h^.tag := trace_freed_tag;
  Dec(live_count);
  live_bytes := live_bytes - h^.size;
end;

function trace_get(size: PtrUInt): Pointer;
var
  h: PTraceHeader;
begin
  trace_get := nil;
  if size > $7FFFFFFF - SizeOf(TTraceHeader) then
    exit;
  h := below.GetMem(size + SizeOf(TTraceHeader));
  if h = nil then
    exit;
  link_block(h, size);
  Inc(allocated_count);
  trace_get := data_of(h);
end;

function trace_free(p: Pointer): Boolean;
var
  h: PTraceHeader;
begin
  h := traced_header(p);
  if h = nil then
  begin
    { A block from before the tracer; anything else the manager below refuses too. }
    if below.MemSize(p) <> 0 then
      trace_free := below.FreeMem(p)
    else
      trace_free := False;
    exit;
  end;
  unlink_block(h);
  Inc(freed_count);
  trace_free := below.FreeMem(h);
end;

function trace_size(p: Pointer): PtrUInt;
var
  h: PTraceHeader;
begin
  h := traced_header(p);
  if h <> nil then
    trace_size := h^.size
  else
    trace_size := below.MemSize(p);
end;

function trace_realloc(p: Pointer; size: PtrUInt): Pointer;
var
  h, moved: PTraceHeader;
begin
  h := traced_header(p);
  if h = nil then
  begin
    trace_realloc := below.ReallocMem(p, size);
    exit;
  end;
  trace_realloc := nil;
  if size > $7FFFFFFF - SizeOf(TTraceHeader) then
    exit;
  { Off the list while the manager below may move it; back on, at its old size, if it fails. }
  unlink_block(h);
  moved := below.ReallocMem(h, size + SizeOf(TTraceHeader));
  if moved = nil then
  begin
    link_block(h, h^.size);
    exit;
  end;
  link_block(moved, size);
  trace_realloc := data_of(moved);
end;

{ A pointer into a traced block must lie in its data, not in its header; what the tracer does
  not know it leaves to the manager below. }
function trace_check_pointer(p: Pointer): Boolean;
var
  h: PTraceHeader;
begin
  h := first_block;
  while h <> nil do
  begin
    if (PtrUInt(p) >= PtrUInt(h)) and (PtrUInt(p) < PtrUInt(data_of(h)) + h^.size) then
    begin
      trace_check_pointer := PtrUInt(p) >= PtrUInt(data_of(h));
      exit;
    end;
    h := h^.next;
  end;
  trace_check_pointer := below.CheckPointer(p);
end;

function UnfreedBlocks: LongInt;
begin
  UnfreedBlocks := live_count;
end;

function UnfreedBytes: PtrUInt;
begin
  UnfreedBytes := live_bytes;
end;

procedure report;
var
  h: PTraceHeader;
  listed: LongInt;
begin
  WriteLn(StdErr, 'Heap trace: ', allocated_count, ' blocks allocated, ', freed_count, ' freed');
  WriteLn(StdErr, 'Heap trace: ', live_count, ' unfreed memory blocks, ', live_bytes, ' bytes');
  listed := 0;
  h := first_block;
  while (h <> nil) and (listed < listed_limit) do
  begin
    WriteLn(StdErr, '  unfreed block of ', h^.size, ' bytes');
    Inc(listed);
    h := h^.next;
  end;
  if live_count > listed then
    WriteLn(StdErr, '  and ', live_count - listed, ' more');
end;

var
  tracer: TMemoryManager;

initialization
  GetMemoryManager(below);
  tracer.GetMem := @trace_get;
  tracer.FreeMem := @trace_free;
  tracer.ReallocMem := @trace_realloc;
  tracer.MemSize := @trace_size;
  tracer.CheckPointer := @trace_check_pointer;
  SetMemoryManager(tracer);
finalization
  { The program's own finalisation has run by now; only the system unit's comes later. }
  report;
end.
