// Constant nodes and the helpers that build and read constants.
//
// No placeholders: every operation here is complete. The data-constant class is installed by the
// code generator's units only.
#include "nodes/ncon.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "infra/basicutils.h"
#include "infra/cclasses.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "nodes/nld.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The type deref of a stored constant must name a type: a constant without one is damage.
tdef* resolve_constant_type(const tderef& deref) {
    // Until this has run, `typedef_` of a loaded constant can't be relied on: the file holds only
    // the deref, and each `resolve_deref` below turns it back into a pointer.
    tdef* def = deref.resolve_def();
    if (!def) kqu_corrupt();
    return def;
}

/// The largest buffer block a data constant gets: bigger data grows in blocks of this size.
constexpr int32_t max_data_block = 4096;

// Keeps the block size in 1..4096: a size of 0 gives 1, 300 stays 300 and 10000 gives 4096, so
// empty data still gets a block size above zero.
int32_t data_block_size(int32_t size) {
    return std::clamp(size, int32_t{1}, max_data_block);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tordconstnode

tordconstnode* tordconstnode::create(int64_t value, tdef* def, bool rangecheck) {
    // The object is made through the class variable, not by a plain `new`, so
    // `constnode_unit_init` must have set that variable before any constant is created.
    auto* n = new_node_of<tordconstnode>(ordconstnode_class);
    n->init(ordconstn);
    n->value = value;
    n->typedef_ = def;
    // Only remembered here; the test itself waits for `type_check`, so creating a constant out of
    // range reports nothing yet.
    n->rangecheck = rangecheck;
    return n;
}

// Reads the fields in the order in which `write_to_unit_file` puts them; a change to one needs the
// same change to the other. `typedef_` is set later, by `resolve_deref`.
void tordconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    typedef_deref = file.get_deref();
    value = file.get_const_int();
    file.check_read_error();
    // The flag is not in the file, so a loaded constant is not tested against its range again when
    // it is type-checked.
    rangecheck = false;
}

void tordconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_deref(typedef_deref);
    file.put_const_int(value);
}

// Has to run before the node is written, because the file gets `typedef_deref` and not the
// pointer.
void tordconstnode::build_deref() {
    tnode::build_deref();
    typedef_deref.build(typedef_);
}

void tordconstnode::resolve_deref() {
    tnode::resolve_deref();
    typedef_ = resolve_constant_type(typedef_deref);
}

// Answers nil because the node stays as it is; a value out of range is handed to
// `check_constant_range` and does not lead to a replacement node.
tnode* tordconstnode::type_check() {
    resultdef = typedef_;
    // Only ordinal types have a range to test the value against. A QWord constant's 64 bits
    // are its unsigned value (High(QWord) is held as -1), so it is never out of its own range.
    if (rangecheck && (is_ordinal_type(typedef_) || is_currency_type(typedef_)) &&
        !(is_64bit_integer_type(typedef_) && !is_signed_type(typedef_)))
        check_constant_range(typedef_, value, false);
    return nullptr;
}

tnode* tordconstnode::first_pass() {
    expectloc = LOC_CONSTANT;
    return nullptr;
}

// The cast is unchecked, so `other` must be an ordinal constant too. Neither the type nor
// `rangecheck` is compared at this level, only the value.
bool tordconstnode::compare_data(const tnode* other) const {
    return tnode::compare_data(other) && value == static_cast<const tordconstnode*>(other)->value;
}

// The base makes the new object, and the fields of this class are filled in here, so a field added
// to the class needs a line here as well. The type is shared with the original, not cloned.
tnode* tordconstnode::copy_node() const {
    auto* n = static_cast<tordconstnode*>(tnode::copy_node());
    n->typedef_ = typedef_;
    n->value = value;
    n->rangecheck = rangecheck;
    return n;
}

