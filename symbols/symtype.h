// The abstract bases of every symbol (`tsym`) and type definition (`tdef`), property access
// paths, the deref references that stand for pointers inside KQU files, and the KQU reader and
// writer with the typed operations for positions, derefs, GUIDs, constants and access paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infra/globals.h"
#include "infra/globtype.h"
#include "symbols/kqu.h"
#include "symbols/symbase.h"
#include "symbols/symconst.h"

namespace kqc {

class tsym;
class tdef;
class TAsmSymbol;

/// The visibility new symbols take; the parsers change it for visibility sections.
extern tsymoptions current_symbol_visibility;

/// Most item bytes one deref record holds: a unit item (3 bytes) and an id item (5 bytes).
constexpr int32_t deref_max_items = 8;

/// A stored reference to a symbol or definition: the offset of its record in the deref data of
/// the module being written or loaded.
struct tderef {
    /// -1: unset.
    int32_t dataidx = -1;

    void reset() { dataidx = -1; }
    /// Appends a record naming `target` (a symbol, a definition or nil) to the current module's
    /// deref data and points at it. Every call appends a new record.
    void build(const TObject* target);
    /// The symbol or definition the record names, or nil. Corrupt records are internal errors;
    /// an id that names no loaded entry is fatal message 10014.
    TObject* resolve() const;
    /// `resolve` for a reference that must name a symbol (or nil); fatal message 10014 when the
    /// record names a definition.
    tsym* resolve_sym() const;
    /// `resolve` for a reference that must name a definition (or nil); fatal message 10014 when
    /// the record names a symbol.
    tdef* resolve_def() const;
};

/// Base of every symbol.
class tsym : public TSymEntry {
  public:
    /// Declared at `token_filepos` with `current_symbol_visibility`; in no table yet.
    tsym(tsymtyp typ, const std::string& name);

    /// The assembler name; internal error 200204171 for kinds that have none.
    virtual std::string mangled_name();
    /// Records the symbol's references as derefs before the unit file is written.
    virtual void build_deref() {}
    /// Turns the loaded derefs back into pointers.
    virtual void resolve_deref() {}
    /// May the symbol be used from `current_class` (the class being compiled) when reached
    /// through `context_class`? Both are object types or nil.
    virtual bool is_accessible(tdef* current_class, tdef* context_class);

    /// Moves the symbol into `table` under its key, without a duplicate check.
    void change_owner(TSymtable* table);

    tfileposinfo fileinfo;
    tsymoptions symoptions; ///< stored as 32 bits
    int32_t refs = 0;
    bool is_dbg_written = false;
};

/// Base of every type definition.
class tdef : public TDefEntry {
  public:
    explicit tdef(tdeftyp typ);

    // Abstract operations end the run with run-time error 211 in a kind that lacks them.

    /// Records the definition's references as derefs before the unit file is written.
    virtual void build_deref();
    /// The same for references only the implementation needs (bodies, inline trees).
    virtual void build_deref_impl();
    /// Turns the loaded derefs back into pointers.
    virtual void resolve_deref();
    /// The same for implementation-only references.
    virtual void resolve_deref_impl();
    /// The definition's own text for messages.
    virtual std::string type_description();
    /// The text for the type inside assembler names when it has no type symbol.
    virtual std::string para_type_description();
    /// Assembler name of the type's RTTI or initialisation table.
    virtual std::string rtti_mangled_name(trttitype rt);
    /// Bytes of a value of the type.
    virtual int32_t size();
    /// Bits of a value in a bit-packed structure: `size` * 8 here.
    virtual int64_t packed_bit_size();
    /// Required alignment in bytes.
    virtual int32_t alignment();
    /// The Variant type code of the type; -1: none.
    virtual int32_t variant_type_code();
    /// The parent object type; nil here.
    virtual tdef* parent_def();
    /// The definition's own table of that kind; nil here.
    virtual TSymtable* get_symtable(tgeTSymtable kind);
    /// May a property of this type be published?
    virtual bool is_publishable();
    /// Do values need initialisation and finalisation (managed types)?
    virtual bool needs_init_table();
    /// Is `other` this type or an ancestor of it? False here.
    virtual bool is_related(const tdef* other);

    /// The name for messages: the type symbol's declared name, unless the type is a routine or
    /// routine type or that name is internal ('$'); otherwise `type_description`.
    std::string type_name();
    /// The text for the type in assembler names: the type symbol's key, else
    /// `para_type_description`.
    std::string para_type_name();
    /// Makes `table` the owner and appends the definition to its `def_list`.
    void change_owner(TSymtable* table);

