{ A method naming an ancestor object type calls that ancestor's method, even when the current
  object declares one of the same name with other parameters; virtual ones are called
  statically. }
program ancestorcalls;
type
  TA = object
    X: Integer;
    constructor Init(AX: Integer; C: Char);
    function Name: string; virtual;
  end;
  TB = object(TA)
    constructor Init(AX: Integer);
    function Name: string; virtual;
  end;
  TC = object(TB)
    function Name: string; virtual;
  end;
constructor TA.Init(AX: Integer; C: Char);
begin
  X := AX + Ord(C);
end;
function TA.Name: string;
begin
  Name := 'A';
end;
constructor TB.Init(AX: Integer);
begin
  TA.Init(AX, 'a');
end;
function TB.Name: string;
begin
  Name := 'B' + TA.Name;
end;
function TC.Name: string;
begin
  Name := 'C' + TB.Name + TA.Name;
end;
var C: TC;
begin
  C.Init(1);
  WriteLn(C.X, ' ', C.Name);
end.
