// Type definitions: construction and registration, sizes and alignments, descriptions, copies,
// deref passes and the definition entries of KQU files. Everything read from a unit file is
// checked before it is used: a KQU file is outside input.
#include "symbols/symdef.h"

#include <bit>
#include <limits>

#include "codegen/parabase.h"
#include "infra/basicutils.h"
#include "infra/cclasses.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/derefrecord.h"
#include "symbols/fmodule.h"
#include "symbols/mangling.h"
#include "symbols/psystem.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "targets/deffile.h"

namespace kqc {

// Creates the compiler's type definitions, answers their size, alignment, packed width and
// description, and moves them to and from unit files. A definition made while parsing registers
// itself with the current module and the nearest table on the symbol-table stack; one read from a
// file takes the module slot its stored index names. Before writing, `build_deref` turns pointers
// into derefs, then `write_to_file` stores the common part first and the concrete class closes the
// entry. Reading mirrors this field by field and leaves the pointers nil until `resolve_deref`
// runs. A change to one side of such a pair therefore needs the same change on the other.
tobjectdef* class_tobject_def = nullptr;
// Set when a COM interface named IUNKNOWN is read from a unit file and cleared when that type is
// destroyed. While it is nil, `tobjectdef::needs_init_table` finds no relation to it and answers
// false for CORBA interfaces.
tobjectdef* intf_iunknown_def = nullptr;
// `trecorddef::resolve_deref` fills this while it is still nil, with a record named TGUID whose
// owner table is named SYSTEM; later matches leave it alone.
trecorddef* rec_tguid_def = nullptr;
// While a type is pointed at from here, its `type_description` gives a placeholder text instead of
// its name. The type's destructor resets the pointer.
tobjectdef* current_parsed_objectdef = nullptr;
// Each use below tests the hook it needs first, so a hook that is not installed just skips its
// step: the body is then not loaded, written, freed or resolved.
tinlinebodyhooks inline_body_hooks;

// Indexed directly by `proccalloption`, so the order must follow `tproccalloption`. The declared
// length must equal the number of names listed or the initialisation does not compile; a swapped
// pair would go unnoticed.
const std::array<std::string_view, tproccalloption_count> proccalloption_display_names =
    std::to_array<std::string_view>({"", "CDecl", "CPPDecl", "Far16", "OldZVKCall", "InternProc",
                                     "SysCall", "Pascal", "Register", "SafeCall", "StdCall",
                                     "SoftFloat", "MWPascal"});

namespace {

// Messages used here.
constexpr int32_t msg_no_unique_type = msgid::sym_e_cantcreateuniquetype;
constexpr int32_t msg_data_element_too_large = msgid::sym_e_dataelementtoolarge;
constexpr int32_t msg_forward_class_not_resolved = msgid::sym_e_forwardclassdefinition;
constexpr int32_t msg_illegal_parameter_list = msgid::parser_e_illegalparameterlist;

/// The deref of an optional reference; nil targets resolve back to nil.
template <typename T> void resolve_into(T*& target, const tderef& deref) {
    // `T` is deduced from the member passed in, so the deref is asked for as the type that member
    // points to.
    target = resolve_deref_as<T>(deref);
}

/// Writes with the interface checksum off: the bytes change only the module checksum.
class tinterface_crc_off {
  public:
    // The old value is saved rather than assumed to be true, so guards can nest. The switch stays
    // off until the guard leaves its scope, which makes the position of the guard in a function
    // decide which bytes count.
    explicit tinterface_crc_off(Tcompilerkqufile& file)
        : file_(file), saved_(file.do_interface_crc) {
        file.do_interface_crc = false;
    }
    ~tinterface_crc_off() { file_.do_interface_crc = saved_; }
    // A copied guard would restore the flag a second time, possibly after another guard had
    // changed it.
    tinterface_crc_off(const tinterface_crc_off&) = delete;
    tinterface_crc_off& operator=(const tinterface_crc_off&) = delete;

  private:
    Tcompilerkqufile& file_;
    bool saved_;
};

/// Writes with both checksums off: the bytes change neither checksum.
class tcrc_off {
  public:
    // Only `do_crc` is changed and restored; `do_interface_crc` keeps whatever value an enclosing
    // guard gave it.
    explicit tcrc_off(Tcompilerkqufile& file) : file_(file), saved_(file.do_crc) {
        file.do_crc = false;
    }
    ~tcrc_off() { file_.do_crc = saved_; }
    tcrc_off(const tcrc_off&) = delete;
    tcrc_off& operator=(const tcrc_off&) = delete;

