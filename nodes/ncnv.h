// The type-conversion node with its type check (match level and conversion kind from the type
// comparison, the rules of explicit and implicit casts), its folding of constant operands, one
// type-check routine and one first pass per conversion kind, the dispatch of code generation per
// kind, and the class-test nodes `is` and `as`.
#pragma once

#include <array>
#include <string_view>

#include "nodes/node.h"
#include "symbols/symconst.h"

namespace kqc {

/// The names of the conversion kinds, as the tree dump prints them.
inline constexpr auto tconverttype_names = std::to_array<std::string_view>({
    "tc_none",
    "tc_equal",
    "tc_not_possible",
    "tc_string_2_string",
    "tc_char_2_string",
    "tc_char_2_chararray",
    "tc_pchar_2_string",
    "tc_cchar_2_pchar",
    "tc_cstring_2_pchar",
    "tc_cstring_2_int",
    "tc_ansistring_2_pchar",
    "tc_string_2_chararray",
    "tc_chararray_2_string",
    "tc_array_2_pointer",
    "tc_pointer_2_array",
    "tc_int_2_int",
    "tc_int_2_bool",
    "tc_bool_2_bool",
    "tc_bool_2_int",
    "tc_real_2_real",
    "tc_int_2_real",
    "tc_real_2_currency",
    "tc_proc_2_procvar",
    "tc_arrayconstructor_2_set",
    "tc_load_smallset",
    "tc_cord_2_pointer",
    "tc_intf_2_string",
    "tc_intf_2_guid",
    "tc_class_2_intf",
    "tc_char_2_char",
    "tc_normal_2_smallset",
    "tc_dynarray_2_openarray",
    "tc_pwchar_2_string",
    "tc_variant_2_dynarray",
    "tc_dynarray_2_variant",
    "tc_variant_2_enum",
    "tc_enum_2_variant",
    "tc_interface_2_variant",
    "tc_variant_2_interface",
    "tc_array_2_dynarray",
});
static_assert(tconverttype_names.size() == tconverttype_count);

/// A change of type of the operand `left` to `totypedef`. Flags that matter: `nf_explicit` (a
/// cast written by the user), `nf_internal` (made by the compiler, never refused), `nf_absolute`,
/// `nf_load_procvar`, `nf_typedaddr`, `nf_is_currency`, `nf_no_checkpointer`.
class ttypeconvnode : public tunarynode {
  public:
    /// Kind `tc_none`; the node takes the operand's position. Internal error 200103281 for a nil
    /// type.
    static ttypeconvnode* create(tnode* node, tdef* def);
    /// With `nf_explicit`.
    static ttypeconvnode* create_explicit(tnode* node, tdef* def);
    /// With `nf_explicit` and `nf_internal`.
    static ttypeconvnode* create_internal(tnode* node, tdef* def);
    /// Target void, kind `tc_proc_2_procvar`; the type check builds the procedure type.
    static ttypeconvnode* create_proc_to_procvar(tnode* node);

    /// Stored: the target type's deref, then the conversion kind (a byte).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* simplify() override;
    /// Passes the mark on to the operand.
    void mark_written() override;
    /// The unary parts and the conversion kinds (not the target types).
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    /// The common line, then ", convtype = " and the kind's name.
    void print_info(std::ostream& out) const override;

    // First-pass operations, one per distinct behaviour (reached through the first-pass table).
    virtual tnode* first_int_to_int();
    virtual tnode* first_cstring_to_pchar();
    virtual tnode* first_cstring_to_int();
    virtual tnode* first_string_to_chararray();
    virtual tnode* first_char_to_string();
    virtual tnode* first_nothing();
    virtual tnode* first_array_to_pointer();
    virtual tnode* first_int_to_real();
    virtual tnode* first_real_to_real();
    virtual tnode* first_pointer_to_array();
    virtual tnode* first_cchar_to_pchar();
    virtual tnode* first_bool_to_int();
    virtual tnode* first_int_to_bool();
    virtual tnode* first_bool_to_bool();
    virtual tnode* first_proc_to_procvar();
    virtual tnode* first_load_smallset();
    virtual tnode* first_cord_to_pointer();
    virtual tnode* first_ansistring_to_pchar();
    virtual tnode* first_arrayconstructor_to_set();
    virtual tnode* first_class_to_intf();
    virtual tnode* first_char_to_char();

    // Dispatchers of code generation (reached through the code-generation table); each calls
    // its abstract counterpart below.
    virtual void call_generate_int_to_int();
    virtual void call_generate_abstract1();
    virtual void call_generate_cstring_to_pchar();
    virtual void call_generate_cstring_to_int();
    virtual void call_generate_string_to_chararray();
    virtual void call_generate_array_to_pointer();
    virtual void call_generate_pointer_to_array();
    virtual void call_generate_abstract2();
    virtual void call_generate_char_to_string();
    virtual void call_generate_int_to_real();
    virtual void call_generate_real_to_real();
    virtual void call_generate_cord_to_pointer();
    virtual void call_generate_proc_to_procvar();
    virtual void call_generate_bool_to_int();
    virtual void call_generate_int_to_bool();
    virtual void call_generate_bool_to_bool();
    virtual void call_generate_abstract3();
    virtual void call_generate_ansistring_to_pchar();
    virtual void call_generate_class_to_intf();
    virtual void call_generate_char_to_char();
    virtual void call_generate_nothing();

