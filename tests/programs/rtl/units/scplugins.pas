{ Shape classes derived from scshapes that register themselves with scregistry. }
{$mode objzvk}
unit scplugins;

interface

uses scshapes;

type
  TScCircle = class(TScShape)
  public
    R: LongInt;
    constructor Create(const AName: AnsiString); override;
    function Area: LongInt; override;
  end;

  TScTri = class(TScShape)
  public
    function Area: LongInt; override;
    function Describe: AnsiString; override;
  end;

var
  PluginMade: LongInt = 0;

implementation

uses scregistry;

constructor TScCircle.Create(const AName: AnsiString);
begin
  inherited Create(AName + '()');
  R := 2;
end;

function TScCircle.Area: LongInt;
begin
  Result := 3 * R * R;
end;

function TScTri.Area: LongInt;
begin
  Result := Length(FName) * 2;
end;

function TScTri.Describe: AnsiString;
begin
  Result := 'tri ' + inherited Describe + ' ' + ScFmt(Area, ScCounter);
end;

initialization
  WriteLn('plugins init ', ScCounter);
  ScRegister(TScShape);
  ScRegister(TScCircle);
  ScRegister(TScTri);
finalization
  WriteLn('plugins final ', PluginMade);
end.