void tordconstnode::print_data(std::ostream& out) const {
    // A QWord above the signed range is held negative; it prints as the number it stands for.
    out << print_indent << "value = ";
    // High(QWord), held as -1, thus prints as 18446744073709551615. Without a type the value
    // prints as a signed number.
    if (typedef_ && typedef_->typ == orddef && static_cast<torddef*>(typedef_)->ordtype == u64bit)
        out << static_cast<uint64_t>(value);
    else
        out << value;
    out << "\n";
}

// ---------------------------------------------------------------------------------------------
// trealconstnode

trealconstnode* trealconstnode::create(double value, tdef* def) {
    auto* n = new_node_of<trealconstnode>(realconstnode_class);
    n->init(realconstn);
    n->value_real = value;
    n->typedef_ = def;
    return n;
}

void trealconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    typedef_deref = file.get_deref();
    value_real = file.get_real();
    // The label is stored next to the value, after it, and must be read at this point to keep the
    // rest of the entry in step.
    lab_real = file.get_asm_symbol();
    file.check_read_error();
}

void trealconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_deref(typedef_deref);
    file.put_real(value_real);
    file.put_asm_symbol(lab_real);
}

void trealconstnode::build_deref() {
    tnode::build_deref();
    typedef_deref.build(typedef_);
}

void trealconstnode::resolve_deref() {
    tnode::resolve_deref();
    typedef_ = resolve_constant_type(typedef_deref);
}

tnode* trealconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

// A real constant is expected in memory rather than as an immediate operand, and one
// floating-point register is reckoned for its use.
tnode* trealconstnode::first_pass() {
    expectloc = LOC_CREFERENCE;
    registers_fpu = 1;
    return nullptr;
}

bool trealconstnode::compare_data(const tnode* other) const {
    // A NaN or an infinity never equals anything.
    const double v = static_cast<const trealconstnode*>(other)->value_real;
    // The value of `other` has been read before the base comparison runs, so callers must pass a
    // real constant node. With a NaN or an infinity in it, a node does not even equal its own
    // copy.
    return tnode::compare_data(other) && std::isfinite(value_real) && std::isfinite(v) &&
           value_real == v;
}

tnode* trealconstnode::copy_node() const {
    auto* n = static_cast<trealconstnode*>(tnode::copy_node());
    n->typedef_ = typedef_;
    n->value_real = value_real;
    // The copy keeps the label, so both nodes refer to the same placed constant if there is one
    // already.
    n->lab_real = lab_real;
    return n;
}

void trealconstnode::print_data(std::ostream& out) const {
    out << print_indent << "value = " << float_to_string(value_real) << "\n";
}

// ---------------------------------------------------------------------------------------------
// tpointerconstnode

tpointerconstnode* tpointerconstnode::create(uint32_t value, tdef* def) {
    auto* n = new_node_of<tpointerconstnode>(pointerconstnode_class);
    n->init(pointerconstn);
    n->value = value;
    n->typedef_ = def;
    return n;
}

void tpointerconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    typedef_deref = file.get_deref();
    // The value is a 32-bit unsigned number here, unlike the signed 64-bit value of an ordinal
    // constant, and has its own read and write routines.
    value = file.get_ptr_uint();
    file.check_read_error();
}

void tpointerconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_deref(typedef_deref);
    file.put_ptr_uint(value);
}

void tpointerconstnode::build_deref() {
    tnode::build_deref();
    typedef_deref.build(typedef_);
}

void tpointerconstnode::resolve_deref() {
    tnode::resolve_deref();
    typedef_ = resolve_constant_type(typedef_deref);
}

tnode* tpointerconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

tnode* tpointerconstnode::first_pass() {
    expectloc = LOC_CONSTANT;
    return nullptr;
}

// As with ordinals, the pointer type is not compared at this level: equal addresses under two
// pointer types count as equal data.
bool tpointerconstnode::compare_data(const tnode* other) const {
    return tnode::compare_data(other) &&
           value == static_cast<const tpointerconstnode*>(other)->value;
}

