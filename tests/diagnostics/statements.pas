{ MODES: zvk tp delphi }
{ OPTIONS: -vn-h- }
{ Statements: conditions, loops, case labels, with, goto, exit values. }
program statements;
label 10;                   { E:5017@zvk }
type
  TRec = record x: LongInt; end;
var
  i, j: LongInt;
  r: Double;
  b: Boolean;
  rec: TRec;
procedure proc;
begin
  exit(1);                  { E:3080 }
end;
function fn: LongInt;
begin
  fn := 0;
  exit(2);
end;
begin
  i := 0; j := 0; r := 0; b := false; rec.x := 0;
  if i then j := 1;         { E:4006 }
  while r do ;              { E:4006 }
  repeat until 1;           { E:4006 }
  for r := 1 to 10 do ;     { E:4007 }
  { Turbo Pascal lets the body assign its counter. }
  for i := 1 to 10 do i := 5;  { E:3208@zvk E:3208@delphi }
  case i of
    1: j := 1;
    1: j := 2;              { E:3037 }
    'a': j := 3;            { E:3055 }
  end;
  case r of                 { E:4007 }
    1: ;
  end;
  with i do ;               { E:3079 }
  with rec do x := 1;
  { Labels need -Sg in zvk mode. }
  goto 30;                  { E:5017@zvk E:5000 E:5019 }
  goto 10;                  { E:5017@zvk }
10:
  i := (1 + 2;              { F:2003 }
end.
