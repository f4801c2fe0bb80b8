{ Control flow under optimisation: break/continue/exit inside try blocks, goto out of
  nested loops, case with ranges, sets with large elements, and recursion. }
program flowmix;

{$mode objzvk}
{$goto on}

type
  TBig = set of 0..255;
  TRec = record a, b: LongInt; end;
  Exception = class(TObject)
    Message: string;
    constructor Create(const m: string);
  end;

constructor Exception.Create(const m: string);
begin
  Message := m;
end;

function IntToStr(v: LongInt): string;
begin
  Str(v, Result);
end;

const
  probes: array[1..11] of Integer = (-5, 0, 5, 10, 15, 25, 35, 40, 150, 200, -2000);

var
  log: string;

procedure note(const s: string);
begin
  log := log + s;
end;

function findfirst(lim: Integer): Integer;
var i: Integer;
begin
  Result := -1;
  for i := 1 to lim do
  begin
    try
      if i mod 2 = 0 then continue;
      if i = 7 then begin Result := i; break; end;
      note('o');
    finally
      note('f');
    end;
  end;
  note('|');
end;

function early(x: Integer): Integer;
begin
  Result := 0;
  try
    try
      if x < 0 then exit(-1);
      if x = 0 then raise Exception.Create('zero');
      Result := 100 div x;
    finally
      note('F');
    end;
  except
    on E: Exception do begin note('E:' + E.Message); Result := -2; end;
  end;
end;

function gridsearch(target: Integer): Integer;
label found;
var i, j, k: Integer;
begin
  for i := 1 to 9 do
    for j := 1 to 9 do
      for k := 1 to 9 do
        if i * 100 + j * 10 + k = target then goto found;
  Result := -1;
  exit;
found:
  Result := i + j + k;
end;

function classify(c: Char): string;
begin
  case c of
    'a', 'e', 'i', 'o', 'u': Result := 'V';
    'b'..'d', 'f'..'h', 'j'..'n', 'p'..'t', 'v'..'z': Result := 'C';
    '0'..'9': Result := 'D';
    ' ': Result := '_';
  else
    Result := '?';
  end;
end;

function grade(n: Integer): Char;
begin
  case n of
    -1000..-1: grade := 'N';
    0: grade := 'Z';
    1..9: grade := 'S';
    10, 20, 30, 40: grade := 'T';
    11..19, 21..29: grade := 'M';
    100..199: grade := 'H';
  else
    grade := 'X';
  end;
end;

function ack(m, n: LongInt): LongInt;
begin
  if m = 0 then ack := n + 1
  else if n = 0 then ack := ack(m - 1, 1)
  else ack := ack(m - 1, ack(m, n - 1));
end;

function fib(n: Integer): Int64;
begin
  if n < 2 then fib := n else fib := fib(n - 1) + fib(n - 2);
end;

var moves: Integer;
procedure hanoi(n: Integer; a, b, c: Char);
begin
  if n = 0 then exit;
  hanoi(n - 1, a, c, b);
  Inc(moves);
  if n = 3 then note(a + c);
  hanoi(n - 1, c, b, a);
end;

function many(a: LongInt; b: Int64; c: Double; r: TRec; d: Byte; e: Int64; f: Double; g: LongInt): Double;
begin
  many := a + b + c + r.a * 10 + r.b + d + e + f + g;
end;

function pressure(a, b, c, d, e, f, g, h: LongInt): LongInt;
begin
  pressure := ((a + b) * (c - d) + (e * f - g) * (h + a)) - ((b * c + d) * (e - f) - (g + h) * (a - c))
    + ((a * h) - (b * g)) * ((c * f) - (d * e));
end;

var
  s: TBig;
  i, cnt: Integer;
  r: TRec;
  line, text: string;
begin
  log := '';
  writeln('findfirst=', findfirst(10), ' log=', log);
  log := '';
  writeln(early(5), ' ', early(-3), ' ', early(0), ' log=', log);
  writeln('grid=', gridsearch(437), ' ', gridsearch(1000));
  line := '';
  text := 'hello w0rld!';
  for i := 1 to Length(text) do line := line + classify(text[i]);
  writeln('classes=', line);
  line := '';
  for i := Low(probes) to High(probes) do line := line + grade(probes[i]);
  writeln('grades=', line);
  s := [0, 7..9, 100, 200..203, 255];
  cnt := 0;
  for i := 0 to 255 do if i in s then Inc(cnt);
  writeln('card=', cnt, ' 255in=', 255 in s, ' 199in=', 199 in s);
  s := s - [8, 201] + [128];
  line := '';
  for i := 0 to 255 do if i in s then line := line + IntToStr(i) + ',';
  writeln('set=', line);
  writeln('sub=', [7, 9] <= s, ' eq=', s = [0, 7, 9, 100, 128, 200, 202, 203, 255]);
  writeln('ack(2,3)=', ack(2, 3), ' ack(3,3)=', ack(3, 3));
  writeln('fib(25)=', fib(25));
  moves := 0; log := '';
  hanoi(5, 'A', 'B', 'C');
  writeln('hanoi moves=', moves, ' log=', log);
  r.a := 3; r.b := 4;
  writeln('many=', many(1, 10000000000, 0.5, r, 200, -5, 0.25, 7):0:2);
  writeln('pressure=', pressure(1, 2, 3, 4, 5, 6, 7, 8));
end.
