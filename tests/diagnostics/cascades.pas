{ MODES: zvk tp }
{ OPTIONS: -vn-h- }
{ One message for one fault: case labels, operands and conditions of the error type, a
  failed array bound, parameters of an unknown type and a constructor that is no method. }
program cascades;
type
  TRec = record x: LongInt; end;
var
  i, j: LongInt;
  u: TUnknown;              { E:5000 E:5007 }
  a: array[5] of TRec;      { E:5007 }
procedure takes(v: TMissing); { E:5000 }
begin
end;
function check(b: TNoBool): LongInt; { E:5000 }
begin
  if b then check := 1 else check := 0;
  while b do ;
end;
constructor make;           { E:3081 }
begin
  fail;
end;
begin
  i := 0; j := 0;
  case i of
    1: j := 1;
    nosuch: j := 2;         { E:5000 }
    nosuch: j := 3;         { E:5000 }
    2..nothere: j := 4;     { E:5000 }
  end;
  u.x := 1;
  i := u[2];
  i := u^;
  i := u.y + 1;
  a[1].x := 1;
  i := a[2].x + 1;
  a[3] := a[1];
  i := high(a) + length(a);
  writeln(a[1].x * 2, ord(a[2].x > 1));
  takes(i);
  takes(true);
  if u then j := 1;
  writeln(i, j);
end.
