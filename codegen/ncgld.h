// Code generators of loads (the location of a symbol), assignments (a store of any value into
// any location, managed values through their reference-count helpers), array constructors (an
// open array or array of const built in a temp) and RTTI references.
#pragma once

#include "nodes/nld.h"

namespace kqc {

class tcgloadnode : public tloadnode {
  public:
    /// The location of the loaded symbol: a variable's memory or register, a parameter passed
    /// by address through its pointer, a method pointer built in a temp, a routine's or label's
    /// address, a resource string, an absolute variable.
    void generate_code() override;
    /// The node's reference becomes the symbol's global-offset-table entry.
    void make_got_reference();
};

class tcgassignmentnode : public tassignmentnode {
  public:
    /// Stores the right side into the left side, both generated in the order that needs fewer
    /// registers; managed values get their reference counts adjusted.
    void generate_code() override;
};

class tcgarrayconstructornode : public tarrayconstructornode {
  public:
    /// The elements in a new temp: by value for an open array, as 8-byte tagged elements for an
    /// array of const. `LOC_CREFERENCE` to the temp.
    void generate_code() override;
};

class tcgrttinode : public trttinode {
  public:
    /// `LOC_CREFERENCE` to the type's full or initialisation RTTI.
    void generate_code() override;
};

/// Installs the load code-generator node classes.
void ncgld_init();

} // namespace kqc
