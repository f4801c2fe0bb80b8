// Resource strings: the module's resourcestring constants collected into a table of records in
// the assembler lists (name, value and hash per string) and written to the module's ".rst"
// file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"

namespace kqc {

class tconstsym;

/// One resource string of the module.
class TResourceStringItem : public TLinkedListItem {
  public:
    explicit TResourceStringItem(tconstsym* sym);

    tconstsym* symbol;
    /// Lower case: the module name, ".", the symbol's name.
    std::string name;
    /// A copy of the constant's text.
    std::unique_ptr<uint8_t[]> value;
    int32_t length = 0;
    uint32_t hash = 0;
};

/// The module's resource strings in collection order; owns its items.
class Tresourcestrings : public TLinkedList {};

/// The ELF hash of `length` bytes at `text`; a hash of 0 becomes $FFFFFFFF.
uint32_t resource_string_hash(const uint8_t* text, int32_t length);
/// The ".rst" lines of one string after its hash line: `name`, "=", printable runs quoted and
/// other bytes (the apostrophe too) as #code, broken with "+" after column 72.
std::string rst_encoded_value(const std::string& name, const uint8_t* text, int32_t length);

/// Collects the resource strings of `current_module`, writes their table into
/// `current_asmdata` and the ".rst" file.
void write_resource_strings();

} // namespace kqc
