{ The unit that the objzvk and delphi modes load after the system unit. What those modes add to
  the library (classes, exceptions, reference-counted strings) comes with the second run-time
  library; until then it is empty, so programs of those modes compile and link. }
unit objpas;

interface

implementation

end.
