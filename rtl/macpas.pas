{ The unit that the macpas mode loads after the system unit; it has nothing of its own yet, so
  programs of that mode compile and link. }
unit macpas;

interface

implementation

end.
