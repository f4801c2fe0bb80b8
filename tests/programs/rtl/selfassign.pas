{ A managed variable assigned to itself keeps its value and its count: an ansistring, an
  interface and a dynamic array, as plain variables and as the same array element reached
  through two indexes (the swap of a sort comparing equal elements). Run with the heap trace. }
{$mode objzvk}
program selfassign;

type
  TNoisy = class(TInterfacedObject)
    destructor Destroy; override;
  end;
  TInts = array of LongInt;

destructor TNoisy.Destroy;
begin
  WriteLn('noisy freed');
  inherited Destroy;
end;

var
  s, t: AnsiString;
  names: array of AnsiString;
  i, j: LongInt;
  intf: IInterface;
  ints: TInts;
  nested: array of TInts;
begin
  s := 'abc';
  s := s + 'def';
  s := s;
  SetLength(names, 2);
  names[0] := s + '!';
  i := 0;
  j := 0;
  t := names[i];
  names[i] := names[j];
  names[j] := t;
  WriteLn(s, ' ', names[0]);
  intf := TNoisy.Create;
  intf := intf;
  WriteLn('interface kept: ', intf <> nil);
  SetLength(ints, 3);
  ints[2] := 7;
  ints := ints;
  SetLength(nested, 1);
  nested[0] := ints;
  nested[i] := nested[j];
  WriteLn(Length(ints), ' ', nested[0][2]);
  intf := nil;
  WriteLn('done');
end.
