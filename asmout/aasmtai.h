// Assembler list items: one class per kind of output line (sections, alignments, symbols, labels,
// data, strings, instructions, comments, debug directives, markers), the processor-independent
// instruction base with its operands, the helpers that append sections, and the unit-file form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "asmout/aasmbase.h"
#include "asmout/aitype.h"
#include "codegen/cgbase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "infra/globtype.h"
#include "infra/pool.h"
#include "symbols/symtype.h"

namespace kqc {

class TAsmList;
class TObjData;
class TObjSection;
struct tshifterop; // the ARM shifter operand (arm/cpubase.h)

// ---------------------------------------------------------------------------------------------
// Kinds

/// The kinds whose items carry a file position (they derive from `tailineinfo`).
constexpr tset<taitype, taitype_count> ait_with_fileinfo = {
    ait_string, ait_instruction, ait_datablock, ait_symbol_end, ait_directive, ait_force_line};

/// Section kinds (rows of asmout/data/sections.def, which also holds their names).
enum TAsmSectiontype : uint8_t {
#define SECTION(kind, gas, gas_pic, coff, object, options, alignment) kind,
#include "asmout/data/sections.def"
};
constexpr unsigned TAsmSectiontype_count = 0
#define SECTION(kind, gas, gas_pic, coff, object, options, alignment) +1
#include "asmout/data/sections.def"
    ;
static_assert(sec_toc + 1 == TAsmSectiontype_count);

/// Where a named smart-link section sorts among the sections of its kind.
enum TAsmSectionOrder : uint8_t { secorder_begin, secorder_default, secorder_end };
constexpr unsigned TAsmSectionOrder_count = 3;
static_assert(secorder_end + 1 == TAsmSectionOrder_count);

/// What a `tai_const` holds.
enum taiconst_type : uint8_t {
    aitconst_128bit,
    aitconst_64bit,
    aitconst_32bit,
    aitconst_16bit,
    aitconst_8bit,
    aitconst_sleb128bit,
    aitconst_uleb128bit,
    aitconst_rva_symbol, ///< image-relative address
    aitconst_indirect_symbol,
};
constexpr unsigned taiconst_type_count = 9;
static_assert(aitconst_indirect_symbol + 1 == taiconst_type_count);

/// Named assembler directives.
enum TAsmDirective : uint8_t {
    asd_non_lazy_symbol_pointer,
    asd_indirect_symbol,
    asd_lazy_symbol_pointer,
    asd_extern,
    asd_nasm_import,
    asd_toc_entry,
    asd_mod_init_func,
    asd_mod_term_func,
    asd_reference,
    asd_no_dead_strip,
};
constexpr unsigned TAsmDirective_count = 10;
static_assert(asd_no_dead_strip + 1 == TAsmDirective_count);

/// The three stabs directives.
enum TStabType : uint8_t { stab_stabs, stab_stabn, stab_stabd };
constexpr unsigned TStabType_count = 3;
static_assert(stab_stabd + 1 == TStabType_count);

/// Where a smart-link object piece boundary lies.
enum TCutPlace : uint8_t { cut_normal, cut_begin, cut_end };
constexpr unsigned TCutPlace_count = 3;
static_assert(cut_end + 1 == TCutPlace_count);

/// Position markers for the code generator, the optimiser and the writers.
enum TAsmMarker : uint8_t {
    mark_NoPropInfoStart,
    mark_NoPropInfoEnd,
    mark_AsmBlockStart,
    mark_AsmBlockEnd,
    mark_InlineStart,
    mark_InlineEnd,
    mark_BlockStart,
    mark_Position,
    mark_PrologueEnd, ///< where the body begins: a debugger's breakpoint on the routine goes here
};
constexpr unsigned TAsmMarker_count = 9;
static_assert(mark_PrologueEnd + 1 == TAsmMarker_count);

/// What a register-allocation marker says.
enum TRegAllocType : uint8_t { ra_alloc, ra_dealloc, ra_sync, ra_resize };
constexpr unsigned TRegAllocType_count = 4;
static_assert(ra_resize + 1 == TRegAllocType_count);

// ---------------------------------------------------------------------------------------------
// The item base classes

/// Root of every list item. Items are owned by the list they are in; an item never owns the
/// symbols, labels, sections or other items it points to.
class tai : public TLinkedListItem {
  public:
    /// Reads the kind's fields from a unit file; the kind byte has been read already.
    tai(taitype kind, Tcompilerkqufile& file);
    /// Writes the kind's fields (nothing for the base).
    virtual void write_to_unit_file(Tcompilerkqufile& file);
    /// Prepares references before writing (nothing for the base).
    virtual void build_deref();
    /// Resolves references after loading (nothing for the base).
    virtual void deref();

