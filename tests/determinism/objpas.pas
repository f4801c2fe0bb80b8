{ The unit that the object modes load implicitly, empty: the tests' system unit holds what
  their programs need. }
unit objpas;

interface

implementation

end.
