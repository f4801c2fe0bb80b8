// Type definitions: every kind of type the compiler knows (ordinals, reals, strings, enumerations,
// sets, pointers, files, arrays, records, the object-type family, routines and routine types)
// with its size, alignment, printable description and its entry in KQU files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "codegen/cgbase.h"
#include "infra/globals.h"
#include "infra/globtype.h"
#include "symbols/symconst.h"
#include "symbols/symtype.h"

namespace kqc {

class TSymtable;
class tabstractrecordsymtable;
class tparasymtable;
class tlocalsymtable;
class tsym;
class ttypesym;
class tenumsym;
class tprocsym;
class tparavarsym;
class tparalist;
class tnode;
class tdynamicarray;
class TFPHashList;
class TFPObjectList;
class TStringList;
class tobjectdef;
class trecorddef;
class tprocdef;
class tai;

// ---------------------------------------------------------------------------------------------
// Entry numbers of definitions in KQU files (error and forward definitions are never written)

constexpr uint8_t entry_orddef = 40;
constexpr uint8_t entry_pointerdef = 41;
constexpr uint8_t entry_arraydef = 42;
constexpr uint8_t entry_procdef = 43;
constexpr uint8_t entry_shortstringdef = 44;
constexpr uint8_t entry_recorddef = 45;
constexpr uint8_t entry_filedef = 46;
constexpr uint8_t entry_formaldef = 47;
constexpr uint8_t entry_objectdef = 48;
constexpr uint8_t entry_enumdef = 49;
constexpr uint8_t entry_setdef = 50;
constexpr uint8_t entry_procvardef = 51;
constexpr uint8_t entry_floatdef = 52;
constexpr uint8_t entry_classrefdef = 53;
constexpr uint8_t entry_longstringdef = 54;
constexpr uint8_t entry_ansistringdef = 55;
constexpr uint8_t entry_widestringdef = 56;
constexpr uint8_t entry_variantdef = 57;
constexpr uint8_t entry_undefineddef = 58;

/// How a class reaches the method table of an interface it implements.
enum tinterfaceentrytype : uint8_t { etStandard, etFieldValue };
constexpr unsigned tinterfaceentrytype_count = 2;
static_assert(etFieldValue + 1 == tinterfaceentrytype_count);

// ---------------------------------------------------------------------------------------------
// Globals

/// The class TObject once declared or loaded; nil before.
extern tobjectdef* class_tobject_def;
/// The COM interface IUnknown once declared or loaded; nil before.
extern tobjectdef* intf_iunknown_def;
/// The system unit's record TGUID once declared or loaded; nil before.
extern trecorddef* rec_tguid_def;
/// The object type whose declaration is being read; nil outside such a declaration.
extern tobjectdef* current_parsed_objectdef;

/// Operations on stored routine bodies (node trees), installed by the node-tree start-up. While a
/// slot is empty the matching step is skipped: a routine then keeps no body.
struct tinlinebodyhooks {
    tnode* (*load)(Tcompilerkqufile& file) = nullptr;
    void (*write)(Tcompilerkqufile& file, tnode* body) = nullptr;
    void (*free)(tnode* body) = nullptr;
    void (*build_deref)(tnode* body) = nullptr;
    void (*resolve_deref)(tnode* body) = nullptr;
};
extern tinlinebodyhooks inline_body_hooks;

// ---------------------------------------------------------------------------------------------
// The stored definition

/// Base of every definition that can live in a KQU file.
class tstoreddef : public tdef {
  public:
    /// A new definition, entered in the current module's definition list and in the innermost
    /// table of `symtable_stack` that is not a `with` table (internal error 200602044 when the
    /// stack holds none). A `forwarddef` is entered nowhere.
    explicit tstoreddef(tdeftyp typ);
    /// Selects the constructor of a definition entered in no table and no module list.
    struct unlisted_tag {};
    /// A new definition entered nowhere: a stand-in its creator owns and frees.
    tstoreddef(tdeftyp typ, unlisted_tag) : tdef(typ) {}
    /// Reads the common part of a definition entry and stores the definition at its `defid` in
    /// the current module's definition list. A `defid` the file cannot hold is fatal 10014.
    tstoreddef(tdeftyp typ, Tcompilerkqufile& file);
    ~tstoreddef() override;