  private:
    Tcompilerkqufile& file_;
    bool saved_;
};

/// The unit file is big-endian (the location records follow the file's byte order).
bool file_is_big_endian(const Tcompilerkqufile& file) {
    // `read_funcretloc` hands this answer to `location_from_bytes`, which needs it to interpret
    // the stored location bytes.
    return (file.header.flags & modflag_big_endian) != 0;
}

/// Bits needed for the values 0 .. `high` of a non-negative range (at least 1).
int64_t bits_for_high(int64_t high) {
    // Highs 0 and 1 both give 1 bit, 2 gives 2, 255 gives 8 and 256 gives 9. A negative `high`
    // also ends here with 1, so callers deal with negative ranges before asking.
    if (high < 2) return 1;
    return std::bit_width(static_cast<uint64_t>(high));
}

/// The table is named "SYSTEM" (the system unit's interface or implementation).
bool is_system_table(const TSymtable* table) {
    // A table's `name` is kept in upper case, so one exact comparison is enough. An unnamed table
    // has a nil `name`, which is tested before it is read.
    return table && table->name && *table->name == "SYSTEM";
}

/// The type symbol's upper-case declared name, or empty.
std::string upper_typesym_name(const tdef* def) {
    // An unnamed type yields an empty text, so the callers' comparisons with names such as TGUID
    // simply fail without a test of their own.
    if (!def->typesym || !def->typesym->has_real_name()) return {};
    return upper_string(def->typesym->real_name());
}

bool is_global_or_static(const TSymtable* table) {
    return table && (table->table_type == globalsymtable || table->table_type == staticsymtable);
}

/// The text a type stands for in a parameter list: the declared name of its type symbol
/// unless that is internal, else its description.
std::string para_text_type_name(tdef* def) {
    // A type named LongInt gives "LongInt"; a type without a symbol, or with a name starting with
    // '$', gives its own description instead. A nil type gives an empty text.
    if (!def) return {};
    if (def->typesym && def->typesym->has_real_name()) {
        const std::string& name = def->typesym->real_name();
        if (!name.empty() && name[0] != '$') return name;
    }
    return def->type_description();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tstoreddef

tstoreddef::tstoreddef(tdeftyp typ) : tdef(typ) {
    // A forward definition enters neither list. It belongs to the pointer or class reference that
    // was built on it, which also frees it; see `tabstractpointerdef`.
    if (typ == forwarddef) return;
    // The table is found first: an internal error must not leave the module's list pointing at
    // a definition that was never completed.
    TSymtable* table = nullptr;
    if (symtable_stack) {
        // The search runs from the top of the stack downwards and passes over `with` tables,
        // because these show the members of another type. With a `with` table on top of a local
        // table, the new definition goes to the local one.
        for (TSymtablestackitem* cell = symtable_stack->stack; cell; cell = cell->next)
            if (cell->symtable && cell->symtable->table_type != withsymtable) {
                table = cell->symtable;
                break;
            }
        // A stack that exists but holds no table other than `with` tables cannot take a
        // definition. Having no stack at all is allowed: the definition then stays without an
        // owner.
        if (!table) raise_internal_error(200602044);
    }
    // The position in the module's list becomes `defid`, the identity the definition is stored
    // under in a unit file.
    if (current_module) defid = current_module->def_list.add(this);
    if (table) table->insert_def(this);
}

// Reads the part shared by all entries in the order `tstoreddef::write_to_file` stores it: index,
// type symbol, options, then the token buffer of a generic and the generic's deref of a
// specialization. The derived constructors go on reading from there. The pointers stay unset until
// `resolve_deref`.
tstoreddef::tstoreddef(tdeftyp typ, Tcompilerkqufile& file) : tdef(typ) {
    defid = file.get_longint();
    // Every definition entry takes more than one byte, so no valid id reaches the file size.
    if (file.error || defid < 0 || defid > file.file_size) kqu_corrupt();
    typesym_deref = file.get_deref();
    defoptions = file.get_set32<tdefoptions>();
    if (defoptions.contains(df_generic)) {
        const int32_t count = file.get_longint();
        // The announced length may not exceed what the entry still holds, so a damaged count is
        // refused before the buffer is created and filled.
        if (count < 0 || count > file.entry_data_left()) kqu_corrupt();
        create_generic_token_buffer();
        std::array<uint8_t, 256> piece{};
        // The tokens pass through a 256-byte piece: a count of 600 is read as 256, 256 and 88
        // bytes. The error flag is tested before each piece is kept, so bytes of a failed read do
        // not enter the buffer.
        for (int32_t left = count; left > 0;) {
            const int32_t n = std::min<int32_t>(left, static_cast<int32_t>(piece.size()));
            file.get_data(piece.data(), n);
            if (file.error) kqu_corrupt();
            generic_token_buf->write(piece.data(), n);
            left -= n;
        }
    }
    if (defoptions.contains(df_specialization)) genericdef_deref = file.get_deref();
    if (file.error) kqu_corrupt();
    // Registered only once the common part is known to be sound.
    if (current_module) {
        TFPObjectList& list = current_module->def_list;
        // The list is grown until slot `defid` exists: with 3 entries and a `defid` of 5, the
        // count becomes 6. The definition must stand at its stored index, since derefs name
        // definitions by it.
        if (defid >= list.count()) list.set_count(defid + 1);
        list.put(defid, this);
    }
}

tstoreddef::~tstoreddef() = default;

// A definition still listed by a live table is only marked. Deleting it there would leave the
// owning list with a dangling pointer that it would free once more when the table is cleared.
void tstoreddef::free_instance(tdef* def) {
    if (!def) return;
    if (def->owner && !def->owner->clearing) {
        // The owner's list still points at it: only marked, freed with the table.
        def->defoptions.include(df_deleted);
        return;
    }
    // Reached without an owner, or while the owner's `clear` is running and `clearing` is set.
    delete def;
}

void tstoreddef::reset() {}

// The answer for kinds that do not override it: the problem is reported, and the caller still gets
// a definition to go on with, an error type, instead of nil.
tstoreddef* tstoreddef::copy() {
    emit_message(msg_no_unique_type);
    return new terrordef();
}

// Stores the common part but does not close the entry: the concrete class appends its own fields
// and then calls `write_entry` with its entry code. The derefs written here are those
// `build_deref` filled, so that pass must have run before.
void tstoreddef::write_to_file(Tcompilerkqufile& file) {
    file.put_longint(defid);
    file.put_deref(typesym_deref);
    file.put_set32(defoptions);
    if (defoptions.contains(df_generic)) {
        // A generic's body changes the module checksum but not the interface checksum.
        tinterface_crc_off crc_guard(file);
        // A generic without a token buffer still writes a count of 0, because the reader expects a
        // count whenever `df_generic` is set.
        const int32_t count = generic_token_buf ? generic_token_buf->size() : 0;
        file.put_longint(count);
        if (count > 0) {
            std::array<uint8_t, 256> piece{};
            // Reading the tokens moves the buffer's position, so it is remembered here and put
            // back after the loop; a reader that was halfway through the buffer is not disturbed.
            const int32_t saved_pos = generic_token_buf->position();
            generic_token_buf->seek(0);
            for (int32_t left = count; left > 0;) {
                const int32_t n = generic_token_buf->read(
                    piece.data(), std::min<int32_t>(left, static_cast<int32_t>(piece.size())));
                if (n <= 0) break;
                file.put_data(piece.data(), n);
                left -= n;
            }
            generic_token_buf->seek(saved_pos);
        }
    }
    // Stands outside the guard's scope, so the link of a specialization to its generic counts for
    // the interface checksum again.
    if (defoptions.contains(df_specialization)) file.put_deref(genericdef_deref);
}

void tstoreddef::build_deref() {
    typesym_deref.build(typesym);
    genericdef_deref.build(genericdef);
}

void tstoreddef::build_deref_impl() {}

void tstoreddef::resolve_deref() {
    resolve_into(typesym, typesym_deref);
    // The generic's deref is stored only for specializations, so only they have something to
    // resolve.
    if (defoptions.contains(df_specialization)) resolve_into(genericdef, genericdef_deref);
}

void tstoreddef::resolve_deref_impl() {}

std::string tstoreddef::rtti_mangled_name(trttitype rt) {
    return make_rtti_mangled_name(this, rt);
}

// The plain answer for kinds with a fixed size, set by their constructors. Kinds whose size
// depends on other data, such as arrays, records and objects, override this and compute it on each
// call.
int32_t tstoreddef::size() {
    return savesize;
}

// Goes through the virtual `size`, so a subclass that computes its size gets a matching alignment
// without overriding this too.
int32_t tstoreddef::alignment() {
    return size_to_alignment(size());
}

int32_t tstoreddef::variant_type_code() {
    return -1;
}

bool tstoreddef::is_publishable() {
    return false;
}

bool tstoreddef::needs_init_table() {
    return false;
}

// A definition gets at most one token buffer; a second call would throw away recorded tokens,
// hence the internal error.
void tstoreddef::create_generic_token_buffer() {
    if (generic_token_buf) raise_internal_error(200512131);
    generic_token_buf = std::make_unique<tdynamicarray>(256);
}

// Decides whether a value of the type can live in an integer register, by kind first and, for
// records, sets, objects and routine types, by a closer look. The switch has no default label, so
// a compiler can warn here when a new kind is added.
bool def_is_int_regable(tdef* def) {
    if (!def) return false;
    switch (def->typ) {
    case pointerdef:
    case orddef:
    case enumdef:
    case classrefdef: return true;
    case recorddef: {
        const int32_t size = def->size();
        // A record qualifies when it fills a byte, a word or a doubleword exactly; one of 3 bytes
        // does not.
        return size == 1 || size == 2 || size == 4;
    }
    case objectdef: {
        auto* od = static_cast<tobjectdef*>(def);
        // Classes and dispinterfaces pass. COM interfaces fail because they need initialisation,
        // and so do CORBA interfaces that descend from IUnknown.
        return od->is_reference_kind() && !od->needs_init_table();
    }
    case setdef: return static_cast<tsetdef*>(def)->settype == smallset;
    // A method pointer carries two addresses and so does not fit one register.
    case procvardef: return !static_cast<tprocvardef*>(def)->procoptions.contains(po_methodpointer);
    case abstractdef:
    case arraydef:
    case stringdef:
    case floatdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case variantdef:
    case undefineddef: return false;
    }
    return false;
}

// With software floating point there is no floating-point register to use, so the answer is false
// for each type.
bool def_is_fpu_regable(tdef* def) {
    return def && def->typ == floatdef && !use_soft_float_helpers();
}

// ---------------------------------------------------------------------------------------------
// torddef

namespace {

struct tordinfo {
    int32_t size;
    std::string_view description;
    int32_t variant_code;
};

// Indexed by `tordtype`: `s32bit` is value 7 and finds the row with 4 bytes, "LongInt" and variant
// code 3. The assertion below checks the number of rows but not their order, so a new kind must be
// inserted at the same position here. A code of -1 means there is no variant type for the kind.
constexpr auto ord_info = std::to_array<tordinfo>({
    {0, "untyped", -1},
    {1, "Byte", 17},
    {2, "Word", 18},
    {4, "DWord", 19},
    {8, "QWord", 21},
    {1, "ShortInt", 16},
    {2, "SmallInt", 2},
    {4, "LongInt", 3},
    {8, "Int64", 20},
    {1, "Boolean", 11},
    {2, "WordBool", -1},
    {4, "LongBool", -1},
    {8, "QWordBool", -1},
    {1, "Char", -1},
    {2, "WideChar", -1},
    {8, "Currency", 6},
});
static_assert(ord_info.size() == tordtype_count);

struct tfloatinfo {
    int32_t size;
    std::string_view description;
    int32_t variant_code;
};

// Indexed by `tfloattype`, with the same need for matching order as the ordinal table. `s80real`
// takes 10 bytes here, before any alignment; `s128real` has size 0.
constexpr auto float_info = std::to_array<tfloatinfo>({
    {4, "Single", 4},
    {8, "Double", 5},
    {10, "Extended", -1},
    {8, "Comp", -1},
    {8, "Currency", 6},
    {0, "Float128", -1},
});
static_assert(float_info.size() == tfloattype_count);

struct tstringinfo {
    std::string_view description;
    std::string_view helper_word;
    int32_t variant_code;
    uint8_t entry;
};

// Indexed by `tstringtype`. Each string kind has an entry code of its own, which is why the kind
// is not written into the entry: the code alone tells it when the unit is read.
constexpr auto string_info = std::to_array<tstringinfo>({
    {"ShortString", "shortstr", -1, entry_shortstringdef},
    {"LongString", "longstr", -1, entry_longstringdef},
    {"AnsiString", "ansistr", 256, entry_ansistringdef},
    {"WideString", "widestr", 8, entry_widestringdef},
});
static_assert(string_info.size() == tstringtype_count);

} // namespace

// The storage size follows from the base kind and not from the bounds: a range 0..10 over `s32bit`
// still takes 4 bytes. Only `packed_bit_size` looks at the bounds.
torddef::torddef(tordtype ordtype, int64_t low, int64_t high)
    : tstoreddef(orddef), low(low), high(high), ordtype(ordtype) {
    savesize = ord_info[ordtype].size;
}

// The definition is handed out in a `unique_ptr`, so the caller owns it and decides when it goes.
std::unique_ptr<torddef> torddef::create_unlisted(tordtype ordtype, int64_t low, int64_t high) {
    std::unique_ptr<torddef> def(new torddef(ordtype, low, high, unlisted_tag{}));
    return def;
}

torddef::torddef(tordtype ordtype, int64_t low, int64_t high, unlisted_tag tag)
    : tstoreddef(orddef, tag), low(low), high(high), ordtype(ordtype) {
    savesize = ord_info[ordtype].size;
}

// The count passed to `get_enum` states how many kinds exist; the value read is used as an index
// into `ord_info` a few steps later.
torddef::torddef(Tcompilerkqufile& file) : tstoreddef(orddef, file) {
    ordtype = file.get_enum<tordtype>(tordtype_count);
    low = file.get_int64();
    high = file.get_int64();
    savesize = ord_info[ordtype].size;
}

// The new definition registers itself like any other. `savesize` is carried over so that a size
// changed after construction survives the copy.
tstoreddef* torddef::copy() {
    auto* result = new torddef(ordtype, low, high);
    result->savesize = savesize;
    return result;
}

void torddef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_byte(ordtype);
    file.put_int64(low);
    file.put_int64(high);
    file.write_entry(entry_orddef);
}

// On 32-bit Intel Darwin, 64-bit integers are aligned to 4 bytes although they take 8. All other
// cases follow the size.
int32_t torddef::alignment() {
    if (target_info.system == system_i386_darwin && (ordtype == u64bit || ordtype == s64bit))
        return 4;
    return tstoreddef::alignment();
}

bool torddef::is_publishable() {
    return ordtype != uvoid;
}

// Gives the width of a value inside a bit-packed array. The range 0..5 needs 3 bits; a range with
// a negative low bound keeps its full storage, so one based on ShortInt takes 8 bits.
int64_t torddef::packed_bit_size() {
    if (ordtype == uvoid) return 0;
    if (low < 0) return static_cast<int64_t>(size()) * 8;
    // `high` is a signed 64-bit value and cannot hold the upper half of the unsigned range, so the
    // width is given outright instead of being derived from it.
    if (ordtype == u64bit) return 64;
    // Bit fields are reached through one 32-bit word at most: a wider value keeps its bytes.
    const int64_t bits = bits_for_high(high);
    return bits > 32 ? static_cast<int64_t>(size()) * 8 : bits;
}

int32_t torddef::variant_type_code() {
    return ord_info[ordtype].variant_code;
}

std::string torddef::type_description() {
    return std::string(ord_info[ordtype].description);
}

// ---------------------------------------------------------------------------------------------
// tfloatdef

tfloatdef::tfloatdef(tfloattype floattype) : tstoreddef(floatdef), floattype(floattype) {
    savesize = float_info[floattype].size;
}

tfloatdef::tfloatdef(Tcompilerkqufile& file) : tstoreddef(floatdef, file) {
    floattype = file.get_enum<tfloattype>(tfloattype_count);
    savesize = float_info[floattype].size;
}

tstoreddef* tfloatdef::copy() {
    auto* result = new tfloatdef(floattype);
    result->savesize = savesize;
    return result;
}

void tfloatdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_byte(floattype);
    file.write_entry(entry_floatdef);
}

// Darwin on 32-bit Intel sets its own rules: the 10-byte type is aligned to 16 and the 8-byte
// types to 4. The two kinds that break out of the switch use the size-based rule of the base
// class.
int32_t tfloatdef::alignment() {
    if (target_info.system == system_i386_darwin) {
        switch (floattype) {
        case s80real: return 16;
        case s64real:
        case s64comp:
        case s64currency: return 4;
        case s32real:
        case s128real: break;
        }
    }
    return tstoreddef::alignment();
}

bool tfloatdef::is_publishable() {
    return true;
}

int32_t tfloatdef::variant_type_code() {
    // The name is tested before the table lookup, so the system unit's TDateTime answers 7,
    // whereas another type based on `s64real` answers 5. A type of the same name declared in
    // another unit gets the ordinary code.
    if (upper_typesym_name(this) == "TDATETIME" && is_system_table(owner)) return 7;
    return float_info[floattype].variant_code;
}

std::string tfloatdef::type_description() {
    return std::string(float_info[floattype].description);
}

// ---------------------------------------------------------------------------------------------
// tstringdef

tstringdef::tstringdef(tstringtype stringtype, int32_t len)
    : tstoreddef(stringdef), stringtype(stringtype), len(len) {
    // A short string holds its characters in place after a length byte, so a maximum length of 80
    // takes 81 bytes. The other kinds take 4 bytes whatever `len` is.
    savesize = stringtype == st_shortstring ? len + 1 : 4;
}

tstringdef* tstringdef::create_short(int32_t len) {
    return new tstringdef(st_shortstring, len);
}
tstringdef* tstringdef::create_long(int32_t len) {
    return new tstringdef(st_longstring, len);
}
tstringdef* tstringdef::create_ansi(int32_t len) {
    return new tstringdef(st_ansistring, len);
}
tstringdef* tstringdef::create_wide(int32_t len) {
    return new tstringdef(st_widestring, len);
}

tstringdef::tstringdef(tstringtype stringtype, Tcompilerkqufile& file)
    : tstoreddef(stringdef, file), stringtype(stringtype) {
    // The maximum length of a short string is stored in one byte and so lies in 0..255; the other
    // kinds store four bytes. `write_to_file` makes the same distinction.
    len = stringtype == st_shortstring ? file.get_byte() : file.get_longint();
    savesize = stringtype == st_shortstring ? len + 1 : 4;
}

tstoreddef* tstringdef::copy() {
    auto* result = new tstringdef(stringtype, len);
    result->savesize = savesize;
    return result;
}

void tstringdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    if (stringtype == st_shortstring)
        file.put_byte(static_cast<uint8_t>(len));
    else
        file.put_longint(len);
    file.write_entry(string_info[stringtype].entry);
}

// Depends on the kind and not on the size: short and long strings are aligned like a 2-byte value,
// ansi and wide strings like a 4-byte one. The error at the end is reached only with a value
// outside the enumeration.
int32_t tstringdef::alignment() {
    switch (stringtype) {
    case st_shortstring:
    case st_longstring: return size_to_alignment(2);
    case st_ansistring:
    case st_widestring: return size_to_alignment(4);
    }
    raise_internal_error(200412301);
}

