{ A small stack machine run with range and overflow checks: a program of records with a
  subrange opcode field, a fixed stack indexed by a subrange, case dispatch over the opcode,
  and a final program whose stack overflows, which the range check stops with run-time
  error 201. }
program stackvm;

type
  TInstrKind = (InstrPush, InstrAdd, InstrMultiply, InstrSubtract, InstrDuplicate, InstrSwap, InstrJumpIfNonZero, InstrPrint, InstrHalt);
  TInstr = record
    Kind: TInstrKind;
    Arg: LongInt;
  end;
  TProgram = array[0..15] of TInstr;
  TStackIndex = 1..8;

var
  Stack: array[TStackIndex] of LongInt;
  SP: Integer;

procedure Push(V: LongInt);
var
  Slot: TStackIndex;
begin
  Inc(SP);
  Slot := SP;
  Stack[Slot] := V;
end;

function Pop: LongInt;
begin
  Pop := Stack[SP];
  Dec(SP);
end;

procedure Run(const P: TProgram; Count: Integer);
var
  PC, Steps: Integer;
  A, B: LongInt;
begin
  SP := 0;
  PC := 0;
  Steps := 0;
  while PC < Count do
  begin
    Inc(Steps);
    with P[PC] do
    begin
      Inc(PC);
      case Kind of
        InstrPush: Push(Arg);
        InstrAdd: begin B := Pop; A := Pop; Push(A + B); end;
        InstrSubtract: begin B := Pop; A := Pop; Push(A - B); end;
        InstrMultiply: begin B := Pop; A := Pop; Push(A * B); end;
        InstrDuplicate: begin A := Pop; Push(A); Push(A); end;
        InstrSwap: begin B := Pop; A := Pop; Push(B); Push(A); end;
        InstrJumpIfNonZero: if Pop <> 0 then PC := Arg;
        InstrPrint: begin A := Pop; Write(A, ' '); end;
        InstrHalt: PC := Count;
      end;
    end;
  end;
  WriteLn('| steps ', Steps, ' depth ', SP);
end;

procedure Emit(var P: TProgram; var N: Integer; AKind: TInstrKind; AArg: LongInt);
begin
  P[N].Kind := AKind;
  P[N].Arg := AArg;
  Inc(N);
end;

var
  P: TProgram;
  N: Integer;
begin
  { 2 * (3 + 4) - 5 }
  N := 0;
  Emit(P, N, InstrPush, 2); Emit(P, N, InstrPush, 3); Emit(P, N, InstrPush, 4);
  Emit(P, N, InstrAdd, 0); Emit(P, N, InstrMultiply, 0); Emit(P, N, InstrPush, 5);
  Emit(P, N, InstrSubtract, 0); Emit(P, N, InstrPrint, 0);
  Run(P, N);

  { count down from 5: the counter stays on the stack }
  N := 0;
  Emit(P, N, InstrPush, 5);
  Emit(P, N, InstrDuplicate, 0); Emit(P, N, InstrPrint, 0);
  Emit(P, N, InstrPush, -1); Emit(P, N, InstrAdd, 0);
  Emit(P, N, InstrDuplicate, 0); Emit(P, N, InstrJumpIfNonZero, 1);
  Emit(P, N, InstrHalt, 0); Emit(P, N, InstrPush, 99); Emit(P, N, InstrPrint, 0);
  Run(P, N);

  { squares of three until 3^16 }
  N := 0;
  Emit(P, N, InstrPush, 3);
  Emit(P, N, InstrDuplicate, 0); Emit(P, N, InstrMultiply, 0); Emit(P, N, InstrDuplicate, 0); Emit(P, N, InstrPrint, 0);
  Emit(P, N, InstrDuplicate, 0); Emit(P, N, InstrPush, -43046721); Emit(P, N, InstrAdd, 0);
  Emit(P, N, InstrJumpIfNonZero, 1);
  Run(P, N);

  { keeps pushing: the ninth push leaves the stack's range }
  N := 0;
  Emit(P, N, InstrPush, 1);
  Emit(P, N, InstrDuplicate, 0); Emit(P, N, InstrPush, 1); Emit(P, N, InstrJumpIfNonZero, 1);
  Run(P, N);
  WriteLn('not reached');
end.
