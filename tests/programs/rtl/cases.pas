{ case over integers (single values, lists, ranges, negative ranges, else), characters and an
  enumeration. }
program cases;
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
const
  samples: array[1..6] of LongInt = (-2, 0, 2, 5, 10, 1000);
var
  i: LongInt;
  c: Char;
  d: TDay;

function describe(n: LongInt): string;
begin
  case n of
    0: describe := 'zero';
    1, 2, 3: describe := 'small';
    4..9: describe := 'medium';
    -5..-1: describe := 'negative';
  else
    describe := 'large';
  end;
end;

begin
  for i := 1 to 6 do
    Write(describe(samples[i]), ' ');
  WriteLn;
  c := 'q';
  for i := 1 to 3 do
  begin
    case c of
      'a'..'z': Write('lower ');
      'A'..'Z': Write('upper ');
    else
      Write('other ');
    end;
    if c = 'q' then
      c := 'Q'
    else
      c := '5';
  end;
  WriteLn;
  for d := Mon to Sun do
    case d of
      Sat, Sun: Write('W');
    else
      Write('d');
    end;
  WriteLn;
end.
