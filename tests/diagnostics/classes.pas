{ MODES: objzvk delphi }
{ OPTIONS: -vn-h- }
{ Classes: virtual and override, ancestors, method bodies, members and properties. }
program classes;
type
  TBase = class
  private
    fx: LongInt;
  public
    constructor Create;
    procedure vm; virtual;
    procedure am; virtual; abstract;
    procedure st;
    property x: LongInt read fx;
  end;
  TChild = class(TBase)
    procedure vm; override;
    procedure st; override;        { E:3058 }
    procedure none; override;      { E:3058 }
    procedure vm2; virtual;
    procedure vm2; virtual;
  end;                             { E:3120 }
  TOther = class(TNoSuchClass)     { E:5000 E:4009 }
  end;
  TRecursive = class(TRecursive)   { E:3115 }
  end;
  TCounted = class
    class var count: LongInt;      { E:3194 }
    fy: LongInt;
    property y: LongInt read fy;
  end;
constructor TBase.Create;
begin
end;
procedure TBase.vm;
begin
end;
procedure TBase.st;
begin
end;
procedure TChild.vm;
begin
end;
procedure TChild.st;
begin
end;
procedure TChild.none;
begin
end;
procedure TChild.vm2;
begin
end;
procedure TChild.missing;          { E:3047 }
begin
end;
var
  b: TBase;
  i: LongInt;
begin
  b := TBase.Create;               { W:4046 }
  b.fx := 1;
  b.nosuch := 2;                   { E:5038 }
  b.x := 3;                        { E:3059 }
  i := b.x;
  b.am;
end.
