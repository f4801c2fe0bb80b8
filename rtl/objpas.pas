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

implementation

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
