{ Units that use each other through their implementations: class references registered in
  one unit's initialization, virtual constructors overridden in another, overloads of one
  name across units, writable typed constants shared between units, and the order of the
  initialization and finalization sections. }
{$mode objzvk}
program scplugin;

uses scplugins, scregistry, scshapes;

type
  TScBig = class(TScCircle)
  public
    constructor Create(const AName: AnsiString); override;
  end;

constructor TScBig.Create(const AName: AnsiString);
begin
  inherited Create('big' + AName);
  R := R * 5;
end;

var
  made: array of TScShape;
  i: LongInt;
  c: TScShapeClass;
begin
  WriteLn('main ', ScRegistered, ' ', ScCounter, ' ', ScLog);
  ScRegister(TScBig);
  SetLength(made, ScRegistered);
  for i := 0 to High(made) do
    made[i] := ScMake(i, 'n' + ScFmt(i));
  for i := 0 to High(made) do
    WriteLn(i, ' ', made[i].ClassName, ' ', made[i].Describe);
  WriteLn(ScFmt(3, 4), ' ', ScFmt('q'), ' ', scshapes.ScFmt(5));
  c := TScTri;
  with c.Create('abc') do
  begin
    WriteLn(Describe, ' ', ClassName);
    Free;
  end;
  ScCounter := ScCounter + 100;
  for i := 0 to High(made) do
    made[i].Free;
  made := nil;
  WriteLn(ScLog);
  ScLog := 'end';
end.
