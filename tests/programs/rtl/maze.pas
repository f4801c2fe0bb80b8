{ Recursive search: a maze solved by depth-first search from nested procedures that read and
  write the outer routine's locals, permutations by recursive swapping, the eight-queens
  count, Ackermann and a goto that leaves a loop early. }
program maze;

{$goto on}

const
  W = 9;
  H = 7;
  Plan: array[0..H - 1] of string[W] = (
    '#########',
    '#S..#...#',
    '#.#.#.#.#',
    '#.#...#.#',
    '#.#######',
    '#......E#',
    '#########');

type
  TGrid = array[0..H - 1, 0..W - 1] of Char;

procedure Solve;
var
  Grid: TGrid;
  Steps, Visited, SX, SY: Integer;
  Found: Boolean;

  procedure Load;
  var
    X, Y: Integer;
  begin
    for Y := 0 to H - 1 do
      for X := 0 to W - 1 do
      begin
        Grid[Y, X] := Plan[Y][X + 1];
        if Grid[Y, X] = 'S' then
        begin
          SX := X;
          SY := Y;
        end;
      end;
  end;

  function Walk(X, Y, Depth: Integer): Boolean;
  begin
    Walk := False;
    if (X < 0) or (Y < 0) or (X >= W) or (Y >= H) then Exit;
    case Grid[Y, X] of
      'E':
        begin
          Steps := Depth;
          Walk := True;
          Exit;
        end;
      '#', '+', 'x': Exit;
    end;
    Inc(Visited);
    Grid[Y, X] := '+';
    if Walk(X + 1, Y, Depth + 1) or Walk(X, Y + 1, Depth + 1) or
       Walk(X - 1, Y, Depth + 1) or Walk(X, Y - 1, Depth + 1) then
      Walk := True
    else
      Grid[Y, X] := 'x';
  end;

  procedure Show;
  var
    X, Y: Integer;
  begin
    for Y := 0 to H - 1 do
    begin
      for X := 0 to W - 1 do
        Write(Grid[Y, X]);
      WriteLn;
    end;
  end;

begin
  Visited := 0;
  Steps := -1;
  Load;
  Found := Walk(SX, SY, 0);
  Grid[SY, SX] := 'S';
  Show;
  WriteLn('found=', Found, ' steps=', Steps, ' visited=', Visited);
end;

var
  PermCount: Integer;

procedure Permute(var A: array of Integer; K: Integer);
var
  I, T: Integer;
begin
  if K > High(A) then
  begin
    Inc(PermCount);
    if PermCount <= 4 then
    begin
      for I := 0 to High(A) do Write(A[I]);
      Write(' ');
    end;
    Exit;
  end;
  for I := K to High(A) do
  begin
    T := A[K]; A[K] := A[I]; A[I] := T;
    Permute(A, K + 1);
    T := A[K]; A[K] := A[I]; A[I] := T;
  end;
end;

function Queens(N: Integer): Integer;
var
  Cols: array[0..11] of Boolean;
  Diag1, Diag2: array[0..23] of Boolean;
  Total: Integer;

  procedure Place(Row: Integer);
  var
    C: Integer;
  begin
    if Row = N then
    begin
      Inc(Total);
      Exit;
    end;
    for C := 0 to N - 1 do
      if not Cols[C] and not Diag1[Row + C] and not Diag2[Row - C + N - 1] then
      begin
        Cols[C] := True; Diag1[Row + C] := True; Diag2[Row - C + N - 1] := True;
        Place(Row + 1);
        Cols[C] := False; Diag1[Row + C] := False; Diag2[Row - C + N - 1] := False;
      end;
  end;

begin
  FillChar(Cols, SizeOf(Cols), 0);
  FillChar(Diag1, SizeOf(Diag1), 0);
  FillChar(Diag2, SizeOf(Diag2), 0);
  Total := 0;
  Place(0);
  Queens := Total;
end;

function Ack(M, N: LongInt): LongInt;
begin
  if M = 0 then Ack := N + 1
  else if N = 0 then Ack := Ack(M - 1, 1)
  else Ack := Ack(M - 1, Ack(M, N - 1));
end;

function FirstSquareAbove(Limit: LongInt): Integer;
label
  Found;
var
  I: Integer;
begin
  for I := 1 to 1000 do
    if I * I > Limit then goto Found;
  I := -1;
Found:
  FirstSquareAbove := I;
end;

var
  A3: array[1..3] of Integer;
  A4: array[0..3] of Integer;
  I: Integer;
begin
  Solve;
  for I := 1 to 3 do A3[I] := I;
  PermCount := 0;
  Permute(A3, 0);
  WriteLn('perms=', PermCount);
  for I := 0 to 3 do A4[I] := 4 - I;
  PermCount := 0;
  Permute(A4, 0);
  WriteLn('perms=', PermCount, ' ', A4[0], A4[1], A4[2], A4[3]);
  for I := 4 to 8 do Write(Queens(I), ' ');
  WriteLn;
  WriteLn(Ack(2, 3), ' ', Ack(3, 3));
  WriteLn(FirstSquareAbove(50), ' ', FirstSquareAbove(0), ' ', FirstSquareAbove(2000000));
end.
