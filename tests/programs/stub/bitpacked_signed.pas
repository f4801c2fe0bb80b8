{ A bit-packed record whose unsigned fields of 3, 5 and 7 bits put the signed fields between
  them at odd bit offsets, straddling bytes: a type with negative values fills the bits of its
  size and reads back sign-extended, an unsigned one of a few bits does not, and every store
  keeps its neighbours. A bit-packed array of 3-bit elements is indexed by constants and by a
  variable. }
program bitpacked_signed;

type
  TFields = bitpacked record
    u3: 0..7;
    s8: -100..100;
    u5: 0..31;
    s16: -30000..30000;
    u7: 0..127;
    t8: -4..3;
    last: 0..3;
  end;
  TTriples = bitpacked array[0..9] of 0..7;

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

var
  f: TFields;
  t: TTriples;
  i: LongInt;

procedure show;
begin
  put_int(f.u3);
  put_char(' ');
  put_int(f.s8);
  put_char(' ');
  put_int(f.u5);
  put_char(' ');
  put_int(f.s16);
  put_char(' ');
  put_int(f.u7);
  put_char(' ');
  put_int(f.t8);
  put_char(' ');
  put_int(f.last);
  put_line;
end;

begin
  f.u3 := 7;
  f.s8 := -100;
  f.u5 := 31;
  f.s16 := -30000;
  f.u7 := 127;
  f.t8 := -4;
  f.last := 3;
  show;
  f.s8 := 100;
  f.s16 := 30000;
  f.t8 := 3;
  show;
  f.u3 := 0;
  f.u5 := 0;
  f.u7 := 0;
  f.last := 0;
  f.s8 := -1;
  f.s16 := -1;
  f.t8 := -1;
  show;
  f.s8 := 0;
  f.s16 := 0;
  f.t8 := 0;
  f.u3 := 5;
  f.u5 := 17;
  f.u7 := 65;
  f.last := 2;
  show;
  for i := 0 to 7 do
    t[i] := 7 - i;
  t[8] := 6;
  t[9] := 1;
  for i := 0 to 9 do
  begin
    put_int(t[i]);
    put_char(' ');
  end;
  put_int(t[5] + t[9]);
  put_line;
end.
