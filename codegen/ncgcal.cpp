// Code generation of calls and their parameters: temporaries of the final shape, the copy into
// the convention's places just before the call, register reservation, the three call forms and
// the function result.
#include "codegen/ncgcal.h"

#include "asmout/aasmdata.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nset.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

namespace {

/// A register below the first imaginary number of its class: 16 integer, 8 FPU, 32 vector
/// registers.
bool is_cpu_register(TRegister reg) {
    const uint32_t number = get_superregister(reg);
    switch (get_register_type(reg)) {
    case R_INTREGISTER:
    case R_ADDRESSREGISTER: return number < 16;
    case R_FPUREGISTER: return number < 8;
    case R_MMREGISTER:
    case R_MMXREGISTER: return number < 32;
    case R_INVALIDREGISTER:
    case R_SPECIALREGISTER: return false;
    }
    return false;
}

// The result can be null. `generate_parameter` tests it for each parameter of the list, and the
// later walks over the same list use it without a test, so they must come after that method.
tparavarsym* parameter_symbol(tcallparanode* para) {
    return para->formal_param;
}

tproccalloption call_convention_of(tcallnode* call) {
    return call->routine_def->proccalloption;
}

/// The single copy routine of a result register into a fresh one of `tosize`, the CPU register
/// released first so that the allocator sees its live range end at the move.
TRegister move_out_of_result_register(TAsmList& list, TRegister reg, TCgSize fromsize,
                                      TCgSize tosize) {
    // An imaginary register was never reserved by number, so it needs no release. The sizes may
    // differ: the move converts from `fromsize` to `tosize`.
    if (is_cpu_register(reg)) code_generator->dealloc_cpu_register(list, reg);
    TRegister fresh = code_generator->get_int_register(list, tosize);
    code_generator->move_reg_to_reg(list, fromsize, tosize, reg, fresh);
    return fresh;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

void tcgcallparanode::generate_parameter() {
    // The value goes into `temp_para`, not yet into the convention's registers or stack slots: an
    // argument further down the list may contain a call of its own, which would overwrite them.
    // `copy_params_to_final_locations` does the last step once all arguments are evaluated.
    TAsmList& list = *current_asmdata->current_asm_list;
    tparavarsym* sym = parameter_symbol(this);
    if (!sym) raise_internal_error(200304242);
    // A `nothingn` argument has no value. It is skipped here and in the later copy and release
    // walks, but the recursion at the end still goes on to the next parameter.
    if (left->nodetype != nothingn) {
        tprocinfo& pi = *current_procinfo;
        TAsmLabel* saved_true = pi.true_label;
        TAsmLabel* saved_false = pi.false_label;
        // A Boolean argument may be generated as jumps, and these must end at labels of its own,
        // not at those of an expression around the call.
        pi.true_label = current_asmdata->new_jump_label();
        pi.false_label = current_asmdata->new_jump_label();

        generate_node_code(left);
        renew_result_register(list, left, true);

        // The old managed value is released before the callee writes the new one.
        if (sym->varspez == vs_out && left->resultdef->needs_init_table()) {
            treference ref;
            location_to_reference(list, left->location, ref, false);
            code_generator->decrement_reference(list, left->resultdef, ref);
        }

        // `current_call_node` must already be this parameter's call; `tcgcallnode::generate_code`
        // sets it around the walk.
        const tproccalloption cc = call_convention_of(current_call_node);
        // Must come before each of the passing calls below, since they write into the pieces made
        // here. The copy step later expects these pieces to match the final ones in number, order
        // and size.
        param_manager->create_temp_param_location(list, cc, sym, temp_para);

        if (para_flags.contains(cpf_varargs_para)) {
            // A variable argument has no declared type to go by, so its own type decides, as if it
            // were a value parameter.
            if (param_manager->push_address_param(vs_value, left->resultdef, cc))
                pass_by_address();
            else
                pass_by_value();
        } else if (sym->varoptions.contains(vo_is_hidden_para)) {
            // The order of the tests matters. The function result goes by address, because the
            // callee writes it there. A pointer or class reference already holds what the hidden
            // parameter needs, so its value is passed without asking the convention; other types
            // follow the convention's rule.
            if (sym->varoptions.contains(vo_is_funcret))
                pass_by_address();
            else if (left->resultdef->typ == pointerdef || left->resultdef->typ == classrefdef)
                pass_by_value();
            else if (param_manager->push_address_param(sym->varspez, sym->vardef, cc))
                pass_by_address();
            else
                pass_by_value();
        } else if (sym->vardef->typ == formaldef) {
            // An untyped parameter is passed by address. As a `const` it also accepts a constant
            // or a register value, which has no address, so that is stored in memory first.
            // Another kind that is not in memory meets the internal error in `pass_by_address`.
            if (sym->varspez == vs_const &&
                (left->location.loc == LOC_CONSTANT || left->location.loc == LOC_REGISTER))
                force_location_into_memory(list, left->location);
            pass_by_address();
        } else if (!param_manager->push_address_param(sym->varspez, sym->vardef, cc) ||
                   (is_array_of_const_type(sym->vardef) &&
                    is_dynamic_array_type(left->resultdef))) {
            // Also taken for a dynamic array given to an `array of const` parameter, even where
            // the convention asks for an address: the variable of a dynamic array is itself a
            // pointer to the elements, so its value is the address wanted.
            pass_by_value();
        } else if (is_addr_param_load(left)) {
            // A by-reference parameter of the current routine passed on: its address is the
            // register the reference is based on.
            const treference& ref = left->location.reference;
            // Just the base register is passed on, so an index or offset would be lost: for base
            // plus 4 the callee would receive the base alone.
            if (ref.index != 0 || ref.offset != 0) raise_internal_error(200410107);
            code_generator->pass_reg_as_param(list, OS_32, ref.base, temp_para);
        } else {
            if (!is_reference_loc(left->location.loc))
                force_location_into_memory(list, left->location);
            pass_by_address();
        }

        // Put back only after the value has been passed, because `pass_by_value` may still have to
        // turn a `LOC_JUMP` into a register value.
        pi.true_label = saved_true;
        pi.false_label = saved_false;
        // The call's result is the memory passed for it.
        if (sym->varoptions.contains(vo_is_funcret))
            copy_location(current_call_node->location, left->location);
    }
    // Recursion keeps the list order: this argument's code is complete before the next one starts.
    // The nesting depth is the number of parameters.
    if (tcallparanode* rest = next()) rest->generate_parameter();
}

// The value must be in memory already. Callers whose value may be in a register or a constant call
// `force_location_into_memory` first; this method only checks.
void tcgcallparanode::pass_by_address() {
    TAsmList& list = *current_asmdata->current_asm_list;
    if (!is_reference_loc(left->location.loc)) raise_internal_error(200304235);
    code_generator->pass_address_as_param(list, left->location.reference, temp_para);
}

void tcgcallparanode::pass_by_value() {
    TAsmList& list = *current_asmdata->current_asm_list;
    tdef* def = left->resultdef;
    // A type without bytes, such as an empty record, has nothing to load or store.
    if (def->size() == 0) return;
    tlocation& loc = left->location;
    // Jumps, flags and bit fields cannot be passed as they are. They are brought into a register
    // first, which also changes `left->location`, so the checks below see the new kind.
    switch (loc.loc) {
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: force_location_into_register(list, loc, type_to_cgsize(def), false); break;
    default: break;
    }

    // A float held in integer registers skips this part and is passed like an integer value below.
    if (def->typ == floatdef && !is_int_register_loc(loc.loc)) {
        if (!temp_para.location) raise_internal_error(2002042432);
        // The first piece alone decides between the FPU or memory route and the vector route.
        const TCGLoc piece = temp_para.location->loc;
        // A range test on the enumeration: it depends on the order of the `TCGLoc` values, so
        // adding or moving a kind between these two changes what is accepted.
        const bool to_fpu_or_memory = piece >= LOC_CREFERENCE && piece <= LOC_CFPUREGISTER;
        const bool to_mm = is_mm_register_loc(piece);
        if (is_reference_loc(loc.loc)) {
            if (to_fpu_or_memory)
                code_generator->pass_fpu_ref_as_param(list, loc.size, loc.reference, temp_para);
            else if (to_mm)
                code_generator->pass_mm_ref_as_param(list, loc.size, loc.reference, temp_para,
                                                     empty_mm_shuffle);
            else
                raise_internal_error(2002042431);
        } else if (is_fpu_register_loc(loc.loc)) {
            if (to_fpu_or_memory) {
                code_generator->pass_fpu_reg_as_param(list, loc.size, loc.register_(), temp_para);
            } else if (to_mm) {
                // The value is in an FPU register but the convention wants a vector register, so
                // it changes class before it is passed. The vector branch below does the opposite
                // for an FPU piece.
                force_location_into_mm_register(list, loc, false);
                code_generator->pass_mm_reg_as_param(list, loc.size, loc.register_(), temp_para,
                                                     empty_mm_shuffle);
            } else {
                raise_internal_error(2002042433);
            }
        } else if (is_mm_register_loc(loc.loc)) {
            if (is_reference_loc(piece) || to_mm) {
                code_generator->pass_mm_reg_as_param(list, loc.size, loc.register_(), temp_para,
                                                     empty_mm_shuffle);
            } else if (is_fpu_register_loc(piece)) {
                force_location_into_fpu_register(list, loc, false);
                code_generator->pass_fpu_reg_as_param(list, loc.size, loc.register_(), temp_para);
            } else {
                raise_internal_error(200204249);
            }
        } else {
            raise_internal_error(2002042432);
        }
        return;
    }

    // A check only: the first five kinds go on below, and each other kind is an internal error.
    // Jumps, flags and bit fields appear in the error list because the first switch has already
    // replaced them.
    switch (loc.loc) {
    case LOC_CONSTANT:
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
    case LOC_REGISTER:
    case LOC_CREGISTER: break;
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
    case LOC_CSUBSETREF: raise_internal_error(200204241);
    }
    // A 64-bit ordinal or currency value may be a register pair, which the 64-bit code generator
    // passes as two halves.
    if (def->typ == orddef && is_64bit_or_currency_type(def)) {
        code_generator_64->pass_loc64_as_param(list, loc, temp_para);
        return;
    }
    // Another type of 64-bit size, for example an eight-byte record held in a register pair, goes
    // through memory, so the general routine does not have to deal with a pair.
    if (is_64bit_size(loc.size)) force_location_into_memory(list, loc);
    code_generator->pass_loc_as_param(list, loc, temp_para);
}

// ---------------------------------------------------------------------------------------------
// Calls: the hooks

void tcgcallnode::pop_parameters(int32_t) {}
// Called for a `po_interrupt` routine once the volatile registers are reserved, just before
// `extra_call_code`.
void tcgcallnode::extra_interrupt_code() {}
// The last hook before the call instruction. The arguments are in their final places by now, so an
// override must not disturb the registers that hold them.
void tcgcallnode::extra_call_code() {}
// Runs directly after the call instruction, before the stack is cleaned and while the result is
// still in the convention's registers; an override must preserve it.
void tcgcallnode::extra_post_call_code() {}

// Takes the place of the call instruction for `pocall_syscall`; the three hooks above are not
// called around it. A target that has this convention must override it.
void tcgcallnode::emit_syscall() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// Calls

void tcgcallnode::add_result_registers(bool add) {
    // Called twice for each call. With `true` before the call it adds the result registers to the
    // volatile sets, so they are reserved across it. With `false` after the call it takes them out
    // again, so `release_volatile_registers` leaves them allocated until `handle_result_location`
    // has moved the value.
    if (is_void_type(resultdef)) return;
    const tlocation& ret = routine_def->funcretloc[callerside];
    auto change = [add](tregnumberset& set, TRegister reg) {
        if (add)
            regset_include(set, get_superregister(reg));
        else
            regset_exclude(set, get_superregister(reg));
    };
    switch (ret.loc) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
        change(volatile_int_, ret.register64.low);
        // Removing keeps the whole pair live past the register release.
        if (!add && is_64bit_size(ret.size)) change(volatile_int_, ret.register64.high);
        break;
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER: change(volatile_fpu_, ret.register_()); break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER: change(volatile_mm_, ret.register_()); break;
    case LOC_VOID:
    // A result in memory, or none, occupies no register.
    case LOC_REFERENCE: break;
    case LOC_INVALID:
    case LOC_CONSTANT:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_CREFERENCE:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: raise_internal_error(add ? 2004110213 : 2004110214);
    }
}

void tcgcallnode::reserve_volatile_registers() {
    TAsmList& list = *current_asmdata->current_asm_list;
    // Called when the arguments are in place. Reserving the whole set makes the register allocator
    // keep values that live across the call out of registers the callee may change. The FPU and
    // vector classes are asked first whether they have registers on this target.
    code_generator->alloc_cpu_registers(list, R_INTREGISTER, volatile_int_);
    if (code_generator->class_has_registers(R_FPUREGISTER))
        code_generator->alloc_cpu_registers(list, R_FPUREGISTER, volatile_fpu_);
    if (code_generator->class_has_registers(R_MMREGISTER))
        code_generator->alloc_cpu_registers(list, R_MMREGISTER, volatile_mm_);
}

void tcgcallnode::release_volatile_registers() {
    TAsmList& list = *current_asmdata->current_asm_list;
    // Releases in the reverse order of the reservation. The sets have changed in between:
    // `add_result_registers(false)` has removed the result registers, which stay allocated.
    if (code_generator->class_has_registers(R_MMREGISTER))
        code_generator->dealloc_cpu_registers(list, R_MMREGISTER, volatile_mm_);
    if (code_generator->class_has_registers(R_FPUREGISTER))
        code_generator->dealloc_cpu_registers(list, R_FPUREGISTER, volatile_fpu_);
    code_generator->dealloc_cpu_registers(list, R_INTREGISTER, volatile_int_);
}

// The order of the phases matters. Arguments go into temporaries first, then the call target into
// a register, then the arguments into their final places. Between that copy and the call
// instruction only register bookkeeping and the hooks may come, since other code could overwrite
// an argument.
void tcgcallnode::generate_code() {
    TAsmList& list = *current_asmdata->current_asm_list;
    // The parameter and result locations read throughout this class are valid only after they have
    // been computed for the routine.
    if (!routine_def || !routine_def->has_paraloc_info) raise_internal_error(200305264);
    const tproccalloption cc = routine_def->proccalloption;
    auto* procdef = dynamic_cast<tprocdef*>(routine_def);

    if (methodpointerinit) generate_node_code(methodpointerinit);

    // This managed result comes back in a register and has no destination of its own, so it needs
    // a temp that can be finalised later. It is emptied before the call: in a loop it may still
    // hold the previous round's value, which the plain store in `handle_result_location` would
    // lose.
    if (resultdef->needs_init_table() && !param_manager->returns_in_param(resultdef, cc) &&
        !result_node) {
        temp_generator->get_typed_temp(list, resultdef, tt_normal, result_temp);
        code_generator->finalize_managed(list, resultdef, result_temp);
    }

    volatile_int_ = param_manager->volatile_int_registers(cc);
    volatile_fpu_ = param_manager->volatile_fpu_registers(cc);
    volatile_mm_ = param_manager->volatile_mm_registers(cc);
    add_result_registers(true);

    if (tcallparanode* first = params()) {
        // Arguments can contain calls. In `f(g(x))` the inner call sets itself as current while
        // `x` is generated, then puts `f` back, so that the parameter of `f` still finds its own
        // convention.
        tcallnode* saved = current_call_node;
        current_call_node = this;
        first->generate_parameter();
        current_call_node = saved;
    }

    // When the method pointer is only a type node, there is no instance to take a VMT from, and
    // even a virtual method is called by name.
    const bool is_virtual = procdef && procdef->procoptions.contains(po_virtualmethod) &&
                            methodpointer && methodpointer->nodetype != typen;
    if (right) {
        // Through a procedure variable.
        generate_node_code(right);
        // The address is loaded before the arguments are copied, because evaluating it later could
        // need registers that already hold arguments. Once it has its own register, the temp it
        // came from can be freed.
        TRegister target = code_generator->get_int_register(list, OS_32);
        if (is_reference_loc(right->location.loc))
            code_generator->load_ref_to_reg(list, OS_32, OS_32, right->location.reference, target);
        else
            code_generator->load_loc_to_reg(list, OS_32, right->location, target);
        location_free_temp(list, right->location);
        if (params()) {
            copy_params_to_final_locations();
            free_param_registers();
        }
        // Takes over directly from `free_param_registers`: the argument registers are released one
        // by one and at once reserved again as part of the volatile set, with no code in between
        // that could reuse them.
        reserve_volatile_registers();
        if (routine_def->procoptions.contains(po_interrupt)) extra_interrupt_code();
        extra_call_code();
        code_generator->call_via_register(list, target);
        extra_post_call_code();
    } else if (is_virtual) {
        if (procdef->extnumber == 0xFFFF) raise_internal_error(200304021);
        generate_node_code(methodpointer);
        TRegister vmtreg;
        // An object instance has to be asked for its VMT. In the other case the method pointer's
        // value is used as the VMT address directly.
        if (methodpointer->resultdef->typ == objectdef) {
            load_vmt_into_register(list, static_cast<tobjectdef*>(methodpointer->resultdef),
                                   methodpointer->location, vmtreg);
        } else {
            force_location_into_register(list, methodpointer->location, OS_32, false);
            vmtreg = methodpointer->location.register_();
        }
        tobjectdef* owner = procdef->_class;
        if (!is_interface_type(owner) && !is_cppclass_type(owner))
            code_generator->check_object(list, vmtreg, owner);
        treference slot;
        // The method's entry lies at a fixed offset in the table: with an offset of 80, for
        // example, the target is loaded from `vmtreg` plus 80.
        reset_reference_base(slot, vmtreg, owner->vmt_method_offset(procdef->extnumber));
        // As with a procedure variable, the target is fetched before the arguments occupy their
        // registers.
        TRegister target = code_generator->get_int_register(list, OS_32);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, slot, target);
        if (params()) {
            copy_params_to_final_locations();
            free_param_registers();
        }
        reserve_volatile_registers();
        extra_call_code();
        code_generator->call_via_register(list, target);
        extra_post_call_code();
    } else {
        if (params()) {
            copy_params_to_final_locations();
            free_param_registers();
        }
        reserve_volatile_registers();
        if (cc == pocall_syscall) {
            emit_syscall();
        } else {
            if (routine_def->procoptions.contains(po_interrupt)) extra_interrupt_code();
            extra_call_code();
            // A call by name needs a real routine with a mangled name. A mere procedure type has
            // none and has to come through `right`.
            if (!procdef) raise_internal_error(200305264);
            code_generator->call_by_name(list, procdef->mangled_name());
            extra_post_call_code();
        }
    }

