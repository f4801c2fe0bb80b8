// Code generators of the constant nodes: ordinal, pointer, nil and small-set constants become
// constant locations; real, string, set, GUID and raw data constants become read-only data
// behind a label in the module's typed-constant list, identical reals, strings (not wide ones)
// and sets emitted once.
#pragma once

#include "nodes/ncon.h"

namespace kqc {

class tcgdataconstnode : public tdataconstnode {
  public:
    /// The bytes as new read-only data (never shared); `LOC_CREFERENCE` to them.
    void generate_code() override;
};

class tcgrealconstnode : public trealconstnode {
  public:
    /// `LOC_CREFERENCE` to the value's data, shared with an identical earlier real (same
    /// kind, value, sign and word order). Message 3035 for a value out of range.
    void generate_code() override;
};

class tcgordconstnode : public tordconstnode {
  public:
    /// `LOC_CONSTANT` of the type's size.
    void generate_code() override;
};

class tcgpointerconstnode : public tpointerconstnode {
  public:
    /// `LOC_CONSTANT`, `OS_32`.
    void generate_code() override;
};

class tcgstringconstnode : public tstringconstnode {
  public:
    /// An empty ansistring or widestring is the constant 0; otherwise `LOC_CREFERENCE` to the
    /// string's data (for ansistrings and widestrings, to the pointer to its characters),
    /// shared with an identical earlier string except for widestrings.
    void generate_code() override;
};

class tcgsetconstnode : public tsetconstnode {
  public:
    /// A small set is `LOC_CONSTANT`; a normal set `LOC_CREFERENCE` to its 32 bytes, shared
    /// with an identical earlier set.
    void generate_code() override;
};

class tcgnilnode : public tnilnode {
  public:
    /// `LOC_CONSTANT` 0, `OS_32`.
    void generate_code() override;
};

class tcgguidconstnode : public tguidconstnode {
  public:
    /// The GUID's 16 bytes behind an alignment item (no section item); `LOC_CREFERENCE`.
    void generate_code() override;
};

/// Installs the constant code-generator node classes.
void ncgcon_init();

} // namespace kqc
