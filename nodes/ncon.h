// Constant values in the tree: ordinal (integers, chars, booleans, enumeration values, 64-bit),
// real, pointer, string (short, long, ansi, wide), set, nil, GUID and raw data constants, and the
// helpers that build constant nodes from values and constant symbols and read values back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infra/globals.h"
#include "infra/widestring.h"
#include "nodes/node.h"
#include "symbols/kqu.h"

namespace kqc {

class TAsmSymbol;
class tconstsym;
class tenumsym;
class tdynamicarray;

/// The kind of a string constant.
enum tconststringtype : uint8_t {
    cst_conststring,
    cst_shortstring,
    cst_longstring,
    cst_ansistring,
    cst_widestring,
};
constexpr unsigned tconststringtype_count = 5;
static_assert(cst_widestring + 1 == tconststringtype_count);

/// An ordinal constant; an unsigned 64-bit value is held in the same 64 bits.
class tordconstnode : public tnode {
  public:
    /// With `rangecheck` the type check tests the value against the type.
    static tordconstnode* create(int64_t value, tdef* def, bool rangecheck);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    tdef* typedef_ = nullptr;
    tderef typedef_deref;
    int64_t value = 0;
    /// Not stored: a loaded constant is not checked again.
    bool rangecheck = false;
};

/// A real constant (a double: the widest real type of the targets).
class trealconstnode : public tnode {
  public:
    static trealconstnode* create(double value, tdef* def);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    tdef* typedef_ = nullptr;
    tderef typedef_deref;
    double value_real = 0;
    /// The value's data symbol; nil until code generation.
    TAsmSymbol* lab_real = nullptr;
};

/// A pointer constant.
class tpointerconstnode : public tnode {
  public:
    static tpointerconstnode* create(uint32_t value, tdef* def);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tdef* typedef_ = nullptr;
    tderef typedef_deref;
    uint32_t value = 0;
};

/// A string constant: `len` bytes in `value_str`, or for `cst_widestring` the wide string
/// `value_ws`.
class tstringconstnode : public tnode {
  public:
    /// A copy of the characters, `cst_conststring`.
    static tstringconstnode* create(const std::string& s);
    /// A copy of the wide string, `cst_widestring`.
    static tstringconstnode* create_wide(const _tcompilerwidestring* ws);
    /// Takes over `buffer` (its length is `len`), `cst_conststring`.
    static tstringconstnode* create_from_buffer(std::string buffer);
    /// Frees the wide string.
    ~tstringconstnode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    std::string value_str;
    /// Owned; only with `cst_widestring`.
    pcompilerwidestring value_ws = nullptr;
    /// Characters.
    int32_t len = 0;
    TAsmSymbol* lab_str = nullptr;
    tconststringtype cst_type = cst_conststring;
};

/// A set constant; `left` stays empty.
class tsetconstnode : public tunarynode {
  public:
    /// Copies the 32 bytes when `value` is given.
    static tsetconstnode* create(const tkqunormalset* value, tdef* def);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tdef* typedef_ = nullptr;
    tderef typedef_deref;
    /// Element n in bit n mod 8 of byte n div 8; nil only before its creator stores it.
    std::unique_ptr<tkqunormalset> value_set;
    TAsmSymbol* lab_set = nullptr;
};

/// nil.
class tnilnode : public tnode {
  public:
    static tnilnode* create();

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// A GUID constant.
class tguidconstnode : public tnode {
  public:
    static tguidconstnode* create(const tguid& guid);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tguid value{};
};

/// Raw data; only the code generator's class is installed.
class tdataconstnode : public tnode {
  public:
    /// An empty buffer growing in 128-byte blocks.
    static tdataconstnode* create();
    ~tdataconstnode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    /// Appends `count` bytes.
    void append(const void* bytes, int32_t count);
    /// The largest alignment becomes `n` when larger; pads with zero bytes to a multiple of n.
    void align(uint16_t n);

    std::unique_ptr<tdynamicarray> data;
    uint16_t maxalign = 0;
};

/// An ordinal constant with range check of the smallest predefined integer type holding
/// `value`.
tordconstnode* new_int_const_node(int64_t value);
/// A LongInt constant whose value the type check tests against LongInt's range (a value
/// out of it is reported, not cut to 32 bits).
tordconstnode* longint_const(int64_t value);
/// A pointer constant of the untyped pointer type.
tpointerconstnode* pointer_const(uint32_t value);
/// The constant of an enumeration member, with range check.
tordconstnode* new_enum_const_node(tenumsym* sym);
/// The value of an ordinal constant; 4007 for another constant, 4052 for a node that is not
/// constant; 0 then.
int64_t get_const_int64(tnode* p);
/// A load of a resource string.
bool is_resourcestring_load(tnode* p);
/// A set constant without elements.
bool is_empty_set_node(tnode* p);
/// The constant node of a constant symbol; internal error 200205103 for a kind without one.
tnode* const_symbol_to_node(tconstsym* sym);
/// Converts the string constant to the string type `def` (internal error 200510011 otherwise).
void change_string_const_type(tstringconstnode* p, tdef* def);

/// Sets the constant node classes (not that of data constants).
void constnode_unit_init();

} // namespace kqc
