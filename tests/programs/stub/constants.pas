{ Constants at run time: string data reached through a PChar, normal and small sets copied from
  their data and tested, Int64 and negative immediates, characters. }
program constants;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_char(c: Char); external name 'put_char';
procedure put_line; external name 'put_line';

type
  TBig = set of 0..255;
  TSmall = set of 0..31;

var
  p, p2: PChar;
  big: TBig;
  small: TSmall;
  i: LongInt;
  q: Int64;

begin
  p := 'abc';
  p2 := 'abc';
  put_char(p[0]);
  put_char(p[2]);
  if p = p2 then
    put_char('=');
  put_line;
  big := [1, 3, 200];
  for i := 0 to 255 do
    if i in big then begin
      put_int(i);
      put_char(' ');
    end;
  put_line;
  small := [0, 31];
  for i := 0 to 31 do
    if i in small then begin
      put_int(i);
      put_char(' ');
    end;
  put_line;
  i := -5;
  put_int(i);
  put_line;
  q := 123456789012;
  put_int(LongInt(q shr 32));
  put_char(' ');
  put_int(LongInt(q));
  put_line;
end.