    // Made and freed by the million, routine after routine.
    KQC_POOLED_CLASS

    taitype typ;

  protected:
    explicit tai(taitype kind) : typ(kind) {}
};

/// An item of any kind without data; nothing in the compiler makes one.
class tai_simple : public tai {
  public:
    explicit tai_simple(taitype kind) : tai(kind) {}
    tai_simple* clone() const override { return new tai_simple(*this); }
};

/// An item that remembers where in the source it was made.
class tailineinfo : public tai {
  public:
    /// Reads the kind and the file position.
    tailineinfo(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;

    tfileposinfo fileinfo;

  protected:
    /// Takes `current_filepos`.
    explicit tailineinfo(taitype kind);
};

// ---------------------------------------------------------------------------------------------
// Alignment

/// Pads to the next multiple of the alignment. The processor's own class (`cpu_align_class`) is
/// the one items are made through.
class tai_align_abstract : public tai {
  public:
    /// Alignment := `alignment` when it is 1, 2, 4, 8, 16 or 32, else 1; no fill byte.
    explicit tai_align_abstract(int32_t alignment);
    /// As above, padding with `fill_byte`.
    tai_align_abstract(int32_t alignment, uint8_t fill_byte);
    /// As above, padding with zero bytes.
    static tai_align_abstract* create_zero_fill(int32_t alignment);
    tai_align_abstract(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_align_abstract* clone() const override { return new tai_align_abstract(*this); }

    /// The buffer with its first 64 bytes set to the fill byte; internal error 200404293 when
    /// the fill size is above 64.
    virtual uint8_t* calculate_fill_buf(std::array<uint8_t, 64>& buf);

    uint8_t aligntype = 1; ///< 1, 2, 4, 8, 16 or 32
    uint8_t fillsize = 0;  ///< padding bytes; set by the internal assembler's layout
    uint8_t fillop = 0;    ///< the fill byte
    bool use_op = false;   ///< pad with `fillop`
};

// ---------------------------------------------------------------------------------------------
// Sections, comments, strings

class tai_section : public tai {
  public:
    /// `name` empty: the plain section of that kind.
    tai_section(TAsmSectiontype sectype, std::string_view name, int32_t alignment,
                TAsmSectionOrder secorder);
    /// The order is not stored: a loaded section has `secorder_begin`.
    tai_section(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_section* clone() const override { return new tai_section(*this); }

    TAsmSectiontype sectype;
    TAsmSectionOrder secorder;
    uint8_t secalign;
    std::string name;
    TObjSection* sec = nullptr; ///< the internal assembler's section; not owned
};

class tai_comment : public tai {
  public:
    explicit tai_comment(std::string text);
    tai_comment(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_comment* clone() const override { return new tai_comment(*this); }

    std::string str;
};

/// Character data; any byte, 0 included.
class tai_string : public tailineinfo {
  public:
    /// A copy of the bytes of `data`.
    explicit tai_string(std::string data);
    /// A copy of `length` bytes at `buffer`.
    static tai_string* create_pchar(const char* buffer, int32_t length);
    tai_string(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_string* clone() const override { return new tai_string(*this); }

    int32_t len() const { return static_cast<int32_t>(str.size()); }

    std::string str;
};

// ---------------------------------------------------------------------------------------------
// Symbols and labels

/// Uninitialised data with the symbol that names it.
class tai_datablock : public tailineinfo {
  public:
    /// Defines `name` in `current_asmdata` as `AB_LOCAL`/`AT_DATA`; a size of 0 or less
    /// reserves 4 bytes.
    static tai_datablock* create_local(std::string_view name, int32_t size);
    /// The same with `AB_GLOBAL`.
    static tai_datablock* create_global(std::string_view name, int32_t size);
    tai_datablock(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_datablock* clone() const override { return new tai_datablock(*this); }

    bool is_global;
    TAsmSymbol* sym;
    int32_t size;

  private:
    tai_datablock(std::string_view name, int32_t size, bool global);
};

/// Start of a symbol's code or data.
class tai_symbol : public tai {
  public:
    /// The symbol's binding becomes `AB_LOCAL` / `AB_GLOBAL`; size 0 is unknown.
    static tai_symbol* create_local(TAsmSymbol* sym, int32_t size);
    static tai_symbol* create_global(TAsmSymbol* sym, int32_t size);
    /// Defines `name` in `current_asmdata` as local / global of type `symtype`.
    static tai_symbol* create_local_by_name(std::string_view name, TAsmsymtype symtype,
                                            int32_t size);
    static tai_symbol* create_global_by_name(std::string_view name, TAsmsymtype symtype,
                                             int32_t size);
    tai_symbol(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_symbol* clone() const override { return new tai_symbol(*this); }

    bool is_global;
    TAsmSymbol* sym;
    int32_t size;

  private:
    tai_symbol(TAsmSymbol* sym, int32_t size, bool global);
};

/// End of a symbol's code or data.
class tai_symbol_end : public tailineinfo {
  public:
    explicit tai_symbol_end(TAsmSymbol* sym);
    /// The symbol `name` of `current_asmdata` (referred to, not defined).
    static tai_symbol_end* create_by_name(std::string_view name);
    tai_symbol_end(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_symbol_end* clone() const override { return new tai_symbol_end(*this); }

    TAsmSymbol* sym;
};

class tai_directive : public tailineinfo {
  public:
    /// `name` is the directive's operand text; it may be empty.
    tai_directive(TAsmDirective directive, std::string_view name);
    tai_directive(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_directive* clone() const override { return new tai_directive(*this); }

    std::string name;
    TAsmDirective directive;
};

/// Defines a label here.
class tai_label : public tai {
  public:
    /// Marks the label as set; global when its binding is `AB_GLOBAL`.
    explicit tai_label(TAsmLabel* label);
    /// The label is not stored: a loaded item has none.
    tai_label(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    /// Marks a label it has as set.
    void deref() override;
    tai_label* clone() const override { return new tai_label(*this); }

    bool is_global;
    TAsmLabel* labsym;
};

// ---------------------------------------------------------------------------------------------
// Data

/// An integer, a symbol address (+ value) or a symbol difference endsym - sym (+ value). Every
/// constructor and every copy counts one use of each symbol it holds.
class tai_const : public tai {
  public:
    static tai_const* create(taiconst_type consttype, int64_t value);
    /// `low` in bits 0-31 of the value, `high` in bits 32-63.
    static tai_const* create_128bit(uint32_t low, uint32_t high);
    static tai_const* create_64bit(int64_t value);
    static tai_const* create_32bit(int32_t value);
    static tai_const* create_16bit(uint16_t value);
    static tai_const* create_8bit(uint8_t value);
    static tai_const* create_sleb128bit(int64_t value);
    static tai_const* create_uleb128bit(uint64_t value);
    /// An address-sized (32-bit) integer.
    static tai_const* create_int(int32_t value);
    static tai_const* create_type_sym(taiconst_type consttype, TAsmSymbol* sym);
    /// A 32-bit address of `sym` (0 without one).
    static tai_const* create_sym(TAsmSymbol* sym);
    /// Internal error 200404121 without a symbol.
    static tai_const* create_sym_offset(TAsmSymbol* sym, int32_t offset);
    static tai_const* create_sym_diff(taiconst_type consttype, TAsmSymbol* sym, TAsmSymbol* endsym);
    static tai_const* create_rva_sym(TAsmSymbol* sym);
    static tai_const* create_indirect_sym(TAsmSymbol* sym);
    /// Refers to `name` in `current_asmdata` (created external when unknown).
    static tai_const* create_sym_by_name(std::string_view name, int32_t offset);
    static tai_const* create_rva_sym_by_name(std::string_view name);
    /// Symbols are not stored: a loaded constant has none.
    tai_const(taitype kind, Tcompilerkqufile& file);
    tai_const(const tai_const& other);
    tai_const& operator=(const tai_const&) = delete;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_const* clone() const override { return new tai_const(*this); }

