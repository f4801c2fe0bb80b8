{ MODES: zvk delphi tp }
program control;
{$GOTO ON}
{ Control flow: while and repeat (with break and continue), case with ranges, lists and else
  at the selector type's limits, goto within a routine, and exit from inside loops. }
type
  TColor = (red, green, blue, white);
{$I checks.inc}

procedure loops;
var
  i: LongInt;
  s: string;
begin
  s := ''; i := 0;
  while i < 4 do
  begin
    Inc(i);
    s := s + image(i);
  end;
  checkstr('while', s, '1234');
  s := ''; i := 5;
  while i < 4 do s := s + 'x';
  checkstr('while never', s, '');
  s := ''; i := 5;
  repeat s := s + image(i) until i > 4;
  checkstr('repeat once', s, '5');
  s := ''; i := 0;
  while True do
  begin
    Inc(i);
    if i = 2 then Continue;
    if i > 4 then Break;
    s := s + image(i);
  end;
  checkstr('while break continue', s, '134');
  s := ''; i := 0;
  repeat
    Inc(i);
    if i < 3 then Continue;
    s := s + image(i);
  until i >= 5;
  checkstr('repeat continue tests the condition', s, '345');
  s := ''; i := 0;
  repeat
    Inc(i);
    if i = 3 then Break;
    s := s + image(i);
  until False;
  checkstr('repeat break', s, '12');
  s := ''; i := 0;
  while i < 6 do
  begin
    Inc(i);
    case i of
      2: Continue;
      5: Break;
    end;
    s := s + image(i);
  end;
  checkstr('break and continue inside case', s, '134');
end;

function classify(i: LongInt): Char;
begin
  case i of
    Low(LongInt)..-1: classify := 'n';
    0: classify := 'z';
    1..9: classify := 'd';
    10, 20, 30: classify := 't';
    100..High(LongInt): classify := 'h';
  else
    classify := 'o';
  end;
end;

function kind(c: Char): Char;
begin
  case c of
    'a'..'z': kind := 'l';
    'A'..'Z': kind := 'u';
    '0'..'9': kind := 'd';
    #0, #255: kind := 'e';
  else
    kind := 'o';
  end;
end;

{ Enough consecutive labels for a jump table. }
function dense(b: Byte): Char;
begin
  case b of
    0: dense := 'a';
    1: dense := 'b';
    2: dense := 'c';
    3: dense := 'd';
    4: dense := 'e';
    5: dense := 'f';
    6: dense := 'g';
    7: dense := 'h';
    8: dense := 'i';
    9: dense := 'j';
    10: dense := 'k';
    12: dense := 'm';
    255: dense := 'z';
  else
    dense := '.';
  end;
end;

function unsignedcase(u: LongWord): Char;
begin
  case u of
    0..9: unsignedcase := 's';
    2147483648..4294967294: unsignedcase := 'b';
    4294967295: unsignedcase := 'm';
  else
    unsignedcase := 'o';
  end;
end;

procedure cases;
const
  values: array[1..11] of LongInt =
    (-2147483647 - 1, -1, 0, 1, 9, 10, 15, 20, 99, 100, 2147483647);
var
  i: LongInt;
  b: Byte;
  s: string;
  c: TColor;
  t: Boolean;
begin
  s := '';
  for i := 1 to 11 do s := s + classify(values[i]);
  checkstr('case ranges and else', s, 'nnzddtotohh');
  checkstr('case on char', kind('a') + kind('Z') + kind('5') + kind('!') + kind(#0) + kind(#255), 'ludoee');
  s := '';
  for b := 0 to 13 do s := s + dense(b);
  checkstr('case jump table', s + dense(255) + dense(254), 'abcdefghijk.m.z.');
  checkstr('case on longword', unsignedcase(0) + unsignedcase(10) + unsignedcase(2147483647) +
    unsignedcase(2147483648) + unsignedcase(4294967294) + unsignedcase(4294967295), 'soobbm');
  s := '';
  for c := red to white do
    case c of
      red, blue: s := s + 'x';
      green: s := s + 'g';
    end;
  checkstr('case without else', s, 'xgx');
  s := '';
  for b := 0 to 255 do
    case b of
      0..9: ;
      10: s := s + 'a';
      11..254: ;
      255: s := s + 'z';
    end;
  checkstr('case covering every byte', s, 'az');
  s := '';
  for t := False to True do
    case t of
      False: s := s + 'f';
      True: s := s + 't';
    end;
  checkstr('case on boolean', s, 'ft');
end;

procedure gotos;
label 1, 2, 3, 4;
var
  i, j: LongInt;
  s: string;
begin
  s := '';
  goto 1;
  s := s + 'skipped';
1:
  s := s + 'a';
  checkstr('goto forward', s, 'a');
  s := ''; i := 0;
2:
  Inc(i);
  s := s + image(i);
  if i < 3 then goto 2;
  checkstr('goto backward loop', s, '123');
  s := '';
  for i := 1 to 3 do
    for j := 1 to 3 do
    begin
      if i * j = 4 then goto 3;
      s := s + image(i * j);
    end;
3:
  checkstr('goto out of nested loops', s, '1232');
  s := '';
  i := 0;
  while i < 10 do
  begin
    Inc(i);
    if Odd(i) then goto 4;
    s := s + image(i);
4:
  end;
  checkstr('goto to end of body', s, '246810');
end;

function findfirst(want: LongInt): LongInt;
var
  i, j: LongInt;
begin
  findfirst := -1;
  for i := 1 to 5 do
    for j := 1 to 5 do
      if i * j = want then
      begin
        findfirst := i * 10 + j;
        Exit;
      end;
end;

{$IFNDEF ZVK_TP}
function firstodd(n: LongInt): LongInt;
var
  i: LongInt;
begin
  i := n;
  repeat
    if Odd(i) then Exit(i);
    Inc(i);
  until False;
end;
{$ENDIF}

procedure stepped(var s: string);
var
  i: LongInt;
begin
  i := 0;
  while True do
  begin
    Inc(i);
    s := s + image(i);
    if i = 2 then Exit;
  end;
  s := s + 'not reached';
end;

procedure exits;
var
  s: string;
begin
  checkstr('exit from nested for', image(findfirst(6)), '23');
  checkstr('exit keeps the result set before', image(findfirst(7)), '-1');
{$IFNDEF ZVK_TP}
  checkstr('exit with a value from repeat', image(firstodd(8)), '9');
{$ENDIF}
  s := '';
  stepped(s);
  checkstr('exit from while in a procedure', s, '12');
end;

begin
  loops;
  cases;
  gotos;
  exits;
  finish;
end.
