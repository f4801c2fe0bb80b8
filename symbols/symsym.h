// Every kind of named symbol a symbol table holds: types, routines, variables of each storage
// class, properties, constants, enumeration members, units, labels, built-in routines and
// macros, with their KQU entries, their deref passes and what the front end asks of them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgbase.h"
#include "codegen/parabase.h"
#include "infra/cclasses.h"
#include "infra/globals.h"
#include "infra/widestring.h"
#include "symbols/kqu.h"
#include "symbols/symconst.h"
#include "symbols/symnot.h"
#include "symbols/symtype.h"

namespace kqc {

class tdef;
class tenumdef;
class tprocdef;
class tprocvardef;
class tobjectdef;
class tmodule;
class tnode;
class TAsmLabel;

// ---------------------------------------------------------------------------------------------
// Entry numbers of symbols in KQU files (25 and 32 are not used; error symbols are never written)

constexpr uint8_t entry_typesym = 20;
constexpr uint8_t entry_procsym = 21;
constexpr uint8_t entry_staticvarsym = 22;
constexpr uint8_t entry_constsym = 23;
constexpr uint8_t entry_enumsym = 24;
constexpr uint8_t entry_absolutevarsym = 26;
constexpr uint8_t entry_propertysym = 27;
constexpr uint8_t entry_fieldvarsym = 28;
constexpr uint8_t entry_unitsym = 29;
constexpr uint8_t entry_labelsym = 30;
constexpr uint8_t entry_syssym = 31;
constexpr uint8_t entry_localvarsym = 33;
constexpr uint8_t entry_paravarsym = 34;
constexpr uint8_t entry_macrosym = 35;

/// Starts the unit for a run: the notification counter back to 0.
void symsym_init();

// ---------------------------------------------------------------------------------------------
// The stored symbol

/// Base of every symbol that can live in a KQU file.
class tstoredsym : public tsym {
  public:
    /// A new symbol appended to `current_module`'s symbol list (`symid` is its index there; 0
    /// without a current module).
    tstoredsym(tsymtyp typ, const std::string& name);
    /// Reads the common part of a symbol entry and stores the symbol at its `symid` in
    /// `current_module`'s symbol list. A negative `symid` or one beyond the file's size is
    /// fatal 10014.
    tstoredsym(tsymtyp typ, Tcompilerkqufile& file);

    /// Writes the common part; each kind adds its fields and closes its entry.
    virtual void write_to_file(Tcompilerkqufile& file);

  private:
    struct header {
        int32_t symid;
        std::string name;
        tfileposinfo fileinfo;
        uint32_t symoptions;
    };
    static header read_header(Tcompilerkqufile& file);
    tstoredsym(tsymtyp typ, const header& h);
};

/// A named type.
class ttypesym : public tstoredsym {
  public:
    /// Becomes the type symbol of `def` unless that is the error type or already has one.
    ttypesym(const std::string& name, tdef* def);
    explicit ttypesym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    tdef* typedef_ = nullptr;
    tderef typedef_deref;
};

/// A routine name with the list of its overloads.
class tprocsym : public tstoredsym {
  public:
    /// Always public, whatever the current visibility.
    explicit tprocsym(const std::string& name);
    explicit tprocsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    /// Some definition owned by this symbol's own table is accessible.
    bool is_accessible(tdef* current_class, tdef* context_class) override;

    int32_t procdef_count() const { return procdef_list.count(); }
    tprocdef* get_procdef(int32_t index) const;
    void add_procdef(tprocdef* pd);

