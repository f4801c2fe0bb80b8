{ MODES: macpas }
program macbool;
{ MacPas short-circuit operators: & and | skip their right operand when the left decides,
  even under full Boolean evaluation, where and/or read both. }
{$I check.inc}
var
  calls: LongInt;
  r: Boolean;

function f(v: Boolean): Boolean;
begin
  Inc(calls);
  f := v;
end;

procedure check(const name: string; got, want: Boolean; wantcalls: LongInt);
begin
  report(name, (got = want) and (calls = wantcalls),
    image(Ord(got)) + ' after ' + image(calls) + ' calls');
  calls := 0;
end;

{$B+}
begin
  calls := 0;
  r := f(False) & f(True); check('& stops at false', r, False, 1);
  r := f(True) & f(False); check('& reads both', r, False, 2);
  r := f(True) | f(False); check('| stops at true', r, True, 1);
  r := f(False) | f(True); check('| reads both', r, True, 2);
  r := f(False) and f(True); check('full and reads both', r, False, 2);
  r := f(True) or f(False); check('full or reads both', r, True, 2);
  r := f(True) | f(False) & f(False); check('& binds tighter than |', r, True, 1);
  finish;
end.
