{ Variants holding dynamic arrays and interfaces: a dynamic array becomes a variant array of its
  elements (integers, strings, and arrays of arrays indexed as v[i, j]), read and written by
  index, copied as a value of its own, and turned back into a dynamic array (an empty variant
  into the empty one); Finalize of several values; an interface in a variant keeps its object
  alive until the variant lets go, and an IDispatch is one of its own kind. An index past the
  variant array's end is run-time error 201. }
{$mode objzvk}
program variantarrays;

uses variants;

type
  TInts = array of LongInt;
  TWords = array of AnsiString;
  TGrid = array of TInts;

  IProbe = interface
    ['{3C1F7A20-52D4-4B0E-8E31-5A0B0C0D0E01}']
    function Tag: LongInt;
  end;

  TProbe = class(TInterfacedObject, IProbe)
    destructor Destroy; override;
    function Tag: LongInt;
  end;

  TDispatcher = class(TInterfacedObject, IDispatch)
    destructor Destroy; override;
    function GetTypeInfoCount(out count: LongInt): HRESULT;
    function GetTypeInfo(index, locale: LongInt; out typeinfo): HRESULT;
    function GetIDsOfNames(const iid: TGUID; names: Pointer; count, locale: LongInt;
      dispids: Pointer): HRESULT;
    function Invoke(dispid: LongInt; const iid: TGUID; locale: LongInt; flags: Word; var params;
      varresult, excepinfo, argerr: Pointer): HRESULT;
  end;

destructor TProbe.Destroy;
begin
  WriteLn('probe freed');
  inherited Destroy;
end;

function TProbe.Tag: LongInt;
begin
  Tag := 7;
end;

destructor TDispatcher.Destroy;
begin
  WriteLn('dispatcher freed');
  inherited Destroy;
end;

function TDispatcher.GetTypeInfoCount(out count: LongInt): HRESULT;
begin
  count := 0;
  Result := S_OK;
end;

function TDispatcher.GetTypeInfo(index, locale: LongInt; out typeinfo): HRESULT;
begin
  Result := E_NOINTERFACE;
end;

function TDispatcher.GetIDsOfNames(const iid: TGUID; names: Pointer; count, locale: LongInt;
  dispids: Pointer): HRESULT;
begin
  Result := E_NOINTERFACE;
end;

function TDispatcher.Invoke(dispid: LongInt; const iid: TGUID; locale: LongInt; flags: Word;
  var params; varresult, excepinfo, argerr: Pointer): HRESULT;
begin
  Invoke := E_NOINTERFACE;
end;

var
  v, w: Variant;

{ The variant is left holding the only reference. }
procedure hold_probe;
var
  probe: IProbe;
begin
  probe := TProbe.Create;
  v := probe;
end;

procedure use_probe;
var
  probe: IProbe;
begin
  probe := IProbe(IUnknown(v));
  WriteLn('tag ', probe.Tag);
end;

{ v ends as the IDispatch, w as the same object's IUnknown, asked for IDispatch again. }
procedure dispatch_round_trip;
var
  disp: IDispatch;
  unknown: IUnknown;
begin
  disp := TDispatcher.Create;
  v := disp;
  unknown := v;
  w := unknown;
  disp := w;
  WriteLn('dispatch ', VarType(v), ' unknown ', VarType(w), ' found ', disp <> nil);
end;

var
  ints, back: TInts;
  words: TWords;
  grid: TGrid;
  i: LongInt;
  fixed: array[0..2] of AnsiString;
begin
  SetLength(ints, 3);
  for i := 0 to 2 do
    ints[i] := 10 * (i + 1);
  v := ints;
  WriteLn('type ', VarType(v), ' first ', Integer(v[0]), ' last ', Integer(v[2]));
  w := v;
  v[1] := 99;
  WriteLn('copy keeps ', Integer(w[1]), ', original has ', Integer(v[1]));
  back := v;
  WriteLn('back ', Length(back), ': ', back[0], ' ', back[1], ' ', back[2], '; ints[1] ', ints[1]);
  VarClear(w);
  back := w;
  SetLength(ints, 0);
  v := ints;
  WriteLn('empty ', Length(back), ' ', VarType(v));
  SetLength(ints, 3);
  for i := 0 to 2 do
    ints[i] := 10 * (i + 1);

  SetLength(words, 2);
  words[0] := 'alpha';
  words[1] := 'beta';
  v := words;
  v[0] := 'gamma';
  words := v;
  WriteLn('words ', words[0], ' ', words[1]);

  SetLength(grid, 2);
  SetLength(grid[0], 2);
  SetLength(grid[1], 3);
  grid[1][2] := 5;
  v := grid;
  v[1, 0] := 4;
  grid := v;
  WriteLn('grid ', Integer(v[1, 2]), ' ', Length(grid[1]), ' ', grid[1][0]);

  fixed[0] := 'a';
  fixed[1] := 'b';
  fixed[2] := 'c';
  Finalize(fixed[0], 2);
  WriteLn('finalized [', fixed[0], '][', fixed[1], '][', fixed[2], ']');

  hold_probe;
  WriteLn('in variant ', VarType(v));
  use_probe;
  VarClear(v);
  WriteLn('variant cleared');

  dispatch_round_trip;
  VarClear(v);
  WriteLn('one left');
  VarClear(w);
  WriteLn('both cleared');

  v := ints;
  i := 3;
  w := v[i];
  WriteLn('not reached');
end.
