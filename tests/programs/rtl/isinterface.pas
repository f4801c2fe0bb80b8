{ `is` with an interface type on the right: a class instance is asked for a COM interface by
  its GUID and for a CORBA one by its identifier string, an interface instance through
  QueryInterface; nil is no instance of anything. }
{$mode objzvk}
program isinterface;

type
  IShape = interface
    ['{6A1F3C20-0B7E-4D2A-9C11-3E5F7A9B0C01}']
    function Area: Integer;
  end;
  ISolid = interface(IShape)
    ['{6A1F3C20-0B7E-4D2A-9C11-3E5F7A9B0C02}']
  end;
{$interfaces corba}
  INamed = interface
    ['shapes.named']
    function Name: string;
  end;
{$interfaces com}

  TSquare = class(TInterfacedObject, IShape)
    function Area: Integer;
  end;
  TCube = class(TSquare, ISolid, INamed)
    function Name: string;
  end;

function TSquare.Area: Integer;
begin
  Area := 4;
end;

function TCube.Name: string;
begin
  Name := 'cube';
end;

var
  Square: TSquare;
  Cube: TCube;
  Shape: IShape;

begin
  Square := nil;
  WriteLn('nil is IShape: ', Square is IShape);
  Square := TSquare.Create;
  Shape := Square;
  WriteLn('square is IShape: ', Square is IShape);
  WriteLn('shape is ISolid: ', Shape is ISolid);
  Shape := nil;
  Cube := TCube.Create;
  Shape := Cube;
  WriteLn('cube is IShape: ', Cube is IShape);
  WriteLn('cube is ISolid: ', Cube is ISolid);
  WriteLn('cube is INamed: ', Cube is INamed);
  WriteLn('shape is ISolid: ', Shape is ISolid);
  Shape := nil;
  Cube := nil;
  WriteLn('nil cube is INamed: ', Cube is INamed);
  Shape := nil;
  WriteLn('nil shape is ISolid: ', Shape is ISolid);
end.