tnode* tpointerconstnode::copy_node() const {
    auto* n = static_cast<tpointerconstnode*>(tnode::copy_node());
    n->typedef_ = typedef_;
    n->value = value;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tstringconstnode

tstringconstnode* tstringconstnode::create(const std::string& s) {
    // The length comes from the string object and not from a terminator, so characters of code 0
    // inside the text are kept.
    return create_from_buffer(s);
}

tstringconstnode* tstringconstnode::create_wide(const _tcompilerwidestring* ws) {
    auto* n = new_node_of<tstringconstnode>(stringconstnode_class);
    n->init(stringconstn);
    // The node gets a wide buffer of its own and `ws` is only read; the destructor later frees the
    // node's buffer and leaves the caller's alone.
    widestring_init(n->value_ws);
    widestring_copy(ws, n->value_ws);
    // The length counts characters, not bytes: three wide characters give 3, though they take 6
    // bytes in the unit file.
    n->len = widestring_length(ws);
    n->cst_type = cst_widestring;
    return n;
}

tstringconstnode* tstringconstnode::create_from_buffer(std::string buffer) {
    auto* n = new_node_of<tstringconstnode>(stringconstnode_class);
    n->init(stringconstn);
    // The size has to be taken before the move in the next step, since a moved-from string no
    // longer has a dependable length.
    n->len = static_cast<int32_t>(buffer.size());
    n->value_str = std::move(buffer);
    // A fresh literal is not yet a string type proper: `type_check` gives it a character array,
    // and `change_string_const_type` can turn it into one of the string kinds.
    n->cst_type = cst_conststring;
    return n;
}

// Only wide constants have this buffer, and no two nodes share one: creation, loading, copying and
// conversion each start a new one.
tstringconstnode::~tstringconstnode() {
    if (value_ws) widestring_free(value_ws);
}

void tstringconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    // The kind comes first because it decides how the characters after the length are read: two
    // bytes each for a wide string, one byte otherwise.
    cst_type = file.get_enum<tconststringtype>(tconststringtype_count);
    len = file.get_longint();
    file.check_read_error();
    // The characters must be in the entry: a damaged length must not size a huge buffer.
    const int64_t bytes = int64_t{len} * (cst_type == cst_widestring ? 2 : 1);
    // The product is 64 bits wide on purpose: 2147483647 wide characters need 4294967294 bytes,
    // which would wrap to -2 in 32 bits and pass the comparison. A negative length needs its own
    // test for the same reason.
    if (len < 0 || bytes > file.entry_data_left()) kqu_corrupt();
    if (cst_type == cst_widestring) {
        widestring_init(value_ws);
        widestring_set_capacity(value_ws, len);
        for (int32_t i = 0; i < len; ++i)
            widestring_append_char(value_ws, file.get_word());
    } else {
        value_str.resize(static_cast<std::size_t>(len));
        // An empty string has no character data in the entry; the writer leaves it out in the same
        // way.
        if (len > 0) file.get_data(value_str.data(), len);
    }
    lab_str = file.get_asm_symbol();
    file.check_read_error();
}

// The order is kind, length, characters, label, and the reader depends on it. Wide characters go
// out one word at a time, so the layout of the buffer in memory does not reach the file.
void tstringconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_byte(cst_type);
    file.put_longint(len);
    if (cst_type == cst_widestring) {
        for (int32_t i = 0; i < len; ++i)
            file.put_word(widestring_get_char(value_ws, i));
    } else if (len > 0) {
        file.put_data(value_str.data(), len);
    }
    file.put_asm_symbol(lab_str);
}

// No deref of its own: the type follows from the kind.
void tstringconstnode::build_deref() {
    tnode::build_deref();
}

void tstringconstnode::resolve_deref() {
    tnode::resolve_deref();
}

