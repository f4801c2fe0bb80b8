// The ARM calling convention: parameter walks for both sides, results, volatile registers and
// helper-call parameters.
#include "arm/cpupara.h"

#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

// Assigns ARM registers and stack slots to parameters and results. For a procedure, the manager
// starts fresh counters, walks the parameters in list order and then sets the result location.
// Each parameter is first classified as an address or a value, then cut into pieces that draw on
// the integer counter, the floating-point counter or the stack offset. The counters are the only
// state carried from one parameter to the next, so the order of the walk decides the layout.
// Caller and callee run the same walk and differ only in how a stack slot is addressed.
constexpr TRegister stack_pointer = make_register(R_INTREGISTER, R_SUBNONE, 13);
constexpr TRegister frame_pointer = make_register(R_INTREGISTER, R_SUBNONE, 11);
/// Registers r0-r3 and f0-f3 carry parameters.
constexpr int32_t last_param_register = 3;

constexpr TRegister int_register(int32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, static_cast<uint32_t>(n));
}

constexpr TRegister fpu_register(int32_t n) {
    return make_register(R_FPUREGISTER, R_SUBNONE, static_cast<uint32_t>(n));
}

// Software floating point can come from the calling convention of one procedure or from the global
// setting; either is enough.
bool soft_float(tproccalloption c) {
    return c == pocall_softfloat || use_soft_float_helpers();
}

bool is_float_size(TCgSize s) {
    // Relies on the real sizes being contiguous in TCgSize, from OS_F32 to OS_F128.
    return s >= OS_F32 && s <= OS_F128;
}

/// Number of fields of a record's member table; `only` is the last one seen.
int32_t record_field_count(trecorddef* def, tfieldvarsym*& only) {
    int32_t n = 0;
    only = nullptr;
    TFPHashObjectList* syms = def->member_table->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i) {
        auto* sym = static_cast<tsym*>(syms->get(i));
        // The table may hold symbols of other kinds; the kind must be tested before the cast to a
        // field symbol.
        if (sym->typ != fieldvarsym) continue;
        ++n;
        only = static_cast<tfieldvarsym*>(sym);
    }
    return n;
}

/// Places the memory piece at the current stack offset, seen from `side`.
void place_in_memory(TCGParaLocation& piece, tcallercallee side, int32_t offset) {
    piece.loc = LOC_REFERENCE;
    if (side == calleeside) {
        // The callee sees the caller's area above its saved frame pointer.
        piece.reference.base = frame_pointer;
        piece.reference.offset = offset + 4;
    } else {
        piece.reference.base = stack_pointer;
        piece.reference.offset = offset;
    }
}

// Gives the unrounded byte count, which the caller rounds up to whole words. Sizes other than
// these four raise an internal error.
int32_t fpu_stack_bytes(TCgSize size) {
    if (size == OS_F32) return 4;
    if (size == OS_F64) return 8;
    if (size == OS_F80) return 10;
    if (size == OS_F128) return 16;
    raise_internal_error(200403201);
}

/// The size of the next piece of a parameter of size `size` travelling in `kind`.
TCgSize piece_size(TCGLoc kind, TCgSize size) {
    if (kind == LOC_REGISTER && is_float_size(size)) {
        if (size == OS_F80) raise_internal_error(2005082901);
        // A double takes two integer words; comp, currency and 128-bit reals likewise go word
        // by word, as a wider piece would sit in one 32-bit register and lose the rest.
        return OS_32;
    }
    // 64-bit integers and values without a register size are also handed out one 32-bit word at a
    // time; smaller sizes keep their own size.
    if (size == OS_NO || size == OS_64 || size == OS_S64) return OS_32;
    return size;
}

