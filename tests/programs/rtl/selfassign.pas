{ A managed variable assigned to itself keeps its value and its count: an ansistring, an
  interface, a dynamic array, a record and a static array holding strings, as plain variables
  and as the same array element reached through two indexes (the swap of a sort comparing
  equal elements). Run with the heap trace. }
{$mode objzvk}
program selfassign;

type
  TNoisy = class(TInterfacedObject)
    destructor Destroy; override;
  end;
  TInts = array of LongInt;
  TEntry = record
    Key: AnsiString;
    Count: LongInt;
    Tags: array[1..2] of AnsiString;
  end;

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
  entries: array of TEntry;
  e: TEntry;
  pair: array[1..2] of AnsiString;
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
  SetLength(entries, 2);
  entries[1].Key := s + '-key';
  entries[1].Count := 4;
  entries[1].Tags[2] := s + '-tag';
  i := 1;
  j := 1;
  e := entries[i];
  entries[i] := entries[j];
  entries[j] := e;
  e := e;
  pair[1] := s + '-1';
  pair := pair;
  WriteLn(entries[1].Key, ' ', entries[1].Count, ' ', entries[1].Tags[2], ' ', e.Key, ' ', pair[1]);
  intf := nil;
  WriteLn('done');
end.