    // Under these conventions the caller removes the arguments. The four bytes of the hidden
    // result address are not counted: with `pushed_size` 12 and a result returned through a
    // parameter, 8 is handed to `pop_parameters`.
    if (cc == pocall_cdecl || cc == pocall_cppdecl || cc == pocall_syscall) {
        int32_t size = pushed_size;
        if (param_manager->returns_in_param(routine_def->returndef, cc)) size -= 4;
        pop_parameters(size);
    }

    // Must come before `release_volatile_registers`; otherwise the result registers would be free,
    // and the allocator could reuse them before the result is moved out.
    add_result_registers(false);

    if (cc == pocall_safecall) {
        // The check comes straight after the call, before any code that moves or stores the
        // result.
        code_generator->alloc_volatile_registers(list);
        code_generator->call_by_name(list, rtlname::safecall_check);
        code_generator->dealloc_volatile_registers(list);
    }

    release_volatile_registers();

    if (is_void_type(resultdef))
        reset_location(location, LOC_VOID, OS_NO);
    else
        handle_result_location();

    // Made only for direct calls, and not inside a routine that is itself marked `po_iocheck`. It
    // follows the result handling because it is a call too and could overwrite a result still in
    // its return register.
    if (localswitches.contains(cs_check_io) && routine_def->procoptions.contains(po_iocheck) &&
        !current_procinfo->procdef->procoptions.contains(po_iocheck) && !right && !is_virtual) {
        code_generator->alloc_volatile_registers(list);
        code_generator->call_by_name(list, rtlname::iocheck);
        code_generator->dealloc_volatile_registers(list);
    }

