{ Pointers and the heap: a linked list of a thousand nodes built with New and freed with
  Dispose, GetMem, ReallocMem into a large block that keeps the contents, many blocks
  allocated and freed again (the heap reuses them), and a typed pointer. }
program heap;
type
  PNode = ^TNode;
  TNode = record
    value: LongInt;
    next: PNode;
  end;
var
  head, n: PNode;
  i, sum: LongInt;
  buf: PChar;
  q: Pointer;
  p: ^LongInt;
begin
  head := nil;
  for i := 1 to 1000 do
  begin
    New(n);
    n^.value := i;
    n^.next := head;
    head := n;
  end;
  sum := 0;
  n := head;
  while n <> nil do
  begin
    sum := sum + n^.value;
    n := n^.next;
  end;
  WriteLn(sum);
  while head <> nil do
  begin
    n := head^.next;
    Dispose(head);
    head := n;
  end;
  WriteLn(head = nil);
  GetMem(buf, 100);
  for i := 0 to 98 do
    buf[i] := Chr(65 + i mod 26);
  buf[99] := #0;
  WriteLn(Length(buf));
  ReallocMem(buf, 200000);
  WriteLn(buf[25], buf[26], buf[98]);
  FreeMem(buf);
  for i := 1 to 100000 do
  begin
    GetMem(q, 64);
    FreeMem(q);
  end;
  WriteLn('reused');
  New(p);
  p^ := 42;
  WriteLn(p^);
  Dispose(p);
end.
