{ An expression evaluator as a user writes one: a tokenizer over an ansistring, a recursive
  descent parser building a tree of node classes (virtual and abstract Evaluate, destructors
  freeing the children), variables in a dynamic array of records, and syntax and evaluation
  errors as Exception descendants caught by class, re-raised and cleaned up with finally. }
{$mode objzvk}
program exprcalc;

type
  ESyntax = class(Exception)
  public
    Position: LongInt;
    constructor CreatePos(const msg: AnsiString; pos: LongInt);
  end;
  EEval = class(Exception);
  EDivZero = class(EEval);

  TTokenKind = (tkNum, tkIdent, tkOp, tkLParen, tkRParen, tkEnd);

  TLexer = class
  private
    FText: AnsiString;
    FPos: LongInt;
    FKind: TTokenKind;
    FToken: AnsiString;
    FValue: LongInt;
  public
    constructor Create(const text: AnsiString);
    procedure Next;
    property Kind: TTokenKind read FKind;
    property Token: AnsiString read FToken;
    property Value: LongInt read FValue;
    property Pos: LongInt read FPos;
  end;

  TNode = class
  public
    function Evaluate: LongInt; virtual; abstract;
    function Show: AnsiString; virtual; abstract;
  end;

  TNum = class(TNode)
  private
    FValue: LongInt;
  public
    constructor Create(v: LongInt);
    function Evaluate: LongInt; override;
    function Show: AnsiString; override;
  end;

  TVarRec = record
    Name: AnsiString;
    Value: LongInt;
  end;

  TVarRef = class(TNode)
  private
    FName: AnsiString;
  public
    constructor Create(const n: AnsiString);
    function Evaluate: LongInt; override;
    function Show: AnsiString; override;
  end;

  TBinary = class(TNode)
  private
    FOp: Char;
    FLeft, FRight: TNode;
  public
    constructor Create(op: Char; l, r: TNode);
    destructor Destroy; override;
    function Evaluate: LongInt; override;
    function Show: AnsiString; override;
  end;

  TNeg = class(TNode)
  private
    FArg: TNode;
  public
    constructor Create(a: TNode);
    destructor Destroy; override;
    function Evaluate: LongInt; override;
    function Show: AnsiString; override;
  end;

var
  Vars: array of TVarRec;
  Freed: LongInt;

function IntStr(v: LongInt): AnsiString;
begin
  Str(v, Result);
end;

constructor ESyntax.CreatePos(const msg: AnsiString; pos: LongInt);
begin
  inherited Create(msg + ' at ' + IntStr(pos));
  Position := pos;
end;

constructor TLexer.Create(const text: AnsiString);
begin
  inherited Create;
  FText := text;
  FPos := 1;
  Next;
end;

procedure TLexer.Next;
var
  start: LongInt;
