{ An event bus as a user writes one in delphi mode: listeners as records of a topic and a
  method pointer, unsubscribed by comparing the halves of method pointers, messages as records holding
  strings returned from functions and copied, a history kept per topic in a dynamic array of
  dynamic arrays of strings, a grid made with a two-dimensional SetLength, and dynamic arrays
  passed by value, const and var. }
{$mode delphi}
program eventbus;

type
  TMessage = record
    Topic: string;
    Body: string;
    Priority: Integer;
  end;

  TMessageEvent = procedure(const msg: TMessage) of object;
  { The two halves of a method pointer. }
  TMethodParts = record
    Code, Data: Pointer;
  end;

  TListener = record
    Topic: string;
    Handler: TMessageEvent;
  end;

  TBus = class
  private
    FListeners: array of TListener;
    FTopics: array of string;
    FHistory: array of array of string;
    function TopicIndex(const topic: string): Integer;
  public
    procedure Subscribe(const topic: string; h: TMessageEvent);
    procedure Unsubscribe(h: TMessageEvent);
    function Publish(const msg: TMessage): Integer;
    procedure DumpHistory;
  end;

  TLogger = class
  public
    Prefix: string;
    Count: Integer;
    procedure OnAny(const msg: TMessage);
  end;

  TCounter = class
  public
    Total: Integer;
    procedure OnOrder(const msg: TMessage);
    procedure OnRefund(const msg: TMessage);
  end;

  TGrid = array of array of Integer;

function Msg(const topic, body: string; prio: Integer): TMessage;
begin
  Result.Topic := topic;
  Result.Body := body;
  Result.Priority := prio;
end;

function Num(v: Integer): string;
begin
  Str(v, Result);
end;

function TBus.TopicIndex(const topic: string): Integer;
begin
  for Result := 0 to High(FTopics) do
    if FTopics[Result] = topic then
      exit;
  Result := Length(FTopics);
  SetLength(FTopics, Result + 1);
  SetLength(FHistory, Result + 1);
  FTopics[Result] := topic;
end;

procedure TBus.Subscribe(const topic: string; h: TMessageEvent);
var
  n: Integer;
begin
  n := Length(FListeners);
  SetLength(FListeners, n + 1);
  FListeners[n].Topic := topic;
  FListeners[n].Handler := h;
end;

procedure TBus.Unsubscribe(h: TMessageEvent);
var
  i, j: Integer;
begin
  j := 0;
  for i := 0 to High(FListeners) do
    if (TMethodParts(FListeners[i].Handler).Code <> TMethodParts(h).Code) or
       (TMethodParts(FListeners[i].Handler).Data <> TMethodParts(h).Data) then
    begin
      FListeners[j] := FListeners[i];
      Inc(j);
    end;
  SetLength(FListeners, j);
end;

function TBus.Publish(const msg: TMessage): Integer;
var
  i, t, n: Integer;
begin
  Result := 0;
  t := TopicIndex(msg.Topic);
  n := Length(FHistory[t]);
  SetLength(FHistory[t], n + 1);
  FHistory[t][n] := msg.Body;
  for i := 0 to High(FListeners) do
    if (FListeners[i].Topic = '*') or (FListeners[i].Topic = msg.Topic) then
    begin
      FListeners[i].Handler(msg);
      Inc(Result);
    end;
end;

procedure TBus.DumpHistory;
var
  t, i: Integer;
  line: string;
begin
  for t := 0 to High(FTopics) do
  begin
    line := FTopics[t] + ':';
    for i := 0 to High(FHistory[t]) do
      line := line + ' ' + FHistory[t][i];
    WriteLn(line);
  end;
end;

procedure TLogger.OnAny(const msg: TMessage);
begin
  Inc(Count);
  WriteLn(Prefix, msg.Topic, ' "', msg.Body, '" p', msg.Priority);
end;

procedure TCounter.OnOrder(const msg: TMessage);
var
  v, code: Integer;
begin
  Val(msg.Body, v, code);
  if code = 0 then
    Inc(Total, v);
end;

procedure TCounter.OnRefund(const msg: TMessage);
var
  v, code: Integer;
begin
  Val(msg.Body, v, code);
  if code = 0 then
    Dec(Total, v);
end;

procedure Fill(g: TGrid);
var
  r, c: Integer;
begin
  for r := 0 to High(g) do
    for c := 0 to High(g[r]) do
      g[r][c] := r * 10 + c;
end;

function SumRow(const g: TGrid; r: Integer): Integer;
var
  c: Integer;
begin
  Result := 0;
  for c := 0 to High(g[r]) do
    Inc(Result, g[r][c]);
end;

procedure Grow(var g: TGrid);
begin
  SetLength(g, Length(g) + 1);
  SetLength(g[High(g)], 2);
  g[High(g)][0] := -1;
  g[High(g)][1] := -2;
end;

var
  bus: TBus;

procedure Send(const m: TMessage);
var
  n: Integer;
begin
  n := bus.Publish(m);
  WriteLn('delivered ', n);
end;

var
  log: TLogger;
  cnt: TCounter;
  m, saved: TMessage;
  grid, alias, copied: TGrid;
  r: Integer;
begin
  bus := TBus.Create;
  log := TLogger.Create;
  cnt := TCounter.Create;
  try
    log.Prefix := '> ';
    bus.Subscribe('*', log.OnAny);
    bus.Subscribe('order', cnt.OnOrder);
    bus.Subscribe('refund', cnt.OnRefund);
    bus.Subscribe('order', cnt.OnOrder);
    Send(Msg('order', '120', 1));
    Send(Msg('refund', '20', 2));
    m := Msg('note', 'hello', 0);
    saved := m;
    m.Body := m.Body + ' world';
    Send(m);
    WriteLn('saved "', saved.Body, '"');
    bus.Unsubscribe(cnt.OnOrder);
    Send(Msg('order', '5', 3));
    Send(Msg('order', 'oops', 3));
    bus.Unsubscribe(log.OnAny);
    Send(Msg('refund', '7', 1));
    WriteLn('total ', cnt.Total, ', logged ', log.Count);
    bus.DumpHistory;

    SetLength(grid, 3, 4);
    Fill(grid);
    alias := grid;
    copied := Copy(grid);
    copied[0] := Copy(grid[0]);
    alias[1][1] := 99;
    copied[0][0] := 55;
    Grow(grid);
    for r := 0 to High(grid) do
      Write(SumRow(grid, r), ' ');
    WriteLn('| rows ', Length(grid), ' alias rows ', Length(alias), ' copy ', copied[0][0],
      ' ', copied[1][1], ' grid ', grid[0][0]);
  finally
    cnt.Free;
    log.Free;
    bus.Free;
  end;
end.