// Ansi and wide strings are managed by reference to their data, so their variables must start out
// initialised; the other two kinds need no such step.
bool tstringdef::needs_init_table() {
    return stringtype == st_ansistring || stringtype == st_widestring;
}

bool tstringdef::is_publishable() {
    return true;
}

int32_t tstringdef::variant_type_code() {
    return string_info[stringtype].variant_code;
}

std::string tstringdef::type_description() {
    return std::string(string_info[stringtype].description);
}

// All string kinds give the same word, so this text does not tell a short string parameter from an
// ansi string one.
std::string tstringdef::para_type_description() {
    return "STRING";
}

std::string tstringdef::string_type_name() const {
    return std::string(string_info[stringtype].helper_word);
}

// ---------------------------------------------------------------------------------------------
// tenumdef

tenumdef::tenumdef() : tstoreddef(enumdef) {
    // The bounds still have their initial values here; `set_min`, `set_max` and `create_subrange`
    // compute the size again once the real bounds are known.
    calc_savesize();
}

// The order matters: the constructor has sized the type for its initial bounds, so the size is
// computed again after both are set, and the search for the first member needs `basedef` and
// `minval` in place.
tenumdef* tenumdef::create_subrange(tenumdef* basedef, int32_t min, int32_t max) {
    auto* result = new tenumdef();
    result->basedef = basedef;
    result->minval = min;
    result->maxval = max;
    result->calc_savesize();
    result->find_first_enum();
    return result;
}

// The size is taken from the file and not recomputed, because the enum packing in force now may
// differ from the one the type was declared under.
tenumdef::tenumdef(Tcompilerkqufile& file) : tstoreddef(enumdef, file) {
    basedef_deref = file.get_deref();
    minval = file.get_longint();
    maxval = file.get_longint();
    savesize = file.get_longint();
}

// The packing setting acts as a smallest size, and the bounds may ask for more. With packing 1, a
// highest value of 255 gives 1 byte and 256 gives 2; with packing 2, a highest value of 70000
// still gives 4. Packing 8 gives 8 bytes whatever the bounds are.
void tenumdef::calc_savesize() {
    const int8_t packing = current_settings.enum_packing;
    if (packing == 8)
        savesize = 8;
    else if (packing == 4 || minval < -32768 || maxval > 65535)
        savesize = 4;
    else if (packing == 2 || minval < -128 || maxval >= 256)
        savesize = 2;
    else
        savesize = 1;
}

void tenumdef::set_min(int32_t value) {
    minval = value;
    calc_savesize();
}

void tenumdef::set_max(int32_t value) {
    maxval = value;
    calc_savesize();
}

// A subrange has no members of its own: it points into the chain of its base type, at the member
// whose value equals `minval`. For values 0, 1, 2 and a subrange starting at 1, that is the second
// member. When no member has that value, `firstenum` stays nil.
void tenumdef::find_first_enum() {
    firstenum = nullptr;
    if (!basedef) return;
    for (tenumsym* sym = basedef->firstenum; sym; sym = sym->nextenum)
        if (sym->value == minval) {
            firstenum = sym;
            return;
        }
}

// The fields are assigned again after construction because the constructor sized the type under
// the current packing; the copy must keep the stored size and share the same member chain.
tstoreddef* tenumdef::copy() {
    tenumdef* result = basedef ? create_subrange(basedef, minval, maxval) : new tenumdef();
    result->minval = minval;
    result->maxval = maxval;
    result->savesize = savesize;
    result->non_contiguous = non_contiguous;
    result->firstenum = firstenum;
    result->basedef = basedef;
    return result;
}

void tenumdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_deref(basedef_deref);
    file.put_longint(minval);
    file.put_longint(maxval);
    file.put_longint(savesize);
    file.write_entry(entry_enumdef);
}

void tenumdef::build_deref() {
    tstoreddef::build_deref();
    basedef_deref.build(basedef);
}

void tenumdef::resolve_deref() {
    tstoreddef::resolve_deref();
    resolve_into(basedef, basedef_deref);
    // The members link themselves in again when they are resolved.
    firstenum = nullptr;
}

// Runs in the second resolving pass and concerns subranges: only then can the base type's members
// be expected in their chain, which the first pass had emptied.
void tenumdef::resolve_deref_impl() {
    if (basedef && !firstenum) find_first_enum();
}

bool tenumdef::is_publishable() {
    return true;
}

// Members 0..4 take 3 bits. With a negative lowest value the full storage size is used instead.
int64_t tenumdef::packed_bit_size() {
    if (minval < 0) return static_cast<int64_t>(size()) * 8;
    return bits_for_high(maxval);
}

std::string tenumdef::type_description() {
    return "<enumeration type>";
}

// ---------------------------------------------------------------------------------------------
// tsetdef

namespace {

/// Bytes of a set whose highest element is `setmax` under set packing `packing`.
int32_t packed_set_size(int32_t setmax, int32_t packing) {
    // Packing 0 means "the default": whole 32-byte sets up to 255 elements. Beyond that there is
    // no whole-set size, so such a set is laid out byte by byte rather than dividing by zero.
    const int64_t p = packing > 0 ? packing : 1;
    // Rounds up to whole units of `p` bytes. `setmax` is the highest element, so there are
    // `setmax` + 1 bits, which is why the full 8 * p is added: 100 with packing 4 gives (100 + 32)
    // / 32 = 4 units, or 16 bytes. The 64-bit arithmetic keeps the sum from overflowing for a
    // large `setmax`.
    return static_cast<int32_t>(((static_cast<int64_t>(setmax) + 8 * p) / (8 * p)) * p);
}

} // namespace

// The highest element decides the layout: up to 31 it is a small set of 4 bytes whatever the
// packing, up to 255 it takes 32 bytes unless a packing is set, and above that the size follows
// from the element count alone.
tsetdef::tsetdef(tdef* elementdef, int32_t setmax)
    : tstoreddef(setdef), elementdef(elementdef), setmax(setmax) {
    const int32_t packing = current_settings.set_packing;
    if (setmax < 32) {
        settype = smallset;
        savesize = 4;
    } else if (setmax < 256) {
        settype = normset;
        savesize = packing == 0 ? 32 : packed_set_size(setmax, packing);
    } else {
        settype = normset;
        savesize = packed_set_size(setmax, packing);
    }
}

tsetdef::tsetdef(Tcompilerkqufile& file) : tstoreddef(setdef, file), elementdef(nullptr) {
    elementdef_deref = file.get_deref();
    settype = file.get_enum<tsettype>(tsettype_count);
    switch (settype) {
    case smallset:
        savesize = 4;
        // A small set stores neither size nor highest element, so the largest element its 4 bytes
        // can hold is assumed.
        setmax = 31;
        break;
    case normset:
    case varset:
        savesize = file.get_longint();
        // Tested before the multiplication below so that it cannot overflow: the largest size let
        // through is 268435455 bytes, which gives a highest element of 2147483639.
        if (savesize <= 0 || savesize > std::numeric_limits<int32_t>::max() / 8) kqu_corrupt();
        // The highest element is not stored; the size bounds it.
        setmax = savesize * 8 - 1;
        break;
    }
}

tstoreddef* tsetdef::copy() {
    switch (settype) {
    case normset: return new tsetdef(elementdef, 255);
    case smallset: return new tsetdef(elementdef, 31);
    case varset: break;
    }
    raise_internal_error(2004121202);
}

// A small set writes no size because the reader knows it to be 4; the other kinds add `savesize`.
// The reading constructor branches on the kind in the same way.
void tsetdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_deref(elementdef_deref);
    file.put_byte(settype);
    switch (settype) {
    case smallset: break;
    case normset:
    case varset: file.put_longint(savesize); break;
    }
    file.write_entry(entry_setdef);
}

void tsetdef::build_deref() {
    tstoreddef::build_deref();
    elementdef_deref.build(elementdef);
}

void tsetdef::resolve_deref() {
    tstoreddef::resolve_deref();
    resolve_into(elementdef, elementdef_deref);
}

bool tsetdef::is_publishable() {
    return settype == smallset;
}

// ---------------------------------------------------------------------------------------------
// Pointers and class references

tabstractpointerdef::tabstractpointerdef(tdeftyp typ, tdef* pointeddef)
    : tstoreddef(typ), pointeddef(pointeddef),
      owns_forward_(pointeddef && pointeddef->typ == forwarddef) {
    // Pointers and class references take 4 bytes, whatever they point at. The ownership of a
    // forward target was settled in the initialiser list, while the target is certain to be alive.
    savesize = 4;
}

// The size is fixed and therefore not stored. The target is nil until `resolve_deref` fills it
// from the deref read here.
tabstractpointerdef::tabstractpointerdef(tdeftyp typ, Tcompilerkqufile& file)
    : tstoreddef(typ, file), pointeddef(nullptr) {
    pointeddef_deref = file.get_deref();
    savesize = 4;
}

namespace {

/// The target a copied pointer or class reference gets: a forward target of its own, since each
/// owner resolves and frees its forward; any other target shared.
tdef* own_forward_target(tdef* target) {
    if (!target || target->typ != forwarddef) return target;
    auto* fwd = static_cast<tforwarddef*>(target);
    // The new forward keeps the name and position of the first one, so it resolves to the same
    // type and messages point at the same place. It enters no list, which leaves the freeing to
    // its new owner.
    return new tforwarddef(fwd->tosymname, fwd->forwardpos);
}

} // namespace

tabstractpointerdef::~tabstractpointerdef() {
    // Resolved at the end of its type section; an abort before that leaves it to this owner.
    // Any other target may be gone already: the flag, not the target, tells.
    if (owns_forward_) delete pointeddef;
}

// Called when the forward has found its real type. The forward must be freed before the pointer to
// it is overwritten, and the flag cleared so that the destructor does not delete the real type,
// which belongs to its table.
void tabstractpointerdef::replace_forward_target(tdef* target) {
    if (owns_forward_) delete pointeddef;
    owns_forward_ = false;
    pointeddef = target;
}

void tabstractpointerdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_deref(pointeddef_deref);
}

void tabstractpointerdef::build_deref() {
    tstoreddef::build_deref();
    pointeddef_deref.build(pointeddef);
}

void tabstractpointerdef::resolve_deref() {
    tstoreddef::resolve_deref();
    resolve_into(pointeddef, pointeddef_deref);
}

tpointerdef::tpointerdef(tdef* pointeddef) : tabstractpointerdef(pointerdef, pointeddef) {}

tpointerdef* tpointerdef::create_far(tdef* pointeddef) {
    auto* result = new tpointerdef(pointeddef);
    result->is_far = true;
    return result;
}

tpointerdef::tpointerdef(Tcompilerkqufile& file) : tabstractpointerdef(pointerdef, file) {
    is_far = file.get_byte() != 0;
}

tstoreddef* tpointerdef::copy() {
    auto* result = new tpointerdef(own_forward_target(pointeddef));
    result->is_far = is_far;
    result->savesize = savesize;
    return result;
}

void tpointerdef::write_to_file(Tcompilerkqufile& file) {
    tabstractpointerdef::write_to_file(file);
    file.put_byte(is_far ? 1 : 0);
    file.write_entry(entry_pointerdef);
}

// A far pointer to LongInt reads "^LongInt;far"; with a nil target only the "^" stands before the
// suffix.
std::string tpointerdef::type_description() {
    std::string text = "^" + (pointeddef ? pointeddef->type_name() : std::string());
    if (is_far) text += ";far";
    return text;
}

tclassrefdef::tclassrefdef(tdef* classdef) : tabstractpointerdef(classrefdef, classdef) {}

tclassrefdef::tclassrefdef(Tcompilerkqufile& file) : tabstractpointerdef(classrefdef, file) {}

tstoreddef* tclassrefdef::copy() {
    return new tclassrefdef(own_forward_target(pointeddef));
}

