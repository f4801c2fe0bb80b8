{ The tests' stand-in for the unit that the macpas mode loads after the system unit: empty, so
  that programs of that mode compile before the run-time library exists. }
unit macpas;

interface

implementation

end.
