{ Nested routines: the caller passes its frame pointer as the hidden parent frame, a routine
  one level deep reads its parent's local through it, and one two levels deep reaches the
  outermost frame through two parent-frame hops. }
program nestcheck;

procedure outer;
var
  x: LongInt;

  procedure middle;

    procedure inner;
    begin
      x := x + 1;
    end;

  begin
    inner;
    x := x * 2;
  end;

begin
  x := 1;
  middle;
end;

// CHECK-LABEL: P$NESTCHECK_OUTER:
// CHECK: mov r0,r11
// CHECK-NEXT: bl P$NESTCHECK_OUTER_MIDDLE
// CHECK-LABEL: P$NESTCHECK_OUTER_MIDDLE:
// The parent frame arrives in r0 and is kept in the frame.
// CHECK: str r0,[r11, #-[[PFP:[0-9]+]]]
// CHECK-NEXT: mov r0,r11
// CHECK-NEXT: bl P$NESTCHECK_OUTER_MIDDLE_INNER
// CHECK-NEXT: ldr [[F:r[0-9]+]],[r11, #-[[PFP]]]
// CHECK-NEXT: ldr r{{[0-9]+}},[[[F]], #-
// CHECK-LABEL: P$NESTCHECK_OUTER_MIDDLE_INNER:
// Two hops: inner's parent frame is middle's, whose own parent frame is outer's.
// CHECK: ldr [[G:r[0-9]+]],[r11, #-[[PFP2:[0-9]+]]]
// CHECK-NEXT: ldr [[G]],[[[G]], #-[[PFP]]]
// CHECK-NEXT: ldr r{{[0-9]+}},[[[G]], #-

begin
  outer;
end.
