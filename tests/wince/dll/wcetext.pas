{ A second Windows CE library with the same image base as wcemath: the loader maps one of them
  elsewhere and applies its base relocations, so its code, its strings and its variables must
  be found through them. }
library wcetext;

{$mode objzvk}{$H+}

var
  calls: LongInt = 0;
  last: AnsiString;

{ How often it was called, and the text with a prefix kept in the library's own heap. }
function tagged(s: PChar): PChar; cdecl;
begin
  Inc(calls);
  last := 'wcetext ' + s + ' #' + Chr(Ord('0') + calls);
  tagged := PChar(last);
end;

exports
  tagged;

initialization
  WriteLn('wcetext attached');
  Flush(Output);
finalization
  WriteLn('wcetext detached after ', calls, ' calls');
end.