/// Places one parameter for `side`; false when it starts the variable part of a C call.
bool place_parameter(tparamanager& manager, tabstractprocdef* pd, tparavarsym* para,
                     tcallercallee side, tarmparamcounters& counters) {
    TCGPara& loc = para->paraloc[side];
    loc.reset();
    tdef* def = para->vardef;
    tproccalloption cc = pd->proccalloption;
    // This marks where the variable arguments begin. It advances no counter, so arguments placed
    // afterwards continue right behind the fixed parameters.
    if (is_c_convention(cc) && is_array_of_const_type(def)) {
        TCGParaLocation* piece = loc.add_location();
        piece->loc = LOC_REGISTER;
        piece->size = OS_32;
        piece->register_ = int_register(0);
        loc.size = OS_32;
        return false;
    }

    TCGLoc kind;
    TCgSize size;
    int32_t length;
    // Parameters passed by address take one integer word, whatever the size of the type behind
    // them.
    if (para->varspez == vs_var || para->varspez == vs_out ||
        manager.push_address_param(para->varspez, def, cc) || is_open_array_type(def) ||
        is_array_of_const_type(def)) {
        kind = LOC_REGISTER;
        size = OS_32;
        length = 4;
    } else {
        length = is_special_array_type(def) ? cgsize_bytes[type_to_cgsize(def)] : def->size();
        kind = arm_param_location_kind(cc, def);
        // Arrays, records and objects passed as values are measured by their byte length, since
        // their pieces have to cover the whole contents; other types take the size of the register
        // that holds them.
        bool laid_out_value = ((def->typ == arraydef && !is_special_array_type(def)) ||
                               def->typ == recorddef || def->typ == objectdef) &&
                              (para->varspez == vs_value || para->varspez == vs_const);
        if (laid_out_value) {
            size = int_cgsize(length);
        } else {
            size = type_to_cgsize(def);
            // A type with no register size of its own is treated as one 32-bit word.
            if (size == OS_NO) {
                size = OS_32;
                length = 4;
            }
        }
    }
    loc.size = size;
    loc.alignment = 4;
    loc.byte_size = length;

    // A length of zero adds no piece and uses up neither a register nor stack space.
    while (length > 0) {
        TCGParaLocation* piece = loc.add_location();
        piece->size = piece_size(kind, size);
        switch (kind) {
        case LOC_REGISTER:
            // There is no alignment to even register numbers: with next_int at 1, a 64-bit integer
            // takes r1 and r2.
            if (counters.next_int <= last_param_register) {
                piece->loc = LOC_REGISTER;
                piece->register_ = int_register(counters.next_int++);
            } else {
                // Out of registers: the rest of the value goes to the stack in one piece, so a
                // value may be split between the last registers and the stack.
                piece->size = int_cgsize(length);
                place_in_memory(*piece, side, counters.stack);
                // Rounds up to whole words, so a 5-byte rest occupies 8 bytes. A 64-bit integer
                // arriving with next_int at 3 puts one word in r3 and the other on the stack,
                // adding 4. Since next_int never goes back, later integer parameters go to the
                // stack too.
                counters.stack += (length + 3) / 4 * 4;
                length = 0;
                // Leaves the switch and the subtraction below it, because this piece already
                // covers everything that was left.
                continue;
            }
            break;
        case LOC_FPUREGISTER:
            // Floating-point registers are counted apart from the integer ones, so a value can
            // still go to f0 to f3 after r0 to r3 have run out.
            if (counters.next_fpu <= last_param_register) {
                piece->loc = LOC_FPUREGISTER;
                piece->register_ = fpu_register(counters.next_fpu++);
            } else {
                place_in_memory(*piece, side, counters.stack);
                // An extended value takes 10 bytes; the slot is rounded to 12 so that the
                // parameters behind it stay word-aligned.
                counters.stack += (fpu_stack_bytes(piece->size) + 3) / 4 * 4;
            }
            break;
        case LOC_REFERENCE:
            piece->size = OS_32;
            place_in_memory(*piece, side, counters.stack);
            counters.stack += def->size();
            break;
        case LOC_INVALID:
        case LOC_VOID:
        case LOC_CONSTANT:
        case LOC_JUMP:
        case LOC_FLAGS:
        case LOC_CREFERENCE:
        case LOC_CREGISTER:
        case LOC_CFPUREGISTER:
        case LOC_MMXREGISTER:
        case LOC_CMMXREGISTER:
        case LOC_MMREGISTER:
        case LOC_CMMREGISTER:
        case LOC_SUBSETREG:
        case LOC_CSUBSETREG:
        case LOC_SUBSETREF:
        case LOC_CSUBSETREF: raise_internal_error(2002071002);
        }
        // Register pieces reduce the length by their own size, so an 8-byte value in integer
        // registers needs two rounds of 4.
        length -= cgsize_bytes[piece->size];
    }
    return true;
}

