{ A bank-queue simulation in mode macpas: records and arrays of records, a circular queue,
  case with otherwise, the & and | operators, Leave and Cycle, Exit with a result, nested
  routines, object types used as classes with override, and compile-time variables. }
{$mode macpas}
program bankqueue;

{$SETC TRACE = TRUE}

const
  QueueMax = 4;
  TellerCount = 3;

type
  Str255 = string[255];
  Customer = record
    id: Integer;
    arrival: Integer;
    service: Integer;
  end;
  Queue = record
    items: array[0..QueueMax - 1] of Customer;
    head, count: Integer;
  end;
  Teller = record
    busyUntil: Integer;
    served: Integer;
    current: Integer;
  end;

  Reporter = object
    lines: Integer;
    procedure Say(msg: Str255);
    function Prefix: Str255;
  end;
  TimedReporter = object(Reporter)
    clock: Integer;
    function Prefix: Str255; override;
  end;

procedure Reporter.Say(msg: Str255);
begin
  lines := lines + 1;
  WriteLn(Prefix, msg);
end;

function Reporter.Prefix: Str255;
begin
  Prefix := '- ';
end;

function TimedReporter.Prefix: Str255;
var
  s: Str255;
begin
  Str(clock, s);
  if clock < 10 then
    s := '0' + s;
  Prefix := 't' + s + ' ';
end;

var
  q: Queue;
  tellers: array[1..3] of Teller;
  log: TimedReporter;
  waitTotal, maxWait, served, turnedAway: Integer;

function Push(var aq: Queue; c: Customer): Boolean;
begin
  Push := false;
  if aq.count = QueueMax then
    Exit(Push);
  aq.items[(aq.head + aq.count) mod QueueMax] := c;
  aq.count := aq.count + 1;
  Push := true;
end;

function Pop(var aq: Queue; var c: Customer): Boolean;
begin
  Pop := aq.count > 0;
  if aq.count > 0 then
  begin
    c := aq.items[aq.head];
    aq.head := (aq.head + 1) mod QueueMax;
    aq.count := aq.count - 1;
  end;
end;

function Num(n: Integer): Str255;
var
  s: Str255;
begin
  Str(n, s);
  Num := s;
end;

procedure Simulate(minutes: Integer);
var
  t, k, nextId: Integer;
  c: Customer;

  function ArrivalsAt(tm: Integer): Integer;
  begin
    case tm mod 5 of
      0: ArrivalsAt := 2;
      1, 3: ArrivalsAt := 1;
      otherwise
        ArrivalsAt := 0;
    end;
  end;

  function ServiceFor(id: Integer): Integer;
  begin
    ServiceFor := 4 + (id * 7) mod 6;
  end;

  procedure Arrive;
  var
    j: Integer;
  begin
    for j := 1 to ArrivalsAt(t) do
    begin
      nextId := nextId + 1;
      c.id := nextId;
      c.arrival := t;
      c.service := ServiceFor(nextId);
      if not Push(q, c) then
      begin
        turnedAway := turnedAway + 1;
        log.Say('turned away #' + Num(nextId));
      end;
    end;
  end;

begin
  nextId := 0;
  for t := 0 to minutes - 1 do
  begin
    log.clock := t;
    if t < minutes - 6 then
      Arrive;
    for k := 1 to TellerCount do
    begin
      if tellers[k].busyUntil > t then
        Cycle;
      if not Pop(q, c) then
        Leave;
      tellers[k].busyUntil := t + c.service;
      tellers[k].served := tellers[k].served + 1;
      tellers[k].current := c.id;
      served := served + 1;
      waitTotal := waitTotal + (t - c.arrival);
      if t - c.arrival > maxWait then
        maxWait := t - c.arrival;
{$IFC TRACE}
      if (c.id mod 4 = 0) | (t - c.arrival >= 6) then
        log.Say('teller ' + Num(k) + ' takes #' + Num(c.id) + ' after ' + Num(t - c.arrival));
{$ENDC}
    end;
  end;
end;

var
  k: Integer;
  busy: Boolean;
begin
  New(log);
  log.lines := 0;
  q.head := 0;
  q.count := 0;
  for k := 1 to TellerCount do
  begin
    tellers[k].busyUntil := 0;
    tellers[k].served := 0;
    tellers[k].current := 0;
  end;
  waitTotal := 0;
  maxWait := 0;
  served := 0;
  turnedAway := 0;
  Simulate(30);
  for k := 1 to TellerCount do
    WriteLn('teller ', k, ': ', tellers[k].served, ' served, last #', tellers[k].current);
  WriteLn('served ', served, ' waiting ', q.count, ' away ', turnedAway);
  WriteLn('wait total ', waitTotal, ' max ', maxWait);
  busy := (q.count > 0) & (served > 0);
  WriteLn('busy ', busy, ' lines ', log.lines);
  Dispose(log);
end.
