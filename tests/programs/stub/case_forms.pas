{ Case statements in each form: a jump table (dense labels with level-1 optimisation), a
  subtract chain over single labels and ranges (also one that starts above the selector type's
  low bound), and compare chains for negative labels and 64-bit selectors. Every branch and the
  else part are taken. }
program case_forms;

{$OPTIMIZATION LEVEL1}

type
  TDigit = 5..20;

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

function dense(v: LongInt): LongInt;
begin
  case v of
    10: dense := 1;
    11: dense := 2;
    13: dense := 3;
    14, 15: dense := 4;
    16: dense := 5;
    17: dense := 6;
  else
    dense := 0;
  end;
end;

function sparse(v: Byte): LongInt;
begin
  case v of
    3: sparse := 1;
    5: sparse := 2;
    7..9: sparse := 3;
    200..255: sparse := 4;
  else
    sparse := 0;
  end;
end;

function ranged(v: TDigit): LongInt;
begin
  case v of
    5..7: ranged := 1;
    9: ranged := 2;
    10..12: ranged := 3;
  else
    ranged := 0;
  end;
end;

function signed(v: LongInt): LongInt;
begin
  case v of
    -100..-50: signed := 1;
    -1: signed := 2;
    0..2: signed := 3;
    1000: signed := 4;
  else
    signed := 0;
  end;
end;

function wide(v: Int64): LongInt;
begin
  case v of
    -5: wide := 1;
    0..9: wide := 2;
    4294967296: wide := 3;
    8589934592..8589934600: wide := 4;
  else
    wide := 0;
  end;
end;

var
  i: LongInt;
begin
  for i := 9 to 18 do
    put_int(dense(i));
  put_line;
  for i := 2 to 10 do
    put_int(sparse(i));
  put_int(sparse(199));
  put_int(sparse(200));
  put_int(sparse(255));
  put_line;
  for i := 5 to 13 do
    put_int(ranged(i));
  put_line;
  put_int(signed(-101));
  put_int(signed(-100));
  put_int(signed(-50));
  put_int(signed(-49));
  put_int(signed(-1));
  put_int(signed(0));
  put_int(signed(2));
  put_int(signed(3));
  put_int(signed(1000));
  put_line;
  put_int(wide(-5));
  put_int(wide(-4));
  put_int(wide(9));
  put_int(wide(10));
  put_int(wide(4294967296));
  put_int(wide(4294967297));
  put_int(wide(8589934591));
  put_int(wide(8589934592));
  put_int(wide(8589934600));
  put_int(wide(8589934601));
  put_line;
end.