    // Arguments passed by address live in these temps, so they may be freed only after the call
    // has finished.
    release_param_temps();

    if (methodpointerdone) generate_node_code(methodpointerdone);
}

void tcgcallnode::handle_result_location() {
    TAsmList& list = *current_asmdata->current_asm_list;
    const tproccalloption cc = routine_def->proccalloption;
    const tlocation& ret = routine_def->funcretloc[callerside];
    const TCgSize retsize = ret.size;
    const bool used = call_flags.contains(cnf_return_value_used);

    // A constructor is excluded, so its result is taken from the return location even when the
    // type would normally come back through a parameter.
    if (routine_def->proctypeoption != potype_constructor &&
        param_manager->returns_in_param(resultdef, cc)) {
        // The hidden result parameter set the location already.
        if (location.loc != LOC_REFERENCE) raise_internal_error(200304241);
    } else if (resultdef->needs_init_table()) {
        // A managed result that is not returned through a parameter is a single pointer and must
        // arrive in one integer register.
        if (ret.loc != LOC_REGISTER) raise_internal_error(200409261);
        if (is_cpu_register(ret.register_()))
            code_generator->dealloc_cpu_register(list, ret.register_());
        // Moved to a fresh register first: the code below may generate an expression and call the
        // routine that releases the old value, and either could overwrite the return register.
        TRegister value = code_generator->get_address_register(list);
        code_generator->move_reg_to_reg(list, OS_32, OS_32, ret.register_(), value);
        if (!result_node) {
            reset_location(location, LOC_REFERENCE, OS_32);
            // `generate_code` made and emptied this temp under the same condition, so the value
            // can be stored without releasing an old one. The reference the callee returned passes
            // to the temp, which is why no count is increased.
            location.reference = result_temp;
            code_generator->store_reg_to_ref(list, OS_32, OS_32, value, location.reference);
        } else {
            // Works on a copy of the tree, so `result_node` stays as it was. Only the location is
            // kept; the copied nodes are deleted as soon as it is known.
            tnode* dest = tnode::copy_tree(result_node);
            generate_node_code(dest);
            copy_location(location, dest->location);
            delete dest;
            // The destination still holds its old value here. It is released before the store, as
            // afterwards nothing would point to it.
            code_generator->decrement_reference(list, resultdef, location.reference);
            code_generator->store_reg_to_ref(list, OS_32, OS_32, value, location.reference);
        }
    } else if (used) {
        location.loc = ret.loc;
        switch (ret.loc) {
        case LOC_REGISTER:
            // Accepted only for a type of size zero. There is no register to fetch then, and the
            // method returns at once.
            if (retsize == OS_NO) {
                if (resultdef->size() > 0) raise_internal_error(200305131);
                return;
            }
            reset_location(location, LOC_REGISTER, retsize);
            // Both halves stayed allocated after the call, since `add_result_registers(false)`
            // removed the two of them from the volatile sets. Each is released and moved on its
            // own.
            if (is_64bit_size(retsize)) {
                location.register64.low =
                    move_out_of_result_register(list, ret.register64.low, OS_32, OS_32);
                location.register64.high =
                    move_out_of_result_register(list, ret.register64.high, OS_32, OS_32);
            } else {
                // The convention may return a small type in a wider register. A one-byte result
                // that arrives in 32 bits is moved with `retsize` as the source size and ends in a
                // location of the type's own size.
                const TCgSize size = type_to_cgsize(resultdef);
                location.register_() =
                    move_out_of_result_register(list, ret.register_(), retsize, size);
                location.size = size;
            }
            // A float returned in integer registers is read back from memory by the FPA.
            if (is_float_type(resultdef) && (current_settings.fpu_type == fpu_fpa ||
                                             current_settings.fpu_type == fpu_fpa10 ||
                                             current_settings.fpu_type == fpu_fpa11))
                force_location_into_memory(list, location);
            break;
        case LOC_FPUREGISTER: {
            reset_location(location, LOC_FPUREGISTER, retsize);
            // Released before the new register is requested, so that the allocator is free to
            // choose the same one and the move can become redundant.
            if (is_cpu_register(ret.register_()))
                code_generator->dealloc_cpu_register(list, ret.register_());
            TRegister fresh = code_generator->get_fpu_register(list, location.size);
            code_generator->move_fpu_reg_to_reg(list, location.size, ret.register_(), fresh);
            location.register_() = fresh;
            break;
        }
        case LOC_MMREGISTER: {
            reset_location(location, LOC_MMREGISTER, retsize);
            if (is_cpu_register(ret.register_()))
                code_generator->dealloc_cpu_register(list, ret.register_());
            TRegister fresh = code_generator->get_mm_register(list, retsize);
            code_generator->move_mm_reg_to_reg(list, retsize, retsize, ret.register_(), fresh,
                                               empty_mm_shuffle);
            location.register_() = fresh;
            break;
        }
        case LOC_INVALID:
        case LOC_VOID:
        case LOC_CONSTANT:
        case LOC_JUMP:
        case LOC_FLAGS:
        case LOC_CREFERENCE:
        case LOC_REFERENCE:
        case LOC_CREGISTER:
        case LOC_CFPUREGISTER:
        case LOC_MMXREGISTER:
        case LOC_CMMXREGISTER:
        case LOC_CMMREGISTER:
        case LOC_SUBSETREG:
        case LOC_CSUBSETREG:
        case LOC_SUBSETREF:
        case LOC_CSUBSETREF: raise_internal_error(200405023);
        }
    } else {
        // The result registers were kept allocated after the call, so an ignored result has to
        // give them up here. With `OS_NO` there is nothing to release.
        if (retsize != OS_NO) release_location(list, ret);
        reset_location(location, LOC_VOID, OS_NO);
    }

    // A result nobody reads is finalised and its temp freed at once.
    if (!used && location.loc == LOC_REFERENCE) {
        // Reached for an ignored result in memory: one returned through a parameter, or a managed
        // one stored above. Finalising must come first, because the temp may be reused as soon as
        // it is freed.
        if (resultdef->needs_init_table())
            code_generator->finalize_managed(list, resultdef, location.reference);
        temp_generator->unget_if_temp(list, location.reference);
    }
}