    /// Releases `def` the way its table allows: a definition whose owner table is not clearing
    /// is only marked `df_deleted` (the table still lists it); anything else is freed.
    static void free_instance(tdef* def);

    /// Clears per-compilation state; nothing here.
    virtual void reset();
    /// A new definition of the same kind and values; here error 5056 and a new `terrordef`.
    virtual tstoreddef* copy();
    /// Writes the common part; each kind adds its fields and closes its entry.
    virtual void write_to_file(Tcompilerkqufile& file);

    void build_deref() override;
    void build_deref_impl() override;
    void resolve_deref() override;
    void resolve_deref_impl() override;
    std::string rtti_mangled_name(trttitype rt) override;
    /// `savesize`.
    int32_t size() override;
    /// `size_to_alignment` of `size`.
    int32_t alignment() override;
    /// -1.
    int32_t variant_type_code() override;
    bool is_publishable() override;
    bool needs_init_table() override;

    /// A new empty token buffer in 256-byte blocks; internal error 200512131 when one exists.
    void create_generic_token_buffer();

    tderef typesym_deref;
    tdef* genericdef = nullptr; ///< only with `df_specialization`
    tderef genericdef_deref;
    std::unique_ptr<tdynamicarray> generic_token_buf; ///< only with `df_generic`
    int32_t savesize = 0;
};

/// Can a variable of the type live in an integer register?
bool def_is_int_regable(tdef* def);
/// Can a variable of the type live in a floating-point register?
bool def_is_fpu_regable(tdef* def);

// ---------------------------------------------------------------------------------------------
// Simple kinds

/// Integers, Booleans, characters and currency.
class torddef : public tstoreddef {
  public:
    torddef(tordtype ordtype, int64_t low, int64_t high);
    explicit torddef(Tcompilerkqufile& file);
    /// An ordinal type entered in no symbol table and no module's definition list; the caller
    /// owns it (the code generator's short-lived range types).
    static std::unique_ptr<torddef> create_unlisted(tordtype ordtype, int64_t low, int64_t high);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    int32_t alignment() override;
    bool is_publishable() override;
    int64_t packed_bit_size() override;
    int32_t variant_type_code() override;
    std::string type_description() override;

    int64_t low;
    int64_t high;
    tordtype ordtype;

  private:
    torddef(tordtype ordtype, int64_t low, int64_t high, unlisted_tag tag);
};

/// Floating-point types.
class tfloatdef : public tstoreddef {
  public:
    explicit tfloatdef(tfloattype floattype);
    explicit tfloatdef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    int32_t alignment() override;
    bool is_publishable() override;
    /// 7 (date) for the system unit's TDateTime, else the kind's code.
    int32_t variant_type_code() override;
    std::string type_description() override;

    tfloattype floattype;
};

/// Short, long, ansi and wide strings.
class tstringdef : public tstoreddef {
  public:
    /// `string[len]`: `len` + 1 bytes.
    static tstringdef* create_short(int32_t len);
    static tstringdef* create_long(int32_t len);
    static tstringdef* create_ansi(int32_t len);
    static tstringdef* create_wide(int32_t len);
    /// Loads the string entry of kind `stringtype` (entries 44, 54, 55, 56).
    tstringdef(tstringtype stringtype, Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    /// 2 for short and long strings, 4 for ansi and wide strings.
    int32_t alignment() override;
    bool needs_init_table() override;
    bool is_publishable() override;
    int32_t variant_type_code() override;
    std::string type_description() override;
    std::string para_type_description() override;

    /// The word run-time helper names are built from: "shortstr", "longstr", "ansistr",
    /// "widestr".
    std::string string_type_name() const;

    tstringtype stringtype;
    int32_t len;

  private:
    tstringdef(tstringtype stringtype, int32_t len);
};

/// Enumerations and subranges of enumerations.
class tenumdef : public tstoreddef {
  public:
    tenumdef();
    /// The values `min` .. `max` of `basedef`; `firstenum` is the base's member with value `min`.
    static tenumdef* create_subrange(tenumdef* basedef, int32_t min, int32_t max);
    explicit tenumdef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    void resolve_deref_impl() override;
    bool is_publishable() override;
    int64_t packed_bit_size() override;
    std::string type_description() override;

