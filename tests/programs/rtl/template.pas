{ A text template filler in delphi mode: a hash map class whose buckets are dynamic arrays of
  records holding strings (a default indexed property by string key), placeholders found with
  Pos and cut with Copy on ansistrings, filters applied through a table of
  functions, and errors raised as exception classes carrying data, wrapped with the line
  number in a handler that raises a new exception. }
{$mode delphi}
program template;

type
  ETemplate = class(Exception);
  EUnknownKey = class(ETemplate)
  public
    Key: string;
    constructor CreateKey(const k: string);
  end;

  TPair = record
    Key, Value: string;
  end;
  TBucket = array of TPair;

  TDict = class
  private
    FBuckets: array of TBucket;
    FCount: Integer;
    function Hash(const k: string): Integer;
    function GetValue(const k: string): string;
    procedure SetValue(const k, v: string);
  public
    constructor Create(size: Integer);
    function Has(const k: string): Boolean;
    property Count: Integer read FCount;
    property Values[const k: string]: string read GetValue write SetValue; default;
  end;

  TFilter = function(const s: string): string;
  TFilterEntry = record
    Name: string;
    Run: TFilter;
  end;

constructor EUnknownKey.CreateKey(const k: string);
begin
  inherited Create('unknown key "' + k + '"');
  Key := k;
end;

constructor TDict.Create(size: Integer);
begin
  inherited Create;
  SetLength(FBuckets, size);
end;

function TDict.Hash(const k: string): Integer;
var
  i: Integer;
  h: LongWord;
begin
  h := 5381;
  for i := 1 to Length(k) do
    h := (h * 33 + Ord(k[i])) and $FFFFFF;
  Result := h mod LongWord(Length(FBuckets));
end;

function TDict.Has(const k: string): Boolean;
var
  b: Integer;
  i: Integer;
begin
  b := Hash(k);
  for i := 0 to High(FBuckets[b]) do
    if FBuckets[b][i].Key = k then
    begin
      Result := True;
      exit;
    end;
  Result := False;
end;

function TDict.GetValue(const k: string): string;
var
  b, i: Integer;
begin
  b := Hash(k);
  for i := 0 to High(FBuckets[b]) do
    if FBuckets[b][i].Key = k then
    begin
      Result := FBuckets[b][i].Value;
      exit;
    end;
  raise EUnknownKey.CreateKey(k);
end;

procedure TDict.SetValue(const k, v: string);
var
  b, i, n: Integer;
begin
  b := Hash(k);
  for i := 0 to High(FBuckets[b]) do
    if FBuckets[b][i].Key = k then
    begin
      FBuckets[b][i].Value := v;
      exit;
    end;
  n := Length(FBuckets[b]);
  SetLength(FBuckets[b], n + 1);
  FBuckets[b][n].Key := k;
  FBuckets[b][n].Value := v;
  Inc(FCount);
end;

function Upper(const s: string): string;
var
  i: Integer;
begin
  Result := s;
  for i := 1 to Length(Result) do
    Result[i] := UpCase(Result[i]);
end;

function Trim(const s: string): string;
var
  a, b: Integer;
begin
  a := 1;
  b := Length(s);
  while (a <= b) and (s[a] = ' ') do
    Inc(a);
  while (b >= a) and (s[b] = ' ') do
    Dec(b);
  Result := Copy(s, a, b - a + 1);
end;

function LengthOf(const s: string): string;
begin
  Str(Length(s), Result);
end;

function Reverse(const s: string): string;
var
  i: Integer;
begin
  SetLength(Result, Length(s));
  for i := 1 to Length(s) do
    Result[Length(s) + 1 - i] := s[i];
end;

var
  Filters: array[0..3] of TFilterEntry;

function ApplyFilter(const name, value: string): string;
var
  i: Integer;
begin
  for i := Low(Filters) to High(Filters) do
    if Filters[i].Name = name then
    begin
      Result := Filters[i].Run(value);
      exit;
    end;
  raise ETemplate.Create('no filter "' + name + '"');
end;

function Render(const line: string; d: TDict): string;
var
  rest, inner, key: string;
  p, q, bar: Integer;
begin
  Result := '';
  rest := line;
  p := Pos('${', rest);
  while p > 0 do
  begin
    Result := Result + Copy(rest, 1, p - 1);
    rest := Copy(rest, p + 2, Length(rest));
    q := Pos('}', rest);
    if q = 0 then
      raise ETemplate.Create('unclosed placeholder');
    inner := Copy(rest, 1, q - 1);
    rest := Copy(rest, q + 1, Length(rest));
    bar := Pos('|', inner);
    if bar > 0 then
    begin
      key := Trim(Copy(inner, 1, bar - 1));
      Result := Result + ApplyFilter(Trim(Copy(inner, bar + 1, Length(inner))), d[key]);
    end
    else
      Result := Result + d[Trim(inner)];
    p := Pos('${', rest);
  end;
  Result := Result + rest;
end;

procedure RenderAll(const lines: array of string; d: TDict);
var
  i: Integer;
  s: string;
begin
  for i := 0 to High(lines) do
    try
      s := Render(lines[i], d);
      WriteLn(i + 1, ': ', s);
    except
      on e: EUnknownKey do
      begin
        WriteLn(i + 1, ': missing ', e.Key);
        if e.Key = 'fatal' then
          raise ETemplate.Create('line ' + LengthOf(Copy(lines[i], 1, i + 1)) + ': ' + e.Message);
      end;
    end;
end;

var
  d: TDict;
begin
  Filters[0].Name := 'upper';
  Filters[0].Run := Upper;
  Filters[1].Name := 'len';
  Filters[1].Run := LengthOf;
  Filters[2].Name := 'rev';
  Filters[2].Run := Reverse;
  Filters[3].Name := 'trim';
  Filters[3].Run := Trim;
  d := TDict.Create(7);
  try
    d['name'] := 'Ada';
    d['lang'] := 'Pascal';
    d['pad'] := '  spaced out  ';
    d['empty'] := '';
    d['name'] := 'Ada Lovelace';
    WriteLn('entries ', d.Count, ', has lang ', d.Has('lang'), ', has year ', d.Has('year'));
    try
      RenderAll(['Hello, ${name}!',
                 '${ lang | upper } has ${lang|len} letters, reversed ${lang|rev}',
                 '[${pad|trim}] [${empty}] [${pad}]',
                 'no placeholders here',
                 'who is ${nobody}?',
                 '${name}${name|len}',
                 'last ${fatal} line'], d);
    except
      on e: ETemplate do
        WriteLn('stopped: ', e.Message, ' (', e.ClassName, ')');
    end;
    try
      WriteLn(Render('${name|shout}', d));
    except
      on e: Exception do
        WriteLn('error: ', e.Message);
    end;
    try
      WriteLn(Render('broken ${name', d));
    except
      on e: ETemplate do
        WriteLn('error: ', e.Message);
    end;
  finally
    d.Free;
  end;
end.
