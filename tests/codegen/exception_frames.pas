// OPTIONS: -Sx -ar
// Exception frames: the helper calls in their order, the three temps, the reason dispatch of a
// try/finally with r0 reserved around it, and the landing of exit and break through a finally.
{$mode zvk}
program exception_frames;

procedure put_int(i: longint); external name 'put_int';

// The frame: environment buffer (12 bytes) and jump buffer addressed for the push, the frame
// type 1, then the set-jump result kept as the reason in its own temp.
// CHECK-LABEL: P$EXCEPTION_FRAMES_EXIT_THROUGH_FINALLY:
// CHECK:      sub r13,r13,#108
// CHECK:      sub r2,r11,#56
// CHECK-NEXT: # Register r1 allocated
// CHECK-NEXT: sub r1,r11,#104
// CHECK:      mov r0,#1
// CHECK:      bl ZVK_PUSHEXCEPTADDR
// CHECK:      bl ZVK_SETJMP
// CHECK:      # Register r0 allocated
// CHECK-NEXT: str r0,[r11, #-108]
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: bne [[FINALLY:.Lj[0-9]+]]
// CHECK-NEXT: # Register r0 released
// CHECK-NEXT: b [[EXITFINALLY:.Lj[0-9]+]]
// The finally part pops the frame, runs, then dispatches on the reloaded reason: 0 ends, 1
// re-raises, 2 (exit) goes on to the routine's exit; r0 stays reserved throughout.
// CHECK:      [[FINALLY]]:
// CHECK:      bl ZVK_POPADDRSTACK
// CHECK:      bl put_int
// CHECK:      # Register r0 allocated
// CHECK-NEXT: ldr r0,[r11, #-108]
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq [[END:.Lj[0-9]+]]
// CHECK-NEXT: sub r0,r0,#1
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq [[RERAISE:.Lj[0-9]+]]
// CHECK-NEXT: sub r0,r0,#1
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq [[EXIT:.Lj[0-9]+]]
// CHECK-NEXT: # Register r0 released
// CHECK-NEXT: [[RERAISE]]:
// CHECK:      bl ZVK_RERAISE
// The exit from the try part stores reason 2 and runs the finally part.
// CHECK:      [[EXITFINALLY]]:
// CHECK:      mov r0,#2
// CHECK:      str r0,[r11, #-108]
// CHECK-NEXT: b [[FINALLY]]
// CHECK:      [[END]]:
// CHECK-NEXT: [[EXIT]]:
// CHECK-NEXT: ldmea r11,{r11,r13,r15}
procedure exit_through_finally;
begin
  try
    exit;
  finally
    put_int(1);
  end;
end;

// A break in the try part: reason 3, reached from reason 1 by subtracting 2, leaves the loop.
// CHECK-LABEL: P$EXCEPTION_FRAMES_BREAK_THROUGH_FINALLY:
// CHECK:      [[LOOP:.Lj[0-9]+]]:
// CHECK:      bl ZVK_PUSHEXCEPTADDR
// CHECK:      b [[BREAKFINALLY:.Lj[0-9]+]]
// CHECK:      [[FINALLY:.Lj[0-9]+]]:
// CHECK:      bl ZVK_POPADDRSTACK
// CHECK:      sub r0,r0,#1
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq {{.Lj[0-9]+}}
// CHECK-NEXT: sub r0,r0,#2
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq [[BREAK:.Lj[0-9]+]]
// CHECK:      [[BREAKFINALLY]]:
// CHECK:      mov r0,#3
// CHECK:      b [[FINALLY]]
// CHECK:      b [[LOOP]]
// CHECK-NEXT: [[BREAK]]:
procedure break_through_finally;
begin
  repeat
    try
      break;
    finally
      put_int(2);
    end;
  until false;
end;

// try/except with a default handler: reason 0 skips the handlers; the handler catches with -1
// and runs under a second frame whose normal end destroys the exception object.
// CHECK-LABEL: P$EXCEPTION_FRAMES_GUARDED:
// CHECK:      bne [[EXCEPT:.Lj[0-9]+]]
// CHECK:      bl put_int
// CHECK:      [[EXCEPT]]:
// CHECK:      bl ZVK_POPADDRSTACK
// CHECK:      ldr r0,[r11, #-108]
// CHECK-NEXT: cmp r0,#0
// CHECK-NEXT: beq [[ENDEXCEPT:.Lj[0-9]+]]
// CHECK:      mvn r0,#0
// CHECK:      bl ZVK_CATCHES
// CHECK:      bl ZVK_PUSHEXCEPTADDR
// CHECK:      bne [[DESTROYRERAISE:.Lj[0-9]+]]
// CHECK:      bl put_int
// CHECK:      [[DESTROYRERAISE]]:
// CHECK:      bl ZVK_POPADDRSTACK
// CHECK:      beq [[DESTROY:.Lj[0-9]+]]
// CHECK:      bl ZVK_POPSECONDOBJECTSTACK
// CHECK:      bl ZVK_DESTROYEXCEPTION
// CHECK:      bl ZVK_RERAISE
// CHECK:      [[DESTROY]]:
// CHECK:      bl ZVK_POPOBJECTSTACK
// CHECK:      bl ZVK_DESTROYEXCEPTION
// CHECK:      b [[ENDEXCEPT]]
// CHECK-NEXT: [[ENDEXCEPT]]:
procedure guarded;
begin
  try
    put_int(3);
  except
    put_int(4);
  end;
end;

// A re-raise inside a handler pops the handler's frame first.
// CHECK-LABEL: P$EXCEPTION_FRAMES_RERAISED:
// CHECK:      bl ZVK_CATCHES
// CHECK:      bl ZVK_SETJMP
// CHECK:      bl ZVK_POPADDRSTACK
// CHECK:      bl ZVK_RERAISE
procedure reraised;
begin
  try
    put_int(5);
  except
    raise;
  end;
end;

begin
end.
