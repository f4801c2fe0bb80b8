// The core of the in-process linker: object data and static libraries loaded into one link,
// symbols resolved (archive members pulled in, commons allocated, virtual-table slots noted),
// object sections gathered into the output sections of the link script, unreferenced sections
// dropped, stabs merged, positions assigned and relocations applied. A format's subclass writes
// the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmout/ararchive.h"
#include "asmout/objmodel.h"
#include "infra/cclasses.h"

namespace kqc {

class TExeVTable;

/// An output section of the executable, keyed by its name.
class TExeSection : public TFPHashObject {
  public:
    TExeSection(TFPHashObjectList* list, std::string_view name);

    /// Appends `sec`, which joins this section and counts as used. The first section gives
    /// alignment and options; a later one of positive size that differs in having data is the
    /// error "Incompatible section options".
    void add_objsection(TObjSection* sec);

    int32_t exe_section_index = 0; ///< the section's number in the written file
    /// Not owned, in the order taken.
    std::vector<TObjSection*> object_sections;
    int32_t size = 0;
    int32_t data_pos = 0;
    int32_t mem_pos = 0; ///< relative to the image base
    int32_t alignment = 0;
    TObjSectionOptions options;
};

/// An exe section class: creates a section registered in `list`.
using TExeSectionClass = TExeSection* (*)(TFPHashObjectList* list, std::string_view name);

enum TSymbolState : uint8_t { symstate_undefined, symstate_defined, symstate_common };

/// A name of the link with the object symbol that defines it (or first mentioned it).
class TExeSymbol : public TFPHashObject {
  public:
    using TFPHashObject::TFPHashObject;

    TObjSymbol* object_symbol = nullptr;
    TSymbolState state = symstate_undefined;
    TExeVTable* vtable = nullptr;
};

/// A static library of the link: its archive reader (owned) and the input class of its members.
class TStaticLibrary : public TFPHashObject {
  public:
    TStaticLibrary(TFPHashObjectList* list, std::string_view name,
                   std::unique_ptr<tarobjectreader> reader, TObjInputClass input_class);

    std::unique_ptr<tarobjectreader> archive_reader;
    TObjInputClass objinput_class;
};

/// One 4-byte slot of a virtual table.
struct TVTableEntry {
    TObjRelocation* entry_relocation = nullptr; ///< what fills the slot; nil until found
    TObjRelocationType saved_reloc_type = RELOC_NONE;
    bool entry_used = false;
};

/// A virtual table the link knows of, with the tables that inherit from it.
class TExeVTable : public TObject {
  public:
    /// Internal error 200604012 for an undefined table symbol.
    explicit TExeVTable(TExeSymbol* symbol);

    /// Internal error 200603313 when the size was set before.
    void set_vtable_size(int32_t size);
    void ensure_entries(int32_t index);
    void add_child(TExeVTable* child);
    /// Finds the relocation filling the slot and disables it until the slot is used
    /// (internal error 200604011 when there is none).
    void add_entry(int32_t index);
    /// The slot's relocation with its kind restored the first time; nil afterwards.
    TObjRelocation* use_entry(int32_t index);

    TExeSymbol* exe_symbol;
    int32_t entry_count = 0;
    /// The slots that were named, by index: a table can be large and sparsely used.
    std::map<int32_t, TVTableEntry> entries;
    std::vector<TExeVTable*> children;

  private:
    bool size_set_ = false;
};

class TExeOutput : public TObject {
  public:
    TExeOutput();
    ~TExeOutput() override;
    TExeOutput(const TExeOutput&) = delete;
    TExeOutput& operator=(const TExeOutput&) = delete;

    // The format and the link script -----------------------------------------------------------

