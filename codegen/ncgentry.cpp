// Routine entry and exit pieces: labels, frame code, stack check, unit initialisation and exit
// calls, managed-variable initialisation and finalisation, trashing and the end marker.
#include "codegen/ncgentry.h"

#include <string>

#include "arm/cpubase.h"
#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgexcept.h"
#include "codegen/ncgutil.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// Internal error: a variable to zero or trash lives where that cannot be done.
constexpr int32_t ie_unsupported_variable_location = 200410124;
/// Internal error: trashing through a reference that already has an index.
constexpr int32_t ie_trash_with_index = 200607201;

// Such routines get no profile call, register saving, trashing or parameter code from the
// functions below; managed locals and temps are still handled.
bool is_assembler_routine() {
    return current_procdef()->procoptions.contains(po_assembler);
}

// Also the guard for trash_pattern, which reads its array without a range test. An index such as
// -1 switches trashing off.
bool trashing() {
    return trash_pattern_index >= 0 && trash_pattern_index < 4;
}

uint32_t trash_pattern() {
    return trash_patterns[trash_pattern_index];
}

/// Runs the first and second pass of `tree` with `list` as the code list, then frees it.
void generate_tree_into(TAsmList& list, tnode* tree) {
    // The pointer to the current list is moved aside, not the list object, so the list parameter
    // stays valid even when it is that very list.
    std::unique_ptr<TAsmList> saved = std::move(current_asmdata->current_asm_list);
    current_asmdata->current_asm_list = std::make_unique<TAsmList>();
    run_first_pass(tree);
    if (!codegen_error) generate_node_code(tree);
    // The items must be handed over before the saved list returns, because that assignment
    // destroys the temporary one. The tree belongs to this function and is deleted even if the
    // first pass failed.
    list.append_list(*current_asmdata->current_asm_list);
    current_asmdata->current_asm_list = std::move(saved);
    delete tree;
}

tnode* load_of(tabstractnormalvarsym* var) {
    return tloadnode::create(var, var->owner);
}

bool needs_managing(tabstractvarsym* var) {
    return var->vardef != nullptr && !is_class_type(var->vardef) && var->vardef->needs_init_table();
}

void initialize_managed_variable(tsym* sym, TAsmList& list) {
    if (sym->typ != staticvarsym && sym->typ != localvarsym) return;
    auto* var = static_cast<tabstractnormalvarsym*>(sym);
    // A variable without references gets no code, and the finalisers skip it on the same test, so
    // both sides agree. A typed constant already has its value in the data and must not be reset.
    if (var->refs < 1 || var->varoptions.contains(vo_is_typed_const) ||
        var->varoptions.contains(vo_is_external) || !needs_managing(var))
        return;
    generate_tree_into(list, initialize_node(load_of(var)));
}

void finalize_variable(tabstractnormalvarsym* var, TAsmList& list) {
    // The flag asks for an implicit finally block, so that the variable is also released when an
    // exception leaves the routine.
    current_procinfo->flags.include(pi_needs_implicit_finally);
    generate_tree_into(list, finalize_node(load_of(var)));
}

void finalize_local_variable(tsym* sym, TAsmList& list) {
    if (sym->typ != localvarsym) return;
    auto* var = static_cast<tabstractnormalvarsym*>(sym);
    // The function result is initialised with the locals but not finalised: it has to outlive the
    // routine, and releasing it here would leave the caller a dead value.
    if (var->refs < 1 || var->varoptions.contains(vo_is_external) ||
        var->varoptions.contains(vo_is_funcret) || !needs_managing(var))
        return;
    finalize_variable(var, list);
}

void finalize_static_variable(tsym* sym, TAsmList& list);

void finalize_static_variables_of(TSymtable* table, TAsmList& list) {
    for_each_symbol(table, [&list](tsym* s) { finalize_static_variable(s, list); });
}

