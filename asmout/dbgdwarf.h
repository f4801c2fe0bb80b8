// The DWARF debug-information writer, versions 2 and 3: debugging entries with an abbreviation
// each, the entries of symbols, routines and every kind of type, the compilation unit of a
// module, and the line-number program with the directory and file tables of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "asmout/dbgbase.h"

namespace kqc {

class tdef;
class tsym;
class tprocdef;
class tobjectdef;
class tinputfile;
class TSymtable;
class TAsmSymbol;

// ---------------------------------------------------------------------------------------------
// The standard's numbers this writer uses

enum tdwarf_tag : uint16_t {
    DW_TAG_array_type = 0x01,
    DW_TAG_class_type = 0x02,
    DW_TAG_enumeration_type = 0x04,
    DW_TAG_formal_parameter = 0x05,
    DW_TAG_member = 0x0d,
    DW_TAG_pointer_type = 0x0f,
    DW_TAG_compile_unit = 0x11,
    DW_TAG_structure_type = 0x13,
    DW_TAG_subroutine_type = 0x15,
    DW_TAG_typedef = 0x16,
    DW_TAG_variant = 0x19,
    DW_TAG_inheritance = 0x1c,
    DW_TAG_set_type = 0x20,
    DW_TAG_subrange_type = 0x21,
    DW_TAG_base_type = 0x24,
    DW_TAG_constant = 0x27,
    DW_TAG_enumerator = 0x28,
    DW_TAG_file_type = 0x29,
    DW_TAG_subprogram = 0x2e,
    DW_TAG_variant_part = 0x33,
    DW_TAG_variable = 0x34,
    DW_TAG_interface_type = 0x38,
    DW_TAG_unspecified_type = 0x3b,
};

enum tdwarf_attribute : uint16_t {
    DW_AT_location = 0x02,
    DW_AT_name = 0x03,
    DW_AT_byte_size = 0x0b,
    DW_AT_stmt_list = 0x10,
    DW_AT_low_pc = 0x11,
    DW_AT_high_pc = 0x12,
    DW_AT_language = 0x13,
    DW_AT_discr = 0x15,
    DW_AT_discr_value = 0x16,
    DW_AT_comp_dir = 0x1b,
    DW_AT_const_value = 0x1c,
    DW_AT_lower_bound = 0x22,
    DW_AT_producer = 0x25,
    DW_AT_prototyped = 0x27,
    DW_AT_stride_size = 0x2e, ///< DW_AT_bit_stride in version 3, same number
    DW_AT_upper_bound = 0x2f,
    DW_AT_accessibility = 0x32,
    DW_AT_data_member_location = 0x38,
    DW_AT_encoding = 0x3e,
    DW_AT_external = 0x3f,
    DW_AT_identifier_case = 0x42,
    DW_AT_type = 0x49,
};

enum tdwarf_form : uint8_t {
    DW_FORM_addr = 0x01,
    DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06,
    DW_FORM_data8 = 0x07,
    DW_FORM_string = 0x08,
    DW_FORM_block1 = 0x0a,
    DW_FORM_data1 = 0x0b,
    DW_FORM_flag = 0x0c,
    DW_FORM_sdata = 0x0d,
    DW_FORM_udata = 0x0f,
    DW_FORM_ref_addr = 0x10,
};

enum tdwarf_encoding : uint8_t {
    DW_ATE_boolean = 2,
    DW_ATE_float = 4,
    DW_ATE_signed = 5,
    DW_ATE_unsigned = 7,
    DW_ATE_unsigned_char = 8,
};

enum tdwarf_location_op : uint8_t {
    DW_OP_addr = 0x03,
    DW_OP_deref = 0x06,
    DW_OP_plus_uconst = 0x23,
    DW_OP_breg0 = 0x70,
    DW_OP_regx = 0x90,
};

constexpr uint8_t DW_LANG_Pascal83 = 9;
constexpr uint8_t DW_ID_case_insensitive = 3;
constexpr uint8_t DW_ACCESS_public = 1;

enum tdwarf_line_op : uint8_t {
    DW_LNS_copy = 1,
    DW_LNS_advance_pc = 2,
    DW_LNS_advance_line = 3,
    DW_LNS_set_file = 4,
    DW_LNS_set_column = 5,
    DW_LNS_set_prologue_end = 10,
};
enum tdwarf_line_extended_op : uint8_t { DW_LNE_end_sequence = 1, DW_LNE_set_address = 2 };

// ---------------------------------------------------------------------------------------------
// Attribute lists

/// The value of an attribute: an integer, a 64-bit integer, a flag, a character or a string
/// (which carries its own terminating zero).
using tdwarf_value = std::variant<int32_t, int64_t, uint64_t, bool, char, std::string>;

/// One (attribute, form, value) triple of an entry.
struct tdwarf_attr {
    int32_t attribute;
    int32_t form;
    tdwarf_value value;
};
using tdwarf_attrs = std::vector<tdwarf_attr>;

/// `DW_AT_name` with `DW_FORM_string`: `name` and a zero byte.
tdwarf_attr dwarf_name_attr(const std::string& name);

// ---------------------------------------------------------------------------------------------
// The line tables

/// A source file of the line tables: its name, its directory's index and its file number.
struct TFileIndexItem {
    std::string name;
    int32_t dirindex;
    int32_t filenr;
};

/// A directory of the line tables with the files registered in it.
struct TDirIndexItem {
    std::string name;
    int32_t index;
    std::vector<TFileIndexItem> files;
    std::unordered_map<std::string, size_t> file_by_name;
};

// ---------------------------------------------------------------------------------------------
// The writer

/// Describes a module as DWARF data in its `al_dwarf_info`, `al_dwarf_abbrev` and
/// `al_dwarf_line` lists; 32-bit DWARF, address size 4. Offsets and sizes are left to the
/// assembler as labels and label differences.
class TDebugInfoDwarf : public TDebugInfo {
  public:
    /// The directory table holds "." as index 0.
    TDebugInfoDwarf();

