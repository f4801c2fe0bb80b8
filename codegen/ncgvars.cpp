// Parameter and local variable allocation, the incoming-parameter moves, the result move and
// the storage of global and static variables.
#include "codegen/ncgvars.h"

#include <algorithm>
#include <string>

#include "arm/cpubase.h"
#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/nflw.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// Numbers below these are CPU registers of their class; the rest are imaginary.
bool is_cpu_register(TRegister reg) {
    // The limit depends on the class: number 20 is a CPU register for the MM class but an
    // imaginary one for integers, where 15 is the last CPU register. A class without a limit here
    // yields false, so the reserve and release helpers below leave its registers alone.
    const uint32_t nr = get_superregister(reg);
    switch (get_register_type(reg)) {
    case R_INTREGISTER: return nr < 16;
    case R_FPUREGISTER: return nr < 8;
    case R_MMREGISTER: return nr < 32;
    case R_INVALIDREGISTER:
    case R_MMXREGISTER:
    case R_SPECIALREGISTER:
    case R_ADDRESSREGISTER: break;
    }
    return false;
}

// Accepts just the plain register kinds, not the `LOC_C...` kinds that mark a variable's own
// register.
bool is_register_piece(TCGLoc loc) {
    return loc == LOC_REGISTER || loc == LOC_FPUREGISTER || loc == LOC_MMREGISTER;
}

/// The memory a `LOC_REFERENCE` piece stands for: its base register plus offset.
treference piece_reference(const TCGParaLocation& piece) {
    // The caller must have checked that the piece is a `LOC_REFERENCE`, since its `reference` part
    // is read here without a test.
    treference ref;
    reset_reference_base(ref, piece.reference.base, piece.reference.offset);
    return ref;
}

bool has_goto() {
    return current_procinfo->flags.contains(pi_has_goto);
}

// The register kind comes from the symbol's `varregable` class. It has to be set first, because
// `new_register_variable` switches on `initialloc.loc` to choose which register to ask for.
void allocate_register_candidate(TAsmList& list, tabstractnormalvarsym* sym, TCgSize size) {
    reset_location(sym->initialloc, varregable_to_loc[sym->varregable], size);
    new_register_variable(list, sym);
}

// Decides only where the parameter will live and emits no move. `copy_incoming_parameters` brings
// the value there later and relies on the kind and size left in `initialloc`.
void allocate_parameter(TAsmList& list, tparavarsym* para) {
    tprocdef* pd = current_procdef();
    if (pd->procoptions.contains(po_assembler)) {
        // Assembler code reads its parameters where the caller put them.
        para->paraloc[calleeside].get_tlocation(para->initialloc);
        return;
    }
    const bool by_address =
        param_manager->push_address_param(para->varspez, para->vardef, pd->proccalloption);
    // A parameter passed by address has a home that holds a 32-bit pointer, whatever the size of
    // the value behind it.
    const TCgSize size = by_address ? OS_32 : type_to_cgsize(para->vardef);
    if (para->is_regvar_candidate(by_address)) {
        // The registers themselves come with the parameter copies.
        reset_location(para->initialloc, varregable_to_loc[para->varregable], size);
        return;
    }
    // Sets kind and size only; one of the branches below fills in the reference itself.
    reset_location(para->initialloc, LOC_REFERENCE, size);
    const TCGPara& paraloc = para->paraloc[calleeside];
    // `copy_parameter_to_memory` repeats this test and then moves nothing. The two must agree: a
    // separate slot chosen here would otherwise stay unfilled.
    if (param_manager->keep_param_in_call_location(paraloc)) {
        // The caller's stack slot is the parameter's home.
        reset_reference_base(para->initialloc.reference, paraloc.location->reference.base,
                             paraloc.location->reference.offset);
    } else if (by_address) {
        // The slot takes just the pointer, 4 bytes aligned to 4, so no type definition goes with
        // it.
        temp_generator->get_local(list, 4, 4, nullptr, para->initialloc.reference);
    } else {
        temp_generator->get_local(list, para->size(), paraloc.alignment, para->vardef,
                                  para->initialloc.reference);
    }
}