void finalize_static_variable(tsym* sym, TAsmList& list) {
    if (sym->typ == procsym) {
        // Static variables of routines live as long as the unit.
        auto* ps = static_cast<tprocsym*>(sym);
        for (int32_t i = 0; i < ps->procdef_count(); ++i) {
            auto* pd = ps->get_procdef(i);
            // A definition belonging to another symbol is left to that symbol, or its variables
            // could be finalised twice. A local table that is itself a static table is not
            // entered, since the walk over the module's own table could then come back to itself.
            if (pd->procsym == ps && pd->localst != nullptr &&
                pd->localst->table_type != staticsymtable)
                finalize_static_variables_of(pd->localst, list);
        }
        return;
    }
    if (sym->typ != staticvarsym) return;
    auto* var = static_cast<tstaticvarsym*>(sym);
    if (var->refs < 1 || var->varspez == vs_const || var->varoptions.contains(vo_is_funcret) ||
        var->varoptions.contains(vo_is_external) || !needs_managing(var))
        return;
    finalize_variable(var, list);
}

void zero_register_variable(tsym* sym, TAsmList& list) {
    if (sym->typ != staticvarsym) return;
    const tlocation& loc = static_cast<tstaticvarsym*>(sym)->initialloc;
    // A 64-bit value needs the 64-bit generator and its own register field. A vector register is
    // cleared by XOR with itself, whatever it held. A floating-point register gets no code, and a
    // memory location ends in the internal error.
    if (loc.loc == LOC_CREGISTER) {
        if (loc.size == OS_64 || loc.size == OS_S64)
            code_generator_64->load_const64_to_reg64(list, 0, loc.register64);
        else
            cg().load_const_to_reg(list, loc.size, 0, loc.register_());
    } else if (loc.loc == LOC_CMMREGISTER) {
        cg().op_mm_reg_reg(list, OP_XOR, loc.size, loc.register_(), loc.register_(), nullptr);
    } else if (loc.loc != LOC_CFPUREGISTER && loc.loc != LOC_INVALID) {
        raise_internal_error(ie_unsupported_variable_location);
    }
}

void trash_local_variable(tsym* sym, TAsmList& list) {
    if (sym->typ != localvarsym && sym->typ != paravarsym) return;
    auto* var = static_cast<tabstractnormalvarsym*>(sym);
    if (sym->typ == paravarsym && !var->varoptions.contains(vo_is_funcret)) return;
    const tlocation& loc = var->initialloc;
    if (loc.loc == LOC_REFERENCE) {
        // A shortstring result is trashed for 2 bytes only, its length byte and first character,
        // instead of its full size.
        const bool short_result = is_shortstring_type(var->vardef) &&
                                  (sym->typ == paravarsym ||
                                   var->varoptions.contains(vo_is_funcret));
        trash_memory(list, loc.reference, short_result ? 2 : var->size());
    } else if (loc.loc == LOC_CREGISTER && (loc.size == OS_64 || loc.size == OS_S64)) {
        // The 32-bit pattern fills both halves: 0x12345678 would give 0x1234567812345678. It is
        // widened to 64 bits first, or the shift would lose it.
        const uint64_t pattern = trash_pattern();
        code_generator_64->load_const64_to_reg64(list, static_cast<int64_t>(pattern << 32 | pattern),
                                                 loc.register64);
    } else if (loc.loc == LOC_CREGISTER) {
        const uint32_t bytes = cgsize_bytes[loc.size];
        // One byte gives the mask 0xFF and two give 0xFFFF. Four bytes are treated apart because
        // shifting a 32-bit 1 by 32 is undefined in C++.
        const uint32_t mask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        cg().load_const_to_reg(list, loc.size, static_cast<int32_t>(trash_pattern() & mask),
                               loc.register_());
    } else if (loc.loc != LOC_CFPUREGISTER && loc.loc != LOC_CMMREGISTER) {
        raise_internal_error(ie_unsupported_variable_location);
    }
}

