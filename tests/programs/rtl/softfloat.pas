program softfloat;
{ Reals with emulated floating point. }
{$I softfloat.inc}
end.
