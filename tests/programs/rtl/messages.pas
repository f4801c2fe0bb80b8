{ Message dispatch: integer and string messages found in the class or its ancestors, overridden
  handlers, unhandled messages reaching the default handlers, inherited in a handler; the
  published methods and fields found by name. }
{$mode objzvk}
program messages;

{ Published fields need classes with published information. }
{$M+}

type
  TMsg = record
    id: LongWord;
    value: LongInt;
  end;
  TStrMsg = record
    name: ShortString;
    value: LongInt;
  end;

  TBase = class
    procedure DefaultHandler(var m); override;
    procedure DefaultHandlerStr(var m); override;
    procedure Low(var m: TMsg); message 1;
    procedure Mid(var m: TMsg); message 100;
    procedure Minus(var m: TMsg); message -5;
    procedure Hello(var m: TStrMsg); message 'hello';
  end;

  TChild = class(TBase)
    procedure Mid(var m: TMsg); message 100;
    procedure Extra(var m: TMsg); message 7;
    procedure Bye(var m: TStrMsg); message 'bye';
    procedure HelloUpper(var m: TStrMsg); message 'Hello';
  end;

  TPublished = class
  published
    Child: TChild;
    Other: TBase;
    procedure Greet;
    procedure Wave;
  end;

  TMorePublished = class(TPublished)
  published
    Extra: TBase;
    procedure Nod;
  end;

procedure TBase.DefaultHandler(var m);
begin
  WriteLn('default ', TMsg(m).id, ' ', TMsg(m).value);
end;

procedure TBase.DefaultHandlerStr(var m);
begin
  WriteLn('default str ', TStrMsg(m).name);
end;

procedure TBase.Low(var m: TMsg);
begin
  WriteLn('base low ', m.value);
  m.value := m.value + 1;
end;

procedure TBase.Mid(var m: TMsg);
begin
  WriteLn('base mid ', m.value);
end;

procedure TBase.Minus(var m: TMsg);
begin
  WriteLn('base minus ', m.value);
end;

procedure TBase.Hello(var m: TStrMsg);
begin
  WriteLn('base hello ', m.value);
end;

procedure TChild.Mid(var m: TMsg);
begin
  WriteLn('child mid ', m.value);
  inherited;
end;

procedure TChild.Extra(var m: TMsg);
begin
  WriteLn('child extra ', m.value);
  inherited;
end;

procedure TChild.Bye(var m: TStrMsg);
begin
  WriteLn('child bye ', m.value);
end;

procedure TChild.HelloUpper(var m: TStrMsg);
begin
  WriteLn('child Hello ', m.value);
end;

procedure TPublished.Greet;
begin
  WriteLn('greet');
end;

procedure TPublished.Wave;
begin
  WriteLn('wave');
end;

procedure TMorePublished.Nod;
begin
end;

procedure Send(obj: TBase; id: LongWord; value: LongInt);
var
  m: TMsg;
begin
  m.id := id;
  m.value := value;
  obj.Dispatch(m);
  if m.value <> value then
    WriteLn('changed to ', m.value);
end;

procedure SendStr(obj: TBase; const name: ShortString; value: LongInt);
var
  m: TStrMsg;
begin
  m.name := name;
  m.value := value;
  obj.DispatchStr(m);
end;

type
  TPlain = procedure(instance: TObject);

var
  b, c: TBase;
  p: TMorePublished;
  code: Pointer;
begin
  b := TBase.Create;
  c := TChild.Create;
  Send(b, 1, 10);
  Send(b, 100, 20);
  Send(b, LongWord(-5), 30);
  Send(b, 7, 40);
  Send(c, 1, 50);
  Send(c, 100, 60);
  Send(c, 7, 70);
  Send(c, 2, 80);
  SendStr(b, 'hello', 1);
  SendStr(b, 'bye', 2);
  SendStr(c, 'bye', 3);
  SendStr(c, 'hello', 4);
  SendStr(c, 'Hello', 5);
  SendStr(c, 'HELLO', 6);
  b.Free;
  c.Free;

  p := TMorePublished.Create;
  code := p.MethodAddress('greet');
  TPlain(code)(p);
  TPlain(TMorePublished.MethodAddress('WAVE'))(p);
  WriteLn(p.MethodAddress('Nod') <> nil, ' ', p.MethodAddress('nothing') = nil);
  WriteLn(TMorePublished.MethodName(code), ' [', TMorePublished.MethodName(nil), ']');
  p.Child := TChild.Create;
  WriteLn(PPointer(p.FieldAddress('child'))^ = Pointer(p.Child));
  WriteLn(p.FieldAddress('Other') = Pointer(@p.Other), ' ', p.FieldAddress('extra') = Pointer(@p.Extra),
    ' ', p.FieldAddress('missing') = nil);
  p.Child.Free;
  p.Free;
end.
