// A forward declaration completed as external keeps its own name: a routine of its own under
// that name jumps to the external one, and calls go through it.
program external_stub;

procedure show(i: longint); forward;
procedure show(i: longint); external name 'put_int';

// CHECK:      .section .text
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .balign 4
// CHECK-NEXT: .globl P$EXTERNAL_STUB_SHOW$LONGINT
// CHECK:      P$EXTERNAL_STUB_SHOW$LONGINT:
// CHECK-NEXT: b put_int
// CHECK-LABEL: main:
// CHECK:      bl P$EXTERNAL_STUB_SHOW$LONGINT
begin
  show(42);
end.
