// Code generation of type conversions and of the `as` operator. Most conversions only
// reinterpret the operand's location (another size, an address for a value, a reference built
// on a pointer); a few emit a load or a short sequence. Integer-to-real and integer-to-Boolean
// are the target's.
#pragma once

#include "nodes/ncnv.h"

namespace kqc {

/// The code-generator class of type conversions.
class tcgtypeconvnode : public ttypeconvnode {
  public:
    /// The operand's code (except for the Boolean kinds, which run it themselves), then the
    /// operation of the conversion kind.
    void generate_code() override;

    /// Range check unless explicit; a new size in place, or the value in a register of it.
    void generate_int_to_int() override;
    /// The address of the constant's characters.
    void generate_cstring_to_pchar() override;
    /// Internal error 200510013.
    void generate_cstring_to_int() override;
    /// The operand as it is, when it is a char array.
    void generate_string_to_chararray() override;
    /// The address of the array.
    void generate_array_to_pointer() override;
    /// A reference built on the pointer.
    void generate_pointer_to_array() override;
    /// A 256-byte temporary holding the length byte and the char.
    void generate_char_to_string() override;
    /// Between the FPU and vector registers as the expected location asks.
    void generate_real_to_real() override;
    /// Internal error 47423985.
    void generate_cord_to_pointer() override;
    /// The routine's code address, or the method pointer as it is.
    void generate_proc_to_procvar() override;
    /// The Boolean's value in a register (or in place for an explicit same-size cast).
    void generate_bool_to_int() override;
    /// Jumps and flags pass through; otherwise the narrowing or widening rule.
    void generate_bool_to_bool() override;
    /// The characters' address; a nil string gives the empty C string.
    void generate_ansistring_to_pchar() override;
    /// The instance address plus the interface entry's offset; nil stays nil.
    void generate_class_to_intf() override;
    /// As between integers.
    void generate_char_to_char() override;
    /// The operand's location with the result's size; through memory between float and other
    /// representations.
    void generate_nothing() override;
};

/// The code-generator class of `as`.
class tcgasnode : public tasnode {
  public:
    /// The check call's code and result.
    void generate_code() override;
};

/// Installs both classes.
void ncgcnv_init();

} // namespace kqc
