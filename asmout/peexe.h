// PE executables and DLLs for Windows CE on ARM: the image writer of the in-process linker with
// its headers, section table, base relocations of a DLL and import tables with ARM jump
// thunks, and the reader of a DLL's export names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asmout/coffobj.h"
#include "asmout/exeoutput.h"

namespace kqc {

class TImportLibrary;

/// Bytes of the MS-DOS stub in front of the PE signature.
constexpr int32_t pe_dos_stub_size = 128;
constexpr int32_t pe_optional_header_size = 224;
/// Stub, signature, file header and optional header.
constexpr int32_t pe_headers_size = pe_dos_stub_size + 4 + coff_header_size + pe_optional_header_size;

// Data directories the image fills.
constexpr int32_t pe_directory_exports = 0;
constexpr int32_t pe_directory_imports = 1;
constexpr int32_t pe_directory_resources = 2;
constexpr int32_t pe_directory_exceptions = 3;
constexpr int32_t pe_directory_base_relocations = 5;

/// The output sections of a COFF image.
class TCoffExeSection : public TExeSection {
  public:
    using TExeSection::TExeSection;
};

class TPECoffExeSection : public TCoffExeSection {
  public:
    using TCoffExeSection::TCoffExeSection;
};

/// Writes a COFF image: headers, section table, section data and the symbol table.
class TCoffexeoutput : public TExeOutput {
  public:
    TCoffexeoutput();

    /// The file (internal error 200602231 without ".text", ".data" and ".bss").
    bool write_exe_data() override;
    /// Numbers the exe sections and reserves the headers.
    void calc_header() override;
    /// Reserves the symbol table for the symbols of kept sections (none when stripping).
    void calc_symbols() override;

    int32_t exe_section_count = 0;
    int32_t exe_symbol_count = 0;
    int32_t symbol_table_pos = 0;
    std::vector<uint8_t> string_buffer;

  private:
    void write_dos_stub();
    void write_file_header();
    void write_optional_header();
    void write_section_header(TExeSection& exe);
    void write_section_data(TExeSection& exe);
    void write_exe_symbol(TExeSymbol& exe);
    /// Address and size of the exe section `name` into the 8 bytes at `dir` (zeros without it).
    void set_data_directory(uint8_t* dir, std::string_view name);
    /// Zero bytes up to the next multiple of `alignment` of the file written so far.
    void pad_file_to(int32_t alignment);
};

/// The PE image writer of Windows CE, with the base relocations of a DLL and the import
/// tables of the DLL routines used.
class TPECoffexeoutput : public TCoffexeoutput {
  public:
    TPECoffexeoutput();

    /// A DLL keeps its ".reloc" exe section.
    void end_section_pass() override;
    /// For ".reloc", the base relocations first.
    void calc_exe_section_pos(const std::string& name) override;
    /// Directory entries, lookup, address and hint/name tables and thunks for every imported
    /// name the link still needs.
    void generate_imports(const TFPHashObjectList& import_libraries) override;

    /// The blocks of 16-bit entries, page by page, of every absolute relocation in a loaded
    /// section, in address order.
    void generate_base_relocs();

    int32_t import_counter = 0;

  private:
    void start_import_dll(const std::string& dll_name);
    /// The object symbol that now defines `name`: its thunk, or for a variable its address
    /// entry.
    TObjSymbol* add_import_function(const std::string& name, int32_t ordinal, bool is_variable);
    void end_import_dll();
    /// Makes the import section of `kind` with the name part current.
    TObjSection* import_section(TAsmSectiontype kind, const std::string& part);
    /// A 4-byte image-relative address of the symbol `name` in the current section.
    void write_rva(const std::string& name);
    /// A relocation of no bytes that keeps `name`'s section in the link.
    void keep_alive(const std::string& name);
    void finish_reloc_block(TObjSection& sec, int32_t block_pos);

    std::string dll_base_;
};

/// Called once per exported name with the DLL's file name and the name.
using tdllexportcallback = std::function<void(const std::string& dll, const std::string& name)>;

/// Reads the export names of an ARM PE DLL; a file that is no such DLL, or whose export
/// table lies outside it, is reported ("Invalid DLL ", "DLL does contains invalid exports",
/// " does not contain any exports") and gives no further names.
void scan_dll_exports(const std::string& dll_name, const tdllexportcallback& callback);

} // namespace kqc
