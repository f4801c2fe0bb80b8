{ Mixed-width integer arithmetic, shifts, masks, div/mod by constants and variables. }
program bitmix;

var
  b: Byte;
  si: SmallInt;
  c: Cardinal;
  i: LongInt;
  q: QWord;
  k: Int64;
  d, n: LongInt;

function rol32(x: Cardinal; s: Integer): Cardinal;
begin
  rol32 := (x shl s) or (x shr (32 - s));
end;

function popcount(x: QWord): Integer;
var r: Integer;
begin
  r := 0;
  while x <> 0 do
  begin
    if Odd(x) then Inc(r);
    x := x shr 1;
  end;
  popcount := r;
end;

procedure divs(a, b: LongInt);
begin
  writeln(a, ' div ', b, ' = ', a div b, ' mod ', a mod b);
end;

begin
  b := 200;
  b := b + 100;           { wraps to 44 }
  writeln('b=', b);
  si := -32768;
  writeln('si=', si, ' abs=', Abs(LongInt(si)));
  c := $FFFFFFFF;
  i := -1;
  writeln('c>i as int64: ', Int64(c) > Int64(i));
  writeln('c=', c, ' c+1 (qword)=', QWord(c) + 1);
  q := QWord(1) shl 63;
  writeln('q=', q);
  writeln('q shr 60=', q shr 60);
  k := -7;
  writeln('k div 2=', k div 2, ' k mod 2=', k mod 2);
  writeln('k div -2=', k div -2, ' k mod -2=', k mod -2);
  writeln('k shl 3=', k shl 3);
  k := Int64($7FFFFFFF) * 3;
  writeln('k=', k, ' k div 7=', k div 7, ' k mod 7=', k mod 7);
  divs(17, 5); divs(-17, 5); divs(17, -5); divs(-17, -5);
  d := 3;
  for n := -4 to 4 do
    write(n div d, ':', n mod d, ' ');
  writeln;
  for n := -4 to 4 do
    write(n div 4, ':', n mod 4, ' ');
  writeln;
  for n := -9 to -7 do
    write(n div 8, ':', n mod 8, ' ');
  writeln;
  writeln('rol=', rol32($80000001, 4));
  writeln('pop=', popcount($F0F0F0F0F0F0F0F0), ' ', popcount(QWord($FFFFFFFFFFFFFFFF)));
  writeln('succ/pred=', Succ(9), ' ', Pred(-9), ' sqr=', Sqr(-12), ' ', Sqr(Int64(100000)));
  c := 3000000000;
  writeln('c div 7=', c div 7, ' c mod 7=', c mod 7);
  writeln('c shr 1=', c shr 1, ' unsigned cmp: ', c > 2000000000);
  i := -2147483647 - 1;
  writeln('i shr 28=', Cardinal(i) shr 28, ' i div 16=', i div 16);
  writeln('and/or/xor=', $F0 and $3C, ' ', $F0 or $0F, ' ', $FF xor $0F);
  b := 5; b := Byte(not b); writeln('not=', b);
  q := $123456789ABCDEF0;
  writeln('hi=', q shr 32, ' lo=', q and $FFFFFFFF);
  writeln('q mod 1000=', q mod 1000);
end.
