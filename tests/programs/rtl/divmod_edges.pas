{ div and mod of LongInt, LongWord, Int64 and QWord through the library's helpers, checked
  against a slow bit-by-bit shift-subtract on the unsigned magnitudes with the signs applied by
  the rules (the quotient truncated toward zero, the remainder with the dividend's sign): every
  pair of a table of edge values (0, 1, -1, small values, the least and greatest, the powers of
  two and the values beside them) and pseudo-random pairs of every width, each result also
  meeting n = q * d + r and |r| < |d|. A few results worked out by hand are printed; the
  quotients beyond the type (the least value div -1) wrap and stay unchecked by -Co. }
program divmod_edges;
{$R-}{$Q-}

const
  max_edges = 200;

var
  edges: array[0..max_edges - 1] of QWord;
  edge_count: LongInt;
  seed: LongWord;
  failures: LongInt;
  i32, d32: LongInt;
  u32, e32: LongWord;
  i64, d64: Int64;
  u64, e64: QWord;

{ The next value of a fixed linear congruential sequence. }
function next_random: LongWord;
begin
  seed := seed * 1664525 + 1013904223;
  next_random := seed;
end;

{ A random 64-bit value cut to a random number of low bits, so that quotients of every width
  arise. }
function random_value: QWord;
var
  v: QWord;
  bits: LongInt;
begin
  v := (QWord(next_random) shl 32) or next_random;
  bits := next_random shr 26;
  if bits < 63 then
    v := v and ((QWord(1) shl (bits + 1)) - 1);
  random_value := v;
end;

procedure add_edge(v: QWord);
begin
  edges[edge_count] := v;
  Inc(edge_count);
end;

{ 0, 1, 2, 3, 7, 10, 1000, powers of two with their neighbours (all near the word and
  half-word boundaries), the greatest values of the four types, and the negations of all. }
procedure make_edges;
const
  powers: array[0..15] of Byte = (2, 3, 4, 5, 8, 15, 16, 17, 24, 31, 32, 33, 47, 48, 62, 63);
var
  k, n: LongInt;
  p: QWord;
begin
  edge_count := 0;
  add_edge(0); add_edge(1); add_edge(2); add_edge(3); add_edge(7); add_edge(10);
  add_edge(1000);
  for k := 0 to High(powers) do
  begin
    p := QWord(1) shl powers[k];
    add_edge(p - 1); add_edge(p); add_edge(p + 1);
  end;
  add_edge($7FFFFFFF); add_edge($80000000); add_edge($FFFFFFFF);
  add_edge(QWord($7FFFFFFFFFFFFFFF)); add_edge(QWord($8000000000000000));
  add_edge(QWord($FFFFFFFFFFFFFFFF));
  n := edge_count;
  for k := 1 to n - 1 do
    add_edge(QWord(0) - edges[k]);
end;

{ n div d in q and n mod d in r, one bit at a time: the bits of n enter the remainder from the
  top, and each subtraction that fits gives a quotient bit; d is not 0. Doubling stands for the
  shifts by one. }
procedure slow_divmod(n, d: QWord; var q, r: QWord);
const
  top_bit = QWord($8000000000000000);
var
  i: LongInt;
  carry: Boolean;
begin
  q := 0;
  r := 0;
  for i := 1 to 64 do
  begin
    carry := r >= top_bit;
    r := r + r;
    if n >= top_bit then
      r := r + 1;
    n := n + n;
    q := q + q;
    if carry or (r >= d) then
    begin
      r := r - d;
      q := q + 1;
    end;
  end;
end;

function magnitude(v: Int64): QWord;
begin
  if v < 0 then
    magnitude := QWord(0) - QWord(v)
  else
    magnitude := QWord(v);
end;

{ The signed quotient and remainder by the rules, from the magnitudes. }
procedure slow_signed(n, d: Int64; var q, r: Int64);
var
  uq, ur: QWord;
begin
  slow_divmod(magnitude(n), magnitude(d), uq, ur);
  if (n < 0) <> (d < 0) then
    uq := QWord(0) - uq;
  if n < 0 then
    ur := QWord(0) - ur;
  q := Int64(uq);
  r := Int64(ur);
end;

const
  form_names: array[1..4] of string[8] = ('longint', 'dword', 'int64', 'qword');

{ The value of v in form (1 LongInt, 2 LongWord, 3 Int64, 4 QWord) as a 64-bit pattern: cut to
  32 bits for the first two, with the sign of a LongInt spread over the high word. }
function in_form(form: LongInt; v: QWord): QWord;
begin
  case form of
    1: in_form := QWord(Int64(LongInt(LongWord(v))));
    2: in_form := LongWord(v);
  else
    in_form := v;
  end;
end;

{ n div d and n mod d (in r) through the helpers of form; n and d already in form. }
function divide(form: LongInt; n, d: QWord; var r: QWord): QWord;
begin
  case form of
    1: begin
         i32 := LongInt(n); d32 := LongInt(d);
         divide := QWord(Int64(i32 div d32)); r := QWord(Int64(i32 mod d32));
       end;
    2: begin
         u32 := LongWord(n); e32 := LongWord(d);
         divide := u32 div e32; r := u32 mod e32;
       end;
    3: begin
         i64 := Int64(n); d64 := Int64(d);
         divide := QWord(i64 div d64); r := QWord(i64 mod d64);
       end;
  else
    u64 := n; e64 := d;
    divide := u64 div e64; r := u64 mod e64;
  end;
end;

{ One pair in one form against the reference, then n = q * d + r (in the form's width),
  |r| < |d| and the remainder's sign. }
procedure check(form: LongInt; n, d: QWord);
var
  q, r, sq, sr: QWord;
  signed: Boolean;
begin
  n := in_form(form, n);
  d := in_form(form, d);
  if d = 0 then
    exit;
  signed := form in [1, 3];
  q := divide(form, n, d, r);
  if signed then
    slow_signed(Int64(n), Int64(d), Int64(sq), Int64(sr))
  else
    slow_divmod(n, d, sq, sr);
  if (q <> in_form(form, sq)) or (r <> sr) or (in_form(form, q * d + r) <> n) or
     (signed and ((magnitude(Int64(r)) >= magnitude(Int64(d))) or
                  ((r <> 0) and ((Int64(r) < 0) <> (Int64(n) < 0))))) or
     (not signed and (r >= d)) then
  begin
    Inc(failures);
    if failures <= 20 then
      WriteLn('FAIL ', form_names[form], ' ', Int64(n), ' / ', Int64(d), ': ', Int64(q), ' rem ',
              Int64(r));
  end;
end;

procedure check_all(n, d: QWord);
var
  form: LongInt;
begin
  for form := 1 to 4 do
    check(form, n, d);
end;

procedure show_hand_checked;
begin
  i32 := -7; d32 := 2;
  WriteLn(i32 div d32, ' ', i32 mod d32);
  i32 := 7; d32 := -2;
  WriteLn(i32 div d32, ' ', i32 mod d32);
  i32 := -2147483647 - 1; d32 := -1;
  WriteLn(i32 div d32, ' ', i32 mod d32);
  i32 := 2147483647; d32 := 10;
  WriteLn(i32 div d32, ' ', i32 mod d32);
  u32 := 4294967295; e32 := 10;
  WriteLn(u32 div e32, ' ', u32 mod e32);
  u32 := 3000000000; e32 := 7;
  WriteLn(u32 div e32, ' ', u32 mod e32);
  u32 := 4294967295; e32 := 65536;
  WriteLn(u32 div e32, ' ', u32 mod e32);
  i64 := -9223372036854775807 - 1; d64 := 10;
  WriteLn(i64 div d64, ' ', i64 mod d64);
  d64 := -1;
  WriteLn(i64 div d64, ' ', i64 mod d64);
  i64 := 1000000000000; d64 := -7;
  WriteLn(i64 div d64, ' ', i64 mod d64);
  u64 := QWord($FFFFFFFFFFFFFFFF); e64 := 10;
  WriteLn(u64 div e64, ' ', u64 mod e64);
  e64 := 4294967297;
  WriteLn(u64 div e64, ' ', u64 mod e64);
  e64 := 4294967296;
  WriteLn(u64 div e64, ' ', u64 mod e64);
  u64 := QWord($8000000000000000); e64 := 3;
  WriteLn(u64 div e64, ' ', u64 mod e64);
  u64 := 10000000000000000007; e64 := 1000000000;
  WriteLn(u64 div e64, ' ', u64 mod e64);
end;

{ With overflow and range checks on, the least value div -1 wraps without an error, and a
  checked quotient that fits its subrange passes. }
procedure show_checked;
{$Q+}{$R+}
var
  small: 0..100;
begin
  i32 := -2147483647 - 1; d32 := -1;
  WriteLn(i32 div d32, ' ', i32 mod d32);
  i64 := -9223372036854775807 - 1; d64 := -1;
  WriteLn(i64 div d64, ' ', i64 mod d64);
  u32 := 4294967295; e32 := 42949673;
  small := u32 div e32;
  WriteLn(small);
end;
{$Q-}{$R-}

var
  a, b, pairs: LongInt;

begin
  show_hand_checked;
  show_checked;
  failures := 0;
  make_edges;
  pairs := 0;
  for a := 0 to edge_count - 1 do
    for b := 0 to edge_count - 1 do
    begin
      check_all(edges[a], edges[b]);
      Inc(pairs);
    end;
  seed := 20061215;
  for a := 1 to 1500 do
  begin
    check_all(random_value, random_value);
    Inc(pairs);
  end;
  WriteLn(edge_count, ' edge values, ', pairs, ' pairs, ', failures, ' failures');
end.
