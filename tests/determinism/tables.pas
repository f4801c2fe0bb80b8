{ A program whose output holds many tables: RTTI and initialisation tables that refer to each
  other, classes with published properties and their VMTs, interfaces with the wrappers of the
  class that implements them, and a few routines. Two compilations must write the same text. }
{$mode objzvk}
{$interfaces corba}
{$M+}
program tables;

type
  TColor = (Red, Green, Blue);
  TColors = set of TColor;
  TNames = array of AnsiString;
  TPerson = record
    Name: AnsiString;
    Tags: TNames;
    Favourite: TColor;
  end;
  TEvent = procedure(Sender: Pointer; Code: LongInt) of object;
  IShape = interface
    ['{4D3C2B1A-0000-1111-2222-333344445555}']
    procedure Draw;
    function Area: LongInt;
  end;
  INamed = interface(IShape)
    function Name: AnsiString;
  end;
  TBase = class
  private
    FName: AnsiString;
    FColor: TColor;
    FOnChange: TEvent;
    procedure SetColor(c: TColor); virtual;
  published
    property Name: AnsiString read FName write FName;
    property Color: TColor read FColor write SetColor default Green;
    property OnChange: TEvent read FOnChange write FOnChange;
  end;
  TSquare = class(TBase, IShape, INamed)
  private
    FPeople: array of TPerson;
  public
    procedure Draw;
    function Area: LongInt;
    function Name: AnsiString;
  published
    property Color;
  end;

procedure TBase.SetColor(c: TColor);
begin
end;

procedure TSquare.Draw;
begin
end;

function TSquare.Area: LongInt;
begin
end;

function TSquare.Name: AnsiString;
begin
end;

var
  People: array[TColor] of TPerson;
  Shape: TSquare;

begin
end.