    /// Bytes the constant occupies; internal error 200603253 for `aitconst_128bit`.
    int32_t size() const;

    TAsmSymbol* sym;
    TAsmSymbol* endsym;
    int64_t value;
    taiconst_type consttype;

  private:
    tai_const(taiconst_type consttype, TAsmSymbol* sym, TAsmSymbol* endsym, int64_t value);
};

class tai_real_32bit : public tai {
  public:
    explicit tai_real_32bit(float value) : tai(ait_real_32bit), value(value) {}
    tai_real_32bit(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_real_32bit* clone() const override { return new tai_real_32bit(*this); }

    float value;
};

/// Word order of a double in the output.
constexpr uint8_t real64_normal = 0;
/// The two 32-bit halves high half first (the mixed-endian doubles of the FPA unit).
constexpr uint8_t real64_swapped = 1;

class tai_real_64bit : public tai {
  public:
    explicit tai_real_64bit(double value) : tai(ait_real_64bit), value(value) {}
    /// Format `real64_swapped`.
    static tai_real_64bit* create_swapped(double value);
    tai_real_64bit(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_real_64bit* clone() const override { return new tai_real_64bit(*this); }

    double value;
    uint8_t formatoptions = real64_normal;
};

/// A 10-byte extended value; the writers encode it from the double it holds.
class tai_real_80bit : public tai {
  public:
    explicit tai_real_80bit(double value) : tai(ait_real_80bit), value(value) {}
    tai_real_80bit(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_real_80bit* clone() const override { return new tai_real_80bit(*this); }

    double value;
};

/// A 128-bit real, held (like the 80-bit one) as a double.
class tai_real_128bit : public tai {
  public:
    explicit tai_real_128bit(double value) : tai(ait_real_128bit), value(value) {}
    tai_real_128bit(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_real_128bit* clone() const override { return new tai_real_128bit(*this); }

    double value;
};

/// The 64-bit integer of a comp value.
class tai_comp_64bit : public tai {
  public:
    explicit tai_comp_64bit(int64_t value) : tai(ait_comp_64bit), value(value) {}
    tai_comp_64bit(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_comp_64bit* clone() const override { return new tai_comp_64bit(*this); }

    int64_t value;
};

// ---------------------------------------------------------------------------------------------
// Debug information and smart-link pieces

class tai_stab : public tai {
  public:
    /// `text` is the directive's operands.
    tai_stab(TStabType stabtype, std::string text);
    static tai_stab* create_str(TStabType stabtype, const std::string& text);
    /// The text is not stored: a loaded stab has none.
    tai_stab(taitype kind, Tcompilerkqufile& file);
    tai_stab* clone() const override { return new tai_stab(*this); }