tnode* tstringconstnode::type_check() {
    switch (cst_type) {
    // A literal of three characters gets the bounds 0..2 and the empty one 0..0, so the upper
    // bound alone can't tell an empty literal from one of a single character; `len` does. Each
    // check makes a new array type, whereas the string kinds below share the predefined ones.
    case cst_conststring: {
        // Its own array of characters, indexed from 0; the empty string has one element.
        auto* def = new tarraydef(0, len > 0 ? len - 1 : 0, predef_longint);
        def->set_element_def(predef_char);
        def->arrayoptions.include(ado_IsConstString);
        resultdef = def;
        break;
    }
    case cst_shortstring: resultdef = predef_shortstring; break;
    case cst_longstring: resultdef = predef_longstring; break;
    case cst_ansistring: resultdef = predef_ansistring; break;
    case cst_widestring: resultdef = predef_widestring; break;
    }
    return nullptr;
}

tnode* tstringconstnode::first_pass() {
    // An empty ansi or wide string is a nil pointer at run time.
    const bool nil_pointer = len == 0 && (cst_type == cst_ansistring || cst_type == cst_widestring);
    // The other kinds need storage even when empty; a shortstring, for one, still has its length
    // byte.
    expectloc = nil_pointer ? LOC_CONSTANT : LOC_CREFERENCE;
    return nullptr;
}

bool tstringconstnode::compare_data(const tnode* other) const {
    // The characters are not compared: equal constants share their label once placed.
    const auto* o = static_cast<const tstringconstnode*>(other);
    return tnode::compare_data(other) && len == o->len && lab_str == o->lab_str;
}

tnode* tstringconstnode::copy_node() const {
    auto* n = static_cast<tstringconstnode*>(tnode::copy_node());
    // The text may be large, so running out of memory here becomes the compiler's own fatal
    // message and an abort. The half-filled copy is deleted first, as nobody else holds it yet.
    try {
        n->value_str = value_str;
        // The wide buffer is duplicated and not shared, because each node frees its own in the
        // destructor.
        if (value_ws) {
            widestring_init(n->value_ws);
            widestring_copy(value_ws, n->value_ws);
        }
    } catch (const std::bad_alloc&) {
        delete n;
        emit_message(msgid::general_f_nomemoryleft);
        throw ECompilerAbort();
    }
    n->len = len;
    n->lab_str = lab_str;
    n->cst_type = cst_type;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tsetconstnode

tsetconstnode* tsetconstnode::create(const tkqunormalset* value, tdef* def) {
    auto* n = new_node_of<tsetconstnode>(setconstnode_class);
    // The class is a unary node, but a constant made here has no operand, hence the nil.
    n->init(setconstn, nullptr);
    // The set is copied, so the caller's may go away afterwards. A nil argument leaves the node
    // without a value, which is not the same as an empty set in `compare_data` and
    // `is_empty_set_node`.
    if (value) n->value_set = std::make_unique<tkqunormalset>(*value);
    n->typedef_ = def;
    return n;
}

void tsetconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    typedef_deref = file.get_deref();
    // A loaded node has a value in every case, even if the written one had none: the writer put an
    // empty set in its place.
    value_set = std::make_unique<tkqunormalset>(file.get_normal_set());
    file.check_read_error();
}

void tsetconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_deref(typedef_deref);
    // A set constant has its value before it is written; an empty one stands in otherwise.
    file.put_normal_set(value_set ? *value_set : tkqunormalset{});
}

void tsetconstnode::build_deref() {
    tunarynode::build_deref();
    typedef_deref.build(typedef_);
}

void tsetconstnode::resolve_deref() {
    tunarynode::resolve_deref();
    typedef_ = resolve_constant_type(typedef_deref);
}

tnode* tsetconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

// Relies on `type_check` having set the result type. A small set can be used as an immediate
// value; a larger one, or a node without a type yet, is expected in memory.
tnode* tsetconstnode::first_pass() {
    expectloc = resultdef && is_small_set_type(resultdef) ? LOC_CONSTANT : LOC_CREFERENCE;
    return nullptr;
}

bool tsetconstnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tsetconstnode*>(other);
    if (!tunarynode::compare_data(other)) return false;
    // Two nodes without a value are equal and one with and one without are not; past this line
    // both pointers can be dereferenced.
    if (!value_set || !o->value_set) return !value_set && !o->value_set;
    return *value_set == *o->value_set;
}

