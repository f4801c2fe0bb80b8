// Assembler list items: their constructors, copies, the instruction operands, the section
// helpers, and the form each item takes inside a compiled-unit file.
#include "asmout/aasmtai.h"

#include <bit>
#include <cmath>
#include <limits>

#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/psystem.h"

namespace kqc {

// Builds the assembler items that fill a module's lists and moves them to and from compiled-unit
// files. When storing, `write_asm_item` puts a marker and the kind, then the item's own writer
// adds its fields; `load_asm_item` reads the marker and kind back and picks the class to create
// from a table indexed by kind. A file constructor therefore has to read fields in the order its
// writer puts them. Instructions own the records behind their operands and report registers to
// `register_use_hook` when one is installed. `aasmtai_init` must run before items are loaded or
// sections are made.
tregisterusehook register_use_hook;

namespace {

// Accepts the powers of two from 1 to 32. Both callers replace anything else, such as 3 or 64,
// with 1.
bool is_valid_alignment(int32_t alignment) {
    switch (alignment) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32: return true;
    default: return false;
    }
}

/// A length-prefixed run of raw bytes. A length the entry cannot hold marks the file as
/// damaged and gives an empty text, so a corrupt count never allocates or reads wildly.
std::string get_counted_bytes(Tcompilerkqufile& file) {
    const int32_t n = file.get_longint();
    if (n < 0 || n > file.entry_data_left()) {
        file.error = true;
        return {};
    }
    // After the check `n` lies between 0 and the bytes left, so the cast cannot turn a negative
    // count into a huge size.
    std::string text(static_cast<size_t>(n), '\0');
    file.get_data(text.data(), n);
    return text;
}

// The count goes first, as `get_counted_bytes` expects. Zero bytes inside the text survive,
// because the length and not a terminator ends it.
void put_counted_bytes(Tcompilerkqufile& file, const std::string& text) {
    file.put_longint(static_cast<int32_t>(text.size()));
    file.put_data(text.data(), static_cast<int32_t>(text.size()));
}

/// `n` raw bytes, little-endian whatever the file's byte order.
void put_raw_le(Tcompilerkqufile& file, uint64_t value, int32_t n) {
    // Example: 0x1234 with `n` 4 is written as the bytes 34 12 00 00. `n` must not exceed 8, the
    // size of the array.
    std::array<uint8_t, 8> bytes{};
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    file.put_data(bytes.data(), n);
}

// Mirror of `put_raw_le`: the bytes 34 12 00 00 give 0x1234 again. Each byte is widened to 64 bits
// before the shift, since shifting an int by 32 or more is undefined. Bits above the `n` bytes
// stay zero, without sign extension.
uint64_t get_raw_le(Tcompilerkqufile& file, int32_t n) {
    std::array<uint8_t, 8> bytes{};
    file.get_data(bytes.data(), n);
    uint64_t value = 0;
    for (int32_t i = 0; i < n; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

bool get_bool(Tcompilerkqufile& file) {
    return file.get_byte() != 0;
}

void put_bool(Tcompilerkqufile& file, bool b) {
    file.put_byte(b ? 1 : 0);
}

/// A double read from a file as a single; values beyond its range become infinities, which
/// is what the conversion means but C++ leaves undefined.
float double_to_single(double d) {
    constexpr double max_single = std::numeric_limits<float>::max();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // 1e39 becomes infinity and -1e39 minus infinity. NaN and values that are already infinite
    // fail `isfinite` and go through the plain cast, which keeps them.
    if (std::isfinite(d) && std::fabs(d) > max_single) return d > 0 ? infinity : -infinity;
    return static_cast<float>(d);
}

// Accepts null, because plain number constants carry no symbol.
void inc_refs_of(TAsmSymbol* sym) {
    if (sym) sym->inc_refs();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Base classes

tai::tai(taitype kind, Tcompilerkqufile& /*file*/) : typ(kind) {}

// A kind that does not override this stores nothing beyond the marker and kind byte that
// `write_asm_item` has already put.
void tai::write_to_unit_file(Tcompilerkqufile& /*file*/) {}
void tai::build_deref() {}
void tai::deref() {}

// Stamps the item with `current_filepos` as it stands at this moment, so the global must hold the
// wanted source position before the item is made.
tailineinfo::tailineinfo(taitype kind) : tai(kind), fileinfo(current_filepos) {}

tailineinfo::tailineinfo(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), fileinfo(file.get_pos_info()) {}

// Derived writers call this before putting their own fields, because the base part of their file
// constructor reads the position first.
void tailineinfo::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_pos_info(fileinfo);
}

// ---------------------------------------------------------------------------------------------
// Alignment

tai_align_abstract::tai_align_abstract(int32_t alignment)
    : tai(ait_align),
      aligntype(is_valid_alignment(alignment) ? static_cast<uint8_t>(alignment) : 1) {}

// Delegates for the alignment check, then records the fill byte together with `use_op`; the
// one-argument constructor sets neither.
tai_align_abstract::tai_align_abstract(int32_t alignment, uint8_t fill_byte)
    : tai_align_abstract(alignment) {
    fillop = fill_byte;
    use_op = true;
}

// Zero is passed as a real fill byte, so `use_op` is set here although the byte itself is 0.
tai_align_abstract* tai_align_abstract::create_zero_fill(int32_t alignment) {
    return new tai_align_abstract(alignment, 0);
}

tai_align_abstract::tai_align_abstract(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    // The rule of the constructors: a damaged file must not reach the writers with an
    // alignment no section can have.
    const uint8_t alignment = file.get_byte();
    aligntype = is_valid_alignment(alignment) ? alignment : 1;
    fillop = file.get_byte();
    use_op = get_bool(file);
}

void tai_align_abstract::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_byte(aligntype);
    file.put_byte(fillop);
    put_bool(file, use_op);
}

uint8_t* tai_align_abstract::calculate_fill_buf(std::array<uint8_t, 64>& buf) {
    // A `fillsize` of 64 still passes and 65 raises the error. The result points into `buf`, so it
    // lives only as long as the caller's array.
    if (fillsize > buf.size()) raise_internal_error(200404293);
    // The whole buffer, so that no fill size up to its length can pick up stale bytes.
    buf.fill(fillop);
    return buf.data();
}

// ---------------------------------------------------------------------------------------------
// Sections, comments, strings

tai_section::tai_section(TAsmSectiontype sectype, std::string_view name, int32_t alignment,
                         TAsmSectionOrder secorder)
    : tai(ait_section), sectype(sectype), secorder(secorder),
      secalign(static_cast<uint8_t>(alignment)), name(name) {}

tai_section::tai_section(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    sectype = file.get_enum<TAsmSectiontype>(TAsmSectiontype_count);
    secalign = file.get_byte();
    name = file.get_string();
    // The section order is not part of the stored form, so a loaded section gets this value
    // whatever order it was built with.
    secorder = secorder_begin;
}

void tai_section::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_byte(sectype);
    file.put_byte(secalign);
    file.put_string(name);
}

tai_comment::tai_comment(std::string text) : tai(ait_comment), str(std::move(text)) {}

tai_comment::tai_comment(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), str(get_counted_bytes(file)) {}

void tai_comment::write_to_unit_file(Tcompilerkqufile& file) {
    put_counted_bytes(file, str);
}

tai_string::tai_string(std::string data) : tailineinfo(ait_string), str(std::move(data)) {}

// Copies exactly `length` bytes, so embedded zeros are kept and `buffer` needs no terminator.
// `length` must not be negative, since the cast would make it huge.
tai_string* tai_string::create_pchar(const char* buffer, int32_t length) {
    return new tai_string(std::string(buffer, static_cast<size_t>(length)));
}

tai_string::tai_string(taitype kind, Tcompilerkqufile& file)
    : tailineinfo(kind, file), str(get_counted_bytes(file)) {}

void tai_string::write_to_unit_file(Tcompilerkqufile& file) {
    tailineinfo::write_to_unit_file(file);
    put_counted_bytes(file, str);
}

// ---------------------------------------------------------------------------------------------
// Symbols and labels

tai_datablock::tai_datablock(std::string_view name, int32_t size, bool global)
    : tailineinfo(ait_datablock), is_global(global),
      sym(current_asmdata->define_asm_symbol(name, global ? AB_GLOBAL : AB_LOCAL, AT_DATA)),
      size(size > 0 ? size : 4) {}

// The constructor defines the symbol in `current_asmdata`, which must therefore be set, and
// replaces a size of zero or less with 4.
tai_datablock* tai_datablock::create_local(std::string_view name, int32_t size) {
    return new tai_datablock(name, size, false);
}

tai_datablock* tai_datablock::create_global(std::string_view name, int32_t size) {
    return new tai_datablock(name, size, true);
}

tai_datablock::tai_datablock(taitype kind, Tcompilerkqufile& file) : tailineinfo(kind, file) {
    sym = file.get_asm_symbol();
    size = file.get_longint();
    is_global = get_bool(file);
}

void tai_datablock::write_to_unit_file(Tcompilerkqufile& file) {
    tailineinfo::write_to_unit_file(file);
    file.put_asm_symbol(sym);
    file.put_longint(size);
    put_bool(file, is_global);
}

tai_symbol::tai_symbol(TAsmSymbol* sym, int32_t size, bool global)
    : tai(ait_symbol), is_global(global), sym(sym), size(size) {
    // The item decides the binding: whatever `sym` had before, `AB_EXTERNAL` included, is
    // overwritten, so the last item made for a symbol wins. `sym` must not be null.
    sym->bind = global ? AB_GLOBAL : AB_LOCAL;
}

tai_symbol* tai_symbol::create_local(TAsmSymbol* sym, int32_t size) {
    return new tai_symbol(sym, size, false);
}

tai_symbol* tai_symbol::create_global(TAsmSymbol* sym, int32_t size) {
    return new tai_symbol(sym, size, true);
}

// Going through `define_asm_symbol` means that a name first seen as a reference is turned into
// this definition, keeping its existing object, so earlier references stay valid.
tai_symbol* tai_symbol::create_local_by_name(std::string_view name, TAsmsymtype symtype,
                                             int32_t size) {
    return new tai_symbol(current_asmdata->define_asm_symbol(name, AB_LOCAL, symtype), size, false);
}

tai_symbol* tai_symbol::create_global_by_name(std::string_view name, TAsmsymtype symtype,
                                              int32_t size) {
    return new tai_symbol(current_asmdata->define_asm_symbol(name, AB_GLOBAL, symtype), size, true);
}

tai_symbol::tai_symbol(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    sym = file.get_asm_symbol();
    size = file.get_longint();
    is_global = get_bool(file);
}

void tai_symbol::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_asm_symbol(sym);
    file.put_longint(size);
    put_bool(file, is_global);
}

