{ Short string concatenation onto its own destination appends in place; a source that is the
  destination, or lies inside it, must still be read as it was before the statement, and the
  result is cut to the destination's size. }
program shortappend;

type
  TTen = string[10];

var
  s, t: ShortString;
  ten: TTen;
  inner: PShortString;

begin
  s := 'ab';
  t := 'cd';
  s := s + t;
  s := s + s;
  WriteLn(s);
  s := s + t + s;
  WriteLn(s);
  s := 'xy';
  s := t + s;
  WriteLn(s);
  s := s + '-' + t + '-';
  WriteLn(s);
  { A short string laid inside s: its length byte is s[3], its characters follow, the last one
  past the end of s, where the first append writes. }
  inner := PShortString(@s[3]);
  s := 'ab'#3'pqr';
  s[0] := #5;
  s := s + inner^;
  WriteLn(Length(s), ' ', Copy(s, 4, 255));
  s := 'ab'#3'pqr';
  s[0] := #5;
  s := s + 'z' + inner^;
  WriteLn(Length(s), ' ', Copy(s, 4, 255));
  ten := '12345678';
  ten := ten + t;
  WriteLn(ten, ' ', Length(ten));
  ten := ten + t + t;
  WriteLn(ten, ' ', Length(ten));
  ten := 'abc';
  ten := ten + ten + ten + ten;
  WriteLn(ten, ' ', Length(ten));
  ten := 'ab';
  ten := ten + ten;
  ten := ten + ten;
  WriteLn(ten);
  s := 'q';
  ten := 'w';
  s := s + ten;
  ten := ten + s;
  WriteLn(s, ' ', ten);
end.