tnode* tsetconstnode::copy_node() const {
    auto* n = static_cast<tsetconstnode*>(tunarynode::copy_node());
    n->typedef_ = typedef_;
    // The node owns its set through a unique pointer, so the copy gets a new one, while the label
    // is taken over as it is.
    if (value_set) n->value_set = std::make_unique<tkqunormalset>(*value_set);
    n->lab_set = lab_set;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tnilnode

tnilnode* tnilnode::create() {
    auto* n = new_node_of<tnilnode>(nilnode_class);
    n->init(niln);
    return n;
}

// Nil has the untyped pointer type, so no deref needs to be stored for it.
tnode* tnilnode::type_check() {
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* tnilnode::first_pass() {
    expectloc = LOC_CONSTANT;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tguidconstnode

tguidconstnode* tguidconstnode::create(const tguid& guid) {
    auto* n = new_node_of<tguidconstnode>(guidconstnode_class);
    n->init(guidconstn);
    n->value = guid;
    return n;
}

void tguidconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    value = file.get_guid();
    file.check_read_error();
}

void tguidconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_guid(value);
}

// The type is the same for every GUID constant, so it is looked up here instead of being stored
// with the node; the variable saves the lookup by name when it is set.
tnode* tguidconstnode::type_check() {
    // A system unit without TGUID is the internal error of a missing system type.
    resultdef =
        rec_tguid_def ? static_cast<tdef*>(rec_tguid_def) : lookup_system_type("TGUID")->typedef_;
    return nullptr;
}

tnode* tguidconstnode::first_pass() {
    expectloc = LOC_CREFERENCE;
    return nullptr;
}

bool tguidconstnode::compare_data(const tnode* other) const {
    // Equal GUIDs are the ones with the same text form.
    return tnode::compare_data(other) && value == static_cast<const tguidconstnode*>(other)->value;
}

tnode* tguidconstnode::copy_node() const {
    auto* n = static_cast<tguidconstnode*>(tnode::copy_node());
    n->value = value;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tdataconstnode

tdataconstnode* tdataconstnode::create() {
    auto* n = new_node_of<tdataconstnode>(dataconstnode_class);
    n->init(dataconstn);
    // The buffer starts empty with blocks of 128 bytes; loading and copying know the size
    // beforehand and choose the block by it.
    n->data = std::make_unique<tdynamicarray>(128);
    return n;
}

tdataconstnode::~tdataconstnode() = default;

void tdataconstnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    const uint32_t size = file.get_ptr_uint();
    file.check_read_error();
    // The size is tested before anything is allocated. It also keeps the conversion to a signed
    // number below from going negative, as the bytes left in an entry fit in 32 signed bits.
    if (size > static_cast<uint32_t>(file.entry_data_left())) kqu_corrupt();
    const auto n = static_cast<int32_t>(size);
    data = std::make_unique<tdynamicarray>(data_block_size(n));
    uint8_t chunk[256];
    // The data passes through a fixed chunk: 600 bytes are read as 256, 256 and 88. The error
    // check in each round stops damaged input before its bytes get into the buffer.
    for (int32_t done = 0; done < n;) {
        const int32_t part = std::min<int32_t>(n - done, sizeof chunk);
        file.get_data(chunk, part);
        file.check_read_error();
        data->write(chunk, part);
        done += part;
    }
}

void tdataconstnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    const int32_t n = data->size();
    file.put_ptr_uint(static_cast<uint32_t>(n));
    uint8_t chunk[256];
    // Reading goes on from the buffer's current position, which is at the end after an `append`,
    // so it has to be set back to the start.
    data->seek(0);
    for (int32_t done = 0; done < n;) {
        const int32_t part = data->read(chunk, std::min<int32_t>(n - done, sizeof chunk));
        file.put_data(chunk, part);
        done += part;
    }
    // Leaves the position behind the last byte again, where the next data belongs.
    data->seek(n);
}

