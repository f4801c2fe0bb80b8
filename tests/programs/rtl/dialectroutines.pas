{ The standard routines a program of the objzvk dialect expects: array of const with the vt*
  tags and TVarRec's fields, AssignFile and CloseFile, the directory routines and the heap's
  MemAvail and MaxAvail. }
{$mode objzvk}
{$H+}
program dialectroutines;

type
  TThing = class(TObject)
  end;

procedure describe(const args: array of const);
var
  i: LongInt;
begin
  for i := 0 to High(args) do
    case args[i].VType of
      vtInteger: WriteLn('integer ', args[i].VInteger);
      vtBoolean: WriteLn('boolean ', args[i].VBoolean);
      vtChar: WriteLn('char ', args[i].VChar);
      vtExtended: WriteLn('extended ', args[i].VExtended^:0:2);
      vtString: WriteLn('shortstring ', args[i].VString^);
      vtPChar: WriteLn('pchar ', args[i].VPChar);
      vtObject: WriteLn('object ', args[i].VObject.ClassName);
      vtClass: WriteLn('class ', args[i].VClass.ClassName);
      vtAnsiString: WriteLn('ansistring ', AnsiString(args[i].VAnsiString));
      vtInt64: WriteLn('int64 ', args[i].VInt64^);
      vtPointer: WriteLn('pointer ', args[i].VPointer = nil);
    else
      WriteLn('tag ', args[i].VType);
    end;
end;

var
  t: Text;
  s, here, there: string;
  short: ShortString;
  thing: TThing;
  big: Int64;
  p: Pointer;
  before, after, code: LongInt;
begin
  thing := TThing.Create;
  s := 'long';
  short := 'short';
  big := 12345678901;
  describe([42, True, 'c', 2.5, short, PChar('zero-ended'), thing, TThing, s, big, nil]);
  thing.Free;
  WriteLn('sizes ', SizeOf(TVarRec), ' ', vtQWord);

  AssignFile(t, 'dialectroutines.txt');
  Rewrite(t);
  WriteLn(t, 'through AssignFile');
  CloseFile(t);
  Reset(t);
  ReadLn(t, s);
  CloseFile(t);
  Erase(t);
  WriteLn(s);

  GetDir(0, here);
  MkDir('dialectroutines.dir');
  ChDir('dialectroutines.dir');
  GetDir(0, there);
  WriteLn('inside ', there = here + '/dialectroutines.dir');
  ChDir('..');
  RmDir('dialectroutines.dir');
  GetDir(0, there);
  WriteLn('back ', there = here);
{$I-}
  RmDir('dialectroutines.dir');
  code := IOResult;
  WriteLn('gone ', code);
  ChDir('dialectroutines.dir');
  code := IOResult;
  WriteLn('no such ', code);
{$I+}

  before := MemAvail;
  GetMem(p, 1000);
  after := MemAvail;
  WriteLn('taken ', (before - after >= 1000) and (before - after < 1100));
  WriteLn('largest ', MaxAvail = after);
  FreeMem(p);
  WriteLn('given back ', MemAvail = before);
end.