    std::string str;
    TStabType stabtype;
};

/// Forces a line-information entry here.
class tai_force_line : public tailineinfo {
  public:
    tai_force_line() : tailineinfo(ait_force_line) {}
    tai_force_line(taitype kind, Tcompilerkqufile& file) : tailineinfo(kind, file) {}
    tai_force_line* clone() const override { return new tai_force_line(*this); }
};

/// Names the routine that follows.
class tai_function_name : public tai {
  public:
    explicit tai_function_name(std::string_view name);
    /// The name is not stored: a loaded item has none.
    tai_function_name(taitype kind, Tcompilerkqufile& file);
    tai_function_name* clone() const override { return new tai_function_name(*this); }

    std::string funcname;
};

/// Starts a new smart-link object piece.
class tai_cutobject : public tai {
  public:
    explicit tai_cutobject(TCutPlace place = cut_normal) : tai(ait_cutobject), place(place) {}
    static tai_cutobject* create_begin() { return new tai_cutobject(cut_begin); }
    static tai_cutobject* create_end() { return new tai_cutobject(cut_end); }
    tai_cutobject(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_cutobject* clone() const override { return new tai_cutobject(*this); }

    TCutPlace place;
};

// ---------------------------------------------------------------------------------------------
// Markers

/// A register's life for the register allocator.
class tai_regalloc : public tai {
  public:
    /// `instr` (may be nil) must be an instruction: internal error 200411011 / 200411012.
    static tai_regalloc* alloc(TRegister reg, tai* instr);
    static tai_regalloc* dealloc(TRegister reg, tai* instr);
    static tai_regalloc* sync(TRegister reg);
    static tai_regalloc* resize(TRegister reg);
    /// The instruction link is not stored.
    tai_regalloc(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_regalloc* clone() const override { return new tai_regalloc(*this); }

    TRegister reg;
    TRegAllocType ratype;
    tai* instr = nullptr; ///< the instruction the marker belongs to; not owned

  private:
    tai_regalloc(TRegister reg, TRegAllocType ratype, tai* instr);
};

/// A stack temporary's life.
class tai_tempalloc : public tai {
  public:
    static tai_tempalloc* alloc(int32_t pos, int32_t size);
    static tai_tempalloc* dealloc(int32_t pos, int32_t size);
    tai_tempalloc(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_tempalloc* clone() const override { return new tai_tempalloc(*this); }

    bool allocation; ///< false: a release
    int32_t temppos; ///< frame offset
    int32_t tempsize;

  private:
    tai_tempalloc(bool allocation, int32_t pos, int32_t size);
};

class tai_marker : public tai {
  public:
    explicit tai_marker(TAsmMarker kind) : tai(ait_marker), kind(kind) {}
    tai_marker(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_marker* clone() const override { return new tai_marker(*this); }

    TAsmMarker kind;
};

/// A source file entry for line directives.
class tai_file : public tai {
  public:
    explicit tai_file(std::string_view name) : tai(ait_file), str(name) {}
    tai_file(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_file* clone() const override { return new tai_file(*this); }

    std::string str;
    int32_t idx = 0; ///< the file number; assigned by the text writer
};

/// A source location directive.
class tai_loc : public tai {
  public:
    tai_loc(tai_file* fileentry, int32_t line, int32_t column)
        : tai(ait_loc), fileentry(fileentry), line(line), column(column) {}
    /// The file item link is not stored.
    tai_loc(taitype kind, Tcompilerkqufile& file);
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tai_loc* clone() const override { return new tai_loc(*this); }

