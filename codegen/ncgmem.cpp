// Code generation of designators: base-register loads, references and bit fields for the
// consumer, and the pointer and range checks that run-time helpers perform.
#include "codegen/ncgmem.h"

#include <functional>
#include <vector>

#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// A class or interface instance whose field is read is neither in memory nor in a register.
constexpr int32_t ie_instance_not_loadable = 2026121150;

/// Passes one parameter of a run-time check into its helper place.
using tpasshelperparam = std::function<void(TAsmList&, const TCGPara&)>;

/// Calls the run-time helper `name` with `params` (parameter 1 first) in the helper places of
/// the default convention: placed last to first, released first to last.
void call_check_helper(const std::string& name, const std::vector<tpasshelperparam>& params) {
    TAsmList& list = code_list();
    // Every helper place is determined before the first parameter is passed, because the passing
    // loop starts with the last one.
    std::vector<TCGPara> paras(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        param_manager->helper_param_location(pocall_stdcall, static_cast<int32_t>(i + 1),
                                             paras[i]);
    // The index is unsigned, so the test i-- > 0 counts down to 0 and stops before it could wrap;
    // an empty list emits no parameters at all.
    for (size_t i = params.size(); i-- > 0;) {
        param_manager->alloc_param_registers(list, paras[i]);
        params[i](list, paras[i]);
    }
    for (const TCGPara& para : paras)
        param_manager->dealloc_param_registers(list, para);
    // The parameter registers are released by now, so that a register which is also volatile is
    // not claimed twice around the call.
    code_generator->alloc_volatile_registers(list);
    code_generator->call_by_name(list, name);
    code_generator->dealloc_volatile_registers(list);
}

tpasshelperparam pass_register(TRegister reg) {
    // The register is captured by value: the closure runs later, inside call_check_helper, when
    // the local it came from is gone.
    return [reg](TAsmList& list, const TCGPara& para) {
        code_generator->pass_reg_as_param(list, OS_32, reg, para);
    };
}

tpasshelperparam pass_location(const tlocation& loc) {
    // The location is copied into the closure, so what gets passed is its state at the time the
    // closure was built.
    return [loc](TAsmList& list, const TCGPara& para) {
        code_generator->pass_loc_as_param(list, loc, para);
    };
}

/// "ZVK_CHECKPOINTER" on the address in `base`, when the heap tracer asks for pointer checks
/// (never inside the system unit, whose helpers it would call).
void pointer_check_sequence(TRegister base) {
    // The switches are tested while generating code, so without pointer checks no instruction is
    // emitted. All three conditions must allow the check.
    if (!current_settings.global_switches.contains(cs_use_heaptrc) ||
        !current_settings.local_switches.contains(cs_checkpointer) ||
        current_settings.module_switches.contains(cs_compilesystem))
        return;
    call_check_helper(rtlname::check_pointer, {pass_register(base)});
}

/// A new address register holding the pointer a location holds (its own register when it is
/// already in one); `error` for any other kind.
TRegister load_pointer_of(const tlocation& loc, int32_t error) {
    TAsmList& list = code_list();
    // A location in memory holds the pointer, so its contents are loaded, not its address. In the
    // register case below the caller gets the location's own register and must not do arithmetic
    // on it; the callers here use it only as the base of a reference.
    if (is_reference_loc(loc.loc)) {
        TRegister reg = code_generator->get_address_register(list);
        code_generator->load_loc_to_reg(list, OS_32, loc, reg);
        return reg;
    }
    if (is_int_register_loc(loc.loc)) return loc.register_();
    raise_internal_error(error);
}

/// The hidden frame-pointer parameter of a nested routine.
tparavarsym* parentfp_parameter(tprocdef* pd, int32_t error) {
    // The parameter is found by its vo_is_parentfp option and not by position. A routine without
    // one ends in the caller's error number, which tells which step of the walk failed.
    if (pd && pd->paras)
        for (int32_t i = 0; i < pd->paras->count(); ++i) {
            auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
            if (para->varoptions.contains(vo_is_parentfp)) return para;
        }
    raise_internal_error(error);
}

/// log2 of a power of two; `error` for anything else.
int32_t alignment_log2(int32_t alignment, int32_t error) {
    // A power of two has a single bit set, so alignment & (alignment - 1) is zero: 8 & 7 is 0, but
    // 12 & 11 is 8. The loop then counts the shifts, giving 3 for 8 and 0 for 1.
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0) raise_internal_error(error);
    int32_t a = 0;
    while ((1 << a) != alignment)
        ++a;
    return a;
}

bool is_power_of_two(int32_t n) {
    // The n > 0 test is needed because 0 would pass the bit test as well.
    return n > 0 && (n & (n - 1)) == 0;
}

