{ A MacPas unit that ends right after its interface and exports a macro, for macmode.pas. }
{$mode macpas}
unit macdefs;

interface

{$SETC VERBOSE := TRUE}

const
  Limit = 5;

type
  Str15 = string[15];

end.
