{ A unit whose interface declares operators that its implementation defines. }
{$mode objzvk}
unit vectors;

interface

type
  TVec = record
    x, y: LongInt;
  end;

function Vec(x, y: LongInt): TVec;
operator +(const a, b: TVec) r: TVec;
operator =(const a, b: TVec) r: Boolean;
operator :=(const a: LongInt) r: TVec;

implementation

function Vec(x, y: LongInt): TVec;
begin
  Result.x := x;
  Result.y := y;
end;

operator +(const a, b: TVec) r: TVec;
begin
  r.x := a.x + b.x;
  r.y := a.y + b.y;
end;

operator =(const a, b: TVec) r: Boolean;
begin
  r := (a.x = b.x) and (a.y = b.y);
end;

operator :=(const a: LongInt) r: TVec;
begin
  r.x := a;
  r.y := a;
end;

end.
