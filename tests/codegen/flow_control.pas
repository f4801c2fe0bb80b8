// OPTIONS: -Sg
// Flow control: while tests first, repeat after the body; for loops step the counter at the
// top of the body, so one end test suffices, comparing signed or unsigned by the counter's
// type; a variable end value is read once into a register and tested before the first round;
// break, continue, exit and goto jump to their labels.
program flow_control;

procedure put_int(i: longint); external name 'put_int';

var
  i, n: longint;
  b: byte;
  c: cardinal;

// CHECK-LABEL: P$FLOW_CONTROL_WHILE_LOOP:
// CHECK:      b [[TEST:.Lj[0-9]+]]
// CHECK-NEXT: .balign 4
// CHECK-NEXT: [[BODY:.Lj[0-9]+]]:
// CHECK:      add r0,r0,#1
// CHECK:      [[TEST]]:
// CHECK:      cmp r0,#10
// CHECK-NEXT: blt [[BODY]]
procedure while_loop;
begin
  while i < 10 do
    i := i + 1;
end;

// CHECK-LABEL: P$FLOW_CONTROL_REPEAT_LOOP:
// CHECK-NOT:  b .Lj
// CHECK:      [[BODY:.Lj[0-9]+]]:
// CHECK:      add r0,r0,#1
// CHECK:      cmp r0,#10
// CHECK-NEXT: beq [[DONE:.Lj[0-9]+]]
// CHECK-NEXT: b [[BODY]]
// CHECK-NEXT: [[DONE]]:
procedure repeat_loop;
begin
  repeat
    i := i + 1;
  until i = 10;
end;

// The counter gets 1, is lowered to 0 before the loop and raised at the top of each round;
// the loop goes on while it is below 10.
// CHECK-LABEL: P$FLOW_CONTROL_FOR_UP:
// CHECK:      mov r0,#1
// CHECK:      sub r1,r1,#1
// CHECK:      [[LOOP:.Lj[0-9]+]]:
// CHECK:      add r0,r0,#1
// CHECK:      bl put_int
// CHECK:      cmp r0,#10
// CHECK-NEXT: blt [[LOOP]]
procedure for_up;
begin
  for i := 1 to 10 do
    put_int(i);
end;

// Counting an unsigned counter down to 0 compares unsigned (higher), never signed.
// CHECK-LABEL: P$FLOW_CONTROL_FOR_DOWN_UNSIGNED:
// CHECK:      add r1,r1,#1
// CHECK:      [[LOOP:.Lj[0-9]+]]:
// CHECK:      sub r0,r0,#1
// CHECK:      cmp r0,#0
// CHECK-NEXT: bhi [[LOOP]]
procedure for_down_unsigned;
begin
  for c := 5 downto 0 do
    put_int(c);
end;

// A byte counter over 0..255 works on bytes and stops at 255 (unsigned lower), so it never
// wraps around to 0 and loops for ever.
// CHECK-LABEL: P$FLOW_CONTROL_FOR_BYTE_WHOLE_RANGE:
// CHECK:      strb
// CHECK:      [[LOOP:.Lj[0-9]+]]:
// CHECK:      ldrb
// CHECK:      cmp r0,#255
// CHECK-NEXT: bcc [[LOOP]]
procedure for_byte_whole_range;
begin
  for b := 0 to 255 do
    put_int(b);
end;

// The end value lives in a register over the whole loop; the entry test skips the loop when
// the counter already lies beyond it.
// CHECK-LABEL: P$FLOW_CONTROL_FOR_VARIABLE_END:
// CHECK:      ldr [[END:r[0-9]+]],[r0]
// CHECK:      cmp [[END]],r0
// CHECK-NEXT: blt [[DONE:.Lj[0-9]+]]
// CHECK:      [[LOOP:.Lj[0-9]+]]:
// CHECK:      bl put_int
// CHECK:      cmp [[END]],r0
// CHECK-NEXT: bgt [[LOOP]]
// CHECK-NEXT: [[DONE]]:
procedure for_variable_end;
begin
  for i := 1 to n do
    put_int(i);
end;

// continue goes to the loop's test, break behind the loop, exit to the routine's exit label,
// goto to the label's place.
// CHECK-LABEL: P$FLOW_CONTROL_JUMPS:
// CHECK:      b [[TEST:.Lj[0-9]+]]
// CHECK:      [[BODY:.Lj[0-9]+]]:
// CHECK:      cmp r0,#3
// CHECK-NEXT: beq [[T3:.Lj[0-9]+]]
// CHECK:      [[T3]]:
// CHECK-NEXT: b [[TEST]]
// CHECK:      cmp r0,#5
// CHECK-NEXT: beq [[T5:.Lj[0-9]+]]
// CHECK:      [[T5]]:
// CHECK-NEXT: b [[BREAK:.Lj[0-9]+]]
// CHECK:      cmp r0,#7
// CHECK-NEXT: beq [[T7:.Lj[0-9]+]]
// CHECK:      [[T7]]:
// CHECK-NEXT: b [[EXIT:.Lj[0-9]+]]
// CHECK:      cmp r0,#9
// CHECK-NEXT: beq [[T9:.Lj[0-9]+]]
// CHECK:      [[T9]]:
// CHECK-NEXT: b [[SKIP:.Lj[0-9]+]]
// CHECK:      [[TEST]]:
// CHECK-NEXT: b [[BODY]]
// CHECK-NEXT: [[BREAK]]:
// CHECK-NEXT: [[SKIP]]:
// CHECK:      bl put_int
// CHECK-NEXT: [[EXIT]]:
// CHECK-NEXT: ldmea r11,{r11,r13,r15}
procedure jumps;
label skip;
begin
  while true do begin
    if i = 3 then continue;
    if i = 5 then break;
    if i = 7 then exit;
    if i = 9 then goto skip;
  end;
skip:
  put_int(i);
end;

begin
end.