void tclassrefdef::write_to_file(Tcompilerkqufile& file) {
    tabstractpointerdef::write_to_file(file);
    file.write_entry(entry_classrefdef);
}

bool tclassrefdef::is_publishable() {
    return true;
}

std::string tclassrefdef::type_description() {
    return "Class Of " + (pointeddef ? pointeddef->type_name() : std::string());
}

// ---------------------------------------------------------------------------------------------
// tfiledef

namespace {

/// Sizes of the run-time library's text and file records.
constexpr int32_t text_record_size = 592;
constexpr int32_t file_record_size = 332;

} // namespace

tfiledef::tfiledef(tfiletyp filetyp, tdef* typedfiledef)
    : tstoreddef(filedef), filetyp(filetyp), typedfiledef(typedfiledef) {
    // Typed and untyped files share one record size, so the element type has no influence on the
    // size of the variable.
    savesize = filetyp == ft_text ? text_record_size : file_record_size;
}

tfiledef* tfiledef::create_text() {
    return new tfiledef(ft_text, nullptr);
}
tfiledef* tfiledef::create_untyped() {
    return new tfiledef(ft_untyped, nullptr);
}
tfiledef* tfiledef::create_typed(tdef* elementdef) {
    return new tfiledef(ft_typed, elementdef);
}

// The kind comes first because it tells whether an element deref follows: only typed files have
// one, and writing, building and resolving make the same test.
tfiledef::tfiledef(Tcompilerkqufile& file) : tstoreddef(filedef, file) {
    filetyp = file.get_enum<tfiletyp>(tfiletyp_count);
    if (filetyp == ft_typed) typedfiledef_deref = file.get_deref();
    savesize = filetyp == ft_text ? text_record_size : file_record_size;
}

tstoreddef* tfiledef::copy() {
    switch (filetyp) {
    case ft_text: return create_text();
    case ft_typed: return create_typed(typedfiledef);
    case ft_untyped: return create_untyped();
    }
    raise_internal_error(2004121201);
}

void tfiledef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_byte(filetyp);
    if (filetyp == ft_typed) file.put_deref(typedfiledef_deref);
    file.write_entry(entry_filedef);
}

void tfiledef::build_deref() {
    tstoreddef::build_deref();
    if (filetyp == ft_typed) typedfiledef_deref.build(typedfiledef);
}

void tfiledef::resolve_deref() {
    tstoreddef::resolve_deref();
    if (filetyp == ft_typed) resolve_into(typedfiledef, typedfiledef_deref);
}

std::string tfiledef::type_description() {
    switch (filetyp) {
    case ft_text: return "Text";
    case ft_typed: return "File Of " + (typedfiledef ? typedfiledef->type_name() : std::string());
    case ft_untyped: return "File";
    }
    return {};
}

// Unlike `type_description`, this asks the element for its own parameter text, so nested types are
// spelled in the same form throughout, as in "FILE$OF$" followed by the element's text.
std::string tfiledef::para_type_description() {
    switch (filetyp) {
    case ft_text: return "TEXT";
    case ft_typed:
        return "FILE$OF$" + (typedfiledef ? typedfiledef->para_type_name() : std::string());
    case ft_untyped: return "FILE";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Formal, variant, forward, undefined and error types

tformaldef::tformaldef() : tstoreddef(formaldef) {}

tformaldef::tformaldef(Tcompilerkqufile& file) : tstoreddef(formaldef, file) {}

tstoreddef* tformaldef::copy() {
    return new tformaldef();
}

void tformaldef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.write_entry(entry_formaldef);
}

std::string tformaldef::type_description() {
    return "<Formal type>";
}

namespace {
/// Bytes of a Variant value.
constexpr int32_t variant_size = 16;
} // namespace

tvariantdef::tvariantdef(tvarianttype varianttype)
    : tstoreddef(variantdef), varianttype(varianttype) {
    savesize = variant_size;
}

tvariantdef::tvariantdef(Tcompilerkqufile& file) : tstoreddef(variantdef, file) {
    varianttype = file.get_enum<tvarianttype>(tvarianttype_count);
    savesize = variant_size;
}

tstoreddef* tvariantdef::copy() {
    return new tvariantdef(varianttype);
}

void tvariantdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_byte(varianttype);
    file.write_entry(entry_variantdef);
}

bool tvariantdef::needs_init_table() {
    return true;
}

bool tvariantdef::is_publishable() {
    return true;
}

std::string tvariantdef::type_description() {
    return varianttype == vt_olevariant ? "OleVariant" : "Variant";
}

// The base constructor returns early for this kind, so the object is in no module or table list
// and its `owner` stays unset. The position is kept along with the name so that a copy made for
// another pointer can carry both on.
tforwarddef::tforwarddef(const std::string& tosymname, const tfileposinfo& pos)
    : tstoreddef(forwarddef), tosymname(tosymname), forwardpos(pos) {}

std::string tforwarddef::type_description() {
    return "unresolved forward to " + tosymname;
}

tundefineddef::tundefineddef() : tstoreddef(undefineddef) {}

tundefineddef::tundefineddef(Tcompilerkqufile& file) : tstoreddef(undefineddef, file) {}

tstoreddef* tundefineddef::copy() {
    return new tundefineddef();
}

void tundefineddef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.write_entry(entry_undefineddef);
}

std::string tundefineddef::type_description() {
    return "<undefined type>";
}

terrordef::terrordef() : tstoreddef(errordef) {}

// An error type stands for a failed declaration and has no entry code; meeting one while a unit is
// written is an internal error.
void terrordef::write_to_file(Tcompilerkqufile&) {
    raise_internal_error(200411063);
}

std::string terrordef::type_description() {
    return "<erroneous type>";
}

std::string terrordef::para_type_description() {
    return "error";
}

// ---------------------------------------------------------------------------------------------
// tarraydef

namespace {
constexpr int32_t longint_max = std::numeric_limits<int32_t>::max();
} // namespace

tarraydef::tarraydef(int32_t low, int32_t high, tdef* rangedef)
    : tstoreddef(arraydef), lowrange(low), highrange(high), rangedef(rangedef) {}

// The bounds 0..2147483646 give exactly 2147483647 elements, the largest count that fits. The
// option must be set before the element type: `set_element_def` skips its size check for converted
// pointers, and with elements of 2 bytes or more this range would fail it.
tarraydef* tarraydef::create_from_pointer(tdef* elementdef) {
    auto* result = new tarraydef(0, longint_max - 1, predef_longint);
    result->arrayoptions = {ado_IsConvertedPointer};
    result->set_element_def(elementdef);
    return result;
}

tarraydef::tarraydef(Tcompilerkqufile& file) : tstoreddef(arraydef, file), rangedef(nullptr) {
    elementdef_deref = file.get_deref();
    rangedef_deref = file.get_deref();
    lowrange = file.get_longint();
    highrange = file.get_longint();
    arrayoptions = file.get_set32<tarraydefoptions>();
}

// The element type is assigned directly instead of through `set_element_def`, so an array that is
// too large is not reported a second time for its copy.
tstoreddef* tarraydef::copy() {
    auto* result = new tarraydef(lowrange, highrange, rangedef);
    result->arrayoptions = arrayoptions;
    result->elementdef = elementdef;
    return result;
}

void tarraydef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_deref(elementdef_deref);
    file.put_deref(rangedef_deref);
    file.put_longint(lowrange);
    file.put_longint(highrange);
    file.put_set32(arrayoptions);
    file.write_entry(entry_arraydef);
}

void tarraydef::build_deref() {
    tstoreddef::build_deref();
    elementdef_deref.build(elementdef);
    rangedef_deref.build(rangedef);
}

void tarraydef::resolve_deref() {
    tstoreddef::resolve_deref();
    resolve_into(elementdef, elementdef_deref);
    resolve_into(rangedef, rangedef_deref);
}

// Bytes per element, for ordinary arrays only. A packed element may be narrower than a byte, so
// bit-packed arrays must ask `element_bit_size`; each of the two raises an internal error for the
// other layout. A nil element type counts as 0.
int32_t tarraydef::element_size() {
    if (is_bitpacked()) raise_internal_error(2006080101);
    return elementdef ? elementdef->size() : 0;
}

int64_t tarraydef::element_bit_size() {
    if (!is_bitpacked()) raise_internal_error(2006080102);
    return elementdef ? elementdef->packed_bit_size() : 0;
}

// Bounds -5..5 give 11 and 0..-1 gives 0. The difference is taken in 64 bits because it can exceed
// 32; a count that does not fit, as for 0..2147483647, is answered with -1, which callers must
// test. Dynamic arrays have no fixed count and give 0.
int32_t tarraydef::element_count() const {
    if (is_dynamic()) return 0;
    const int64_t difference = static_cast<int64_t>(highrange) - lowrange;
    if (highrange > 0 && lowrange < 0 && difference > longint_max - 1) return -1;
    // A count of 2^31 (bounds -2^31 .. -1) does not fit either.
    if (difference + 1 > longint_max) return -1;
    return static_cast<int32_t>(difference + 1);
}

// Bounds 1..10 over a 2-byte type give 20 bytes; ten packed elements of 3 bits give 30 bits,
// rounded up to 4 bytes. A dynamic array counts only its 4-byte pointer. The result -1 means the
// array is too large.
int32_t tarraydef::size() {
    if (is_dynamic()) return 4;
    // Bounds 0 .. -1 mark an open array (or an empty one): no storage.
    if (lowrange == 0 && highrange == -1) return 0;
    // Reversed bounds other than 0..-1 are an internal error, so a caller that may hold such
    // bounds has to test them first, as `set_element_def` does.
    if (highrange < lowrange) raise_internal_error(99080501);
    const int64_t e = is_bitpacked() ? element_bit_size() : element_size();
    const int64_t n = element_count();
    // Must come before the limit test, which divides by `e`.
    if (e == 0) return 0;
    const int64_t abs_low = lowrange < 0 ? -static_cast<int64_t>(lowrange) : lowrange;
    // The limits are checked by division so that nothing overflows. The distance from index 0 must
    // fit as well: with 8-byte elements, bounds 1000000000..1000000001 are refused although the
    // data takes only 16 bytes. For packed arrays the limit applies to the number of bits.
    if (n == -1 || longint_max / e < n || longint_max / e < abs_low) return -1;
    if (is_bitpacked()) return static_cast<int32_t>((e * n + 7) / 8);
    return static_cast<int32_t>(e * n);
}

// The element is stored first because `size` reads it. The earlier conditions keep `size` from
// being asked for dynamic arrays, converted pointers and reversed bounds, the last of which would
// raise an internal error.
void tarraydef::set_element_def(tdef* def) {
    elementdef = def;
    if (!is_dynamic() && !arrayoptions.contains(ado_IsConvertedPointer) && highrange >= lowrange &&
        size() == -1)
        emit_message(msg_data_element_too_large);
}

// Structured elements pass on their own alignment, through nested arrays as well, because their
// size says little about it. Classes and interfaces do not count as structured here: their
// elements are pointers and are aligned by size.
int32_t tarraydef::alignment() {
    if (elementdef && (elementdef->typ == arraydef || elementdef->typ == recorddef ||
                       (elementdef->typ == objectdef &&
                        static_cast<tobjectdef*>(elementdef)->objecttype == odt_object)))
        return elementdef->alignment();
    if (is_bitpacked()) return bitpacked_access_size(element_bit_size());
    return size_to_alignment(element_size());
}

// A dynamic array is itself a managed reference and needs initialisation whatever its elements
// are; any other array needs it only when its element type does.
bool tarraydef::needs_init_table() {
    return is_dynamic() || (elementdef && elementdef->needs_init_table());
}

