{ MODES: zvk objzvk delphi }
program arrays;
{ Arrays: multi-dimensional, packed, bitpacked with low bounds other than 0, open array
  parameters and dynamic arrays. Each case prints its name and PASS or FAIL. }
type
  TGrid = array[1..3, -2..2] of Integer;
  TCube = array[0..1, 0..2, 0..3] of Byte;
  TPackedChars = packed array[5..9] of Char;
  TBits3 = bitpacked array[3..12] of 0..7;
  TBools = bitpacked array[-4..4] of Boolean;
  TNibbles = bitpacked array['a'..'h'] of 0..15;
  TIntArray = array of Integer;
  TMatrix = array of array of Integer;
var
  i, j, k, total: Integer;
  grid: TGrid;
  cube: TCube;
  pc: TPackedChars;
  bits: TBits3;
  bools: TBools;
  nib: TNibbles;
  ch: Char;
  fixed: array[10..14] of Integer;
  d, e: TIntArray;
  m: TMatrix;

{$I checks.inc}

function sum(const a: array of Integer): Integer;
var
  n, r: Integer;
begin
  r := 0;
  for n := 0 to High(a) do
    r := r + a[n] * (n + 1);
  sum := r;
end;

procedure fill(var a: array of Integer; start: Integer);
var
  n: Integer;
begin
  for n := Low(a) to High(a) do
    a[n] := start + n;
end;

function open_length(const a: array of Integer): Integer;
begin
  open_length := Length(a);
end;

function make(n: Integer): TIntArray;
var
  r: TIntArray;
  x: Integer;
begin
  SetLength(r, n);
  for x := 0 to n - 1 do
    r[x] := x * x;
  make := r;
end;

begin
  failures := 0;

  { multi-dimensional arrays with low bounds other than 0 }
  for i := 1 to 3 do
    for j := -2 to 2 do
      grid[i, j] := i * 10 + j;
  check('grid corners', (grid[1, -2] = 8) and (grid[3, 2] = 32) and (grid[2][0] = 20));
  i := 3; j := -2;
  check('grid variable index', grid[i, j] = 28);
  check('grid size', SizeOf(grid) = 15 * SizeOf(Integer));
  for i := 0 to 1 do
    for j := 0 to 2 do
      for k := 0 to 3 do
        cube[i, j, k] := i * 100 + j * 10 + k;
  i := 1; j := 2; k := 3;
  check('cube last', (cube[i, j, k] = 123) and (cube[1, 0, 2] = 102) and (SizeOf(cube) = 24));
  total := 0;
  for i := 0 to 1 do
    for j := 0 to 2 do
      for k := 0 to 3 do
        total := total + cube[i][j][k];
  { 12 * 100 + 8 * (10 + 20) + 6 * (1 + 2 + 3) = 1200 + 240 + 36 }
  check('cube sum', total = 1476);

  { packed and bitpacked arrays, read with constant and variable indexes }
  pc := 'hello';
  check('packed chars', (pc[5] = 'h') and (pc[9] = 'o') and (SizeOf(pc) = 5));
  for i := 3 to 12 do
    bits[i] := (i * 5) mod 8;
  { i = 3..12: 15, 20, 25, 30, 35, 40, 45, 50, 55, 60 mod 8 }
  check('bitpacked constant index', (bits[3] = 7) and (bits[4] = 4) and (bits[5] = 1)
        and (bits[11] = 7) and (bits[12] = 4));
  i := 3; j := 12;
  check('bitpacked variable index', (bits[i] = 7) and (bits[j] = 4) and (bits[i + 3] = 6));
  total := 0;
  for i := 3 to 12 do
    total := total + bits[i];
  { 7 + 4 + 1 + 6 + 3 + 0 + 5 + 2 + 7 + 4 }
  check('bitpacked sum', total = 39);
  bits[7] := 0;
  check('bitpacked neighbours kept', (bits[6] = 6) and (bits[7] = 0) and (bits[8] = 0)
        and (bits[9] = 5));
  check('bitpacked size', SizeOf(TBits3) = 4);
  for i := -4 to 4 do
    bools[i] := Odd(i);
  i := -3;
  check('bitpacked booleans', bools[-3] and not bools[-4] and bools[3] and not bools[4]
        and bools[i] and not bools[i + 1]);
  for ch := 'a' to 'h' do
    nib[ch] := Ord(ch) - Ord('a') + 8;
  ch := 'c';
  check('bitpacked char index', (nib['a'] = 8) and (nib['h'] = 15) and (nib[ch] = 10)
        and (SizeOf(nib) = 4));

  { open array parameters }
  fixed[10] := 1; fixed[11] := 2; fixed[12] := 3; fixed[13] := 4; fixed[14] := 5;
  { 1*1 + 2*2 + 3*3 + 4*4 + 5*5 }
  check('open array of fixed array', sum(fixed) = 55);
  check('open array constructor', (sum([7]) = 7) and (sum([1, 1, 1]) = 6));
  check('open array length', (open_length(fixed) = 5) and (open_length([0, 0]) = 2));
  fill(fixed, 100);
  check('open array var', (fixed[10] = 100) and (fixed[14] = 104));

  { dynamic arrays }
  d := nil;
  check('dynamic nil', (Length(d) = 0) and (High(d) = -1));
  SetLength(d, 4);
  check('dynamic setlength', (Length(d) = 4) and (High(d) = 3) and (Low(d) = 0));
  for i := 0 to 3 do
    d[i] := i + 1;
  e := d;
  e[0] := 50;
  check('dynamic assignment shares', d[0] = 50);
  e := Copy(d);
  e[1] := 60;
  check('dynamic copy is separate', (d[1] = 2) and (e[1] = 60) and (e[0] = 50));
  SetLength(d, 6);
  check('dynamic grow keeps', (d[0] = 50) and (d[3] = 4) and (Length(d) = 6));
  SetLength(d, 2);
  check('dynamic shrink', (Length(d) = 2) and (d[1] = 2));
  check('dynamic open parameter', sum(d) = 54);
  d := make(5);
  check('dynamic result', (Length(d) = 5) and (d[4] = 16) and (sum(d) = 130));
  SetLength(m, 3, 2);
  for i := 0 to 2 do
    for j := 0 to 1 do
      m[i, j] := i * 2 + j;
  check('dynamic matrix', (Length(m) = 3) and (Length(m[2]) = 2) and (m[2][1] = 5));
  SetLength(m[1], 4);
  check('dynamic ragged row', (Length(m[1]) = 4) and (m[1, 1] = 3) and (Length(m[0]) = 2));
  d := nil;
  check('dynamic cleared', Length(d) = 0);

  if failures <> 0 then Halt(1);
end.