    /// Change a bound; the size follows the bounds and the enum packing.
    void set_min(int32_t value);
    void set_max(int32_t value);
    int32_t min_value() const { return minval; }
    int32_t max_value() const { return maxval; }

    int32_t minval = 0;
    int32_t maxval = 0;
    bool non_contiguous = false;
    tenumsym* firstenum = nullptr; ///< the first member in value order
    /// The member linked last when it ends the value order (where the next member usually
    /// goes), or nil; kept by `tenumsym::link_in_order`.
    tenumsym* lastenum = nullptr;
    tenumdef* basedef = nullptr;   ///< the enumeration this one is a subrange of
    tderef basedef_deref;

  private:
    void calc_savesize();
    /// `firstenum` := the base's member whose value is `minval`, or nil.
    void find_first_enum();
};

/// Set types.
class tsetdef : public tstoreddef {
  public:
    /// Lays the set out by the current set packing.
    tsetdef(tdef* elementdef, int32_t setmax);
    explicit tsetdef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    bool is_publishable() override;

    tdef* elementdef;
    tderef elementdef_deref;
    tsettype settype = normset;
    int32_t setmax;
};

/// Common base of pointers and class references.
class tabstractpointerdef : public tstoreddef {
  public:
    tabstractpointerdef(tdeftyp typ, tdef* pointeddef);
    tabstractpointerdef(tdeftyp typ, Tcompilerkqufile& file);
    /// Frees a forward target still unresolved: no table holds it.
    ~tabstractpointerdef() override;
    /// Frees the forward target this type was made with and points at `target` instead.
    void replace_forward_target(tdef* target);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    tdef* pointeddef;
    tderef pointeddef_deref;

  private:
    /// True while `pointeddef` is the forward target this type was made with.
    bool owns_forward_ = false;
};

/// Typed and untyped pointers.
class tpointerdef : public tabstractpointerdef {
  public:
    explicit tpointerdef(tdef* pointeddef);
    static tpointerdef* create_far(tdef* pointeddef);
    explicit tpointerdef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    std::string type_description() override;

    bool is_far = false;
};

/// `class of` types; `pointeddef` is the class.
class tclassrefdef : public tabstractpointerdef {
  public:
    explicit tclassrefdef(tdef* classdef);
    explicit tclassrefdef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    bool is_publishable() override;
    std::string type_description() override;
};

/// Text, typed and untyped files.
class tfiledef : public tstoreddef {
  public:
    static tfiledef* create_text();
    static tfiledef* create_untyped();
    static tfiledef* create_typed(tdef* elementdef);
    explicit tfiledef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    std::string type_description() override;
    std::string para_type_description() override;

    tfiletyp filetyp;
    tdef* typedfiledef = nullptr;
    tderef typedfiledef_deref;

  private:
    tfiledef(tfiletyp filetyp, tdef* typedfiledef);
};

/// The type of untyped (formal) parameters.
class tformaldef : public tstoreddef {
  public:
    tformaldef();
    explicit tformaldef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    std::string type_description() override;
};

/// Variant and OleVariant.
class tvariantdef : public tstoreddef {
  public:
    explicit tvariantdef(tvarianttype varianttype);
    explicit tvariantdef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    bool needs_init_table() override;
    bool is_publishable() override;
    std::string type_description() override;

    tvarianttype varianttype;
};

/// A pointer's target named before it is declared; never stored and entered in no table.
class tforwarddef : public tstoreddef {
  public:
    tforwarddef(const std::string& tosymname, const tfileposinfo& pos);

    std::string type_description() override;

    std::string tosymname;
    tfileposinfo forwardpos;
};

/// The type of expressions whose type is not known yet (generic parameters).
class tundefineddef : public tstoreddef {
  public:
    tundefineddef();
    explicit tundefineddef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    std::string type_description() override;
};

/// The type given to erroneous expressions; never stored.
class terrordef : public tstoreddef {
  public:
    terrordef();

