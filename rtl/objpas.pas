{ The unit that the objzvk and delphi modes load after the system unit: what those dialects
  change in the standard names (Integer is 32 bits wide) and the root exception class, whose
  message the report of an unhandled exception shows. }
{$mode objzvk}
unit objpas;

interface

type
  Integer = LongInt;
  PInteger = ^Integer;

const
  MaxInt = High(LongInt);

type
  { The class programs derive their exceptions from: it carries a message. }
  Exception = class(TObject)
  private
    FMessage: AnsiString;
  public
    constructor Create(const msg: AnsiString);
    property Message: AnsiString read FMessage write FMessage;
  end;
  ExceptClass = class of Exception;

{ The names these dialects give Assign and Close. }
procedure AssignFile(var t: Text; const name: ShortString); overload;
procedure AssignFile(var f: File; const name: ShortString); overload;
procedure AssignFile(var f: TypedFile; const name: ShortString); overload;
procedure CloseFile(var t: Text); overload;
procedure CloseFile(var f: File); overload;
procedure CloseFile(var f: TypedFile); overload;

implementation

{ The wrappers leave the I/O check to their callers, as the routines they call do. }
{$I-}

procedure AssignFile(var t: Text; const name: ShortString);
begin
  Assign(t, name);
end;

procedure AssignFile(var f: File; const name: ShortString);
begin
  Assign(f, name);
end;

procedure AssignFile(var f: TypedFile; const name: ShortString);
begin
  Assign(f, name);
end;

procedure CloseFile(var t: Text); iocheck;
begin
  Close(t);
end;

procedure CloseFile(var f: File); iocheck;
begin
  Close(f);
end;

procedure CloseFile(var f: TypedFile); iocheck;
begin
  Close(f);
end;

constructor Exception.Create(const msg: AnsiString);
begin
  inherited Create;
  FMessage := msg;
end;

{ The message of an unhandled exception object for the system unit's report; '' when the
  object is no Exception. }
function exception_message(instance: Pointer): ShortString;
begin
  if TObject(instance) is Exception then
    Result := Exception(instance).Message
  else
    Result := '';
end;

initialization
  ExceptionMessageFunc := @exception_message;
end.
