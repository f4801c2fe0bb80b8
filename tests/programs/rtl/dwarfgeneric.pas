{ -gw with generic types, declared in a used unit's interface and in the program: a generic
  gets no debug entry and nothing refers to one, so the program links; its specialisations
  are described and work. }
{$mode objzvk}
program dwarfgeneric;

uses scgen;

type
  generic TCell<T> = class
    Value: T;
    function Twice: T;
  end;
  TIntCell = specialize TCell<LongInt>;
  TIntList = specialize TScList<LongInt>;

function TCell.Twice: T;
begin
  Result := Value + Value;
end;

var
  cell: TIntCell;
  list: TIntList;
begin
  cell := TIntCell.Create;
  cell.Value := 21;
  list := TIntList.Create;
  list.Add(cell.Twice);
  list.Add(5);
  WriteLn(list.Get(0), ' ', list.Get(1), ' ', list.Count);
  list.Free;
  cell.Free;
end.