tai_symbol_end::tai_symbol_end(TAsmSymbol* sym) : tailineinfo(ait_symbol_end), sym(sym) {}

// Refers to the symbol instead of defining it: an existing one keeps its binding and type, while
// an unknown name enters the dictionary as `AB_EXTERNAL`.
tai_symbol_end* tai_symbol_end::create_by_name(std::string_view name) {
    return new tai_symbol_end(current_asmdata->ref_asm_symbol(name));
}

tai_symbol_end::tai_symbol_end(taitype kind, Tcompilerkqufile& file)
    : tailineinfo(kind, file), sym(file.get_asm_symbol()) {}

void tai_symbol_end::write_to_unit_file(Tcompilerkqufile& file) {
    tailineinfo::write_to_unit_file(file);
    file.put_asm_symbol(sym);
}

tai_directive::tai_directive(TAsmDirective directive, std::string_view name)
    : tailineinfo(ait_directive), name(name), directive(directive) {}

tai_directive::tai_directive(taitype kind, Tcompilerkqufile& file) : tailineinfo(kind, file) {
    name = file.get_string();
    directive = file.get_enum<TAsmDirective>(TAsmDirective_count);
}

void tai_directive::write_to_unit_file(Tcompilerkqufile& file) {
    tailineinfo::write_to_unit_file(file);
    file.put_string(name);
    file.put_byte(directive);
}

