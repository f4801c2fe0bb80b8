// The COFF object reader: a PE-COFF file, loose or an archive member, read into object data for
// the in-process linker. The file is outside input: every position, count, index and size is
// checked against what the file holds, and a bad file ends in the reader's messages, never in
// a read or write outside the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asmout/coffobj.h"
#include "asmout/objmodel.h"

namespace kqc {

class TCoffObjInput : public TObjInput {
  public:
    TCoffObjInput();
    ~TCoffObjInput() override;

    /// False when the header, the string table, the section headers or the symbol records
    /// cannot be read, or the machine is not ARM (the object data keeps what was read); every
    /// other fault is reported and the file is still read.
    bool read_objectfile(tobjectreader& reader, TObjData& data) override;

    /// The section of a 1-based number; nil outside 1..count.
    TCoffObjSection* section_by_index(int32_t index) const;
    /// The string at a string-table offset (counted from the table's size field): up to 254
    /// characters up to its NUL; none for an offset outside the table.
    std::optional<std::string> read_string(uint32_t offset) const;

    /// One entry per symbol record: the symbol made for it and the common size.
    struct tsymbolmapentry {
        TObjSymbol* symbol = nullptr;
        int32_t size = 0;
    };
    std::vector<tsymbolmapentry> symbol_map;
    std::vector<uint8_t> symbol_buffer;
    std::vector<uint8_t> string_buffer;
    int32_t section_count = 0;
    std::vector<TCoffObjSection*> section_table;

  private:
    bool read_section_headers(TObjData& data, int32_t table_pos);
    void read_symbols(TObjData& data);
    void read_relocs(TCoffObjSection& sec);
};

class TPECoffObjInput : public TCoffObjInput {
  public:
    TPECoffObjInput();
};

/// The class the Windows CE linker reads objects and archive members with.
std::unique_ptr<TObjInput> create_pecoff_objinput();

} // namespace kqc
