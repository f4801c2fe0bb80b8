{ A method call on a variant reaches the variant manager's dispatch entry with its call
  descriptor (kind, argument count, a type code per argument from the last written one, the
  method name) and the argument slots; the entry's result is the call's value. }
{$mode objzvk}
program dispatch;

uses variants;

var
  v, r: Variant;
  vm: TVariantManager;

procedure ShowCall(dest: PVarData; const source: TVarData; calldesc: Pointer; params: Pointer);
var
  d: PByte;
  slots: PPointer;
  i, n: LongInt;
begin
  d := calldesc;
  slots := params;
  n := d[1];
  write('kind ', d[0], ', ', n, ' arguments, codes');
  for i := 0 to n - 1 do
    write(' ', d[3 + i]);
  writeln(', method ', PChar(d + 3 + n), ', object type ', source.VType);
  if n = 2 then
    writeln('arguments ', LongInt(slots[1]), ' ', WideString(PWideChar(slots[0])));
  dest^.VType := varInteger;
  dest^.VData[0] := 40 + n;
end;

begin
  GetVariantManager(vm);
  vm.DispInvoke := @ShowCall;
  SetVariantManager(vm);
  v := 'object';
  r := v.Greet(1, 'xy');
  writeln(r);
  v.Ping();
end.
