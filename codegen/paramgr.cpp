// The generic parameter manager: the answers that do not depend on the processor, and the
// reservation and release of parameter registers and temps around a call.
#include "codegen/paramgr.h"

#include "codegen/cgobj.h"
#include "codegen/tgobj.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

// Answers the questions about parameter passing that need no processor knowledge, and reserves and
// releases the registers and temps that a call's parameters occupy. One global manager serves the
// run; a target derives from the class and overrides the methods that end here in abstract_error.
// Some generic methods lean on those overrides: push_size asks push_address_param, and
// create_temp_param_location reads caller-side locations that must already exist. Reserving and
// releasing walk the same piece list and apply the same CPU register test, so their markers pair
// up.
std::unique_ptr<tparamanager> param_manager;

// Leaves the pointer nil, so helper_parameter, which dereferences it unchecked, must not be called
// afterwards.
void paramgr_done() {
    param_manager.reset();
}

namespace {

/// First imaginary super-register numbers of the integer, FPU and MM classes: pieces below them
/// are CPU registers that a call must reserve.
constexpr uint32_t first_imaginary_int = 16, first_imaginary_fpu = 8, first_imaginary_mm = 32;

/// Is the piece a CPU register (not an imaginary one) of a class the allocators track?
bool is_cpu_register_piece(const TCGParaLocation& piece) {
    // For a memory piece this number means nothing, but none of the tests below accepts such a
    // kind, so it goes unused.
    uint32_t number = get_superregister(piece.register_);
    // The limit depends on the class: number 16 is already imaginary for an integer register but
    // still a CPU register for an MM one.
    if (piece.loc == LOC_REGISTER || piece.loc == LOC_CREGISTER)
        return number < first_imaginary_int;
    if (piece.loc == LOC_FPUREGISTER || piece.loc == LOC_CFPUREGISTER)
        return number < first_imaginary_fpu;
    if (piece.loc == LOC_MMREGISTER || piece.loc == LOC_CMMREGISTER)
        return number < first_imaginary_mm;
    return false;
}

// Relies on the enumeration keeping the integer sizes together between OS_8 and OS_S128; a size of
// another kind inserted there would pass as an integer.
bool is_integer_size(TCgSize size) {
    return size >= OS_8 && size <= OS_S128;
}

} // namespace

bool is_c_convention(tproccalloption calloption) {
    return calloption == pocall_cdecl || calloption == pocall_cppdecl;
}

bool is_memory_value_type(tdef* def) {
    return is_shortstring_type(def) || is_longstring_type(def) ||
           (def->typ == setdef && !is_small_set_type(def));
}

bool tparamanager::keep_param_in_call_location(const TCGPara&) {
    return false;
}

// The switch names the kinds one by one and has no default, so a new definition kind needs a
// decision here; until then it falls through to the final false.
bool tparamanager::returns_in_param(tdef* def, tproccalloption) {
    switch (def->typ) {
    // A dynamic array value is only a pointer to its data, so it can be returned directly; other
    // arrays need memory supplied by the caller.
    case arraydef: return !is_dynamic_array_type(def);
    case recorddef: return true;
    // Strings and sets share one test: short strings, long strings and sets that are not small go
    // through the hidden parameter, the remaining ones are returned directly.
    case stringdef:
    case setdef: return is_memory_value_type(def);
    // A method pointer carries an instance address beside the code address, whereas a plain
    // procedural value is a single address.
    case procvardef: return static_cast<tprocvardef*>(def)->procoptions.contains(po_methodpointer);
    case objectdef: return is_object_type(def) || is_interface_type(def);
    case variantdef: return true;
    case abstractdef:
    case pointerdef:
    case orddef:
    case enumdef:
    case floatdef:
    case classrefdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case undefineddef: return false;
    }
    return false;
}

bool tparamanager::needs_high_param(tvarspez, tdef* def, tproccalloption calloption) {
    // Tested before the type, so even an open array gets no high bound under cdecl or cppdecl.
    if (is_c_convention(calloption)) return false;
    return is_open_array_type(def) || is_open_shortstring_type(def) || is_array_of_const_type(def);
}

// push_size comes here for a parameter that is neither var nor out, so without a target's override
// it ends in the same run-time error.
bool tparamanager::push_address_param(tvarspez, tdef*, tproccalloption) {
    abstract_error();
}

// An empty set says that a call destroys no register of this class; a target whose calls do
// destroy some has to override this, as with the three methods below.
tregnumberset tparamanager::volatile_int_registers(tproccalloption) {
    return tregnumberset{};
}

tregnumberset tparamanager::volatile_fpu_registers(tproccalloption) {
    return tregnumberset{};
}

tregnumberset tparamanager::volatile_mmx_registers(tproccalloption) {
    return tregnumberset{};
}

tregnumberset tparamanager::volatile_mm_registers(tproccalloption) {
    return tregnumberset{};
}

void tparamanager::helper_param_location(tproccalloption, int32_t, TCGPara&) {
    abstract_error();
}

void tparamanager::alloc_param_registers(TAsmList& list, const TCGPara& para) {
    for (const TCGParaLocation* piece = para.location; piece; piece = piece->next)
        if (is_cpu_register_piece(*piece))
            code_generator->alloc_cpu_register(list, piece->register_);
}

