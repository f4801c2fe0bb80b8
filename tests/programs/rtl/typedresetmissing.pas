{ Reset of a missing typed file stops the program under the default $I+. }
program typedresetmissing;

var
  F: file of Word;

begin
  Assign(F, 'typedresetmissing.dat');
  Reset(F);
  { Not reached: a text write would report the pending error too, Halt does not. }
  Halt(7);
end.
