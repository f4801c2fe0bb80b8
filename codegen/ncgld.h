// Code generators of loads (the location of a symbol), assignments (a store of any value into
// any location, managed values through their reference-count helpers), array constructors (an
// open array or array of const built in a temp) and RTTI references.
#pragma once

#include <optional>

#include "codegen/cgbase.h"
#include "nodes/nld.h"

namespace kqc {

class TAsmList;

class tcgloadnode : public tloadnode {
  public:
    /// The location of the loaded symbol: a variable's memory or register, a parameter passed
    /// by address through its pointer, a method pointer built in a temp, a routine's or label's
    /// address, a resource string, an absolute variable.
    void generate_code() override;
    /// The node's reference becomes the symbol's global-offset-table entry.
    void make_got_reference();

  private:
    /// A global: through its indirect-symbol register or DLL pointer, the thread-variable
    /// relocation, its register or its symbol.
    void load_static_variable(TAsmList& list);
    /// A local or parameter, of this routine or (through `left`, the frame pointer) an
    /// enclosing one; a parameter passed by address through its pointer.
    void load_local_variable(TAsmList& list);
    /// Code address and self of the method of `left` in a new 8-byte temp.
    void load_method_pointer(TAsmList& list);
    /// The self of the method pointer in a register: `left`'s address for an object, its
    /// value otherwise.
    TRegister load_method_self(TAsmList& list);
    /// The routine's symbol, or its indirect-symbol register for an external routine.
    void load_routine_address(TAsmList& list);
    void load_resource_string();
    void load_absolute_variable();
};

class tcgassignmentnode : public tassignmentnode {
  public:
    /// Stores the right side into the left side, both generated in the order that needs fewer
    /// registers; managed values get their reference counts adjusted.
    void generate_code() override;

  private:
    /// Both sides in the order that needs fewer registers; false after a code-generation
    /// error. `moved_source` receives the place a counted source was taken out of.
    bool generate_sides(TAsmList& list, std::optional<tlocation>& moved_source);
    /// The right side, a counted one taken out of its place.
    bool generate_source(TAsmList& list, std::optional<tlocation>& moved_source);
    /// Increments the right side's counts and moves it to a register or temp of its own.
    void take_counted_source(TAsmList& list, std::optional<tlocation>& moved_source);
    /// The left side, a counted one decremented.
    bool generate_destination(TAsmList& list);
    /// A shortstring destination: an empty string or a single character.
    void store_shortstring(TAsmList& list);
    /// The right side's location stored into the left side's, by the source's kind.
    void store_value(TAsmList& list);
    /// 1 on the true label, 0 on the false label.
    void store_jump(TAsmList& list);
    void store_flags(TAsmList& list);
    void store_reference(TAsmList& list);
    void store_fpu_register(TAsmList& list);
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
