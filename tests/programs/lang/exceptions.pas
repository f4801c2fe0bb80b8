{ MODES: objzvk delphi }
program exceptions;
{ Exceptions: raise and try/except with on-clauses chosen by class and in order, an else part
  and a bare handler, re-raise, an exception raised in a handler, try/finally left normally, by
  an exception, by exit, break and continue, nesting, raising through routines, and the freeing
  of the exception object. Each case prints its name and PASS or FAIL. }
type
  EBase = class(Exception)
  end;
  EDerived = class(EBase)
  end;
  EOther = class(Exception)
  end;
  { Counts the instances freed. }
  ECounted = class(Exception)
    destructor Destroy; override;
  end;
  TPart = class
    destructor Destroy; override;
  end;
  { Its constructor raises after it made a part: the destructor runs and frees the part. }
  TWhole = class
    part: TPart;
    constructor Create(broken: Boolean);
    destructor Destroy; override;
  end;
  { Not an Exception at all: any class can be raised. }
  TPlain = class
    code: LongInt;
  end;

var
  freed: LongInt;
  trail: AnsiString;

{$I checks.inc}

destructor ECounted.Destroy;
begin
  Inc(freed);
  inherited Destroy;
end;

destructor TPart.Destroy;
begin
  trail := trail + 'p';
  inherited Destroy;
end;

constructor TWhole.Create(broken: Boolean);
begin
  inherited Create;
  part := TPart.Create;
  if broken then
    raise EBase.Create('constructor');
end;

destructor TWhole.Destroy;
begin
  trail := trail + 'w';
  part.Free;
  inherited Destroy;
end;

{ A counter that may live in a register is read in the handler after the raise. }
function counted_before_raise: LongInt;
var
  n, i: LongInt;
begin
  n := 0;
  try
    for i := 1 to 5 do
    begin
      n := n + i;
      if i = 3 then
        raise EBase.Create('r');
    end;
  except
    n := n * 100;
  end;
  Result := n;
end;

function exit_in_handler: LongInt;
begin
  Result := 1;
  try
    raise EBase.Create('e');
  except
    Result := 5;
    exit;
  end;
  Result := 9;
end;

function break_in_handler: LongInt;
var
  i: LongInt;
begin
  Result := 0;
  for i := 1 to 10 do
    try
      raise EBase.Create('b');
    except
      Result := i;
      if i = 3 then
        break;
    end;
end;