// Walks the temporary and the final pieces of each parameter side by side. They must agree in
// number and size, and for a register piece also in register class; the stack may be filled from
// memory or from a register.
void tcgcallnode::copy_params_to_final_locations() {
    TAsmList& list = *current_asmdata->current_asm_list;
    for (tcallparanode* p = params(); p; p = p->next()) {
        auto* para = static_cast<tcgcallparanode*>(p);
        if (para->left->nodetype == nothingn) continue;
        // Only the reservation ends here. The values are still in the registers and are read by
        // the moves that follow at once.
        param_manager->dealloc_param_registers(list, para->temp_para);
        const TCGPara& temp = para->temp_para;
        const TCGParaLocation* tmp = temp.location;
        // Counts down by the size of each piece to find what is left for the stack. A 20-byte
        // record with four 32-bit register pieces arrives at its stack piece with 20 - 16 = 4
        // bytes.
        int32_t bytes_left = temp.byte_size;
        for (const TCGParaLocation* dst = parameter_symbol(para)->paraloc[callerside].location;
             dst; dst = dst->next) {
            if (!tmp) raise_internal_error(200408224);
            if (tmp->size != dst->size) raise_internal_error(200408225);
            switch (dst->loc) {
            case LOC_REGISTER:
                if (tmp->loc != LOC_REGISTER) raise_internal_error(200408221);
                // Reserved before it is written, so the allocator gives this register to nothing
                // else while the remaining parameters are copied.
                if (is_cpu_register(dst->register_))
                    code_generator->alloc_cpu_register(list, dst->register_);
                code_generator->move_reg_to_reg(list, tmp->size, tmp->size, tmp->register_,
                                                dst->register_);
                break;
            case LOC_FPUREGISTER:
                if (tmp->loc != LOC_FPUREGISTER) raise_internal_error(200408222);
                if (is_cpu_register(dst->register_))
                    code_generator->alloc_cpu_register(list, dst->register_);
                // The move uses the size of the whole parameter, not of the piece, unlike the
                // integer and vector moves.
                code_generator->move_fpu_reg_to_reg(list, temp.size, tmp->register_,
                                                    dst->register_);
                break;
            case LOC_MMREGISTER:
                if (tmp->loc != LOC_MMREGISTER) raise_internal_error(200408223);
                if (is_cpu_register(dst->register_))
                    code_generator->alloc_cpu_register(list, dst->register_);
                code_generator->move_mm_reg_to_reg(list, tmp->size, tmp->size, tmp->register_,
                                                   dst->register_, empty_mm_shuffle);
                break;
            case LOC_REFERENCE: {
                // The code stores arguments at fixed stack offsets in any order; it would not work
                // for a target that pushes them one after the other.
                static_assert(fixed_stack_parameters);
                // A record split between registers and the stack reaches here for its
                // stack part only; a block copy of the bytes left must be the last piece.
                if (temp.size == OS_NO && tmp->loc == LOC_REFERENCE && tmp->next)
                    raise_internal_error(200501281);
                treference dref;
                reset_reference_base(dref, dst->reference.base, dst->reference.offset);
                switch (tmp->loc) {
                case LOC_REFERENCE: {
                    treference sref;
                    reset_reference_base(sref, tmp->reference.base, tmp->reference.offset);
                    // `OS_NO` marks a parameter without a single register size, such as a record,
                    // so all the remaining bytes are copied. Otherwise the piece's own size gives
                    // the length.
                    const int32_t len =
                        temp.size == OS_NO ? bytes_left : cgsize_bytes[tmp->size];
                    code_generator->copy_block(list, sref, dref, len);
                    break;
                }
                case LOC_REGISTER:
                    // The temporary was a register although the convention puts this piece on the
                    // stack; a store is enough and no block copy is needed.
                    code_generator->store_reg_to_ref(list, tmp->size, dst->size, tmp->register_,
                                                     dref);
                    break;
                case LOC_FPUREGISTER:
                    code_generator->store_fpu_reg_to_ref(list, temp.size, tmp->register_, dref);
                    break;
                case LOC_MMREGISTER:
                    code_generator->store_mm_reg_to_ref(list, tmp->size, dst->size,
                                                        tmp->register_, dref, empty_mm_shuffle);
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
                case LOC_CMMREGISTER:
                case LOC_SUBSETREG:
                case LOC_CSUBSETREG:
                case LOC_SUBSETREF:
                case LOC_CSUBSETREF: raise_internal_error(200402081);
                }
                break;
            }
            // Not where a parameter is passed: nothing to copy.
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
            case LOC_CMMREGISTER:
            case LOC_SUBSETREG:
            case LOC_CSUBSETREG:
            case LOC_SUBSETREF:
            case LOC_CSUBSETREF: break;
            }
            bytes_left -= cgsize_bytes[dst->size];
            tmp = tmp->next;
        }
    }
}

