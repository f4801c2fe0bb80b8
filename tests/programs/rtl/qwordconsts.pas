{ QWord constants above High(Int64) with range checks on: High(QWord), folded shifts and not
  of QWord constants keep their type, and a QWord shifted at run time passes the helper's
  range check. }
program qwordconsts;

const
  Big = High(QWord);
  Top = QWord(1) shl 63;

var
  Q: QWord;
  I: Integer;
begin
  Q := High(QWord);
  WriteLn(Q);
  WriteLn(High(QWord) - 1, ' ', Big xor $FF, ' ', Top or 1);
  WriteLn(not QWord(0), ' ', QWord($FFFFFFFFFFFFFFFF) shr 4, ' ', Top shr 62);
  Q := Big div 2;
  Q := Q + 1;
  WriteLn(Q, ' ', Q = Top, ' ', Top > 0);
  Q := High(QWord);
  WriteLn(Q shr 60, ' ', Q shl 4, ' ', (Q shr 1) shl 1);
  I := Q shr 61;
  WriteLn(I, ' ', Q shr 63);
end.