{ The nested routine raises with its parent's variable changed. }
function raise_in_nested: AnsiString;
var
  depth: LongInt;

  procedure inner;
  begin
    depth := depth + 1;
    raise EBase.Create('n');
  end;

begin
  Result := '';
  depth := 0;
  try
    inner;
  except
    on E: EBase do Result := E.Message + Chr(Ord('0') + depth);
  end;
end;

function raise_in_finally: AnsiString;
begin
  Result := '';
  try
    try
      raise EBase.Create('first');
    finally
      Result := 'f';
      raise EOther.Create('second');
    end;
  except
    on E: EBase do Result := Result + 'wrong';
    on E: EOther do Result := Result + E.Message;
  end;
end;

function two_finally_blocks: AnsiString;
begin
  Result := '';
  try
    try
      try
        raise EBase.Create('1');
      finally
        Result := Result + 'f1';
      end;
    finally
      Result := Result + 'f2';
    end;
  except
    on E: EBase do Result := Result + 'h' + E.Message;
  end;
end;

procedure exit_through_finally(var log: AnsiString);
begin
  try
    log := log + 'i';
    exit;
  finally
    log := log + 'I';
  end;
end;

{ Every pass goes through the finally (100 each); j = 2 continues before the count, (2, 3)
  raises before it and lands in the handler (10000). }
function nested_loop_blocks: LongInt;
var
  i, j: LongInt;
begin
  Result := 0;
  for i := 1 to 3 do
    for j := 1 to 3 do
      try
        try
          if j = 2 then
            continue;
          if (i = 2) and (j = 3) then
            raise EBase.Create('x');
          Inc(Result);
        finally
          Result := Result + 100;
        end;
      except
        Result := Result + 10000;
      end;
end;

{ Which handler takes the exception raised for `kind`: the first on-clause that matches. }
function handler_for(kind: LongInt): AnsiString;
begin
  Result := '';
  try
    case kind of
      0: raise EDerived.Create('d');
      1: raise EBase.Create('b');
      2: raise EOther.Create('o');
      3: raise Exception.Create('e');
    end;
    Result := 'none';
  except
    on E: EDerived do Result := 'derived ' + E.Message;
    on E: EBase do Result := 'base ' + E.Message;
    on EOther do Result := 'other';
  else
    Result := 'else';
  end;
end;

procedure raise_deep(depth: LongInt);
var
  s: AnsiString;
begin
  s := 'level';
  if depth = 0 then
    raise EBase.Create(s)
  else
    raise_deep(depth - 1);
  trail := trail + 'unreached';
end;

function finally_on_exit: LongInt;
begin
  Result := 1;
  try
    Result := 2;
    exit;
  finally
    trail := trail + 'F';
    Result := Result * 10;
  end;
  Result := 99;
end;

function nested_result: AnsiString;
begin
  Result := '';
  try
    try
      try
        raise EDerived.Create('x');
      finally
        Result := Result + '1';
      end;
    except
      on E: EOther do Result := Result + 'wrong';
    end;
  except
    on E: EBase do Result := Result + '2' + E.Message;
  end;
end;

var
  i, n: LongInt;
  ok: Boolean;
  msg: AnsiString;
  plain: TPlain;
  whole: TWhole;
  s, log: AnsiString;

begin
  failures := 0;
  freed := 0;

  check('first matching on-clause', handler_for(0) = 'derived d');
  check('ancestor on-clause', handler_for(1) = 'base b');
  check('on-clause without a name', handler_for(2) = 'other');
  check('else part', handler_for(3) = 'else');
  check('no exception', handler_for(4) = 'none');

  ok := False;
  try
    raise Exception.Create('bare');
  except
    ok := True;
  end;
  check('bare handler', ok);

  msg := '';
  try
    try
      raise EDerived.Create('again');
    except
      on E: EBase do
      begin
        msg := 'inner ';
        raise;
      end;
    end;
  except
    on E: EDerived do msg := msg + E.Message;
  end;
  check('re-raise keeps the object', msg = 'inner again');

  msg := '';
  try
    try
      raise EBase.Create('first');
    except
      raise EOther.Create('second');
    end;
  except
    on E: EBase do msg := 'first';
    on E: EOther do msg := E.Message;
  end;
  check('raise in a handler replaces', msg = 'second');

  trail := '';
  try
    raise_deep(5);
  except
    on E: EBase do trail := trail + E.Message;
  end;
  check('raise through six frames', trail = 'level');

  trail := '';
  try
    trail := trail + 'a';
  finally
    trail := trail + 'b';
  end;
  check('finally without an exception', trail = 'ab');

  trail := '';
  try
    try
      raise EOther.Create('z');
    finally
      trail := trail + 'f';
    end;
    trail := trail + 'unreached';
  except
    on EOther do trail := trail + 'h';
  end;
  check('finally on the exception path', trail = 'fh');

  trail := '';
  check('finally on exit', (finally_on_exit = 20) and (trail = 'F'));

  trail := '';
  n := 0;
  for i := 1 to 10 do
  begin
    try
      if i = 2 then
        continue;
      if i = 4 then
        break;
      Inc(n);
    finally
      trail := trail + Chr(Ord('0') + i);
    end;
  end;
  check('finally on break and continue', (trail = '1234') and (n = 2));

  check('nested blocks', nested_result = '12x');

  freed := 0;
  for i := 1 to 3 do
    try
      raise ECounted.Create('c');
    except
      on ECounted do ;
    end;
  check('handled exception is freed', freed = 3);

  freed := 0;
  try
    try
      raise ECounted.Create('c');
    except
      raise;
    end;
  except
  end;
  check('re-raised exception freed once', freed = 1);

  n := 0;
  for i := 1 to 200 do
    try
      if i mod 2 = 0 then
        raise EBase.Create('');
    except
      Inc(n);
    end;
  check('many protected blocks', n = 100);

  n := 0;
  try
    plain := TPlain.Create;
    plain.code := 7;
    raise plain;
  except
    on P: TPlain do n := P.code;
  end;
  check('any class can be raised', n = 7);

  trail := '';
  whole := nil;
  try
    whole := TWhole.Create(True);
  except
    on EBase do trail := trail + 'h';
  end;
  check('raising constructor destroys', (trail = 'wph') and (whole = nil));

  check('register variable read in the handler', counted_before_raise = 600);
  check('exit in a handler', exit_in_handler = 5);
  check('break in a handler', break_in_handler = 3);
  check('raise in a nested routine', raise_in_nested = 'n1');
  check('raise in finally replaces', raise_in_finally = 'fsecond');
  check('two finally blocks unwinding', two_finally_blocks = 'f1f2h1');
  log := '';
  try
    exit_through_finally(log);
    log := log + 'o';
  finally
    log := log + 'O';
  end;
  check('exit from a called routine', log = 'iIoO');
  { 9 * 100 + 5 counted + 10000. }
  check('continue and raise in nested loops', nested_loop_blocks = 10905);

  n := 0;
  s := 'abc';
  try
    s := s + 'd';
    n := Length(s);
    raise EBase.Create(s);
  except
    on E: EBase do n := n * 10 + Length(E.Message);
  end;
  check('strings across a raise', n = 44);

  if failures <> 0 then Halt(1);
end.
