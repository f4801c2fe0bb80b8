{ Real arithmetic: Int/Frac/Round/Trunc on negatives, Single/Double/Extended mixing,
  comparisons, and formatted output. }
program realmix;

var
  d: Double;
  s: Single;
  e: Extended;
  i: LongInt;
  acc: Double;

function hyp(a, b: Double): Double;
begin
  hyp := Sqrt(a * a + b * b);
end;

function poly(x: Double; n: Integer): Double;
var r: Double; k: LongInt;
begin
  r := 0;
  for k := n downto 0 do r := r * x + k;
  poly := r;
end;

begin
  d := -2.5;
  writeln('int=', Int(d):0:1, ' frac=', Frac(d):0:2, ' trunc=', Trunc(d), ' round=', Round(d));
  d := -3.5;
  writeln('round(-3.5)=', Round(d), ' round(3.5)=', Round(-d), ' round(2.5)=', Round(2.5 + d * 0));
  d := -7.75;
  writeln('trunc=', Trunc(d), ' int=', Int(d):0:2, ' frac=', Frac(d):0:2, ' abs=', Abs(d):0:2);
  s := 1.5;
  e := s * 4 + 0.25;
  writeln('e=', e:0:3);
  d := 1 / 3;
  writeln('third=', d:0:6, ' lt=', d < 0.3334, ' gt=', d > 0.3333);
  writeln('hyp=', hyp(3, 4):0:1, ' sqr=', Sqr(-1.5):0:2);
  writeln('poly=', poly(2, 3):0:1);
  acc := 0;
  for i := 1 to 10 do acc := acc + i / 4;
  writeln('acc=', acc:0:2);
  d := 0.1;
  writeln('cmp=', d + 0.2 = 0.3, ' ', Abs(d + 0.2 - 0.3) < 1e-12);
  d := -0.0001;
  writeln('tiny=', d:10:4, '|', Round(d), '|', Trunc(-1e9 / 3));
  i := Round(-1234.5678 * 100);
  writeln('cents=', i, ' ', i div 100, ' ', i mod 100);
  d := 1e10;
  writeln('big trunc=', Trunc(d), ' ', Round(-d / 7));
  s := -0.5;
  writeln('single round=', Round(s), ' ', Round(s - 1), ' ', Trunc(s * 3));
end.
