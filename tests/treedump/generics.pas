{$MODE OBJZVK}
{ Generics: the generic method's own tree over the undefined type, and a call of the
  specialisation's method, whose result has the type argument. }
program generics;
type
  generic TBox<T> = class
    value: T;
    function get: T;
  end;
  TIntBox = specialize TBox<LongInt>;
function TBox.get: T;
begin
  get := value;
end;
var
  b: TIntBox;
  i: LongInt;
begin
  b := nil;
  i := b.get + 1;
end.
// CHECK: TBox.get:<undefined type>
// CHECK: symbol = $self
// CHECK: $main
// CHECK: (addn, resultdef = "LongInt"
// CHECK-NEXT: (calln, resultdef = "LongInt"
// CHECK-NEXT: proc = TIntBox.get:LongInt