/// The string helpers' type part: "ANSISTR" or "WIDESTR".
std::string string_helper_prefix(tdef* def) {
    return "ZVK_" + upper_string(static_cast<tstringdef*>(def)->string_type_name());
}

/// Bytes of one character of an ansistring or widestring: the data pointer points at index 1.
int32_t string_index_adjustment(tdef* def) {
    return is_widestring_type(def) ? 2 : 1;
}

/// `offset` moved by `count` elements of `size` bytes, computed in 64 bits; false when the
/// 32-bit offset of a reference cannot hold it.
bool moved_offset(int32_t offset, int64_t size, int64_t count, int32_t& result) {
    // Example: a constant index 3 into an ansistring, whose offset starts at -1, gives -1 + 3 * 1
    // = 2. On failure result keeps its old value, so a caller may pass the offset itself as the
    // result.
    int64_t delta = 0;
    int64_t sum = 0;
    if (__builtin_mul_overflow(size, count, &delta) ||
        __builtin_add_overflow(int64_t{offset}, delta, &sum) || sum < INT32_MIN ||
        sum > INT32_MAX)
        return false;
    result = static_cast<int32_t>(sum);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// VMT address, parent frame, address-of, dereference, with

void tcgloadvmtaddrnode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_REGISTER, OS_32);
    // For a type name the VMT is known by its symbol, so its address is loaded and no code is
    // generated for left. Any other operand is evaluated and the VMT is taken from its value at
    // run time.
    if (left->nodetype == typen) {
        auto* classref = static_cast<tclassrefdef*>(resultdef);
        auto* objdef = static_cast<tobjectdef*>(classref->pointeddef);
        treference ref;
        reset_reference_symbol(ref, current_asmdata->ref_asm_symbol(objdef->vmt_mangled_name()),
                               0);
        location.register_() = code_generator->get_address_register(list);
        code_generator->load_address_to_reg(list, ref, location.register_());
        return;
    }
    generate_node_code(left);
    load_vmt_into_register(list, static_cast<tobjectdef*>(left->resultdef), left->location,
                           location.register_());
}

void tcgloadparentfpnode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_REGISTER, OS_32);
    tprocinfo* walk = current_procinfo;
    const uint8_t target_level = parentpd->parast->level;
    // When the wanted frame is the current routine's own, its frame pointer register is the result
    // and nothing is loaded.
    if (walk->procdef->parast->level == target_level) {
        location.register_() = walk->frame_pointer;
        return;
    }
    const TRegister reg = code_generator->get_address_register(list);
    location.register_() = reg;
    // The current routine's hidden parameter gives the frame of its direct parent; it may be in a
    // register or in memory, as load_loc_to_reg takes either.
    code_generator->load_loc_to_reg(list, OS_32,
                                    parentfp_parameter(walk->procdef, 200309281)->localloc, reg);
    // Each step reads the next outer frame pointer out of the frame just reached.
    while (walk->procdef->owner->level > target_level) {
        // Suppose the current routine's owner has level 3 and the target level is 2: the loop
        // runs, moves to the parent, and ends if that parent's owner has level 2. Running out of
        // parents means the target does not enclose this routine.
        walk = walk->parent;
        if (!walk) raise_internal_error(200311201);
        const tlocation& loc = parentfp_parameter(walk->procdef, 200309282)->localloc;
        // An outer routine's parameter must be in its stack frame, because its registers cannot be
        // reached from here.
        if (loc.loc != LOC_REFERENCE) raise_internal_error(200309283);
        treference ref;
        // Only the offset of the parameter's location is used; its base is replaced by reg, which
        // holds that frame's pointer. The same register is then the target of the load, so each
        // round exchanges one frame pointer for the next.
        reset_reference_base(ref, reg, loc.reference.offset);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, ref, reg);
    }
}

void tcgaddrnode::generate_code() {
    TAsmList& list = code_list();
    generate_node_code(left);
    reset_location(location, LOC_REGISTER, OS_32);
    location.register_() = code_generator->get_address_register(list);
    // Only something in memory has an address; a value still in a register here is an internal
    // error.
    if (!is_reference_loc(left->location.loc)) raise_internal_error(2006111510);
    code_generator->load_address_to_reg(list, left->location.reference, location.register_());
}

