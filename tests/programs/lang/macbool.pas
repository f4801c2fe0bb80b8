{ MODES: macpas }
program macbool;
{ MacPas short-circuit operators: & and | skip their right operand when the left decides,
  even under full Boolean evaluation, where and/or read both. }
{$I checks.inc}
var
  calls: LongInt;
  r: Boolean;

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

{$B+}
begin
  calls := 0;
  r := f(False) & f(True); checkcase('& stops at false', r, False, 1);
  r := f(True) & f(False); checkcase('& reads both', r, False, 2);
  r := f(True) | f(False); checkcase('| stops at true', r, True, 1);
  r := f(False) | f(True); checkcase('| reads both', r, True, 2);
  r := f(False) and f(True); checkcase('full and reads both', r, False, 2);
  r := f(True) or f(False); checkcase('full or reads both', r, True, 2);
  r := f(True) | f(False) & f(False); checkcase('& binds tighter than |', r, True, 1);
  finish;
end.