    /// Internal error 200411063.
    void write_to_file(Tcompilerkqufile& file) override;
    std::string type_description() override;
    std::string para_type_description() override;
};

// ---------------------------------------------------------------------------------------------
// Arrays

/// Static, open, dynamic and variant arrays, array constructors, arrays of const, constant
/// strings and bit-packed arrays.
class tarraydef : public tstoreddef {
  public:
    /// No element type and no options yet.
    tarraydef(int32_t low, int32_t high, tdef* rangedef);
    /// 0 .. 2147483646 of `elementdef` indexed by LongInt, marked converted from a pointer.
    static tarraydef* create_from_pointer(tdef* elementdef);
    explicit tarraydef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    /// -1 when the array is too large to address.
    int32_t size() override;
    int32_t alignment() override;
    bool needs_init_table() override;
    std::string type_description() override;
    std::string para_type_description() override;

    /// Bytes of one element; internal error 2006080101 for a bit-packed array.
    int32_t element_size();
    /// Bits of one element; internal error 2006080102 unless bit-packed.
    int64_t element_bit_size();
    /// Number of elements; 0 for a dynamic array, -1 when it does not fit 32 bits.
    int32_t element_count() const;
    /// Sets the element type; error 5040 when a static array of it would be too large.
    void set_element_def(tdef* def);

    bool is_dynamic() const { return arrayoptions.contains(ado_IsDynamicArray); }
    bool is_bitpacked() const { return arrayoptions.contains(ado_IsBitPacked); }

    int32_t lowrange;
    int32_t highrange;
    tdef* rangedef;
    tderef rangedef_deref;
    tarraydefoptions arrayoptions;
    tdef* elementdef = nullptr;
    tderef elementdef_deref;
};

// ---------------------------------------------------------------------------------------------
// Records and object types

/// Common base of records and object types: the member table that gives the layout.
class tabstractrecorddef : public tstoreddef {
  public:
    tabstractrecorddef(tdeftyp typ, tabstractrecordsymtable* member_table);
    tabstractrecorddef(tdeftyp typ, Tcompilerkqufile& file);
    /// Frees the member table here, so a load that fails inside a subclass constructor leaks
    /// nothing.
    ~tabstractrecorddef() override;

    TSymtable* get_symtable(tgeTSymtable kind) override;
    void reset() override;
    /// The member table is bit-packed.
    bool is_bitpacked() const;

    tabstractrecordsymtable* member_table; ///< owned (reference counted)
};

/// Record types.
class trecorddef : public tabstractrecorddef {
  public:
    /// Takes over `member_table` and becomes its `def_owner`.
    explicit trecorddef(tabstractrecordsymtable* member_table);
    explicit trecorddef(Tcompilerkqufile& file);
    ~trecorddef() override;

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    bool needs_init_table() override;
    int32_t size() override;
    int32_t alignment() override;
    int32_t pad_alignment() const;
    std::string type_description() override;

    bool is_union = false;
};

class TImplementedInterface;

/// Old-style objects, classes, COM and CORBA interfaces, dispinterfaces and C++ classes.
class tobjectdef : public tabstractrecorddef {
  public:
    /// A new member table named `name` with the current record packing, then `set_parent`.
    tobjectdef(tobjecttyp objecttype, const std::string& name, tobjectdef* parent);
    explicit tobjectdef(Tcompilerkqufile& file);
    ~tobjectdef() override;

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    /// `childof`, resolved first when it is still only a deref.
    tdef* parent_def() override;
    bool is_related(const tdef* other) override;
    /// 4 for reference kinds, else the fields' size.
    int32_t size() override;
    int32_t alignment() override;
    bool needs_init_table() override;
    bool is_publishable() override;
    std::string type_description() override;

    /// Inherits from `parent` (once): options, interface word, the fields' size and the VMT.
    void set_parent(tobjectdef* parent);
    /// Reserves the VMT pointer at the end of the fields; internal error 12345 when there is one.
    void insert_vmt_field();
    /// Byte offset of virtual-method slot `index` in the VMT.
    int32_t vmt_method_offset(int32_t index) const;
    /// Assembler name of the VMT; note 3023 first when the type has none.
    std::string vmt_mangled_name();
    /// The forward checks of the members, then error 5022 when the type is still forward.
    void check_forwards();
    /// The first destructor of the type or of an ancestor; nil when none.
    tprocdef* find_destructor();
    /// The entry of `implemented_interfaces` for `intfdef`; nil when none.
    TImplementedInterface* find_implemented_interface(const tobjectdef* intfdef) const;
    /// A zeroed GUID and an empty GUID text unless present.
    void prepare_guid();
    /// Some field needs initialisation or finalisation.
    bool fields_need_init();