    /// The first definition whose result type (when `retdef` is given) and parameter list match.
    tprocdef* find_procdef_by_params(const TFPObjectList* paras, tdef* retdef,
                                     tcompare_paras_options options);
    /// The single best match for the procedure-variable type; nil when none or ambiguous.
    tprocdef* find_procdef_by_procvar(tprocvardef* pd);
    /// The first definition of kind `pt`.
    tprocdef* find_procdef_by_kind(tproctypeoption pt);
    /// The best `:=` overload converting `fromdef` to `todef`, with its level in `besteq`.
    tprocdef* find_assignment_operator(tdef* fromdef, tdef* todef, tequaltype& besteq);
    /// Copies every definition into `other` unless it already has one with matching parameters.
    void add_overloads_to(tprocsym* other, tcompare_paras_options options);
    /// Drops the definitions owned by other tables (inherited overloads).
    void remove_foreign_procdefs();
    /// Error 5005 for each forward definition of this table still unsolved (mac mode: interface
    /// routines become external C symbols instead).
    void check_forwards();
    /// Hint 5039 at every other definition of the symbol.
    void report_other_overloads(tprocdef* skipdef);

    /// The overloads; not owning. Holds `tprocdef`s (stored as objects, hence the casts).
    TFPObjectList procdef_list{false};
    /// The derefs of the definitions owned by this table; nil until built or loaded.
    std::unique_ptr<std::vector<tderef>> procdef_deref_list;
    bool inherited_overloads_added = false;
};

/// Common base of every variable kind.
class tabstractvarsym : public tstoredsym {
  public:
    tabstractvarsym(tsymtyp typ, const std::string& name, tvarspez spez, tdef* def,
                    tvaroptions options);
    /// Reads the variable part after the common one; the variable starts as `vs_readwritten`.
    tabstractvarsym(tsymtyp typ, Tcompilerkqufile& file);
    ~tabstractvarsym() override;

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    /// Bytes of the variable: 0 without a type and for an empty static array.
    int32_t size();
    /// The type's packed bit size; internal error 2006082010 when the type is not ordinal.
    int64_t packed_bit_size();
    /// Stores the type and decides the register eligibility.
    void set_vardef(tdef* def);
    /// May the variable live in a register (`allowaddr`: also one whose address is taken)?
    bool is_regvar_candidate(bool allowaddr);

    /// Appends a notification; its id.
    int32_t add_notification(Tnotification_flags flags, const tnotification_callback& callback);
    /// Removes the notification `id`; internal error 200212311 when there is none.
    void remove_notification(int32_t id);
    /// Calls every notification watching `flag`, in registration order.
    void notify(Tnotification_flag flag);

    tvaroptions varoptions;
    tvarspez varspez = vs_value;
    tvarregable varregable = vr_none;
    tvarstate varstate = vs_declared;
    std::unique_ptr<TLinkedList> notifications; ///< of `Tnotification`; nil until first used
    tdef* vardef = nullptr;
    tderef vardef_deref;
};

/// A record or object field.
class tfieldvarsym : public tabstractvarsym {
  public:
    tfieldvarsym(const std::string& name, tvarspez spez, tdef* def, tvaroptions options);
    explicit tfieldvarsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    /// Static fields only: the assembler name of the static variable that holds the field.
    std::string mangled_name() override;

    /// Byte offset, or bit offset in a bit-packed record; -1 until laid out.
    int32_t fieldoffset = -1;
};

/// Common base of the variables that occupy storage of their own.
class tabstractnormalvarsym : public tabstractvarsym {
  public:
    tabstractnormalvarsym(tsymtyp typ, const std::string& name, tvarspez spez, tdef* def,
                          tvaroptions options);
    tabstractnormalvarsym(tsymtyp typ, Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    /// The constant holding the default value (parameters); nil when none.
    tsym* defaultconstsym = nullptr;
    tderef defaultconstsym_deref;
    /// Where the variable lives and where it starts; zeroed, never stored.
    tlocation localloc{};
    tlocation initialloc{};
};

/// A global or static variable, or a typed constant.
class tstaticvarsym : public tabstractnormalvarsym {
  public:
    tstaticvarsym(const std::string& name, tvarspez spez, tdef* def, tvaroptions options);
    /// A variable imported from a library (`vo_is_dll_var`).
    static tstaticvarsym* create_dll(const std::string& name, tvarspez spez, tdef* def);
    /// A variable with a given assembler name.
    static tstaticvarsym* create_with_mangled_name(const std::string& name,
                                                   const std::string& mangled, tvarspez spez,
                                                   tdef* def);
    explicit tstaticvarsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    /// Built once and kept: "TC" (typed constant) or "U" + the scope chain + the key.
    std::string mangled_name() override;
    /// Replaces the assembler name and adds `vo_has_mangledname`.
    void set_mangled_name(const std::string& name);

