// The kinds of assembler list items. A leaf header, so the unit-file class table of the system
// unit names item kinds without pulling in the item classes.
#pragma once

#include <cstdint>

namespace kqc {

/// Kind of an assembler list item. It indexes the writers' dispatch and the unit-file class
/// table, and is stored in unit files, so the order is fixed.
enum taitype : uint8_t {
    ait_none,
    ait_align,
    ait_section,
    ait_comment,
    ait_string,
    ait_instruction,
    ait_datablock,
    ait_symbol,
    ait_symbol_end,
    ait_directive,
    ait_label,
    ait_const,
    ait_real_32bit,
    ait_real_64bit,
    ait_real_80bit,
    ait_comp_64bit,
    ait_real_128bit,
    ait_stab,
    ait_force_line,
    ait_function_name,
    ait_cutobject,
    ait_regalloc,
    ait_tempalloc,
    ait_marker,
    ait_file,
    ait_loc,
};
constexpr unsigned taitype_count = 26;
static_assert(ait_real_128bit == 16 && ait_loc + 1 == taitype_count);

} // namespace kqc