/// Places every parameter of `paras` for `side`, stopping at the variable part of a C call.
void place_parameters(tparamanager& manager, tabstractprocdef* pd, const tparalist* paras,
                      tcallercallee side, tarmparamcounters& counters) {
    // A procedure may have no parameter list at all, which leaves the counters untouched.
    if (!paras) return;
    for (int32_t i = 0; i < paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(paras->get(i));
        if (!place_parameter(manager, pd, para, side, counters)) return;
    }
}

void place_result(tparamanager& manager, tabstractprocdef* pd, tcallercallee side) {
    tlocation& result = pd->funcretloc[side];
    // A constructor's result is sized as one 32-bit word, whatever its declared return type.
    TCgSize size = pd->proctypeoption == potype_constructor ? OS_32 : type_to_cgsize(pd->returndef);
    reset_location(result, LOC_INVALID, size);
    if (is_void_type(pd->returndef)) {
        result.loc = LOC_VOID;
    } else if (is_float_type(pd->returndef)) {
        // Software floating point returns a single in r0 and a double in r0 (low) and r1 (high).
        // Wider reals have no such pair and raise an internal error.
        if (soft_float(pd->proccalloption)) {
            result.loc = LOC_REGISTER;
            result.register64.low = int_register(0);
            if (size == OS_32 || size == OS_F32) {
                result.size = OS_32;
            } else if (size == OS_64 || size == OS_F64) {
                result.size = OS_64;
                result.register64.high = int_register(1);
            } else {
                raise_internal_error(2005082603);
            }
        } else {
            result.loc = LOC_FPUREGISTER;
            result.register64.low = fpu_register(0);
        }
    } else if (manager.returns_in_param(pd->returndef, pd->proccalloption)) {
        reset_location(result, LOC_REFERENCE, size);
    } else {
        result.loc = LOC_REGISTER;
        result.register64.low = int_register(0);
        // The high half is set only for 64-bit integers; for smaller results r0 alone is
        // meaningful.
        if (size == OS_64 || size == OS_S64) result.register64.high = int_register(1);
    }
}

/// A set of the super-register numbers in `numbers`.
tregnumberset regset_of(std::initializer_list<unsigned> numbers) {
    tregnumberset set{};
    for (unsigned n : numbers)
        regset_include(set, n);
    return set;
}

} // namespace

void arm_init_param_counters(tarmparamcounters& counters) {
    counters = tarmparamcounters{};
}

bool tarmparamanager::returns_in_param(tdef* def, tproccalloption calloption) {
    if (def->typ == recorddef) {
        // A record with a single field comes back the way that field would.
        tfieldvarsym* only = nullptr;
        // The recursion looks through nested single-field records, so a record wrapping a record
        // that wraps an integer is judged as that integer. Records with no field or with several
        // are returned in memory.
        if (record_field_count(static_cast<trecorddef*>(def), only) == 1)
            return returns_in_param(only->vardef, calloption);
        return true;
    }
    return tparamanager::returns_in_param(def, calloption);
}

// Var and out parameters always need the address, since the callee writes to the caller's
// variable. For the other kinds the type decides, and for records, objects, formal and variant
// types only const selects the address.
bool tarmparamanager::push_address_param(tvarspez varspez, tdef* def, tproccalloption) {
    if (varspez == vs_var || varspez == vs_out) return true;
    if (def->typ == arraydef) {
        if (is_open_array_type(def) || is_array_of_const_type(def) ||
            is_array_constructor_type(def))
            return true;
        // Dynamic arrays travel as their pointer.
        auto* arr = static_cast<tarraydef*>(def);
        // A fixed array with at least one element goes by address. Bounds such as 0..-1 describe
        // an empty array, which is treated as a value.
        return !arr->is_dynamic() && arr->highrange >= arr->lowrange;
    }
    if (def->typ == recorddef || def->typ == objectdef || def->typ == formaldef ||
        def->typ == variantdef)
        return varspez == vs_const;
    return is_memory_value_type(def);
}

