{$MODE OBJZVK}
{ Exceptions: try-finally, try-except and raise. }
program exceptions;
type
  TError = class
  end;
var
  i: LongInt;
  e: TError;
begin
  i := 0;
  e := nil;
  try
    i := 1;
  finally
    i := 2;
  end;
  try
    i := 3;
  except
    i := 4;
  end;
  raise e;
end.
// CHECK: $main
// CHECK: (tryfinallyn
// CHECK: value = 1
// CHECK: value = 2
// CHECK: (tryexceptn
// CHECK: value = 3
// CHECK: value = 4
// CHECK: (raisen
// CHECK-NEXT: (loadn, resultdef = "TError"
// CHECK-NEXT: symbol = e