tai_label::tai_label(TAsmLabel* label)
    : tai(ait_label), is_global(label->bind == AB_GLOBAL), labsym(label) {
    label->is_set = true;
}

tai_label::tai_label(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    // The writer puts a `TAsmLabel` at this place, which is what the unchecked downcast relies on.
    labsym = static_cast<TAsmLabel*>(file.get_asm_symbol());
    is_global = get_bool(file);
}

void tai_label::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_asm_symbol(labsym);
    put_bool(file, is_global);
}

// The file constructor leaves `is_set` alone, so the label of a loaded item is marked here. A null
// label is skipped.
void tai_label::deref() {
    if (labsym) labsym->is_set = true;
}

// ---------------------------------------------------------------------------------------------
// Constants

tai_const::tai_const(taiconst_type consttype, TAsmSymbol* sym, TAsmSymbol* endsym, int64_t value)
    : tai(ait_const), sym(sym), endsym(endsym), value(value), consttype(consttype) {
    // Both symbols count as used, so one that is mentioned only in constant data still answers
    // true to `is_used`.
    inc_refs_of(sym);
    inc_refs_of(endsym);
}

tai_const::tai_const(const tai_const& other)
    : tai(other), sym(other.sym), endsym(other.endsym), value(other.value),
      consttype(other.consttype) {
    // The copy is a further reference to the same symbols. Copying the pointers without counting
    // would leave the counts too low once both items exist.
    inc_refs_of(sym);
    inc_refs_of(endsym);
}

tai_const* tai_const::create(taiconst_type consttype, int64_t value) {
    return new tai_const(consttype, nullptr, nullptr, value);
}

tai_const* tai_const::create_128bit(uint32_t low, uint32_t high) {
    // `low` fills bits 0 to 31 and `high` bits 32 to 63: low 1 and high 2 give 0x0000000200000001.
    // The widening must come before the shift, because shifting a 32-bit value by 32 is undefined.
    const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
    return new tai_const(aitconst_128bit, nullptr, nullptr, static_cast<int64_t>(bits));
}

tai_const* tai_const::create_64bit(int64_t value) {
    return new tai_const(aitconst_64bit, nullptr, nullptr, value);
}

tai_const* tai_const::create_32bit(int32_t value) {
    return new tai_const(aitconst_32bit, nullptr, nullptr, value);
}

// The unsigned parameter means the stored value lies between 0 and 65535; a caller's -1 arrives as
// 65535.
tai_const* tai_const::create_16bit(uint16_t value) {
    return new tai_const(aitconst_16bit, nullptr, nullptr, value);
}

tai_const* tai_const::create_8bit(uint8_t value) {
    return new tai_const(aitconst_8bit, nullptr, nullptr, value);
}

tai_const* tai_const::create_sleb128bit(int64_t value) {
    return new tai_const(aitconst_sleb128bit, nullptr, nullptr, value);
}

// Values from 2^63 up turn negative in `value`, but the bits are kept, and `size` casts them back
// to unsigned before measuring.
tai_const* tai_const::create_uleb128bit(uint64_t value) {
    return new tai_const(aitconst_uleb128bit, nullptr, nullptr, static_cast<int64_t>(value));
}

// Gives the same item as `create_32bit`.
tai_const* tai_const::create_int(int32_t value) {
    return new tai_const(aitconst_32bit, nullptr, nullptr, value);
}

tai_const* tai_const::create_type_sym(taiconst_type consttype, TAsmSymbol* sym) {
    return new tai_const(consttype, sym, nullptr, 0);
}

tai_const* tai_const::create_sym(TAsmSymbol* sym) {
    return new tai_const(aitconst_32bit, sym, nullptr, 0);
}

tai_const* tai_const::create_sym_offset(TAsmSymbol* sym, int32_t offset) {
    // Without a symbol the item would be a plain number equal to the offset, so a null here stops
    // the compiler instead of producing wrong data.
    if (!sym) raise_internal_error(200404121);
    return new tai_const(aitconst_32bit, sym, nullptr, offset);
}