// The tests go from the most special form to the plain one, since a constant array may also have
// open bounds. A plain array reads like "Array[1..10] Of Byte"; with an enumeration as index type,
// the type's name replaces the numbers, and a bit-packed array gets "Packed " in front.
std::string tarraydef::type_description() {
    const std::string element_name = elementdef ? elementdef->type_name() : std::string();
    const bool open_bounds = lowrange == 0 && highrange == -1;
    if (arrayoptions.contains(ado_IsConstString)) return "Constant String";
    if (arrayoptions.contains(ado_IsArrayOfConst) || arrayoptions.contains(ado_IsConstructor)) {
        if (arrayoptions.contains(ado_IsVariant) || open_bounds) return "Array Of Const";
        return "Array Of " + element_name;
    }
    if (open_bounds || is_dynamic()) return "Array Of " + element_name;
    std::string index_part;
    if (rangedef && rangedef->typ == enumdef)
        index_part = rangedef->type_name();
    else
        index_part = std::to_string(lowrange) + ".." + std::to_string(highrange);
    return std::string(is_bitpacked() ? "Packed " : "") + "Array[" + index_part + "] Of " +
           element_name;
}

// Meant for array of const and open arrays, the forms with bounds 0..-1. Any other bounds raise an
// internal error, as a fixed array reaches a parameter list through a named type.
std::string tarraydef::para_type_description() {
    if (arrayoptions.contains(ado_IsArrayOfConst)) return "array_of_const";
    if (!(lowrange == 0 && highrange == -1)) raise_internal_error(200204176);
    return "array_of_" + (elementdef ? elementdef->para_type_name() : std::string());
}

// ---------------------------------------------------------------------------------------------
// Records

tabstractrecorddef::tabstractrecorddef(tdeftyp typ, tabstractrecordsymtable* member_table)
    : tstoreddef(typ), member_table(member_table) {}

tabstractrecorddef::tabstractrecorddef(tdeftyp typ, Tcompilerkqufile& file)
    : tstoreddef(typ, file), member_table(nullptr) {}

TSymtable* tabstractrecorddef::get_symtable(tgeTSymtable kind) {
    return kind == gs_record ? member_table : nullptr;
}

// Passes the reset on to the definitions declared inside the record, which the member table holds.
void tabstractrecorddef::reset() {
    tstoreddef::reset();
    if (member_table) member_table->reset_defs();
}

bool tabstractrecorddef::is_bitpacked() const {
    return member_table && member_table->is_bitpacked();
}

namespace {

/// Reads the four layout bytes and the data size of a record or object table.
void read_layout(Tcompilerkqufile& file, tabstractrecordsymtable& table) {
    // The order of the four bytes and the size is the one `trecorddef::write_to_file` uses. The
    // casts bring back signed values that were stored as unsigned bytes.
    table.field_alignment = static_cast<int8_t>(file.get_byte());
    table.record_alignment = static_cast<int8_t>(file.get_byte());
    table.padding_alignment = static_cast<int8_t>(file.get_byte());
    table.packing = static_cast<int8_t>(file.get_byte());
    table.set_data_size(file.get_longint());
}

} // namespace

tabstractrecorddef::~tabstractrecorddef() {
    // Drops one reference only: a copied record shares the table, which lives on until its last
    // user is gone.
    TSymtable::free_table(member_table);
    member_table = nullptr;
}

trecorddef::trecorddef(tabstractrecordsymtable* member_table)
    : tabstractrecorddef(recorddef, member_table) {
    if (member_table) member_table->def_owner = this;
}

// The layout read from the entry replaces the packing of 0 given to the new table. The error test
// comes before the members are loaded, because these follow in entries of their own.
trecorddef::trecorddef(Tcompilerkqufile& file) : tabstractrecorddef(recorddef, file) {
    member_table = new trecordsymtable(0);
    member_table->def_owner = this;
    read_layout(file, *member_table);
    if (file.error) kqu_corrupt();
    member_table->load_from_file(file);
}

trecorddef::~trecorddef() = default;

// The copy takes one more reference to the same member table instead of duplicating the fields;
// the destructors of both records each give one back.
tstoreddef* trecorddef::copy() {
    auto* shared = static_cast<tabstractrecordsymtable*>(member_table->share());
    auto* result = new trecorddef(shared);
    result->is_union = is_union;
    return result;
}

void trecorddef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_byte(static_cast<uint8_t>(member_table->field_alignment));
    file.put_byte(static_cast<uint8_t>(member_table->record_alignment));
    file.put_byte(static_cast<uint8_t>(member_table->padding_alignment));
    file.put_byte(static_cast<uint8_t>(member_table->packing));
    file.put_longint(member_table->data_size);
    // The record's entry must be closed before the member table writes its entries; the reading
    // constructor loads the members after the entry in the same way.
    file.write_entry(entry_recorddef);
    member_table->write_to_file(file);
}

void trecorddef::build_deref() {
    tstoreddef::build_deref();
    member_table->build_deref();
}

void trecorddef::resolve_deref() {
    tstoreddef::resolve_deref();
    member_table->resolve_deref();
    // The type symbol supplies the name tested here, so this has to come after the base class has
    // resolved it.
    if (!rec_tguid_def && upper_typesym_name(this) == "TGUID" && is_system_table(owner))
        rec_tguid_def = this;
}

bool trecorddef::needs_init_table() {
    return member_table->needs_init_final();
}

// Read from the member table on each call, so the answer grows with the fields added during
// parsing.
int32_t trecorddef::size() {
    return member_table->data_size;
}

int32_t trecorddef::alignment() {
    return member_table->record_alignment;
}

int32_t trecorddef::pad_alignment() const {
    return member_table->padding_alignment;
}

std::string trecorddef::type_description() {
    return "<record type>";
}

// ---------------------------------------------------------------------------------------------
// Object types

tobjectdef::tobjectdef(tobjecttyp objecttype, const std::string& name, tobjectdef* parent)
    : tabstractrecorddef(objectdef, nullptr), objecttype(objecttype) {
    // The member table must exist before `set_parent`, which adds the parent's data size to it and
    // reads it for the VMT pointer.
    member_table = new tObjectSymtable(this, name, current_settings.record_packing);
    member_table->def_owner = this;
    set_parent(parent);
    objname = upper_string(name);
    objrealname = name;
    // Interfaces get an empty identifier at once, so later code can fill it in or write it without
    // a nil test. Classes and CORBA interfaces get an owning list of implemented interfaces; the
    // remaining kinds keep nil.
    if (is_interface_kind()) prepare_guid();
    if (has_interface_list()) implemented_interfaces = std::make_unique<TFPObjectList>(true);
}

// Only the name as declared is stored; its upper-case form is derived. The interface identifier
// and the interface list follow only for kinds that have them, tested with the same predicates as
// in `write_to_file`. Members are loaded after the error check, from the entries that follow.
tobjectdef::tobjectdef(Tcompilerkqufile& file) : tabstractrecorddef(objectdef, file) {
    objecttype = file.get_enum<tobjecttyp>(tobjecttyp_count);
    objrealname = file.get_string();
    objname = upper_string(objrealname);
    member_table = new tObjectSymtable(this, objrealname, 0);
    member_table->def_owner = this;
    member_table->set_data_size(file.get_longint());
    member_table->field_alignment = static_cast<int8_t>(file.get_byte());
    member_table->record_alignment = static_cast<int8_t>(file.get_byte());
    vmt_offset = file.get_longint();
    childof_deref = file.get_deref();
    // Marks the parent as known only by its deref, so that `parent_def` can fetch it on demand
    // before the general resolving pass has come to this type.
    childof_unresolved_ = true;
    objectoptions = file.get_set32<tobjectoptions>();
    if (is_interface_kind()) {
        iidguid = std::make_unique<tguid>(file.get_guid());
        iidstr = file.get_string();
        interface_word = file.get_longint();
    }
    if (has_interface_list()) {
        implemented_interfaces = std::make_unique<TFPObjectList>(true);
        const int32_t count = file.get_longint();
        // Each entry is a deref and an offset: the count cannot exceed what the file holds.
        if (count < 0 || count > file.entry_data_left() / 8) kqu_corrupt();
        for (int32_t i = 0; i < count; ++i) {
            TImplementedInterface* entry =
                TImplementedInterface::create_from_deref(file.get_deref());
            entry->ioffset = file.get_longint();
            implemented_interfaces->add(entry);
        }
    }
    if (file.error) kqu_corrupt();
    member_table->load_from_file(file);
    if (objecttype == odt_class && objname == "TOBJECT") class_tobject_def = this;
    if (objecttype == odt_interfacecom && objname == "IUNKNOWN") intf_iunknown_def = this;
}

tobjectdef::~tobjectdef() {
    // Globals that point here would dangle once the type is gone.
    if (class_tobject_def == this) class_tobject_def = nullptr;
    if (intf_iunknown_def == this) intf_iunknown_def = nullptr;
    if (current_parsed_objectdef == this) current_parsed_objectdef = nullptr;
}

// Variables of these kinds hold a pointer to the instance, so `size` and `alignment` answer 4 for
// them instead of describing the instance data.
bool tobjectdef::is_reference_kind() const {
    return objecttype == odt_class || is_interface_kind();
}

bool tobjectdef::is_interface_kind() const {
    return objecttype == odt_interfacecom || objecttype == odt_interfacecorba ||
           objecttype == odt_dispinterface;
}

bool tobjectdef::has_interface_list() const {
    return objecttype == odt_class || objecttype == odt_interfacecorba;
}

// The constructor runs `set_parent` on a member table that is thrown away again, and the options
// and offsets it derived are overwritten below. The copied interface entries are new objects
// because the list owns them; the VMT list is new too but refers to the same routines without
// owning them.
tstoreddef* tobjectdef::copy() {
    auto* result = new tobjectdef(objecttype, objname, childof);
    // The copy lays nothing out itself: it shows the same members.
    TSymtable::free_table(result->member_table);
    result->member_table = static_cast<tabstractrecordsymtable*>(member_table->share());
    result->objname = objname;
    result->objrealname = objrealname;
    result->objectoptions = objectoptions;
    result->vmt_offset = vmt_offset;
    result->iidguid = iidguid ? std::make_unique<tguid>(*iidguid) : nullptr;
    result->iidstr = iidstr;
    result->interface_word = interface_word;
    if (implemented_interfaces) {
        result->implemented_interfaces = std::make_unique<TFPObjectList>(true);
        for (int32_t i = 0; i < implemented_interfaces->count(); ++i)
            result->implemented_interfaces->add(
                static_cast<TImplementedInterface*>(implemented_interfaces->get(i))->copy());
    }
    if (vmt_entries) {
        result->vmt_entries = std::make_unique<TFPObjectList>(false);
        result->vmt_entries->assign(*vmt_entries);
    }
    return result;
}

void tobjectdef::write_to_file(Tcompilerkqufile& file) {
    tstoreddef::write_to_file(file);
    file.put_byte(objecttype);
    file.put_string(objrealname);
    file.put_longint(member_table->data_size);
    file.put_byte(static_cast<uint8_t>(member_table->field_alignment));
    file.put_byte(static_cast<uint8_t>(member_table->record_alignment));
    file.put_longint(vmt_offset);
    file.put_deref(childof_deref);
    file.put_set32(objectoptions);
    if (is_interface_kind()) {
        // The reader expects an identifier and its text for each interface, so defaults are
        // written when none was set; leaving them out would shift all fields after them.
        file.put_guid(iidguid ? *iidguid : tguid{});
        file.put_string(iidstr.value_or(std::string()));
        file.put_longint(interface_word);
    }
    if (has_interface_list()) {
        const int32_t count = implemented_interfaces ? implemented_interfaces->count() : 0;
        file.put_longint(count);
        for (int32_t i = 0; i < count; ++i) {
            auto* entry = static_cast<TImplementedInterface*>(implemented_interfaces->get(i));
            file.put_deref(entry->intfdef_deref);
            file.put_longint(entry->ioffset);
        }
    }
    file.write_entry(entry_objectdef);
    member_table->write_to_file(file);
}

