{ Class methods and class references as a user writes them in objzvk mode: a class function
  that constructs through Self (so a descendant's virtual constructor runs), virtual class
  methods overridden and calling inherited, class methods called through instances and
  class-reference variables, a census kept per class in a dynamic array of records keyed by
  class reference, properties read and written in compound statements, and with statements
  over an object. }
{$mode objzvk}
{$H+}
program zoo;

type
  TAnimal = class;
  TAnimalClass = class of TAnimal;

  TCensus = record
    Cls: TAnimalClass;
    Count: LongInt;
  end;

  TAnimal = class
  private
    FName: string;
    FFood: LongInt;
    procedure SetFood(v: LongInt);
  public
    constructor Create(const n: string); virtual;
    class function Spawn(const n: string): TAnimal;
    class function Sound: string; virtual;
    class function Describe: string; virtual;
    function Speak: string;
    property Name: string read FName write FName;
    property Food: LongInt read FFood write SetFood;
  end;

  TDog = class(TAnimal)
  public
    Tricks: LongInt;
    constructor Create(const n: string); override;
    class function Sound: string; override;
    class function Describe: string; override;
  end;

  TPuppy = class(TDog)
  public
    class function Sound: string; override;
  end;

  TCat = class(TAnimal)
  public
    class function Sound: string; override;
  end;

var
  Census: array of TCensus;

procedure Count(cls: TAnimalClass);
var
  i: LongInt;
begin
  for i := 0 to High(Census) do
    if Census[i].Cls = cls then
    begin
      Inc(Census[i].Count);
      exit;
    end;
  SetLength(Census, Length(Census) + 1);
  Census[High(Census)].Cls := cls;
  Census[High(Census)].Count := 1;
end;

constructor TAnimal.Create(const n: string);
begin
  inherited Create;
  FName := n;
  Count(TAnimalClass(ClassType));
end;

class function TAnimal.Spawn(const n: string): TAnimal;
begin
  Result := Create(n + '-' + ClassName);
end;

class function TAnimal.Sound: string;
begin
  Result := '...';
end;

class function TAnimal.Describe: string;
begin
  Result := ClassName + ' says ' + Sound;
end;

function TAnimal.Speak: string;
begin
  Result := FName + ': ' + Sound;
end;

procedure TAnimal.SetFood(v: LongInt);
begin
  if v > 10 then
    v := 10;
  FFood := v;
end;

constructor TDog.Create(const n: string);
begin
  inherited Create(n);
  Tricks := 1;
end;

class function TDog.Sound: string;
begin
  Result := 'woof';
end;

class function TDog.Describe: string;
begin
  Result := inherited Describe + ' and fetches';
end;

class function TPuppy.Sound: string;
begin
  Result := 'yip ' + inherited Sound;
end;

class function TCat.Sound: string;
begin
  Result := 'meow';
end;

var
  kinds: array[0..3] of TAnimalClass;
  pets: array of TAnimal;
  cls: TAnimalClass;
  i: LongInt;
begin
  kinds[0] := TAnimal;
  kinds[1] := TDog;
  kinds[2] := TPuppy;
  kinds[3] := TCat;
  for i := 0 to High(kinds) do
    WriteLn(kinds[i].Describe);
  SetLength(pets, 5);
  pets[0] := TDog.Spawn('rex');
  pets[1] := TPuppy.Spawn('bit');
  pets[2] := kinds[3].Spawn('tom');
  cls := TPuppy;
  pets[3] := cls.Create('pip');
  pets[4] := TAnimal.Spawn('blob');
  for i := 0 to High(pets) do
  begin
    pets[i].Food := pets[i].Food + 4 * i;
    WriteLn(pets[i].Speak, ' (', pets[i].ClassName, ', food ', pets[i].Food, ')');
  end;
  with pets[1] as TDog do
  begin
    Tricks := Tricks + 2;
    Name := Name + '!';
    WriteLn(Name, ' knows ', Tricks, ' tricks, describe: ', Describe);
  end;
  WriteLn('dog tricks ', TDog(pets[0]).Tricks, ', puppy is dog ', pets[3] is TDog,
    ', cat is dog ', pets[2] is TDog, ', via instance: ', pets[2].Describe);
  for i := 0 to High(Census) do
    WriteLn('census ', Census[i].Cls.ClassName, ' ', Census[i].Count);
  for i := 0 to High(pets) do
    pets[i].Free;
  pets := nil;
  Census := nil;
end.
