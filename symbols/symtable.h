// Symbol tables of every kind (records, objects, routine locals and parameters, unit interfaces
// and implementations, `with` views, macros) with their duplicate rules, KQU reading and writing
// and the record layout engine; lookup along the table stack, the end-of-scope checks, the
// printable type names of mismatch errors and the built-in macro routines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "symbols/symbase.h"
#include "symbols/symconst.h"
#include "symbols/symsym.h"
#include "symbols/symtype.h"

namespace kqc {

// The symbol classes come from symsym.h (the macros that infra reads among them); definitions
// and modules are only named here.
class tdef;
class tobjectdef;
class tprocdef;
class tmodule;

// ---------------------------------------------------------------------------------------------
// Stored tables

/// A table that can be written to and read from a KQU file.
class tstoredsymtable : public TSymtable {
  public:
    using TSymtable::TSymtable;

    /// Found in this table: error 5002 (and hint 5003), the key is rewritten, true.
    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override;

    /// Reads the definitions (entries 248..249) and symbols (250..251). A missing frame entry or
    /// the end of the file is fatal 10014, an unknown entry number fatal 10016.
    virtual void load_from_file(Tcompilerkqufile& file);
    /// Writes the definitions not marked deleted, then the symbols, each framed by its count.
    virtual void write_to_file(Tcompilerkqufile& file);
    /// Deref items of every live definition, then of every symbol.
    virtual void build_deref();
    /// Implementation-only deref items of every live definition.
    virtual void build_deref_impl();
    /// Type symbols first, then live definitions, then the other symbols.
    virtual void resolve_deref();
    virtual void resolve_deref_impl();
    /// `reset` of every live definition.
    virtual void reset_defs();

    // End-of-scope walks, in table order.

    /// Unsolved forward routines (5005) and forward object types (5022).
    void check_forwards();
    /// Labels not defined: error 5015 when used, warning 5014 otherwise.
    void check_labels();
    /// Only the labels used but not defined (5015): a goto to one has no target to compile.
    void check_used_labels();
    /// Unused and assigned-but-unread symbols (messages 5024-5033, 5061); silent once an error
    /// has been counted.
    void report_unused();
    /// The unused-symbol messages for private members of the object types declared here.
    void report_unused_private();
    /// Drops the overloads that procedure symbols took from other tables.
    void remove_foreign_overloads();
    /// Does a variable here (other than a class) need initialisation and finalisation?
    bool needs_init_final();

    bool init_final_found = false;

  protected:
    /// Writes the framed definitions and symbols in the current entry kind.
    void write_defs_and_syms(Tcompilerkqufile& file);

  private:
    void load_defs(Tcompilerkqufile& file);
    void load_syms(Tcompilerkqufile& file);
    /// The unused messages for one symbol.
    void report_unused_sym(tsym* sym);
};

/// What the layout engine needs to know of one field.
struct tfieldshape {
    int32_t size = 0;      ///< bytes
    int32_t alignment = 0; ///< the type's alignment; 0: from the size
    bool is_ordinal = false;
    int64_t packed_bit_size = 0; ///< ordinal types only
    bool is_array = false;
    tdef* def = nullptr; ///< named by warning 5034; may be nil
};

/// Field tables of records and object types, with the layout engine.
class tabstractrecordsymtable : public tstoredsymtable {
  public:
    /// `packing`: n > 0 at most n bytes; 0 the settings' record maximum; -1 C; -2 bit packed.
    tabstractrecordsymtable(const std::string& name, int32_t packing);

    /// An enumeration goes to the table that holds the record type, the rest here.
    void insert_def(TDefEntry* def) override;
    /// The inherited write, in sub entries.
    void write_to_file(Tcompilerkqufile& file) override;

    /// Files `sym` with the duplicate check, then lays it out.
    void add_field(tfieldvarsym* sym);
    /// Lays out `sym` (filed here, not laid out yet: internal errors 200602031, 200602032).
    void insert_field(tfieldvarsym* sym);
    /// Places a field of that shape after the fields so far; its byte offset (bit offset when
    /// bit packed). A record growing past 2147483647 is error 5040 and pinned at that size.
    int32_t place_field(const tfieldshape& field);
    /// Rounds `data_size` up to the padding alignment, fixed on the first call.
    void pad_to_alignment();
    void set_data_size(int32_t n);
    bool is_bitpacked() const { return packing == bit_packing; }

    static constexpr int8_t c_packing = -1;
    static constexpr int8_t bit_packing = -2;

