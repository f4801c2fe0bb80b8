{ Records and arrays: fields of indexed elements, a whole-record copy. }
program records;
type
  TPoint = record
    x, y: LongInt;
  end;
var
  pts: array[1..10] of TPoint;
  p: TPoint;
  i: LongInt;
begin
  i := 3;
  pts[i].x := 5;
  p := pts[i];
  p.y := p.x + pts[2].y;
end.
// CHECK: $main
// CHECK: (subscriptn, resultdef = "LongInt"
// CHECK-NEXT: (vecn, resultdef = "TPoint"
// CHECK-NEXT: (loadn
// CHECK-NEXT: symbol = pts
// CHECK: symbol = i
// CHECK: (assignn
// CHECK-NEXT: (loadn, resultdef = "TPoint"
// CHECK-NEXT: symbol = p
// CHECK: (vecn, resultdef = "TPoint"
// CHECK: (addn, resultdef = "LongInt"
// CHECK: (subscriptn
// CHECK: symbol = p
// CHECK: (subscriptn
// CHECK-NEXT: (vecn
