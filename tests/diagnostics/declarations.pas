{ MODES: zvk objzvk delphi tp }
{ OPTIONS: -vn-h- }
{ Declaration sections: constants, typed constants, types, variables, absolute, resource
  strings, which only the object dialects know. }
program declarations;
const
  k1 = 10;
  k1 = 11;                  { E:5002 }
  k2 = k1 div 0;            { E:3138 E:3203 }
  k3: LongInt = 5;
  k4 = undefined_const;     { E:5000 E:3203 }
  k5: Byte = 300;           { W:3036 }
  k6 = 'abc' + 1;           { E:4001 E:3203 }
type
  TA = LongInt;
  TA = Byte;                { E:5002 }
  TB = TUnknown;            { E:5000 E:5007 }
var
  v1: LongInt;
  v1: Byte;                 { E:5002 }
  v2: TUnknown2;            { E:5000 E:5007 }
  v3: LongInt absolute v4;  { E:5000 E:3096 }
threadvar
  t1: LongInt;
{ Outside objzvk and delphi the word is a variable's name. }
resourcestring
  rs1 = 'hello';            { F:2003@zvk F:2003@tp }
  rs2 = 5;                  { E:3203@objzvk E:3203@delphi }
begin
  k3 := 1;
  k1 := 2;                  { E:4004@objzvk E:4004@delphi }
end.
