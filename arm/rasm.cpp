// The shared inline assembler reader state; everything it does is in its readers.
#include "arm/rasm.h"
