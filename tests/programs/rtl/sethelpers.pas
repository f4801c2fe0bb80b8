program sethelpers;
{ The run-time library's helpers for the fixed 32-byte set layout (element e is bit e mod 32 of
  word e div 32), called directly: the code generator calls them only on big-endian targets.
  On this little-endian target the layout is the one of a set of Byte, so each result is read
  back through a set of Byte at the same address. }
type
  TNormal = record
    data: array[0..7] of LongWord;
  end;
  TSmall = set of 0..31;

function set_load_small(source: TSmall): TNormal; external name 'zvk_set_load_small';
function set_create_element(element: Byte): TNormal; external name 'zvk_set_create_element';
function set_set_byte(const source: TNormal; element: Byte): TNormal;
  external name 'zvk_set_set_byte';
function set_set_range(const source: TNormal; low: Byte; high: Byte): TNormal;
  external name 'zvk_set_set_range';
function set_add(const a: TNormal; const b: TNormal): TNormal; external name 'zvk_set_add_sets';
function set_mul(const a: TNormal; const b: TNormal): TNormal; external name 'zvk_set_mul_sets';
function set_sub(const a: TNormal; const b: TNormal): TNormal; external name 'zvk_set_sub_sets';
function set_symdif(const a: TNormal; const b: TNormal): TNormal;
  external name 'zvk_set_symdif_sets';
function set_equal(const a: TNormal; const b: TNormal): Boolean;
  external name 'zvk_set_comp_sets';
function set_contained(const a: TNormal; const b: TNormal): Boolean;
  external name 'zvk_set_contains_sets';

var
  a, b, r: TNormal;
  sa: set of Byte absolute a;
  sb: set of Byte absolute b;
  sr: set of Byte absolute r;

procedure show(const name: string);
var
  e: Integer;
begin
  Write(name, ':');
  for e := 0 to 255 do
    if e in sr then
      Write(' ', e);
  WriteLn;
end;

procedure truth(const name: string; value: Boolean);
begin
  WriteLn(name, ': ', value);
end;

begin
  r := set_load_small([0, 5, 31]);
  show('load small');
  r := set_create_element(0);
  show('element 0');
  r := set_create_element(255);
  show('element 255');
  r := set_create_element(32);
  r := set_set_byte(r, 31);
  r := set_set_byte(r, 224);
  show('set byte');
  sa := [];
  r := set_set_range(a, 30, 34);
  r := set_set_range(r, 254, 255);
  show('set range');
  r := set_set_range(r, 100, 100);
  show('range of one');
  sa := [0, 7, 100, 255];
  sb := [7, 8, 200, 255];
  r := set_add(a, b);
  show('add');
  r := set_mul(a, b);
  show('mul');
  r := set_sub(a, b);
  show('sub');
  r := set_symdif(a, b);
  show('symdif');
  truth('equal same', set_equal(a, a));
  sb := sa - [255];
  truth('equal without 255', set_equal(a, b));
  truth('without 255 contained', set_contained(b, a));
  truth('255 contained', set_contained(a, b));
  sa := [1, 250];
  sb := [1];
  truth('[1, 250] <= [1]', set_contained(a, b));
  truth('[1] <= [1, 250]', set_contained(b, a));
  sa := [];
  truth('empty contained', set_contained(a, b));
end.