// A try-finally node counts only when it is not marked as an implicit frame. Both hits end the
// descent into that node, while a miss lets the walk go on to its children.
foreachnoderesult find_protected_block(tnode*& node, void*) {
    if (node->nodetype == tryexceptn) return fen_norecurse_true;
    if (node->nodetype == tryfinallyn && !static_cast<ttryfinallynode*>(node)->implicitframe)
        return fen_norecurse_true;
    return fen_false;
}

} // namespace

// An empty tree has no protected block, so null gives false and the walk is not started.
bool has_protected_block(tnode* tree) {
    return tree != nullptr && foreach_node_static(tree, find_protected_block, nullptr);
}

// Gives the static, local and parameter symbols of `table` their homes; the other symbol kinds are
// passed over. It must run before `copy_incoming_parameters`, which reads the `initialloc` set
// here.
void allocate_local_variables(TAsmList& list, TSymtable* table) {
    for_each_symbol(table, [&list](tsym* sym) {
        switch (sym->typ) {
        case staticvarsym: {
            auto* var = static_cast<tstaticvarsym*>(sym);
            // Other static variables live in their data block.
            if (!var->is_regvar_candidate(false)) return;
            allocate_register_candidate(list, var, type_to_cgsize(var->vardef));
            emit_allocation_comment(list, var);
            return;
        }
        case localvarsym: {
            auto* var = static_cast<tlocalvarsym*>(sym);
            const TCgSize size = type_to_cgsize(var->vardef);
            // A local gets its register at once, while a register parameter waits until its value
            // is moved in.
            if (var->is_regvar_candidate(false)) {
                allocate_register_candidate(list, var, size);
            } else {
                reset_location(var->initialloc, LOC_REFERENCE, size);
                temp_generator->get_local_for_def(list, var->size(), var->vardef,
                                                  var->initialloc.reference);
            }
            emit_allocation_comment(list, var);
            return;
        }
        case paravarsym: {
            auto* para = static_cast<tparavarsym*>(sym);
            allocate_parameter(list, para);
            emit_allocation_comment(list, para);
            return;
        }
        case abstractsym:
        case fieldvarsym:
        case typesym:
        case procsym:
        case unitsym:
        case constsym:
        case enumsym:
        case errorsym:
        case syssym:
        case labelsym:
        case absolutevarsym:
        case propertysym:
        case macrosym: return;
        }
    });
}

// `initialloc` must already hold the kind and size; this adds the registers and then copies the
// whole location to `localloc`. A 64-bit integer variable takes two separate 32-bit registers, and
// the FPU and MM kinds take one.
void new_register_variable(TAsmList& list, tabstractnormalvarsym* sym) {
    tlocation& loc = sym->initialloc;
    switch (loc.loc) {
    case LOC_CREGISTER:
        if (is_64bit_size(loc.size)) {
            loc.register64.low = cg().get_int_register(list, OS_32);
            loc.register64.high = cg().get_int_register(list, OS_32);
        } else {
            loc.register_() = cg().get_int_register(list, loc.size);
        }
        break;
    case LOC_CFPUREGISTER: loc.register_() = cg().get_fpu_register(list, loc.size); break;
    case LOC_CMMREGISTER: loc.register_() = cg().get_mm_register(list, loc.size); break;
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_CONSTANT:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
    case LOC_REGISTER:
    case LOC_FPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_MMREGISTER:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: break;
    }
    if (has_goto()) {
        // A goto may reach any point: the register stays live over the whole routine.
        cg().emit_register_sync(list, loc.register64.low);
        if (loc.loc == LOC_CREGISTER && is_64bit_size(loc.size))
            cg().emit_register_sync(list, loc.register64.high);
    }
    // The code at the routine's end reads `localloc`, so it must receive the new registers as
    // well.
    sym->localloc = loc;
}

// Does more than write a comment: the copy to `localloc` at the end happens whatever the switches
// say. For a local in memory it is the step that sets `localloc`, so the call cannot be dropped
// when no assembler comments are wanted.
void emit_allocation_comment(TAsmList& list, tabstractnormalvarsym* sym) {
    const tlocation& loc = sym->initialloc;
    if (current_settings.global_switches.contains(cs_asm_source) && loc.loc == LOC_REFERENCE &&
        loc.reference.symbol == nullptr) {
        // Only the plus sign is added by hand, as `std::to_string` supplies the minus: an offset
        // of 8 prints as "+8" and one of -12 as "-12".
        const int32_t offset = loc.reference.offset;
        list.append(new tai_comment("Var " + sym->real_name() + " located at " +
                                    asm_register_name(loc.reference.base) +
                                    (offset >= 0 ? "+" : "") + std::to_string(offset)));
    }
    sym->localloc = loc;
}