// Unlike needs_managing, this leaves out interface types too. Entry and exit code both ask it, so
// an increment on entry has its decrement on exit.
bool is_managed_parameter(tabstractvarsym* para) {
    return para->vardef != nullptr && !is_class_or_interface_type(para->vardef) &&
           para->vardef->needs_init_table();
}

void initialize_parameter(tsym* sym, TAsmList& list) {
    if (sym->typ != paravarsym) return;
    auto* para = static_cast<tparavarsym*>(sym);
    const bool managed = is_managed_parameter(para);
    treference ref;
    switch (para->varspez) {
    case vs_value:
        if (!managed) return;
        location_to_reference(list, para->initialloc, ref, is_open_array_type(para->vardef));
        // The routine counts a reference of its own for its copy of the value, which
        // finalize_parameter gives back. Entry reads the parameter from initialloc, exit from
        // localloc.
        cg().increment_reference(list, para->vardef, ref);
        return;
    case vs_out: {
        if (!managed && !trashing()) return;
        const TRegister address = cg().get_address_register(list);
        cg().load_loc_to_reg(list, OS_32, para->initialloc, address);
        reset_reference_base(ref, address, 0);
        // Trashing must come before the initialisation, which the pattern would otherwise
        // overwrite.
        if (trashing() && !is_special_array_type(para->vardef))
            trash_memory(list, ref, para->vardef->size());
        if (managed) cg().initialize_managed(list, para->vardef, ref);
        return;
    }
    case vs_const:
    case vs_var:
        // Only the hidden reference to a function result is touched here, and only to trash it. An
        // ordinary var or const parameter refers to a value that is still needed.
        if (!(para->varoptions.contains(vo_is_funcret) &&
              para->varoptions.contains(vo_is_hidden_para)) ||
            !trashing())
            return;
        {
            const TRegister address = cg().get_address_register(list);
            cg().load_loc_to_reg(list, OS_32, para->initialloc, address);
            reset_reference_base(ref, address, 0);
            trash_memory(list, ref,
                         is_shortstring_type(para->vardef) ? 2 : para->vardef->size());
        }
        return;
    }
}

void finalize_parameter(tsym* sym, TAsmList& list) {
    if (sym->typ != paravarsym) return;
    auto* para = static_cast<tparavarsym*>(sym);
    // initialize_parameter counts a reference only for value parameters, so only these are given
    // back.
    if (para->varspez != vs_value) return;
    if (is_managed_parameter(para)) {
        current_procinfo->flags.include(pi_needs_implicit_finally);
        treference ref;
        location_to_reference(list, para->localloc, ref, is_open_array_type(para->vardef));
        cg().decrement_reference(list, para->vardef, ref);
        return;
    }
    // The routine's own copy of a value open array is freed here, except under the two C
    // conventions.
    const tproccalloption cc = current_procdef()->proccalloption;
    if ((is_open_array_type(para->vardef) || is_array_of_const_type(para->vardef)) &&
        cc != pocall_cdecl && cc != pocall_cppdecl)
        cg().free_value_open_array(list, para->localloc);
}

/// Every typed temp whose type is managed, released ones included: a released typed temp keeps
/// its value (it is only finalised when a request for the same type takes it again), so it must
/// start valid and be finalised at the end like the others.
template <typename F> void for_each_managed_temp(F f) {
    // Released temps count too: a typed temp keeps its type when released, and the next use
    // releases the value it still holds before storing its own.
    for (ttemprecord* rec = temp_generator->temp_list(); rec; rec = rec->next) {
        // A temp without a managed type holds nothing to release. The others are reached at their
        // fixed position from the frame pointer, so the slot initialised on entry is the one
        // finalised on exit.
        if (rec->def == nullptr || !rec->def->needs_init_table()) continue;
        treference ref;
        reset_reference_base(ref, current_procinfo->frame_pointer, rec->pos);
        f(rec->def, ref);
    }
}

