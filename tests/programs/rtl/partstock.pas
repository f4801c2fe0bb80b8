{ An inventory of parts: nested and variant records, packed records, arrays of records,
  sets of enums and chars, case over ordinals and subranges, const record parameters and
  functions returning records. }
program partstock;

type
  TColour = (cRed, cGreen, cBlue, cBlack, cWhite);
  TColours = set of TColour;
  TKind = (kBolt, kNut, kGear);
  TDate = record
    Year: Word;
    Month: 1..12;
    Day: 1..31;
  end;
  TPart = record
    Name: string[12];
    Qty: Integer;
    Price: LongInt;          { in cents }
    Added: TDate;
    Colours: TColours;
    case Kind: TKind of
      kBolt: (Length, Thread: Byte);
      kNut: (Size: SmallInt);
      kGear: (Teeth: Word; Ratio: LongInt);
  end;
  TFlags = packed record
    Active: Boolean;
    Level: 0..7;
    Code: Char;
    Small: -4..3;
  end;
  TStock = array[1..6] of TPart;

var
  Stock: TStock;
  Count: Integer;
  Flags: array[0..2] of TFlags;

function MakeDate(Y: Word; M, D: Byte): TDate;
begin
  MakeDate.Year := Y;
  MakeDate.Month := M;
  MakeDate.Day := D;
end;

procedure AddPart(const AName: string; AQty: Integer; APrice: LongInt; const ADate: TDate;
  AColours: TColours; AKind: TKind; A, B: LongInt);
begin
  Inc(Count);
  with Stock[Count] do
  begin
    Name := AName;
    Qty := AQty;
    Price := APrice;
    Added := ADate;
    Colours := AColours;
    Kind := AKind;
    case Kind of
      kBolt: begin Length := A; Thread := B end;
      kNut: Size := A;
      kGear: begin Teeth := A; Ratio := B end;
    end;
  end;
end;

function ColourName(C: TColour): string;
begin
  case C of
    cRed: ColourName := 'red';
    cGreen: ColourName := 'green';
    cBlue: ColourName := 'blue';
    cBlack, cWhite: ColourName := 'bw';
  end;
end;

procedure ShowColours(S: TColours);
var
  C: TColour;
  First: Boolean;
begin
  First := True;
  Write('[');
  for C := Low(TColour) to High(TColour) do
    if C in S then
    begin
      if not First then Write(',');
      Write(ColourName(C));
      First := False;
    end;
  Write(']');
end;

function DateText(const D: TDate): string;
var
  S, T: string[4];
begin
  Str(D.Year, S);
  Str(D.Month, T);
  if D.Month < 10 then T := '0' + T;
  DateText := S + '-' + T;
  Str(D.Day, T);
  if D.Day < 10 then T := '0' + T;
  DateText := DateText + '-' + T;
end;

procedure ShowPart(const P: TPart);
begin
  Write(P.Name: 12, P.Qty: 4, ' ', P.Price div 100, '.', P.Price mod 100 div 10,
    P.Price mod 10, ' ', DateText(P.Added), ' ');
  ShowColours(P.Colours);
  case P.Kind of
    kBolt: Write(' bolt ', P.Length, 'x', P.Thread);
    kNut: Write(' nut M', P.Size);
    kGear: Write(' gear ', P.Teeth, ' r', P.Ratio);
  end;
  WriteLn;
end;

function TotalValue(const S: TStock; N: Integer): LongInt;
var
  I: Integer;
begin
  TotalValue := 0;
  for I := 1 to N do
    TotalValue := TotalValue + S[I].Qty * S[I].Price;
end;

function Cheapest(const S: TStock; N: Integer): TPart;
var
  I, Best: Integer;
begin
  Best := 1;
  for I := 2 to N do
    if S[I].Price < S[Best].Price then Best := I;
  Cheapest := S[Best];
end;

function SizeClass(Q: Integer): string;
begin
  case Q of
    0: SizeClass := 'none';
    1..9: SizeClass := 'few';
    10..99: SizeClass := 'some';
  else
    SizeClass := 'many';
  end;
end;

procedure Letters(const S: string);
var
  Vowels, Seen, Cons: set of Char;
  I: Integer;
  C: Char;
begin
  Vowels := ['a', 'e', 'i', 'o', 'u'];
  Seen := [];
  for I := 1 to Length(S) do
    Seen := Seen + [S[I]];
  Cons := Seen - Vowels - [' ', '0'..'9'];
  Write('vowels:');
  for C := 'a' to 'z' do
    if C in Seen * Vowels then Write(C);
  Write(' consonants:');
  for C := 'a' to 'z' do
    if C in Cons then Write(C);
  WriteLn;
end;

var
  I: Integer;
  P: TPart;
  All, Some: TColours;
begin
  Count := 0;
  AddPart('hex bolt', 120, 15, MakeDate(2024, 3, 7), [cBlack], kBolt, 40, 6);
  AddPart('wing nut', 8, 22, MakeDate(2023, 11, 30), [cRed, cWhite], kNut, 8, 0);
  AddPart('spur gear', 3, 1250, MakeDate(2025, 1, 1), [cGreen, cBlue], kGear, 48, -3);
  AddPart('carriage', 0, 99, MakeDate(2022, 12, 25), [], kBolt, 100, 8);
  AddPart('lock nut long', 45, 31, MakeDate(2024, 6, 15), [cRed..cBlue], kNut, -12, 0);
  for I := 1 to Count do ShowPart(Stock[I]);
  WriteLn('total ', TotalValue(Stock, Count));
  P := Cheapest(Stock, Count);
  WriteLn('cheapest ', P.Name, ' ', P.Price);
  for I := 1 to Count do
    Write(SizeClass(Stock[I].Qty), ' ');
  WriteLn;
  All := [];
  Some := [Low(TColour)..High(TColour)];
  for I := 1 to Count do
  begin
    All := All + Stock[I].Colours;
    Some := Some * (Stock[I].Colours + [cBlack]);
  end;
  ShowColours(All); Write(' '); ShowColours(Some); Write(' ');
  ShowColours([cRed..cWhite] - All); WriteLn;
  WriteLn(cGreen in All, ' ', cWhite in Some, ' ', All = [cRed..cWhite], ' ', Some <= All);
  Letters('the quick brown fox 42');
  Flags[0].Active := True; Flags[0].Level := 5; Flags[0].Code := 'x'; Flags[0].Small := -4;
  Flags[1] := Flags[0];
  Flags[1].Level := Flags[1].Level + 2;
  Flags[1].Small := Flags[0].Small + 7;
  Flags[2].Active := False; Flags[2].Level := 0; Flags[2].Code := '#'; Flags[2].Small := 0;
  for I := 0 to 2 do
    with Flags[I] do
      WriteLn(Active, ' ', Level, ' ', Code, ' ', Small);
  WriteLn(SizeOf(TDate), ' ', Ord(High(TKind)), ' ', Stock[3].Ratio, ' ', Stock[5].Size);
end.