tnode* tdataconstnode::type_check() {
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* tdataconstnode::first_pass() {
    expectloc = LOC_CREFERENCE;
    return nullptr;
}

namespace {

/// The bytes of a data buffer, in order.
std::vector<uint8_t> data_bytes(tdynamicarray& data) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(data.size()));
    // Reading moves the position held in the buffer itself, so it is saved and put back;
    // comparing, copying or printing a node thereby leaves its buffer as it was.
    const int32_t position = data.position();
    data.seek(0);
    if (!bytes.empty()) data.read(bytes.data(), static_cast<int32_t>(bytes.size()));
    data.seek(position);
    return bytes;
}

} // namespace

// The sizes are compared first, which spares copying out both buffers when they differ.
bool tdataconstnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tdataconstnode*>(other);
    return tnode::compare_data(other) && data->size() == o->data->size() &&
           data_bytes(*data) == data_bytes(*o->data);
}

tnode* tdataconstnode::copy_node() const {
    auto* n = static_cast<tdataconstnode*>(tnode::copy_node());
    const std::vector<uint8_t> bytes = data_bytes(*data);
    // The bytes are written into a new buffer, so appending to the copy does not change the
    // original. The block size follows the present size, not the one the original was created
    // with.
    n->data = std::make_unique<tdynamicarray>(data_block_size(data->size()));
    if (!bytes.empty()) n->data->write(bytes.data(), static_cast<int32_t>(bytes.size()));
    n->maxalign = maxalign;
    return n;
}

void tdataconstnode::print_data(std::ostream& out) const {
    out << print_indent << "data size = " << data->size() << " data = ";
    const std::vector<uint8_t> bytes = data_bytes(*data);
    // The bytes are converted to numbers because a stream would print them as characters: the
    // bytes 1 and 255 give "1,255".
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i > 0 ? "," : "") << static_cast<unsigned>(bytes[i]);
    out << "\n";
}

void tdataconstnode::append(const void* bytes, int32_t count) {
    // The position may be anywhere after earlier reads, and writing there would overwrite data
    // already in the buffer.
    data->seek(data->size());
    data->write(bytes, count);
}

void tdataconstnode::align(uint16_t n) {
    // Keeps the strictest alignment asked for so far: 8 followed by 4 leaves 8. A request for 0
    // changes nothing and adds no padding.
    if (n > maxalign) maxalign = n;
    if (n == 0) return;
    data->seek(data->size());
    data->align(n);
}

// ---------------------------------------------------------------------------------------------
// Helpers

tordconstnode* new_int_const_node(int64_t value) {
    tdef* def = nullptr;
    // Chooses the type from the value and hands it back through `def`, so the caller needs no type
    // of its own; `longint_const` instead fixes the type whatever the value is.
    value_to_predef_type(def, value);
    return tordconstnode::create(value, def, true);
}

tordconstnode* longint_const(int64_t value) {
    // A value that does not fit, such as 2147483648, is still accepted here and comes up only in
    // the range test of `type_check`.
    return tordconstnode::create(value, predef_longint, true);
}

tpointerconstnode* pointer_const(uint32_t value) {
    return tpointerconstnode::create(value, predef_void_pointer);
}

tordconstnode* new_enum_const_node(tenumsym* sym) {
    // The type is the enumeration the symbol belongs to, so the constant keeps it and does not
    // become a plain integer.
    return tordconstnode::create(int64_t{sym->value}, sym->definition, true);
}

int64_t get_const_int64(tnode* p) {
    if (p->nodetype == ordconstn) return static_cast<tordconstnode*>(p)->value;
    // A constant of another kind, such as a real, gets the message that an ordinal is expected;
    // anything not constant gets the one about a constant expression. The 0 answered afterwards
    // looks like a real value, so a caller can't tell the error from it.
    emit_message(is_constant_node(p) ? msgid::type_e_ordinalexpressionexpected
                                     : msgid::type_e_constantexpression);
    return 0;
}