std::string signed_offset(int32_t offset) {
    return (offset >= 0 ? "+" : "") + std::to_string(offset);
}

} // namespace

void emit_alias_labels(tprocdef* pd) {
    // Symbol-table work parses bodies without a module's assembler data.
    if (!pd->aliasnames || current_asmdata == nullptr) return;
    // The names stay in the list, because emit_routine_labels takes them out later. Called after
    // that function, this one would find nothing to define.
    for (auto* item = pd->aliasnames->first(); item; item = item->next)
        current_asmdata->define_asm_symbol(static_cast<TStringListItem*>(item)->text(), AB_GLOBAL,
                                           AT_FUNCTION);
}

void emit_routine_labels(TAsmList& list) {
    tprocdef* pd = current_procdef();
    const bool global = current_settings.module_switches.contains(cs_profile) ||
                        pd->procoptions.contains(po_global);
    // Taking each name empties the list, so a second call would place no further symbols. With
    // profiling on, all of them become global.
    while (pd->aliasnames && pd->aliasnames->count() > 0) {
        const std::string name = pd->aliasnames->take_first_string();
        list.append(global ? tai_symbol::create_global_by_name(name, AT_FUNCTION, 0)
                           : tai_symbol::create_local_by_name(name, AT_FUNCTION, 0));
        if (target_info.flags.contains(tf_use_function_relative_addresses))
            list.append(new tai_function_name(name));
    }
    // Whatever item is last now becomes the start marker, so the routine's code has to be appended
    // after this call.
    pd->dbg_start_marker = static_cast<tai*>(list.last());
}

void emit_frame_entry_code(TAsmList& list) {
    current_asmdata->asm_cfi->start_frame(list);
    if (current_settings.global_switches.contains(cs_asm_source)) {
        int32_t first = current_procinfo->first_temp_offset;
        int32_t last = temp_generator->last_temp_offset;
        // With temps growing downwards the last offset is the lower one. From first -4 and last
        // -24 the swap gives a comment that runs from -24 to -4.
        if (temp_generator->direction < 0) std::swap(first, last);
        const std::string fp = asm_register_name(current_procinfo->frame_pointer);
        list.append(new tai_comment("Temps allocated between " + fp + signed_offset(first) +
                                    " and " + fp + signed_offset(last)));
    }
    cg().emit_procedure_entry(list, current_procinfo->compute_frame_size(),
                              current_procdef()->procoptions.contains(po_nostackframe));
}

// The condition has to match that of emit_restore_registers; a save without its restore, or the
// reverse, would upset the caller's registers or the stack.
void emit_save_registers(TAsmList& list) {
    if (is_assembler_routine() || current_procdef()->proccalloption == pocall_oldzvkcall) return;
    cg().save_standard_registers(list);
}

void emit_restore_registers(TAsmList& list) {
    if (is_assembler_routine() || current_procdef()->proccalloption == pocall_oldzvkcall) return;
    cg().restore_standard_registers(list);
}

void empty_hook(TAsmList&) {}

// One half of the stack check: this passes the frame size, and emit_stack_check_call makes the
// call. At run time this code must come first.
void emit_stack_check_parameter(TAsmList& list, int32_t frame_size) {
    TCGPara p1;
    helper_parameter(1, p1);
    param_manager->alloc_param_registers(list, p1);
    cg().pass_const_as_param(list, OS_32, frame_size, p1);
    param_manager->dealloc_param_registers(list, p1);
}

void emit_stack_check_call(TAsmList& list) {
    TCGPara p1;
    helper_parameter(1, p1);
    // Nothing is loaded here; the value comes from emit_stack_check_parameter. Allocating and
    // releasing still marks the parameter's registers as used just before the call.
    param_manager->alloc_param_registers(list, p1);
    param_manager->dealloc_param_registers(list, p1);
    call_helper_by_name(list, rtlname::stack_check);
}

