{ MODES: zvk objzvk delphi tp }
program forloops;
{ For loops with every ordinal counter type, to and downto, constant, variable and expression
  bounds, empty and one-pass loops and bounds at the counter type's limits. Each case checks
  how many rounds ran and the sum of the counter values seen, in order where it matters. }
type
  TColor = (red, green, blue, white);
  TSmall = -3..4;
  TDigit = '0'..'9';
{$I checks.inc}
var
  gcounter: LongInt;
  gbyte: Byte;
  rounds: LongInt;
  total: Int64;
  order: string;

procedure start;
begin
  rounds := 0;
  total := 0;
  order := '';
end;

procedure note(v: Int64);
begin
  Inc(rounds);
  total := total + v;
end;

procedure checkcase(const name: string; wantrounds: LongInt; wanttotal: Int64);
begin
  report(name, (rounds = wantrounds) and (total = wanttotal),
    image(rounds) + ' rounds, total ' + image(total));
end;

procedure checkorder(const name, want: string);
begin
  checkstr(name, order, want);
end;

procedure shortints;
var
  i, lo, hi: ShortInt;
begin
  start; for i := -128 to -126 do note(i); checkcase('shortint to low limit', 3, -381);
  start; for i := 127 downto 125 do note(i); checkcase('shortint downto high limit', 3, 378);
  lo := 125; hi := 127;
  start; for i := lo to hi do note(i); checkcase('shortint to high limit var', 3, 378);
  lo := -128; hi := -127;
  start; for i := hi downto lo do note(i); checkcase('shortint downto low limit var', 2, -255);
  start; for i := lo to lo do note(i); checkcase('shortint one pass', 1, -128);
  start; for i := hi to lo do note(i); checkcase('shortint empty', 0, 0);
end;

procedure bytes;
var
  i, lo, hi: Byte;
begin
  start; for i := 250 to 255 do note(i); checkcase('byte to 255', 6, 1515);
  start; for i := 3 downto 0 do note(i); checkcase('byte downto 0', 4, 6);
  lo := 0; hi := 3;
  start; for i := hi downto lo do note(i); checkcase('byte downto 0 var', 4, 6);
  lo := 253; hi := 255;
  start; for i := hi downto lo do note(i); checkcase('byte downto from 255 var', 3, 762);
  start; for i := lo to hi do note(i); checkcase('byte to 255 var', 3, 762);
  lo := 5; hi := 4;
  start; for i := lo to hi do note(i); checkcase('byte to empty var', 0, 0);
  start; for i := hi downto lo do note(i); checkcase('byte downto empty var', 0, 0);
  lo := 7;
  start; for i := lo downto 7 do note(i); checkcase('byte downto one pass', 1, 7);
  start; for i := 200 downto lo do note(i); checkcase('byte downto const start', 194, 20079);
end;

procedure smallints;
var
  i, lo, hi: SmallInt;
begin
  start; for i := -32768 to -32767 do note(i); checkcase('smallint to low limit', 2, -65535);
  lo := 32766; hi := 32767;
  start; for i := hi downto lo do note(i); checkcase('smallint downto high limit var', 2, 65533);
  start; for i := lo to hi do note(i); checkcase('smallint to high limit var', 2, 65533);
  start; for i := lo - 2 to hi - 4 do note(i); checkcase('smallint expression bounds', 0, 0);
end;

procedure words;
var
  i, lo, hi: Word;
begin
  start; for i := 65534 to 65535 do note(i); checkcase('word to 65535', 2, 131069);
  lo := 0; hi := 1;
  start; for i := hi downto lo do note(i); checkcase('word downto 0 var', 2, 1);
  lo := 65535; hi := 65535;
  start; for i := hi downto lo do note(i); checkcase('word downto one pass var', 1, 65535);
  start; for i := lo to hi do note(i); checkcase('word to one pass var', 1, 65535);
  lo := 1; hi := 0;
  start; for i := hi downto lo do note(i); checkcase('word downto empty var', 0, 0);
end;

procedure longints;
var
  i, n: LongInt;
begin
  start; for i := High(LongInt) - 1 to High(LongInt) do note(i);
  checkcase('longint to high limit', 2, 4294967293);
  start; for i := Low(LongInt) + 1 downto Low(LongInt) do note(i);
  checkcase('longint downto low limit', 2, -4294967295);
  n := 3;
  start; for i := n * 2 downto n - 1 do note(i); checkcase('longint expression bounds downto', 5, 20);
  start; for i := -n to n do note(i); checkcase('longint negative start', 7, 0);
  start; for i := n to n - 1 do note(i); checkcase('longint empty expression', 0, 0);
  start; for i := 5 to 1 do note(i); checkcase('longint empty const', 0, 0);
  start; for i := 1 downto 5 do note(i); checkcase('longint downto empty const', 0, 0);
  start;
  for i := 1 to n do
  begin
    note(i);
    n := n + 1;
  end;
  checkcase('end bound read once', 3, 6);
