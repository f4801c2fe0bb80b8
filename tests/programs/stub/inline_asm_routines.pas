// Assembler routines and asm blocks inside routines with a frame: register parameters of an
// assembler function, the function result, parameters and locals kept in the frame, and a
// nested routine that uses its own locals.
program inline_asm_routines;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

// a * 4 + b: the parameters arrive in r0 and r1.
function scaled_sum(a, b: LongInt): LongInt; assembler;
asm
  mov r2, a
  mov r0, r2, lsl #2
  add r0, r0, b
end;

// The result stored through its name in a function with a frame.
function doubled(n: LongInt): LongInt;
begin
  asm
    ldr r0, n
    add r0, r0, r0
    str r0, __RESULT
  end;
end;

// Parameters and a local in the frame.
function difference(a, b: LongInt): LongInt;
var
  t: LongInt;
begin
  asm
    ldr r0, a
    ldr r1, b
    sub r2, r0, r1
    str r2, t
  end;
  difference := t;
end;

procedure outer(n: LongInt);
var
  total: LongInt;

  function cube(k: LongInt): LongInt;
  var
    c: LongInt;
  begin
    asm
      ldr r0, k
      mul r1, r0, r0
      mul r2, r1, r0
      str r2, c
    end;
    cube := c;
  end;

begin
  total := cube(n) + 1;
  put_int(total); put_line;
end;

begin
  put_int(scaled_sum(10, 2)); put_line;
  put_int(doubled(21)); put_line;
  put_int(difference(3, 10)); put_line;
  outer(3);
end.