// Runs only after all parameters are copied. If each were freed right after its own copy, the
// moves for the next one could reuse its register.
void tcgcallnode::free_param_registers() {
    TAsmList& list = *current_asmdata->current_asm_list;
    for (tcallparanode* p = params(); p; p = p->next()) {
        if (p->left->nodetype == nothingn) continue;
        const TCGPara& final_para = parameter_symbol(p)->paraloc[callerside];
        // The first piece decides: a parameter that begins on the stack has no registers to
        // release, while a record split between both begins in a register.
        if (final_para.location && final_para.location->loc == LOC_REFERENCE) continue;
        param_manager->dealloc_param_registers(list, final_para);
    }
}

void tcgcallnode::release_param_temps() {
    TAsmList& list = *current_asmdata->current_asm_list;
    for (tcallparanode* p = params(); p; p = p->next()) {
        if (!p->left) continue;
        // The temp of the function result is now the location of the call and must outlive the
        // arguments. When nobody reads it, `handle_result_location` has already freed it.
        if (!parameter_symbol(p)->varoptions.contains(vo_is_funcret))
            location_free_temp(list, p->left->location);
        tnode* value = p->left;
        // Type conversions may be wrapped around an array constructor, so they are stripped to see
        // whether one lies beneath.
        while (value->nodetype == typeconvn)
            value = static_cast<tunarynode*>(value)->left;
        if (value->nodetype == arrayconstructorn) {
            // The constructor is a chain: `left` is an element and `right` the rest. Each element
            // may have a temp of its own. An empty constructor has a null `left`, which ends the
            // loop before the first round.
            for (tnode* element = value; element && static_cast<tbinarynode*>(element)->left;
                 element = static_cast<tbinarynode*>(element)->right)
                location_free_temp(list, static_cast<tbinarynode*>(element)->left->location);
        }
    }
}

void ncgcal_init() {
    callnode_class = &node_class_of<tcgcallnode>;
    callparanode_class = &node_class_of<tcgcallparanode>;
}

} // namespace kqc
