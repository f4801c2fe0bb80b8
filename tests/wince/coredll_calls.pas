{ The loader's coredll.dll routines called directly on ARM Linux: UTF-16 names, the heap, files
  and their errors, the standard handles, module names, dates, and the end of the process. }
program coredll_calls;

{$mode objzvk}{$H+}

{$I loader/linuxcalls.inc}
{$I loader/coredll.inc}

procedure end_process(code: LongInt);
begin
  WriteLn('end_process ', code);
end;

function module_file_name(base: PtrUInt; out name: AnsiString): Boolean;
begin
  name := 'dir/prog.exe';
  module_file_name := base = 0;
end;

{ s in UTF-16, ending in a zero. }
function W(const s: AnsiString): PWideChar;
var
  p: PWord;
begin
  p := GetMem((Length(s) + 1) * SizeOf(Word));
  p[utf8_to_utf16(s, p, 0)] := 0;
  W := PWideChar(p);
end;

procedure units_of(const s: AnsiString);
var
  p: PWord;
  i: LongInt;
begin
  p := PWord(W(s));
  i := 0;
  while p[i] <> 0 do begin
    Write(' ', p[i]);
    Inc(i);
  end;
  WriteLn(' back: ', utf16_to_utf8(PWideChar(p)) = s);
end;

procedure error(const what: AnsiString; ok: Boolean);
begin
  WriteLn(what, ' ', ok, ' error ', w_GetLastError);
end;

procedure show_time(sec: LongInt);
var
  st: TWinSystemTime;
begin
  civil_time(sec, 250999, st);
  WriteLn(sec, ': ', st.wYear, '-', st.wMonth, '-', st.wDay, ' day ', st.wDayOfWeek, ' ',
    st.wHour, ':', st.wMinute, ':', st.wSecond, '.', st.wMilliseconds);
end;

const
  surrogate: array[0..2] of Word = ($D800, $41, 0);
var
  h, n, hi: LongWord;
  buf: array[0..99] of Char;
  wide: array[0..99] of WideChar;
  p: PByte;
  i: LongInt;
  st: TWinSystemTime;
  line: AnsiString;
begin
  Write('a e-acute euro smiley:');
  units_of('a'#$C3#$A9#$E2#$82#$AC#$F0#$9F#$98#$80);
  WriteLn('lone surrogate: ', utf16_to_utf8(PWideChar(@surrogate)) = #$EF#$BF#$BD'A');

  p := w_LocalAlloc(lmem_zeroinit, 64);
  n := 0;
  for i := 0 to 63 do Inc(n, p[i]);
  WriteLn('zeroed ', n, ' freed ', w_LocalFree(p) = nil);

  h := w_CreateFileW(W('t.dat'), generic_write, 0, nil, 2, file_attribute_normal, 0);
  WriteLn('created ', h <> invalid_handle);
  WriteLn('wrote ', w_WriteFile(h, PChar('0123456789'), 10, @n, nil), ' ', n);
  WriteLn('closed ', w_CloseHandle(h));
  error('create new over it', w_CreateFileW(W('t.dat'), generic_write, 0, nil, 1, 0, 0) <> invalid_handle);
  h := w_CreateFileW(W('t.dat'), generic_read, 0, nil, 3, 0, 0);
  WriteLn('seek ', w_SetFilePointer(h, 4, nil, 0));
  FillChar(buf, SizeOf(buf), 0);
  WriteLn('read ', w_ReadFile(h, @buf, 100, @n, nil), ' ', n, ' ', PChar(@buf));
  WriteLn('read at the end ', w_ReadFile(h, @buf, 100, @n, nil), ' ', n);
  WriteLn('from the end ', w_SetFilePointer(h, -3, nil, 2));
  hi := 0;
  WriteLn('from here ', w_SetFilePointer(h, 2, @hi, 1), ' high ', hi);
  error('write to a read handle', w_WriteFile(h, PChar('x'), 1, @n, nil));
  w_CloseHandle(h);
  h := w_CreateFileW(W('t.dat'), generic_read or generic_write, 0, nil, 4, 0, 0);
  w_SetFilePointer(h, 5, nil, 0);
  WriteLn('cut ', w_SetEndOfFile(h), ' size ', w_SetFilePointer(h, 0, nil, 2));
  w_CloseHandle(h);
  error('open missing', w_CreateFileW(W('missing'), generic_read, 0, nil, 3, 0, 0) <> invalid_handle);
  WriteLn('attributes ', w_GetFileAttributesW(W('t.dat')), ' ', w_GetFileAttributesW(W('.')));
  Write('attributes of missing ', w_GetFileAttributesW(W('missing')));
  error('', False);
  WriteLn('moved ', w_MoveFileW(W('t.dat'), W('u.dat')));
  w_CloseHandle(w_CreateFileW(W('v.dat'), generic_write, 0, nil, 2, 0, 0));
  error('move onto a file', w_MoveFileW(W('v.dat'), W('u.dat')));
  WriteLn('deleted ', w_DeleteFileW(W('u.dat')), ' ', w_DeleteFileW(W('v.dat')));
  error('delete again', w_DeleteFileW(W('u.dat')));
  WriteLn('directory ', w_CreateDirectoryW(W('d'), nil));
  error('directory again', w_CreateDirectoryW(W('d'), nil));
  w_CloseHandle(w_CreateFileW(W('d/f'), generic_write, 0, nil, 2, 0, 0));
  error('remove full', w_RemoveDirectoryW(W('d')));
  w_DeleteFileW(W('d/f'));
  WriteLn('removed ', w_RemoveDirectoryW(W('d')));
  error('remove again', w_RemoveDirectoryW(W('d')));
  h := w_CreateFileW(W('caf'#$C3#$A9), generic_write, 0, nil, 2, 0, 0);
  w_CloseHandle(h);
  WriteLn('UTF-8 name ', sys_open('caf'#$C3#$A9, O_RDONLY, 0) >= 0, ' ', w_DeleteFileW(W('caf'#$C3#$A9)));
  error('write to no handle', w_WriteFile(invalid_handle, @buf, 1, @n, nil));
  error('close handle 0', w_CloseHandle(0));
  error('bad disposition', w_CreateFileW(W('t.dat'), generic_read, 0, nil, 9, 0, 0) <> invalid_handle);

  line := 'through the output handle' + #10;
  Flush(Output);
  w_WriteFile(w__fileno(w__getstdfilex(1)), PChar(line), Length(line), @n, nil);
  WriteLn('no stream 3 ', w__getstdfilex(3) = nil, ' ', w__fileno(nil) = invalid_handle);
  WriteLn('error handle ', w__fileno(w__getstdfilex(2)) - handle_bias);

  n := w_GetModuleFileNameW(0, @wide, 100);
  WriteLn('module ', n, ' ', utf16_to_utf8(@wide));
  n := w_GetModuleFileNameW(0, @wide, 4);
  WriteLn('cut to ', n, ' ', utf16_to_utf8(@wide));
  Write('module 5 ', w_GetModuleFileNameW(5, @wide, 100));
  error('', False);

  show_time(0);
  show_time(951782400);
  show_time(1709618828);
  show_time(-86400);
  show_time(2147483647);
  w_GetSystemTime(@st);
  WriteLn('now after 2025 ', st.wYear >= 2025, ' ', (st.wMonth >= 1) and (st.wMonth <= 12));
  n := w_GetTickCount;
  WriteLn('ticks ', w_GetTickCount - n < 1000);

  error('terminate another', w_TerminateProcess(5, 1));
  w_TerminateProcess(current_process, 9);
end.
