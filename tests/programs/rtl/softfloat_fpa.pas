program softfloat_fpa;
{ The reals of softfloat on the floating-point unit: the same text. }
{$I softfloat.inc}
end.
