{ A job runner in objzvk mode: jobs as classes with an abstract Run returning a string, retries
  in a loop whose handlers continue, break and re-raise, finally blocks that log on every path
  (exit included), an exception raised in a finally block replacing the one in flight, managed
  locals and results of routines left by exceptions (run with the heap trace), and an
  old-style object keeping the statistics. }
{$mode objzvk}
{$H+}
program jobqueue;

type
  EJob = class(Exception)
  public
    Retry: Boolean;
    constructor CreateRetry(const msg: string; again: Boolean);
  end;
  EFatal = class(Exception);

  TJob = class
  private
    FName: string;
    FAttempts: LongInt;
  public
    constructor Create(const n: string);
    function Run: string; virtual; abstract;
    property Name: string read FName;
    property Attempts: LongInt read FAttempts;
  end;

  TEcho = class(TJob)
  public
    function Run: string; override;
  end;

  TFlaky = class(TJob)
  private
    FFailures: LongInt;
  public
    constructor Create(const n: string; failures: LongInt);
    function Run: string; override;
  end;

  TBroken = class(TJob)
  public
    function Run: string; override;
  end;

  TCleanupFails = class(TJob)
  public
    function Run: string; override;
  end;

  TStats = object
    Done, Failed, Retries: LongInt;
    procedure Reset;
    procedure Show;
  end;

var
  Stats: TStats;

constructor EJob.CreateRetry(const msg: string; again: Boolean);
begin
  inherited Create(msg);
  Retry := again;
end;

constructor TJob.Create(const n: string);
begin
  inherited Create;
  FName := n;
end;

function Repeated(const s: string; n: LongInt): string;
var
  i: LongInt;
begin
  Result := '';
  for i := 1 to n do
    Result := Result + s;
end;

function TEcho.Run: string;
var
  parts: array of string;
  i: LongInt;
begin
  Inc(FAttempts);
  SetLength(parts, 3);
  for i := 0 to 2 do
    parts[i] := Repeated(Name, i + 1);
  Result := parts[0] + '/' + parts[1] + '/' + parts[2];
end;

constructor TFlaky.Create(const n: string; failures: LongInt);
begin
  inherited Create(n);
  FFailures := failures;
end;

function TFlaky.Run: string;
var
  note: string;
begin
  Inc(FAttempts);
  note := Repeated('try', FAttempts);
  Result := 'partial ' + note;
  if FAttempts <= FFailures then
    raise EJob.CreateRetry(Name + ' failed attempt ' + Copy(note, 1, 3), True);
  Result := Name + ' ok after ' + note;
end;

function TBroken.Run: string;
var
  buf: string;
begin
  Inc(FAttempts);
  buf := Repeated('x', 5);
  raise EJob.CreateRetry(Name + ' is broken (' + buf + ')', False);
end;

function TCleanupFails.Run: string;
begin
  Inc(FAttempts);
  try
    raise EJob.CreateRetry(Name + ' first error', True);
  finally
    raise EFatal.Create(Name + ' cleanup failed');
  end;
end;

procedure TStats.Reset;
begin
  Done := 0;
  Failed := 0;
  Retries := 0;
end;

procedure TStats.Show;
begin
  WriteLn('done ', Done, ', failed ', Failed, ', retries ', Retries);
end;

function RunJob(job: TJob; maxTries: LongInt): Boolean;
var
  outcome: string;
  tries: LongInt;
begin
  Result := False;
  tries := 0;
  while True do
  begin
    Inc(tries);
    try
      try
        outcome := job.Run;
        WriteLn('  ', job.Name, ': ', outcome);
        Inc(Stats.Done);
        Result := True;
        exit;
      except
        on e: EJob do
        begin
          WriteLn('  ', job.Name, ': ', e.Message);
          if e.Retry and (tries < maxTries) then
          begin
            Inc(Stats.Retries);
            continue;
          end;
          Inc(Stats.Failed);
          if not e.Retry then
            raise;
          break;
        end;
      end;
    finally
      WriteLn('  [', job.Name, ' try ', tries, ']');
    end;
  end;
  WriteLn('  giving up on ', job.Name);
end;

procedure RunAll(const jobs: array of TJob);
var
  i: LongInt;
begin
  for i := 0 to High(jobs) do
  begin
    WriteLn('job ', jobs[i].Name);
    try
      if not RunJob(jobs[i], 3) then
        WriteLn('  result: not done');
    except
      on e: EJob do
        WriteLn('  aborted: ', e.Message);
      on e: EFatal do
        WriteLn('  fatal: ', e.Message, ' (', e.ClassName, ')');
    end;
  end;
end;

var
  jobs: array of TJob;
  i: LongInt;
begin
  Stats.Reset;
  SetLength(jobs, 5);
  jobs[0] := TEcho.Create('ab');
  jobs[1] := TFlaky.Create('net', 2);
  jobs[2] := TFlaky.Create('disk', 5);
  jobs[3] := TBroken.Create('gpu');
  jobs[4] := TCleanupFails.Create('tmp');
  RunAll(jobs);
  Stats.Show;
  for i := 0 to High(jobs) do
  begin
    Write(jobs[i].Name, '=', jobs[i].Attempts, ' ');
    jobs[i].Free;
  end;
  WriteLn;
  jobs := nil;
end.