void tcgderefnode::generate_code() {
    TAsmList& list = code_list();
    generate_node_code(left);
    reset_location(location, LOC_REFERENCE, type_to_cgsize(resultdef));
    switch (left->location.loc) {
    // A constant pointer becomes an absolute address: the offset holds it and the base stays
    // empty, which also keeps it out of the pointer check below.
    case LOC_CONSTANT: location.reference.offset = left->location.value(); break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
        // The pointer variable itself lies in memory, so its value is loaded first and then serves
        // as the base.
        location.reference.base = code_generator->get_address_register(list);
        code_generator->load_loc_to_reg(list, OS_32, left->location, location.reference.base);
        break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
        // The base is read from left->location after this call and not before, so that it names
        // the register the renewal leaves there.
        renew_result_register(list, left, true);
        location.reference.base = left->location.register_();
        break;
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: raise_internal_error(200507031);
    }
    const bool far_pointer =
        left->resultdef->typ == pointerdef && static_cast<tpointerdef*>(left->resultdef)->is_far;
    // A far pointer, a node flagged nf_no_checkpointer and an address without a base register all
    // go unchecked.
    if (location.reference.base != 0 && !far_pointer && !flags.contains(nf_no_checkpointer))
        pointer_check_sequence(location.reference.base);
}

void tcgwithnode::generate_code() {
    // The node itself has no value; code is generated just for what left does.
    reset_location(location, LOC_VOID, OS_NO);
    if (left) generate_node_code(left);
}

// ---------------------------------------------------------------------------------------------
// Fields

namespace {

/// The bits a field of a bit-packed record takes: a field that is not ordinal is laid out whole,
/// starting on a byte.
int32_t bitpacked_field_bits(tabstractvarsym* vs) {
    // A 3-byte record as a field therefore takes 24 bits, while an ordinal field takes its packed
    // bit size.
    if (!is_ordinal_type(vs->vardef)) return 8 * vs->vardef->size();
    return static_cast<int32_t>(vs->packed_bit_size());
}

} // namespace

void tcgsubscriptnode::generate_code() {
    TAsmList& list = code_list();
    generate_node_code(left);
    if (codegen_error) return;
    tdef* fielddef = vs->vardef;
    const TCgSize fieldsize = type_to_cgsize(fielddef);
    const bool big = target_info.endian == endian_big;
    auto* table = static_cast<tabstractrecordsymtable*>(vs->owner);
    // This decides the unit of vs->fieldoffset: bits in a bit-packed record, bytes in any other.
    const bool bitpacked = table->is_bitpacked();

    if (is_class_or_interface_type(left->resultdef)) {
        reset_location(location, LOC_REFERENCE, fieldsize);
        // An instance is a pointer to its fields, so the pointer becomes the base and the field's
        // offset is added in the memory part below.
        location.reference.base = load_pointer_of(left->location, ie_instance_not_loadable);
        pointer_check_sequence(location.reference.base);
    } else {
        copy_location(location, left->location);
        switch (location.loc) {
        case LOC_REFERENCE:
        case LOC_CREFERENCE: break;
        case LOC_REGISTER:
        case LOC_CREGISTER: {
            // Only a record that fits one 32-bit register can be read as a part of it. A larger
            // one is spilled to memory and treated like any record there.
            if (left->resultdef->size() > 4) {
                force_location_into_memory(list, location);
                break;
            }
            const TCGLoc kind = location.loc == LOC_REGISTER ? LOC_SUBSETREG : LOC_CSUBSETREG;
            // The register and its size are saved because the reset clears the location they come
            // from.
            const TRegister whole = location.register_();
            const TCgSize wholesize = location.size;
            reset_location(location, kind, fieldsize);
            tsubsetregister& sreg = location.subset_register;
            sreg.whole_register = whole;
            sreg.register_size = wholesize;
            const int32_t wholebits = 8 * cgsize_bytes[wholesize];
            if (bitpacked) {
                const int32_t len = bitpacked_field_bits(vs);
                sreg.bit_length = static_cast<uint8_t>(len);
                // Bits are counted from the low end of the register, and on a big-endian target
                // the first field lies at the high end. A 3-bit field at bit 5 of a 32-bit
                // register starts at bit 5 on a little-endian target and at 32 - 3 - 5 = 24 on a
                // big-endian one.
                sreg.start_bit = static_cast<uint8_t>(big ? wholebits - len - vs->fieldoffset
                                                          : vs->fieldoffset);
            } else {
                const int32_t bytes = fielddef->size();
                sreg.bit_length = static_cast<uint8_t>(8 * bytes);
                // The same reversal in bytes: one byte at offset 1 of a 4-byte register starts at
                // bit 8 on a little-endian target, and at 8 * (4 - 1 - 1) = 16 on a big-endian
                // one.
                sreg.start_bit = static_cast<uint8_t>(
                    big ? 8 * (cgsize_bytes[wholesize] - bytes - vs->fieldoffset)
                        : 8 * vs->fieldoffset);
            }
            return;
        }
        case LOC_SUBSETREG:
        case LOC_CSUBSETREG: {
            location.size = fieldsize;
            const int32_t bytes = fielddef->size();
            tsubsetregister& sreg = location.subset_register;
            sreg.start_bit = static_cast<uint8_t>(
                sreg.start_bit + (big ? 8 * (left->resultdef->size() - bytes - vs->fieldoffset)
                                      : 8 * vs->fieldoffset));
            sreg.bit_length = static_cast<uint8_t>(8 * bytes);
            return;
        }
        case LOC_INVALID:
        case LOC_VOID:
        case LOC_CONSTANT:
        case LOC_JUMP:
        case LOC_FLAGS:
        case LOC_FPUREGISTER:
        case LOC_CFPUREGISTER:
        case LOC_MMXREGISTER:
        case LOC_CMMXREGISTER:
        case LOC_MMREGISTER:
        case LOC_CMMREGISTER:
        case LOC_SUBSETREF:
        case LOC_CSUBSETREF: raise_internal_error(2006031901);
        }
    }

    // The field lies in memory.
    if (bitpacked) {
        const int32_t bitoffset = vs->fieldoffset;
        const int32_t len = bitpacked_field_bits(vs);
        // A field that starts on a byte, fills whole bytes and is as long as its type needs no bit
        // access and falls through to a plain reference.
        if (bitoffset % 8 != 0 || len % 8 != 0 || len != 8 * fielddef->size()) {
            // The bit-field code loads words of the field's access size from an address aligned
            // to it: the reference moves to the aligned word that holds the field's first bit.
            const int32_t access = bitpacked_access_size(len);
            const int32_t unitbits = 8 * access;
            const treference ref = location.reference;
            const TCGLoc kind = location.loc == LOC_REFERENCE ? LOC_SUBSETREF : LOC_CSUBSETREF;
            reset_location(location, kind, fieldsize);
            tsubsetreference& sref = location.subset_reference;
            sref.ref = ref;
            // The division has to come first so that the added offset is a multiple of the access
            // size. With an access size of 4, a field at bit 50 moves the reference by 50 / 32 * 4
            // = 4 bytes and starts at bit 18 of that word.
            sref.ref.offset += bitoffset / unitbits * access;
            sref.ref.alignment = static_cast<uint8_t>(access);
            sref.bit_index_register = 0;
            sref.start_bit = static_cast<uint8_t>(bitoffset % unitbits);
            sref.bit_length = static_cast<uint8_t>(len);
            return;
        }
        if (len != 8 * fielddef->size()) raise_internal_error(2006082013);
        location.reference.offset += bitoffset / 8;
        // Bit packing can put the field on any byte, so no better alignment may be assumed for the
        // access.
        location.reference.alignment = 1;
    } else {
        location.reference.offset += vs->fieldoffset;
        // Records and objects packed to single bytes give their fields no alignment either, so the
        // reference must not promise one.
        const TDefEntry* owner = table->def_owner;
        if (owner && (owner->typ == recorddef || owner->typ == objectdef) &&
            table->field_alignment == 1)
            location.reference.alignment = 1;
    }
    // The copied location still had the size of the whole record, or of the instance pointer's
    // target, so the field's own size is set last.
    location.size = fieldsize;
}