tai_const* tai_const::create_sym_diff(taiconst_type consttype, TAsmSymbol* sym,
                                      TAsmSymbol* endsym) {
    return new tai_const(consttype, sym, endsym, 0);
}

tai_const* tai_const::create_rva_sym(TAsmSymbol* sym) {
    return new tai_const(aitconst_rva_symbol, sym, nullptr, 0);
}

tai_const* tai_const::create_indirect_sym(TAsmSymbol* sym) {
    return new tai_const(aitconst_indirect_symbol, sym, nullptr, 0);
}

// The name may be defined later: `ref_asm_symbol` makes an external entry for an unknown name, and
// `define_asm_symbol` then updates that same entry, so the pointer held here stays right.
tai_const* tai_const::create_sym_by_name(std::string_view name, int32_t offset) {
    return new tai_const(aitconst_32bit, current_asmdata->ref_asm_symbol(name), nullptr, offset);
}

tai_const* tai_const::create_rva_sym_by_name(std::string_view name) {
    return new tai_const(aitconst_rva_symbol, current_asmdata->ref_asm_symbol(name), nullptr, 0);
}

// Unlike the constructors above, this one does not raise the reference counts of the symbols it
// reads.
tai_const::tai_const(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    consttype = file.get_enum<taiconst_type>(taiconst_type_count);
    sym = file.get_asm_symbol();
    endsym = file.get_asm_symbol();
    value = file.get_int64();
}

void tai_const::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_byte(consttype);
    file.put_asm_symbol(sym);
    file.put_asm_symbol(endsym);
    file.put_int64(value);
}

// The LEB128 sizes depend on the value: 64 takes one byte unsigned but two signed, because bit 6
// of the last byte carries the sign. A 128-bit constant has no size here and ends in the internal
// error, as does a type outside the list.
int32_t tai_const::size() const {
    switch (consttype) {
    case aitconst_64bit: return 8;
    case aitconst_32bit:
    case aitconst_rva_symbol:
    case aitconst_indirect_symbol: return 4;
    case aitconst_16bit: return 2;
    case aitconst_8bit: return 1;
    case aitconst_sleb128bit: return sleb128_size(value);
    case aitconst_uleb128bit: return uleb128_size(static_cast<uint64_t>(value));
    case aitconst_128bit: break;
    }
    raise_internal_error(200603253);
}

// ---------------------------------------------------------------------------------------------
// Reals

tai_real_32bit::tai_real_32bit(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), value(double_to_single(file.get_real())) {}

// Widening a single to a double is exact, so `double_to_single` gives the same value back on
// loading.
void tai_real_32bit::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_real(value);
}

// The value itself is left unswapped; only `formatoptions` asks for the other form. That byte goes
// into the unit file, so the request survives a reload.
tai_real_64bit* tai_real_64bit::create_swapped(double value) {
    auto* item = new tai_real_64bit(value);
    item->formatoptions = real64_swapped;
    return item;
}

tai_real_64bit::tai_real_64bit(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), value(file.get_real()), formatoptions(file.get_byte()) {}

// The file constructor reads both fields in its initialiser list, which runs in order of
// declaration. `value` must therefore stay declared before `formatoptions`, or the reads no longer
// match these writes.
void tai_real_64bit::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_real(value);
    file.put_byte(formatoptions);
}

tai_real_80bit::tai_real_80bit(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), value(file.get_real()) {}

void tai_real_80bit::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_real(value);
}

tai_real_128bit::tai_real_128bit(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), value(file.get_real()) {}

void tai_real_128bit::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_real(value);
}

tai_comp_64bit::tai_comp_64bit(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), value(static_cast<int64_t>(get_raw_le(file, 8))) {}

// The bits travel as unsigned, so negative values survive the round trip: -1 is written as eight
// FF bytes and read back as -1.
void tai_comp_64bit::write_to_unit_file(Tcompilerkqufile& file) {
    put_raw_le(file, static_cast<uint64_t>(value), 8);
}

// ---------------------------------------------------------------------------------------------
// Debug information and smart-link pieces

tai_stab::tai_stab(TStabType stabtype, std::string text)
    : tai(ait_stab), str(std::move(text)), stabtype(stabtype) {}

tai_stab* tai_stab::create_str(TStabType stabtype, const std::string& text) {
    return new tai_stab(stabtype, text);
}

// Takes nothing from the file: the text is not restored and the type becomes `stab_stabs`.
tai_stab::tai_stab(taitype kind, Tcompilerkqufile& file) : tai(kind, file), stabtype(stab_stabs) {}

tai_function_name::tai_function_name(std::string_view name)
    : tai(ait_function_name), funcname(name) {}

tai_function_name::tai_function_name(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {}

tai_cutobject::tai_cutobject(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), place(file.get_enum<TCutPlace>(TCutPlace_count)) {}

void tai_cutobject::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_byte(place);
}

// ---------------------------------------------------------------------------------------------
// Markers

tai_regalloc::tai_regalloc(TRegister reg, TRegAllocType ratype, tai* instr)
    : tai(ait_regalloc), reg(reg), ratype(ratype), instr(instr) {}

// `instr` may be null, but when given it must be an instruction item. `dealloc` makes the same
// check under its own error number, so the number tells which of the two was misused.
tai_regalloc* tai_regalloc::alloc(TRegister reg, tai* instr) {
    if (instr && instr->typ != ait_instruction) raise_internal_error(200411011);
    return new tai_regalloc(reg, ra_alloc, instr);
}

