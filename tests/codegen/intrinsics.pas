{ Intrinsics left for the code generator: Inc and Dec by constants and by scaled amounts (a
  typed pointer steps by its element size), Pred and Succ, Include and Exclude with constant
  and variable elements, Assigned, and abs, sqr and sqrt of reals as single FPA instructions. A
  unit, so that the float intrinsics can be declared by number. }
unit intrinsics;

interface

function sqrt(d: Double): Double; internproc: 129;
function abs(d: Double): Double; internproc: 127;
function sqr(d: Double): Double; internproc: 128;

procedure run;

implementation

type
  TSet = set of 0..31;
  PLong = ^LongInt;
  TColour = (red, green, blue);

var
  i, n: LongInt;
  p: PLong;
  s: TSet;
  x, y: Double;
  flag: Boolean;
  colour: TColour;

// CHECK-LABEL: INTRINSICS_RUN:
procedure run;
begin
  // CHECK: add [[I:r[0-9]+]],[[I]],#3
  Inc(i, 3);
  // A typed pointer steps by 4 bytes an element.
  // CHECK: mov [[K:r[0-9]+]],#3
  // CHECK-NEXT: mov [[K]],[[K]],lsl #2
  // CHECK: add r{{[0-9]+}},r{{[0-9]+}},[[K]]
  Inc(p, 3);
  // CHECK: mov [[N:r[0-9]+]],[[N]],lsl #2
  // CHECK: sub r{{[0-9]+}},r{{[0-9]+}},[[N]]
  Dec(p, n);
  // CHECK: add r{{[0-9]+}},r{{[0-9]+}},#1
  colour := Succ(colour);
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},#32
  Include(s, 5);
  // CHECK: mvn [[MASK:r[0-9]+]],#1
  // CHECK-NEXT: and r{{[0-9]+}},r{{[0-9]+}},[[MASK]]
  Exclude(s, 0);
  // A variable element of a small set: 1 shifted by the element.
  // CHECK: mov [[BIT:r[0-9]+]],#1
  // CHECK-NEXT: mov [[BIT]],[[BIT]],lsl r{{[0-9]+}}
  // CHECK: orr r{{[0-9]+}},r{{[0-9]+}},[[BIT]]
  Include(s, n);
  // CHECK: cmp r{{[0-9]+}},#0
  // CHECK-NEXT: bne
  flag := Assigned(p);
  // CHECK: absd [[F:f[0-9]]],[[F]]
  y := abs(x);
  // CHECK: mufd [[F2:f[0-9]]],[[F2]],[[F2]]
  y := sqr(x);
  // CHECK: sqtd [[F3:f[0-9]]],[[F3]]
  y := sqrt(x);
end;

end.