// ---------------------------------------------------------------------------------------------
// Indexing

void tcgvecnode::extra_hook_1() {}
void tcgvecnode::extra_hook_2() {}

int32_t tcgvecnode::index_multiplier() {
    // The result is in bits for a bit-packed array and in bytes everywhere else, so callers have
    // to know which kind they index. With nf_memindex the index is already a byte distance;
    // strings use the size of one character.
    if (flags.contains(nf_memindex)) return 1;
    if (left->resultdef->typ == arraydef) {
        auto* array = static_cast<tarraydef*>(left->resultdef);
        if (array->is_bitpacked()) return static_cast<int32_t>(array->element_bit_size());
        return array->element_size();
    }
    return resultdef->size();
}

bool tcgvecnode::indexes_whole_bytes(int32_t elementbits) {
    // Ordinal elements of 8, 16 or 32 bits qualify. 12 bits fail the first test and 24 bits the
    // second, since 3 is not a power of two, but a 3-byte record passes as it is not ordinal.
    if (elementbits % 8 != 0) return false;
    // Elements that are not ordinal are laid out whole, on bytes, whatever their size.
    return is_power_of_two(elementbits / 8) || !is_ordinal_type(resultdef);
}

void tcgvecnode::update_reference_reg_index(TRegister reg, int32_t multiplier) {
    TAsmList& list = code_list();
    treference& ref = location.reference;
    // A reference has room for a base and an index only. When both are taken, their sum and the
    // offset are loaded into one new register, which frees the index for reg.
    if (ref.base != 0 && ref.index != 0) {
        const TRegister address = code_generator->get_address_register(list);
        code_generator->load_address_to_reg(list, ref, address);
        // The alignment is carried over the reset by hand, because folding the address into a
        // register does not change it.
        const uint8_t alignment = ref.alignment;
        reset_reference_base(ref, address, 0);
        ref.alignment = alignment;
    }
    // The multiplication overwrites reg, so the caller must hand over a register it no longer
    // needs unscaled. Index 5 with 12-byte elements becomes 60; the lower bound is already in the
    // offset.
    if (multiplier != 1) code_generator->op_const_reg(list, OP_IMUL, OS_32, multiplier, reg);
    if (ref.base == 0)
        ref.base = reg;
    else
        ref.index = reg;
}

