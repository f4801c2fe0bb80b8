{ Bank accounts as old-style objects: a constructor that fails on bad input (New returns nil),
  virtual methods called from a constructor and from inherited methods, an array of object
  pointers walked polymorphically, TypeOf to tell the kinds apart, objects held by value in a
  record, and Dispose with a virtual destructor. }
program accounts;

{$mode tp}

type
  PAccount = ^TAccount;
  TAccount = object
    Owner: string[12];
    Balance: LongInt;
    Log: Integer;
    constructor Init(const AOwner: string; Opening: LongInt);
    destructor Done; virtual;
    function Kind: Char; virtual;
    function Fee(Amount: LongInt): LongInt; virtual;
    procedure Withdraw(Amount: LongInt);
    procedure Deposit(Amount: LongInt);
    procedure MonthEnd; virtual;
    procedure Print;
  end;

  PSavings = ^TSavings;
  TSavings = object(TAccount)
    RatePct: Integer;
    constructor Init(const AOwner: string; Opening: LongInt; ARate: Integer);
    function Kind: Char; virtual;
    function Fee(Amount: LongInt): LongInt; virtual;
    procedure MonthEnd; virtual;
  end;

  PChecking = ^TChecking;
  TChecking = object(TAccount)
    Overdraft: LongInt;
    function Kind: Char; virtual;
    procedure MonthEnd; virtual;
  end;

  TBranch = record
    Name: string[10];
    Vault: TAccount;
  end;

var
  Closed: Integer;

constructor TAccount.Init(const AOwner: string; Opening: LongInt);
begin
  if (AOwner = '') or (Opening < 0) then
    Fail;
  Owner := AOwner;
  Balance := Opening;
  Log := 0;
  Write('open ', Kind, ' ', Owner, '; ');
end;

destructor TAccount.Done;
begin
  Inc(Closed);
end;

function TAccount.Kind: Char;
begin
  Kind := 'A';
end;

function TAccount.Fee(Amount: LongInt): LongInt;
begin
  Fee := 1;
end;

procedure TAccount.Withdraw(Amount: LongInt);
var
  Total: LongInt;
begin
  Total := Amount + Fee(Amount);
  if Total > Balance then
    Write('[', Owner, ' refused ', Amount, '] ')
  else
  begin
    Balance := Balance - Total;
    Inc(Log);
  end;
end;

procedure TAccount.Deposit(Amount: LongInt);
begin
  Balance := Balance + Amount;
  Inc(Log);
end;

procedure TAccount.MonthEnd;
begin
  Withdraw(2);
end;

procedure TAccount.Print;
begin
  WriteLn(Kind, ' ', Owner, ' ', Balance, ' (', Log, ' ops)');
end;

constructor TSavings.Init(const AOwner: string; Opening: LongInt; ARate: Integer);
begin
  if ARate > 20 then
    Fail;
  RatePct := ARate;
  if not TAccount.Init(AOwner, Opening) then
    Fail;
end;

function TSavings.Kind: Char;
begin
  Kind := 'S';
end;

function TSavings.Fee(Amount: LongInt): LongInt;
begin
  if Amount > 100 then Fee := Amount div 100 else Fee := 0;
end;

procedure TSavings.MonthEnd;
begin
  Deposit(Balance * RatePct div 100);
end;

function TChecking.Kind: Char;
begin
  Kind := 'C';
end;

procedure TChecking.MonthEnd;
begin
  if Balance < 100 then
    inherited MonthEnd;
end;

var
  All: array[1..6] of PAccount;
  N, I, Month: Integer;
  P: PAccount;
  B: TBranch;
  Total: LongInt;

procedure Add(A: PAccount);
begin
  if A = nil then
    Write('(failed) ')
  else
  begin
    Inc(N);
    All[N] := A;
  end;
end;

begin
  Closed := 0;
  N := 0;
  Add(New(PAccount, Init('ann', 50)));
  Add(New(PSavings, Init('bob', 1000, 5)));
  Add(New(PSavings, Init('cyd', 500, 30)));
  Add(New(PChecking, Init('dee', 80)));
  Add(New(PAccount, Init('', 10)));
  Add(New(PSavings, Init('eve', -1, 3)));
  Add(New(PChecking, Init('fay', 300)));
  WriteLn;
  WriteLn(N, ' accounts');
  All[1]^.Withdraw(60);
  All[2]^.Withdraw(500);
  All[3]^.Withdraw(20);
  All[4]^.Deposit(15);
  All[4]^.Withdraw(90);
  for Month := 1 to 2 do
    for I := 1 to N do
      All[I]^.MonthEnd;
  WriteLn;
  Total := 0;
  for I := 1 to N do
  begin
    All[I]^.Print;
    Total := Total + All[I]^.Balance;
  end;
  WriteLn('total ', Total);
  for I := 1 to N do
    if TypeOf(All[I]^) = TypeOf(TChecking) then
      Write(All[I]^.Owner, ' is checking; ');
  WriteLn;
  B.Name := 'main';
  B.Vault.Init('vault', 10000);
  B.Vault.Withdraw(9999);
  B.Vault.Print;
  for I := N downto 1 do
  begin
    P := All[I];
    Dispose(P, Done);
  end;
  B.Vault.Done;
  WriteLn('closed ', Closed);
end.