    tai_file* fileentry; ///< not owned
    int32_t line;
    int32_t column;
};

// ---------------------------------------------------------------------------------------------
// Instructions

/// Kind of an instruction operand.
enum toptype : uint8_t {
    top_none,
    top_reg,
    top_ref,
    top_const,
    top_bool,
    top_local,
    top_regset,
    top_shifterop,
};
constexpr unsigned toptype_count = 8;
static_assert(top_shifterop + 1 == toptype_count);

/// How an instruction uses an operand or a register in it.
enum topertype : uint8_t { operand_read, operand_write, operand_readwrite };

/// A register set of 32 bytes: register number n is bit n mod 8 of byte n div 8 (the same type
/// as the back end's register-number sets).
using tcpuregisterset = std::array<uint8_t, 32>;

/// A local variable or parameter named in inline assembler, resolved to a frame offset when
/// the code is generated.
struct tlocaloper {
    tsym* localsym = nullptr;
    tderef localsymderef; ///< for unit files
    int32_t localsymofs = 0;
    TRegister localindexreg = 0;
    uint8_t localscale = 0;
    bool localgetoffset = false; ///< the operand is the symbol's offset, not a memory access
    bool localforceref = false;
};

/// One operand. Which value field means something depends on `typ`:
///
/// | typ           | field                   |
/// |---------------|-------------------------|
/// | top_none      | none                    |
/// | top_reg       | `reg`                   |
/// | top_ref       | `ref` (owned)           |
/// | top_const     | `val`                   |
/// | top_bool      | `b`                     |
/// | top_local     | `localoper` (owned)     |
/// | top_regset    | `regset` (owned)        |
/// | top_shifterop | `shifterop` (owned)     |
///
/// The owned records belong to the instruction: only its setters, `clear_op` and its copy
/// touch them.
struct toper {
    uint32_t ot = 0; ///< operand-class flags of the back end's template matching
    toptype typ = top_none;
    union {
        treference* ref = nullptr;
        TRegister reg;
        int32_t val;
        bool b;
        tlocaloper* localoper;
        tcpuregisterset* regset;
        tshifterop* shifterop;
    };
};

constexpr int32_t max_operands = 4;

/// The kinds whose operands own a record.
constexpr unsigned owning_kinds =
    (1u << top_ref) | (1u << top_local) | (1u << top_regset) | (1u << top_shifterop);

constexpr bool owns_record(toptype kind) {
    return ((owning_kinds >> kind) & 1u) != 0;
}

/// The processor-independent instruction: opcode, condition, up to four owned operands and
/// the jump flag. The back end derives its instruction class from it.
class tai_cpu_abstract : public tailineinfo {
  public:
    /// Opcode `op`, condition 0, no operands, not a jump, at `current_filepos`.
    explicit tai_cpu_abstract(uint8_t op);
    /// Reads file position, condition and operand count, and allocates that many operand
    /// records; the rest of the item is read by `load_operands_from_unit_file`, which can
    /// reach the derived class's operand reader.
    tai_cpu_abstract(taitype kind, Tcompilerkqufile& file);
    /// A deep copy of the operands in use.
    tai_cpu_abstract(const tai_cpu_abstract& other);
    tai_cpu_abstract& operator=(const tai_cpu_abstract&) = delete;
    ~tai_cpu_abstract() override;
    tai_cpu_abstract* clone() const override { return new tai_cpu_abstract(*this); }