    std::unique_ptr<std::string> mangledname_; ///< nil until built or given
};

/// A variable of a routine.
class tlocalvarsym : public tabstractnormalvarsym {
  public:
    tlocalvarsym(const std::string& name, tvarspez spez, tdef* def, tvaroptions options);
    explicit tlocalvarsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
};

/// A parameter. `out` parameters start `vs_declared`, all others `vs_initialised`.
class tparavarsym : public tabstractnormalvarsym {
  public:
    tparavarsym(const std::string& name, uint16_t nr, tvarspez spez, tdef* def,
                tvaroptions options);
    explicit tparavarsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;

    /// Caller-side and callee-side locations, indexed by `tcallercallee`.
    std::array<TCGPara, tcallercallee_count> paraloc;
    uint16_t paranr;
};

/// A variable placed at another variable, an assembler symbol or an address.
class tabsolutevarsym : public tabstractvarsym {
  public:
    /// Placed at an assembler name or an address (the caller sets `abstyp` and the place).
    tabsolutevarsym(const std::string& name, tdef* def);
    /// Placed at another variable reached through `ref` (owned).
    static tabsolutevarsym* create_ref(const std::string& name, tdef* def,
                                       std::unique_ptr<tpropaccesslist> ref);
    explicit tabsolutevarsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    /// `toasm`: the stored name; `toaddr`: "$" + the address; `tovar`: internal error 200411062.
    std::string mangled_name() override;

    absolutetyp abstyp = tovar;
    std::string asmname;                  ///< `toasm`
    uint32_t addroffset = 0;              ///< `toaddr`
    std::unique_ptr<tpropaccesslist> ref; ///< `tovar`; owned
};

/// A property of a class or object.
class tpropertysym : public tstoredsym {
  public:
    /// No type, index 0, default 0, four empty access lists.
    explicit tpropertysym(const std::string& name);
    explicit tpropertysym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    tpropertyoptions propoptions;
    tpropertysym* overriddenpropsym = nullptr;
    tderef overriddenpropsym_deref;
    tdef* propdef = nullptr;
    tderef propdef_deref;
    tdef* indexdef = nullptr;
    tderef indexdef_deref;
    int32_t index = 0;
    int32_t default_ = 0;
    /// Indexed by `tpropaccesslisttypes`; owned, never nil.
    std::array<std::unique_ptr<tpropaccesslist>, tpropaccesslisttypes_count> propaccesslist;
};

/// A named constant. Which value field means something depends on `consttyp`.
class tconstsym : public tstoredsym {
  public:
    static tconstsym* create_ord(const std::string& name, tconsttyp t, int64_t v, tdef* def);
    static tconstsym* create_ordptr(const std::string& name, tconsttyp t, uint32_t v, tdef* def);
    /// `value` points to the real (`constreal`, a double), the 32-byte set (`constset`) or the
    /// GUID (`constguid`); it is copied. `constnil` needs none.
    static tconstsym* create_ptr(const std::string& name, tconsttyp t, const void* value,
                                 tdef* def);
    /// `conststring` and `constresourcestring`: `len` bytes at `str`, copied.
    static tconstsym* create_string(const std::string& name, tconsttyp t, const char* str,
                                    int32_t len);
    /// `constwstring`: takes over `ws` (freed with the symbol); the length is its length.
    static tconstsym* create_wstring(const std::string& name, tconsttyp t, pcompilerwidestring ws);
    explicit tconstsym(Tcompilerkqufile& file);
    ~tconstsym() override;

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    /// Length of the string (bytes) or wide string (characters).
    int32_t value_len() const;

