{ Unit initialisation runs before the main program and finalisation after it, also when the
  program ends with Halt. }
program initfinal;
uses
  greeter;
begin
  greet('main');
  Halt(4);
end.
