{ MODES: zvk objzvk delphi tp }
{ OPTIONS: -vn-h- }
{ The type parser: ranges, arrays, sets, records, enumerations, strings, pointers. }
program types;
type
  TSub = 10..1;                 { E:3206 }
  TArr = array[5..2] of Byte;   { E:3206 E:3140 }
  { A bad first index leaves the second alone, and no huge array behind. }
  TBad = array[TNoIndex, 1..2] of Byte;  { E:5000 E:5007 }
  TArr2 = array[Double] of Byte;  { E:5007 }
  TBig = set of LongInt;        { E:5021 }
  TRec = record
    a: LongInt;
    a: Byte;                    { E:5002 }
    case tag: Byte of
      0: (x: LongInt);
      1: (y: Double);
  end;
  TEnum = (one, two, one);      { E:5002 }
  TKind = (kFlag, kNum);
  { A variant's label that names a field of the record being declared is no constant. }
  TShadow = record
    kFlag: LongInt;
    case k: TKind of
      kFlag: (b: Boolean);      { E:3203 }
      kNum: (n: LongInt);
  end;
  PUnknown = ^TNeverDeclared;   { E:5009 }
  TStr = string[300];           { E:3041 }
  TPacked = packed array[1..4] of Boolean;
  TBits = bitpacked record f: 0..7; end;
  TProc = procedure(a: LongInt) of object;
  { File records are raw bytes: no file and no managed value in them. }
  TTextFile = file of Text;     { E:4018 }
  TStrFile = file of AnsiString;  { E:4018 }
  TRecFile = file of TRec;
var
  x: TPacked;
begin
  x[1] := true;
  { Writing a real needs a helper the tests' system unit lacks: fatal, with nothing leaked. }
  writeln(1.5);                 { F:6046 }
end.
