{ MODES: zvk delphi tp }
program reals;
{ Reals: fixed and floating text of Str and Write (rounded exactly, ties to the even digit),
  Round at .5 both ways, Trunc, Int, Frac, Val, integer <-> real conversions, Single against
  Double and comparisons. Values are held in variables so the run-time library does the work;
  a few constant cases check that folding agrees. }
type
  { x:width:decimals gives want; decimals < 0 is the floating form x:width. }
  TTextCase = record
    name: string[24];
    x: Double;
    width, decimals: Integer;
    want: string[24];
  end;
  TRoundCase = record
    name: string[24];
    x: Double;
    want: Int64;
  end;
const
  { Exact binary ties go to the even digit; elsewhere the exact value of the nearest double
    decides, so 1.005 (just below) rounds down and 2.345 (just above) up. }
  text_cases: array[1..30] of TTextCase = (
    (name: 'fixed tie 0.125'; x: 0.125; width: 0; decimals: 2; want: '0.12'),
    (name: 'fixed tie 0.375'; x: 0.375; width: 0; decimals: 2; want: '0.38'),
    (name: 'fixed tie 2.5'; x: 2.5; width: 0; decimals: 0; want: '2'),
    (name: 'fixed tie 3.5'; x: 3.5; width: 0; decimals: 0; want: '4'),
    (name: 'fixed tie 0.5'; x: 0.5; width: 0; decimals: 0; want: '0'),
    (name: 'fixed tie 1.5'; x: 1.5; width: 0; decimals: 0; want: '2'),
    (name: 'fixed tie -2.5'; x: -2.5; width: 0; decimals: 0; want: '-2'),
    (name: 'fixed tie -0.375'; x: -0.375; width: 0; decimals: 2; want: '-0.38'),
    (name: 'fixed 0.75 up'; x: 0.75; width: 0; decimals: 0; want: '1'),
    (name: 'fixed 1.005 below tie'; x: 1.005; width: 0; decimals: 2; want: '1.00'),
    (name: 'fixed 2.675 below tie'; x: 2.675; width: 0; decimals: 2; want: '2.67'),
    (name: 'fixed 1.115 below tie'; x: 1.115; width: 0; decimals: 2; want: '1.11'),
    (name: 'fixed 2.345 above tie'; x: 2.345; width: 0; decimals: 2; want: '2.35'),
    (name: 'fixed 0.035 above tie'; x: 0.035; width: 0; decimals: 2; want: '0.04'),
    (name: 'fixed 0.05 to 0.1'; x: 0.05; width: 0; decimals: 1; want: '0.1'),
    (name: 'fixed 0.004 to 0.00'; x: 0.004; width: 0; decimals: 2; want: '0.00'),
    (name: 'fixed carry 9.9999'; x: 9.9999; width: 0; decimals: 2; want: '10.00'),
    (name: 'fixed carry tie 99.5'; x: 99.5; width: 0; decimals: 0; want: '100'),
    (name: 'fixed width'; x: 3.14159; width: 8; decimals: 3; want: '   3.142'),
    (name: 'fixed negative width'; x: -1.5; width: 6; decimals: 1; want: '  -1.5'),
    (name: 'fixed narrow width'; x: 123.25; width: 2; decimals: 1; want: '123.2'),
    (name: 'fixed zero'; x: 0.0; width: 0; decimals: 3; want: '0.000'),
    (name: 'fixed big'; x: 1234567.0; width: 0; decimals: 1; want: '1234567.0'),
    (name: 'float width 10'; x: 1.5; width: 10; decimals: -1; want: ' 1.50E+000'),
    (name: 'float negative'; x: -1.5; width: 10; decimals: -1; want: '-1.50E+000'),
    (name: 'float rounds'; x: 123.456; width: 12; decimals: -1; want: ' 1.2346E+002'),
    (name: 'float tie even'; x: 1.125; width: 10; decimals: -1; want: ' 1.12E+000'),
    (name: 'float carry'; x: 9.9999; width: 10; decimals: -1; want: ' 1.00E+001'),
    (name: 'float small'; x: 0.00001; width: 12; decimals: -1; want: ' 1.0000E-005'),
    (name: 'float zero'; x: 0.0; width: 10; decimals: -1; want: ' 0.00E+000'));
  round_cases: array[1..15] of TRoundCase = (
    (name: 'round 2.5'; x: 2.5; want: 2),
    (name: 'round 3.5'; x: 3.5; want: 4),
    (name: 'round 0.5'; x: 0.5; want: 0),
    (name: 'round 1.5'; x: 1.5; want: 2),
    (name: 'round -0.5'; x: -0.5; want: 0),
    (name: 'round -1.5'; x: -1.5; want: -2),
    (name: 'round -2.5'; x: -2.5; want: -2),
    (name: 'round -3.5'; x: -3.5; want: -4),
    (name: 'round 2.4999'; x: 2.4999; want: 2),
    (name: 'round 2.5001'; x: 2.5001; want: 3),
    (name: 'round -2.6'; x: -2.6; want: -3),
    (name: 'round -0.49'; x: -0.49; want: 0),
    (name: 'round 2^51+0.5'; x: 2251799813685248.5; want: 2251799813685248),
    (name: 'round 2^51+1.5'; x: 2251799813685249.5; want: 2251799813685250),
    (name: 'round 1e15'; x: 1e15; want: 1000000000000000));
