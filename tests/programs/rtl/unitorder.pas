{ Units initialise in the order of the uses graph, every unit after the units it uses (in its
  interface or its implementation), each once however many units use it; they finalise in the
  reverse order after the main program. }
program unitorder;
uses
  chainright, chainleft;
begin
  WriteLn('main');
end.
