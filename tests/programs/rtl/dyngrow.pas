{ SetLength of a dynamic array that no one else holds grows it in place: the elements kept,
  the new ones zero (empty for managed ones), through thousands of growing steps and after a
  shortening; an array another variable shares is copied and the other keeps its elements;
  several dimensions; strings appended to. Under the heap tracer, every block is given back. }
program dyngrow;
type
  TRec = record
    name: AnsiString;
    n: LongInt;
  end;
var
  a, b: array of LongInt;
  sa, sb: array of AnsiString;
  r: array of TRec;
  m: array of array of Word;
  i, j, bad: LongInt;
  keep: AnsiString;
  w: WideString;

function text(i: LongInt): AnsiString;
var
  s: ShortString;
begin
  Str(i, s);
  text := s;
end;

procedure run;
begin
  bad := 0;
  for i := 1 to 4000 do
  begin
    SetLength(a, i);
    if a[i - 1] <> 0 then
      Inc(bad);
    a[i - 1] := 3 * i;
  end;
  for i := 0 to 3999 do
    if a[i] <> 3 * (i + 1) then
      Inc(bad);
  WriteLn(Length(a), ' ', bad);

  { Shortened, then lengthened: the elements in between are zero again. }
  SetLength(a, 10);
  SetLength(a, 20);
  bad := 0;
  for i := 10 to 19 do
    if a[i] <> 0 then
      Inc(bad);
  WriteLn(Length(a), ' ', a[0], ' ', a[9], ' ', bad);

  { Shared: the copy is the one that grows. }
  b := a;
  SetLength(a, 30);
  a[0] := -1;
  WriteLn(Length(a), ' ', Length(b), ' ', a[0], ' ', b[0], ' ', a[9], ' ', b[9], ' ', a[25]);
  b := nil;

  { Managed elements: the ones cut off are released, the new ones empty. }
  keep := text(7) + 'x';
  for i := 1 to 300 do
  begin
    SetLength(sa, i);
    if sa[i - 1] <> '' then
      Inc(bad);
    sa[i - 1] := keep + text(i);
  end;
  SetLength(sa, 2);
  SetLength(sa, 5);
  WriteLn(sa[0], ' ', sa[1], ' [', sa[2], sa[3], sa[4], '] ', keep, ' ', bad);
  sb := sa;
  SetLength(sa, 400);
  sa[1] := 'changed';
  WriteLn(sb[1], ' ', sa[1], ' ', Length(sb), ' ', Length(sa), ' [', sa[399], ']');
  sb := nil;
  for i := 1 to 200 do
  begin
    SetLength(r, i);
    if (r[i - 1].name <> '') or (r[i - 1].n <> 0) then
      Inc(bad);
    r[i - 1].name := text(i);
    r[i - 1].n := i;
  end;
  WriteLn(r[199].name, ' ', r[199].n, ' ', r[0].name, ' ', bad);

  { Several dimensions grow each level. }
  SetLength(m, 3, 4);
  for i := 0 to 2 do
    for j := 0 to 3 do
      m[i][j] := 10 * i + j;
  SetLength(m, 5, 6);
  WriteLn(m[2][3], ' ', m[2][5], ' ', m[4][5], ' ', Length(m), ' ', Length(m[0]));

  { Appends to strings under the tracer, whose blocks are laid out its own way. }
  keep := '';
  for i := 1 to 3000 do
    keep := keep + text(i mod 10);
  w := '';
  for i := 1 to 1000 do
    w := w + 'ab';
  WriteLn(Length(keep), ' ', keep[2999], keep[3000], ' ', Length(w), ' ', AnsiString(Copy(w, 1999, 2)));
  w := '';
  a := nil;
  sa := nil;
  r := nil;
  m := nil;
  keep := '';
end;

begin
  run;
  WriteLn(UnfreedBlocks);
end.