    // Code generation per kind; the code generator's class implements them (abstract here).
    virtual void generate_int_to_int();
    virtual void generate_abstract1();
    virtual void generate_cstring_to_pchar();
    virtual void generate_cstring_to_int();
    virtual void generate_string_to_chararray();
    virtual void generate_array_to_pointer();
    virtual void generate_pointer_to_array();
    virtual void generate_abstract2();
    virtual void generate_char_to_string();
    virtual void generate_int_to_real();
    virtual void generate_real_to_real();
    virtual void generate_cord_to_pointer();
    virtual void generate_proc_to_procvar();
    virtual void generate_bool_to_int();
    virtual void generate_int_to_bool();
    virtual void generate_bool_to_bool();
    virtual void generate_abstract3();
    virtual void generate_ansistring_to_pchar();
    virtual void generate_class_to_intf();
    virtual void generate_char_to_char();
    virtual void generate_nothing();

    /// Calls the code-generation table's entry for `kind`.
    void generate_code_by_kind(tconverttype kind);

    // Type checks per kind (reached through `typecheck_by_convtype`); each answers a
    // replacement, with the operand detached, or nil to keep the node.
    tnode* typecheck_string_to_string();
    tnode* typecheck_char_to_string();
    tnode* typecheck_char_to_chararray();
    tnode* typecheck_pchar_to_string();
    tnode* typecheck_cchar_to_pchar();
    tnode* typecheck_cstring_to_pchar();
    tnode* typecheck_cstring_to_int();
    tnode* typecheck_string_to_chararray();
    tnode* typecheck_chararray_to_string();
    tnode* typecheck_int_to_int();
    tnode* typecheck_real_to_real();
    tnode* typecheck_int_to_real();
    tnode* typecheck_real_to_currency();
    tnode* typecheck_proc_to_procvar();
    tnode* typecheck_arrayconstructor_to_set();
    tnode* typecheck_cord_to_pointer();
    tnode* typecheck_intf_to_guid();
    tnode* typecheck_char_to_char();
    tnode* typecheck_dynarray_to_openarray();
    tnode* typecheck_pwchar_to_string();
    tnode* typecheck_variant_to_dynarray();
    tnode* typecheck_dynarray_to_variant();
    tnode* typecheck_variant_to_enum();
    tnode* typecheck_enum_to_variant();
    tnode* typecheck_interface_to_variant();
    tnode* typecheck_variant_to_interface();
    tnode* typecheck_array_to_dynarray();

    /// Never nil once created.
    tdef* totypedef = nullptr;
    tderef totypedef_deref;
    /// `tc_none` until the type check decides.
    tconverttype convtype = tc_none;
};

/// `is`: `left` the instance, `right` the class reference or interface type.
class tisnode : public tbinarynode {
  public:
    static tisnode* create(tnode* instance, tnode* cls);

    tnode* first_pass() override;
    tnode* type_check() override;

  private:
    /// The helper call testing the instance for the interface type on the right; nil after an
    /// error.
    tnode* interface_test();
};

/// `as`: like `is`, with the helper call its first pass builds.
class tasnode : public tbinarynode {
  public:
    /// No call yet.
    static tasnode* create(tnode* instance, tnode* cls);
    ~tasnode() override;

    tnode* first_pass() override;
    tnode* type_check() override;
    /// Also a copy of the call.
    tnode* copy_node() const override;

    /// Owned; nil until the first pass builds it.
    tnode* call = nullptr;
};

/// Makes `p` of type `def`: type-checks it first when it has none (no change after an error);
/// retypes it when the types are equal (and it is no set of another set kind), else replaces it
/// by a type-checked conversion node.
void insert_type_conversion(tnode*& p, tdef* def);
/// The same with an internal conversion node.
void insert_internal_type_conversion(tnode*& p, tdef* def);
/// The per-kind type check of `p` for `kind`; nil for a kind without one.
tnode* typecheck_by_convtype(ttypeconvnode* p, tconverttype kind);
/// The first-pass operation of `kind`; internal error 200312081 for a kind without one.
tnode* firstpass_by_convtype(ttypeconvnode* p, tconverttype kind);
/// The cast leaves the operand's storage as it is.
bool typeconv_keeps_representation(ttypeconvnode* p);

/// Sets the conversion, `is` and `as` node classes.
void convnode_unit_init();

} // namespace kqc
