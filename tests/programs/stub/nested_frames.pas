{ Nested routines reading and writing their parent's locals and parameters, one and two levels
  deep, a nested function called from a sibling, and recursion of a nested routine, all through
  the parent frame pointer. }
program nested_frames;

procedure put_char(c: Char); external name 'put_char';
procedure put_int(v: LongInt); external name 'put_int';
procedure put_line; external name 'put_line';

procedure outer(base: LongInt);
var
  counter, scale: LongInt;

  function scaled(v: LongInt): LongInt;
  begin
    scaled := v * scale + base;
  end;

  procedure bump(by: LongInt);

    procedure deeper;
    begin
      counter := counter + scaled(by);
    end;

  begin
    deeper;
    deeper;
  end;

  function depth(n: LongInt): LongInt;
  begin
    if n = 0 then
      depth := counter
    else
      depth := depth(n - 1) + 1;
  end;

begin
  counter := 0;
  scale := 3;
  bump(2);
  put_int(counter);
  put_char(' ');
  scale := 10;
  bump(1);
  put_int(counter);
  put_char(' ');
  put_int(depth(5));
  put_line;
end;

begin
  outer(1);
  outer(-4);
end.