void tobjectdef::build_deref() {
    tstoreddef::build_deref();
    childof_deref.build(childof);
    member_table->build_deref();
    if (has_interface_list() && implemented_interfaces)
        for (int32_t i = 0; i < implemented_interfaces->count(); ++i)
            static_cast<TImplementedInterface*>(implemented_interfaces->get(i))->build_deref();
}

void tobjectdef::resolve_deref() {
    tstoreddef::resolve_deref();
    resolve_into(childof, childof_deref);
    // The parent is now final, so `parent_def` must not resolve it once more. A nil parent is a
    // valid result for a root type.
    childof_unresolved_ = false;
    member_table->resolve_deref();
    if (has_interface_list() && implemented_interfaces)
        for (int32_t i = 0; i < implemented_interfaces->count(); ++i)
            static_cast<TImplementedInterface*>(implemented_interfaces->get(i))->resolve_deref();
}

// Gives the ancestor even when it is needed before this type's `resolve_deref`. A flag records the
// pending state, since nil alone could also mean that there is no ancestor.
tdef* tobjectdef::parent_def() {
    if (childof_unresolved_) {
        resolve_into(childof, childof_deref);
        childof_unresolved_ = false;
    }
    return childof;
}

// A type counts as related to itself, and nil is related to nothing. The walk uses `childof`
// directly, so the chain of ancestors must already be resolved.
bool tobjectdef::is_related(const tdef* other) {
    for (tobjectdef* d = this; d; d = d->childof)
        if (d == other) return true;
    return false;
}

int32_t tobjectdef::size() {
    return is_reference_kind() ? 4 : member_table->data_size;
}

int32_t tobjectdef::alignment() {
    return is_reference_kind() ? 4 : member_table->record_alignment;
}

bool tobjectdef::needs_init_table() {
    switch (objecttype) {
    case odt_class:
    case odt_dispinterface: return false;
    // An object's values hold its ancestors' fields too.
    case odt_object: return fields_need_init() || (childof && childof->needs_init_table());
    case odt_interfacecom: return true;
    // Only CORBA interfaces that descend from IUnknown are reference-counted. While
    // `intf_iunknown_def` is nil the walk finds no match and the answer is false.
    case odt_interfacecorba: return is_related(intf_iunknown_def);
    case odt_none:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_cppclass: break;
    }
    // The kinds that break out of the switch are not expected to have variables to initialise, so
    // asking for them is an internal error.
    raise_internal_error(200108267);
}

// Looks at the fields of this type alone; `needs_init_table` adds those of the ancestors for plain
// objects.
bool tobjectdef::fields_need_init() {
    return member_table->needs_init_final();
}

bool tobjectdef::is_publishable() {
    return objecttype == odt_class || objecttype == odt_interfacecom ||
           objecttype == odt_interfacecorba;
}

std::string tobjectdef::type_description() {
    if (this == current_parsed_objectdef) return "<Currently Parsed Class>";
    // `type_name` falls back on this description for a type without a (visible) name, so the
    // declared name stands in rather than asking `type_name` again.
    if (typesym && typesym->has_real_name() && !typesym->real_name().empty() &&
        typesym->real_name()[0] != '$')
        return typesym->real_name();
    return objrealname;
}

// The first parent given stays: later calls return at once. A nil parent changes nothing, so it
// can still be set afterwards, as for a class declared forward. Interfaces inherit the option
// flags and `interface_word` but have no fields to lay out.
void tobjectdef::set_parent(tobjectdef* parent) {
    if (childof) return;
    childof = parent;
    if (!parent) return;
    interface_word = parent->interface_word;
    for (tobjectoption o : {oo_has_virtual, oo_has_private, oo_has_protected, oo_has_strictprivate,
                            oo_has_strictprotected, oo_has_constructor, oo_has_destructor})
        if (parent->objectoptions.contains(o)) objectoptions.include(o);
    if (is_interface_kind()) return;
    // The parent's fields come first, so its size is added: an empty child of a 24-byte parent
    // starts at 24. If both have a VMT pointer, a child of 4 bytes gives 4 + 24 - 4 = 24. The sum
    // is formed in 64 bits and capped, so it cannot turn negative.
    int64_t grown = static_cast<int64_t>(member_table->data_size) + parent->member_table->data_size;
    // Both carry a VMT pointer: the parent's one serves the child.
    if (objectoptions.contains(oo_has_vmt) && parent->objectoptions.contains(oo_has_vmt))
        grown -= 4;
    member_table->set_data_size(
        static_cast<int32_t>(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max())));
    // Runs after the size calculation, which must still see whether the child had a VMT pointer of
    // its own. From here on the child uses the parent's slot.
    if (parent->objectoptions.contains(oo_has_vmt) || objecttype == odt_class) {
        vmt_offset = parent->vmt_offset;
        objectoptions.include(oo_has_vmt);
    }
}

// Reserves the slot for the VMT pointer behind the fields declared so far. With 5 bytes of data
// and a field alignment of 1, the pointer goes to offset 8 and the size becomes 12. A type that
// already has one, its own or its parent's, must not come here.
void tobjectdef::insert_vmt_field() {
    if (is_interface_kind()) return;
    if (objectoptions.contains(oo_has_vmt)) raise_internal_error(12345);
    int64_t size = member_table->data_size;
    if (member_table->field_alignment > 1) size = align_value(size, member_table->field_alignment);
    size = align_value(size, 4);
    vmt_offset = static_cast<int32_t>(size);
    member_table->set_data_size(
        static_cast<int32_t>(std::min<int64_t>(size + 4, std::numeric_limits<int32_t>::max())));
    objectoptions.include(oo_has_vmt);
}

// Method addresses start behind a header whose length depends on the kind: index 2 lies at 56 for
// a class and at 20 for an object, and at 8 for an interface, which has no header. These distances
// must agree with the code that lays out the tables.
int32_t tobjectdef::vmt_method_offset(int32_t index) const {
    switch (objecttype) {
    case odt_class: return index * 4 + 48;
    case odt_interfacecom:
    case odt_interfacecorba: return index * 4;
    case odt_none:
    case odt_object:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_cppclass:
    case odt_dispinterface: break;
    }
    return index * 4 + 12;
}

std::string tobjectdef::vmt_mangled_name() {
    return make_vmt_mangled_name(this);
}

void tobjectdef::check_forwards() {
    if (!is_interface_kind()) member_table->check_forwards();
    if (objectoptions.contains(oo_is_forward)) {
        emit_message1(msg_forward_class_not_resolved, objrealname);
        // The flag is dropped after the message so that the same class is not reported again.
        objectoptions.exclude(oo_is_forward);
    }
}

// The type's own symbols are searched before those of its ancestors, so the nearest destructor
// wins. A nil result means that the whole chain declares none.
tprocdef* tobjectdef::find_destructor() {
    for (tobjectdef* d = this; d; d = d->childof) {
        TFPHashObjectList& syms = *d->member_table->sym_list;
        for (int32_t i = 0; i < syms.count(); ++i) {
            auto* sym = static_cast<tsym*>(syms.get(i));
            if (sym->typ != procsym) continue;
            if (tprocdef* pd = static_cast<tprocsym*>(sym)->find_procdef_by_kind(potype_destructor))
                return pd;
        }
    }
    return nullptr;
}

// Compares by identity and looks at this type's own list only; interfaces implemented by an
// ancestor, or ancestors of a listed interface, are not found.
TImplementedInterface* tobjectdef::find_implemented_interface(const tobjectdef* intfdef) const {
    if (!implemented_interfaces) return nullptr;
    for (int32_t i = 0; i < implemented_interfaces->count(); ++i) {
        auto* entry = static_cast<TImplementedInterface*>(implemented_interfaces->get(i));
        if (entry->intfdef == intfdef) return entry;
    }
    return nullptr;
}

// Values that are already present are kept, so the call can be repeated without losing an
// identifier.
void tobjectdef::prepare_guid() {
    if (!iidguid) iidguid = std::make_unique<tguid>();
    if (!iidstr) iidstr = std::string();
}

// ---------------------------------------------------------------------------------------------
// TImplementedInterface

TImplementedInterface::TImplementedInterface(tobjectdef* intfdef) : intfdef(intfdef) {}

// For entries read from a unit file: `intfdef` stays nil until `resolve_deref` has run.
TImplementedInterface* TImplementedInterface::create_from_deref(const tderef& deref) {
    auto* result = new TImplementedInterface(nullptr);
    result->intfdef_deref = deref;
    return result;
}

TImplementedInterface::~TImplementedInterface() {
    // The hash list stores bare pointers, so the strings made by `add_name_mapping` and `copy`
    // have to be deleted here before the list itself goes.
    if (name_mappings)
        for (int32_t i = 0; i < name_mappings->count(); ++i)
            delete static_cast<std::string*>(name_mappings->get(i));
}

void TImplementedInterface::build_deref() {
    intfdef_deref.build(intfdef);
}

void TImplementedInterface::resolve_deref() {
    resolve_into(intfdef, intfdef_deref);
}

// The list is created with the first mapping. The string is allocated separately because the list
// holds pointers only; the destructor of this entry frees it.
void TImplementedInterface::add_name_mapping(const std::string& name, const std::string& newname) {
    if (!name_mappings) name_mappings = std::make_unique<TFPHashList>();
    name_mappings->add(name, new std::string(cut_string(newname)));
}

std::string TImplementedInterface::get_name_mapping(const std::string& name) const {
    if (!name_mappings) return {};
    const auto* mapped = static_cast<const std::string*>(name_mappings->find(name));
    return mapped ? *mapped : std::string();
}

// A routine is entered once, and the order of first entry is kept. `can_merge_with` compares the
// lists position by position and depends on that order.
void TImplementedInterface::add_impl_proc(tprocdef* procdef) {
    if (!procdefs) procdefs = std::make_unique<TFPObjectList>(false);
    if (procdefs->index_of(procdef) < 0) procdefs->add(procdef);
}

// This table can be served by the other one when its routines form the beginning of the other's
// list. With A, B here and A, B, C there, the answer is true with weight 2; with A, C here it is
// false with weight 0. An empty list fits anywhere but has weight 0, so it gives no reason to
// prefer a partner.
bool TImplementedInterface::can_merge_with(const TImplementedInterface& other,
                                           int32_t& weight) const {
    weight = 0;
    const int32_t mine = procdefs ? procdefs->count() : 0;
    if (mine == 0) return true;
    const int32_t theirs = other.procdefs ? other.procdefs->count() : 0;
    if (theirs < mine) return false;
    for (int32_t i = 0; i < mine; ++i)
        if (procdefs->get(i) != other.procdefs->get(i)) return false;
    weight = mine;
    return true;
}

