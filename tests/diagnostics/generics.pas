{ MODES: objzvk zvk }
{ OPTIONS: -vn-h- }
{ Generics: a generic class, its specialisation, wrong arguments. Without the object dialect
  `class` is an unknown name, and the declaration stops with its parameters freed. }
program generics;
type
  generic TBox<T> = class          { E:5000@zvk }
    value: T;                      { E:5007@zvk F:2003@zvk }
    procedure put(v: T);
  end;
  TIntBox = specialize TBox<LongInt>;
procedure TBox.put(v: T);
begin
  { Values of the parameter type assign without a message. }
  value := v;
end;
var
  bx: TIntBox;
  i: LongInt;
begin
  bx := nil;
  bx.put(1);
  bx.put('a');                     { E:4025@objzvk }
  i := bx.value;
  bx.value := 'b';                 { E:4001@objzvk }
end.