tai_regalloc* tai_regalloc::dealloc(TRegister reg, tai* instr) {
    if (instr && instr->typ != ait_instruction) raise_internal_error(200411012);
    return new tai_regalloc(reg, ra_dealloc, instr);
}

tai_regalloc* tai_regalloc::sync(TRegister reg) {
    return new tai_regalloc(reg, ra_sync, nullptr);
}

tai_regalloc* tai_regalloc::resize(TRegister reg) {
    return new tai_regalloc(reg, ra_resize, nullptr);
}

// The link to an instruction is not stored, so a loaded item has only its register and kind. The
// register takes four raw bytes, the same in files of either byte order.
tai_regalloc::tai_regalloc(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    reg = static_cast<TRegister>(get_raw_le(file, 4));
    ratype = file.get_enum<TRegAllocType>(TRegAllocType_count);
}

void tai_regalloc::write_to_unit_file(Tcompilerkqufile& file) {
    put_raw_le(file, reg, 4);
    file.put_byte(ratype);
}

tai_tempalloc::tai_tempalloc(bool allocation, int32_t pos, int32_t size)
    : tai(ait_tempalloc), allocation(allocation), temppos(pos), tempsize(size) {}

// `alloc` and `dealloc` build the same item and differ only in the flag; position and size are
// kept as given.
tai_tempalloc* tai_tempalloc::alloc(int32_t pos, int32_t size) {
    return new tai_tempalloc(true, pos, size);
}

tai_tempalloc* tai_tempalloc::dealloc(int32_t pos, int32_t size) {
    return new tai_tempalloc(false, pos, size);
}

tai_tempalloc::tai_tempalloc(taitype kind, Tcompilerkqufile& file) : tai(kind, file) {
    temppos = file.get_longint();
    tempsize = file.get_longint();
    allocation = get_bool(file);
}

void tai_tempalloc::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_longint(temppos);
    file.put_longint(tempsize);
    put_bool(file, allocation);
}

// Two things are called `kind` here: the base gets the parameter with the item kind, while the
// member of that name receives the marker kind read from the file.
tai_marker::tai_marker(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), kind(file.get_enum<TAsmMarker>(TAsmMarker_count)) {}

void tai_marker::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_byte(kind);
}

tai_file::tai_file(taitype kind, Tcompilerkqufile& file)
    : tai(kind, file), str(get_counted_bytes(file)), idx(file.get_longint()) {}

// The text comes before the index. As the file constructor reads both in its initialiser list,
// `str` must stay declared before `idx`.
void tai_file::write_to_unit_file(Tcompilerkqufile& file) {
    put_counted_bytes(file, str);
    file.put_longint(idx);
}

// `fileentry` is not stored and starts as null, so a loaded item carries only line and column.
tai_loc::tai_loc(taitype kind, Tcompilerkqufile& file) : tai(kind, file), fileentry(nullptr) {
    line = file.get_longint();
    column = file.get_longint();
}

void tai_loc::write_to_unit_file(Tcompilerkqufile& file) {
    file.put_longint(line);
    file.put_longint(column);
}

// ---------------------------------------------------------------------------------------------
// Instructions

namespace {

/// `target` := `source` with its own copies of the records `source` owns.
void copy_operand(toper& target, const toper& source) {
    // Whatever `target` owned is not freed here, so it must own nothing by now: `load_oper` clears
    // the slot first, and the copy constructor works on the slots of a new object.
    target.ot = source.ot;
    target.typ = source.typ;
    switch (source.typ) {
    case top_none: target.ref = nullptr; break;
    case top_reg: target.reg = source.reg; break;
    case top_const: target.val = source.val; break;
    case top_bool: target.b = source.b; break;
    // This record and the three below are cloned rather than shared, because each operand deletes
    // its own; a shared pointer would be deleted twice.
    case top_ref: target.ref = pool_new<treference>(*source.ref); break;
    case top_local: target.localoper = pool_new<tlocaloper>(*source.localoper); break;
    case top_regset: target.regset = pool_new<tcpuregisterset>(*source.regset); break;
    case top_shifterop: target.shifterop = pool_new<tshifterop>(*source.shifterop); break;
    }
}

/// Frees what `o` owns and leaves `o` as it is.
void free_records(const toper& o) {
    // Counterpart of `copy_operand`: a kind that gets a pooled record there needs its
    // `pool_delete` here. The pointer is left dangling, so a slot that lives on must go through
    // `free_owned` instead.
    switch (o.typ) {
    case top_ref: pool_delete(o.ref); break;
    case top_local: pool_delete(o.localoper); break;
    case top_regset: pool_delete(o.regset); break;
    case top_shifterop: pool_delete(o.shifterop); break;
    case top_none:
    case top_reg:
    case top_const:
    case top_bool: break;
    }
}

/// Frees what `o` owns; its kind becomes `top_none`.
void free_owned(toper& o) {
    free_records(o);
    o.ref = nullptr;
    // With the kind reset, a second call finds nothing to free.
    o.typ = top_none;
}

} // namespace

tai_cpu_abstract::tai_cpu_abstract(uint8_t op) : tailineinfo(ait_instruction), opcode(op) {}

// Reads only the condition and the operand count after the position. The operands follow in
// `load_operands_from_unit_file`, because `load_operand` is virtual and a call from this
// constructor would not reach a derived class's override.
tai_cpu_abstract::tai_cpu_abstract(taitype kind, Tcompilerkqufile& file)
    : tailineinfo(kind, file), opcode(0) {
    condition = file.get_byte();
    const uint8_t count = file.get_byte();
    // More operands than an instruction has slots can only come from a damaged file.
    if (count > max_operands) kqu_corrupt();
    ops = count;
    alloc_operands(ops);
}

