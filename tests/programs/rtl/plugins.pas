{ Plugins behind interfaces in delphi mode: an interface inheriting another with a property
  read through a getter, as between interfaces (and a failed query through QueryInterface),
  interfaces returned through out parameters and function results used at once in
  expressions, a registry holding them in records of a dynamic array that is sorted by
  swapping, and each plugin freed when the registry lets its last reference go. }
{$mode delphi}
program plugins;

type
  IPlugin = interface
    ['{8D3C1A00-77B1-4E0A-9A61-00000000A001}']
    function GetName: string;
    function Run(const input: string): string;
    property Name: string read GetName;
  end;

  IConfigurable = interface(IPlugin)
    ['{8D3C1A00-77B1-4E0A-9A61-00000000A002}']
    procedure Configure(const key, value: string);
  end;

  IVersioned = interface
    ['{8D3C1A00-77B1-4E0A-9A61-00000000A003}']
    function Version: Integer;
  end;

  TPluginBase = class(TInterfacedObject)
  protected
    FName: string;
  public
    constructor Create(const n: string);
    destructor Destroy; override;
    function GetName: string;
  end;

  TUpper = class(TPluginBase, IPlugin, IVersioned)
  public
    function Run(const input: string): string;
    function Version: Integer;
  end;

  TWrap = class(TPluginBase, IConfigurable)
  private
    FLeft, FRight: string;
  public
    function Run(const input: string): string;
    procedure Configure(const key, value: string);
  end;

  TEntry = record
    Order: Integer;
    Plugin: IPlugin;
  end;

  TRegistry = class
  private
    FEntries: array of TEntry;
  public
    destructor Destroy; override;
    procedure Add(order: Integer; const p: IPlugin);
    function Find(const name: string; out p: IPlugin): Boolean;
    procedure SortByOrder;
    function RunAll(const input: string): string;
    procedure Drop(const name: string);
  end;

constructor TPluginBase.Create(const n: string);
begin
  inherited Create;
  FName := n;
end;

destructor TPluginBase.Destroy;
begin
  WriteLn('  unload ', FName);
  inherited Destroy;
end;

function TPluginBase.GetName: string;
begin
  Result := FName;
end;

function TUpper.Run(const input: string): string;
var
  i: Integer;
begin
  Result := input;
  for i := 1 to Length(Result) do
    Result[i] := UpCase(Result[i]);
end;

function TUpper.Version: Integer;
begin
  Result := 3;
end;

function TWrap.Run(const input: string): string;
begin
  Result := FLeft + input + FRight;
end;

procedure TWrap.Configure(const key, value: string);
begin
  if key = 'left' then
    FLeft := value
  else if key = 'right' then
    FRight := value;
end;

destructor TRegistry.Destroy;
begin
  WriteLn('registry closing with ', Length(FEntries));
  FEntries := nil;
  WriteLn('registry closed');
  inherited Destroy;
end;

procedure TRegistry.Add(order: Integer; const p: IPlugin);
var
  n: Integer;
begin
  n := Length(FEntries);
  SetLength(FEntries, n + 1);
  FEntries[n].Order := order;
  FEntries[n].Plugin := p;
end;

function TRegistry.Find(const name: string; out p: IPlugin): Boolean;
var
  i: Integer;
begin
  for i := 0 to High(FEntries) do
    if FEntries[i].Plugin.Name = name then
    begin
      p := FEntries[i].Plugin;
      Result := True;
      exit;
    end;
  p := nil;
  Result := False;
end;

procedure TRegistry.SortByOrder;
var
  i, j: Integer;
  t: TEntry;
begin
  for i := 1 to High(FEntries) do
    for j := High(FEntries) downto i do
      if FEntries[j - 1].Order > FEntries[j].Order then
      begin
        t := FEntries[j - 1];
        FEntries[j - 1] := FEntries[j];
        FEntries[j] := t;
      end;
end;

function TRegistry.RunAll(const input: string): string;
var
  i: Integer;
begin
  Result := input;
  for i := 0 to High(FEntries) do
    Result := FEntries[i].Plugin.Run(Result);
end;

procedure TRegistry.Drop(const name: string);
var
  i, j: Integer;
begin
  j := 0;
  for i := 0 to High(FEntries) do
    if FEntries[i].Plugin.Name <> name then
    begin
      FEntries[j] := FEntries[i];
      Inc(j);
    end;
  SetLength(FEntries, j);
end;

function MakeWrap(const n, l, r: string): IPlugin;
var
  c: IConfigurable;
begin
  c := TWrap.Create(n);
  c.Configure('left', l);
  c.Configure('right', r);
  Result := c;
end;

procedure Inspect(reg: TRegistry; const name: string);
var
  p: IPlugin;
  v: IVersioned;
  c: IConfigurable;
begin
  if not reg.Find(name, p) then
  begin
    WriteLn(name, ': not loaded');
    exit;
  end;
  Write(p.Name, ': ', p.Run('abc'));
  if p.QueryInterface(IVersioned, v) = 0 then
    Write(', version ', v.Version)
  else
    Write(', no version');
  if p.QueryInterface(IConfigurable, c) = 0 then
    Write(', configurable');
  WriteLn;
end;

procedure Reconfigure(reg: TRegistry);
var
  p: IPlugin;
begin
  if reg.Find('brackets', p) then
    (p as IConfigurable).Configure('right', '>>');
end;

{ The temporaries of these calls go with this routine, so the registry holds the only
  references once it returns. }
procedure Load(reg: TRegistry);
begin
  reg.Add(20, TUpper.Create('upper'));
  reg.Add(10, MakeWrap('brackets', 'l-', '-r'));
  reg.Add(30, MakeWrap('stars', '*', '*'));
end;

var
  reg: TRegistry;
begin
  reg := TRegistry.Create;
  try
    Load(reg);
    WriteLn(reg.RunAll('hi'));
    reg.SortByOrder;
    WriteLn(reg.RunAll('hi'));
    Inspect(reg, 'upper');
    Inspect(reg, 'stars');
    Inspect(reg, 'missing');
    Reconfigure(reg);
    WriteLn(reg.RunAll('x'));
    WriteLn('dropping stars');
    reg.Drop('stars');
    WriteLn(reg.RunAll('y'));
  finally
    reg.Free;
  end;
  WriteLn('end');
end.