// ---------------------------------------------------------------------------------------------
// Incoming parameters

void reserve_paraloc_register(TAsmList& list, const TCGParaLocation& piece) {
    // Pieces in memory and imaginary registers need no reservation. `release_paraloc_register`
    // applies the same test, so the two calls stay paired for each piece.
    if (is_register_piece(piece.loc) && is_cpu_register(piece.register_))
        cg().alloc_cpu_register(list, piece.register_);
}

void release_paraloc_register(TAsmList& list, const TCGParaLocation& piece) {
    if (is_register_piece(piece.loc) && is_cpu_register(piece.register_))
        cg().dealloc_cpu_register(list, piece.register_);
}

// For a piece in memory the class of `reg` picks the load; for a piece in a register the class of
// the piece picks the move. In the second case `reg` must therefore be of the same class as the
// piece.
void move_paraloc_to_register(TAsmList& list, const TCGParaLocation& piece, TRegister reg) {
    if (piece.loc == LOC_REFERENCE) {
        const treference ref = piece_reference(piece);
        switch (get_register_type(reg)) {
        case R_INTREGISTER: cg().load_ref_to_reg(list, piece.size, piece.size, ref, reg); return;
        case R_FPUREGISTER: cg().load_fpu_ref_to_reg(list, piece.size, ref, reg); return;
        case R_MMREGISTER:
            cg().load_mm_ref_to_reg(list, piece.size, piece.size, ref, reg, empty_mm_shuffle);
            return;
        case R_INVALIDREGISTER:
        case R_MMXREGISTER:
        case R_SPECIALREGISTER:
        case R_ADDRESSREGISTER: break;
        }
        raise_internal_error(2004101012);
    }
    if (piece.loc == LOC_REGISTER)
        cg().move_reg_to_reg(list, piece.size, piece.size, piece.register_, reg);
    else if (piece.loc == LOC_FPUREGISTER)
        cg().move_fpu_reg_to_reg(list, piece.size, piece.register_, reg);
    else if (piece.loc == LOC_MMREGISTER)
        cg().move_mm_reg_to_reg(list, piece.size, piece.size, piece.register_, reg,
                                empty_mm_shuffle);
    else
        raise_internal_error(2002081302);
}

// `size` matters only when the piece is itself in memory. A register piece is stored with its own
// `piece.size`, so a register piece must have a real size.
void move_paraloc_to_memory(TAsmList& list, const TCGParaLocation& piece, const treference& ref,
                            int32_t size) {
    if (piece.loc == LOC_REFERENCE) {
        const treference src = piece_reference(piece);
        // Already in place when the home is the caller's slot.
        if (src.base != ref.base || src.offset != ref.offset) cg().copy_block(list, src, ref, size);
    } else if (piece.loc == LOC_REGISTER) {
        cg().store_reg_to_ref(list, piece.size, piece.size, piece.register_, ref);
    } else if (piece.loc == LOC_FPUREGISTER) {
        cg().store_fpu_reg_to_ref(list, piece.size, piece.register_, ref);
    } else if (piece.loc == LOC_MMREGISTER) {
        cg().store_mm_reg_to_ref(list, piece.size, piece.size, piece.register_, ref,
                                 empty_mm_shuffle);
    } else {
        raise_internal_error(2002081302);
    }
}

