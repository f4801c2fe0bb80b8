// COFF objects for 32-bit ARM in the PE-COFF flavour of Windows CE: the file's records, the
// section names and flags, the COFF section (with its link-time patching), object data and
// object writer, and the internal assembler that writes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmout/intasm.h"
#include "asmout/objmodel.h"

namespace kqc {

constexpr uint16_t coff_machine_arm = 0x01C0;
constexpr int32_t coff_header_size = 20;
constexpr int32_t coff_section_header_size = 40;
constexpr int32_t coff_reloc_size = 10;
constexpr int32_t coff_symbol_size = 18;

/// Header flags of an object: relocations not stripped, line numbers stripped, 32-bit machine;
/// bit 0 (relocations stripped) is added when no section has any.
constexpr uint16_t coff_object_flags = 0x010C;
constexpr uint16_t coff_flag_relocs_stripped = 0x0001;

// Relocation types.
constexpr uint16_t coff_reloc_none = 0;
constexpr uint16_t coff_reloc_absolute = 1;
constexpr uint16_t coff_reloc_rva = 2;
constexpr uint16_t coff_reloc_branch24 = 3;

// Storage classes and section numbers of symbol records.
constexpr uint8_t coff_class_external = 2;
constexpr uint8_t coff_class_static = 3;
constexpr uint8_t coff_class_label = 6;
constexpr uint8_t coff_class_function = 101;
constexpr uint8_t coff_class_file = 103;
constexpr uint8_t coff_class_section = 104;
constexpr int16_t coff_section_absolute = -1;
constexpr int16_t coff_section_debug = -2;

/// The file header (20 bytes).
struct tcoffheader {
    uint16_t machine = coff_machine_arm;
    int16_t section_count = 0;
    uint32_t time_stamp = 0;
    int32_t symbol_table_pos = 0;
    int32_t symbol_count = 0; ///< records, auxiliary ones included
    uint16_t optional_header_size = 0;
    uint16_t flags = 0;

    std::array<uint8_t, coff_header_size> to_bytes() const;
    static tcoffheader from_bytes(const uint8_t* p);
};

/// A section header (40 bytes).
struct tcoffsechdr {
    std::array<uint8_t, 8> name{};
    uint32_t virtual_size = 0;
    uint32_t virtual_address = 0;
    uint32_t raw_size = 0;
    uint32_t raw_pos = 0;
    uint32_t reloc_pos = 0;
    uint32_t line_pos = 0;
    uint16_t reloc_count = 0;
    uint16_t line_count = 0;
    uint32_t flags = 0;

    std::array<uint8_t, coff_section_header_size> to_bytes() const;
    static tcoffsechdr from_bytes(const uint8_t* p);
    /// The name bytes up to the first NUL.
    std::string name_text() const;
};

/// A relocation record (10 bytes).
struct coffreloc {
    uint32_t address = 0;
    uint32_t symbol = 0;
    uint16_t type = 0;

    std::array<uint8_t, coff_reloc_size> to_bytes() const;
    static coffreloc from_bytes(const uint8_t* p);
};

/// A symbol record (18 bytes): up to 8 name characters inline, or 4 zero bytes and a
/// string-table offset.
struct coffsymbol {
    std::array<uint8_t, 8> name{};
    uint32_t value = 0;
    int16_t section = 0;
    uint16_t type = 0;
    uint8_t storage_class = 0;
    uint8_t aux_count = 0;