    void write_to_unit_file(Tcompilerkqufile& file) override;
    /// Reads each operand's data, the opcode and the jump flag.
    void load_operands_from_unit_file(Tcompilerkqufile& file);
    void build_deref() override;
    void deref() override;

    // Operations of the back end ------------------------------------------------------------

    /// Reads / writes one operand's unit-file data; abstract here.
    virtual void load_operand(Tcompilerkqufile& file, toper& o);
    virtual void write_operand(Tcompilerkqufile& file, toper& o);
    /// Prepares / resolves the references of one operand; abstract here.
    virtual void build_operand_deref(toper& o);
    virtual void resolve_operand_deref(toper& o);
    /// The instruction moves a register of type `regtype` onto itself, so the register
    /// allocator may drop it. Internal error 200404091 here.
    virtual bool is_same_register_move(uint8_t regtype) const;
    /// How operand `opnr` is used, for spilling. Internal error 200404091 here.
    virtual topertype spill_operand_usage(int32_t opnr) const;
    /// How base or index register `reg` of reference operand `opnr` is used; read here.
    virtual topertype ref_reg_access(int32_t opnr, TRegister reg) const;
    /// Whether loading `reg` as operand 0 makes the instruction a jump (a move into the program
    /// counter); never here, since only the back end knows its program counter.
    virtual bool is_jump_by_destination(TRegister reg) const;
    /// Internal assembler size pass: the encoded size at the current position; abstract here.
    virtual int32_t pass1(TObjData& objdata);
    /// Internal assembler emission pass; abstract here.
    virtual void pass2(TObjData& objdata);
    /// Forgets the chosen encoding; nothing here.
    virtual void reset_encoding();
    /// Called before each internal-assembler size pass; nothing here.
    virtual void drop_stale_template();