namespace {

void copy_parameter_to_memory(TAsmList& list, tparavarsym* para) {
    const TCGPara& paraloc = para->paraloc[calleeside];
    if (param_manager->keep_param_in_call_location(paraloc)) return;
    // A working copy is advanced from piece to piece, so that `initialloc` keeps pointing at the
    // start of the value. For a 12-byte parameter with two `OS_32` register pieces and a piece
    // without a size, the stores go to offsets 0 and 4, and the last 12 - 8 = 4 bytes are copied
    // to offset 8.
    treference ref = para->initialloc.reference;
    int32_t remaining = paraloc.byte_size;
    for (const TCGParaLocation* piece = paraloc.location; piece; piece = piece->next) {
        if (piece->size != OS_NO) {
            const int32_t bytes = cgsize_bytes[piece->size];
            move_paraloc_to_memory(list, *piece, ref, bytes);
            ref.offset += bytes;
            remaining -= bytes;
        } else {
            // A piece without a size is the rest of the value in memory.
            if (piece->next != nullptr || piece->loc != LOC_REFERENCE)
                raise_internal_error(2005013010);
            move_paraloc_to_memory(list, *piece, ref, remaining);
            remaining = 0;
        }
        // Released only after the store, since the register holds the value until then.
        release_paraloc_register(list, *piece);
    }
}

// Brings a 64-bit ordinal into two 32-bit registers. It arrives either in one memory piece that is
// loaded as a whole, or in two pieces of which the first must be an integer register; a single
// register piece is an internal error.
void copy_parameter_to_register_pair(TAsmList& list, tparavarsym* para) {
    const TCGParaLocation* first = para->paraloc[calleeside].location;
    if (first->loc == LOC_REFERENCE) {
        new_register_variable(list, para);
        code_generator_64->load_ref_to_reg64(list, piece_reference(*first),
                                             para->initialloc.register64);
        release_paraloc_register(list, *first);
        return;
    }
    if (first->loc != LOC_REGISTER) raise_internal_error(2005101501);
    const TCGParaLocation* second = first->next;
    if (second == nullptr) raise_internal_error(200410104);
    // Ending the reservation before the variable's registers are requested keeps the two from
    // overlapping, so the allocator may use the same register for both. The second piece stays
    // reserved across the first move, which keeps that move from overwriting it before it is read.
    release_paraloc_register(list, *first);
    new_register_variable(list, para);
    const tregister64 pair = para->initialloc.register64;
    // The first piece carries the low word on a little-endian target and the high word on a
    // big-endian one.
    const bool big = big_endian_target();
    move_paraloc_to_register(list, *first, big ? pair.high : pair.low);
    release_paraloc_register(list, *second);
    move_paraloc_to_register(list, *second, big ? pair.low : pair.high);
}

void copy_parameter_to_fpu_register(TAsmList& list, tparavarsym* para) {
    // Pieces may be integer registers (soft-float conventions): they meet in memory first.
    const int32_t bytes = cgsize_bytes[para->initialloc.size];
    // `temp` keeps the start of the value for the final load, while `ref` moves on with each
    // piece. A double arriving in two `OS_32` pieces is stored at offsets 0 and 4 and then loaded
    // as one 8-byte value.
    treference temp;
    temp_generator->get_temp(list, bytes, tt_normal, temp);
    treference ref = temp;
    for (const TCGParaLocation* piece = para->paraloc[calleeside].location; piece;
         piece = piece->next) {
        release_paraloc_register(list, *piece);
        // A piece without a size stands for the whole value.
        const int32_t piece_bytes = piece->size != OS_NO ? cgsize_bytes[piece->size] : bytes;
        move_paraloc_to_memory(list, *piece, ref, piece_bytes);
        ref.offset += piece_bytes;
    }
    new_register_variable(list, para);
    cg().load_fpu_ref_to_reg(list, para->initialloc.size, temp, para->initialloc.register_());
    // The temp can go as soon as the load is emitted, because the value then lives in the
    // variable's register.
    temp_generator->unget_temp(list, temp);
}

// Chooses the move by the home that `allocate_parameter` picked. Having no location at all is an
// internal error, whereas `LOC_VOID` means there is no value to move.
void copy_one_parameter(TAsmList& list, tparavarsym* para) {
    const TCGPara& paraloc = para->paraloc[calleeside];
    const TCGParaLocation* first = paraloc.location;
    if (first == nullptr) raise_internal_error(200408203);
    if (first->loc == LOC_VOID) return;
    const TCGLoc home = para->initialloc.loc;
    if (home == LOC_REFERENCE) {
        copy_parameter_to_memory(list, para);
    } else if (home == LOC_CREGISTER && is_64bit_size(paraloc.size) &&
               (is_64bit_or_currency_type(para->vardef) ||
                is_boolean_type(para->vardef))) {
        // A 64-bit Boolean is a 64-bit ordinal too: it lives in a register pair.
        copy_parameter_to_register_pair(list, para);
    } else if (home == LOC_CREGISTER || home == LOC_CMMREGISTER) {
        // One integer register can take only one piece. With a second piece part of the value
        // would be lost, hence the internal error.
        if (home == LOC_CREGISTER && first->next != nullptr) raise_internal_error(200410105);
        release_paraloc_register(list, *first);
        new_register_variable(list, para);
        move_paraloc_to_register(list, *first, para->initialloc.register_());
    } else if (home == LOC_CFPUREGISTER) {
        copy_parameter_to_fpu_register(list, para);
    }
}

} // namespace

