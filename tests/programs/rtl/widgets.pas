{ A widget tree as a user writes one in objzvk mode: widgets made by name from a registry of
  class references with a virtual constructor, children in a dynamic array freed by the parent's
  destructor, properties with index specifiers sharing one getter and setter, click events as
  method pointers (assigned, compared, cleared), ClassType, ClassParent and InheritsFrom, a
  constructor that raises (the half-made widget is destroyed), and a nested routine reaching
  the method's fields. }
{$mode objzvk}
{$H+}
program widgets;

type
  TWidget = class;
  TNotifyEvent = procedure(Sender: TObject) of object;

  TWidget = class
  private
    FName: string;
    FParent: TWidget;
    FChildren: array of TWidget;
    FBounds: array[0..3] of LongInt;
    FOnClick: TNotifyEvent;
    function GetCoord(index: LongInt): LongInt;
    procedure SetCoord(index: LongInt; value: LongInt);
    function GetChildCount: LongInt;
  public
    constructor Create(const name: string; parent: TWidget); virtual;
    destructor Destroy; override;
    procedure Paint(depth: LongInt); virtual;
    function Describe: string; virtual;
    procedure Click;
    function Find(const name: string): TWidget;
    property Name: string read FName;
    property Left: LongInt index 0 read GetCoord write SetCoord;
    property Top: LongInt index 1 read GetCoord write SetCoord;
    property Width: LongInt index 2 read GetCoord write SetCoord;
    property Height: LongInt index 3 read GetCoord write SetCoord;
    property ChildCount: LongInt read GetChildCount;
    property OnClick: TNotifyEvent read FOnClick write FOnClick;
  end;
  TWidgetClass = class of TWidget;

  TPanel = class(TWidget)
  public
    procedure Layout;
    function Describe: string; override;
  end;

  TButton = class(TWidget)
  public
    Clicks: LongInt;
    constructor Create(const aname: string; parent: TWidget); override;
    function Describe: string; override;
  end;

  TLabel = class(TWidget)
  public
    Caption: string;
    function Describe: string; override;
  end;

  TCheckBox = class(TButton)
  public
    Checked: Boolean;
    function Describe: string; override;
  end;

  TApp = class
  public
    Log: string;
    procedure ButtonClicked(Sender: TObject);
    procedure CheckClicked(Sender: TObject);
  end;

var
  Registry: array[0..3] of TWidgetClass;

function IntStr(v: LongInt): string;
begin
  Str(v, Result);
end;

constructor TWidget.Create(const name: string; parent: TWidget);
var
  n: LongInt;
begin
  inherited Create;
  FName := name;
  if name = '' then
    raise Exception.Create(ClassName + ' needs a name');
  FParent := parent;
  if parent <> nil then
  begin
    n := Length(parent.FChildren);
    SetLength(parent.FChildren, n + 1);
    parent.FChildren[n] := Self;
  end;
  Width := 10;
  Height := 2;
end;

destructor TWidget.Destroy;
var
  i: LongInt;
begin
  for i := High(FChildren) downto 0 do
    FChildren[i].Free;
  WriteLn('destroy ', ClassName, ' ', FName);
  inherited Destroy;
end;

function TWidget.GetCoord(index: LongInt): LongInt;
begin
  Result := FBounds[index];
end;

procedure TWidget.SetCoord(index: LongInt; value: LongInt);
begin
  if value < 0 then
    value := 0;
  FBounds[index] := value;
end;

function TWidget.GetChildCount: LongInt;
begin
  Result := Length(FChildren);
end;

function TWidget.Describe: string;
begin
  Result := ClassName + ' ' + FName + ' at ' + IntStr(Left) + ',' + IntStr(Top) + ' size ' +
    IntStr(Width) + 'x' + IntStr(Height);
end;

procedure TWidget.Paint(depth: LongInt);
var
  i: LongInt;
begin
  for i := 1 to depth do
    Write('  ');
  WriteLn(Describe);
  for i := 0 to High(FChildren) do
    FChildren[i].Paint(depth + 1);
end;

procedure TWidget.Click;
begin
  if Assigned(FOnClick) then
    FOnClick(Self)
  else
    WriteLn(FName, ' ignores the click');
end;

function TWidget.Find(const name: string): TWidget;
var
  i: LongInt;
begin
  if FName = name then
    exit(Self);
  for i := 0 to High(FChildren) do
  begin
    Result := FChildren[i].Find(name);
    if Result <> nil then
      exit;
  end;
  Result := nil;
end;

procedure TPanel.Layout;
var
  y: LongInt;

  procedure Place(w: TWidget);
  begin
    w.Left := Left + 1;
    w.Top := y;
    Inc(y, w.Height);
    if w.Width > Width - 2 then
      w.Width := Width - 2;
  end;

var
  i: LongInt;
begin
  y := Top + 1;
  for i := 0 to High(FChildren) do
    Place(FChildren[i]);
  Height := y - Top + 1;
end;

function TPanel.Describe: string;
begin
  Result := inherited Describe + ' with ' + IntStr(ChildCount) + ' children';
end;

constructor TButton.Create(const aname: string; parent: TWidget);
begin
  inherited Create(aname, parent);
  Height := 3;
end;

function TButton.Describe: string;
begin
  Result := inherited Describe + ' clicked ' + IntStr(Clicks);
end;

function TLabel.Describe: string;
begin
  Result := inherited Describe + ' "' + Caption + '"';
end;

function TCheckBox.Describe: string;
begin
  if Checked then
    Result := inherited Describe + ' [x]'
  else
    Result := inherited Describe + ' [ ]';
end;

procedure TApp.ButtonClicked(Sender: TObject);
begin
  Inc((Sender as TButton).Clicks);
  Log := Log + TWidget(Sender).Name + ';';
end;

procedure TApp.CheckClicked(Sender: TObject);
begin
  ButtonClicked(Sender);
  with Sender as TCheckBox do
    Checked := not Checked;
end;

function Make(const kind, name: string; parent: TWidget): TWidget;
var
  i: LongInt;
begin
  for i := Low(Registry) to High(Registry) do
    if Registry[i].ClassName = kind then
      exit(Registry[i].Create(name, parent));
  raise Exception.Create('no widget kind ' + kind);
end;

var
  app: TApp;
  root, w: TWidget;
  c: TClass;
  handler: TNotifyEvent;
begin
  Registry[0] := TPanel;
  Registry[1] := TButton;
  Registry[2] := TLabel;
  Registry[3] := TCheckBox;
  app := TApp.Create;
  root := Make('TPanel', 'main', nil);
  try
    root.Left := 2;
    root.Width := 12;
    TLabel(Make('TLabel', 'title', root)).Caption := 'Settings';
    Make('TButton', 'ok', root).OnClick := @app.ButtonClicked;
    w := Make('TCheckBox', 'verbose', root);
    w.Width := 30;
    w.OnClick := @app.CheckClicked;
    Make('TButton', 'cancel', root);
    try
      Make('TSlider', 'volume', root);
    except
      on e: Exception do
        WriteLn('error: ', e.Message);
    end;
    try
      Make('TLabel', '', root);
    except
      on e: Exception do
        WriteLn('error: ', e.Message);
    end;
    (root as TPanel).Layout;
    root.Find('ok').Click;
    root.Find('verbose').Click;
    root.Find('verbose').Click;
    root.Find('verbose').Click;
    root.Find('cancel').Click;
    handler := root.Find('ok').OnClick;
    WriteLn('same handler: ', handler = root.Find('verbose').OnClick,
      ', ok handler kept: ', handler = root.Find('ok').OnClick);
    root.Find('ok').OnClick := nil;
    root.Find('ok').Click;
    WriteLn('log ', app.Log);
    root.Paint(0);
    c := root.Find('verbose').ClassType;
    Write('verbose is a');
    while c <> nil do
    begin
      Write(' ', c.ClassName);
      c := c.ClassParent;
    end;
    WriteLn;
    WriteLn('checkbox inherits button: ', TCheckBox.InheritsFrom(TButton),
      ', label inherits button: ', TLabel.InheritsFrom(TButton),
      ', missing: ', root.Find('nothing') = nil);
  finally
    root.Free;
    app.Free;
  end;
end.