bool is_resourcestring_load(tnode* p) {
    if (p->nodetype != loadn) return false;
    // The loaded symbol may be of any kind, so the cast is a checked one and gives nil for a
    // variable, say.
    const auto* sym = dynamic_cast<const tconstsym*>(static_cast<tloadnode*>(p)->symbol);
    return sym && sym->consttyp == constresourcestring;
}

bool is_empty_set_node(tnode* p) {
    if (p->nodetype != setconstn) return false;
    const auto* set = static_cast<tsetconstnode*>(p)->value_set.get();
    // A node without a value does not count as empty; only a value with every byte zero does.
    return set && std::all_of(set->begin(), set->end(), [](uint8_t b) { return b == 0; });
}

// Each call makes a new node, and the symbol's own value is left as it is. A kind added to the
// constants needs a case here, or it ends in the internal error at the bottom.
tnode* const_symbol_to_node(tconstsym* sym) {
    switch (sym->consttyp) {
    case constord: return tordconstnode::create(sym->valueord, sym->constdef, true);
    case conststring:
        // Only the first `value_len()` characters belong to the constant, so anything stored
        // behind them is cut off.
        return tstringconstnode::create_from_buffer(
            sym->valuestr.substr(0, static_cast<std::size_t>(sym->value_len())));
    // The type is read through the reference at the time of the call, so it follows the setting in
    // force then and not one recorded in the symbol.
    case constreal: return trealconstnode::create(sym->valuereal, *best_real_type_ref);
    case constset: return tsetconstnode::create(&sym->valueset, sym->constdef);
    case constpointer: return tpointerconstnode::create(sym->valueordptr, sym->constdef);
    case constnil: return tnilnode::create();
    case constnone:
    case constresourcestring:
    case constwstring:
    case constguid: break;
    }
    raise_internal_error(200205103);
}

void change_string_const_type(tstringconstnode* p, tdef* def) {
    if (def->typ != stringdef) raise_internal_error(200510011);
    auto* sd = static_cast<tstringdef*>(def);
    // The characters are converted only when the change crosses between wide and one-byte strings.
    // From an ansistring to a shortstring, for example, only the kind and the type change.
    const bool to_wide = sd->stringtype == st_widestring;
    if (to_wide && p->cst_type != cst_widestring) {
        widestring_init(p->value_ws);
        // Must come before the old text is cleared, as it reads from it. `len` is not touched in
        // either direction, which relies on one character becoming exactly one character.
        ansi_to_widestring(p->value_str.data(), p->len, p->value_ws);
        p->value_str.clear();
        p->value_str.shrink_to_fit();
    } else if (!to_wide && p->cst_type == cst_widestring) {
        // The conversion writes through a bare pointer, so the buffer needs its full size
        // beforehand: one byte for each wide character.
        std::string buffer(static_cast<std::size_t>(widestring_length(p->value_ws)), '\0');
        widestring_to_ansi(p->value_ws, buffer.data());
        p->value_str = std::move(buffer);
        widestring_free(p->value_ws);
    }
    // The kind may change only now, because the tests above need the old one to know which of the
    // two buffers holds the text.
    switch (sd->stringtype) {
    case st_shortstring: p->cst_type = cst_shortstring; break;
    case st_longstring: p->cst_type = cst_longstring; break;
    case st_ansistring: p->cst_type = cst_ansistring; break;
    case st_widestring: p->cst_type = cst_widestring; break;
    }
    // The requested type itself becomes the result type, where `type_check` would give the
    // predefined type of the kind.
    p->resultdef = def;
}

// Must run before the first constant node is made, since the `create` functions go through these
// variables.
void constnode_unit_init() {
    ordconstnode_class = &node_class_of<tordconstnode>;
    realconstnode_class = &node_class_of<trealconstnode>;
    pointerconstnode_class = &node_class_of<tpointerconstnode>;
    stringconstnode_class = &node_class_of<tstringconstnode>;
    setconstnode_class = &node_class_of<tsetconstnode>;
    nilnode_class = &node_class_of<tnilnode>;
    guidconstnode_class = &node_class_of<tguidconstnode>;
}

} // namespace kqc