    // Operand setters (index i counts from 0; records 0..i are made as needed; an index
    // outside 0..3 is internal error 200404092) ------------------------------------------------

    /// Allocates zeroed records until `n` exist; the operand count is not changed.
    void alloc_operands(int32_t n);
    void load_const(int32_t i, int32_t value);
    /// `sym` + `offset` as a full-address reference.
    void load_symbol(int32_t i, TAsmSymbol* sym, int32_t offset);
    /// Internal error 200204251 without a symbol.
    void load_local(int32_t i, tsym* sym, int32_t offset, TRegister indexreg, uint8_t scale,
                    bool getoffset, bool forceref);
    /// An owned copy of `ref`; reports its base and index register (both, even when none)
    /// and counts a use of its symbol.
    void load_ref(int32_t i, const treference& ref);
    /// Reports the register. Loading operand 0 sets the jump flag by `is_jump_by_destination`;
    /// the other operands leave it as it is.
    void load_reg(int32_t i, TRegister reg);
    /// A copy of `o` that owns its own records; reports the registers it holds.
    void load_oper(int32_t i, const toper& o);
    /// Frees what operand i owns; its kind becomes `top_none`.
    void clear_op(int32_t i);
    /// `clear_op`, then frees the record: slot i no longer exists.
    void free_op(int32_t i);
    /// Whether slot i holds an operand record (made by `alloc_operands` or a setter and not
    /// freed since); false outside 0..3.
    bool has_oper(int32_t i) const {
        return i >= 0 && i < max_operands && (oper_slots & (1u << i)) != 0;
    }
    void set_condition(uint8_t cond) { condition = cond; }

    uint8_t condition = 0; ///< `TAsmCond` of the back end
    uint8_t ops = 0;       ///< operands in use
    uint8_t opercnt = 0;   ///< operand records allocated
    /// The records live inside the instruction: a separate heap record per operand made
    /// freeing a module's code cost more than writing it. Only slots in `has_oper` mean
    /// anything; the others are kept as zeroed records of kind `top_none`.
    std::array<toper, max_operands> oper{};
    uint8_t opcode; ///< `TAsmOp` of the back end
    bool is_jmp = false;

  protected:
    /// Operand i, made with the records before it when missing; what it owns is freed and its
    /// kind becomes `top_none` unless it already has kind `kind`.
    toper& operand_for(int32_t i, toptype kind) {
        // Made on every operand load: the checks and the freeing stay out of line.
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(max_operands)) bad_operand_index();
        oper_slots = static_cast<uint8_t>(oper_slots | ((2u << i) - 1));
        if (opercnt <= i) opercnt = static_cast<uint8_t>(i + 1);
        toper& o = oper[static_cast<size_t>(i)];
        if (o.typ != kind) {
            if (owns_record(o.typ)) free_owned_records(o);
            o.typ = top_none;
        }
        return o;
    }
    /// Internal error 200404092 for a negative operand index.
    static void check_operand_index(int32_t i);
    /// Reports `reg` to `register_use_hook` when it is set.
    void report_register(TRegister reg);

  private:
    /// Internal error 200404092 for an operand index outside 0..3.
    [[noreturn]] static void bad_operand_index();
    /// Frees what `o` owns; its kind becomes `top_none`.
    void free_owned_records(toper& o);

    uint8_t oper_slots = 0; ///< bit i: slot i holds a record
};

/// The code generator's callback for every register an operand setter stores: a method
/// pointer (`code` with its `object`). Null while no register allocators exist.
struct tregisterusehook {
    void (*code)(void* object, tai* instr, TRegister reg) = nullptr;
    void* object = nullptr;