// Works in three passes: reserve the incoming registers, move each parameter to its home, then
// copy the values that were passed by address. Assembler routines are left out, matching
// `allocate_parameter`, which leaves their parameters where the caller put them.
void copy_incoming_parameters(TAsmList& list) {
    tprocdef* pd = current_procdef();
    if (pd->procoptions.contains(po_assembler) || !pd->paras) return;
    // Every incoming register is reserved before any is moved, so that no move's temporary
    // takes a register another parameter still arrives in.
    for (int32_t i = 0; i < pd->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
        for (const TCGParaLocation* piece = para->paraloc[calleeside].location; piece;
             piece = piece->next)
            reserve_paraloc_register(list, *piece);
    }
    for (int32_t i = 0; i < pd->paras->count(); ++i)
        copy_one_parameter(list, static_cast<tparavarsym*>(pd->paras->get(i)));
    // This pass has to come last: it reads addresses, and for open arrays the high bound, from the
    // homes that the loop above has just filled.
    for_each_symbol(pd->parast, [&list](tsym* sym) { copy_value_parameter(sym, list); });
}

// Gives the routine its own copy of a value parameter that was passed by address, so that writes
// to it do not reach the caller's data. Parameters of other kinds are left untouched.
void copy_value_parameter(tsym* sym, TAsmList& list) {
    if (sym->typ != paravarsym) return;
    auto* para = static_cast<tparavarsym*>(sym);
    tprocdef* pd = current_procdef();
    const tproccalloption cc = pd->proccalloption;
    if (para->varspez != vs_value ||
        !param_manager->push_address_param(para->varspez, para->vardef, cc))
        return;
    treference source;
    // The home holds a pointer to the data, not the data, which is what the last argument says.
    location_to_reference(list, para->initialloc, source, true);
    tdef* def = para->vardef;
    if (is_open_array_type(def) || is_array_of_const_type(def)) {
        // The C conventions pass no high bound: such arrays are used in place.
        if (cc == pocall_cdecl || cc == pocall_cppdecl) return;
        auto* high = dynamic_cast<tparavarsym*>(find_high_param_symbol(para));
        if (high == nullptr) raise_internal_error(200306061);
        auto* array = static_cast<tarraydef*>(def);
        if (array->is_bitpacked()) raise_internal_error(2006080401);
        // The length of an open array is known only at run time, through its high bound, so no
        // fixed slot can be set aside. The address of the copy replaces the caller's address in
        // the parameter's home, and the body goes on reading through a pointer as before.
        const TRegister copy = cg().get_address_register(list);
        cg().copy_value_open_array(list, source, high->initialloc, array->element_size(), copy);
        cg().store_reg_to_loc(list, OS_32, copy, para->initialloc);
        return;
    }
    const int32_t size = para->size();
    tlocation local;
    // Only sizes from 0 to 8 are looked up in the table; a 12-byte record, or a negative size,
    // gets `OS_NO`.
    reset_location(local, LOC_REFERENCE,
                   size >= 0 && size <= 8 ? bytes_to_cgsize[size] : OS_NO);
    temp_generator->get_local_for_def(list, size, def, local.reference);
    if (is_shortstring_type(def)) {
        // One byte of a short string holds its length, so a type of 21 bytes allows 20 characters.
        // The clamp keeps the value within 0 to 255 before it is narrowed to a byte.
        cg().copy_shortstring(list, source, local.reference,
                              static_cast<uint8_t>(std::clamp(size - 1, 0, 255)));
        // The string copy is recorded as a call, so the flag is set even for a routine whose
        // source contains none.
        current_procinfo->flags.include(pi_do_call);
    } else {
        cg().copy_block(list, source, local.reference, size);
    }
    if (para->localloc.loc == LOC_REFERENCE) temp_generator->unget_local(list, para->localloc.reference);
    // From here on the home is the value itself and no longer a pointer to it. Both locations must
    // change: `release_frame_locals` frees the copy through `localloc`.
    para->localloc = local;
    para->initialloc = local;
}