    /// The file body; run-time error 211 here.
    virtual bool write_exe_data();
    /// Starts the load pass with the "*Internal*" object data and its common section.
    virtual void begin_load();
    virtual void set_entry_name(const std::string& name);
    /// Defines a script symbol `name` in its own "*" + name section of the internal data.
    virtual void load_symbol(const std::string& name);
    virtual void begin_section_pass();
    virtual void end_section_pass();
    virtual void exe_section_start(const std::string& name);
    virtual void exe_section_align(const std::string& text);
    /// Up to 1024 zero bytes in the current exe section (internal error 200602254 above).
    virtual void exe_section_zeros(const std::string& text);
    /// Places the script symbol `name` here (internal error 200603041 when never loaded).
    virtual void add_symbol_section(const std::string& name);
    /// Internal error 200602184 outside an exe section.
    virtual void exe_section_end();
    /// Every unused object section whose name matches `pattern`, in load order (".idata" in
    /// full-name order). Internal error 200602181 outside an exe section.
    virtual void add_objsections(const std::string& pattern);
    virtual void calc_exe_section_pos(const std::string& name);
    virtual void end_exe_section_pos();
    virtual void calc_header();
    virtual void begin_pos_pass();
    virtual void calc_symbols();
    /// Builds the import tables (of `TImportLibrary` items); nothing here.
    virtual void generate_imports(const TFPHashObjectList& import_libraries);

    // Steps of the link ------------------------------------------------------------------------

    /// Writes the file unless errors were counted: under a name of the run, renamed to `name`
    /// when complete. A file that cannot be created, written, closed or renamed (the partial
    /// file is then removed and `name` left as it was) is the fatal "Can't create executable "
    /// + name.
    bool write_exe_file(const std::string& name);
    TExeSection* find_exe_section(std::string_view name) const;
    /// Joins the link; data of another format is the error "Invalid input object format for
    /// ..." and joins all the same.
    void add_objdata(std::unique_ptr<TObjData> data);
    void set_shared_library();
    /// The image base from "$hex" or decimal text, and the symbol "__image_base__".
    void set_image_base(const std::string& text);
    /// Resolves names (objects, then the static libraries, once each), allocates the
    /// commons, finds the entry point, and notes virtual tables.
    void resolve_symbols(const TFPHashObjectList& static_libraries);
    /// Reports the names still undefined; every external and common symbol takes its
    /// definition's place.
    void fix_symbol_addresses();
    /// Keeps what the entry point and the kept sections reach; drops the rest.
    void remove_unreferenced_sections();
    /// One stab section and one stab string section for the whole link, without the entries
    /// of dropped code.
    void merge_stabs();
    void remove_empty_sections();
    void fixup_relocations();
    void write_map();
    /// The debug text "Number of unresolved externals " + stage + " " + count.
    void report_unresolved_count(const std::string& stage);

    // State ------------------------------------------------------------------------------------

    const TObjDataClass* objdata_class;
    TExeSectionClass exesection_class;
    TExeSection* current_exe_section = nullptr;
    TFPHashObjectList exe_sections{true};
    int32_t filler_counter = 0;
    TFPHashObjectList exe_symbols{true};
    std::vector<TExeSymbol*> unresolved_symbols;
    std::vector<TObjSymbol*> external_symbols;
    std::vector<TObjSymbol*> common_symbols;
    std::string entry_name = "start";
    std::vector<std::unique_ptr<TExeVTable>> vtables;
    std::vector<std::unique_ptr<TObjData>> objdata_list;
    int32_t exe_image_base = 0;
    int32_t current_data_pos = 0;
    int32_t current_mem_pos = 0;
    std::unique_ptr<tobjectwriter> writer;
    TObjSection* common_section = nullptr;
    TObjData* internal_objdata = nullptr;
    TObjSymbol* entry_symbol = nullptr;
    int32_t file_alignment = 512;
    int32_t section_alignment = 4096;
    bool is_shared_library = false;

  protected:
    /// The current exe section; internal error `nr` without one.
    TExeSection& current_section_or(int32_t nr);

    /// Exe symbols taken out of the list by the symbol-table step; other records still point
    /// at them.
    std::vector<std::unique_ptr<TFPHashObject>> removed_exe_symbols;

  private:
    void collect_objdata_symbols(TObjData& data);
    void resolve_vtables();
    void add_to_worklist(TObjSection* sec);
    void mark_reloc_target(const TObjRelocation& r);
    void mark_vtable_entry(TExeVTable* table, int32_t index);
    /// Frees exe section `index`; its object sections belong to no exe section afterwards.
    void drop_exe_section(int32_t index);

    std::vector<TObjSymbol*> vtinherit_symbols_;
    std::vector<TObjSymbol*> vtentry_symbols_;
    std::vector<TObjSection*> worklist_;
    bool archive_header_written_ = false;
    bool common_header_written_ = false;
};

/// The link in progress (the linker sets it while it runs).
extern TExeOutput* current_exe_output;

} // namespace kqc