    explicit operator bool() const { return code != nullptr; }
    void operator()(tai* instr, TRegister reg) const { code(object, instr, reg); }
};

extern tregisterusehook register_use_hook;

// ---------------------------------------------------------------------------------------------
// Item classes

/// A list-item class as a value: what the unit-file loader re-creates items through.
struct taiclass {
    /// A new item of this class read from `file` (its kind byte has been read).
    tai* (*create_from_unit_file)(taitype kind, Tcompilerkqufile& file);
};

/// The alignment class of the processor, with the constructors of `tai_align_abstract`.
struct taialignclass : taiclass {
    tai_align_abstract* (*create)(int32_t alignment);
    tai_align_abstract* (*create_op)(int32_t alignment, uint8_t fill_byte);
    tai_align_abstract* (*create_zero_fill)(int32_t alignment);
};

/// The instruction class of the processor.
struct taicpuclass : taiclass {
    /// A new instruction of opcode `op` without operands.
    tai_cpu_abstract* (*create)(uint8_t op);
};

/// The unit-file constructor of item class T; an instruction class also reads its operands.
template <class T> tai* create_item_from_unit_file(taitype kind, Tcompilerkqufile& file) {
    auto item = std::make_unique<T>(kind, file);
    if constexpr (std::is_base_of_v<tai_cpu_abstract, T>) item->load_operands_from_unit_file(file);
    return item.release();
}

/// The class value of alignment class T (constructible as `tai_align_abstract` is).
template <class T> constexpr taialignclass align_class_of() {
    return taialignclass{
        {&create_item_from_unit_file<T>},
        [](int32_t alignment) -> tai_align_abstract* { return new T(alignment); },
        [](int32_t alignment, uint8_t fill_byte) -> tai_align_abstract* {
            return new T(alignment, fill_byte);
        },
        [](int32_t alignment) -> tai_align_abstract* { return new T(alignment, uint8_t{0}); }};
}

extern const taialignclass tai_align_abstract_class;
extern const taicpuclass tai_cpu_abstract_class;

/// The classes instruction and alignment items are made through; the back end installs its
/// own after `aasmtai_init`.
extern const taicpuclass* cpu_instruction_class;
extern const taialignclass* cpu_align_class;

/// The class each list-item kind is re-created through from a unit file, nil for `ait_none` and
/// `ait_real_128bit`: the generic classes, and for instructions and alignments the current
/// `cpu_instruction_class` and `cpu_align_class`. The system unit's class table is copied from it.
extern std::array<const taiclass*, taitype_count> asm_item_class_slots;

/// Makes `instruction` and `align` the classes instruction and alignment items are made through
/// and re-created through.
void set_processor_item_classes(const taicpuclass* instruction, const taialignclass* align);

// ---------------------------------------------------------------------------------------------
// Appending helpers

/// A section item, then an alignment item of `cpu_align_class`.
void new_section(TAsmList& list, TAsmSectiontype sectype, std::string_view name, int32_t alignment,
                 TAsmSectionOrder secorder = secorder_default);
/// A smart-link cut when due, the section named after the symbol, an alignment item and the
/// symbol's start (global when `is_global` or smart-link output is on).
void new_section_with_symbol(TAsmList& list, std::string_view name, TAsmsymtype symtype,
                             bool is_global, TAsmSectiontype sectype, int32_t alignment);
/// The end marker of symbol `name`.
void append_symbol_end(TAsmList& list, std::string_view name);
/// A `tai_cutobject` when `cs_create_smart` is on and routines do not get their own sections.
void maybe_new_object_piece(TAsmList& list);

// ---------------------------------------------------------------------------------------------
// Items in unit files

/// Marker byte that opens every stored item and the end mark.
constexpr uint8_t asm_item_marker = 254;

/// Writes byte 254, then for an item its kind and fields, for nil the end byte 0.
void write_asm_item(Tcompilerkqufile& file, tai* item);
/// The next stored item, or nil at the end mark. Internal errors 200208181 (marker missing),
/// 200208182 (kind above 25), 200208183 (kind without class).
tai* load_asm_item(Tcompilerkqufile& file);

/// Unit start-up: the generic item classes and the default instruction and alignment classes.
void aasmtai_init();

} // namespace kqc
