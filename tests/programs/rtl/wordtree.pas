{ A word-frequency index on the heap: a binary search tree of records made with New and
  freed with Dispose, each node holding a linked list of line numbers, a stack of pointers
  for an iterative walk, GetMem/ReallocMem/FreeMem for a growing buffer, and deletion of
  tree nodes with two children. }
program wordtree;

type
  PLineRef = ^TLineRef;
  TLineRef = record
    Line: Integer;
    Next: PLineRef;
  end;
  PNode = ^TNode;
  TNode = record
    Word: string[15];
    Count: Integer;
    Lines, LastLine: PLineRef;
    Left, Right: PNode;
  end;
  TIntArray = array[0..1000] of LongInt;
  PIntArray = ^TIntArray;

var
  Root: PNode;
  Nodes, Refs: Integer;

procedure AddRef(N: PNode; Line: Integer);
var
  R: PLineRef;
begin
  if (N^.LastLine <> nil) and (N^.LastLine^.Line = Line) then Exit;
  New(R);
  Inc(Refs);
  R^.Line := Line;
  R^.Next := nil;
  if N^.Lines = nil then N^.Lines := R else N^.LastLine^.Next := R;
  N^.LastLine := R;
end;

procedure Insert(var T: PNode; const W: string; Line: Integer);
begin
  if T = nil then
  begin
    New(T);
    Inc(Nodes);
    T^.Word := W;
    T^.Count := 0;
    T^.Lines := nil;
    T^.LastLine := nil;
    T^.Left := nil;
    T^.Right := nil;
  end;
  if W < T^.Word then Insert(T^.Left, W, Line)
  else if W > T^.Word then Insert(T^.Right, W, Line)
  else
  begin
    Inc(T^.Count);
    AddRef(T, Line);
  end;
end;

procedure FreeRefs(R: PLineRef);
var
  Q: PLineRef;
begin
  while R <> nil do
  begin
    Q := R^.Next;
    Dispose(R);
    Dec(Refs);
    R := Q;
  end;
end;

procedure FreeTree(T: PNode);
begin
  if T = nil then Exit;
  FreeTree(T^.Left);
  FreeTree(T^.Right);
  FreeRefs(T^.Lines);
  Dispose(T);
  Dec(Nodes);
end;

procedure Delete(var T: PNode; const W: string);
var
  Victim, Succ: PNode;
  Parent: ^PNode;
begin
  if T = nil then Exit;
  if W < T^.Word then Delete(T^.Left, W)
  else if W > T^.Word then Delete(T^.Right, W)
  else
  begin
    Victim := T;
    if T^.Left = nil then T := T^.Right
    else if T^.Right = nil then T := T^.Left
    else
    begin
      Parent := @T^.Right;
      Succ := T^.Right;
      while Succ^.Left <> nil do
      begin
        Parent := @Succ^.Left;
        Succ := Succ^.Left;
      end;
      Parent^ := Succ^.Right;
      Succ^.Left := T^.Left;
      Succ^.Right := T^.Right;
      T := Succ;
    end;
    FreeRefs(Victim^.Lines);
    Dispose(Victim);
    Dec(Nodes);
  end;
end;

procedure Walk(T: PNode);
var
  Stack: array[1..32] of PNode;
  Top: Integer;
  R: PLineRef;
begin
  Top := 0;
  while (T <> nil) or (Top > 0) do
  begin
    while T <> nil do
    begin
      Inc(Top);
      Stack[Top] := T;
      T := T^.Left;
    end;
    T := Stack[Top];
    Dec(Top);
    Write(T^.Word, '(', T^.Count, '):');
    R := T^.Lines;
    while R <> nil do
    begin
      Write(' ', R^.Line);
      R := R^.Next;
    end;
    WriteLn;
    T := T^.Right;
  end;
end;

function Height(T: PNode): Integer;
var
  L, R: Integer;
begin
  if T = nil then Height := 0
  else
  begin
    L := Height(T^.Left);
    R := Height(T^.Right);
    if L > R then Height := L + 1 else Height := R + 1;
  end;
end;

procedure IndexLine(const S: string; Line: Integer);
var
  I, Start: Integer;
  W: string;
begin
  I := 1;
  while I <= Length(S) do
  begin
    while (I <= Length(S)) and not (S[I] in ['a'..'z', 'A'..'Z']) do Inc(I);
    Start := I;
    while (I <= Length(S)) and (S[I] in ['a'..'z', 'A'..'Z']) do Inc(I);
    if I > Start then
    begin
      W := Copy(S, Start, I - Start);
      for Start := 1 to Length(W) do
        if W[Start] in ['A'..'Z'] then W[Start] := Chr(Ord(W[Start]) + 32);
      Insert(Root, W, Line);
    end;
  end;
end;

var
  Buf: PIntArray;
  Cap, Used, I: Integer;
  Sum: LongInt;
begin
  Root := nil;
  Nodes := 0;
  Refs := 0;
  IndexLine('The cat sat on the mat.', 1);
  IndexLine('A dog sat on the log; the dog barked.', 2);
  IndexLine('Cats and dogs: the end', 3);
  Walk(Root);
  WriteLn('nodes ', Nodes, ' refs ', Refs, ' height ', Height(Root));
  Delete(Root, 'the');
  Delete(Root, 'cat');
  Delete(Root, 'zebra');
  Delete(Root, 'sat');
  Walk(Root);
  WriteLn('nodes ', Nodes, ' refs ', Refs, ' height ', Height(Root));
  FreeTree(Root);
  Root := nil;
  WriteLn('nodes ', Nodes, ' refs ', Refs);

  Cap := 4;
  Used := 0;
  GetMem(Buf, Cap * SizeOf(LongInt));
  for I := 1 to 50 do
  begin
    if Used = Cap then
    begin
      Cap := Cap * 2;
      ReallocMem(Buf, Cap * SizeOf(LongInt));
    end;
    Buf^[Used] := I * I;
    Inc(Used);
  end;
  Sum := 0;
  for I := 0 to Used - 1 do
    Sum := Sum + Buf^[I];
  WriteLn('cap ', Cap, ' used ', Used, ' sum ', Sum, ' last ', Buf^[Used - 1]);
  FreeMem(Buf);
end.