tai_cpu_abstract::tai_cpu_abstract(const tai_cpu_abstract& other)
    : tailineinfo(other), condition(other.condition), ops(other.ops), opercnt(0),
      opcode(other.opcode), is_jmp(other.is_jmp) {
    // Marks every slot below `ops`, also those `other` has no record for; these stay empty
    // operands, since the loop copies only the slots that `other` has.
    alloc_operands(ops);
    for (int32_t i = 0; i < ops; ++i)
        if (other.has_oper(i)) copy_operand(oper[i], other.oper[i]);
}

tai_cpu_abstract::~tai_cpu_abstract() {
    // Only what the records own is on the heap, and a slot without a record owns nothing.
    for (unsigned slots = oper_slots; slots != 0; slots &= slots - 1) {
        // `countr_zero` finds the lowest marked slot and the loop step clears that bit: for the
        // mask 0101 it visits slot 0, then slot 2, and ends.
        const toper& o = oper[static_cast<size_t>(std::countr_zero(slots))];
        if (owns_record(o.typ)) free_records(o);
    }
}

void tai_cpu_abstract::write_to_unit_file(Tcompilerkqufile& file) {
    tailineinfo::write_to_unit_file(file);
    file.put_byte(condition);
    file.put_byte(ops);
    // Slots below `ops` that were never loaded are marked first, so the loop hands `write_operand`
    // an empty operand for them.
    alloc_operands(ops);
    for (int32_t i = 0; i < ops; ++i)
        write_operand(file, oper[i]);
    // The opcode and jump flag come after the operands, which is why they are read in
    // `load_operands_from_unit_file` and not in the constructor.
    file.put_word(opcode);
    put_bool(file, is_jmp);
}

// Has to run right after the file constructor, while the file still stands behind the operand
// count; that constructor has already marked the `ops` slots filled here.
void tai_cpu_abstract::load_operands_from_unit_file(Tcompilerkqufile& file) {
    for (int32_t i = 0; i < ops; ++i)
        load_operand(file, oper[i]);
    // The writer puts the one-byte opcode as a word, so the upper byte is dropped again.
    opcode = static_cast<uint8_t>(file.get_word() & 0xFFu);
    is_jmp = get_bool(file);
}

// Only walks the operands; the work is done by `build_operand_deref`, which the processor's class
// must supply. `deref` follows the same scheme with `resolve_operand_deref`.
void tai_cpu_abstract::build_deref() {
    alloc_operands(ops);
    for (int32_t i = 0; i < ops; ++i)
        build_operand_deref(oper[i]);
}

void tai_cpu_abstract::deref() {
    alloc_operands(ops);
    for (int32_t i = 0; i < ops; ++i)
        resolve_operand_deref(oper[i]);
}

// This hook and the three below belong to the processor's instruction class. A plain
// `tai_cpu_abstract` reaches these error versions as soon as it is stored, loaded or dereferenced
// with at least one operand.
void tai_cpu_abstract::load_operand(Tcompilerkqufile& /*file*/, toper& /*o*/) {
    abstract_error();
}

void tai_cpu_abstract::write_operand(Tcompilerkqufile& /*file*/, toper& /*o*/) {
    abstract_error();
}

void tai_cpu_abstract::build_operand_deref(toper& /*o*/) {
    abstract_error();
}

void tai_cpu_abstract::resolve_operand_deref(toper& /*o*/) {
    abstract_error();
}

bool tai_cpu_abstract::is_same_register_move(uint8_t /*regtype*/) const {
    raise_internal_error(200404091);
}

// Shares its error number with `is_same_register_move`, so the number alone does not tell which of
// the two lacked an override.
topertype tai_cpu_abstract::spill_operand_usage(int32_t /*opnr*/) const {
    raise_internal_error(200404091);
}

// By default a register inside a reference is only read. A processor whose addressing modes also
// update the base register has to override this.
topertype tai_cpu_abstract::ref_reg_access(int32_t /*opnr*/, TRegister /*reg*/) const {
    return operand_read;
}

// `load_reg` stores this answer in `is_jmp` for operand 0, so without an override loading a
// register there marks the instruction as no jump.
bool tai_cpu_abstract::is_jump_by_destination(TRegister /*reg*/) const {
    return false;
}

int32_t tai_cpu_abstract::pass1(TObjData& /*objdata*/) {
    abstract_error();
}

void tai_cpu_abstract::pass2(TObjData& /*objdata*/) {
    abstract_error();
}

void tai_cpu_abstract::reset_encoding() {}
void tai_cpu_abstract::drop_stale_template() {}

void tai_cpu_abstract::check_operand_index(int32_t i) {
    // A slot before the first is a back-end fault, like one beyond the fourth.
    if (i < 0) raise_internal_error(200404092);
}

void tai_cpu_abstract::alloc_operands(int32_t n) {
    // An instruction has four operand slots; asking for more is a back-end fault.
    if (n > max_operands) raise_internal_error(200404092);
    // A slot without a record is a zeroed one already (the constructors and free_op see to
    // it), so making records is only marking them.
    const unsigned wanted = n > 0 ? (1u << n) - 1 : 0;
    // For `n` 3 `wanted` is binary 111. The OR keeps slots made earlier, and `opercnt` only grows
    // here, so a later request for fewer operands removes nothing.
    oper_slots = static_cast<uint8_t>(oper_slots | wanted);
    if (opercnt < n) opercnt = static_cast<uint8_t>(n);
}

