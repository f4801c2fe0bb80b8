{ Calls the routines of the libraries wcemath and wcetext, whose DLLs the loader finds beside
  the program. }
program usemath;

function addtwo(i: LongInt): LongInt; cdecl; external 'wcemath.dll';
function scaled(a, b, c, d, e: LongInt): LongInt; cdecl; external 'wcemath.dll' name 'wcemath_scaled';
function shout(s: PChar): PChar; cdecl; external 'wcemath.dll';
function tagged(s: PChar): PChar; cdecl; external 'wcetext.dll';

begin
  WriteLn('program starts');
  WriteLn(addtwo(40));
  WriteLn(scaled(1, 2, 3, 4, 5));
  WriteLn(shout('hello'));
  WriteLn(tagged('one'));
  WriteLn(tagged('two'));
  ExitCode := 4;
end.
