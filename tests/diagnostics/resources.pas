{ ARM Linux has no resource compiler: each resource file is refused once, where the directive
  names it, and none reaches the end of the module. }
program resources;
{$R app.res} { E:2053 }
{$RESOURCE *.res} { E:2053 }
begin
end.