void tai_cpu_abstract::bad_operand_index() {
    raise_internal_error(200404092);
}

void tai_cpu_abstract::free_owned_records(toper& o) {
    free_owned(o);
}

void tai_cpu_abstract::report_register(TRegister reg) {
    // The hook is optional; while none is installed the register is simply not reported.
    if (register_use_hook) register_use_hook(this, reg);
}

void tai_cpu_abstract::load_const(int32_t i, int32_t value) {
    toper& o = operand_for(i, top_const);
    o.val = value;
    o.typ = top_const;
}

// Builds a temporary reference and passes it to `load_ref`, which copies it and counts the use of
// `sym`; counting here as well would count it twice.
void tai_cpu_abstract::load_symbol(int32_t i, TAsmSymbol* sym, int32_t offset) {
    treference ref;
    reset_reference_symbol(ref, sym, offset);
    ref.address_kind = addr_full;
    load_ref(i, ref);
}

void tai_cpu_abstract::load_local(int32_t i, tsym* sym, int32_t offset, TRegister indexreg,
                                  uint8_t scale, bool getoffset, bool forceref) {
    if (!sym) raise_internal_error(200204251);
    toper& o = operand_for(i, top_local);
    // A slot that already holds a local keeps its record and has it overwritten below; only a slot
    // of another kind needs a new one.
    if (o.typ != top_local) o.localoper = pool_new<tlocaloper>();
    tlocaloper& local = *o.localoper;
    local.localsym = sym;
    local.localsymofs = offset;
    local.localindexreg = indexreg;
    local.localscale = scale;
    local.localgetoffset = getoffset;
    local.localforceref = forceref;
    o.typ = top_local;
}

// The operand gets its own copy of `ref`, so the caller may change or drop its reference
// afterwards. A slot that is already a reference reuses its record instead of allocating another.
void tai_cpu_abstract::load_ref(int32_t i, const treference& ref) {
    toper& o = operand_for(i, top_ref);
    if (o.typ != top_ref)
        o.ref = pool_new<treference>(ref);
    else
        *o.ref = ref;
    o.typ = top_ref;
    // Both registers, also "no register": the allocator's hook accepts that.
    report_register(ref.base);
    report_register(ref.index);
    if (ref.symbol) ref.symbol->inc_refs();
}

void tai_cpu_abstract::load_reg(int32_t i, TRegister reg) {
    toper& o = operand_for(i, top_reg);
    o.reg = reg;
    o.typ = top_reg;
    // Reported only once the slot is complete, so a hook that inspects this instruction finds the
    // new register in it.
    report_register(reg);
    // Only the destination decides: loading the source of `mov pc, lr` afterwards must not
    // take the jump mark off a return.
    if (i == 0) is_jmp = is_jump_by_destination(reg);
}

void tai_cpu_abstract::load_oper(int32_t i, const toper& source) {
    check_operand_index(i);
    alloc_operands(i + 1);
    // The old operand's record must go before `copy_operand` overwrites the pointer to it.
    // `source` must therefore not be this same slot, which would be emptied before it is copied.
    clear_op(i);
    toper& o = oper[i];
    copy_operand(o, source);
    switch (o.typ) {
    case top_reg: report_register(o.reg); break;
    case top_ref:
        report_register(o.ref->base);
        report_register(o.ref->index);
        break;
    // Each register in the set is reported on its own: a set of registers 4 and 7 leads to two
    // calls.
    case top_regset:
        for (unsigned r = 0; r < 16; ++r)
            if (regset_contains(*o.regset, r))
                report_register(make_register(R_INTREGISTER, R_SUBNONE, r));
        break;
    case top_shifterop: report_register(o.shifterop->shift_register); break;
    case top_none:
    case top_const:
    case top_bool:
    case top_local: break;
    }
}

// The slot stays marked and becomes an empty operand; `free_op` goes further and removes the mark
// too.
void tai_cpu_abstract::clear_op(int32_t i) {
    if (has_oper(i)) free_owned(oper[i]);
}

void tai_cpu_abstract::free_op(int32_t i) {
    clear_op(i);
    if (has_oper(i)) {
        // `alloc_operands` relies on unmarked slots being zeroed, so the slot is reset before its
        // bit is cleared. For `i` 1 the mask 0111 becomes 0101; `opercnt` keeps its value.
        oper[i] = toper{};
        oper_slots = static_cast<uint8_t>(oper_slots & ~(1u << i));
    }
}

// ---------------------------------------------------------------------------------------------
// Item classes

const taialignclass tai_align_abstract_class = align_class_of<tai_align_abstract>();

const taicpuclass tai_cpu_abstract_class = {
    {&create_item_from_unit_file<tai_cpu_abstract>},
    [](uint8_t op) -> tai_cpu_abstract* { return new tai_cpu_abstract(op); }};

const taicpuclass* cpu_instruction_class = nullptr;
const taialignclass* cpu_align_class = nullptr;

// Holds only null pointers until `aasmtai_init` copies the generic table into it.
std::array<const taiclass*, taitype_count> asm_item_class_slots{};