void tcgvecnode::update_reference_bitpacked_index(TRegister reg, int32_t elementbits) {
    TAsmList& list = code_list();
    // Whole-byte elements are addressed like those of an ordinary array, with the multiplier
    // converted from bits to bytes.
    if (indexes_whole_bytes(elementbits)) {
        update_reference_reg_index(reg, elementbits / 8);
        return;
    }
    if (elementbits > 32) raise_internal_error(200608051);
    auto* array = static_cast<tarraydef*>(left->resultdef);
    tsubsetreference sref;
    sref.ref = location.reference;
    const TRegister h = code_generator->get_address_register(list);
    // For elements that do not fill whole bytes, generate_code left the lower bound out of the
    // offset, so it is subtracted here. With lower bound 1, 3-bit elements and index 12, reg
    // becomes (12 - 1) * 3 = 33, the element's distance in bits.
    code_generator->op_const_reg(list, OP_SUB, OS_32, array->lowrange, reg);
    code_generator->op_const_reg(list, OP_IMUL, OS_32, elementbits, reg);
    const int32_t alignment = array->alignment();
    const int32_t a = alignment_log2(alignment, 2006081201);
    // The shift pair rounds down to an aligned word and turns bits into bytes. With alignment 4, a
    // is 2: 33 shifted right by 5 is 1, and shifted left by 2 it is 4, the byte offset of the
    // word.
    code_generator->op_const_reg_reg(list, OP_SHR, OS_32, a + 3, reg, h);
    code_generator->op_const_reg(list, OP_SHL, OS_32, a, h);
    if (sref.ref.base == 0) {
        sref.ref.base = h;
    } else if (sref.ref.index == 0) {
        sref.ref.index = h;
    } else {
        // With base and index both in use, the old base is added to h and h takes its place, so
        // that the base register itself is not changed.
        code_generator->op_reg_reg(list, OP_ADD, OS_32, sref.ref.base, h);
        sref.ref.base = h;
    }
    // What remains in reg is the bit within that word: 33 & 31 is 1. This has to follow the
    // computation of h, which needs the bits cleared here.
    code_generator->op_const_reg(list, OP_AND, OS_32, (1 << (a + 3)) - 1, reg);
    // The bit-field code reads words of the array's alignment.
    sref.ref.alignment = static_cast<uint8_t>(alignment);
    sref.bit_index_register = reg;
    sref.start_bit = 0;
    sref.bit_length = static_cast<uint8_t>(resultdef->packed_bit_size());
    // A read-only reference stays read-only as a bit field.
    const TCGLoc kind = location.loc == LOC_REFERENCE ? LOC_SUBSETREF : LOC_CSUBSETREF;
    reset_location(location, kind, location.size);
    location.subset_reference = sref;
}

TRegister tcgvecnode::index_in_register() {
    TAsmList& list = code_list();
    // Neither branch stores its register back, so right->location still describes the index for
    // the code that scales it afterwards.
    if (is_int_register_loc(right->location.loc))
        return code_generator->resize_register(list, right->location.register_(), OS_32);
    const TRegister index = code_generator->get_int_register(list, OS_32);
    code_generator->load_loc_to_reg(list, OS_32, right->location, index);
    return index;
}

void tcgvecnode::check_index_up_to(TRegister index, const tlocation* high, int32_t bound) {
    TAsmList& list = code_list();
    TAsmLabel* ok = current_asmdata->new_jump_label();
    TAsmLabel* error = current_asmdata->new_jump_label();
    // Jumps out on a negative index first; then an index within the bound jumps to ok, and
    // anything else falls through into the error call. With bound 255, index 300 falls through and
    // index 5 jumps. When high is given, it supplies the bound and the bound parameter is not
    // used.
    code_generator->compare_const_reg_and_jump(list, OS_32, OC_LT, 0, index, error);
    if (high)
        code_generator->compare_loc_reg_and_jump(list, OS_32, OC_BE, *high, index, ok);
    else
        code_generator->compare_const_reg_and_jump(list, OS_32, OC_BE, bound, index, ok);
    code_generator->place_label(list, error);
    code_generator->alloc_volatile_registers(list);
    code_generator->call_by_name(list, rtlname::range_error);
    code_generator->dealloc_volatile_registers(list);
    code_generator->place_label(list, ok);
}

