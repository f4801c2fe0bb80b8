{ MODES: zvk objzvk delphi tp }
program ordinals;
{ Ordinal types at their bounds: each case prints its name and PASS or FAIL. }
type
  TSmall = -3..4;
  TColor = (red, green, blue);
var
  failures: Integer;
  b: Byte;
  s: ShortInt;
  w: Word;
  sm: TSmall;
  c: TColor;

procedure check(const name: string; ok: Boolean);
begin
  if ok then
    WriteLn(name, ': PASS')
  else
  begin
    WriteLn(name, ': FAIL');
    Inc(failures);
  end;
end;

begin
  failures := 0;
  b := High(Byte);
  check('byte high', b = 255);
  s := Low(ShortInt);
  check('shortint low', s = -128);
  w := High(Word);
  check('word high', w = 65535);
  sm := Low(TSmall);
  check('subrange low', (sm = -3) and (High(TSmall) = 4));
  c := High(TColor);
  check('enum high', (c = blue) and (Ord(c) = 2));
  check('enum succ', Succ(red) = green);
  check('enum pred', Pred(blue) = green);
  check('char order', Ord(High(Char)) = 255);
  if failures <> 0 then Halt(1);
end.
