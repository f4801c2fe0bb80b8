{ Loading libraries at run time, loaded into programs by -Sk. Our ARM Linux programs are linked
  statically and have no dynamic loader, so no shared object can be loaded: every request
  fails with a clear result (a zero handle, a nil address, False) and a text saying why. }
unit dynlibs;

interface

type
  TLibraryHandle = PtrInt;

const
  { What LoadLibrary answers when the library cannot be loaded. }
  NoLibrary = TLibraryHandle(0);

{ A handle of the library `name`, or NoLibrary when it cannot be loaded (here: always). }
function LoadLibrary(const name: AnsiString): TLibraryHandle;
{ The address of the routine or variable `symbol` of a loaded library; nil when there is none. }
function GetProcAddress(lib: TLibraryHandle; const symbol: AnsiString): Pointer;
{ Unloads a library LoadLibrary loaded; False when `lib` is no such handle. }
function FreeLibrary(lib: TLibraryHandle): Boolean;
{ Why the last LoadLibrary or GetProcAddress failed; empty when nothing failed yet. }
function LibraryError: AnsiString;

implementation

var
  last_error: AnsiString;

function LoadLibrary(const name: AnsiString): TLibraryHandle;
begin
  last_error := 'cannot load ' + name +
                ': this program is linked statically and cannot load libraries at run time';
  LoadLibrary := NoLibrary;
end;

function GetProcAddress(lib: TLibraryHandle; const symbol: AnsiString): Pointer;
begin
  last_error := 'cannot find ' + symbol + ': no library is loaded';
  GetProcAddress := nil;
end;

function FreeLibrary(lib: TLibraryHandle): Boolean;
begin
  FreeLibrary := False;
end;

function LibraryError: AnsiString;
begin
  LibraryError := last_error;
end;

end.