    int8_t packing;
    int8_t record_alignment = 1;
    int8_t field_alignment;
    int8_t padding_alignment = 1;
    int32_t data_size = 0;
    int32_t data_bit_size = 0;
};

/// The fields of a record type (and of its variant parts).
class trecordsymtable : public tabstractrecordsymtable {
  public:
    explicit trecordsymtable(int32_t packing);

    /// Moves the fields and definitions of `variant` into this table at `offset` bytes; the
    /// caller sets the record's size afterwards.
    void merge_fields(trecordsymtable* variant, int32_t offset);
};

/// The members of an object type; `def_owner` is the object definition.
class tObjectSymtable : public tabstractrecordsymtable {
  public:
    tObjectSymtable(tobjectdef* def, const std::string& name, int32_t packing);

    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override;
};

/// Locals and parameters of a routine; `def_owner` is the routine definition.
class tabstractlocalsymtable : public tstoredsymtable {
  public:
    /// An unnamed table of `kind` for the routine `procdef_owner` at `routine_level`.
    tabstractlocalsymtable(TSymtabletype kind, tdef* procdef_owner, uint8_t routine_level);
    /// The inherited write, in sub entries.
    void write_to_file(Tcompilerkqufile& file) override;
};

class tlocalsymtable : public tabstractlocalsymtable {
  public:
    tlocalsymtable(tdef* procdef, uint8_t level);
    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override;
};

class tparasymtable : public tabstractlocalsymtable {
  public:
    tparasymtable(tdef* procdef, uint8_t level);
    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override;
};

/// The interface or implementation table of a module.
class tabstractuniTSymtable : public tstoredsymtable {
  public:
    tabstractuniTSymtable(const std::string& name, uint16_t module_id);
    /// The global or static table of `current_module`.
    bool is_current_unit() const override;
};

class tglobalsymtable : public tabstractuniTSymtable {
  public:
    tglobalsymtable(const std::string& name, uint16_t module_id);
    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override;
    /// The inherited load, then `resolve_deref`.
    void load_from_file(Tcompilerkqufile& file) override;
    void write_to_file(Tcompilerkqufile& file) override;
};

class tstaticsymtable : public tabstractuniTSymtable {
  public:
    tstaticsymtable(const std::string& name, uint16_t module_id);
    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override;
    /// The inherited load, then `resolve_deref`.
    void load_from_file(Tcompilerkqufile& file) override;
    void write_to_file(Tcompilerkqufile& file) override;
};

/// The members of a record or object seen through a `with` statement. It borrows the
/// definition's symbol list and owns only the node that computes the record reference (a tree
/// node; nil allowed).
class twithsymtable : public TSymtable {
  public:
    twithsymtable(tdef* def, TFPHashObjectList* symbols, TObject* ref_node);
    ~twithsymtable() override;

    /// Nothing: the symbols belong to the record or object.
    void clear() override;
    /// Internal error 200602046: nothing is declared in a `with` table.
    void insert_def(TDefEntry* def) override;

