{$MODE OBJZVK}
{ Classes with virtual methods: a field of Self inside a method, a call of the virtual method
  through a variable of the base class. }
program virtual;
type
  TShape = class
    function Area: LongInt; virtual;
  end;
  TSquare = class(TShape)
    side: LongInt;
    function Area: LongInt; override;
  end;
function TShape.Area: LongInt;
begin
  Area := 0;
end;
function TSquare.Area: LongInt;
begin
  Area := side * side;
end;
var
  s: TShape;
  a: LongInt;
begin
  s := nil;
  a := s.Area;
end.
// CHECK: TShape.Area:LongInt
// CHECK: TSquare.Area:LongInt
// CHECK: (muln, resultdef = "LongInt"
// CHECK-NEXT: (subscriptn, resultdef = "LongInt"
// CHECK-NEXT: (loadn, resultdef = "TSquare"
// CHECK-NEXT: symbol = $self
// CHECK: $main
// CHECK: (calln, resultdef = "LongInt"
// CHECK-NEXT: proc = TShape.Area:LongInt
