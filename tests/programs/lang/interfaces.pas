{ MODES: objzvk delphi }
program interfaces;
{ Interfaces: reference counting seen through the destructor (locals, parameters, function
  results, copies, nil), QueryInterface and as between the interfaces of one class, an
  interface that extends another, several classes behind one interface, and is on interfaces.
  Each case prints its name and PASS or FAIL. }
type
  ICounter = interface
    ['{B7D1A001-0000-4000-8000-00000000C001}']
    function Next: LongInt;
  end;
  INamed = interface
    ['{B7D1A001-0000-4000-8000-00000000C002}']
    function Name: AnsiString;
  end;
  { Extends INamed. }
  ITitled = interface(INamed)
    ['{B7D1A001-0000-4000-8000-00000000C003}']
    function Title: AnsiString;
  end;
  IUnused = interface
    ['{B7D1A001-0000-4000-8000-00000000C004}']
    procedure Nothing;
  end;

  { INamed is named as well: implementing ITitled does not implement its ancestor. }
  TCounter = class(TInterfacedObject, ICounter, INamed, ITitled)
    value: LongInt;
    constructor Create(start: LongInt);
    destructor Destroy; override;
    function Next: LongInt;
    function Name: AnsiString;
    function Title: AnsiString;
  end;

  TFixed = class(TInterfacedObject, ICounter)
    destructor Destroy; override;
    function Next: LongInt;
  end;

  { Holds an interface in a field, finalised when the instance is freed. }
  TOwner = class
    held: ICounter;
    name: AnsiString;
  end;
  TEntry = record
    item: ICounter;
    tag: AnsiString;
  end;

var
  freed: LongInt;

{$I checks.inc}

constructor TCounter.Create(start: LongInt);
begin
  inherited Create;
  value := start;
end;

destructor TCounter.Destroy;
begin
  Inc(freed);
  inherited Destroy;
end;

function TCounter.Next: LongInt;
begin
  Inc(value);
  Result := value;
end;

function TCounter.Name: AnsiString;
begin
  Result := 'counter';
end;

function TCounter.Title: AnsiString;
begin
  Result := 'the ' + Name;
end;

destructor TFixed.Destroy;
begin
  freed := freed + 10;
  inherited Destroy;
end;

function TFixed.Next: LongInt;
begin
  Result := 42;
end;

function make(start: LongInt): ICounter;
begin
  Result := TCounter.Create(start);
end;

{ The local goes when the routine returns. }
function use_locally: LongInt;
var
  c: ICounter;
begin
  c := TCounter.Create(5);
  Result := c.Next;
end;

function by_value(c: ICounter): LongInt;
begin
  Result := c.Next;
end;

function by_const(const c: ICounter): LongInt;
begin
  Result := c.Next;
end;

function sum_of(const list: array of ICounter): LongInt;
var
  i: LongInt;
begin
  Result := 0;
  for i := 0 to High(list) do
    Result := Result + list[i].Next;
end;

{ Function results and the results of as land in temporaries that may hold their reference
  until the routine ends: each case that makes them is a routine of its own, and what is freed
  is checked after it returns. }
procedure results_and_parameters;
var
  c: ICounter;
begin
  c := make(10);
  check('function result', c.Next = 11);
  check('value and const parameters', (by_value(c) = 12) and (by_const(c) = 13) and (freed = 0));
  c := make(20);
end;

procedure conversions;
var
  c, c2: ICounter;
  n: INamed;
  t: ITitled;
  u: IUnused;
  unk: IUnknown;
  obj: TCounter;
begin
  obj := TCounter.Create(100);
  c := obj;
  check('RefCount counts references', obj.RefCount = 1);
  c2 := c;
  check('RefCount after a copy', obj.RefCount = 2);
  c2 := nil;
  check('QueryInterface finds', (c.QueryInterface(ITitled, t) = S_OK) and (t <> nil));
  check('QueryInterface refuses', (c.QueryInterface(IUnused, u) = E_NOINTERFACE) and (u = nil));
  check('GetInterface', obj.GetInterface(INamed, n) and not obj.GetInterface(IUnused, u));
  { c, t and n. }
  check('RefCount of three interfaces', obj.RefCount = 3);
  check('extended interface', (t.Title = 'the counter') and (t.Name = 'counter'));
  n := t;
  check('to the ancestor interface', n.Name = 'counter');
  check('as to a second interface', (c as INamed).Name = 'counter');
  check('as to an extended interface', (c as ITitled).Title = 'the counter');
  unk := c;
  check('is on an interface', (unk is ICounter) and not (unk is IUnused));
  check('is on an object', (obj is ITitled) and (obj is INamed));
  check('not freed while referenced', freed = 0);
end;

procedure record_copies;
var
  r, r2: TEntry;
begin
  r.item := TCounter.Create(3);
  r.tag := 'x';
  r2 := r;
  r.item := nil;
  check('a record copy holds the interface', (freed = 0) and (r2.item.Next = 4));
end;

var
  c, c2: ICounter;
  arr: array[0..2] of ICounter;
  dyn: array of ICounter;
  owner: TOwner;
  i: LongInt;

begin
  failures := 0;
  freed := 0;

  c := TCounter.Create(0);
  check('call through an interface', (c.Next = 1) and (c.Next = 2));
  c2 := c;
  c := nil;
  check('a second reference keeps it', (freed = 0) and (c2.Next = 3));
  c2 := nil;
  check('the last reference frees it', freed = 1);

  freed := 0;
  c := TCounter.Create(0);
  c := TFixed.Create;
  check('assignment releases the old object', freed = 1);
  c := nil;
  check('nil releases', freed = 11);

  freed := 0;
  check('local released on return', (use_locally = 6) and (freed = 1));

  freed := 0;
  results_and_parameters;
  check('results released on return', freed = 2);

  freed := 0;
  conversions;
  check('every reference released on return', freed = 1);

  freed := 0;
  arr[0] := TCounter.Create(0);
  arr[1] := TFixed.Create;
  arr[2] := TCounter.Create(9);
  check('one interface, two classes', sum_of(arr) = 1 + 42 + 10);
  for i := 0 to 2 do
    arr[i] := nil;
  check('array elements released', freed = 1 + 10 + 1);

  freed := 0;
  owner := TOwner.Create;
  owner.held := TCounter.Create(1);
  owner.name := 'n';
  owner.Free;
  check('a field released by Free', freed = 1);

  freed := 0;
  record_copies;
  check('record fields released on return', freed = 1);

  freed := 0;
  SetLength(dyn, 3);
  for i := 0 to 2 do
    dyn[i] := TCounter.Create(i * 10);
  check('dynamic array of interfaces', dyn[2].Next = 21);
  dyn := nil;
  check('dynamic array released', freed = 3);

  if failures <> 0 then Halt(1);
end.
