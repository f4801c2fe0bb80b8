{ A small JSON reader and writer as a user writes one in objzvk mode: a class hierarchy of
  values (virtual ToText, destructors freeing the members held in dynamic arrays), default
  indexed properties by number and by name, a recursive descent parser over an ansistring with
  escapes (its recursive calls written with parentheses: the bare name is the result in this
  mode), parse errors as an exception class carrying the position, and is/as to walk the
  tree. }
{$mode objzvk}
{$H+}
program minijson;

type
  EJson = class(Exception)
  public
    Offset: LongInt;
    constructor CreateAt(const msg: string; at: LongInt);
  end;

  TJValue = class
  public
    function ToText: string; virtual; abstract;
  end;

  TJNumber = class(TJValue)
  public
    Value: LongInt;
    constructor Create(v: LongInt);
    function ToText: string; override;
  end;

  TJString = class(TJValue)
  public
    Value: string;
    constructor Create(const v: string);
    function ToText: string; override;
  end;

  TJBool = class(TJValue)
  public
    Value: Boolean;
    function ToText: string; override;
  end;

  TJArray = class(TJValue)
  private
    FItems: array of TJValue;
    function GetItem(i: LongInt): TJValue;
  public
    destructor Destroy; override;
    procedure Add(v: TJValue);
    function Count: LongInt;
    function ToText: string; override;
    property Items[i: LongInt]: TJValue read GetItem; default;
  end;

  TJObject = class(TJValue)
  private
    FNames: array of string;
    FValues: array of TJValue;
    function GetValue(const name: string): TJValue;
  public
    destructor Destroy; override;
    procedure Put(const name: string; v: TJValue);
    function ToText: string; override;
    property Values[const name: string]: TJValue read GetValue; default;
  end;

  TParser = class
  private
    FText: string;
    FPos: LongInt;
    procedure SkipBlanks;
    function Peek: Char;
    procedure Expect(c: Char);
    function ParseString: string;
    function ParseValue: TJValue;
  public
    function Parse(const text: string): TJValue;
  end;

var
  Live: LongInt;

function IntStr(v: LongInt): string;
begin
  Str(v, Result);
end;

function Quote(const s: string): string;
var
  i: LongInt;
begin
  Result := '"';
  for i := 1 to Length(s) do
    case s[i] of
      '"': Result := Result + '\"';
      '\': Result := Result + '\\';
      #10: Result := Result + '\n';
    else
      Result := Result + s[i];
    end;
  Result := Result + '"';
end;

constructor EJson.CreateAt(const msg: string; at: LongInt);
begin
  inherited Create(msg + ' at offset ' + IntStr(at));
  Offset := at;
end;

constructor TJNumber.Create(v: LongInt);
begin
  inherited Create;
  Value := v;
end;

function TJNumber.ToText: string;
begin
  Result := IntStr(Value);
end;

constructor TJString.Create(const v: string);
begin
  inherited Create;
  Value := v;
end;

function TJString.ToText: string;
begin
  Result := Quote(Value);
end;

function TJBool.ToText: string;
begin
  if Value then
    Result := 'true'
  else
    Result := 'false';
end;

destructor TJArray.Destroy;
var
  i: LongInt;
begin
  for i := 0 to High(FItems) do
    FItems[i].Free;
  Inc(Live);
  inherited Destroy;
end;

procedure TJArray.Add(v: TJValue);
begin
  SetLength(FItems, Length(FItems) + 1);
  FItems[High(FItems)] := v;
end;

function TJArray.Count: LongInt;
begin
  Result := Length(FItems);
end;

function TJArray.GetItem(i: LongInt): TJValue;
begin
  if (i < 0) or (i > High(FItems)) then
    Result := nil
  else
    Result := FItems[i];
end;

function TJArray.ToText: string;
var
  i: LongInt;
begin
  Result := '[';
  for i := 0 to High(FItems) do
  begin
    if i > 0 then
      Result := Result + ',';
    Result := Result + FItems[i].ToText;
  end;
  Result := Result + ']';
end;

destructor TJObject.Destroy;
var
  i: LongInt;
begin
  for i := 0 to High(FValues) do
    FValues[i].Free;
  Inc(Live);
  inherited Destroy;
end;

procedure TJObject.Put(const name: string; v: TJValue);
var
  n: LongInt;
begin
  n := Length(FNames);
  SetLength(FNames, n + 1);
  SetLength(FValues, n + 1);
  FNames[n] := name;
  FValues[n] := v;
end;

function TJObject.GetValue(const name: string): TJValue;
var
  i: LongInt;
begin
  for i := 0 to High(FNames) do
    if FNames[i] = name then
      exit(FValues[i]);
  Result := nil;
end;

function TJObject.ToText: string;
var
  i: LongInt;
begin
  Result := '{';
  for i := 0 to High(FNames) do
  begin
    if i > 0 then
      Result := Result + ',';
    Result := Result + Quote(FNames[i]) + ':' + FValues[i].ToText;
  end;
  Result := Result + '}';
end;

