{ Bank accounts in delphi mode: an event property holding a method pointer that a ledger object
  listens with, a descendant overriding a virtual method and calling inherited, a unit
  variable numbering the accounts, Int64 amounts, a custom exception carrying data, a transfer
  that undoes its first half and re-raises, and nested try/finally with exit. }
{$mode delphi}
program ledger;

type
  TAccount = class;

  TBalanceEvent = procedure(Sender: TAccount; OldValue, NewValue: Int64) of object;

  EBank = class(Exception);
  EFunds = class(EBank)
  public
    Needed: Int64;
    constructor Create(const owner: string; needed, has: Int64);
  end;

  TAccount = class
  private
    FOwner: string;
    FBalance: Int64;
    FId: Integer;
    FOnChange: TBalanceEvent;
    procedure SetBalance(v: Int64);
  public
    constructor Create(const owner: string; opening: Int64);
    procedure Deposit(amount: Int64); virtual;
    procedure Withdraw(amount: Int64); virtual;
    function Describe: string; virtual;
    property Owner: string read FOwner;
    property Id: Integer read FId;
    property Balance: Int64 read FBalance;
    property OnChange: TBalanceEvent read FOnChange write FOnChange;
  end;

  TSavings = class(TAccount)
  private
    FLimit: Int64;
    FWithdrawals: Integer;
  public
    constructor Create(const owner: string; opening, limit: Int64);
    procedure Withdraw(amount: Int64); override;
    function Describe: string; override;
  end;

  TLedger = class
  private
    FLines: array of string;
  public
    procedure Changed(Sender: TAccount; OldValue, NewValue: Int64);
    procedure Dump;
  end;

var
  NextId: Integer;

function Cents(v: Int64): string;
var
  whole, part: string;
  neg: Boolean;
begin
  neg := v < 0;
  if neg then
    v := -v;
  Str(v div 100, whole);
  Str(v mod 100, part);
  if Length(part) = 1 then
    part := '0' + part;
  Result := whole + '.' + part;
  if neg then
    Result := '-' + Result;
end;

constructor EFunds.Create(const owner: string; needed, has: Int64);
begin
  inherited Create(owner + ' needs ' + Cents(needed) + ' but has ' + Cents(has));
  Self.Needed := needed;
end;

constructor TAccount.Create(const owner: string; opening: Int64);
begin
  inherited Create;
  Inc(NextId);
  FId := NextId;
  FOwner := owner;
  FBalance := opening;
end;

procedure TAccount.SetBalance(v: Int64);
var
  old: Int64;
begin
  old := FBalance;
  FBalance := v;
  if Assigned(FOnChange) then
    FOnChange(Self, old, v);
end;

procedure TAccount.Deposit(amount: Int64);
begin
  if amount <= 0 then
    raise EBank.Create('deposit must be positive');
  SetBalance(FBalance + amount);
end;

procedure TAccount.Withdraw(amount: Int64);
begin
  if amount > FBalance then
    raise EFunds.Create(FOwner, amount, FBalance);
  SetBalance(FBalance - amount);
end;

function TAccount.Describe: string;
var
  s: string;
begin
  Str(FId, s);
  Result := '#' + s + ' ' + FOwner + ' ' + Cents(FBalance);
end;

constructor TSavings.Create(const owner: string; opening, limit: Int64);
begin
  inherited Create(owner, opening);
  FLimit := limit;
end;

procedure TSavings.Withdraw(amount: Int64);
begin
  if FWithdrawals >= FLimit then
    raise EBank.Create('withdrawal limit reached for ' + Owner);
  inherited Withdraw(amount);
  Inc(FWithdrawals);
end;

function TSavings.Describe: string;
var
  s: string;
begin
  Str(FLimit - FWithdrawals, s);
  Result := inherited Describe + ' (savings, ' + s + ' withdrawals left)';
end;

procedure TLedger.Changed(Sender: TAccount; OldValue, NewValue: Int64);
var
  n: Integer;
begin
  n := Length(FLines);
  SetLength(FLines, n + 1);
  FLines[n] := Sender.Owner + ': ' + Cents(OldValue) + ' -> ' + Cents(NewValue);
end;

procedure TLedger.Dump;
var
  i: Integer;
begin
  WriteLn('ledger:');
  for i := 0 to High(FLines) do
    WriteLn('  ', FLines[i]);
end;

procedure Transfer(src, dst: TAccount; amount: Int64);
begin
  src.Withdraw(amount);
  try
    dst.Deposit(amount);
  except
    src.Deposit(amount);
    raise;
  end;
end;

procedure TryTransfer(src, dst: TAccount; amount: Int64);
begin
  try
    Transfer(src, dst, amount);
    WriteLn('moved ', Cents(amount), ' from ', src.Owner, ' to ', dst.Owner);
  except
    on e: EFunds do
      WriteLn('refused: ', e.Message, ' (short by ', Cents(e.Needed - src.Balance), ')');
    on e: EBank do
      WriteLn('failed: ', e.Message);
  end;
end;

function FirstRich(const accounts: array of TAccount; min: Int64): string;
var
  i: Integer;
begin
  Result := 'nobody';
  try
    for i := 0 to High(accounts) do
      if accounts[i].Balance >= min then
      begin
        Result := accounts[i].Owner;
        exit;
      end;
  finally
    WriteLn('searched for ', Cents(min));
  end;
end;

var
  book: TLedger;
  alice, bob: TAccount;
  carol: TSavings;
  all: array of TAccount;
  i: Integer;
begin
  book := TLedger.Create;
  alice := TAccount.Create('alice', 10000);
  bob := TAccount.Create('bob', 2550);
  carol := TSavings.Create('carol', 500000, 2);
  try
    alice.OnChange := book.Changed;
    bob.OnChange := book.Changed;
    carol.OnChange := book.Changed;
    TryTransfer(alice, bob, 2500);
    TryTransfer(bob, alice, 10000);
    TryTransfer(carol, bob, 123456);
    TryTransfer(carol, alice, 1);
    TryTransfer(carol, alice, 1);
    TryTransfer(alice, bob, 0);
    bob.OnChange := nil;
    bob.Deposit(99);
    SetLength(all, 3);
    all[0] := alice;
    all[1] := bob;
    all[2] := carol;
    for i := 0 to High(all) do
      WriteLn(all[i].Describe);
    WriteLn(FirstRich(all, 7000));
    WriteLn(FirstRich(all, 10000000));
    WriteLn('next id ', NextId, ', carol is savings: ', carol is TSavings,
      ', bob is savings: ', bob is TSavings);
    book.Dump;
  finally
    carol.Free;
    bob.Free;
    alice.Free;
    book.Free;
  end;
end.
