{ Set membership in each form: a constant set's groups tested by compares, a small set in a
  register by a shift, a set of Byte in memory by a byte load for a constant element and a word
  load for a variable one, after Include and Exclude with constant and variable elements. }
program sets_in;

type
  TSmall = set of 0..31;
  TBig = set of Byte;

procedure put_char(c: Char); external name 'put_char';
procedure put_line; external name 'put_line';

procedure bit(b: Boolean);
begin
  if b then put_char('1') else put_char('0');
end;

var
  i: LongInt;
  b: Byte;
  small: TSmall;
  big: TBig;

begin
  for i := 0 to 11 do
  begin
    b := i;
    bit(b in [1, 3, 5..9]);
  end;
  put_line;
  small := [];
  Include(small, 0);
  Include(small, 31);
  for i := 2 to 4 do
    Include(small, i);
  Exclude(small, 3);
  for i := 0 to 31 do
  begin
    b := i;
    bit(b in small);
  end;
  put_line;
  big := [];
  Include(big, 200);
  Include(big, 7);
  for i := 60 to 64 do
    Include(big, i);
  Exclude(big, 62);
  bit(200 in big);
  bit(201 in big);
  bit(7 in big);
  for i := 58 to 66 do
  begin
    b := i;
    bit(b in big);
  end;
  b := 255;
  bit(b in big);
  put_line;
end.