begin
  while (FPos <= Length(FText)) and (FText[FPos] = ' ') do
    Inc(FPos);
  if FPos > Length(FText) then
  begin
    FKind := tkEnd;
    FToken := '';
    exit;
  end;
  start := FPos;
  case FText[FPos] of
    '0'..'9':
      begin
        FValue := 0;
        while (FPos <= Length(FText)) and (FText[FPos] in ['0'..'9']) do
        begin
          FValue := FValue * 10 + Ord(FText[FPos]) - Ord('0');
          Inc(FPos);
        end;
        FKind := tkNum;
      end;
    'a'..'z', 'A'..'Z', '_':
      begin
        while (FPos <= Length(FText)) and (FText[FPos] in ['a'..'z', 'A'..'Z', '_', '0'..'9']) do
          Inc(FPos);
        FKind := tkIdent;
      end;
    '+', '-', '*', '/', '%':
      begin
        Inc(FPos);
        FKind := tkOp;
      end;
    '(':
      begin
        Inc(FPos);
        FKind := tkLParen;
      end;
    ')':
      begin
        Inc(FPos);
        FKind := tkRParen;
      end;
  else
    raise ESyntax.CreatePos('bad character ''' + FText[FPos] + '''', FPos);
  end;
  FToken := Copy(FText, start, FPos - start);
end;

constructor TNum.Create(v: LongInt);
begin
  inherited Create;
  FValue := v;
end;

function TNum.Evaluate: LongInt;
begin
  Result := FValue;
end;

function TNum.Show: AnsiString;
begin
  Result := IntStr(FValue);
end;

constructor TVarRef.Create(const n: AnsiString);
begin
  inherited Create;
  FName := n;
end;

function TVarRef.Evaluate: LongInt;
var
  i: LongInt;
begin
  for i := 0 to High(Vars) do
    if Vars[i].Name = FName then
    begin
      Result := Vars[i].Value;
      exit;
    end;
  raise EEval.Create('unknown variable ' + FName);
end;

function TVarRef.Show: AnsiString;
begin
  Result := FName;
end;

constructor TBinary.Create(op: Char; l, r: TNode);
begin
  inherited Create;
  FOp := op;
  FLeft := l;
  FRight := r;
end;

destructor TBinary.Destroy;
begin
  FLeft.Free;
  FRight.Free;
  Inc(Freed);
  inherited Destroy;
end;

function TBinary.Evaluate: LongInt;
var
  a, b: LongInt;
begin
  a := FLeft.Evaluate;
  b := FRight.Evaluate;
  case FOp of
    '+': Result := a + b;
    '-': Result := a - b;
    '*': Result := a * b;
    '/', '%':
      begin
        if b = 0 then
          raise EDivZero.Create('division by zero in ' + Show);
        if FOp = '/' then
          Result := a div b
        else
          Result := a mod b;
      end;
  else
    Result := 0;
  end;
end;

function TBinary.Show: AnsiString;
begin
  Result := '(' + FLeft.Show + ' ' + FOp + ' ' + FRight.Show + ')';
end;

constructor TNeg.Create(a: TNode);
begin
  inherited Create;
  FArg := a;
end;

destructor TNeg.Destroy;
begin
  FArg.Free;
  Inc(Freed);
  inherited Destroy;
end;

function TNeg.Evaluate: LongInt;
begin
  Result := -FArg.Evaluate;
end;

function TNeg.Show: AnsiString;
begin
  Result := '-' + FArg.Show;
end;

function ParseExpr(lex: TLexer): TNode; forward;

function ParseFactor(lex: TLexer): TNode;
var
  v: LongInt;
  name: AnsiString;
begin
  case lex.Kind of
    tkNum:
      begin
        v := lex.Value;
        lex.Next;
        Result := TNum.Create(v);
      end;
    tkIdent:
      begin
        name := lex.Token;
        lex.Next;
        Result := TVarRef.Create(name);
      end;
    tkLParen:
      begin
        lex.Next;
        Result := ParseExpr(lex);
        try
          if lex.Kind <> tkRParen then
            raise ESyntax.CreatePos('")" expected', lex.Pos);
          lex.Next;
        except
          Result.Free;
          raise;
        end;
      end;
    tkOp:
      if lex.Token = '-' then
      begin
        lex.Next;
        Result := TNeg.Create(ParseFactor(lex));
      end
      else
        raise ESyntax.CreatePos('operand expected', lex.Pos);
  else
    raise ESyntax.CreatePos('operand expected', lex.Pos);
  end;
end;

function ParseTerm(lex: TLexer): TNode;
var
  op: Char;
  right: TNode;
begin
  Result := ParseFactor(lex);
  while (lex.Kind = tkOp) and (lex.Token[1] in ['*', '/', '%']) do
  begin
    op := lex.Token[1];
    try
      lex.Next;
      right := ParseFactor(lex);
    except
      Result.Free;
      raise;
    end;
    Result := TBinary.Create(op, Result, right);
  end;
end;

function ParseExpr(lex: TLexer): TNode;
var
  op: Char;
  right: TNode;
begin
  Result := ParseTerm(lex);
  while (lex.Kind = tkOp) and (lex.Token[1] in ['+', '-']) do
  begin
    op := lex.Token[1];
    try
      lex.Next;
      right := ParseTerm(lex);
    except
      Result.Free;
      raise;
    end;
    Result := TBinary.Create(op, Result, right);
  end;
end;

procedure SetVar(const name: AnsiString; value: LongInt);
var
  n: LongInt;
begin
  n := Length(Vars);
  SetLength(Vars, n + 1);
  Vars[n].Name := name;
  Vars[n].Value := value;
end;

procedure Run(const text: AnsiString);
var
  lex: TLexer;
  tree: TNode;
begin
  tree := nil;
  lex := TLexer.Create(text);
  try
    tree := ParseExpr(lex);
    if lex.Kind <> tkEnd then
      raise ESyntax.CreatePos('end expected', lex.Pos);
    WriteLn(tree.Show, ' = ', tree.Evaluate);
  finally
    tree.Free;
    lex.Free;
  end;
end;

procedure Calc(const text: AnsiString);
begin
  try
    Run(text);
  except
    on e: ESyntax do
      WriteLn('syntax error: ', e.Message, ' (column ', e.Position, ')');
    on e: EDivZero do
      WriteLn('math error: ', e.Message);
    on e: EEval do
      WriteLn('eval error: ', e.Message);
  end;
end;

begin
  SetVar('x', 7);
  SetVar('width', 12);
  Calc('1 + 2 * 3');
  Calc('(1 + 2) * 3');
  Calc('x * x - width / 5');
  Calc('-x + 100 % 7');
  Calc('10 / (x - 7)');
  Calc('y + 1');
  Calc('2 * (3 + 4');
  Calc('4 $ 4');
  Calc('1 + * 2');
  Calc('--3 - -width');
  Calc('1 2');
  try
    TLexer.Create('#').Free;
  except
    on e: Exception do
      WriteLn(e.ClassName, ': ', e.Message);
  end;
  WriteLn('freed ', Freed);
  SetLength(Vars, 0);
end.
