{ The system unit of the run-time library for ARM Linux and the targets without an operating
  system: the types the compiler looks up here, the routines generated code calls by name
  (helpers and run-time checks), start-up and exit, the heap, short strings, text and file I/O,
  arithmetic, reals and sets. Compiled with the system-unit switch; start-up and system calls
  are assembler objects beside it (linux/), or, without an operating system, the start-up
  objects of noos/ and the calls answered in noos/sysos.inc. }
{ Out parameters, Result and overloading need the object dialect; the units and programs that
  use this one may be in any dialect. }
{$mode objzvk}
unit system;

interface

{ The library itself runs without checks: a check inside a helper would call itself. The I/O
  routines are iocheck at their bodies instead, so a caller compiled with {$I+} checks after them. }
{$R-}{$Q-}{$I-}{$S-}
{ Nothing here needs a finally frame: the managed types are stubs that stop the program. }
{$implicitexceptions off}

type
  Integer = SmallInt;
  Cardinal = LongWord;
  Real = Double;
  PtrInt = LongInt;
  PtrUInt = LongWord;
  SizeInt = LongInt;
  HRESULT = LongInt;

  PChar = ^Char;
  PPChar = ^PChar;
  PWideChar = ^WideChar;
  PByte = ^Byte;
  PWord = ^Word;
  PSmallInt = ^SmallInt;
  PLongInt = ^LongInt;
  PLongWord = ^LongWord;
  PInt64 = ^Int64;
  PQWord = ^QWord;
  PPointer = ^Pointer;
  PDouble = ^Double;
  PSingle = ^Single;
  PShortString = ^ShortString;

  { The 16-byte GUID of interface constants. }
  TGUID = record
    D1: LongWord;
    D2: Word;
    D3: Word;
    D4: array[0..7] of Byte;
  end;

  { The emulated reals as the helpers see them. The floating-point unit keeps the high word of a
    double first; emulation keeps the words in the order of a QWord. }
  FLOAT64 = record
{$if defined(ZVK_DOUBLE_HILO_SWAPPED) or defined(ENDIAN_BIG)}
    high, low: LongWord;
{$else}
    low, high: LongWord;
{$endif}
  end;
  FLOAT32REC = record
    bits: LongWord;
  end;

  { A set of at most 32 elements, and the 32-byte set of up to 256 elements. }
  ZVK_SMALL_SET = set of 0..31;
  ZVK_NORMAL_SET = record
    data: array[0..7] of LongWord;
  end;

  { Results of the string-to-character-array helpers: the caller's array may be shorter, so the
    helpers write exactly the length they are given. }
  ZVK_CHARARRAY = array[0..255] of Char;
  ZVK_WIDECHARARRAY = array[0..255] of WideChar;
  { The source language cannot name the long-string type; the reference-counted string stands in. }
  ZVK_LONGSTRING = AnsiString;

  TVarData = record
    VType: Word;
    Reserved1, Reserved2, Reserved3: Word;
    VData: array[0..1] of LongWord;
  end;
  PVarData = ^TVarData;

  TProcedure = procedure;