    /// One of `odt_class` and the interface kinds: a value is a pointer.
    bool is_reference_kind() const;
    /// `odt_interfacecom`, `odt_interfacecorba`, `odt_dispinterface`.
    bool is_interface_kind() const;

    tobjectdef* childof = nullptr;
    tderef childof_deref;
    std::string objname;     ///< upper case
    std::string objrealname; ///< as declared
    tobjectoptions objectoptions;
    std::unique_ptr<TFPObjectList> vmt_entries; ///< not owning; nil until the VMT is built
    int32_t vmt_offset = 0;
    bool dbg_class_written = false;
    tobjecttyp objecttype;
    std::unique_ptr<tguid> iidguid;    ///< interfaces only
    std::optional<std::string> iidstr; ///< interfaces only
    int32_t interface_word = 0;
    /// Owning, of `TImplementedInterface`; classes and CORBA interfaces only.
    std::unique_ptr<TFPObjectList> implemented_interfaces;

  private:
    /// Classes and CORBA interfaces carry a list of implemented interfaces.
    bool has_interface_list() const;
    /// Loaded and `childof` not yet taken from its deref.
    bool childof_unresolved_ = false;
};

/// One interface a class implements.
class TImplementedInterface : public TObject {
  public:
    explicit TImplementedInterface(tobjectdef* intfdef);
    /// Only the stored reference; `intfdef` comes with `resolve_deref`.
    static TImplementedInterface* create_from_deref(const tderef& deref);
    /// Frees the mapped names, the mapping table and the routine list.
    ~TImplementedInterface() override;
    TImplementedInterface(const TImplementedInterface&) = delete;
    TImplementedInterface& operator=(const TImplementedInterface&) = delete;

    void build_deref();
    void resolve_deref();
    /// Maps the interface method `name` to the implementing method `newname`.
    void add_name_mapping(const std::string& name, const std::string& newname);
    /// The implementing method's name for `name`; empty when none is mapped.
    std::string get_name_mapping(const std::string& name) const;
    /// Appends `procdef` unless it is already listed.
    void add_impl_proc(tprocdef* procdef);
    /// Can this entry share the method table of `other`? `weight` gets the routines shared.
    bool can_merge_with(const TImplementedInterface& other, int32_t& weight) const;
    /// A new entry with every field copied; its mapping table and routine list are its own.
    TImplementedInterface* copy() const;

    tobjectdef* intfdef = nullptr;
    tderef intfdef_deref;
    int32_t ioffset = -1;
    /// How instances of this class reach the interface: at `ioffset`, or (`implements`) through
    /// the field at `implements_offset`. Kept per class: another class may implement the same
    /// interface itself.
    tinterfaceentrytype implements_kind = etStandard;
    int32_t implements_offset = 0;
    TImplementedInterface* vtbl_impl_intf = nullptr;
    /// Interface method name -> heap copy of the implementing method's name.
    std::unique_ptr<TFPHashList> name_mappings;
    /// Not owning, of `tprocdef`, in interface-method order.
    std::unique_ptr<TFPObjectList> procdefs;
};

// ---------------------------------------------------------------------------------------------
// Routines and routine types

/// Common base of routines and routine types.
class tabstractprocdef : public tstoreddef {
  public:
    /// A new parameter table at `level`; result type `predef_void`.
    tabstractprocdef(tdeftyp typ, uint8_t level);
    /// Reads the routine part of the entry; the parameter table is created by the subclass.
    tabstractprocdef(tdeftyp typ, Tcompilerkqufile& file);
    ~tabstractprocdef() override;

    virtual bool is_method_pointer();
    virtual bool is_address_only();

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    /// Rebuilds `paras` from the parameter table in parameter-number order and recounts the
    /// visible parameters; more than 255 visible parameters is error 3024.
    void rebuild_para_list();
    /// Called by the heading parser once the result type is known; nothing here.
    void check_result_type_hook();
    /// "(const LongInt,Word="3")" and the like; hidden parameters only with `showhidden`.
    std::string para_list_text(bool showhidden);