// ---------------------------------------------------------------------------------------------
// Routine end

void release_frame_locals(TAsmList& list, TSymtable* table) {
    for_each_symbol(table, [&list](tsym* sym) {
        if (sym->typ != staticvarsym && sym->typ != localvarsym && sym->typ != paravarsym) return;
        auto* var = static_cast<tabstractnormalvarsym*>(sym);
        const tlocation& loc = var->localloc;
        if (loc.loc == LOC_REFERENCE) {
            // Static variables own no frame slot, and a parameter may still live in the caller's
            // slot. The `is_temp` test keeps such memory from being handed back to the temp
            // generator.
            if (sym->typ != staticvarsym && temp_generator->is_temp(loc.reference))
                temp_generator->unget_local(list, loc.reference);
        } else if (has_goto() && (loc.loc == LOC_CREGISTER || loc.loc == LOC_CFPUREGISTER ||
                                  loc.loc == LOC_CMMREGISTER)) {
            // Counterpart of the marker in `new_register_variable`: the pair, one at each end,
            // keeps the register live over the whole routine when a goto is present.
            cg().emit_register_sync(list, loc.register64.low);
            if (loc.loc == LOC_CREGISTER && is_64bit_or_currency_type(var->vardef))
                cg().emit_register_sync(list, loc.register64.high);
        }
    });
}

void colour_register_variables(TSymtable* table) {
    for_each_symbol(table, [](tsym* sym) {
        // The main program's variables are static ones that may live in registers too.
        if (sym->typ != staticvarsym && sym->typ != localvarsym && sym->typ != paravarsym) return;
        tlocation& loc = static_cast<tabstractnormalvarsym*>(sym)->localloc;
        if (!is_int_register_loc(loc.loc) && !is_fpu_register_loc(loc.loc) &&
            !is_mm_register_loc(loc.loc))
            return;
        cg().register_colour(loc.register64.low);
        // A high half of 0 means that the location has just one register.
        if (loc.register64.high != 0) cg().register_colour(loc.register64.high);
    });
}

namespace {

// A constructor returns its `self` parameter, other routines their result symbol. The cast gives
// null for a missing symbol or one of another kind, and a variable without references is dropped
// too; in these cases `load_function_result` emits nothing.
tabstractnormalvarsym* result_variable(tprocdef* pd) {
    tsym* sym = pd->proctypeoption == potype_constructor
                    ? static_cast<tsym*>(pd->parast->find("self"))
                    : pd->funcretsym;
    auto* var = dynamic_cast<tabstractnormalvarsym*>(sym);
    if (var == nullptr || var->refs < 1) return nullptr;
    return var;
}

void mark_result_register(TAsmList& list, TRegister reg) {
    if (is_cpu_register(reg)) cg().alloc_cpu_register(list, reg);
}

// `word` 0 is the low half and 1 the high half of a 64-bit value. `error` is the internal error to
// raise when the source is neither in memory nor in a register pair, so that each call can be told
// apart.
void load_result_word(TAsmList& list, const tlocation& source, int32_t word, TRegister reg,
                      int32_t error) {
    if (is_reference_loc(source.loc)) {
        treference ref = source.reference;
        const bool high_first = big_endian_target();
        // On a little-endian target word 1 is read at offset 4 and word 0 at offset 0; on a
        // big-endian one the comparison flips, and word 0 is read at offset 4.
        if ((word == 1) != high_first) ref.offset += 4;
        cg().load_ref_to_reg(list, OS_32, OS_32, ref, reg);
    } else if (source.loc == LOC_CREGISTER) {
        cg().move_reg_to_reg(list, OS_32, OS_32,
                             word == 0 ? source.register64.low : source.register64.high, reg);
    } else {
        raise_internal_error(error);
    }
}

} // namespace