void tparamanager::dealloc_param_registers(TAsmList& list, const TCGPara& para) {
    for (const TCGParaLocation* piece = para.location; piece; piece = piece->next) {
        switch (piece->loc) {
        case LOC_VOID: break;
        case LOC_REFERENCE:
        case LOC_CREFERENCE: {
            // The memory case only gives back temps and never adjusts the stack pointer, which is
            // right only while parameters are not pushed; compilation stops if that constant
            // changes.
            static_assert(fixed_stack_parameters);
            treference ref;
            reset_reference(ref);
            ref.base = piece->reference.base;
            ref.offset = piece->reference.offset;
            // The piece lies in the caller's outgoing area (stack-pointer based) or in a temp
            // made for it. Temps are found by offset alone, so an outgoing slot must not
            // release a temp that happens to share its offset.
            if (temp_generator && temp_generator->is_temp(ref))
                temp_generator->unget_temp(list, ref);
            break;
        }
        case LOC_REGISTER:
        case LOC_CREGISTER:
        case LOC_FPUREGISTER:
        case LOC_CFPUREGISTER:
        case LOC_MMREGISTER:
        case LOC_CMMREGISTER:
            // Imaginary registers are skipped here just as in alloc_param_registers, so a release
            // marker is not written without its reservation.
            if (is_cpu_register_piece(*piece))
                code_generator->dealloc_cpu_register(list, piece->register_);
            break;
        case LOC_INVALID:
        case LOC_CONSTANT:
        case LOC_JUMP:
        case LOC_FLAGS:
        case LOC_MMXREGISTER:
        case LOC_CMMXREGISTER:
        case LOC_SUBSETREG:
        case LOC_CSUBSETREG:
        case LOC_SUBSETREF:
        // These kinds cannot carry a parameter, so meeting one means the locations were built
        // wrongly; LOC_VOID, by contrast, is accepted and has nothing to release.
        case LOC_CSUBSETREF: raise_internal_error(2004110212);
        }
    }
}

int32_t tparamanager::create_param_locations(tabstractprocdef*, tcallercallee) {
    abstract_error();
}

int32_t tparamanager::create_param_locations_both_sides(tabstractprocdef* pd) {
    create_param_locations(pd, callerside);
    return create_param_locations(pd, calleeside);
}

int32_t tparamanager::create_varargs_locations(tabstractprocdef*, tvarargsparalist&) {
    abstract_error();
}

void tparamanager::create_temp_param_location(TAsmList& list, tproccalloption calloption,
                                              tparavarsym* sym, TCGPara& para) {
    // A reference, not a copy: `para` must not be the symbol's own caller-side location, or the
    // reset below would empty the shape before it is read.
    const TCGPara& shape = sym->paraloc[callerside];
    para.reset();
    para.size = shape.size;
    para.byte_size = shape.byte_size;
    para.alignment = shape.alignment;
    for (const TCGParaLocation* old = shape.location; old; old = old->next) {
        // A piece of size OS_NO has no entry of its own to look up, so the size of the whole
        // parameter is used instead.
        int32_t bytes = old->size == OS_NO ? push_size(sym->varspez, sym->vardef, calloption)
                                           : cgsize_bytes[old->size];
        TCGParaLocation* piece = para.add_location();
        piece->size = old->size;
        // Small integer values get a register even where the original travels in memory.
        piece->loc = bytes <= 4 && is_integer_size(para.size) ? LOC_REGISTER : old->loc;
        // The register choice looks at the piece's bytes but at the whole parameter's size: a
        // 64-bit integer in two 4-byte memory pieces gets two registers, while a 12-byte record in
        // one memory piece stays a reference and gets a 12-byte temp.
        if (piece->loc == LOC_REFERENCE) {
            treference ref;
            // The temp outlives this call; dealloc_param_registers later recognises it by its
            // offset and gives it back.
            temp_generator->get_temp(list, bytes, tt_persistent, ref);
            piece->reference.base = ref.base;
            piece->reference.offset = ref.offset;
        } else if (piece->loc == LOC_REGISTER) {
            piece->register_ = code_generator->get_int_register(list, piece->size);
        } else if (piece->loc == LOC_FPUREGISTER) {
            piece->register_ = code_generator->get_fpu_register(list, piece->size);
        } else if (piece->loc == LOC_MMREGISTER) {
            piece->register_ = code_generator->get_mm_register(list, piece->size);
        }
    }
}

bool tparamanager::set_param_location_by_name(tparavarsym*, std::string_view) {
    abstract_error();
}

bool tparamanager::set_result_location_by_name(tabstractprocdef*, std::string_view) {
    abstract_error();
}

int32_t tparamanager::push_size(tvarspez varspez, tdef* def, tproccalloption calloption) {
    // var and out are decided first, without asking the target. A 12-byte record thus takes 4
    // bytes as a var parameter, and as a value parameter 4 or 12 depending on push_address_param.
    if (varspez == vs_var || varspez == vs_out || push_address_param(varspez, def, calloption))
        return 4;
    // Reached only when the target does not pass the array of const by address; otherwise the
    // result is already 4.
    if (is_array_of_const_type(def)) return 0;
    return def->size();
}

} // namespace kqc
