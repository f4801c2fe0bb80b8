{ MODES: zvk tp }
program setparams;
{ Sets passed by value, const and var, and kept in locals that may live in registers, tested
  with "in" for elements inside, at the edges of and outside the set's range: negative ones,
  ones whose low byte is a member, and ones beyond the last bit. Each case prints its name and
  PASS or FAIL. }
type
  TDigits = set of 0..9;
  TSmall = set of 0..31;
  TBytes = set of Byte;
  TElement = 0..31;

const
  probes: array[1..9] of LongInt = (-256, -224, -1, 0, 9, 31, 32, 256, 1000);

{$I checks.inc}

{ Bit i - 1 of the answer: whether probes[i] is in the set. }
function byvalue(d: TDigits): LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := 1 to 9 do
    if probes[i] in d then
      n := n or (1 shl (i - 1));
  byvalue := n;
end;

function byconst(const d: TSmall): LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := 1 to 9 do
    if probes[i] in d then
      n := n or (1 shl (i - 1));
  byconst := n;
end;

function byvar(var d: TBytes): LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := 1 to 9 do
    if probes[i] in d then
      n := n or (1 shl (i - 1));
  byvar := n;
end;

{ A set constant with too many separate parts for a chain of compares. }
function inconstant: LongInt;
var
  i, n: LongInt;
begin
  n := 0;
  for i := 1 to 9 do
    if probes[i] in [0, 2, 4, 6, 8, 31] then
      n := n or (1 shl (i - 1));
  inconstant := n;
end;

{ An element type narrow enough for a register test of the set. }
function narrowelement(d: TSmall): LongInt;
var
  e: TElement;
  n: LongInt;
begin
  n := 0;
  for e := 0 to 31 do
    if e in d then
      n := n + e;
  narrowelement := n;
end;

function localset(limit: LongInt): LongInt;
var
  d: TDigits;
  i, n: LongInt;
begin
  d := [];
  for i := 0 to limit do
    d := d + [i];
  n := 0;
  for i := -300 to 300 do
    if i in d then
      n := n + i + 1;
  localset := n;
end;

var
  all: TBytes;

begin
  failures := 0;
  { The probes -256, -224, -1, 0, 9, 31, 32, 256, 1000 are bits 0 to 8. }
  checkint('value set of 0..9', byvalue([0, 9]), 8 + 16);
  checkint('value empty set', byvalue([]), 0);
  checkint('const set of 0..31', byconst([0, 31]), 8 + 32);
  checkint('const full set of 0..31', byconst([0..31]), 8 + 16 + 32);
  all := [0..255];
  checkint('var set of byte', byvar(all), 8 + 16 + 32 + 64);
  checkint('constant set of six parts', inconstant, 8 + 32);
  checkint('element narrower than the set', narrowelement([1, 30, 31]), 62);
  { 1 + 2 + ... + 10 }
  checkint('local set', localset(9), 55);
  if failures <> 0 then
    Halt(1);
end.
