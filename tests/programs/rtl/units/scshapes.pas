{ A unit of classes, typed constants and overloads that the sc* test programs extend. }
{$mode objzvk}
unit scshapes;

interface

uses scgen;

type
  TScPoint = record
    X, Y: LongInt;
  end;

  TScShape = class
  protected
    FName: AnsiString;
  public
    constructor Create(const AName: AnsiString); virtual;
    function Area: LongInt; virtual;
    function Describe: AnsiString; virtual;
  end;

  TScIntList = specialize TScList<LongInt>;
  TScStrStack = specialize TScStack<AnsiString>;
  TScPointList = specialize TScList<TScPoint>;

const
  ScUnitName: AnsiString = 'scshapes';
  ScLimits: array[0..2] of LongInt = (10, 20, 30);

var
  ScLog: AnsiString;

function ScFmt(v: LongInt): AnsiString; overload;
function ScFmt(const s: AnsiString): AnsiString; overload;
function ScFmt(const p: TScPoint): AnsiString; overload;
function IStr(v: LongInt): AnsiString;

implementation

function IStr(v: LongInt): AnsiString;
begin
  Str(v, Result);
end;

constructor TScShape.Create(const AName: AnsiString);
begin
  FName := AName;
  ScLog := ScLog + '+' + AName;
end;

function TScShape.Area: LongInt;
begin
  Result := 0;
end;

function TScShape.Describe: AnsiString;
begin
  Result := FName + ':' + IStr(Area);
end;

function ScFmt(v: LongInt): AnsiString;
begin
  Result := '#' + IStr(v);
end;

function ScFmt(const s: AnsiString): AnsiString;
begin
  Result := '"' + s + '"';
end;

function ScFmt(const p: TScPoint): AnsiString;
begin
  Result := '(' + IStr(p.X) + ',' + IStr(p.Y) + ')';
end;

initialization
  ScLog := 'init';
finalization
  WriteLn('scshapes final ', ScLog);
end.
