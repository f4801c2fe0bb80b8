// The in-memory model of an object file that the internal assembler builds, the object readers
// fill and the in-process linker links: named sections with their bytes and relocations, a
// table of symbols, and the output and input classes a file format derives from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmout/aasmbase.h"
#include "asmout/aasmtai.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"

namespace kqc {

class TObjData;
class TObjSection;
class TExeSection;
class TExeSymbol;
class tobjectwriter;
class tobjectreader;

/// What a section holds and how it is loaded; stored as a 32-bit set.
enum TObjSectionOption : uint8_t {
    oso_Data, ///< has bytes in the file
    oso_load,
    oso_noload,
    oso_readonly,
    oso_write,
    oso_executable,
    oso_keep, ///< never dropped as unreferenced
    oso_common,
    oso_debug,
    oso_strings,
};
constexpr unsigned TObjSectionOption_count = 10;
static_assert(oso_strings + 1 == TObjSectionOption_count);
using TObjSectionOptions = tset<TObjSectionOption, TObjSectionOption_count>;

/// How a relocated place is patched.
enum TObjRelocationType : uint8_t {
    RELOC_ABSOLUTE,    ///< the target's address
    RELOC_RELATIVE_24, ///< an ARM branch's word displacement
    RELOC_RELATIVE,
    RELOC_RVA,  ///< the target's address relative to the image base
    RELOC_ZERO, ///< a disabled relocation: the place is cleared
    RELOC_NONE, ///< keeps the target alive, patches nothing
};
constexpr unsigned TObjRelocationType_count = 6;
static_assert(RELOC_NONE + 1 == TObjRelocationType_count);

/// The base name, options and alignment of each section kind, indexed by `TAsmSectiontype`.
struct tsectiontypeinfo {
    std::string_view name;
    TObjSectionOptions options;
    int32_t alignment;
};
extern const std::array<tsectiontypeinfo, TAsmSectiontype_count> section_type_info;

// ---------------------------------------------------------------------------------------------
// Symbols and relocations

/// A symbol of an object file, keyed by its name in the object data's symbol list.
class TObjSymbol : public TFPHashObject {
  public:
    /// `AB_EXTERNAL`, `AT_NONE`, no index (-1), offset and size 0, no section.
    TObjSymbol(TFPHashObjectList* list, std::string_view name);

    /// Its section's memory position plus its offset; 0 without a section.
    int32_t address() const;
    /// Defines it at the section's current size in `pass`. Internal errors 200603016 for a
    /// binding other than common, local or global and 200603017 without a section; a second
    /// definition in the same pass is message 8016 and keeps the first; a position that moves
    /// forward from one pass to the next is internal error 200603014.
    void set_address(uint8_t pass, TObjSection* sec, TAsmsymbind bind, TAsmsymtype typ);

    TAsmsymbind binding = AB_EXTERNAL;
    TAsmsymtype symbol_type = AT_NONE;
    uint8_t defining_pass = 0;
    TObjSection* section = nullptr;
    int32_t symbol_index = -1;
    int32_t offset = 0;
    int32_t size = 0;
    TExeSymbol* exe_symbol = nullptr; ///< set by the linker
};

/// A place in a section's data to patch once the target's address is known.
class TObjRelocation : public TObject {
  public:
    /// Against `symbol` (internal error 200603034 without one).
    static std::unique_ptr<TObjRelocation> create(int32_t data_offset, TObjSymbol* symbol,
                                                  TObjRelocationType kind);
    /// Against `symbol` with the target's size (internal error 200603035 without a symbol).
    static std::unique_ptr<TObjRelocation> create_symbol_size(int32_t data_offset,
                                                              TObjSymbol* symbol,
                                                              int32_t symbol_size,
                                                              TObjRelocationType kind);
    /// Against the start of `section` (internal error 200603036 without one).
    static std::unique_ptr<TObjRelocation> create_section(int32_t data_offset, TObjSection* section,
                                                          TObjRelocationType kind);

    int32_t data_offset = 0;
    int32_t reloc_symbol_size = 0;
    TObjSymbol* symbol = nullptr;
    TObjSection* section = nullptr; ///< the target when there is no symbol
    TObjRelocationType reloc_type = RELOC_NONE;
};

/// One 12-byte entry of a stab section, little-endian.
struct TObjStabEntry {
    int32_t string_offset = 0;
    uint8_t stab_type = 0;
    uint8_t stab_other = 0;
    uint16_t stab_desc = 0;
    int32_t stab_value = 0;

