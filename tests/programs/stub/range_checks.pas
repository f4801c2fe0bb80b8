{ Range checks that run: indexes of a static array with a non-zero low bound and of an open
  array pass at their bounds, then an index one past the static array's end stops the program
  with run-time error 201 before the store. }
program range_checks;

{$R+}

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

var
  a: array[3..7] of LongInt;
  i: LongInt;

function last_of(const values: array of LongInt): LongInt;
var
  k: LongInt;
begin
  k := High(values);
  last_of := values[k] + values[0];
end;

begin
  for i := 3 to 7 do
    a[i] := i * 10;
  put_int(a[3] + a[7]);
  put_line;
  put_int(last_of(a));
  put_line;
  i := 8;
  a[i] := 1;
  put_char('X');
  put_line;
end.