end;

procedure longwords;
var
  i, lo, hi: LongWord;
begin
  lo := 4294967293; hi := 4294967295;
  start; for i := hi downto lo do note(i); checkcase('longword downto from limit var', 3, 12884901882);
  start; for i := lo to hi do note(i); checkcase('longword to limit var', 3, 12884901882);
  lo := 0; hi := 2;
  start; for i := hi downto lo do note(i); checkcase('longword downto 0 var', 3, 3);
  start; for i := 2 downto 0 do note(i); checkcase('longword downto 0 const', 3, 3);
  lo := 2147483647; hi := 2147483648;
  start; for i := hi downto lo do note(i); checkcase('longword downto across sign bit', 2, 4294967295);
  start; for i := lo to hi do note(i); checkcase('longword to across sign bit', 2, 4294967295);
  lo := 1; hi := 0;
  start; for i := hi downto lo do note(i); checkcase('longword downto empty var', 0, 0);
  lo := 4294967295; hi := 0;
  start; for i := lo to hi do note(i); checkcase('longword to empty from limit', 0, 0);
end;

procedure chars;
var
  c, lo, hi: Char;
begin
  start; for c := 'a' to 'z' do note(Ord(c)); checkcase('char a to z', 26, 2847);
  lo := 'a'; hi := 'c';
  start; for c := hi downto lo do order := order + c; checkorder('char downto var', 'cba');
  start; for c := #254 to #255 do note(Ord(c)); checkcase('char to 255', 2, 509);
  lo := #0; hi := #1;
  start; for c := hi downto lo do note(Ord(c)); checkcase('char downto #0 var', 2, 1);
end;

procedure booleans;
var
  b, lo, hi: Boolean;
begin
  start; for b := False to True do note(Ord(b)); checkcase('boolean to', 2, 1);
  start; for b := True downto False do note(Ord(b)); checkcase('boolean downto', 2, 1);
  start; for b := True to False do note(Ord(b)); checkcase('boolean empty', 0, 0);
  lo := False; hi := True;
  start; for b := hi downto lo do note(Ord(b) + 10); checkcase('boolean downto var', 2, 21);
  start; for b := hi to hi do note(Ord(b)); checkcase('boolean one pass var', 1, 1);
end;

procedure enums;
var
  c, lo, hi: TColor;
begin
  start; for c := red to white do note(Ord(c)); checkcase('enum to', 4, 6);
  lo := green; hi := white;
  start;
  for c := hi downto lo do
    case c of
      red: order := order + 'r';
      green: order := order + 'g';
      blue: order := order + 'b';
      white: order := order + 'w';
    end;
  checkorder('enum downto var', 'wbg');
  start; for c := Succ(lo) to Pred(hi) do note(Ord(c)); checkcase('enum expression bounds', 1, 2);
  start; for c := hi to lo do note(Ord(c)); checkcase('enum empty var', 0, 0);
end;

procedure subranges;
var
  s, lo, hi: TSmall;
  d: TDigit;
begin
  start; for s := Low(TSmall) to High(TSmall) do note(s); checkcase('subrange to', 8, 4);
  lo := -3; hi := -1;
  start; for s := hi downto lo do note(s); checkcase('subrange downto var', 3, -6);
  start; for s := lo to lo do note(s); checkcase('subrange one pass', 1, -3);
  start; for d := '9' downto '7' do order := order + d; checkorder('char subrange downto', '987');
end;

{ The callees read the global counters: each round must have stored them. }
procedure noteglobal;
begin
  note(gcounter);
  order := order + image(gcounter);
end;

procedure noteglobalbyte;
begin
  order := order + image(gbyte);
end;

procedure globals;
var
  hi: LongInt;
begin
  start; for gcounter := 1 to 3 do noteglobal; checkorder('global counter seen by callee', '123');
  start; hi := 2;
  for gbyte := hi + 1 downto hi - 1 do noteglobalbyte;
  checkorder('global byte downto seen by callee', '321');
end;

procedure loopcontrol;
var
  i, j: LongInt;
begin
  start;
  for i := 1 to 10 do
  begin
    if i = 4 then Break;
    note(i);
  end;
  checkcase('break in for', 3, 6);
  start;
  for i := 1 to 6 do
  begin
    if Odd(i) then Continue;
    note(i);
  end;
  checkcase('continue in for', 3, 12);
  start;
  for i := 1 to 3 do
    for j := 10 downto 1 do
    begin
      if j < 9 then Break;
      note(i * j);
    end;
  checkcase('break leaves the inner loop only', 6, 114);
  start;
  for i := 1 to 3 do
    for j := i to 3 do note(j);
  checkcase('inner start from outer counter', 6, 14);
end;

begin
  shortints;
  bytes;
  smallints;
  words;
  longints;
  longwords;
  chars;
  booleans;
  enums;
  subranges;
  globals;
  loopcontrol;
  finish;
end.
