{ 64-bit boolean value parameters tested in conditions, both halves counting. }
program qwordboolpara;

function pick(b: QWordBool): LongInt;
begin
  if b then pick := 1 else pick := 0;
end;

var q: QWordBool;
    w: QWord;
begin
  writeln(pick(true), pick(false));
  w := QWord(1) shl 40;
  q := QWordBool(w);
  writeln(pick(q));
  w := 0;
  q := QWordBool(w);
  writeln(pick(q));
  while q do q := false;
  q := true;
  if not q then writeln('wrong') else writeln('not ok');
  writeln(pick(QWordBool(-1)), pick(QWordBool(QWord(1) shl 63)));
end.
