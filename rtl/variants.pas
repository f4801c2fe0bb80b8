{ The Variants unit: installs the variant manager that converts between variants and the
  ordinal, real, Boolean and string types and applies the operators to variants. Integers are
  computed in 64 bits and kept as Integer when they fit (Int64 once an operand was 64-bit),
  reals as Double; a string takes part in arithmetic as the number it spells. A conversion that
  has no meaning (text that is no number, Null) stops with run-time error 220. }
{$mode objzvk}
unit variants;

interface

implementation

type
  PAnsiString = ^AnsiString;
  PCurrency = ^Currency;
  PWideString = ^WideString;
  { How a value takes part in arithmetic. }
  TNumberKind = (nk_integer, nk_int64, nk_real, nk_boolean);

procedure invalid_cast;
begin
  RunError(220);
end;

function is_string(const v: TVarData): Boolean;
begin
  is_string := (v.VType = varString) or (v.VType = varOleStr);
end;

function ansi_of(const v: TVarData): AnsiString;
var
  s: AnsiString;
begin
  { Through a local: the conversion's result is not written into Result directly. }
  if v.VType = varOleStr then
    s := PWideString(@v.VData)^
  else
    s := PAnsiString(@v.VData)^;
  Result := s;
end;

{ The shortest fixed text that reads back as the same Double, else the floating form. The
  text goes straight into dest: no string temporaries. }
procedure real_text(d: Double; var dest: AnsiString);
var
  s: ShortString;
  back: Double;
  k, i, code: LongInt;
begin
  for k := 0 to 15 do
  begin
    Str(d:0:k, dest);
    Val(dest, back, code);
    if back = d then
      exit;
  end;
  Str(d, s);
  i := 1;
  while (i < Length(s)) and (s[i] = ' ') do
    Inc(i);
  SetLength(dest, Length(s) - i + 1);
  Move(s[i], dest[1], Length(s) - i + 1);
end;

function int64_of_text(const s: AnsiString): Int64;
var
  code: LongInt;
  d: Double;
begin
  Val(s, int64_of_text, code);
  if code <> 0 then
  begin
    Val(s, d, code);
    if code <> 0 then
      invalid_cast;
    int64_of_text := Round(d);
  end;
end;

function real_of_text(const s: AnsiString): Double;
var
  code: LongInt;
begin
  Val(s, real_of_text, code);
  if code <> 0 then
    invalid_cast;
end;

function upper_text(const s: AnsiString): AnsiString;
var
  i: LongInt;
begin
  Result := s;
  for i := 1 to Length(s) do
    Result[i] := UpCase(s[i]);
end;

{ ---- Values out of a variant ---- }

function var_to_real(const v: TVarData): Double; forward;

function var_to_int64(const v: TVarData): Int64;
begin
  case v.VType of
    varEmpty: var_to_int64 := 0;
    varSmallInt, varInteger, varShortInt: var_to_int64 := LongInt(v.VData[0]);
    varByte, varWord, varLongWord, varBoolean: var_to_int64 := v.VData[0];
    varInt64, varQWord: var_to_int64 := PInt64(@v.VData)^;
    varSingle, varDouble, varCurrency: var_to_int64 := Round(var_to_real(v));
    varString, varOleStr: var_to_int64 := int64_of_text(ansi_of(v));
  else
    invalid_cast;
  end;
end;

function var_to_int(const v: TVarData): LongInt;
begin
  var_to_int := LongInt(var_to_int64(v));
end;

function var_to_word64(const v: TVarData): QWord;
begin
  var_to_word64 := QWord(var_to_int64(v));
end;

function var_to_real(const v: TVarData): Double;
begin
  case v.VType of
    varSingle: var_to_real := PSingle(@v.VData)^;
    varDouble: var_to_real := PDouble(@v.VData)^;
    varCurrency: var_to_real := PCurrency(@v.VData)^;
    varString, varOleStr: var_to_real := real_of_text(ansi_of(v));
  else
    var_to_real := var_to_int64(v);
  end;
end;

function var_to_bool(const v: TVarData): Boolean;
var
  s: AnsiString;
begin
  if is_string(v) then
  begin
    s := upper_text(ansi_of(v));
    if s = 'TRUE' then
      var_to_bool := True
    else if s = 'FALSE' then
      var_to_bool := False
    else
      var_to_bool := real_of_text(s) <> 0.0;
  end
  else if (v.VType = varSingle) or (v.VType = varDouble) or (v.VType = varCurrency) then
    var_to_bool := var_to_real(v) <> 0.0
  else
    var_to_bool := var_to_int64(v) <> 0;
end;

procedure var_to_ansistr(var dest: AnsiString; const v: TVarData);
begin
  case v.VType of
    varEmpty: dest := '';
    varBoolean:
      if v.VData[0] <> 0 then
        dest := 'True'
      else
        dest := 'False';
    varQWord: Str(PQWord(@v.VData)^, dest);
    varSingle, varDouble, varCurrency: real_text(var_to_real(v), dest);
    varString, varOleStr: dest := ansi_of(v);
  else
    Str(var_to_int64(v), dest);
  end;
end;

procedure var_to_shortstr(var dest: ShortString; const v: TVarData);
var
  s: AnsiString;
begin
  var_to_ansistr(s, v);
  dest := s;
end;

procedure var_to_widestr(var dest: WideString; const v: TVarData);
var
  s: AnsiString;
begin
  if v.VType = varOleStr then
    dest := PWideString(@v.VData)^
  else
  begin
    var_to_ansistr(s, v);
    dest := s;
  end;
end;

{ ---- Values into a variant ---- }

procedure set_int(var dest: TVarData; value: LongInt; vtype: LongInt);
begin
  VarClear(Variant(dest));
  dest.VType := vtype;
  dest.VData[0] := LongWord(value);
end;

procedure set_int64(var dest: TVarData; value: Int64);
begin
  VarClear(Variant(dest));
  dest.VType := varInt64;
  PInt64(@dest.VData)^ := value;
end;

procedure set_word64(var dest: TVarData; value: QWord);
begin
  VarClear(Variant(dest));
  dest.VType := varQWord;
  PQWord(@dest.VData)^ := value;
end;

procedure set_bool(var dest: TVarData; value: Boolean);
begin
  set_int(dest, Ord(value), varBoolean);
end;

procedure set_real(var dest: TVarData; value: Double; vtype: LongInt);
begin
  VarClear(Variant(dest));
  dest.VType := vtype;
  if vtype = varSingle then
    PSingle(@dest.VData)^ := value
  else
    PDouble(@dest.VData)^ := value;
end;

procedure set_curr(var dest: TVarData; value: Currency);
begin
  VarClear(Variant(dest));
  dest.VType := varCurrency;
  PCurrency(@dest.VData)^ := value;
end;

function var_to_curr(const v: TVarData): Currency;
begin
  if v.VType = varCurrency then
    var_to_curr := PCurrency(@v.VData)^
  else
    var_to_curr := var_to_real(v);
end;

procedure set_ansistr(var dest: TVarData; const value: AnsiString);
begin
  VarClear(Variant(dest));
  dest.VType := varString;
  PAnsiString(@dest.VData)^ := value;
end;

procedure set_shortstr(var dest: TVarData; const value: ShortString);
begin
  set_ansistr(dest, value);
end;

procedure set_widestr(var dest: TVarData; const value: WideString);
begin
  VarClear(Variant(dest));
  dest.VType := varOleStr;
  PWideString(@dest.VData)^ := value;
end;

{ ---- Operators ---- }

function number_kind(const v: TVarData): TNumberKind;
var
  code: LongInt;
  i: Int64;
begin
  case v.VType of
    varBoolean: number_kind := nk_boolean;
    varInt64, varQWord: number_kind := nk_int64;
    varSingle, varDouble, varCurrency: number_kind := nk_real;
    varString, varOleStr:
      begin
        Val(ansi_of(v), i, code);
        if code <> 0 then
          number_kind := nk_real
        else if (i < -2147483647 - 1) or (i > 2147483647) then
          number_kind := nk_int64
        else
          number_kind := nk_integer;
      end;
  else
    number_kind := nk_integer;
  end;
end;

procedure set_integer_result(var dest: TVarData; value: Int64; wide: Boolean);
begin
  if wide or (value < -2147483647 - 1) or (value > 2147483647) then
    set_int64(dest, value)
  else
    set_int(dest, LongInt(value), varInteger);
end;

procedure var_op(var left: TVarData; const right: TVarData; op: LongInt);
var
  lk, rk: TNumberKind;
  a, b: Int64;
  x, y: Double;
begin
  if (op = opAdd) and (is_string(left) or (left.VType = varEmpty)) and
    (is_string(right) or (right.VType = varEmpty)) and (is_string(left) or is_string(right)) then
  begin
    if (left.VType = varOleStr) or (right.VType = varOleStr) then
      set_widestr(left, WideString(ansi_of(left)) + WideString(ansi_of(right)))
    else
      set_ansistr(left, ansi_of(left) + ansi_of(right));
    exit;
  end;
  lk := number_kind(left);
  rk := number_kind(right);
  if (lk = nk_boolean) and (rk = nk_boolean) and (op >= opAnd) then
  begin
    case op of
      opAnd: set_bool(left, var_to_bool(left) and var_to_bool(right));
      opOr: set_bool(left, var_to_bool(left) or var_to_bool(right));
      opXor: set_bool(left, var_to_bool(left) xor var_to_bool(right));
    end;
    exit;
  end;
  if (op = opDivide) or (((lk = nk_real) or (rk = nk_real)) and (op <= opMultiply)) then
  begin
    x := var_to_real(left);
    y := var_to_real(right);
    case op of
      opAdd: set_real(left, x + y, varDouble);
      opSubtract: set_real(left, x - y, varDouble);
      opMultiply: set_real(left, x * y, varDouble);
      opDivide: set_real(left, x / y, varDouble);
    end;
    exit;
  end;
  a := var_to_int64(left);
  b := var_to_int64(right);
  case op of
    opAdd: a := a + b;
    opSubtract: a := a - b;
    opMultiply: a := a * b;
    opIntDivide: a := a div b;
    opModulus: a := a mod b;
    opShiftLeft: a := a shl b;
    opShiftRight: a := a shr b;
    opAnd: a := a and b;
    opOr: a := a or b;
    opXor: a := a xor b;
  else
    invalid_cast;
  end;
  set_integer_result(left, a, (lk = nk_int64) or (rk = nk_int64));
end;

{ Negative, zero or positive as left sorts before, equal to or after right. }
function var_compare(const left, right: TVarData): LongInt;
var
  x, y: Double;
  a, b: Int64;
begin
  if is_string(left) and is_string(right) then
  begin
    if (left.VType = varOleStr) or (right.VType = varOleStr) then
    begin
      if WideString(ansi_of(left)) < WideString(ansi_of(right)) then
        var_compare := -1
      else if WideString(ansi_of(left)) = WideString(ansi_of(right)) then
        var_compare := 0
      else
        var_compare := 1;
    end
    else if ansi_of(left) < ansi_of(right) then
      var_compare := -1
    else if ansi_of(left) = ansi_of(right) then
      var_compare := 0
    else
      var_compare := 1;
  end
  else if (number_kind(left) = nk_real) or (number_kind(right) = nk_real) then
  begin
    x := var_to_real(left);
    y := var_to_real(right);
    var_compare := Ord(x > y) - Ord(x < y);
  end
  else
  begin
    a := var_to_int64(left);
    b := var_to_int64(right);
    var_compare := Ord(a > b) - Ord(a < b);
  end;
end;

function cmp_op(const left, right: TVarData; op: LongInt): Boolean;
var
  c: LongInt;
begin
  c := var_compare(left, right);
  case op of
    opCmpEq: cmp_op := c = 0;
    opCmpNe: cmp_op := c <> 0;
    opCmpLt: cmp_op := c < 0;
    opCmpLe: cmp_op := c <= 0;
    opCmpGt: cmp_op := c > 0;
  else
    cmp_op := c >= 0;
  end;
end;

procedure var_neg(var v: TVarData);
begin
  case number_kind(v) of
    nk_real: set_real(v, -var_to_real(v), varDouble);
    nk_int64: set_int64(v, -var_to_int64(v));
  else
    set_integer_result(v, -var_to_int64(v), False);
  end;
end;

procedure var_not(var v: TVarData);
begin
  case number_kind(v) of
    nk_boolean: set_bool(v, not var_to_bool(v));
    nk_int64: set_int64(v, not var_to_int64(v));
  else
    set_integer_result(v, not var_to_int64(v), False);
  end;
end;

{ No object on this target answers method calls on a variant. }
procedure dispatch_call(dest: PVarData; const source: TVarData; calldesc: Pointer;
  params: Pointer);
begin
  RunError(221);
end;

procedure install;
var
  vm: TVariantManager;
begin
  GetVariantManager(vm);
  vm.VarFromInt := @set_int;
  vm.VarFromInt64 := @set_int64;
  vm.VarFromWord64 := @set_word64;
  vm.VarFromBool := @set_bool;
  vm.VarFromReal := @set_real;
  vm.VarFromCurr := @set_curr;
  vm.VarFromShortStr := @set_shortstr;
  vm.VarFromAnsiStr := @set_ansistr;
  vm.VarFromWideStr := @set_widestr;
  vm.VarToInt := @var_to_int;
  vm.VarToInt64 := @var_to_int64;
  vm.VarToWord64 := @var_to_word64;
  vm.VarToBool := @var_to_bool;
  vm.VarToReal := @var_to_real;
  vm.VarToCurr := @var_to_curr;
  vm.VarToShortStr := @var_to_shortstr;
  vm.VarToAnsiStr := @var_to_ansistr;
  vm.VarToWideStr := @var_to_widestr;
  vm.VarOp := @var_op;
  vm.CmpOp := @cmp_op;
  vm.VarNeg := @var_neg;
  vm.VarNot := @var_not;
  vm.DispInvoke := @dispatch_call;
  SetVariantManager(vm);
end;

initialization
  install;
end.