    std::unique_ptr<TObject> with_ref_node;
};

/// The table of an exception handler's variable.
class tstt_excepTSymtable : public TSymtable {
  public:
    tstt_excepTSymtable();
};

/// A table of macros: a module's exported or local macros, or the predefined ones.
class tmacrosymtable : public tstoredsymtable {
  public:
    explicit tmacrosymtable(bool exported);
};

// ---------------------------------------------------------------------------------------------
// Globals and start-up

/// The tables open for name lookup, innermost on top; the parsers own it.
extern TSymtablestack* symtable_stack;
/// The macro tables, `predefined_macros` at the bottom; owned by this unit while no module is
/// being compiled.
extern TSymtablestack* macro_symtable_stack;
/// The interface table of the system unit.
extern TSymtable* system_unit_symtable;
/// The one error symbol and the one error type returned for what is not found.
extern tsym* error_sym;
extern tdef* error_def;
/// The macros of the whole run: the predefined symbols and those from -d and the
/// configuration file.
extern tmacrosymtable* predefined_macros;
/// Numbers the keys of reported duplicates.
extern int32_t duplicate_counter;

/// The interface or implementation table of a unit (or program).
inline bool is_unit_table(const TSymtable* table) {
    return table &&
           (table->table_type == globalsymtable || table->table_type == staticsymtable);
}
/// Calls `f` with each symbol of `table` in declaration order (none for nil).
template <typename F> void for_each_symbol(TSymtable* table, F f) {
    if (table == nullptr || !table->sym_list) return;
    for (int32_t i = 0; i < table->sym_list->count(); ++i)
        f(static_cast<tsym*>(table->sym_list->get(i)));
}

/// Sets up the globals above (and clears the class-table pointers of the symdef unit).
void symtable_init();
/// Frees what `symtable_init` created.
void symtable_done();

// ---------------------------------------------------------------------------------------------
// Duplicates

/// Error 5002 against `existing`, hint 5003 where it was declared; `key` becomes "dup" + counter
/// + key and `newsym` gets `sp_implicitrename`.
void report_duplicate_identifier(THashedIDString& key, tsym* newsym, tsym* existing);
/// Renames `sym` to "$hidden" + its name (so it is filed under "hidden" + name) and marks it
/// `sp_hidden`.
void hide_symbol(tsym* sym);

// ---------------------------------------------------------------------------------------------
// Lookup. Names are keys (upper case); on failure the symbol and table are nil.

/// The first accessible symbol of that name along `symtable_stack`; counts the use.
bool lookup_symbol(const std::string& name, tsym*& sym, TSymtable*& table);
/// The same where a type identifier is expected: field and parameter tables are searched only
/// for generics and specialisations, and fields and parameters are passed over.
bool lookup_type_symbol(const std::string& name, tsym*& sym, TSymtable*& table);
/// The module's interface table, then (for `current_module` only) its implementation table;
/// no accessibility test; counts the use.
bool lookup_symbol_in_module(tmodule* module, const std::string& name, tsym*& sym,
                             TSymtable*& table);
/// A member of `classh` or an ancestor accessible from `contextclassh` (the current class of
/// the test).
bool lookup_class_member(tobjectdef* classh, tobjectdef* contextclassh, const std::string& name,
                         tsym*& sym, TSymtable*& table);
/// The first member of that name in `classh` or an ancestor; no accessibility test.
tsym* lookup_symbol_in_class(tobjectdef* classh, const std::string& name);
/// The type symbol in `system_unit_symtable`; internal error 200501251 when there is none.
ttypesym* lookup_system_type(const std::string& name);
/// The macro in `current_module`'s local macro table, else along `macro_symtable_stack`; the
/// name is upper-cased first.
tmacro* lookup_macro(const std::string& name);
/// As `lookup_macro`, for a name that is already upper case (the scanner's identifiers), without
/// the copy.
tmacro* lookup_macro_upper(const std::string& upper_name);

/// The first message method (`po_msgint`) with that number in the class or an ancestor.
tprocdef* find_message_method_by_number(tobjectdef* classh, int32_t number, tprocsym*& sym,
                                        TSymtable*& table);
/// The first message method (`po_msgstr`) with that text in the class or an ancestor.
bool find_message_method_by_name(tobjectdef* classh, const std::string& text, tprocsym*& sym,
                                 TSymtable*& table);
/// The default property of the class or of its nearest ancestor that has one.
tpropertysym* find_default_property(tobjectdef* classh);
/// The best `:=` overload from `from` to `to` visible on `symtable_stack`; nil when none.
tprocdef* find_assignment_operator_overload(tdef* from, tdef* to);
/// Once per symbol: adds the accessible overloads of the ancestors' symbols of that name.
void add_inherited_overloads(tprocsym* sym);
/// One more use of `sym`, and of its unit when it is an interface symbol.
void count_symbol_use(tsym* sym);

// ---------------------------------------------------------------------------------------------
// Messages about types

/// The printable name of `def`, qualified by its unit when `other` prints the same.
std::string qualified_type_name(tdef* def, tdef* other);
/// Error 4001 unless either type is the error type.
void report_incompatible_types(tdef* got, tdef* expected);

// ---------------------------------------------------------------------------------------------
// Built-in macros. Names are upper-cased; an empty name is internal error 2004121201. A missing
// macro is created in `current_module`'s local macro table, or in `predefined_macros`.

/// Defines `name` (message 3101 when it was not yet defined).
void define_builtin_macro(const std::string& name);
/// Defines `name` with the text `value` (message 3103); it stops being a compiler variable.
void set_builtin_macro(const std::string& name, const std::string& value);
/// As `set_builtin_macro`, and marks the macro as a compiler variable.
void set_builtin_compiler_var(const std::string& name, const std::string& value);
/// Undefines `name` (message 3102 when it was defined); nothing when it does not exist.
void undefine_builtin_macro(const std::string& name);

} // namespace kqc
