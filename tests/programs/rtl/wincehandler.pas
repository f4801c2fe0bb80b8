{ The language handler of Windows CE programs (rtl/wince/signals.inc), called here on Linux with
  made-up exception records: each processor exception becomes the run-time error its Linux
  signal gives and the context goes on at the error entry, on the handler's own stack, with the
  faulting pc, frame and stack in r1-r3; any other exception and every unwind are left to the
  next handler, the context untouched. }
program wincehandler;

{$mode objzvk}

const
  stack_reserve = 4096;

var
  { What the system unit gives the handler, here the test's own. }
  zvk_stack_top: PtrUInt;
  zvk_stack_limit: PtrUInt;

procedure end_with_error_below(code: LongInt; addr, frame: Pointer; low: PtrUInt; exact: Boolean);
begin
end;

{$I ../../../rtl/wince/signals.inc}

const
  fault_pc = $00012340;
  fault_fp = $0001FF00;
  fault_sp = $0001FE00;

procedure check(const what: ShortString; code, flags: LongWord; address: PtrUInt);
var
  rec: TExceptionRecord;
  ctx: TContext;
  answer: LongInt;
  stack_low, stack_high: PtrUInt;
  moved: Boolean;
begin
  FillChar(rec, SizeOf(rec), 0);
  rec.ExceptionCode := code;
  rec.ExceptionFlags := flags;
  rec.NumberParameters := 2;
  rec.ExceptionInformation[1] := address;
  FillChar(ctx, SizeOf(ctx), 0);
  ctx.R[0] := 77;
  ctx.R[11] := fault_fp;
  ctx.Sp := fault_sp;
  ctx.Pc := fault_pc;
  ctx.Psr := $30;
  answer := _ARM_ExceptionHandler(@rec, nil, @ctx, nil);
  if answer = ExceptionContinueSearch then
  begin
    if (ctx.Pc = fault_pc) and (ctx.Sp = fault_sp) and (ctx.R[0] = 77) then
      WriteLn(what, ': left to the next handler')
    else
      WriteLn(what, ': left to the next handler, but the context changed');
    exit;
  end;
  stack_low := PtrUInt(@exception_stack);
  stack_high := stack_low + exception_stack_size;
  moved := (answer = ExceptionContinueExecution) and (ctx.Pc = PtrUInt(@exception_error)) and
    (ctx.R[1] = fault_pc) and (ctx.R[2] = fault_fp) and (ctx.R[3] = fault_sp) and
    (ctx.Sp > stack_low) and (ctx.Sp <= stack_high) and (ctx.Sp and 7 = 0) and
    (ctx.Psr = $10);
  if moved then
    WriteLn(what, ': run-time error ', ctx.R[0])
  else
    WriteLn(what, ': the context does not go on at the error entry');
end;

begin
  zvk_stack_top := $00020000;
  check('access violation', $C0000005, 0, $00000010);
  check('access just below the stack', $C0000005, 0, fault_sp - 100);
  check('stack overflow', $C00000FD, 0, 0);
  check('integer division by zero', $C0000094, 0, 0);
  check('float division by zero', $C000008E, 0, 0);
  check('float overflow', $C0000091, 0, 0);
  check('integer overflow', $C0000095, 0, 0);
  check('illegal instruction', $C000001D, 0, 0);
  check('privileged instruction', $C0000096, 0, 0);
  check('misalignment', $80000002, 0, 0);
  check('a C++ exception', $E06D7363, 0, 0);
  check('a breakpoint', $80000003, 0, 0);
  check('an access violation being unwound', $C0000005, 2, $00000010);
  check('an access violation at the exit unwind', $C0000005, 4, $00000010);
end.