tnode* tcgvecnode::generate_high_of_left() {
    // The upper bound of an open parameter is kept in a separate symbol that is looked up from the
    // parameter's own, so left has to be a plain load.
    if (left->nodetype != loadn) raise_internal_error(200212201);
    tnode* high = load_high_node(static_cast<tloadnode*>(left)->symbol);
    if (!high) raise_internal_error(200212201);
    // The new node was not part of the tree when the first pass ran, so it gets its own pass
    // before its code is generated. The caller owns the returned node and deletes it once the
    // comparison has used its location.
    run_first_pass(high);
    generate_node_code(high);
    return high;
}

void tcgvecnode::range_check_short_string_index() {
    auto* string = static_cast<tstringdef*>(left->resultdef);
    // Element 0 is the length byte; the last is the declared length, or High of an open one.
    if (is_open_shortstring_type(string)) {
        // In cdecl and cppdecl routines an open string gets no index check at all.
        const tproccalloption cc = current_procinfo->procdef->proccalloption;
        if (cc == pocall_cdecl || cc == pocall_cppdecl) return;
        tnode* high = generate_high_of_left();
        check_index_up_to(index_in_register(), &high->location, 0);
        delete high;
        return;
    }
    check_index_up_to(index_in_register(), nullptr, string->len);
}

void tcgvecnode::range_check_index() {
    tdef* arraytype = left->resultdef;
    // Open arrays are tested before the other kinds because their bound is known only at run time,
    // through the high parameter. The index's code must have been generated before this method is
    // called.
    if (is_open_array_type(arraytype) || is_array_of_const_type(arraytype)) {
        const tproccalloption cc = current_procinfo->procdef->proccalloption;
        if (cc == pocall_cdecl || cc == pocall_cppdecl) return;
        tnode* high = generate_high_of_left();
        check_index_up_to(index_in_register(), &high->location, 0);
        delete high;
    } else if (is_dynamic_array_type(arraytype)) {
        // The length of a dynamic array is likewise known only at run time; the helper gets the
        // array and the index and does the comparison itself.
        call_check_helper(rtlname::dynarray_rangecheck,
                          {pass_location(left->location), pass_location(right->location)});
    } else {
        code_generator->range_check(code_list(), right->location, right->resultdef, arraytype);
    }
}

void tcgvecnode::generate_constant_index(int32_t bytemultiplier, TCgSize& newsize) {
    tdef* arraytype = left->resultdef;
    const int64_t index = static_cast<tordconstnode*>(right)->value;
    const bool checked = current_settings.local_switches.contains(cs_check_range);
    auto* array = arraytype->typ == arraydef ? static_cast<tarraydef*>(arraytype) : nullptr;
    // These kinds are taken out before the plain array case, because their declared range says
    // nothing about the actual length. The constant's code is generated to give the run-time check
    // a location to read.
    if (is_open_array_type(arraytype) || is_array_of_const_type(arraytype) ||
        is_dynamic_array_type(arraytype)) {
        generate_node_code(right);
        if (checked) range_check_index();
    } else if (array) {
        // A static array is checked while compiling. Index 11 into array[1..10] is an error with
        // range checks on and a warning with them off.
        if (index < array->lowrange || index > array->highrange)
            emit_codegen_message(checked ? msgid::parser_e_rangecheckerrorwhile
                                         : msgid::parser_w_rangecheckerrorwhile);
    } else if (is_open_shortstring_type(arraytype)) {
        if (checked) {
            generate_node_code(right);
            range_check_short_string_index();
        }
    } else if (is_shortstring_type(arraytype)) {
        // Index 0 is allowed, as it addresses the length byte.
        if (index < 0 || index > static_cast<tstringdef*>(arraytype)->len)
            emit_codegen_message(checked ? msgid::parser_e_rangecheckerrorwhile
                                         : msgid::parser_w_rangecheckerrorwhile);
    }
    if (checked && (is_ansistring_type(arraytype) || is_widestring_type(arraytype))) {
        treference length_word = location.reference;
        // The offset was already lowered by one character, so this arrives at 4 bytes before the
        // first character for both types: -1 - 3 for an ansistring and -2 - 2 for a widestring. It
        // has to happen before the index is added to the reference.
        length_word.offset -= 4 - string_index_adjustment(arraytype);
        const auto value = static_cast<int32_t>(index);
        call_check_helper(string_helper_prefix(arraytype) + "_RANGECHECK",
                          {[length_word](TAsmList& list, const TCGPara& para) {
                               code_generator->pass_ref_as_param(list, OS_32, length_word, para);
                           },
                           [value](TAsmList& list, const TCGPara& para) {
                               code_generator->pass_const_as_param(list, OS_32, value, para);
                           }});
    }
    const bool bitpacked = array && array->is_bitpacked();
    const int32_t multiplier = index_multiplier();
    // With the lower bound already deducted, the index is simply scaled and added: for
    // array[1..10] of 4-byte elements the offset starts at -4, and index 3 gives -4 + 12 = 8.
    if (!bitpacked || indexes_whole_bytes(multiplier)) {
        // An element whose offset the 32-bit address arithmetic cannot hold is a range error.
        if (!moved_offset(location.reference.offset, bytemultiplier, index,
                          location.reference.offset))
            emit_codegen_message(msgid::parser_e_rangecheckerrorwhile);
        // A packed element can be narrower than its type: if the type takes 4 bytes but the
        // element 1, the access has to shrink to 1 byte or it would touch the neighbours. The
        // caller stores newsize in the location at the end.
        if (bitpacked && is_ordinal_type(resultdef) && cgsize_bytes[newsize] != bytemultiplier)
            newsize = bytemultiplier > 8 ? OS_NO : int_cgsize(bytemultiplier);
        return;
    }
    const int32_t alignment = array->alignment();
    const int32_t a = alignment_log2(alignment, 2006081212);
    // The lower bound is deducted here because generate_code does so only for elements on whole
    // bytes.
    const int64_t bitoffset = (index - array->lowrange) * multiplier;
    tsubsetreference sref;
    sref.ref = location.reference;
    // The same split as for a variable index, done at compile time: with alignment 4, bit offset
    // 33 adds 4 to the offset and leaves start bit 1.
    sref.ref.offset += static_cast<int32_t>((bitoffset >> (a + 3)) << a);
    // The bit-field code reads words of the array's alignment.
    sref.ref.alignment = static_cast<uint8_t>(alignment);
    sref.bit_index_register = 0;
    sref.start_bit = static_cast<uint8_t>(bitoffset & ((int64_t{1} << (a + 3)) - 1));
    sref.bit_length = static_cast<uint8_t>(resultdef->packed_bit_size());
    const TCGLoc kind = location.loc == LOC_REFERENCE ? LOC_SUBSETREF : LOC_CSUBSETREF;
    reset_location(location, kind, location.size);
    location.subset_reference = sref;
}

