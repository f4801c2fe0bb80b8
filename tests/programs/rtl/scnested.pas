{ One generic specialised with the same argument in a unit and in the program, a list of
  lists, and a class derived from a specialisation declared in another unit. }
{$mode objzvk}
program scnested;
uses scgen, scshapes;
type
  TMyInts = specialize TScList<LongInt>;
  TListOfLists = specialize TScList<TScIntList>;
  TCountedStr = class(TScStrStack)
    Pushed: LongInt;
    procedure PushTwice(const v: AnsiString);
  end;
procedure TCountedStr.PushTwice(const v: AnsiString);
begin
  Push(v); Push(v); Inc(Pushed, 2);
end;
var a: TMyInts; b: TScIntList; ll: TListOfLists; cs: TCountedStr; i: LongInt;
begin
  a := TMyInts.Create; b := TScIntList.Create;
  a.Add(5); b.Add(6); b.Add(7);
  ll := TListOfLists.Create; ll.Add(b); ll.Add(b);
  WriteLn(a.Get(0), ' ', b.Get(1), ' ', ll.Get(1).Count, ' ', ll.Count);
  cs := TCountedStr.Create; cs.PushTwice('x' + ScFmt(1)); cs.Push('y');
  while not cs.Empty do Write(cs.Pop, ' ');
  WriteLn(cs.Pushed);
  cs.Free; ll.Free; a.Free; b.Free;
end.
