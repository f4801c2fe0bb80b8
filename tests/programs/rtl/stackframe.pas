{ With stack checks, a routine whose frame is bigger than the whole stack (16 MB of locals) ends
  in run-time error 202 before it touches the frame; a small frame passes, and the output
  written before the error is kept. }
program stackframe;

procedure small;
var
  a: array[0..1023] of Byte;
begin
  a[0] := 7;
  a[1023] := 8;
  WriteLn('small ', a[0] + a[1023]);
end;

procedure huge;
var
  a: array[0..16 * 1024 * 1024 - 1] of Byte;
begin
  a[0] := 1;
  a[High(a)] := 2;
  WriteLn('not reached ', a[0] + a[High(a)]);
end;

begin
  WriteLn('start');
  small;
  huge;
  WriteLn('not reached');
end.