    static constexpr int32_t byte_size = 12;
    std::array<uint8_t, byte_size> to_bytes() const;
    static TObjStabEntry from_bytes(const uint8_t* p);
};

// ---------------------------------------------------------------------------------------------
// Sections

/// A section class: creates a section registered in `list`.
using TObjSectionClass = TObjSection* (*)(TFPHashObjectList* list, std::string_view name,
                                          int32_t alignment, TObjSectionOptions options);

/// A named section with its bytes (only with `oso_Data`) and relocations. While data exists
/// its length equals `size` after every write.
class TObjSection : public TFPHashObject {
  public:
    /// Registered in `list` under `name`; sizes and positions 0; the options through
    /// `set_options`.
    TObjSection(TFPHashObjectList* list, std::string_view name, int32_t alignment,
                TObjSectionOptions options);
    ~TObjSection() override;

    /// Patches the data for every relocation after linking; nothing here.
    virtual void fixup_relocs();

    /// Adds options; the first time `oso_Data` comes, the data buffer is made.
    void set_options(TObjSectionOptions add);
    /// Appends bytes; the result is the offset they got. Internal error 200602289 without data,
    /// 200602281 when bytes were reserved without data before.
    int32_t write(const void* buffer, int32_t length);
    int32_t write_str(const std::string& s);
    /// n zero bytes (internal error 200404082 above 1024; nothing for n <= 0); result as write.
    int32_t write_zeros(int32_t n);
    /// Grows the size by n without data.
    void alloc(int32_t n);
    /// The memory position: `position` raised to the alignment; `position` moves past it.
    void set_mempos(int32_t& position);
    /// The file position of a section with data, aligned, the gap in `data_fill`; any other
    /// section takes `position` without moving it.
    void set_datapos(int32_t& position);
    void add_symbol_reloc(int32_t offset, TObjSymbol* symbol, TObjRelocationType kind);
    void add_section_reloc(int32_t offset, TObjSection* section, TObjRelocationType kind);
    /// Remembers a global symbol defined here (for the link map); other bindings are ignored.
    void add_symbol_define(TObjSymbol* symbol);
    /// Frees the data, the relocations and the defined-symbol list (a dropped section).
    void release_data();
    /// Owner name + "(" + section name + ")", or the section name without owner; cached.
    const std::string& full_name();

    /// 4 bytes of the data at `offset` as a little-endian word; false outside the data.
    bool read_word(int32_t offset, uint32_t& value) const;
    /// Overwrites 4 bytes at `offset`; false outside the data.
    bool write_word(int32_t offset, uint32_t value);

    std::unique_ptr<tdynamicarray> data;
    TObjSectionOptions options;
    TObjData* owner_data = nullptr;
    int32_t section_symbol_index = 0;
    int32_t alignment;
    int32_t size = 0;
    int32_t data_pos = 0;
    int32_t mem_pos = 0;
    /// Zero bytes in front of the data in the file.
    int32_t data_fill = 0;
    /// Owned; an entry taken out while stabs are merged is left empty (null).
    std::vector<std::unique_ptr<TObjRelocation>> relocations;
    /// The global symbols defined here; not owned.
    std::vector<TObjSymbol*> symbol_defines;
    TExeSection* exe_section = nullptr;
    bool used = false;
    /// The slot-use marker symbols of virtual tables in this section; not owned.
    std::vector<TObjSymbol*> vtable_refs;

  private:
    std::string full_name_;
};

// ---------------------------------------------------------------------------------------------
// Object data

/// A class of object data: its name (as messages show it) and its constructor.
struct TObjDataClass {
    std::string_view name;
    TObjData* (*create)(const std::string& name);
};

/// One object file in memory: its sections in creation order and its symbols.
class TObjData : public TLinkedListItem {
  public:
    /// The name without directory, cut to 80 characters; no sections.
    explicit TObjData(const std::string& name);
    ~TObjData() override;
    TObjData(const TObjData&) = delete;
    TObjData& operator=(const TObjData&) = delete;

    static const TObjDataClass object_class;
    /// The class name `TExeOutput::add_objdata` compares.
    virtual std::string_view class_name() const { return object_class.name; }

    /// With an empty name the kind's table name; else the table name, ".b_", ".n_" or ".z_" by
    /// the order, and the name.
    virtual std::string section_name(TAsmSectiontype kind, std::string_view name,
                                     TAsmSectionOrder order);
    virtual TObjSectionOptions section_type_options(TAsmSectiontype kind);
    virtual int32_t section_type_align(TAsmSectiontype kind);
    /// With `reuse` an existing section of that name unchanged, else a new one; it becomes
    /// current.
    virtual TObjSection* create_section(std::string_view name, int32_t alignment,
                                        TObjSectionOptions options, bool reuse);
    /// Nothing here.
    virtual void create_debug_sections();
    /// Writes a value of `length` bytes into the current section with its relocation; the
    /// format decides (run-time error 211 here).
    virtual void write_reloc(int32_t value, int32_t length, TObjSymbol* symbol,
                             TObjRelocationType kind);
    virtual void before_alloc();
    virtual void before_write();
    virtual void after_alloc();
    virtual void after_write();

