{ The unit -Sk loads for programs written for the Linux dialect of Delphi, before DynLibs. Those
  programs need nothing of the library beyond the system unit and DynLibs yet, so it is empty. }
unit zvkylix;

interface

implementation

end.