    void insert_debug_info() override;
    void insert_module_info() override;
    void insert_line_info(TAsmList& list) override;
    /// Nothing: a linked program needs no references to keep DWARF data.
    void reference_sections(TAsmList& list) override { (void)list; }
    /// `append_def`; the list is not used.
    void insert_def(TAsmList& list, tdef* def) override;
    /// The entries of the used, not deleted definitions of `symtable`, framed by comments for
    /// unit-level tables; the list is not used.
    void write_symtable_defs(TAsmList& list, TSymtable* symtable) override;

    // Entries -------------------------------------------------------------------------------

    /// Starts an entry with a new abbreviation (the next code) declaring `attrs`, whose values go
    /// to the entry. A value of the wrong kind for its form is an internal error (200602143-6,
    /// 200601284/5, 200601264, 200602141); an unknown form is 200601263. The bytes of a
    /// `DW_FORM_block1` value follow in `al_dwarf_info` from the caller.
    void append_entry(int32_t tag, bool has_children, const tdwarf_attrs& attrs);
    /// Adds `attribute` as `DW_FORM_addr`: the address of `label`.
    void append_label_attr(int32_t attribute, TAsmSymbol* label);
    /// Adds `attribute` as `DW_FORM_ref_addr`: the address of another entry's label.
    void append_labelref_attr(int32_t attribute, TAsmSymbol* label);
    /// Adds `attribute` as `DW_FORM_data4`: the address of a label in another debug section.
    void append_datapointer_attr(int32_t attribute, TAsmSymbol* label);
    /// Ends the attribute declarations of the current abbreviation.
    void finish_entry();
    /// Ends a chain of child entries.
    void finish_children();

    // Types ---------------------------------------------------------------------------------

    /// The label of the entry of `def`, made on first use: the unit's exported "DBG" symbol for
    /// a type an earlier module of the run exported (then counted as written), a new global
    /// "DBG" symbol for a named type of the unit being compiled's interface, else a new local
    /// data label. A definition first referenced here joins the pending definitions.
    TAsmSymbol* def_label(tdef* def);
    /// Writes the entry of `def` at its label once; a generic definition only counts as written.
    /// Internal error 200601281 for a kind without an entry.
    void append_def(tdef* def);
    /// Writes every pending definition, and those they reference, until none is left.
    void write_pending_defs();

    virtual void append_ord_def(tdef* def);
    virtual void append_float_def(tdef* def);
    virtual void append_file_def(tdef* def) { (void)def; }
    virtual void append_enum_def(tdef* def);
    virtual void append_array_def(tdef* def);
    virtual void append_record_def(tdef* def);
    /// Abstract here.
    virtual void append_object_def(tdef* def);
    virtual void append_pointer_def(tdef* def);
    virtual void append_string_def(tdef* def);
    virtual void append_procvar_def(tdef* def);
    /// Abstract here.
    virtual void append_variant_def(tdef* def);
    /// Abstract here.
    virtual void append_set_def(tdef* def);
    virtual void append_formal_def(tdef* def) { (void)def; }
    /// Abstract here.
    virtual void append_undefined_def(tdef* def);

    // Symbols -------------------------------------------------------------------------------