void tcgvecnode::generate_variable_index(int32_t multiplier) {
    TAsmList& list = code_list();
    tdef* arraytype = left->resultdef;
    auto* array = arraytype->typ == arraydef ? static_cast<tarraydef*>(arraytype) : nullptr;
    const bool bitpacked = array && array->is_bitpacked();
    const bool checked = current_settings.local_switches.contains(cs_check_range);
    const bool static_array = array && !array->is_dynamic() && !is_special_array_type(array);

    // e + c, c + e and e - c: the constant goes into the offset.
    if (current_settings.optimizer_switches.contains(cs_opt_level1) && !checked && static_array &&
        !bitpacked && (right->nodetype == addn || right->nodetype == subn)) {
        auto* op = static_cast<tbinarynode*>(right);
        tnode** expression = nullptr;
        int64_t constant = 0;
        if (op->right->nodetype == ordconstn) {
            // The negation for e - c goes through unsigned arithmetic, where the lowest 64-bit
            // value cannot overflow. An index c - e is not folded, since e itself would have to be
            // negated.
            constant = static_cast<tordconstnode*>(op->right)->value;
            if (op->nodetype == subn)
                constant = static_cast<int64_t>(0 - static_cast<uint64_t>(constant));
            expression = &op->left;
        } else if (op->nodetype == addn && op->left->nodetype == ordconstn) {
            constant = static_cast<tordconstnode*>(op->left)->value;
            expression = &op->right;
        }
        int32_t offset = 0;
        // A constant the offset cannot hold stays in the index expression.
        if (expression &&
            moved_offset(location.reference.offset, multiplier, constant, offset)) {
            // The surviving operand is detached from the sum before the sum is deleted, or it
            // would be destroyed along with it. It then takes over the place of right and the
            // register estimate of the node it replaces.
            tnode* e = *expression;
            *expression = nullptr;
            e->registers_int = op->registers_int;
            delete right;
            right = e;
            location.reference.offset = offset;
        }
    }

    if (!is_reference_loc(location.loc)) raise_internal_error(200304237);
    // An index such as a comparison may deliver its value by jumping, and its code needs the two
    // labels before it is generated. They replace those of an enclosing condition, which are saved
    // and put back afterwards.
    const bool jump_expected = right->expectloc == LOC_JUMP;
    tprocinfo& pi = *current_procinfo;
    TAsmLabel* saved_true = pi.true_label;
    TAsmLabel* saved_false = pi.false_label;
    if (jump_expected) {
        pi.true_label = current_asmdata->new_jump_label();
        pi.false_label = current_asmdata->new_jump_label();
    }
    generate_node_code(right);
    // Without labels of its own, a jumping index would have jumped to the enclosing condition's
    // targets.
    if (!jump_expected && right->location.loc == LOC_JUMP) raise_internal_error(2006010801);
    // A jump result becomes a value with the labels it jumps to still in force.
    force_location_into_register(list, right->location, OS_32, !bitpacked && multiplier == 1);
    pi.true_label = saved_true;
    pi.false_label = saved_false;

    // The checks have to come before the reference is updated, because the update scales the index
    // register in place and the helpers need the plain index.
    if (checked) {
        if (array) {
            range_check_index();
        } else if (is_shortstring_type(arraytype)) {
            range_check_short_string_index();
        } else if (is_ansistring_type(arraytype) || is_widestring_type(arraytype)) {
            // As with a constant index, this addresses the 4 bytes before the first character,
            // while the reference does not yet contain the index.
            treference length_word = location.reference;
            length_word.offset -= 4 - string_index_adjustment(arraytype);
            call_check_helper(string_helper_prefix(arraytype) + "_RANGECHECK",
                              {[length_word](TAsmList& l, const TCGPara& para) {
                                   code_generator->pass_ref_as_param(l, OS_32, length_word, para);
                               },
                               pass_register(right->location.register_())});
        }
    }
    // The multiplier is in bits for the first call and in bytes for the second.
    if (bitpacked)
        update_reference_bitpacked_index(right->location.register_(), multiplier);
    else
        update_reference_reg_index(right->location.register_(), multiplier);
}

