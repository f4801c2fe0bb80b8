{ Under range checks an open string parameter is indexed up to its High: one past it is run-time
  error 201, also when the index is a constant. }
{$R+}
program shortindex_open;

var
  s3: string[3];

procedure put(var s: OpenString);
begin
  s[3] := 'c';
  WriteLn('third ', s[3]);
  s[4] := 'd';
  WriteLn('not reached');
end;

begin
  s3 := 'ab';
  put(s3);
end.
