{ The first program: one line on standard output, exit code 0. }
program hello;
begin
  WriteLn('Hello, world');
end.