    tdef* constdef = nullptr;
    tderef constdef_deref;
    tconsttyp consttyp = constnone;
    int64_t valueord = 0;     ///< `constord`
    uint32_t valueordptr = 0; ///< `constpointer`
    std::string valuestr;     ///< `conststring`, `constresourcestring`: the bytes
    int32_t resstrindex = 0;  ///< `constresourcestring`: the number stored after the text
    double valuereal = 0;     ///< `constreal`
    tkqunormalset valueset{}; ///< `constset`
    pcompilerwidestring valuews = nullptr; ///< `constwstring`; owned
    tguid valueguid{};                     ///< `constguid`

  private:
    tconstsym(const std::string& name, tconsttyp t, tdef* def);
    /// Whether the kind's value has a stored type deref.
    bool has_typed_value() const;
};

/// A member of an enumeration.
class tenumsym : public tstoredsym {
  public:
    /// Widens the definition's bounds to `value` and chains the member in value order.
    tenumsym(const std::string& name, tenumdef* def, int32_t value);
    explicit tenumsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;

    /// Puts the member into its definition's chain: after the last member with a value less
    /// than or equal to its own.
    void link_in_order();

    int32_t value;
    tenumdef* definition = nullptr;
    tderef definition_deref;
    tenumsym* nextenum = nullptr; ///< the next member in value order
};

/// A used unit.
class tunitsym : public tstoredsym {
  public:
    tunitsym(const std::string& name, tmodule* module);
    explicit tunitsym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;

    tmodule* module = nullptr; ///< nil after loading
};

/// A declared label.
class tlabelsym : public tstoredsym {
  public:
    explicit tlabelsym(const std::string& name);
    explicit tlabelsym(Tcompilerkqufile& file);

    /// Error 5016 instead of an entry for a label of an interface table.
    void write_to_file(Tcompilerkqufile& file) override;
    /// On the first request the label is defined and gets a new jump label.
    std::string mangled_name() override;

    bool used = false;
    bool defined = false;
    tnode* code = nullptr;         ///< not owned
    TAsmLabel* asmlabel = nullptr; ///< owned by the module's assembler data
};

/// A built-in routine.
class tsyssym : public tstoredsym {
  public:
    tsyssym(const std::string& name, int32_t number);
    explicit tsyssym(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;

    int32_t number;
};

/// A conditional symbol or macro. Its text is a plain byte string; an empty text is no text.
class tmacro : public tstoredsym {
  public:
    /// Not defined, no text, in no table.
    explicit tmacro(const std::string& name);
    explicit tmacro(Tcompilerkqufile& file);

    void write_to_file(Tcompilerkqufile& file) override;
    /// A new macro with the same name, flags and its own copy of the text.
    tmacro* copy() const;

    int32_t buflen() const { return static_cast<int32_t>(text.size()); }

    bool defined = false;
    bool is_compiler_var = false;
    bool is_used = false;
    std::string text;
};

/// The symbol that stands in for an unknown identifier; never written.
class terrorsym : public tsym {
  public:
    terrorsym();
};

// ---------------------------------------------------------------------------------------------
// Helpers

/// A local variable, parameter or absolute variable marked `vo_is_funcret`.
bool is_function_result_symbol(const tsym* sym);
/// Same kind and equal values (`constnone` and `constguid` are never equal).
bool constsyms_equal(const tconstsym* a, const tconstsym* b);
/// The declared name of the hidden bound parameter that goes with `para`: "$high" and the
/// parameter's upper-case name. The parameter list and every lookup of the bound use it.
std::string high_param_name(const tsym* para);

} // namespace kqc