void tcgvecnode::generate_code() {
    TAsmList& list = code_list();
    const int32_t multiplier = index_multiplier();
    tdef* arraytype = left->resultdef;
    auto* array = arraytype->typ == arraydef ? static_cast<tarraydef*>(arraytype) : nullptr;
    const bool bitpacked = array && array->is_bitpacked();
    // The rounding in this division does no harm: for 12-bit elements the result is 1, but it is
    // used only where elements fill whole bytes.
    const int32_t bytemultiplier = bitpacked ? multiplier / 8 : multiplier;
    TCgSize newsize = type_to_cgsize(resultdef);

    generate_node_code(left);
    // Only a read-only reference on the left keeps the element read-only; a pointer held in a
    // register leads to an ordinary reference.
    const TCGLoc kind = left->location.loc == LOC_CREFERENCE ? LOC_CREFERENCE : LOC_REFERENCE;
    if (is_ansistring_type(arraytype) || is_widestring_type(arraytype)) {
        if (flags.contains(nf_callunique)) raise_internal_error(200304236);
        reset_location(location, kind, newsize);
        // The string variable holds a pointer to its characters, so that pointer is loaded as the
        // base, and the helper called under range checking receives it before any character is
        // accessed.
        location.reference.base = load_pointer_of(left->location, 2002032218);
        if (current_settings.local_switches.contains(cs_check_range))
            call_check_helper(string_helper_prefix(arraytype) + "_CHECKZERO",
                              {pass_register(location.reference.base)});
        location.reference.offset -= string_index_adjustment(arraytype);
    } else if (is_dynamic_array_type(arraytype)) {
        reset_location(location, kind, newsize);
        // A dynamic array is also reached through a pointer, but its elements count from 0, so no
        // adjustment follows.
        location.reference.base = load_pointer_of(left->location, 2002032219);
    } else {
        copy_location(location, left->location);
    }
    if (!is_reference_loc(location.loc)) raise_internal_error(200411013);

    // The lower bound goes into the offset once, for constant and variable indexes alike. For
    // array[5..9] of 4-byte elements the offset drops by 20, so index 7 lands at 28 - 20 = 8, the
    // third element.
    if (array && !array->is_dynamic() && !is_special_array_type(array) &&
        (!bitpacked || indexes_whole_bytes(multiplier)))
        location.reference.offset -= array->lowrange * bytemultiplier;

    if (right->nodetype == ordconstn)
        generate_constant_index(bytemultiplier, newsize);
    else
        generate_variable_index(multiplier);
    // Set last, because the copied location has the size of the whole array and
    // generate_constant_index may have narrowed newsize.
    location.size = newsize;
    (void)list;
}

void ncgmem_init() {
    // As with the arithmetic nodes, the pointers are overwritten without regard to earlier values,
    // so target-specific classes have to be installed later.
    loadvmtaddrnode_class = &node_class_of<tcgloadvmtaddrnode>;
    loadparentfpnode_class = &node_class_of<tcgloadparentfpnode>;
    addrnode_class = &node_class_of<tcgaddrnode>;
    derefnode_class = &node_class_of<tcgderefnode>;
    subscriptnode_class = &node_class_of<tcgsubscriptnode>;
    withnode_class = &node_class_of<tcgwithnode>;
    vecnode_class = &node_class_of<tcgvecnode>;
}

} // namespace kqc