procedure TParser.SkipBlanks;
begin
  while (FPos <= Length(FText)) and (FText[FPos] in [' ', #9, #10, #13]) do
    Inc(FPos);
end;

function TParser.Peek: Char;
begin
  SkipBlanks;
  if FPos > Length(FText) then
    Result := #0
  else
    Result := FText[FPos];
end;

procedure TParser.Expect(c: Char);
begin
  if Peek <> c then
    raise EJson.CreateAt('"' + c + '" expected', FPos);
  Inc(FPos);
end;

function TParser.ParseString: string;
begin
  Expect('"');
  Result := '';
  while True do
  begin
    if FPos > Length(FText) then
      raise EJson.CreateAt('unterminated string', FPos);
    case FText[FPos] of
      '"':
        begin
          Inc(FPos);
          exit;
        end;
      '\':
        begin
          Inc(FPos);
          if FPos > Length(FText) then
            raise EJson.CreateAt('unterminated string', FPos);
          case FText[FPos] of
            'n': Result := Result + #10;
            't': Result := Result + #9;
          else
            Result := Result + FText[FPos];
          end;
        end;
    else
      Result := Result + FText[FPos];
    end;
    Inc(FPos);
  end;
end;

function TParser.ParseValue: TJValue;
var
  neg: Boolean;
  n: LongInt;
  name: string;
begin
  case Peek of
    '"':
      Result := TJString.Create(ParseString);
    '0'..'9', '-':
      begin
        neg := FText[FPos] = '-';
        if neg then
          Inc(FPos);
        n := 0;
        while (FPos <= Length(FText)) and (FText[FPos] in ['0'..'9']) do
        begin
          n := n * 10 + Ord(FText[FPos]) - Ord('0');
          Inc(FPos);
        end;
        if neg then
          n := -n;
        Result := TJNumber.Create(n);
      end;
    't', 'f':
      begin
        Result := TJBool.Create;
        TJBool(Result).Value := Copy(FText, FPos, 4) = 'true';
        if TJBool(Result).Value then
          Inc(FPos, 4)
        else
          Inc(FPos, 5);
      end;
    '[':
      begin
        Inc(FPos);
        Result := TJArray.Create;
        try
          if Peek = ']' then
            Inc(FPos)
          else
            repeat
              TJArray(Result).Add(ParseValue());
              if Peek = ',' then
                Inc(FPos)
              else
              begin
                Expect(']');
                break;
              end;
            until False;
        except
          Result.Free;
          raise;
        end;
      end;
    '{':
      begin
        Inc(FPos);
        Result := TJObject.Create;
        try
          if Peek = '}' then
            Inc(FPos)
          else
            repeat
              name := ParseString;
              Expect(':');
              TJObject(Result).Put(name, ParseValue());
              if Peek = ',' then
                Inc(FPos)
              else
              begin
                Expect('}');
                break;
              end;
            until False;
        except
          Result.Free;
          raise;
        end;
      end;
  else
    raise EJson.CreateAt('value expected', FPos);
  end;
end;

function TParser.Parse(const text: string): TJValue;
begin
  FText := text;
  FPos := 1;
  Result := ParseValue;
  if Peek <> #0 then
  begin
    Result.Free;
    raise EJson.CreateAt('trailing text', FPos);
  end;
end;

procedure Show(p: TParser; const text: string);
var
  v: TJValue;
begin
  try
    v := p.Parse(text);
    try
      WriteLn(v.ToText);
    finally
      v.Free;
    end;
  except
    on e: EJson do
      WriteLn('error: ', e.Message, ' [', e.Offset, ']');
  end;
end;

var
  p: TParser;
  doc, item: TJValue;
  i, total: LongInt;
begin
  p := TParser.Create;
  Show(p, ' [1, -22 ,333] ');
  Show(p, '{"a": "x\"y", "b": [true, false, {}], "c": []}');
  Show(p, '"line\nbreak \\ done"');
  Show(p, '[1, 2');
  Show(p, '{"k" 1}');
  Show(p, '[1] 2');
  Show(p, '"open');
  Show(p, '@');
  doc := p.Parse('{"name": "cart", "items": [{"sku": "a1", "qty": 2, "price": 150},' +
    ' {"sku": "b7", "qty": 1, "price": 999}, {"sku": "c3", "qty": 4, "price": 25}], "paid": false}');
  try
    total := 0;
    item := TJObject(doc)['items'];
    if item is TJArray then
      for i := 0 to TJArray(item).Count - 1 do
        with TJArray(item)[i] as TJObject do
          Inc(total, (Values['qty'] as TJNumber).Value * (Values['price'] as TJNumber).Value);
    WriteLn((TJObject(doc)['name'] as TJString).Value, ' total ', total, ' paid ',
      (TJObject(doc)['paid'] as TJBool).Value, ' missing ', TJObject(doc)['nothing'] = nil,
      ' third sku ', (TJObject(TJArray(item)[2])['sku'] as TJString).Value,
      ' out of range ', TJArray(item)[3] = nil);
  finally
    doc.Free;
  end;
  p.Free;
  WriteLn('containers freed ', Live);
end.