    tdef* returndef;
    tderef returndef_deref;
    tparasymtable* parast = nullptr; ///< owned (reference counted)
    std::unique_ptr<tparalist> paras;
    tproctypeoption proctypeoption = potype_none;
    tproccalloption proccalloption = pocall_none;
    tprocoptions procoptions;
    int32_t codegen_word = 0;
    uint8_t maxparacount = 0;
    uint8_t minparacount = 0;
    std::array<tlocation, tcallercallee_count> funcretloc{};
    bool has_paraloc_info = false;

  protected:
    /// Writes the 56-byte caller-side result location after its size byte.
    void write_funcretloc(Tcompilerkqufile& file) const;
    void read_funcretloc(Tcompilerkqufile& file);
};

/// The printed names of the calling conventions.
extern const std::array<std::string_view, tproccalloption_count> proccalloption_display_names;

/// The stored body of an inline routine.
struct tinlininginfo {
    tnode* code = nullptr;
    uint32_t flags = 0;
};

/// One declared procedure, function, method, constructor, destructor or operator.
class tprocdef : public tabstractprocdef {
  public:
    /// A forward routine at `level` declared at `current_filepos`.
    explicit tprocdef(uint8_t level);
    explicit tprocdef(Tcompilerkqufile& file);
    ~tprocdef() override;

    void write_to_file(Tcompilerkqufile& file) override;
    void reset() override;
    bool is_method_pointer() override;
    bool is_address_only() override;
    TSymtable* get_symtable(tgeTSymtable kind) override;
    void build_deref() override;
    void build_deref_impl() override;
    void resolve_deref() override;
    void resolve_deref_impl() override;
    std::string type_description() override;

    /// May the routine be called from `current_class` through `context_class`?
    bool is_accessible(tobjectdef* current_class, tobjectdef* context_class);
    /// The printable heading, e.g. "TFOO.Draw(LongInt):Boolean;Register".
    std::string full_name(bool showhidden);
    /// The assembler name, computed once.
    std::string mangled_name();
    /// The assembler name in the old g++ scheme.
    std::string cpp_mangled_name();
    /// Sets the assembler name; a second one only in mac mode for an interface declaration
    /// (internal error 200411171 otherwise).
    void set_mangled_name(const std::string& name);

    std::optional<std::string> mangledname;
    uint16_t extnumber = 0xFFFF;
    int32_t messageinf_i = 0;   ///< with `po_msgint`
    std::string messageinf_str; ///< with `po_msgstr`
    tfileposinfo fileinfo;
    tsymoptions symoptions;
    tprocsym* procsym = nullptr;
    tderef procsym_deref;
    std::unique_ptr<TStringList> aliasnames;
    TSymtable* localst = nullptr; ///< owned unless it is a static table
    tsym* funcretsym = nullptr;
    tderef funcretsym_deref;
    tobjectdef* _class = nullptr;
    tderef _class_deref;
    std::string resultname;
    bool is_forward_decl = true;
    bool is_interface_decl = false;
    bool has_forward_decl = false;
    std::optional<std::string> import_dll;
    std::optional<std::string> import_name;
    uint16_t import_nr = 0;
    std::unique_ptr<tinlininginfo> inlininginfo;
    tai* dbg_start_marker = nullptr;
    tai* dbg_end_marker = nullptr;

  private:
    /// Loaded as an exported routine without a stored assembler name: its export line waits
    /// for `resolve_deref`.
    bool export_pending_ = false;
};

/// Procedural types.
class tprocvardef : public tabstractprocdef {
  public:
    explicit tprocvardef(uint8_t level);
    explicit tprocvardef(Tcompilerkqufile& file);

    tstoreddef* copy() override;
    void write_to_file(Tcompilerkqufile& file) override;
    TSymtable* get_symtable(tgeTSymtable kind) override;
    /// 8 for a method pointer that is not address-only, else 4.
    int32_t size() override;
    bool is_method_pointer() override;
    bool is_address_only() override;
    std::string para_type_description() override;
    bool is_publishable() override;
    std::string type_description() override;
};

} // namespace kqc
