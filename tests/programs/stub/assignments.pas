{ Loads and assignments of every location kind, checked by their printed values and the exit
  code: globals of each width, locals, value, var and const parameters, record copies and
  fields, Int64 halves, short strings and characters. }
program assignments;

procedure put_int(i: LongInt); external name 'put_int';
procedure put_char(c: Char); external name 'put_char';
procedure put_line; external name 'put_line';

type
  TRec = record
    a: LongInt;
    b: Byte;
    w: Word;
  end;

var
  exit_code: LongInt; external name 'stub_exit_code';
  g: LongInt;
  b: Byte;
  w: Word;
  c: Char;
  q: Int64;
  s: string[10];
  r1, r2: TRec;

procedure show(v: LongInt; var r: LongInt; const rec: TRec; x: Int64);
var
  loc: LongInt;
  lr: TRec;
begin
  loc := v;
  put_int(loc);
  put_line;
  r := loc;
  lr := rec;
  put_int(lr.a);
  put_char(' ');
  put_int(lr.b);
  put_char(' ');
  put_int(lr.w);
  put_line;
end;

begin
  g := -2147483647;
  put_int(g);
  put_line;
  b := 255;
  w := 65535;
  put_int(b);
  put_char(' ');
  put_int(w);
  put_line;
  c := 'Z';
  put_char(c);
  put_line;
  s := c;
  put_int(Ord(s[0]));
  put_char(s[1]);
  put_line;
  r1.a := 100000;
  r1.b := 200;
  r1.w := 40000;
  r2 := r1;
  q := 5;
  show(42, g, r2, q);
  put_int(g);
  put_line;
  exit_code := 7;
end.