TImplementedInterface* TImplementedInterface::copy() const {
    auto* result = new TImplementedInterface(intfdef);
    result->intfdef_deref = intfdef_deref;
    result->ioffset = ioffset;
    result->implements_kind = implements_kind;
    result->implements_offset = implements_offset;
    result->vtbl_impl_intf = vtbl_impl_intf;
    // The copy gets tables of its own: sharing them would free them twice.
    if (name_mappings) {
        result->name_mappings = std::make_unique<TFPHashList>();
        for (int32_t i = 0; i < name_mappings->count(); ++i)
            result->name_mappings->add(
                name_mappings->name_at(i),
                new std::string(*static_cast<const std::string*>(name_mappings->get(i))));
    }
    if (procdefs) {
        result->procdefs = std::make_unique<TFPObjectList>(false);
        // Only the list is new; the routines are shared, as neither list owns them.
        result->procdefs->assign(*procdefs);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// tabstractprocdef

namespace {

/// Most visible parameters a routine may have: the counters are bytes.
constexpr int32_t max_visible_parameters = 255;

/// The 32-byte stored form of a routine option set.
tkqunormalset procoptions_to_bytes(const tprocoptions& options) {
    // The 39 options need only 5 bytes. The fixed 32-byte form leaves room to add options at the
    // end without changing the length of the entry.
    tkqunormalset bytes{};
    for (unsigned b = 0; b < bytes.size(); ++b)
        bytes[b] = options.byte(b);
    return bytes;
}

tprocoptions procoptions_from_bytes(const tkqunormalset& bytes) {
    tprocoptions options;
    for (unsigned b = 0; b < bytes.size(); ++b)
        options.set_byte(b, bytes[b]);
    return options;
}

} // namespace

// A new routine starts as a procedure without result, with an empty parameter table, and with both
// return locations marked invalid until they are computed.
tabstractprocdef::tabstractprocdef(tdeftyp typ, uint8_t level)
    : tstoreddef(typ), returndef(predef_void) {
    parast = new tparasymtable(this, level);
    savesize = 4;
    for (tlocation& loc : funcretloc)
        reset_location(loc, LOC_INVALID, OS_NO);
}

// Reads the fields common to routines and routine types. The parameter table is not loaded here:
// the derived constructor first reads the rest of the entry, then creates and loads the table.
// `procoptions` is needed early because it decides which optional fields follow.
tabstractprocdef::tabstractprocdef(tdeftyp typ, Tcompilerkqufile& file)
    : tstoreddef(typ, file), returndef(nullptr) {
    for (tlocation& loc : funcretloc)
        reset_location(loc, LOC_INVALID, OS_NO);
    returndef_deref = file.get_deref();
    file.get_byte(); // reserved
    proctypeoption = file.get_enum<tproctypeoption>(tproctypeoption_count);
    proccalloption = file.get_enum<tproccalloption>(tproccalloption_count);
    procoptions = procoptions_from_bytes(file.get_normal_set());
    if (procoptions.contains(po_explicitparaloc)) read_funcretloc(file);
    if (file.error) kqu_corrupt();
    savesize = 4;
    // A location given in the source counts as already computed; for the other routines it still
    // has to be worked out.
    has_paraloc_info = procoptions.contains(po_explicitparaloc);
}

tabstractprocdef::~tabstractprocdef() {
    // The list refers to symbols owned by the parameter table, so it goes before the table does.
    paras.reset();
    TSymtable::free_table(parast);
}

bool tabstractprocdef::is_method_pointer() {
    return false;
}

bool tabstractprocdef::is_address_only() {
    return true;
}

// Only the caller's side is stored, preceded by its length. `read_funcretloc` compares that length
// with its own before it reads the bytes.
void tabstractprocdef::write_funcretloc(Tcompilerkqufile& file) const {
    const auto bytes = location_to_bytes(funcretloc[callerside]);
    file.put_byte(static_cast<uint8_t>(tlocation_file_size));
    file.put_data(bytes.data(), tlocation_file_size);
}

void tabstractprocdef::read_funcretloc(Tcompilerkqufile& file) {
    if (file.get_byte() != tlocation_file_size) raise_internal_error(200411154);
    std::array<uint8_t, tlocation_file_size> bytes{};
    file.get_data(bytes.data(), tlocation_file_size);
    if (file.error ||
        !location_from_bytes(bytes.data(), file_is_big_endian(file), funcretloc[callerside]))
        kqu_corrupt();
}

void tabstractprocdef::write_to_file(Tcompilerkqufile& file) {
    if (!parast) return;
    tstoreddef::write_to_file(file);
    file.put_deref(returndef_deref);
    // The return type above still counts for the interface checksum; the bytes from here to the
    // end of this function do not. The flag is back to its old value when the derived class writes
    // its own fields.
    tinterface_crc_off crc_guard(file);
    file.put_byte(0);
    file.put_byte(proctypeoption);
    file.put_byte(proccalloption);
    file.put_normal_set(procoptions_to_bytes(procoptions));
    if (procoptions.contains(po_explicitparaloc)) write_funcretloc(file);
}

void tabstractprocdef::build_deref() {
    if (!parast) return;
    tstoreddef::build_deref();
    returndef_deref.build(returndef);
    parast->build_deref();
}

void tabstractprocdef::resolve_deref() {
    tstoreddef::resolve_deref();
    resolve_into(returndef, returndef_deref);
    if (parast) parast->resolve_deref();
    // Comes last because it reads the parameter symbols that the table has just resolved.
    rebuild_para_list();
}

// Collects the parameters from their table and counts them. With a hidden Self, a plain `a` and a
// `b` with a default value, the list holds 3 entries, `maxparacount` is 2 and `minparacount` is 1.
// Hidden parameters are in the list but in neither count.
void tabstractprocdef::rebuild_para_list() {
    paras = std::make_unique<tparalist>();
    if (!parast) return;
    TFPHashObjectList& syms = *parast->sym_list;
    int32_t count = 0;
    int32_t visible = 0;
    int32_t without_default = 0;
    for (int32_t i = 0; i < syms.count(); ++i) {
        auto* sym = static_cast<tsym*>(syms.get(i));
        if (sym->typ != paravarsym) continue;
        ++count;
        auto* para = static_cast<tparavarsym*>(sym);
        if (para->varoptions.contains(vo_is_hidden_para)) continue;
        ++visible;
        if (!para->defaultconstsym) ++without_default;
    }
    // The counts are bytes: rather than let them wrap, the list is refused.
    if (visible > max_visible_parameters) emit_message(msg_illegal_parameter_list);
    maxparacount = static_cast<uint8_t>(std::min(visible, max_visible_parameters));
    minparacount = static_cast<uint8_t>(std::min(without_default, max_visible_parameters));
    paras->set_capacity(count);
    for (int32_t i = 0; i < syms.count(); ++i) {
        auto* sym = static_cast<tsym*>(syms.get(i));
        if (sym->typ == paravarsym) paras->add(sym);
    }
    // The table yields the symbols in order of insertion; the list is needed in the order of the
    // parameter numbers.
    paras->sort_by_number();
}

void tabstractprocdef::check_result_type_hook() {}

namespace {

/// The text of a default value in a parameter list; nothing for kinds that print none.
std::optional<std::string> default_value_text(const tconstsym& c) {
    switch (c.consttyp) {
    case constord:
        if (is_boolean_type(c.constdef)) return c.valueord != 0 ? "TRUE" : "FALSE";
        return std::to_string(c.valueord);
    case conststring:
    case constresourcestring: return c.valuestr;
    case constreal: return float_to_string(c.valuereal);
    case constset: return "<set>";
    case constpointer: return std::to_string(c.valueordptr);
    case constnil: return "nil";
    case constnone:
    case constwstring:
    case constguid: break;
    }
    // Differs from an empty text: for these kinds the caller omits the "=" part altogether,
    // whereas an empty string constant prints as a pair of quotes.
    return std::nullopt;
}

} // namespace

// Builds texts such as "(LongInt,const Word)". The opening bracket is written with the first
// parameter shown and the closing one only if there was any, so a routine without visible
// parameters gets no brackets. Hidden ones, when asked for, stand in angle brackets.
std::string tabstractprocdef::para_list_text(bool showhidden) {
    std::string text;
    bool any = false;
    if (paras)
        for (int32_t i = 0; i < paras->count(); ++i) {
            auto* para = static_cast<tparavarsym*>(paras->get(i));
            const bool hidden = para->varoptions.contains(vo_is_hidden_para);
            if (hidden && !showhidden) continue;
            text += any ? "," : "(";
            any = true;
            if (hidden) text += "<";
            switch (para->varspez) {
            case vs_const: text += "const"; break;
            case vs_var: text += "var"; break;
            case vs_out: text += "out"; break;
            case vs_value: break;
            }
            // Separates the type from what stands before it, except directly after the opening
            // bracket: a first value parameter gives "(LongInt", a second one ", Word" and a `var`
            // one "var Word".
            if (text != "(") text += " ";
            text += para_text_type_name(para->vardef);
            if (auto* c = dynamic_cast<tconstsym*>(para->defaultconstsym))
                if (auto value = default_value_text(*c)) text += "=\"" + *value + "\"";
            if (hidden) text += ">";
        }
    if (any) text += ")";
    if (procoptions.contains(po_varargs)) text += ";VarArgs";
    return cut_string(text);
}

// ---------------------------------------------------------------------------------------------
// tprocdef

tprocdef::tprocdef(uint8_t level) : tabstractprocdef(procdef, level) {
    // The base constructor has already made the parameter table; the locals take over its level.
    localst = new tlocalsymtable(this, parast->level);
    fileinfo = current_filepos;
    aliasnames = std::make_unique<TStringList>();
}

// The options read by the base constructor tell which optional fields are present, so the tests
// here must match those in `write_to_file` in kind and order. The tables follow after the entry,
// parameters first and then, for an inline routine, the locals and the body.
tprocdef::tprocdef(Tcompilerkqufile& file) : tabstractprocdef(procdef, file) {
    if (procoptions.contains(po_has_mangledname)) mangledname = file.get_string();
    extnumber = file.get_word();
    const uint8_t level = file.get_byte();
    _class_deref = file.get_deref();
    procsym_deref = file.get_deref();
    fileinfo = file.get_pos_info();
    symoptions = file.get_set32<tsymoptions>();
    if (procoptions.contains(po_has_importdll)) import_dll = file.get_string();
    if (procoptions.contains(po_has_importname)) import_name = file.get_string();
    import_nr = file.get_word();
    if (procoptions.contains(po_msgint)) messageinf_i = file.get_longint();
    if (procoptions.contains(po_msgstr)) messageinf_str = file.get_string();
    const bool has_inline = procoptions.contains(po_has_inlininginfo);
    // Kept aside because `inlininginfo` is created only after the local table has been loaded.
    uint32_t inline_flags = 0;
    if (has_inline) {
        funcretsym_deref = file.get_deref();
        inline_flags = static_cast<uint32_t>(file.get_longint());
    }
    // The whole entry is checked before any table is built from it.
    if (file.error) kqu_corrupt();
    parast = new tparasymtable(this, level);
    parast->load_from_file(file);
    if (has_inline) {
        // Held here until it is loaded: a failed load leaves the constructor by an exception,
        // and the destructor does not run then.
        std::unique_ptr<tlocalsymtable, void (*)(tlocalsymtable*)> locals(
            new tlocalsymtable(this, level),
            [](tlocalsymtable* table) { TSymtable::free_table(table); });
        locals->load_from_file(file);
        localst = locals.release();
        inlininginfo = std::make_unique<tinlininginfo>();
        inlininginfo->flags = inline_flags;
        if (inline_body_hooks.load) inlininginfo->code = inline_body_hooks.load(file);
    }
    if (current_settings.global_switches.contains(cs_link_deffile) &&
        target_info.flags.contains(tf_need_export) && procoptions.contains(po_exports) &&
        def_file) {
        // Without a stored name the assembler name needs the procedure symbol, which only
        // `resolve_deref` brings.
        if (mangledname)
            def_file->add_export(*mangledname);
        else
            export_pending_ = true;
    }
    aliasnames = std::make_unique<TStringList>();
    is_forward_decl = false;
    is_interface_decl = false;
    has_forward_decl = false;
    // Restored by `resolve_deref_impl` once the body is there again.
    procoptions.exclude(po_has_inlininginfo);
}

tprocdef::~tprocdef() {
    // A static table used as the local one is not released here; any other gives back the
    // reference this routine holds.
    if (localst && localst->table_type != staticsymtable) TSymtable::free_table(localst);
    localst = nullptr;
    forget_freed_local_derefs(this);
    // The body is freed through the hook, as `inlininginfo` itself only holds a pointer to it.
    if (inlininginfo && inlininginfo->code && inline_body_hooks.free)
        inline_body_hooks.free(inlininginfo->code);
}

void tprocdef::write_to_file(Tcompilerkqufile& file) {
    if (!parast) return;
    // The option says a body is stored; without one (or without its table) there is none.
    if (!inlininginfo || !localst) procoptions.exclude(po_has_inlininginfo);
    // Determined after the correction above and before the base class writes the options: the
    // reader relies on the stored option to know whether locals and body follow.
    const bool has_inline = procoptions.contains(po_has_inlininginfo);
    tabstractprocdef::write_to_file(file);
    if (procoptions.contains(po_has_mangledname)) file.put_string(mangledname.value_or(""));
    file.put_word(extnumber);
    file.put_byte(parast->level);
    file.put_deref(_class_deref);
    file.put_deref(procsym_deref);
    file.put_pos_info(fileinfo);
    file.put_set32(symoptions);
    if (procoptions.contains(po_has_importdll)) file.put_string(import_dll.value_or(""));
    if (procoptions.contains(po_has_importname)) file.put_string(import_name.value_or(""));
    file.put_word(import_nr);
    if (procoptions.contains(po_msgint)) file.put_longint(messageinf_i);
    if (procoptions.contains(po_msgstr)) file.put_string(messageinf_str);
    if (has_inline) {
        tcrc_off crc_guard(file);
        file.put_deref(funcretsym_deref);
        file.put_longint(static_cast<int32_t>(inlininginfo->flags));
    }
    // Closes the routine's entry; the tables write entries of their own behind it, in the order
    // the reading constructor loads them.
    file.write_entry(entry_procdef);
    parast->write_to_file(file);
    if (has_inline) {
        // Neither the locals nor the body change the unit's checksums.
        tcrc_off crc_guard(file);
        static_cast<tstoredsymtable*>(localst)->write_to_file(file);
        if (inline_body_hooks.write) inline_body_hooks.write(file, inlininginfo->code);
    }
}

// The debug markers belong to one round of code generation and must not be carried into the next.
void tprocdef::reset() {
    tabstractprocdef::reset();
    dbg_start_marker = nullptr;
    dbg_end_marker = nullptr;
}

bool tprocdef::is_method_pointer() {
    return _class != nullptr;
}

// A routine declared in an object's table needs an instance besides its address, so it answers
// false. So does a routine without an owner.
bool tprocdef::is_address_only() {
    return owner && owner->table_type != ObjectSymtable;
}

TSymtable* tprocdef::get_symtable(tgeTSymtable kind) {
    switch (kind) {
    case gs_local: return localst;
    case gs_para: return parast;
    case gs_record: break;
    }
    return nullptr;
}

void tprocdef::build_deref() {
    tabstractprocdef::build_deref();
    _class_deref.build(_class);
    procsym_deref.build(procsym);
}

void tprocdef::build_deref_impl() {
    // The cast fails both for a nil table and for one that is not a stored table, and the other
    // branch then works from the routine alone.
    if (auto* st = dynamic_cast<tstoredsymtable*>(localst)) {
        st->build_deref();
        st->build_deref_impl();
    } else {
        replay_freed_local_derefs(this);
    }
    if (procoptions.contains(po_has_inlininginfo)) {
        funcretsym_deref.build(funcretsym);
        if (inlininginfo && inline_body_hooks.build_deref)
            inline_body_hooks.build_deref(inlininginfo->code);
    }
}

void tprocdef::resolve_deref() {
    tabstractprocdef::resolve_deref();
    resolve_into(_class, _class_deref);
    resolve_into(procsym, procsym_deref);
    // The assembler name can be made only now that the procedure symbol is resolved. The flag is
    // cleared in any case, so the export is added once.
    if (export_pending_ && def_file) def_file->add_export(mangled_name());
    export_pending_ = false;
}

// The option is restored first because the test further down depends on it. The locals are
// resolved before the body, which may refer to them.
void tprocdef::resolve_deref_impl() {
    if (inlininginfo) procoptions.include(po_has_inlininginfo);
    if (auto* st = dynamic_cast<tstoredsymtable*>(localst)) {
        st->resolve_deref();
        st->resolve_deref_impl();
    }
    if (procoptions.contains(po_has_inlininginfo)) {
        if (inline_body_hooks.resolve_deref) inline_body_hooks.resolve_deref(inlininginfo->code);
        resolve_into(funcretsym, funcretsym_deref);
    } else {
        funcretsym = nullptr;
    }
}

std::string tprocdef::type_description() {
    return full_name(false);
}

// Here `d` is the class that declares the routine, `u` the table that class lives in and `c` the
// table of the context class. The tests run from the narrowest visibility to the widest, and a
// routine that none of them restricts is accessible.
bool tprocdef::is_accessible(tobjectdef* current_class, tobjectdef* context_class) {
    TSymtable* const declaring = owner;
    auto* const d = declaring ? dynamic_cast<tobjectdef*>(declaring->def_owner) : nullptr;
    TSymtable* const u = d ? d->owner : nullptr;
    TSymtable* const c = context_class ? context_class->owner : nullptr;
    const bool u_is_unit = is_global_or_static(u);
    // Plain private hides a routine only from other units: inside the declaring unit, or when the
    // context class lives in the same table, the test lets it pass on to the checks below.
    if (symoptions.contains(sp_private) && u_is_unit && !u->is_current_unit() && c != u)
        return false;
    // Strict private asks for the very same class, even within one unit; strict protected also
    // admits descendants.
    if (symoptions.contains(sp_strictprivate)) return current_class == d;
    if (symoptions.contains(sp_strictprotected))
        return current_class && current_class->is_related(d);
    if (!symoptions.contains(sp_protected)) return true;
    if (!u_is_unit || u->is_current_unit() || u == c) return true;
    // From another unit, a protected routine is reached only by a descendant that is itself
    // declared at unit level in the module being compiled.
    return current_class && is_global_or_static(current_class->owner) &&
           current_class->owner->is_current_unit() && current_class->is_related(d);
}

namespace {

/// The internal names operator routines are declared under, with the operator's text, for the
/// operator tokens from "no token" up to `:=`.
struct toperatorname {
    std::string_view symbol_name;
    std::string_view text;
};
// `full_name` searches these rows by name and not by position, so a routine declared as "$plus" is
// shown with "+".
constexpr std::array<toperatorname, 24> operator_names = {{
    {"error", ""},
    {"plus", "+"},
    {"minus", "-"},
    {"star", "*"},
    {"slash", "/"},
    {"equal", "="},
    {"greater", ">"},
    {"lower", "<"},
    {"greater_or_equal", ">="},
    {"lower_or_equal", "<="},
    {"sym_diff", "><"},
    {"starstar", "**"},
    {"as", "as"},
    {"in", "in"},
    {"is", "is"},
    {"or", "or"},
    {"and", "and"},
    {"div", "div"},
    {"mod", "mod"},
    {"not", "not"},
    {"shl", "shl"},
    {"shr", "shr"},
    {"xor", "xor"},
    {"assign", ":="},
}};

} // namespace

// Builds the text shown for a routine, such as "class TList.Count:LongInt" or "constructor
// TList.Create(LongInt)". The words "constructor" and "destructor" go in front of everything else,
// and these two kinds show no result type. The calling convention appears only when it was given
// explicitly.
std::string tprocdef::full_name(bool showhidden) {
    std::string text;
    if (owner && owner->table_type == localsymtable) text += "local ";
    if (_class) {
        if (procoptions.contains(po_classmethod)) text += "class ";
        text += _class->objrealname + ".";
    }
    const std::string name = procsym && procsym->has_real_name() ? procsym->real_name() : "";
    bool named = false;
    if (proctypeoption == potype_operator)
        for (const toperatorname& op : operator_names)
            if (name == "$" + std::string(op.symbol_name)) {
                text += "operator " + std::string(op.text) + para_list_text(showhidden);
                named = true;
                break;
            }
    // Also covers an operator routine whose symbol name is not in the table: it is shown under
    // that name.
    if (!named) text += name + para_list_text(showhidden);
    if (proctypeoption == potype_constructor)
        text = "constructor " + text;
    else if (proctypeoption == potype_destructor)
        text = "destructor " + text;
    else if (returndef && !is_void_type(returndef))
        text += ":" + returndef->type_name();
    if (procoptions.contains(po_hascallingconvention))
        text += ";" + std::string(proccalloption_display_names[proccalloption]);
    return cut_string(text);
}

// The name is made on first use and then kept, so the class, symbol and parameters it is built
// from should be final by then. `po_has_mangledname` is left alone, so a generated name is not
// written to the unit file.
std::string tprocdef::mangled_name() {
    if (!mangledname) mangledname = make_procdef_mangled_name(this);
    return *mangledname;
}

std::string tprocdef::cpp_mangled_name() {
    return make_cpp_mangled_name(this);
}

// A name can be set once, and a name already generated by `mangled_name` counts as set. The
// exception is an interface declaration in Mac mode, whose name may be replaced. The option makes
// `write_to_file` store the name.
void tprocdef::set_mangled_name(const std::string& name) {
    if (mangledname && !(current_settings.mode_switches.contains(m_mac) && is_interface_decl))
        raise_internal_error(200411171);
    mangledname = cut_string(name);
    procoptions.include(po_has_mangledname);
}

// ---------------------------------------------------------------------------------------------
// tprocvardef

tprocvardef::tprocvardef(uint8_t level) : tabstractprocdef(procvardef, level) {}

tprocvardef::tprocvardef(Tcompilerkqufile& file) : tabstractprocdef(procvardef, file) {
    // A routine type does not store a level, so its parameter table is created with 0.
    parast = new tparasymtable(this, 0);
    parast->load_from_file(file);
}

tstoreddef* tprocvardef::copy() {
    auto* result = new tprocvardef(parast ? parast->level : 0);
    // The copy shows the same parameters: the table is shared, not copied.
    TSymtable::free_table(result->parast);
    result->parast = parast ? static_cast<tparasymtable*>(parast->share()) : nullptr;
    result->returndef = returndef;
    result->returndef_deref = returndef_deref;
    result->savesize = savesize;
    result->paras = std::make_unique<tparalist>();
    // The new list refers to the same parameter symbols, which stay alive because the copy holds a
    // reference to their table.
    if (paras) result->paras->assign(*paras);
    result->proctypeoption = proctypeoption;
    result->proccalloption = proccalloption;
    result->procoptions = procoptions;
    result->codegen_word = codegen_word;
    result->maxparacount = maxparacount;
    result->minparacount = minparacount;
    result->funcretloc = funcretloc;
    result->has_paraloc_info = has_paraloc_info;
    return result;
}

void tprocvardef::write_to_file(Tcompilerkqufile& file) {
    if (!parast) return;
    tabstractprocdef::write_to_file(file);
    // The entry ends before the parameter table writes its own entries, just as the reading
    // constructor expects.
    file.write_entry(entry_procvardef);
    parast->write_to_file(file);
}

TSymtable* tprocvardef::get_symtable(tgeTSymtable kind) {
    return kind == gs_para ? parast : nullptr;
}

// A method pointer holds a code address and an instance address, 8 bytes together. With
// `po_addressonly` only the code address remains, and the size is 4 as for a plain routine
// pointer.
int32_t tprocvardef::size() {
    return is_method_pointer() && !is_address_only() ? 8 : 4;
}

bool tprocvardef::is_method_pointer() {
    return procoptions.contains(po_methodpointer);
}

bool tprocvardef::is_address_only() {
    return !procoptions.contains(po_methodpointer) || procoptions.contains(po_addressonly);
}

// All routine types give the same word, so this text does not distinguish their signatures.
std::string tprocvardef::para_type_description() {
    return "procvar";
}

bool tprocvardef::is_publishable() {
    return is_method_pointer();
}

// A function type reads like "<procedure variable type of function(LongInt):Boolean;Register>".
// Hidden parameters are left out, and unlike `tprocdef::full_name` the calling convention is
// appended in all cases.
std::string tprocvardef::type_description() {
    std::string text = "<";
    if (procoptions.contains(po_classmethod))
        text += "class method type of";
    else if (procoptions.contains(po_addressonly))
        text += "address of";
    else
        text += "procedure variable type of";
    if (procoptions.contains(po_local)) text += " local";
    if (returndef && !is_void_type(returndef))
        text += " function" + para_list_text(false) + ":" + returndef->type_name();
    else
        text += " procedure" + para_list_text(false);
    if (procoptions.contains(po_methodpointer)) text += " of object";
    text += ";" + std::string(proccalloption_display_names[proccalloption]) + ">";
    return cut_string(text);
}

} // namespace kqc