    /// The symbol naming the type (a `ttypesym`); nil for anonymous types.
    tsym* typesym = nullptr;
    void* debug_label = nullptr; ///< kept for the debug-information writers
    uint16_t stab_number = 0;
    tdefdbgstatus dbg_state = dbg_state_unused;
    tdefoptions defoptions; ///< stored as 32 bits
    tdefstates defstates;   ///< stored as 32 bits
};

/// The unit-level table that encloses `table`: global, static and macro tables are their own;
/// record, object, local and parameter tables lead on through their owner definition. Internal
/// error 200602035 for another kind, 200602034 when the walk reaches nil.
TSymtable* find_unit_symtable(TSymtable* table);

/// One node of a property access path. Symbol kinds (`sl_load`, `sl_call`, `sl_subscript`) use
/// `sym`, type kinds (`sl_typeconv`, `sl_absolutetype`) use `def`, `sl_vec` uses `value` and its
/// type in `def`; `deref` stores whichever pointer the kind uses.
struct tpropaccessnode {
    tsltype sltype = sl_none;
    tpropaccessnode* next = nullptr;
    tsym* sym = nullptr;
    tdef* def = nullptr;
    int64_t value = 0;
    tderef deref;
};

/// The access path of a property's read, write or stored specifier. Owns its nodes.
class tpropaccesslist : public TObject {
  public:
    tpropaccesslist() = default;
    ~tpropaccesslist() override;
    tpropaccesslist(const tpropaccesslist&) = delete;
    tpropaccesslist& operator=(const tpropaccesslist&) = delete;

    bool is_empty() const { return first == nullptr; }
    /// Frees every node; `first`, `last` and `procdef` become nil.
    void clear();

    void add_sym(tsltype sltype, tsym* sym);
    void add_type(tsltype sltype, tdef* def);
    void add_const(tsltype sltype, tdef* valuedef, int64_t value);
    /// Loading forms: the node holds only the stored deref until `resolve`.
    void add_sym_deref(tsltype sltype, const tderef& deref);
    void add_type_deref(tsltype sltype, const tderef& deref);
    void add_const_deref(tsltype sltype, const tderef& deref, int64_t value);

    /// Derefs for `procdef` and every node; internal error 200110205 for a bad node kind.
    void build_deref();
    /// Pointers from the derefs; internal error 200110205 for a bad node kind.
    void resolve();

    /// The routine (a `tprocdef`) when the access is a method call; nil otherwise.
    tdef* procdef = nullptr;
    tderef procdef_deref;
    tpropaccessnode* first = nullptr;
    tpropaccessnode* last = nullptr;

  private:
    tpropaccessnode* append(tsltype sltype);
};

/// Corrupt unit-file data: fatal 10014, which ends the compilation; the throw covers a
/// diagnostics set-up that does not stop.
[[noreturn]] void kqu_corrupt();

/// The object `deref` names, which must be of class T (or nil): a corrupt file must not make a
/// reference point at the wrong kind of object.
template <typename T> T* resolve_deref_as(const tderef& deref) {
    TObject* obj = deref.resolve();
    if (!obj) return nullptr;
    T* result = dynamic_cast<T*>(obj);
    if (!result) kqu_corrupt();
    return result;
}

/// The KQU reader and writer with the typed operations of symbols and definitions.
class Tcompilerkqufile : public tkqufile {
  public:
    using tkqufile::tkqufile;

    /// An enumeration stored as a byte, checked against its `count` values.
    template <typename E> E get_enum(unsigned count) {
        const uint8_t b = get_byte();
        if (b >= count) kqu_corrupt();
        return static_cast<E>(b);
    }
    /// A set of at most 32 members as one 32-bit value.
    template <typename S> void put_set32(const S& set) {
        static_assert(S::word_count == 1);
        put_small_set(set.word(0));
    }
    template <typename S> S get_set32() {
        S set;
        set.set_word(0, get_small_set());
        return set;
    }

    /// Fatal message 10014 when the file's error flag is set.
    void check_read_error();

    /// A position in its compact form; it enters neither checksum.
    void put_pos_info(const tfileposinfo& pos);
    /// A compact position; the module index is the current module's unit index.
    tfileposinfo get_pos_info();
    /// The 32-bit `dataidx`; it enters neither checksum.
    void put_deref(const tderef& deref);
    tderef get_deref();
    void put_guid(const tguid& guid);
    tguid get_guid();
    void put_const_int(int64_t value);
    int64_t get_const_int();
    /// Pointer-sized: 32 bits on every target.
    void put_ptr_uint(uint32_t value);
    uint32_t get_ptr_uint();
    /// Assembler symbols are not stored: a 32-bit 0 whatever the symbol.
    void put_asm_symbol(const TAsmSymbol* sym);
    /// Reads the 32-bit placeholder; always nil.
    TAsmSymbol* get_asm_symbol();
    /// The path: `procdef_deref`, then per node its kind byte and deref (`sl_vec`: the low 32
    /// bits of the value before the deref), then a 0 byte.
    void put_prop_access_list(const tpropaccesslist& list);
    /// A new list read back unresolved; internal error 200110204 for a bad node kind.
    std::unique_ptr<tpropaccesslist> get_prop_access_list();
};

} // namespace kqc
