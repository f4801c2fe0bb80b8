{ MODES: objzvk delphi }
program variantvals;
{ Variants: a value of each basic type in and out again with the type code it carries,
  arithmetic between kinds, string concatenation and strings as numbers, the logical and shift
  operators, comparisons, and clearing. Null and Unassigned are not defined by this library:
  an empty variant is one never assigned or cleared with VarClear. Each case prints its name
  and PASS or FAIL. }
uses variants;

{$I checks.inc}

procedure increment(var v: Variant);
begin
  v := v + 1;
end;

function total(const a: array of Variant): Variant;
var
  i: LongInt;
begin
  Result := 0;
  for i := 0 to High(a) do
    Result := Result + a[i];
end;

var
  v, w, x: Variant;
  b: Byte;
  si: ShortInt;
  wo: Word;
  sm: SmallInt;
  lw: LongWord;
  li: LongInt;
  i64: Int64;
  q: QWord;
  bo: Boolean;
  ch: Char;
  sg: Single;
  d: Double;
  cu: Currency;
  ss: ShortString;
  ans: AnsiString;
  ws: WideString;

begin
  failures := 0;

  check('never assigned is empty', VarType(x) = varEmpty);

  b := 255;
  v := b;
  b := v;
  check('byte', (VarType(v) = varByte) and (b = 255));
  si := -128;
  v := si;
  si := v;
  check('shortint', (VarType(v) = varShortInt) and (si = -128));
  wo := 65535;
  v := wo;
  wo := v;
  check('word', (VarType(v) = varWord) and (wo = 65535));
  sm := -32768;
  v := sm;
  sm := v;
  check('smallint', (VarType(v) = varSmallInt) and (sm = -32768));
  lw := 4000000000;
  v := lw;
  lw := v;
  check('longword', (VarType(v) = varLongWord) and (lw = 4000000000));
  li := -2147483647 - 1;
  v := li;
  li := v;
  check('longint', (VarType(v) = varInteger) and (li = -2147483647 - 1));
  i64 := -5000000000;
  v := i64;
  i64 := v;
  check('int64', (VarType(v) = varInt64) and (i64 = -5000000000));
  q := QWord($8000000000000000);
  v := q;
  q := v;
  check('qword', (VarType(v) = varQWord) and (q = QWord($8000000000000000)));
  bo := True;
  v := bo;
  bo := False;
  bo := v;
  check('boolean', (VarType(v) = varBoolean) and bo);
  sg := 1.5;
  v := sg;
  sg := v;
  check('single', (VarType(v) = varSingle) and (sg = 1.5));
  d := -0.25;
  v := d;
  d := v;
  check('double', (VarType(v) = varDouble) and (d = -0.25));
  cu := 12.3456;
  v := cu;
  cu := v;
  check('currency', (VarType(v) = varCurrency) and (cu = 12.3456));
  ss := 'short';
  v := ss;
  ss := v;
  check('shortstring', (VarType(v) = varString) and (ss = 'short'));
  ans := 'ansi text';
  v := ans;
  ans := '';
  ans := v;
  check('ansistring', (VarType(v) = varString) and (ans = 'ansi text'));
  ws := 'wide';
  v := ws;
  ws := v;
  check('widestring', (VarType(v) = varOleStr) and (ws = 'wide'));
  ch := 'Q';
  v := ch;
  ans := v;
  check('char reads back as text', ans = 'Q');

  v := 7;
  w := 3;
  check('integer arithmetic', (v + w = 10) and (v - w = 4) and (v * w = 21));
  check('div and mod', (v div w = 2) and (v mod w = 1) and ((-v) div w = -2) and ((-v) mod w = -1));
  x := v / w;
  check('division gives a double', VarType(x) = varDouble);
  d := x;
  check('division value', Abs(d - 7 / 3) < 1e-12);
  x := v + 0.5;
  d := x;
  check('integer plus real', (VarType(x) = varDouble) and (d = 7.5));
  v := 2147483647;
  x := v + 1;
  i64 := x;
  check('sum beyond 32 bits widens', (VarType(x) = varInt64) and (i64 = 2147483648));
  v := 'abc';
  w := 'def';
  x := v + w;
  ans := x;
  check('concatenation', ans = 'abcdef');
  v := '12';
  x := v + 3;
  li := x;
  check('string as a number', (VarType(x) = varInteger) and (li = 15));
  v := '2.5';
  x := v * 2;
  d := x;
  check('string as a real', d = 5.0);

  v := 12;
  w := 10;
  check('and or xor', (v and w = 8) and (v or w = 14) and (v xor w = 6));
  check('shifts', (v shl 2 = 48) and (v shr 2 = 3));
  check('not of an integer', not v = -13);
  v := True;
  w := False;
  x := v and w;
  check('Boolean and', (VarType(x) = varBoolean) and not Boolean(x));
  x := v or w;
  check('Boolean or', Boolean(x));
  x := not w;
  check('Boolean not', Boolean(x));

  v := 5;
  w := 7;
  check('integer comparisons', (v < w) and (v <= w) and (w > v) and (w >= v) and (v <> w) and not (v = w));
  w := 5.0;
  check('integer equals real', v = w);
  v := 'apple';
  w := 'banana';
  check('string comparisons', (v < w) and not (v > w) and (v = 'apple'));

  v := 'kept';
  w := v;
  v := 'changed';
  ans := w;
  check('copy is independent', ans = 'kept');

  VarClear(v);
  check('VarClear empties', VarType(v) = varEmpty);
  ans := v;
  li := v;
  check('empty reads as zero and empty text', (ans = '') and (li = 0));

  v := 2.75;
  li := v;
  check('real to integer rounds', li = 3);
  v := 42;
  ans := v;
  check('integer to text', ans = '42');
  v := 'TRUE';
  bo := v;
  check('text to Boolean', bo);

  v := True;
  ans := v;
  check('Boolean to text', ans = 'True');
  v := -0.125;
  ans := v;
  check('real to text', ans = '-0.125');
  v := Int64(5000000000);
  w := 2;
  x := v * w;
  i64 := x;
  check('int64 product', (VarType(x) = varInt64) and (i64 = 10000000000));
  v := Int64(5);
  w := 3;
  x := v + w;
  check('an int64 operand keeps int64', VarType(x) = varInt64);
  ws := 'wi';
  v := ws;
  w := 'de';
  x := v + w;
  ws := x;
  check('wide concatenation', (VarType(x) = varOleStr) and (ws = 'wide'));
  v := '10';
  w := '4';
  x := v - w;
  li := x;
  check('strings subtracted as numbers', li = 6);
  x := v + w;
  ans := x;
  check('strings added are joined', ans = '104');
  v := 3;
  w := '3';
  check('integer equals its text', v = w);
  cu := 1.25;
  v := cu;
  w := 2;
  x := v * w;
  d := x;
  check('currency arithmetic', d = 2.5);
  VarClear(v);
  x := v + 'y';
  ans := x;
  check('empty plus text', ans = 'y');

  v := 5;
  increment(v);
  check('var parameter', v = 6);
  x := total([1, 2.5, '3']);
  d := x;
  check('array of variants', d = 6.5);

  if failures <> 0 then Halt(1);
end.