tregnumberset tarmparamanager::volatile_int_registers(tproccalloption) {
    // r4 to r11 are left out, so code around a call may count on values there being preserved,
    // while those in the listed registers must be saved.
    return regset_of({0, 1, 2, 3, 12, 13, 14, 15});
}

tregnumberset tarmparamanager::volatile_fpu_registers(tproccalloption) {
    return regset_of({0, 1, 2, 3});
}

// Describes one 32-bit parameter of a helper call from its number, which counts from 1. Numbers 1
// to 4 map to r0 to r3; number 5 lies at r13 + 0 and number 7 at r13 + 8. No counters are
// involved, so the numbers can be requested in any order.
void tarmparamanager::helper_param_location(tproccalloption, int32_t nr, TCGPara& para) {
    if (nr < 1) raise_internal_error(2002070801);
    para.reset();
    para.alignment = 4;
    para.size = OS_32;
    para.byte_size = 4;
    TCGParaLocation* piece = para.add_location();
    piece->size = OS_32;
    if (nr <= 4) {
        piece->loc = LOC_REGISTER;
        piece->register_ = int_register(nr - 1);
    } else {
        piece->loc = LOC_REFERENCE;
        piece->reference.base = stack_pointer;
        piece->reference.offset = (nr - 5) * 4;
    }
}

// Fills in the locations for one side only; the other side needs its own call. The return value is
// the stack offset behind the last parameter, which is the size of the parameter area.
int32_t tarmparamanager::create_param_locations(tabstractprocdef* pd, tcallercallee side) {
    tarmparamcounters counters;
    arm_init_param_counters(counters);
    place_parameters(*this, pd, pd->paras.get(), side, counters);
    place_result(*this, pd, side);
    return counters.stack;
}

int32_t tarmparamanager::create_varargs_locations(tabstractprocdef* pd, tvarargsparalist& varargs) {
    tarmparamcounters counters;
    arm_init_param_counters(counters);
    place_parameters(*this, pd, pd->paras.get(), callerside, counters);
    if (!is_c_convention(pd->proccalloption)) raise_internal_error(200410231);
    // The same counters are passed on, so the variable arguments take the registers and stack
    // slots that the fixed parameters left free.
    place_parameters(*this, pd, &varargs, callerside, counters);
    return counters.stack;
}

// Applies to parameters passed as values; those passed by address are settled before this is
// asked. Arrays that get here go to the stack even while integer registers are free.
TCGLoc arm_param_location_kind(tproccalloption calloption, tdef* def) {
    switch (def->typ) {
    case arraydef: return LOC_REFERENCE;
    case stringdef:
    case setdef: return is_memory_value_type(def) ? LOC_REFERENCE : LOC_REGISTER;
    case floatdef:
        // Under a C convention real parameters travel in integer registers even with hardware
        // floating point, although place_result still returns them in f0 in that case.
        return is_c_convention(calloption) || soft_float(calloption) ? LOC_REGISTER
                                                                     : LOC_FPUREGISTER;
    case recorddef:
    case pointerdef:
    case orddef:
    case enumdef:
    case objectdef:
    case errordef:
    case filedef:
    case formaldef:
    case procvardef:
    case classrefdef:
    case variantdef: return LOC_REGISTER;
    case abstractdef:
    case procdef:
    case forwarddef:
    case undefineddef: raise_internal_error(2002071001);
    }
    // Guards against a type value that matches none of the cases, for which the function would
    // otherwise end without a result.
    raise_internal_error(2002071001);
}

// Installs the ARM rules in param_manager, so it has to run before code that expects ARM locations
// from it.
void cpupara_init() {
    param_manager = std::make_unique<tarmparamanager>();
}

} // namespace kqc
