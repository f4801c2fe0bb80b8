{ The tests' system unit, until the run-time library exists: compiled with the system-unit
  switch, it gets the base types from the compiler and declares the types the compiler looks
  up in it and the few names that every program of the tests may use. It holds no code, so no helper routine can be called yet. }
unit system;

interface

type
  Integer = SmallInt;
  Cardinal = LongWord;
  PChar = ^Char;
  PByte = ^Byte;
  PLongInt = ^LongInt;
  { Read by the compiler when a module loads the system unit. }
  HRESULT = LongInt;
  { The size of an exception frame's jump buffer: the callee-saved registers r4-r11, sp and
    lr, and room for the run time's own words. }
  JMP_BUF = array[0..11] of LongInt;

implementation

end.