namespace {

// One constant descriptor per item type; being a variable template, each has a fixed address that
// the table below can hold.
template <class T> constexpr taiclass item_class_of{&create_item_from_unit_file<T>};

/// The class of each kind that the processor does not supply.
constexpr auto generic_item_classes = std::to_array<const taiclass*>({
    nullptr,                                // ait_none
    nullptr,                                // ait_align: the processor's
    &item_class_of<tai_section>,            // ait_section
    &item_class_of<tai_comment>,            // ait_comment
    &item_class_of<tai_string>,             // ait_string
    nullptr,                                // ait_instruction: the processor's
    &item_class_of<tai_datablock>,          // ait_datablock
    &item_class_of<tai_symbol>,             // ait_symbol
    &item_class_of<tai_symbol_end>,         // ait_symbol_end
    &item_class_of<tai_directive>,          // ait_directive
    &item_class_of<tai_label>,              // ait_label
    &item_class_of<tai_const>,              // ait_const
    &item_class_of<tai_real_32bit>,         // ait_real_32bit
    &item_class_of<tai_real_64bit>,         // ait_real_64bit
    &item_class_of<tai_real_80bit>,         // ait_real_80bit
    &item_class_of<tai_comp_64bit>,         // ait_comp_64bit
    nullptr,                                // ait_real_128bit: not supported on this target
    &item_class_of<tai_stab>,               // ait_stab
    &item_class_of<tai_force_line>,         // ait_force_line
    &item_class_of<tai_function_name>,      // ait_function_name
    &item_class_of<tai_cutobject>,          // ait_cutobject
    &item_class_of<tai_regalloc>,           // ait_regalloc
    &item_class_of<tai_tempalloc>,          // ait_tempalloc
    &item_class_of<tai_marker>,             // ait_marker
    &item_class_of<tai_file>,               // ait_file
    &item_class_of<tai_loc>,                // ait_loc
});
// The table is indexed by `taitype`, so its rows must follow the order of the enum. This check
// catches a missing or extra row, but not two that are swapped.
static_assert(generic_item_classes.size() == taitype_count);

} // namespace

// Sets each class in two places that must agree: the pointers serve code that makes new items,
// such as `new_section`, and the slots serve loading. Only addresses are kept, so both objects
// must outlive their use.
void set_processor_item_classes(const taicpuclass* instruction, const taialignclass* align) {
    cpu_instruction_class = instruction;
    cpu_align_class = align;
    asm_item_class_slots[ait_instruction] = instruction;
    asm_item_class_slots[ait_align] = align;
}

// ---------------------------------------------------------------------------------------------
// Appending helpers

void new_section(TAsmList& list, TAsmSectiontype sectype, std::string_view name, int32_t alignment,
                 TAsmSectionOrder secorder) {
    // The section item goes first, so that the alignment after it applies inside the new section
    // and not to the end of the previous one.
    list.append(new tai_section(sectype, name, alignment, secorder));
    list.append(cpu_align_class->create(alignment));
}

void new_section_with_symbol(TAsmList& list, std::string_view name, TAsmsymtype symtype,
                             bool is_global, TAsmSectiontype sectype, int32_t alignment) {
    // The cut has to come before the section item; otherwise the section would open in the
    // previous object piece.
    maybe_new_object_piece(list);
    new_section(list, sectype, name, alignment, secorder_default);
    // Smart-linked pieces are separate objects: their symbols must be visible to each other.
    if (is_global || create_smartlink_output())
        list.append(tai_symbol::create_global_by_name(name, symtype, 0));
    else
        list.append(tai_symbol::create_local_by_name(name, symtype, 0));
}

void append_symbol_end(TAsmList& list, std::string_view name) {
    list.append(tai_symbol_end::create_by_name(name));
}

void maybe_new_object_piece(TAsmList& list) {
    // Without `cs_create_smart`, or when each routine has its own section anyway, the list stays
    // as it is and no new object piece begins.
    if (current_settings.module_switches.contains(cs_create_smart) && !use_sections_per_function())
        list.append(new tai_cutobject());
}

// ---------------------------------------------------------------------------------------------
// Items in unit files

void write_asm_item(Tcompilerkqufile& file, tai* item) {
    // The marker is put for a null item too, because `load_asm_item` checks it before looking at
    // the kind. Null is stored as `ait_none` and comes back as null.
    file.put_byte(asm_item_marker);
    if (!item) {
        file.put_byte(ait_none);
        return;
    }
    file.put_byte(item->typ);
    item->write_to_unit_file(file);
}

tai* load_asm_item(Tcompilerkqufile& file) {
    if (file.get_byte() != asm_item_marker) raise_internal_error(200208181);
    const uint8_t kind = file.get_byte();
    if (kind == ait_none) return nullptr;
    // The range check has to come before the table lookup. The three error numbers separate a
    // missing marker, a kind beyond the table and a kind without a class, such as
    // `ait_real_128bit`.
    if (kind >= taitype_count) raise_internal_error(200208182);
    const taiclass* cls = asm_item_classes[kind];
    if (!cls) raise_internal_error(200208183);
    return cls->create_from_unit_file(static_cast<taitype>(kind), file);
}

void aasmtai_init() {
    // The generic table holds null for `ait_instruction` and `ait_align`, so copying it after the
    // next call would wipe the classes set there. For the same reason a processor must install its
    // own classes after this function has run.
    asm_item_class_slots = generic_item_classes;
    set_processor_item_classes(&tai_cpu_abstract_class, &tai_align_abstract_class);
}

} // namespace kqc
