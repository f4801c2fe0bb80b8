// Code generation of designators: the VMT address of a class, an enclosing routine's frame
// pointer, address-of, dereference, field access, the with statement and indexing with its range
// checks. Most of them emit no more than a base-register load and leave a reference or a bit
// field in the node's location for the consumer to read or write.
#pragma once

#include <cstdint>

#include "codegen/cgbase.h"
#include "nodes/nmem.h"

namespace kqc {

class tcgloadvmtaddrnode : public tloadvmtaddrnode {
  public:
    /// An address register holding the VMT.
    void generate_code() override;
};

class tcgloadparentfpnode : public tloadparentfpnode {
  public:
    /// An address register holding the frame pointer of `parentpd`, found through the chain of
    /// "parentfp" parameters.
    void generate_code() override;
};

class tcgaddrnode : public taddrnode {
  public:
    /// An address register holding the operand's address.
    void generate_code() override;
};

class tcgderefnode : public tderefnode {
  public:
    /// A reference based on the pointer value.
    void generate_code() override;
};

class tcgsubscriptnode : public tsubscriptnode {
  public:
    /// The operand's location moved to the field: a reference, or a bit field of a register or
    /// of bit-packed memory.
    void generate_code() override;
};

class tcgwithnode : public twithnode {
  public:
    /// The body.
    void generate_code() override;
};

class tcgvecnode : public tvecnode {
  public:
    /// A reference to the element, or a bit field of a bit-packed array.
    void generate_code() override;

    /// Adds the index register times `multiplier` to the reference.
    virtual void update_reference_reg_index(TRegister reg, int32_t multiplier);
    /// Turns the reference into a bit field whose bit-index register selects the element.
    virtual void update_reference_bitpacked_index(TRegister reg, int32_t elementbits);
    /// Nothing.
    virtual void extra_hook_1();
    /// Nothing.
    virtual void extra_hook_2();

  private:
    /// Bits of one element of a bit-packed array, else bytes of one element.
    int32_t index_multiplier();
    /// Whether elements of `elementbits` bits of a bit-packed array are reached by byte offsets.
    bool indexes_whole_bytes(int32_t elementbits);
    void range_check_index();
    /// -Cr on a short string: the index lies from 0 (the length byte) to the declared length.
    void range_check_short_string_index();
    /// The index, loaded into a register when it is not in one.
    TRegister index_in_register();
    /// Range error unless 0 <= index <= the value at `high` (when given) or else `bound`.
    void check_index_up_to(TRegister index, const tlocation* high, int32_t bound);
    /// The hidden High parameter of the open array or string indexed, generated.
    tnode* generate_high_of_left();
    void generate_constant_index(int32_t bytemultiplier, TCgSize& newsize);
    void generate_variable_index(int32_t multiplier);
};

/// Installs the classes of this unit into the memory node classes and the parent frame pointer
/// class.
void ncgmem_init();

} // namespace kqc
