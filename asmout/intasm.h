// The internal assembler: a module's assembler lists encoded straight into object data by three
// walks (sizes, addresses, bytes) and written as one object file or as one object per
// smart-link piece, normally members of the module's static library. A format chooses only the
// object output class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmout/assemble.h"
#include "asmout/objmodel.h"

namespace kqc {

class TAsmList;
class tai;

/// An object output class: the output of a format over a writer (not owned).
using TObjOutputClass = std::unique_ptr<TObjOutput> (*)(tobjectwriter* writer);

class TInternalAssembler : public TAssembler {
  public:
    explicit TInternalAssembler(bool smart);
    ~TInternalAssembler() override;

    /// The module's lists, then one object or the smart-link pieces.
    void generate_object() override;

    void add_list(TAsmList* list);
    /// While `item` is nil, moves to the first item of the next list; false when none is left.
    bool next_list(tai*& item);
    /// The three walks from `item`: each returns nil at the end of the list, or, when smart
    /// linking, the first cut item it meets.
    tai* size_pass(tai* item);
    tai* address_pass(tai* item);
    tai* write_pass(tai* item);
    /// Every list as one object file `obj_file_name`.
    void write_single_object();
    /// One object per piece between cut items: archive members, or plain files when the
    /// assembler files are kept.
    void write_smartlink_objects();
    /// A ".stabs" operand text as a stab entry: the room in the address pass, the entry and
    /// its relocation in the write pass.
    void convert_stab(const std::string& text);

    TObjOutputClass object_output_class = nullptr;
    /// The module's static library: the archive of the smart-link pieces.
    std::string static_library_name;
    std::vector<TAsmList*> asm_lists;
    uint8_t current_list_index = 0; ///< 1-based
    TAsmList* current_list = nullptr;
    std::unique_ptr<TObjData> obj_data;
    std::unique_ptr<TObjOutput> obj_output;

  private:
    /// Aligns the current section for a data block of `size` bytes.
    void align_data_block(int32_t size);
    void write_const(tai_const& item);
    /// One size, address or write pass over a piece starting at `item` in a section of kind
    /// `start_kind`; the write pass's stop is the result.
    tai* run_piece_pass(uint8_t pass, tai* item, TAsmSectiontype start_kind);
    /// Walks every list from the first with the pass.
    void walk_all_lists(uint8_t pass);
    tai* walk(uint8_t pass, tai* item);

    // The steps of a walk, one per kind of item that takes room or defines a symbol.

    /// `count` bytes: written in the write pass, their room taken in the others.
    void place_bytes(uint8_t pass, const void* bytes, int32_t count);
    /// The `count` low bytes of `value`, little-endian, as `place_bytes`.
    void place_le(uint8_t pass, uint64_t value, int32_t count);
    /// The fill: at most the alignment when sizing, the exact fill from the addresses on.
    void walk_align(uint8_t pass, tai_align_abstract& item);
    /// The item's section made current: created in the size pass (or while it has none).
    void walk_section(uint8_t pass, tai_section& item);
    void walk_instruction(uint8_t pass, tai_cpu_abstract& item);
    /// Room for an uninitialised variable, aligned by its size, and its symbol.
    void walk_datablock(uint8_t pass, tai_datablock& item);
    /// A symbol or label defined at the current position; exported in the write pass.
    void walk_symbol(uint8_t pass, TAsmSymbol* sym);
    /// The size of the ended symbol, taken in the address pass.
    void walk_symbol_end(uint8_t pass, tai_symbol_end& item);
    void walk_const(uint8_t pass, tai_const& item);
    void walk_real_64bit(uint8_t pass, const tai_real_64bit& item);
};

} // namespace kqc