    /// The entry of `sym` unless it is written already; marks it written. Internal error
    /// 200601242 (after printing the kind's number) for a kind without an entry.
    void insert_sym(tsym* sym);
    /// `insert_sym` for every symbol of `symtable` neither hidden nor written, framed by
    /// comments for unit-level tables.
    void write_symtable_syms(TSymtable* symtable);
    /// One member of a record or object type: a field's entry, a method's routines.
    void insert_field_callback(tsym* sym);

    virtual void append_procdef(tprocdef* pd);
    virtual void append_var_sym(tsym* sym);
    virtual void append_field_sym(tsym* sym);
    virtual void append_unit_sym(tsym* sym) { (void)sym; }
    virtual void append_const_sym(tsym* sym);
    virtual void append_type_sym(tsym* sym);
    virtual void append_label_sym(tsym* sym) { (void)sym; }
    virtual void append_absolute_sym(tsym* sym);
    virtual void append_property_sym(tsym* sym) { (void)sym; }
    virtual void append_procsym(tsym* sym);
    /// The name written for `sym`: its upper-case key.
    virtual std::string symbol_name(tsym* sym);
    /// 2 or 3; abstract here.
    virtual int32_t dwarf_version();

    // Lines ---------------------------------------------------------------------------------

    /// The file number of `file`, registering its directory (its path, "." when empty) and its
    /// name on first use. Numbers count from 1 and hold for the whole run.
    int32_t get_file_index(tinputfile* file);

    /// The last abbreviation code given out in the current module.
    int32_t abbrev_count = 0;
    /// Every definition labelled during the current module; not owning.
    std::vector<tdef*> labelled_defs;
    /// Definitions referenced but not yet written; not owning.
    std::vector<tdef*> pending_defs;
    /// The directories in insertion order; index 0 is ".".
    std::vector<std::unique_ptr<TDirIndexItem>> dirs;
    std::unordered_map<std::string, TDirIndexItem*> dir_by_name;
    /// The last file number given out.
    int32_t file_count = 0;
    /// The line programs of the module's routines until `insert_module_info` takes them.
    std::unique_ptr<TAsmList> line_program;
    /// The system unit's "TVARDATA" record; nil when the system unit has none.
    tdef* variant_record_def = nullptr;

  protected:
    TAsmList& info();
    TAsmList& abbrev();
    /// A name attribute for `def`'s type symbol into `attrs` when it has one.
    void add_type_name(tdwarf_attrs& attrs, tdef* def);
    /// A `DW_AT_type` reference to `def`.
    void append_type_attr(tdef* def) { append_labelref_attr(DW_AT_type, def_label(def)); }
    /// A `DW_TAG_member` `name` at `offset` of type `label`.
    void append_member(const std::string& name, int64_t offset, TAsmSymbol* label);
    /// `DW_TAG_inheritance` of `parent`: public at offset 0 unless `bare`.
    void append_inheritance(tdef* parent, bool bare);
    /// The member walk over the fields of a record or object type.
    void append_members(TSymtable* fields);
    /// The "ShortString" and "LongString" structures with their character array.
    void append_string_structure(const std::string& name, int64_t size, int64_t data_offset,
                                 tdef* length_type, int64_t low, int64_t high,
                                 tdef* index_type);
};

/// Version 2: structures for files, base types for sets and untyped parameters, classes as
/// pointers to their structure, upper-case names.
class TDebugInfoDwarf2 : public TDebugInfoDwarf {
  public:
    void append_file_def(tdef* def) override;
    void append_object_def(tdef* def) override;
    void append_variant_def(tdef* def) override;
    void append_set_def(tdef* def) override;
    void append_formal_def(tdef* def) override;
    void append_undefined_def(tdef* def) override;
    int32_t dwarf_version() override { return 2; }
};

/// Version 3: file, set, class, interface and unspecified types, a variant part for Variant,
/// names as declared.
class TDebugInfoDwarf3 : public TDebugInfoDwarf {
  public:
    void append_file_def(tdef* def) override;
    void append_object_def(tdef* def) override;
    void append_variant_def(tdef* def) override;
    void append_set_def(tdef* def) override;
    void append_formal_def(tdef* def) override;
    void append_undefined_def(tdef* def) override;
    /// The name as declared.
    std::string symbol_name(tsym* sym) override;
    int32_t dwarf_version() override { return 3; }
};

/// Unit start-up: registers (`dbg_dwarf2`, "DWARF2") with `TDebugInfoDwarf2` and (`dbg_dwarf3`,
/// "DWARF3") with `TDebugInfoDwarf3`.
void dbgdwarf_init();

} // namespace kqc
