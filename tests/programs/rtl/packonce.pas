{ Pack and Unpack evaluate the array and index operands once, in source order, however many
  elements they move. }
program packonce;

type
  TNibbles = bitpacked array[1..4] of 0..15;
  TWide = array[1..6] of Integer;
  PWide = ^TWide;
  PNibbles = ^TNibbles;

var
  Wide: TWide;
  Nibbles: TNibbles;
  Calls: string;
  I: Integer;

function At(Value: Integer): Integer;
begin
  Calls := Calls + Chr(Ord('0') + Value);
  At := Value;
end;

function WideArray: PWide;
begin
  Calls := Calls + 'W';
  WideArray := @Wide;
end;

function NibbleArray: PNibbles;
begin
  Calls := Calls + 'N';
  NibbleArray := @Nibbles;
end;

procedure Show;
begin
  for I := 1 to 4 do
    Write(Nibbles[I], ' ');
  Write('|');
  for I := 1 to 6 do
    Write(' ', Wide[I]);
  WriteLn(' ', Calls);
  Calls := '';
end;

begin
  Calls := '';
  for I := 1 to 6 do
    Wide[I] := I * 2;
  Pack(WideArray^, At(2), NibbleArray^);
  Show;
  for I := 1 to 4 do
    Nibbles[I] := 15 - I;
  Unpack(NibbleArray^, WideArray^, At(3));
  Show;
  Pack(Wide, 1, Nibbles);
  Show;
end.
