{ MODES: objzvk }
{ OPTIONS: -vn-h- }
{ A method heading of a specialisation that an earlier error left without its counterpart in the
  generic: the errors, and no internal error. The generic's body is read twice (its definition and
  the specialisation), so its messages come twice. }
program generic_methods;
type
  generic TCell<T> = class
    Twice: ;                      { E:3203 E:3203 }
  end;                            { E:5007 E:5007 }
  TIntCell = specialize TCell<LongInt>;
function TIntCell.T: LongInt;     { E:3027 E:3048 }
begin
end;                              { F:2003 }
begin
end.
