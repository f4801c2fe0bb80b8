{ Calls and parameters: more than four integer arguments (the fifth in the outgoing area),
  reals in FPA registers with the result in f0, a record by value in two registers and a large
  one by const as an address, an open array with its high bound, var arguments, a result in a
  register pair and one through a hidden result parameter, a static and a virtual method, and a
  call through a procedure variable. }
program calls;

type
  TPair = record
    a, b: LongInt;
  end;
  TBig = record
    data: array[0..5] of LongInt;
  end;
  { The procedure type and the routine assigned to it name the same convention. }
  TBinary = function(x, y: LongInt): LongInt; stdcall;
  PShape = ^TShape;
  TShape = object
    edge: LongInt;
    function area: LongInt; virtual;
    function plain(k: LongInt): LongInt;
  end;

var
  g1, g2: LongInt;
  r: Double;
  pair: TPair;
  big: TBig;
  wide: Int64;
  shape: PShape;
  op: TBinary;

function TShape.area: LongInt;
begin
  area := 4;
end;

function TShape.plain(k: LongInt): LongInt;
begin
  plain := k;
end;

function five(a, b, c, d, e: LongInt): LongInt;
begin
  five := a + e;
end;

function mix(x: Double; n: LongInt; y: Single): Double;
begin
  mix := x;
end;

function by_value(p: TPair): LongInt;
begin
  by_value := p.b;
end;

function by_const(const p: TBig): LongInt;
begin
  by_const := p.data[2];
end;

function first_of(const v: array of LongInt): LongInt;
begin
  first_of := v[0];
end;

procedure swap(var x, y: LongInt);
var
  t: LongInt;
begin
  t := x;
  x := y;
  y := t;
end;

function make_wide(v: LongInt): Int64;
begin
  make_wide := v;
end;

function make_big: TBig;
begin
  make_big := big;
end;

function plus(x, y: LongInt): LongInt; stdcall;
begin
  plus := x + y;
end;

// CHECK-LABEL: main:
begin
  // CHECK: mov [[E:r[0-9]+]],#5
  // CHECK: mov r0,#1
  // CHECK-NEXT: str [[E]],[r13]
  // CHECK-NEXT: bl P$CALLS_FIVE$LONGINT$LONGINT$LONGINT$LONGINT$LONGINT$$LONGINT
  g1 := five(1, 2, 3, 4, 5);
  // x goes to f0, n to r0, y to f1; the result comes back in f0.
  // CHECK: mov r0,#3
  // CHECK: mvfs f1,
  // CHECK-NEXT: mvfd f0,
  // CHECK-NEXT: bl P$CALLS_MIX$DOUBLE$LONGINT$SINGLE$$DOUBLE
  // CHECK-NEXT: ldr [[R:r[0-9]+]],
  // CHECK-NEXT: stfd f0,[[[R]]]
  r := mix(r, 3, 2.5);
  // An 8-byte record by value in r0 and r1.
  // CHECK: ldr r0,[r0]
  // CHECK: ldr r1,[r1]
  // CHECK-NEXT: bl P$CALLS_BY_VALUE$TPAIR$$LONGINT
  g1 := by_value(pair);
  // CHECK: ldr r0,.Lj
  // CHECK-NEXT: bl P$CALLS_BY_CONST$TBIG$$LONGINT
  g1 := by_const(big);
  // The open array's address, then its high bound 5.
  // CHECK: mov r1,#5
  // CHECK-NEXT: mov r0,
  // CHECK-NEXT: bl P$CALLS_FIRST_OF$array_of_LONGINT$$LONGINT
  g1 := first_of(big.data);
  // Two addresses, straight from the literal pool.
  // CHECK: ldr r0,.Lj{{[0-9]+}}
  // CHECK-NEXT: bl P$CALLS_SWAP$LONGINT$LONGINT
  swap(g1, g2);
  // The Int64 result is stored from the pair r0:r1.
  // CHECK: bl P$CALLS_MAKE_WIDE$LONGINT$$INT64
  // CHECK-NEXT: ldr [[W:r[0-9]+]],
  // CHECK-NEXT: str r0,[[[W]]]
  // CHECK-NEXT: ldr [[W2:r[0-9]+]],
  // CHECK-NEXT: str r1,[[[W2]]]
  wide := make_wide(g1);
  // The result's memory is passed as the hidden parameter and copied from afterwards.
  // CHECK: sub r0,r11,#[[TEMP:[0-9]+]]
  // CHECK-NEXT: bl P$CALLS_MAKE_BIG$$TBIG
  // CHECK-NEXT: sub [[T:r[0-9]+]],r11,#[[TEMP]]
  // CHECK-NEXT: ldr r{{[0-9]+}},[[[T]]]
  big := make_big;
  // The virtual method's slot is read from the VMT behind the field; the call goes through a
  // register.
  // CHECK: ldr [[VMT:r[0-9]+]],[[[VMT]], #4]
  // CHECK-NEXT: ldr [[SLOT:r[0-9]+]],[[[VMT]], #12]
  // CHECK-NEXT: mov r14,r15
  // CHECK-NEXT: mov r15,[[SLOT]]
  g1 := shape^.area;
  // CHECK: mov r1,#3
  // CHECK-NEXT: mov r0,
  // CHECK-NEXT: bl P$CALLS_TSHAPE_$__PLAIN$LONGINT$$LONGINT
  g1 := shape^.plain(3);
  op := @plus;
  // Through a procedure variable: the arguments in place, then the target loaded and called
  // through a register.
  // CHECK: mov r1,#2
  // CHECK: mov r14,r15
  // CHECK-NEXT: mov r15,r{{[0-9]+}}
  g1 := op(g1, 2);
end.