void emit_entry_code(TAsmList& list) {
    if (current_settings.module_switches.contains(cs_profile) && !is_assembler_routine())
        cg().emit_profile_entry(list);
    // Units have to be initialised before the first statement of the main program, which may
    // already use them.
    if (current_procdef()->proctypeoption == potype_proginit)
        call_helper_by_name(list, rtlname::initialize_units);
    list.append(new tai_force_line());
}

void emit_initialisation_code(TAsmList& list) {
    tprocdef* pd = current_procdef();
    const tproctypeoption kind = pd->proctypeoption;
    // Unit variables are static, so the unit's own initialisation routine sets them up, from the
    // global table if there is one and from the local table. Register variables are zeroed from
    // the local table only.
    if (kind == potype_unitinit) {
        if (current_module->globalsymtable)
            for_each_symbol(current_module->globalsymtable,
                            [&list](tsym* s) { initialize_managed_variable(s, list); });
        for_each_symbol(current_module->localsymtable,
                        [&list](tsym* s) { initialize_managed_variable(s, list); });
        for_each_symbol(current_module->localsymtable,
                        [&list](tsym* s) { zero_register_variable(s, list); });
    } else if (kind == potype_proginit) {
        for_each_symbol(current_module->localsymtable,
                        [&list](tsym* s) { zero_register_variable(s, list); });
    } else if (kind != potype_unitfinalize) {
        // Locals are trashed before the managed ones are initialised; the other way round the
        // pattern would destroy the values just set.
        if (trashing() && !is_assembler_routine())
            for_each_symbol(pd->localst, [&list](tsym* s) { trash_local_variable(s, list); });
        for_each_symbol(pd->localst, [&list](tsym* s) { initialize_managed_variable(s, list); });
    }
    for_each_managed_temp(
        [&list](tdef* def, const treference& ref) { cg().initialize_managed(list, def, ref); });
    if (!is_assembler_routine())
        for_each_symbol(pd->parast, [&list](tsym* s) { initialize_parameter(s, list); });
}

void emit_finalisation_code(TAsmList& list) {
    for_each_managed_temp([&list](tdef* def, const treference& ref) {
        current_procinfo->flags.include(pi_needs_implicit_finally);
        cg().finalize_managed(list, def, ref);
    });
    tprocdef* pd = current_procdef();
    const tproctypeoption kind = pd->proctypeoption;
    // Unit variables outlive the routines that use them, so the unit's finalisation releases them.
    // The initialisation routines of a unit or program skip this step, or the variables would be
    // gone as soon as they were set up.
    if (kind == potype_unitfinalize) {
        if (current_module->globalsymtable)
            finalize_static_variables_of(current_module->globalsymtable, list);
        finalize_static_variables_of(current_module->localsymtable, list);
    } else if (kind != potype_proginit && kind != potype_unitinit) {
        for_each_symbol(pd->localst, [&list](tsym* s) { finalize_local_variable(s, list); });
    }
    if (pd->parast && !is_assembler_routine())
        for_each_symbol(pd->parast, [&list](tsym* s) { finalize_parameter(s, list); });
}

void emit_program_exit_call(TAsmList& list) {
    // A library's initialisation has to return to whatever loaded it, so only a program ends with
    // this call.
    if (current_procdef()->proctypeoption == potype_proginit && !current_module->is_library)
        cg().call_by_name(list, rtlname::do_exit);
}

