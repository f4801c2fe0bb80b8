{ MODES: zvk objzvk delphi tp }
{ OPTIONS: -vn-h- }
{ Routine headings and directives: overloads, assembler names, calling conventions, inline,
  argument lists. }
program routines;
procedure ov(a: LongInt); overload;
begin
  a := 0;
end;
{ A heading that repeats another is reported at the token after it. }
procedure ov(b: LongInt); overload;
begin                       { E:3028 }
  b := 0;
end;
procedure two(a, b: LongInt);
begin
  a := b;
end;
{ A name written into the assembler text is checked first. }
procedure ext; external 'libc' name 'bad name;';   { E:3228 }
procedure cd(a: LongInt); cdecl;
begin
  a := 0;
end;
procedure dup;
begin
end;
procedure dup;
begin                       { E:3028 }
end;
{ Turbo Pascal's inline is machine code, not this directive. }
procedure ifc; inline;
begin                       { E:3016@tp }
end;
procedure far16proc; far16; { W:3195 }
begin
end;
begin
  two(1);                   { E:3026 }
  two(1, 2, 3);             { E:3026 }
  two('a', 1);              { E:4025 }
  cd(1);
  undefinedproc(1);         { E:5000 }
end.