    std::array<uint8_t, coff_symbol_size> to_bytes() const;
    static coffsymbol from_bytes(const uint8_t* p);
};

/// The COFF name of each section kind.
extern const std::array<std::string_view, TAsmSectiontype_count> coff_section_names;

/// PE section characteristics of the options and alignment.
uint32_t coff_pe_encode_section_flags(TObjSectionOptions options, int32_t alignment);
/// Options and alignment of PE section characteristics.
void coff_pe_decode_section_flags(uint32_t flags, TObjSectionOptions& options, int32_t& alignment);

// ---------------------------------------------------------------------------------------------
// Sections and object data

class TCoffObjSection : public TObjSection {
  public:
    TCoffObjSection(TFPHashObjectList* list, std::string_view name, int32_t alignment,
                    TObjSectionOptions options);
    /// Patches the data for every relocation once positions and addresses are final.
    /// Relocations without data are internal error 200205183, a target dropped by the linker
    /// 200603061; an ARM branch out of reach is internal error 200606085 in the compiler's own
    /// object data and the error "ARM branch target out of range in " + section in a file read.
    void fixup_relocs() override;
    /// A relocation made with `TObjRelocation::create_symbol_size`.
    void add_reloc(int32_t data_offset, TObjSymbol* symbol, int32_t symbol_size,
                   TObjRelocationType kind);

    int32_t coff_address = 0;   ///< the header's virtual address as read
    int32_t coff_reloc_count = 0;
    int32_t coff_reloc_pos = 0;
    uint16_t coff_section_number = 0; ///< 1-based, in the file being written
};

/// The section class of the PE-COFF object data.
class TPECoffObjSection : public TCoffObjSection {
  public:
    using TCoffObjSection::TCoffObjSection;
};

class TCoffObjData : public TObjData {
  public:
    /// The object data, then ".text", ".data" and ".bss".
    TCoffObjData(const std::string& name, TObjSectionClass section_class);

    /// The kind's COFF name; with a name part and one section per routine the order's infix
    /// and the part follow.
    std::string section_name(TAsmSectiontype kind, std::string_view name,
                             TAsmSectionOrder order) override;
    /// The stab sections when the target's debug format is stabs.
    void create_debug_sections() override;
    /// The value into the current section, with the relocation it needs. Internal errors
    /// 200403072 without a current section, 200603033 for an image-relative value without a
    /// symbol, 200604013 for another kind against a symbol of the same section.
    void write_reloc(int32_t value, int32_t length, TObjSymbol* symbol,
                     TObjRelocationType kind) override;
};

class TPECoffObjData : public TCoffObjData {
  public:
    explicit TPECoffObjData(const std::string& name);
    static const TObjDataClass object_class;
    std::string_view class_name() const override { return object_class.name; }
};

// ---------------------------------------------------------------------------------------------
// Writer

class TCoffObjOutput : public TObjOutput {
  public:
    explicit TCoffObjOutput(tobjectwriter* writer);
    /// The whole file: header, section headers, data, relocations, symbols, strings.
    bool write_objdata(TObjData& data) override;

    int32_t symbol_count = 0;
    /// ARM branches are written as type 3 against their target's own record, with the field
    /// zero; the compiler's objects have none, so without this they are an internal error.
    bool branch_relocations = false;
    std::vector<uint8_t> symbol_buffer;
    std::vector<uint8_t> string_buffer;

  private:
    void write_symbol(std::string_view name, uint32_t value, int16_t section, uint8_t storage_class,
                      uint8_t aux_count);
    void write_section_symbol(TCoffObjSection& sec);
    void write_symbol_table(TObjData& data);
    void write_section_header(TCoffObjSection& sec);
    void write_relocs(TCoffObjSection& sec);
    /// The offset a long name gets in the string table (it is appended there).
    uint32_t add_string(std::string_view name);
};

class TPECoffObjOutput : public TCoffObjOutput {
  public:
    explicit TPECoffObjOutput(tobjectwriter* writer);
};

/// The internal assembler writing PE-COFF objects (`as_arm_pecoffwince`).
class TPECoffassembler : public TInternalAssembler {
  public:
    explicit TPECoffassembler(bool smart);
};

/// The record of the internal PE-COFF assembler.
extern const tasminfo as_arm_pecoffwince_info;

/// The unit's start-up: registers the internal PE-COFF assembler.
void coffobj_init();

} // namespace kqc
