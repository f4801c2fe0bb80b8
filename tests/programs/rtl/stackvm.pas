{ A small stack machine run with range and overflow checks: a program of records with a
  subrange opcode field, a fixed stack indexed by a subrange, case dispatch over the opcode,
  and a final program whose stack overflows, which the range check stops with run-time
  error 201. }
program stackvm;

type
  TOp = (opPush, opAdd, opMul, opSub, opDup, opSwap, opJnz, opPrint, opHalt);
  TInstr = record
    Op: TOp;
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
      case Op of
        opPush: Push(Arg);
        opAdd: begin B := Pop; A := Pop; Push(A + B); end;
        opSub: begin B := Pop; A := Pop; Push(A - B); end;
        opMul: begin B := Pop; A := Pop; Push(A * B); end;
        opDup: begin A := Pop; Push(A); Push(A); end;
        opSwap: begin B := Pop; A := Pop; Push(B); Push(A); end;
        opJnz: if Pop <> 0 then PC := Arg;
        opPrint: begin A := Pop; Write(A, ' '); end;
        opHalt: PC := Count;
      end;
    end;
  end;
  WriteLn('| steps ', Steps, ' depth ', SP);
end;

procedure Emit(var P: TProgram; var N: Integer; AOp: TOp; AArg: LongInt);
begin
  P[N].Op := AOp;
  P[N].Arg := AArg;
  Inc(N);
end;

var
  P: TProgram;
  N: Integer;
begin
  { 2 * (3 + 4) - 5 }
  N := 0;
  Emit(P, N, opPush, 2); Emit(P, N, opPush, 3); Emit(P, N, opPush, 4);
  Emit(P, N, opAdd, 0); Emit(P, N, opMul, 0); Emit(P, N, opPush, 5);
  Emit(P, N, opSub, 0); Emit(P, N, opPrint, 0);
  Run(P, N);

  { count down from 5: the counter stays on the stack }
  N := 0;
  Emit(P, N, opPush, 5);
  Emit(P, N, opDup, 0); Emit(P, N, opPrint, 0);
  Emit(P, N, opPush, -1); Emit(P, N, opAdd, 0);
  Emit(P, N, opDup, 0); Emit(P, N, opJnz, 1);
  Emit(P, N, opHalt, 0); Emit(P, N, opPush, 99); Emit(P, N, opPrint, 0);
  Run(P, N);

  { squares of three until 3^16 }
  N := 0;
  Emit(P, N, opPush, 3);
  Emit(P, N, opDup, 0); Emit(P, N, opMul, 0); Emit(P, N, opDup, 0); Emit(P, N, opPrint, 0);
  Emit(P, N, opDup, 0); Emit(P, N, opPush, -43046721); Emit(P, N, opAdd, 0);
  Emit(P, N, opJnz, 1);
  Run(P, N);

  { keeps pushing: the ninth push leaves the stack's range }
  N := 0;
  Emit(P, N, opPush, 1);
  Emit(P, N, opDup, 0); Emit(P, N, opPush, 1); Emit(P, N, opJnz, 1);
  Run(P, N);
  WriteLn('not reached');
end.
