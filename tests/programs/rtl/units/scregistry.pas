{ A registry of shape classes; its implementation uses scplugins, which uses it back. }
{$mode objzvk}
unit scregistry;

interface

uses scshapes;

type
  TScShapeClass = class of TScShape;

const
  ScCounter: LongInt = 0;

procedure ScRegister(c: TScShapeClass);
function ScMake(i: LongInt; const name: AnsiString): TScShape;
function ScFmt(a, b: LongInt): AnsiString; overload;
function ScRegistered: LongInt;

implementation

uses scplugins;

var
  Classes: array of TScShapeClass;

procedure ScRegister(c: TScShapeClass);
begin
  SetLength(Classes, Length(Classes) + 1);
  Classes[High(Classes)] := c;
  Inc(ScCounter);
end;

function ScMake(i: LongInt; const name: AnsiString): TScShape;
begin
  Result := Classes[i].Create(name);
  Inc(PluginMade);
end;

function ScFmt(a, b: LongInt): AnsiString;
begin
  Result := scshapes.ScFmt(a) + '/' + scshapes.ScFmt(b);
end;

function ScRegistered: LongInt;
begin
  Result := Length(Classes);
end;

initialization
  WriteLn('registry init ', ScCounter);
finalization
  WriteLn('registry final ', ScCounter, ' ', PluginMade);
  Classes := nil;
end.