    /// The section of the kind (reused when it exists).
    TObjSection* create_section_for_type(TAsmSectiontype kind, std::string_view name,
                                         TAsmSectionOrder order);
    TObjSection* find_section(std::string_view name) const;
    /// Internal error 200403041 for a section of another object data.
    void set_section(TObjSection* sec);
    /// The symbol of that name, created when absent.
    TObjSymbol* symbol_by_name(std::string_view name);
    /// Defines `name` at the current position (internal error 200603051 without a section).
    TObjSymbol* define_symbol(std::string_view name, TAsmsymbind bind, TAsmsymtype typ);
    /// Defines the object symbol of `sym` here, caching it in the assembler symbol; nil for nil.
    TObjSymbol* symbol_for_asm_symbol(TAsmSymbol* sym);
    /// The cached object symbol of `sym`, or a reference to its name; nil for nil.
    TObjSymbol* ref_asm_symbol(TAsmSymbol* sym);
    /// The symbol of that name (internal error 200603052 without a section).
    TObjSymbol* ref_symbol(std::string_view name);
    /// Every assembler symbol this object data cached loses its object symbol.
    void clear_asm_symbol_cache();
    /// Into the current section: internal errors 200402251, 200402252, 200402253 without one.
    void write_bytes(const void* buffer, int32_t length);
    void alloc(int32_t length);
    void align_section(int32_t alignment);
    /// Sizes and positions of every section 0; the data stays.
    void reset_section_positions();

    /// The section at `index` in creation order.
    TObjSection* section_at(int32_t index) const {
        return static_cast<TObjSection*>(sections.get(index));
    }
    TObjSymbol* symbol_at(int32_t index) const {
        return static_cast<TObjSymbol*>(symbols.get(index));
    }

    std::string name;
    TObjSection* current_section = nullptr;
    TFPHashObjectList sections{true};
    TObjSectionClass section_class;
    TFPHashObjectList symbols{true};
    /// The assembler symbols whose cached object symbol this object data set.
    std::vector<TAsmSymbol*> cached_asm_symbols;
    TObjSection* stab_section = nullptr;
    TObjSection* stabstr_section = nullptr;
    /// 0 size pass, 1 address pass, 2 write pass.
    uint8_t current_pass = 0;
    int32_t linked_image_base = 0;
    /// Read from a file: faults of its content are the file's, not the compiler's.
    bool read_from_file = false;
};

// ---------------------------------------------------------------------------------------------
// Output and input

/// Writes object data through an object writer (not owned); the format fills the body.
class TObjOutput : public TObject {
  public:
    explicit TObjOutput(tobjectwriter* writer);

    /// The file body; run-time error 211 here.
    virtual bool write_objdata(TObjData& data);

    /// A new object data of the output's class; with line or debug information its debug
    /// sections are made.
    std::unique_ptr<TObjData> new_objdata(const std::string& name);
    /// Creates the file or member; one that cannot be created is the fatal "Can't create
    /// object " + name. True.
    bool start_objectfile(const std::string& name);
    /// Writes the object unless errors were counted and closes the file in any case. A write
    /// or close that failed is error 9003 with the file's name (the partial file is gone) and
    /// false.
    bool write_objectfile(TObjData& data);
    /// Hands a global or common symbol's name to the writer's symbol table.
    void export_symbol(TObjSymbol* symbol);

    const TObjDataClass* objdata_class;
    tobjectwriter* writer;
};

/// Reads one object file into object data.
class TObjInput : public TObject {
  public:
    TObjInput();

    /// Run-time error 211 here.
    virtual bool read_objectfile(tobjectreader& reader, TObjData& data);

    /// A new object data of the input's class.
    std::unique_ptr<TObjData> new_objdata(const std::string& name);
    /// The error text + " while reading " + the file name.
    void input_error(const std::string& text);

    const TObjDataClass* objdata_class;
    tobjectreader* reader = nullptr;
    std::string reading_file_name;
};

/// A class of object input: creates a reader of its format.
using TObjInputClass = std::unique_ptr<TObjInput> (*)();

} // namespace kqc
