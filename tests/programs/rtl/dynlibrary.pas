{ With -Sk the program has DynLibs: loading a library at run time fails cleanly on this
  statically linked target, with a zero handle, nil addresses, False and a text saying why. }
program dynlibrary;
var
  lib: TLibraryHandle;
  p: Pointer;
begin
  WriteLn('[', LibraryError, ']');
  lib := LoadLibrary('libm.so.6');
  WriteLn(lib = NoLibrary);
  WriteLn(LibraryError);
  p := GetProcAddress(lib, 'cos');
  WriteLn(p = nil);
  WriteLn(LibraryError);
  WriteLn(FreeLibrary(lib));
end.