void emit_frame_exit_code(TAsmList& list) {
    tprocdef* pd = current_procdef();
    const tproccalloption cc = pd->proccalloption;
    int32_t parasize = current_procinfo->para_stack_size;
    // Under the C conventions the caller removes the parameters; the routine only a hidden
    // result address.
    if (cc == pocall_cdecl || cc == pocall_cppdecl || cc == pocall_syscall)
        parasize = param_manager->returns_in_param(pd->returndef, cc) ? 4 : 0;
    // A cdecl routine with 12 bytes of stack parameters passes 0 here, or 4 if its result goes
    // through a hidden address; under a convention not listed above it would pass 12.
    cg().emit_procedure_exit(list, parasize, pd->procoptions.contains(po_nostackframe));
    // The result location is released only after the exit code, so its registers stay reserved
    // until then. end_frame closes what start_frame opened in emit_frame_entry_code.
    if (!is_void_type(pd->returndef)) release_location(list, pd->funcretloc[calleeside]);
    current_asmdata->asm_cfi->end_frame(list);
}

void emit_routine_end_symbol(TAsmList& list) {
    tprocdef* pd = current_procdef();
    list.append(tai_symbol_end::create_by_name(pd->mangled_name()));
    // The end marker is the symbol just appended, so this call belongs behind the routine's last
    // instruction.
    pd->dbg_end_marker = static_cast<tai*>(list.last());
}

void emit_external_name_stub(TAsmList& list, tprocdef* pd, const std::string& external_name) {
    const std::string name = pd->mangled_name();
    maybe_new_object_piece(list);
    new_section(list, sec_code, lower_string(name), current_settings.alignment.proc_align);
    list.append(cpu_align_class->create(current_settings.alignment.proc_align));
    list.append(pd->procoptions.contains(po_global)
                    ? tai_symbol::create_global_by_name(name, AT_FUNCTION, 0)
                    : tai_symbol::create_local_by_name(name, AT_FUNCTION, 0));
    // The stub builds no frame and jumps instead of calling, so parameters and return address stay
    // as the caller left them and the external routine returns straight to that caller.
    cg().jump_to_symbol(list, external_name);
}

void trash_memory(TAsmList& list, const treference& ref, int32_t size) {
    const uint32_t pattern = trash_pattern();
    switch (size) {
    // Size 0 has to leave here: the loop below stores and counts down before it tests, so starting
    // from 0 it would run far past the block.
    case 0: return;
    case 1: cg().store_const_to_ref(list, OS_8, static_cast<int32_t>(pattern & 0xFFu), ref); return;
    case 2:
        cg().store_const_to_ref(list, OS_16, static_cast<int32_t>(pattern & 0xFFFFu), ref);
        return;
    case 4: cg().store_const_to_ref(list, OS_32, static_cast<int32_t>(pattern), ref); return;
    default: break;
    }
    // The loop needs the index register for its counter, and a reference has room for only one.
    if (ref.index != 0) raise_internal_error(ie_trash_with_index);
    // A counted byte loop from the last byte down to the first.
    const TRegister counter = cg().get_int_register(list, OS_32);
    const TRegister byte = cg().get_int_register(list, OS_8);
    cg().load_const_to_reg(list, OS_32, size, counter);
    cg().load_const_to_reg(list, OS_8, static_cast<int32_t>(pattern & 0xFFu), byte);
    treference indexed = ref;
    indexed.index = counter;
    // The counter runs from size down to 1, so the offset is lowered by 1. With size 3 the bytes
    // at offsets 2, 1 and 0 are written, and the loop ends when the counter reaches 0.
    indexed.offset -= 1;
    TAsmLabel* again = current_asmdata->new_jump_label();
    cg().place_label(list, again);
    cg().store_reg_to_ref(list, OS_8, OS_8, byte, indexed);
    cg().op_const_reg(list, OP_SUB, OS_32, 1, counter);
    cg().compare_const_reg_and_jump(list, OS_32, OC_NE, 0, counter, again);
    // Both registers are read again on each pass, so they are marked as used after the jump;
    // otherwise the register allocator could reuse them inside the loop.
    if (ref.base != 0) cg().emit_register_sync(list, ref.base);
    cg().emit_register_sync(list, byte);
}

} // namespace kqc
