{ Calls the routines of the library wcemath, whose DLL the loader finds beside the program. }
program usemath;

function addtwo(i: LongInt): LongInt; cdecl; external 'wcemath.dll';
function scaled(a, b, c, d, e: LongInt): LongInt; cdecl; external 'wcemath.dll' name 'wcemath_scaled';
function shout(s: PChar): PChar; cdecl; external 'wcemath.dll';

begin
  WriteLn('program starts');
  WriteLn(addtwo(40));
  WriteLn(scaled(1, 2, 3, 4, 5));
  WriteLn(shout('hello'));
  ExitCode := 4;
end.
