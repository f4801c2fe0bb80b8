{ The tests' stand-in for the unit that the objzvk and delphi modes load after the system unit:
  empty, so that programs of those modes compile before the run-time library exists. }
unit objpas;

interface

implementation

end.
