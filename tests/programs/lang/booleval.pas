{ MODES: zvk delphi tp }
program booleval;
{ Boolean evaluation: short-circuit (switch B off, the default) evaluates the right operand of
  and/or only when it decides the result, full evaluation (B on) always; each case checks the
  result and how many operands were evaluated. }
{$I checks.inc}
var
  calls: LongInt;

function f(v: Boolean): Boolean;
begin
  Inc(calls);
  f := v;
end;

procedure checkcase(const name: string; got, want: Boolean; wantcalls: LongInt);
begin
  report(name, (got = want) and (calls = wantcalls),
    image(Ord(got)) + ' after ' + image(calls) + ' calls');
  calls := 0;
end;

function letter(b: Boolean): Char;
begin
  if b then letter := 'T' else letter := 'F';
end;

{$B-}
procedure shortcircuit;
var
  r, a, b: Boolean;
  p: ^LongInt;
  ands, ors, xors: string;
  n: LongInt;
begin
  r := f(False) and f(True); checkcase('short and stops at false', r, False, 1);
  r := f(True) and f(False); checkcase('short and reads both', r, False, 2);
  r := f(True) or f(False); checkcase('short or stops at true', r, True, 1);
  r := f(False) or f(True); checkcase('short or reads both', r, True, 2);
  r := f(False) and (f(True) or f(True)); checkcase('short nested skip', r, False, 1);
  r := (f(True) or f(False)) and f(False); checkcase('short nested inner skip', r, False, 2);
  r := f(False) or f(False) or f(True) or f(True); checkcase('short or chain', r, True, 3);
  r := not f(False) and f(True); checkcase('short not binds to operand', r, True, 2);
  r := f(True) xor f(True); checkcase('short xor reads both', r, False, 2);
  if f(False) and f(True) then r := True else r := False;
  checkcase('short and in if', r, False, 1);
  n := 0;
  while (n < 3) and f(True) do Inc(n);
  checkcase('short and in while', n = 3, True, 3);
  p := nil;
  r := (p <> nil) and (p^ = 5); checkcase('short and guards nil', r, False, 0);
  ands := ''; ors := ''; xors := '';
  for a := False to True do
    for b := False to True do
    begin
      ands := ands + letter(a and b);
      ors := ors + letter(a or b);
      xors := xors + letter(a xor b);
    end;
  checkstr('short and table', ands, 'FFFT');
  checkstr('short or table', ors, 'FTTT');
  checkstr('short xor table', xors, 'FTTF');
end;

{$B+}
procedure fullevaluation;
var
  r, a, b: Boolean;
  ands, ors: string;
begin
  r := f(False) and f(True); checkcase('full and reads both', r, False, 2);
  r := f(True) or f(False); checkcase('full or reads both', r, True, 2);
  r := f(False) and (f(True) or f(False)); checkcase('full nested', r, False, 3);
  if f(True) or f(False) then r := True else r := False;
  checkcase('full or in if', r, True, 2);
  ands := ''; ors := '';
  for a := False to True do
    for b := False to True do
    begin
      ands := ands + letter(a and b);
      ors := ors + letter(a or b);
    end;
  checkstr('full and table', ands, 'FFFT');
  checkstr('full or table', ors, 'FTTT');
end;
{$B-}

procedure ordering;
var
  a, b, c, d: LongInt;
  t: Boolean;
begin
  t := True;
  checkcase('false < true', False < True, True, 0);
  checkcase('ord true', Ord(t) = 1, True, 0);
  checkcase('succ false', Succ(False), True, 0);
  checkcase('pred true', Pred(t), False, 0);
  a := 1; b := 2; c := 5; d := 4;
  checkcase('comparisons compared', (a < b) = (c > d), True, 0);
  checkcase('comparison xor', (a > b) xor (c > d), True, 0);
  checkcase('not of comparison', not (a = b), True, 0);
end;

begin
  calls := 0;
  shortcircuit;
  fullevaluation;
  ordering;
  finish;
end.
