// The ARM real-constant node code generator and the literal-pool entries of real data.
#include "arm/narmcon.h"

#include <cmath>
#include <limits>

#include "arm/cgcpu.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

constexpr TRegister pc_register = make_register(R_INTREGISTER, R_SUBNONE, 15);

/// The definition of `label` in the current routine's literal list; nil when it is not there
/// (the node was generated before in another routine).
tai* find_literal_definition(const TAsmSymbol* label) {
    for (TLinkedListItem* p = current_procinfo->local_data->first(); p; p = p->next) {
        auto* item = static_cast<tai*>(p);
        if (item->typ == ait_label && static_cast<tai_label*>(item)->labsym == label) return item;
    }
    return nullptr;
}

/// The FPA reads a double with its two words exchanged, unless it is emulated.
bool fpa_word_order() {
    const tfputype fpu = current_settings.fpu_type;
    return (fpu == fpu_fpa || fpu == fpu_fpa10 || fpu == fpu_fpa11) &&
           !current_settings.module_switches.contains(cs_fp_emulation);
}

tai* double_literal_data(double value) {
    return fpa_word_order() ? tai_real_64bit::create_swapped(value) : new tai_real_64bit(value);
}

bool range_checked() {
    return current_settings.local_switches.contains(cs_check_range) ||
           current_settings.local_switches.contains(cs_check_overflow);
}

/// The data item of `value` as a real of kind `kind`; nil when none can be written (after
/// error 3035).
tai* real_literal_data(double value, tfloattype kind) {
    bool overflow = false;
    tai* data = nullptr;
    switch (kind) {
    case s32real: {
        const auto single = static_cast<float>(value);
        overflow = single == std::numeric_limits<float>::infinity();
        data = new tai_real_32bit(single);
        break;
    }
    case s64real:
        overflow = value == std::numeric_limits<double>::infinity();
        data = double_literal_data(value);
        break;
    case s80real:
        overflow = value == std::numeric_limits<double>::infinity();
        data = new tai_real_80bit(value);
        break;
    case s64comp:
    case s64currency:
        // 2^63 is the first value beyond; both bounds are exact in double precision.
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            return new tai_comp_64bit(static_cast<int64_t>(std::nearbyint(value)));
        emit_codegen_message(msgid::parser_e_rangecheckerrorwhile);
        return nullptr;
    case s128real: raise_internal_error(2005092401);
    }
    if (overflow && range_checked()) emit_codegen_message(msgid::parser_e_rangecheckerrorwhile);
    return data;
}

} // namespace

treference arm_new_double_literal(double value) {
    return arm_new_literal(double_literal_data(value), pc_register);
}

void tarmrealconstnode::generate_code() {
    reset_location(location, LOC_CREFERENCE, type_to_cgsize(resultdef));
    if (tai* definition = lab_real ? find_literal_definition(lab_real) : nullptr) {
        reset_reference(location.reference);
        location.reference.symbol = lab_real;
        location.reference.literal_item = definition;
        location.reference.base = pc_register;
        return;
    }
    tai* data = real_literal_data(value_real, static_cast<tfloatdef*>(resultdef)->floattype);
    if (!data) return;
    location.reference = arm_new_literal(data, pc_register);
    lab_real = location.reference.symbol;
}

void narmcon_init() {
    realconstnode_class = &node_class_of<tarmrealconstnode>;
}

} // namespace kqc