// Moves the result variable from its `localloc` to where the calling convention expects it. A
// result that is void, has no location or is returned in memory needs no move here.
void load_function_result(TAsmList& list) {
    tprocdef* pd = current_procdef();
    tlocation& result = pd->funcretloc[calleeside];
    if (result.loc == LOC_VOID) return;
    tabstractnormalvarsym* var = result_variable(pd);
    if (var == nullptr) return;
    const tlocation& source = var->localloc;
    if (result.loc == LOC_INVALID || result.loc == LOC_REFERENCE) return;
    if (result.loc == LOC_REGISTER && is_64bit_size(result.size)) {
        // The low register is marked as taken before the high word is loaded, so that it stays
        // occupied while that load is emitted.
        mark_result_register(list, result.register64.low);
        load_result_word(list, source, 0, result.register64.low, 200409203);
        mark_result_register(list, result.register64.high);
        load_result_word(list, source, 1, result.register64.high, 200409204);
    } else if (result.loc == LOC_REGISTER) {
        // A result returned through a hidden parameter leaves its address in the register.
        const bool via_param = param_manager->returns_in_param(pd->returndef, pd->proccalloption);
        // `result` refers to the procedure definition's own `funcretloc`, so the resized register
        // is stored there and stays in effect after this call.
        result.register_() = cg().resize_register(list, result.register_(), result.size);
        mark_result_register(list, result.register_());
        cg().load_loc_to_reg(list, via_param ? OS_32 : source.size, source, result.register_());
    } else if (result.loc == LOC_FPUREGISTER) {
        mark_result_register(list, result.register_());
        // `force_location_into_fpu_register` rewrites the location it is given. Working on a copy
        // leaves the variable's `localloc` as it was.
        tlocation value = source;
        if (is_mm_register_loc(value.loc)) force_location_into_fpu_register(list, value, false);
        cg().load_loc_to_fpu_reg(list, value, result.register_());
    } else if (result.loc == LOC_MMREGISTER) {
        mark_result_register(list, result.register_());
        cg().load_mm_loc_to_reg(list, source.size, source, result.register_(), empty_mm_shuffle);
    } else {
        raise_internal_error(200405025);
    }
}

// ---------------------------------------------------------------------------------------------
// Global and static variables

void allocate_static_variable(tstaticvarsym* sym) {
    if (!current_asmdata) return;
    const tfileposinfo saved_pos = current_filepos;
    // The position is switched to the variable's declaration while its data is built, and has to
    // be restored before returning.
    current_filepos = sym->fileinfo;
    int32_t size = sym->size();
    const bool threadvar = sym->varoptions.contains(vo_is_thread_var);
    TAsmSectiontype sectype = sec_bss;
    TAsmList* list = current_asmdata->asm_lists[al_globals].get();
    if (target_info.flags.contains(tf_section_threadvars)) {
        if (threadvar) {
            sectype = sec_threadvar;
            list = current_asmdata->asm_lists[al_threadvars].get();
        }
    } else if (threadvar) {
        // Without thread-variable sections the run time finds each thread's copy through a
        // word in front of the variable.
        size += 4;
    }
    // Computed after the extra word was added: an 8-byte thread variable without thread-variable
    // sections takes 12 bytes, and its alignment follows from 12.
    const int32_t alignment = variable_alignment_for_size(size_to_alignment(size));
    const std::string name = sym->mangled_name();
    maybe_new_object_piece(*list);
    new_section(*list, sectype, lower_string(name), alignment);
    const bool routine_inline =
        current_procinfo && current_procinfo->procdef &&
        current_procinfo->procdef->procoptions.contains(po_inline);
    // The symbol may stay local only if no other object file can need it. A global symbol table,
    // smart linking, a library, an inline routine, whose body may be expanded elsewhere, or a
    // public variable each force a global symbol.
    const bool local = sym->owner != nullptr && sym->owner->table_type != globalsymtable &&
                       !create_smartlink_output() && !current_module->is_library &&
                       !routine_inline && !sym->varoptions.contains(vo_is_public);
    list->append(local ? tai_datablock::create_local(name, size)
                       : tai_datablock::create_global(name, size));
    current_filepos = saved_pos;
}

} // namespace kqc