var
  d, e: Double;
  sg: Single;
  i64: Int64;
  q: QWord;
  li: LongInt;
  code, i: Integer;
  s: string[80];
  f: Text;
  nan_bits: Int64;
  nan: Double absolute nan_bits;
  c: Currency;

{$I checks.inc}

begin
  failures := 0;
  for i := Low(text_cases) to High(text_cases) do
    with text_cases[i] do
    begin
      if decimals < 0 then
        Str(x:width, s)
      else
        Str(x:width:decimals, s);
      checkstr(name, s, want);
    end;
  for i := Low(round_cases) to High(round_cases) do
    with round_cases[i] do
    begin
      d := x;
      checkint(name, Round(d), want);
    end;
  { Exact binary ties go to the even digit; the nearest double decides the rest. }
  d := 1.0;
  Str(d, s);
  checkstr('double default', s, ' 1.00000000000000E+000');
  d := -0.1;
  Str(d, s);
  checkstr('double default -0.1', s, '-1.00000000000000E-001');
  d := 1e100;
  Str(d, s);
  checkstr('double default 1e100', s, ' 1.00000000000000E+100');
  d := 1.7976931348623157e308;
  Str(d, s);
  checkstr('double default max', s, ' 1.79769313486232E+308');
  d := 5e-324;
  Str(d, s);
  checkstr('double default denormal', s, ' 4.94065645841247E-324');
  sg := 1.5;
  Str(sg, s);
  checkstr('single default', s, ' 1.500000E+000');
  sg := 0.1;
  Str(sg:0:9, s);
  checkstr('single 0.1 exact', s, '0.100000001');
  sg := 2.5;
  Str(sg:8:2, s);
  checkstr('single fixed', s, '    2.50');
  { Write goes through the same text as Str, ties included. }
  Assign(f, 'reals.txt');
  Rewrite(f);
  d := 2.5;
  e := 0.125;
  WriteLn(f, d:0:0, ' ', e:0:2, ' ', -d:5:0, ' ', 3.5:0:0, ' ', d:9);
  Close(f);
  Reset(f);
  ReadLn(f, s);
  Close(f);
  Erase(f);
  checkstr('write ties', s, '2 0.12    -2 4  2.5E+000');

  checkint('round const 2.5', Round(2.5), 2);
  checkint('round const -3.5', Round(-3.5), -4);
  checkint('round const 0.5', Round(0.5), 0);
  checkint('trunc const -2.7', Trunc(-2.7), -2);
  check('int frac const', (Int(-2.5) = -2.0) and (Frac(-2.5) = -0.5));
  d := 9007199254740993;
  check('int64 const to real tie', d = 9007199254740992.0);
  d := 2.7;
  checkint('trunc 2.7', Trunc(d), 2);
  checkint('trunc -2.7', Trunc(-d), -2);
  d := -0.5;
  checkint('trunc -0.5', Trunc(d), 0);
  d := 1e10;
  checkint('trunc 1e10', Trunc(d), 10000000000);
  d := -2.5;
  check('int -2.5', Int(d) = -2.0);
  check('frac -2.5', Frac(d) = -0.5);
  d := 7.75;
  check('int 7.75', Int(d) = 7.0);
  check('frac 7.75', Frac(d) = 0.75);
  d := 1e300;
  check('int 1e300', Int(d) = d);
  check('frac 1e300', Frac(d) = 0.0);
  d := 0.25;
  check('int 0.25', Int(d) = 0.0);

  Val('3.25', d, code);
  check('val 3.25', (d = 3.25) and (code = 0));
  Val('-1.5e3', d, code);
  check('val -1.5e3', (d = -1500.0) and (code = 0));
  Val('  0.5', d, code);
  check('val leading spaces', (d = 0.5) and (code = 0));
  Val('12x', d, code);
  checkint('val bad char', code, 3);
  Val('0.1', d, code);
  check('val 0.1 nearest', d = 0.1);
  Val('1.25', sg, code);
  check('val into single', (sg = 1.25) and (code = 0));
  Val('2.675', d, code);
  Str(d:0:2, s);
  checkstr('val then str', s, '2.67');

  li := High(LongInt);
  d := li;
  check('longint to real', d = 2147483647.0);
  li := Low(LongInt);
  d := li;
  check('low longint to real', d = -2147483648.0);
  i64 := 9007199254740993;
  d := i64;
  check('int64 to real tie', d = 9007199254740992.0);
  i64 := 9007199254740995;
  d := i64;
  check('int64 to real tie up', d = 9007199254740996.0);
  i64 := -9007199254740993;
  d := i64;
  check('negative int64 to real', d = -9007199254740992.0);
  q := High(QWord);
  d := q;
  check('qword to real', d = 18446744073709551616.0);
  li := 7;
  d := li / 2;
  check('integer division to real', d = 3.5);

  sg := 16777217;
  check('single rounds integer', sg = 16777216.0);
  sg := 1.0 / 3.0;
  d := 1.0 / 3.0;
  check('single differs from double', sg <> d);
  d := sg;
  check('single widens exactly', d = sg);
  d := 0.1;
  e := 0.2;
  check('0.1+0.2 above 0.3', d + e > 0.3);
  check('0.1+0.2 not 0.3', d + e <> 0.3);
  d := -0.0;
  check('minus zero equals zero', d = 0.0);
  d := 1.5;
  e := 1.5;
  check('equal compare', (d = e) and (d <= e) and (d >= e) and not (d < e));
  e := -1.5;
  check('signed compare', (e < d) and (d > e) and (e <> d));
  { A quiet NaN whichever word of a double comes first: every order test with it is false. }
  nan_bits := $7FF800007FF80000;
  d := 1.0;
  check('NaN against 1', not (nan < d) and not (nan <= d) and not (nan > d) and not (nan >= d)
        and not (nan = d) and (nan <> d));
  check('1 against NaN', not (d < nan) and not (d <= nan) and not (d > nan) and not (d >= nan)
        and not (d = nan) and (d <> nan));
  check('NaN against itself', not (nan = nan) and (nan <> nan) and not (nan <= nan));
  check('NaN not below 1', not (nan < 1.0));
  { Exp at run time is the double nearest e, 2.718281828459045090795598..., as folding gives. }
  d := 1.0;
  Str(Exp(d), s);
  checkstr('exp 1 floating', s, ' 2.71828182845905E+000');
  Str(Exp(d):0:20, s);
  checkstr('exp 1 fixed', s, '2.71828182845904509080');
  check('exp 1 as folded', Exp(d) = Exp(1.0));
  d := -1.0;
  Str(Exp(d):0:20, s);
  checkstr('exp -1 fixed', s, '0.36787944117144233402');
  { A currency product by an integer constant: a power of two is no shift of the scaled value. }
  c := 12.3456;
  check('currency times 2', c * 2 = 24.6912);
  check('4 times currency', 4 * c = 49.3824);
  check('currency times 3', c * 3 = 37.0368);
  if failures <> 0 then Halt(1);
end.