const
  { The largest Integer (16 bits wide here; the objzvk and delphi modes widen it) and LongInt. }
  MaxInt = High(SmallInt);
  MaxLongInt = High(LongInt);

  { Text and file modes, kept in the records' Mode field. }
  fmClosed = $D7B0;
  fmInput = $D7B1;
  fmOutput = $D7B2;
  fmInOut = $D7B3;

  { Sizes of the records behind File and Text, as the compiler lays out those types. }
  FileRecSize = 332;
  TextRecSize = 592;
  TextBufSize = 256;

type
  TextBuf = array[0..TextBufSize - 1] of Char;
  PTextBuf = ^TextBuf;

  { The record behind a Text variable (592 bytes). }
  TextRec = record
    Handle: LongInt;
    Mode: LongInt;
    BufSize: LongInt;
    Flags: LongInt;
    BufPos: LongInt;
    BufEnd: LongInt;
    BufPtr: PTextBuf;
    OpenFunc: Pointer;
    InOutFunc: Pointer;
    FlushFunc: Pointer;
    CloseFunc: Pointer;
    UserData: array[1..32] of Byte;
    Name: array[0..255] of Char;
    LineEnd: string[3];
    Buffer: TextBuf;
  end;
  PTextRec = ^TextRec;

  { The record behind typed and untyped files (332 bytes). }
  FileRec = record
    Handle: LongInt;
    Mode: LongInt;
    RecSize: LongInt;
    Private: array[1..32] of Byte;
    UserData: array[1..32] of Byte;
    Name: array[0..255] of Char;
  end;
  PFileRec = ^FileRec;

var
{$ifdef WINCE}
  { Set up by the start-up entry points of this unit (wince/startup.inc). }
  zvk_argc: LongInt; public name 'zvk_argc';
  zvk_argv: PPChar; public name 'zvk_argv';
  zvk_envp: PPChar; public name 'zvk_envp';
  zvk_stack_top: PtrUInt; public name 'zvk_stack_top';
{$else}
  { Set up by the start-up code before the main program runs. }
  zvk_argc: LongInt; external name 'zvk_argc';
  zvk_argv: PPChar; external name 'zvk_argv';
  zvk_envp: PPChar; external name 'zvk_envp';
  zvk_stack_top: PtrUInt; external name 'zvk_stack_top';
{$endif}
  { The lowest address a frame may reach under stack checks. }
  zvk_stack_limit: PtrUInt; external name 'zvk_stack_limit';
  { Written by the compiler into every program: the stack size it was linked with. }
  __stklen: LongInt; external name '__stklen';

  Input, Output, StdErr: Text;
  ExitCode: LongInt;
  ErrorCode: Word;
  ErrorAddr: Pointer;
  ExitProc: Pointer;
  InOutRes: Word;
  FileMode: Byte;
  RandSeed: LongInt;
  { Installed by a line-information unit: the source position of a code address as text, ''
    when unknown. The run-time error report shows it beside each address it prints. }
  SourcePositionFunc: function(addr: Pointer): ShortString;

{ Start-up, exit and run-time errors }
procedure Halt(code: LongInt); overload;
procedure Halt; overload;
procedure RunError(code: Word); overload;
procedure RunError; overload;
function ParamCount: LongInt;
function ParamStr(index: LongInt): ShortString;
function IOResult: Word;

{ Memory }
type
  { The routines behind GetMem, FreeMem and ReallocMem. A unit that replaces them (a heap
    tracer, another allocator) keeps the record it found to hand on what it does not do. }
  TMemoryManager = record
    { A block of at least `size` bytes (size > 0); nil when memory is exhausted. }
    GetMem: function(size: PtrUInt): Pointer;
    { Frees a block; false when `p` is no live block of this manager. }
    FreeMem: function(p: Pointer): Boolean;
    { The live block `p` with room for `size` bytes (size > 0), moved when needed with its
      bytes kept up to the smaller size; nil when memory is exhausted (`p` is then kept). }
    ReallocMem: function(p: Pointer; size: PtrUInt): Pointer;
    { The usable bytes of a live block; 0 when `p` is none. }
    MemSize: function(p: Pointer): PtrUInt;
    { Whether generated code with pointer checks may dereference `p` (not nil). }
    CheckPointer: function(p: Pointer): Boolean;
  end;

procedure GetMemoryManager(var m: TMemoryManager);
procedure SetMemoryManager(const m: TMemoryManager);
{ True once a unit or the program has replaced the system's own heap. }
function IsMemoryManagerSet: Boolean;
{ The heap grows while the system has memory to give: both answer what is left of the largest
  heap a LongInt can count once the blocks in use are taken off. }
function MemAvail: LongInt;
function MaxAvail: LongInt;
function MemSize(p: Pointer): PtrUInt;
procedure GetMem(var p; size: PtrUInt); overload;
function GetMem(size: PtrUInt): Pointer; overload;
procedure FreeMem(p: Pointer); overload;
procedure FreeMem(p: Pointer; size: PtrUInt); overload;
procedure ReallocMem(var p; size: PtrUInt);
procedure Move(const source; var dest; count: SizeInt);
procedure FillChar(var x; count: SizeInt; value: Byte); overload;
procedure FillChar(var x; count: SizeInt; value: Char); overload;
procedure FillChar(var x; count: SizeInt; value: Boolean); overload;

{ Intrinsics the compiler evaluates itself }
function Lo(w: Word): Byte; overload; internproc: 1;
function Lo(l: LongInt): Word; overload; internproc: 3;
function Hi(w: Word): Byte; overload; internproc: 2;
function Hi(l: LongInt): Word; overload; internproc: 4;
{ The unsigned forms keep a LongWord on the word halves; the 64-bit ones give the longword
  halves. }
function Lo(l: LongWord): Word; overload; internproc: 3;
function Hi(l: LongWord): Word; overload; internproc: 4;
function Lo(q: Int64): LongWord; overload; internproc: 106;
function Hi(q: Int64): LongWord; overload; internproc: 107;
function Lo(q: QWord): LongWord; overload; internproc: 106;
function Hi(q: QWord): LongWord; overload; internproc: 107;
function Chr(b: Byte): Char; internproc: 7;
function Swap(w: Word): Word; overload; internconst: 104;
function Swap(l: LongInt): LongInt; overload; internconst: 105;
function Odd(l: LongInt): Boolean; overload; internconst: 102;
function Odd(l: Int64): Boolean; overload; internconst: 102;
function Abs(l: LongInt): LongInt; overload; internconst: 101;
function Abs(l: Int64): Int64; overload; internconst: 101;
function Sqr(l: LongInt): LongInt; overload; internconst: 100;
function Sqr(l: Int64): Int64; overload; internconst: 100;
function Abs(d: Double): Double; overload; internproc: 127;
function Sqr(d: Double): Double; overload; internproc: 128;
function Trunc(d: Double): Int64; internproc: 120;
function Round(d: Double): Int64; internproc: 121;
function Frac(d: Double): Double; internproc: 122;
function Int(d: Double): Double; internproc: 123;
function Exp(d: Double): Double; internproc: 124;
function Cos(d: Double): Double; internproc: 125;
function Pi: Double; internproc: 126;
function Sqrt(d: Double): Double; internproc: 129;
function ArcTan(d: Double): Double; internproc: 130;
function Ln(d: Double): Double; internproc: 131;
function Sin(d: Double): Double; internproc: 132;
function get_frame: Pointer; internproc: 56;
function get_caller_addr(frame: Pointer): Pointer; internproc: 57;
function get_caller_frame(frame: Pointer): Pointer; internproc: 58;
procedure SetTextBuf(var f: Text; var buf); internproc: 34;

{ Numbers }
procedure Randomize;
function Random(limit: LongInt): LongInt; overload;
function Random: Double; overload;
function UpCase(c: Char): Char;

{ Short strings }
function Pos(const sub, s: ShortString): LongInt; overload;
function Pos(c: Char; const s: ShortString): LongInt; overload;
procedure Delete(var s: OpenString; index, count: LongInt); overload;
procedure Insert(const source: ShortString; var s: OpenString; index: LongInt); overload;
function StrLen(p: PChar): SizeInt;

{ Counted strings }
function Pos(const sub, s: AnsiString): LongInt; overload;
function Pos(c: Char; const s: AnsiString): LongInt; overload;
procedure Delete(var s: AnsiString; index, count: LongInt); overload;
procedure Insert(const source: AnsiString; var s: AnsiString; index: LongInt); overload;
function StringOfChar(c: Char; count: SizeInt): AnsiString;

{ Text files }
procedure Assign(var t: Text; const name: ShortString); overload;
procedure Reset(var t: Text); overload;
procedure Rewrite(var t: Text); overload;
procedure Append(var t: Text);
procedure Close(var t: Text); overload;
procedure Flush(var t: Text);
function Eof(var t: Text): Boolean; overload;
function Eof: Boolean; overload;
function Eoln(var t: Text): Boolean; overload;
function Eoln: Boolean; overload;
function SeekEof(var t: Text): Boolean; overload;
function SeekEof: Boolean; overload;
function SeekEoln(var t: Text): Boolean; overload;
function SeekEoln: Boolean; overload;

{ Typed and untyped files }
procedure Assign(var f: File; const name: ShortString); overload;
procedure Reset(var f: File; recsize: LongInt); overload;
procedure Reset(var f: File); overload;
procedure Rewrite(var f: File; recsize: LongInt); overload;
procedure Rewrite(var f: File); overload;
procedure Close(var f: File); overload;
procedure BlockRead(var f: File; var buf; count: LongInt; var done: LongInt); overload;
procedure BlockRead(var f: File; var buf; count: Word; var done: Word); overload;
procedure BlockRead(var f: File; var buf; count: SmallInt; var done: SmallInt); overload;
procedure BlockRead(var f: File; var buf; count: LongInt); overload;
procedure BlockWrite(var f: File; const buf; count: LongInt; var done: LongInt); overload;
procedure BlockWrite(var f: File; const buf; count: Word; var done: Word); overload;
procedure BlockWrite(var f: File; const buf; count: SmallInt; var done: SmallInt); overload;
procedure BlockWrite(var f: File; const buf; count: LongInt); overload;
procedure Seek(var f: File; pos: Int64); overload;
function FilePos(var f: File): Int64; overload;
function FileSize(var f: File): Int64; overload;
function Eof(var f: File): Boolean; overload;
procedure Truncate(var f: File); overload;
procedure Erase(var f: File); overload;
procedure Erase(var t: Text); overload;
procedure Rename(var f: File; const name: ShortString); overload;
procedure Rename(var t: Text; const name: ShortString); overload;
procedure Assign(var f: TypedFile; const name: ShortString); overload;
procedure Reset(var f: TypedFile); overload; internproc: 32;
procedure Rewrite(var f: TypedFile); overload; internproc: 33;
procedure Close(var f: TypedFile); overload;
procedure Seek(var f: TypedFile; pos: Int64); overload;
function FilePos(var f: TypedFile): Int64; overload;
function FileSize(var f: TypedFile): Int64; overload;
function Eof(var f: TypedFile): Boolean; overload;
procedure Truncate(var f: TypedFile); overload;
procedure Erase(var f: TypedFile); overload;
procedure Rename(var f: TypedFile; const name: ShortString); overload;

{ Directories }
procedure MkDir(const dir: ShortString);
procedure RmDir(const dir: ShortString);
procedure ChDir(const dir: ShortString);
{ The current directory; `drive` is ignored, there are no drives. }
procedure GetDir(drive: Byte; var dir: ShortString); overload;
procedure GetDir(drive: Byte; var dir: AnsiString); overload;

{$I inc/excepth.inc}
{$I inc/objectsh.inc}
{$I inc/varianth.inc}

const
  { The tags of an array of const element, by the kind of value it holds. }
  vtInteger = 0;
  vtBoolean = 1;
  vtChar = 2;
  vtExtended = 3;
  vtString = 4;
  vtPointer = 5;
  vtPChar = 6;
  vtObject = 7;
  vtClass = 8;
  vtWideChar = 9;
  vtPWideChar = 10;
  vtAnsiString = 11;
  vtCurrency = 12;
  vtVariant = 13;
  vtInterface = 14;
  vtWideString = 15;
  vtInt64 = 16;
  vtQWord = 17;

type
  PExtended = ^Extended;
  PCurrency = ^Currency;
  PVariant = ^Variant;
  { One element of an array of const: the tag, then the value or, for the kinds wider than a
    word, its address. }
  TVarRec = record
    case VType: LongInt of
      vtInteger: (VInteger: LongInt);
      vtBoolean: (VBoolean: Boolean);
      vtChar: (VChar: Char);
      vtWideChar: (VWideChar: WideChar);
      vtExtended: (VExtended: PExtended);
      vtString: (VString: PShortString);
      vtPointer: (VPointer: Pointer);
      vtPChar: (VPChar: PChar);
      vtObject: (VObject: TObject);
      vtClass: (VClass: TClass);
      vtPWideChar: (VPWideChar: PWideChar);
      vtAnsiString: (VAnsiString: Pointer);
      vtCurrency: (VCurrency: PCurrency);
      vtVariant: (VVariant: PVariant);
      vtInterface: (VInterface: Pointer);
      vtWideString: (VWideString: Pointer);
      vtInt64: (VInt64: PInt64);
      vtQWord: (VQWord: PQWord);
  end;
  PVarRec = ^TVarRec;
{$I inc/helpers.inc}

implementation

{ The check entry points, the set-jump pair and Move, FillChar and the block compare are
  assembler objects installed beside this unit, and on Linux the system calls; every program
  that uses the unit links them. The targets
  without an operating system (GBA, NDS, PalmOS, embedded) answer the calls in Pascal (noos/),
  Windows CE over the routines of its system DLL (wince/), where the start-up is here too. }
{$L errors.o}
{$L setjmp.o}
{$L memory.o}
{$ifdef LINUX}
{$L syscall.o}
{$I linux/sysos.inc}
{$I inc/errors.inc}
{$I linux/signals.inc}
{$else}
{$ifdef WINCE}
{$I wince/sysos.inc}
{$I inc/errors.inc}
{$I wince/signals.inc}
{$else}
{$I noos/sysos.inc}
{$I inc/errors.inc}
{$I noos/signals.inc}
{$endif}
{$endif}
{$I inc/heap.inc}
{$I inc/arith.inc}
{$I inc/softfpu.inc}
{$I inc/strings.inc}
{$I inc/sets.inc}
{$I inc/reals.inc}
{$I inc/text.inc}
{$I inc/files.inc}
{$I inc/dirs.inc}
{$I inc/managed.inc}
{$I inc/astrings.inc}
{$I inc/wstrings.inc}
{$I inc/variant.inc}
{$I inc/dynarr.inc}
{$I inc/objects.inc}
{$I inc/intf.inc}
{$I inc/vararray.inc}
{$I inc/except.inc}
{$I inc/resstr.inc}
{$I inc/threadv.inc}
{$ifdef WINCE}
{$I wince/startup.inc}
{$endif}

initialization
  init_stack_limit;
  init_signals;
  init_heap;
  init_memory_manager;
  init_threadvars;
  init_resource_strings;
  init_variant_manager;
  init_standard_files;
  FileMode := 2;
  RandSeed := 0;
finalization
  close_standard_files;
end.
