{ A desk calculator in Turbo Pascal mode: a tokenizer over a short string with sets of chars
  and case over chars, a recursive-descent parser whose nested routines share the outer
  position, variables in an array of variant records, error exits by goto, and with. }
program calc;

{$mode tp}

type
  TTokKind = (tkNum, tkIdent, tkOp, tkLParen, tkRParen, tkAssign, tkEnd, tkBad);
  TToken = record
    Kind: TTokKind;
    Text: string[16];
    case Boolean of
      True: (Value: LongInt);
      False: (Op: Char);
  end;
  TVarKind = (vkUnset, vkInt, vkFlag);
  TVariable = record
    Name: string[8];
    case Kind: TVarKind of
      vkUnset: ();
      vkInt: (IntVal: LongInt);
      vkFlag: (FlagVal: Boolean);
  end;

const
  Digits: set of Char = ['0'..'9'];
  Letters: set of Char = ['a'..'z', 'A'..'Z', '_'];
  MaxVars = 6;

var
  Vars: array[1..MaxVars] of TVariable;
  NVars: Integer;

function FindVar(const N: string; Create: Boolean): Integer;
var
  I: Integer;
begin
  for I := 1 to NVars do
    if Vars[I].Name = N then
    begin
      FindVar := I;
      Exit;
    end;
  if Create and (NVars < MaxVars) then
  begin
    Inc(NVars);
    with Vars[NVars] do
    begin
      Name := N;
      Kind := vkUnset;
    end;
    FindVar := NVars;
  end
  else
    FindVar := 0;
end;

procedure Evaluate(const Line: string);
label
  Failed, Done;
var
  Pos: Integer;
  Tok: TToken;
  ErrMsg: string[40];
  Target: string[16];
  Result: LongInt;

  procedure Next;
  var
    Start: Integer;
  begin
    while (Pos <= Length(Line)) and (Line[Pos] = ' ') do Inc(Pos);
    Tok.Text := '';
    if Pos > Length(Line) then
    begin
      Tok.Kind := tkEnd;
      Exit;
    end;
    Start := Pos;
    case Line[Pos] of
      '0'..'9':
        begin
          Tok.Kind := tkNum;
          Tok.Value := 0;
          while (Pos <= Length(Line)) and (Line[Pos] in Digits) do
          begin
            Tok.Value := Tok.Value * 10 + Ord(Line[Pos]) - Ord('0');
            Inc(Pos);
          end;
        end;
      'a'..'z', 'A'..'Z', '_':
        begin
          Tok.Kind := tkIdent;
          while (Pos <= Length(Line)) and (Line[Pos] in Letters + Digits) do Inc(Pos);
        end;
      '+', '-', '*', '/', '%':
        begin
          Tok.Kind := tkOp;
          Tok.Op := Line[Pos];
          Inc(Pos);
        end;
      '(': begin Tok.Kind := tkLParen; Inc(Pos); end;
      ')': begin Tok.Kind := tkRParen; Inc(Pos); end;
      '=': begin Tok.Kind := tkAssign; Inc(Pos); end;
    else
      Tok.Kind := tkBad;
      Inc(Pos);
    end;
    Tok.Text := Copy(Line, Start, Pos - Start);
  end;

  function Expr: LongInt; forward;

  function Factor: LongInt;
  var
    I: Integer;
  begin
    Factor := 0;
    case Tok.Kind of
      tkNum:
        begin
          Factor := Tok.Value;
          Next;
        end;
      tkIdent:
        begin
          I := FindVar(Tok.Text, False);
          if (I = 0) or (Vars[I].Kind <> vkInt) then
          begin
            ErrMsg := 'unknown ' + Tok.Text;
            Exit;
          end;
          Factor := Vars[I].IntVal;
          Next;
        end;
      tkLParen:
        begin
          Next;
          Factor := Expr;
          if Tok.Kind <> tkRParen then ErrMsg := 'missing )' else Next;
        end;
      tkOp:
        if Tok.Op = '-' then
        begin
          Next;
          Factor := -Factor;
        end
        else
          ErrMsg := 'unexpected ' + Tok.Text;
    else
      ErrMsg := 'unexpected ' + Tok.Text;
    end;
  end;

  function Term: LongInt;
  var
    V, R: LongInt;
    Op: Char;
  begin
    V := Factor;
    while (ErrMsg = '') and (Tok.Kind = tkOp) and (Tok.Op in ['*', '/', '%']) do
    begin
      Op := Tok.Op;
      Next;
      R := Factor;
      if ErrMsg <> '' then Break;
      case Op of
        '*': V := V * R;
        '/', '%':
          if R = 0 then
            ErrMsg := 'division by zero'
          else if Op = '/' then
            V := V div R
          else
            V := V mod R;
      end;
    end;
    Term := V;
  end;

  function Expr: LongInt;
  var
    V: LongInt;
    Op: Char;
  begin
    V := Term;
    while (ErrMsg = '') and (Tok.Kind = tkOp) and (Tok.Op in ['+', '-']) do
    begin
      Op := Tok.Op;
      Next;
      if Op = '+' then V := V + Term else V := V - Term;
    end;
    Expr := V;
  end;

begin
  Pos := 1;
  ErrMsg := '';
  Target := '';
  Next;
  if Tok.Kind = tkIdent then
  begin
    Target := Tok.Text;
    Next;
    if Tok.Kind <> tkAssign then
    begin
      Pos := 1;
      Target := '';
      Next;
    end
    else
      Next;
  end;
  Result := Expr;
  if ErrMsg <> '' then goto Failed;
  if Tok.Kind <> tkEnd then
  begin
    ErrMsg := 'trailing ' + Tok.Text;
    goto Failed;
  end;
  if Target <> '' then
  begin
    with Vars[FindVar(Target, True)] do
    begin
      Kind := vkInt;
      IntVal := Result;
      WriteLn(Name, ' := ', IntVal);
    end;
  end
  else
    WriteLn(Line, ' = ', Result);
  goto Done;
Failed:
  WriteLn('error in "', Line, '": ', ErrMsg, ' at ', Pos);
Done:
end;

var
  I: Integer;
begin
  NVars := 0;
  Evaluate('1 + 2 * 3');
  Evaluate('(1 + 2) * 3');
  Evaluate('x = 7 * 6');
  Evaluate('y = x / 5 + x % 5');
  Evaluate('x - y * 2');
  Evaluate('-(x + -3) * 2');
  Evaluate('100 / (y - 10)');
  Evaluate('z + 1');
  Evaluate('2 * (3 + 4');
  Evaluate('2 $ 3');
  Evaluate('4 4');
  Evaluate('big = 123456 * 1000');
  Evaluate('big / 1000 - 123456');
  I := FindVar('flag', True);
  Vars[I].Kind := vkFlag;
  Vars[I].FlagVal := True;
  Evaluate('flag + 1');
  for I := 1 to NVars do
    with Vars[I] do
    begin
      Write(Name, ':');
      case Kind of
        vkUnset: Write('unset');
        vkInt: Write(IntVal);
        vkFlag: Write(FlagVal);
      end;
      Write(' ');
    end;
  WriteLn;
end.
