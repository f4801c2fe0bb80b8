// Code generators of the structural nodes.
#include "codegen/ncgbas.h"

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cgobj.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

namespace {

/// Generates each statement of the chain from `first`; the last statement's location, or
/// `LOC_VOID` for an empty chain.
void generate_statement_chain(tstatementnode* first, tlocation& last) {
    reset_location(last, LOC_VOID, OS_NO);
    for (tstatementnode* s = first; s != nullptr; s = s->next()) {
        // Walked here rather than through the recursion, so long lists do not nest.
        if (s->left != nullptr) {
            generate_node_code(s->left);
            copy_location(s->location, s->left->location);
        } else {
            reset_location(s->location, LOC_VOID, OS_NO);
        }
        // Copied on each round, so the last statement decides even when it has none of its own: a
        // chain whose final node has a null `left` ends as `LOC_VOID`, whatever the node before it
        // produced.
        copy_location(last, s->location);
    }
}

/// A local label gets its alternative copy for a block that is copied into an inline routine.
void use_alt_symbol(TAsmSymbol*& sym) {
    // Global symbols, and local symbols that are not labels, mean the same thing in each copy and
    // keep their identity. A null symbol is accepted, so callers can pass optional fields
    // unchecked.
    if (sym == nullptr || sym->bind != AB_LOCAL || dynamic_cast<TAsmLabel*>(sym) == nullptr)
        return;
    // The alternative is made on first use and remembered in the symbol, so a label and the jumps
    // to it meet at the same new label, whichever of them is copied first. `reset_alt_symbols` in
    // `tcgasmnode::generate_code` ends that pairing.
    if (sym->altsymbol == nullptr) current_asmdata->make_alt_symbol(sym);
    sym = sym->altsymbol;
    sym->inc_refs();
}

/// Resolves a local-variable operand of an inline assembler instruction against the variable's
/// current location.
void rename_asm_operand(tai_cpu_abstract& instr, int32_t i) {
    if (instr.oper[i].typ != top_local) return;
    // Taken by value because `clear_op` ends the operand's record, while its fields are still read
    // below.
    const tlocaloper local = *instr.oper[i].localoper;
    instr.clear_op(i);
    auto* var = dynamic_cast<tabstractnormalvarsym*>(local.localsym);
    const tlocation* loc = var != nullptr ? &var->localloc : nullptr;
    treference ref;
    if (loc != nullptr && loc->loc == LOC_REFERENCE) {
        if (local.localgetoffset) {
            // The operand asks for the variable's offset, not its content. With the variable at
            // offset 8 and `localsymofs` 4 the operand becomes the constant 12; with an index
            // register it becomes a memory reference at that register plus 12.
            const int32_t offset = loc->reference.offset + local.localsymofs;
            if (local.localindexreg == 0) {
                instr.load_const(i, offset);
                return;
            }
            reset_reference_base(ref, local.localindexreg, offset);
        } else {
            // An ordinary access keeps the variable's own base register and adds the operand's
            // displacement: a variable at offset -16 with `localsymofs` 4 is addressed at base
            // -12. The operand's register, if there is one, serves as the index.
            reset_reference_base(ref, loc->reference.base,
                                 loc->reference.offset + local.localsymofs);
            ref.index = local.localindexreg;
        }
        ref.scale_factor = local.localscale;
        instr.load_ref(i, ref);
        return;
    }
    // A register variable has no offset, so an operand with `localgetoffset` does not enter here
    // and ends at the error message.
    if (loc != nullptr && is_int_register_loc(loc->loc) && !local.localgetoffset) {
        // A forced reference or a displacement means that the variable's value is used as an
        // address: the register becomes the base of a memory operand. Otherwise the operand is the
        // register itself.
        if (local.localforceref || local.localsymofs != 0) {
            reset_reference_base(ref, loc->register_(), local.localsymofs);
            ref.index = local.localindexreg;
            ref.scale_factor = local.localscale;
            instr.load_ref(i, ref);
        } else {
            instr.load_reg(i, loc->register_());
        }
        return;
    }
    // The record is gone and no operand could be made from it: an error stops the output
    // before this instruction is written.
    emit_message(msgid::asmr_e_invalidreferencesyntax);
}

void rename_instruction_operands(tai_cpu_abstract& instr) {
    for (int32_t i = 0; i < instr.ops; ++i)
        if (instr.has_oper(i)) rename_asm_operand(instr, i);
}

/// A copy of an inline routine's block refers to the alternative copies of its local labels.
void give_alt_symbols(tai& copy) {
    if (copy.typ == ait_label) {
        auto& label = static_cast<tai_label&>(copy);
        // `use_alt_symbol` replaces a `TAsmSymbol*` through a reference, so the typed field goes
        // through a local variable. The cast back relies on the alternative of a label being a
        // label too.
        TAsmSymbol* sym = label.labsym;
        use_alt_symbol(sym);
        label.labsym = static_cast<TAsmLabel*>(sym);
    } else if (copy.typ == ait_const) {
        auto& c = static_cast<tai_const&>(copy);
        use_alt_symbol(c.sym);
        use_alt_symbol(c.endsym);
    } else if (copy.typ == ait_instruction) {
        auto& instr = static_cast<tai_cpu_abstract&>(copy);
        // Done before the loop, so that the loop sees the final operand kinds, including the
        // references made from local variables.
        rename_instruction_operands(instr);
        for (int32_t i = 0; i < instr.ops; ++i)
            if (instr.has_oper(i) && instr.oper[i].typ == top_ref) {
                use_alt_symbol(instr.oper[i].ref->symbol);
                use_alt_symbol(instr.oper[i].ref->relative_symbol);
            }
    }
}

} // namespace

void tcgnothingnode::generate_code() {
    reset_location(location, LOC_VOID, OS_NO);
}

void tcgstatementnode::generate_code() {
    // The chain starts at this node, so the loop itself sets this node's location; the chain's
    // final location is not needed here.
    tlocation last;
    generate_statement_chain(this, last);
}

void tcgblocknode::generate_code() {
    TAsmLabel* saved_exit = nullptr;
    const bool own_exit = flags.contains(nf_block_with_exit);
    if (own_exit) {
        saved_exit = current_procinfo->exit_label;
        // While the chain is generated, whatever jumps to the routine's exit label leaves just
        // this block. The old label is kept in a local variable, so blocks with exits can nest.
        current_procinfo->exit_label = current_asmdata->new_jump_label();
    }
    generate_statement_chain(static_cast<tstatementnode*>(left), location);
    if (own_exit) {
        code_generator->place_label(code_list(), current_procinfo->exit_label);
        current_procinfo->exit_label = saved_exit;
    }
}

void tcgasmnode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_VOID, OS_NO);
    if (flags.contains(nf_get_asm_position)) {
        list.append(new tai_marker(mark_Position));
        // The list's last item is the marker just appended; later code can use it as a position in
        // the list.
        currenttai = static_cast<tai*>(list.last());
        return;
    }
    code_generator->alloc_cpu_registers(list, R_INTREGISTER, used_regs_int);
    if (p_asm != nullptr) {
        if (current_procinfo->procdef->procoptions.contains(po_inline)) {
            // Each copy of an inline routine needs labels of its own.
            for (auto* p = p_asm->first(); p != nullptr; p = p->next) {
                auto* item = static_cast<tai*>(p);
                if (item->typ == ait_marker) {
                    const TAsmMarker kind = static_cast<tai_marker*>(item)->kind;
                    if (kind == mark_AsmBlockStart || kind == mark_AsmBlockEnd) continue;
                }
                // Cloning leaves `p_asm` as it was, with its `top_local` operands unresolved, so
                // the next copy can resolve them against its own variables' locations.
                auto* copy = static_cast<tai*>(item->clone());
                give_alt_symbols(*copy);
                list.append(copy);
            }
            // Forgets the alternatives of this copy. Otherwise the next copy would find them still
            // set and define the same labels a second time.
            current_asmdata->reset_alt_symbols();
        } else {
            // The block is used once here, so its operands are resolved in place and its labels
            // keep their names.
            for (auto* p = p_asm->first(); p != nullptr; p = p->next) {
                auto* item = static_cast<tai*>(p);
                if (item->typ == ait_instruction)
                    rename_instruction_operands(*static_cast<tai_cpu_abstract*>(item));
            }
            list.append_list(*p_asm);
        }
    }
    code_generator->dealloc_cpu_registers(list, R_INTREGISTER, used_regs_int);
}

void tcgtempcreatenode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_VOID, OS_NO);
    ttempinfo& temp = *tempinfo;
    if (temp.valid) raise_internal_error(200108222);
    tdef* def = temp.temptypedef;
    const TCgSize size = type_to_cgsize(def);
    const bool persistent = temp.temptype == tt_persistent;
    // Tested before `may_be_in_reg`: a managed type gets memory even when a register would be
    // allowed, because finalising works on a reference.
    if (def->needs_init_table()) {
        reset_location(temp.location, LOC_REFERENCE, size);
        temp_generator->get_typed_temp(list, def, temp.temptype, temp.location.reference);
        // Managed typed temps are initialised at routine entry, so this one holds a valid
        // value, perhaps one left from an earlier use.
        code_generator->finalize_managed(list, def, temp.location.reference);
    } else if (temp.may_be_in_reg) {
        // A persistent temp gets the `LOC_C...` register kinds. `tcgtemprefnode` ends a plain
        // register temp at its first read, so the plain kinds would not last for several readers.
        if (is_float_type(def)) {
            reset_location(temp.location, persistent ? LOC_CFPUREGISTER : LOC_FPUREGISTER, size);
            temp.location.register_() = code_generator->get_fpu_register(list, size);
        } else {
            reset_location(temp.location, persistent ? LOC_CREGISTER : LOC_REGISTER, size);
            // A 64-bit value takes two separate 32-bit registers, which need not be neighbours.
            if (is_64bit_size(size)) {
                temp.location.register64.low = code_generator->get_int_register(list, OS_32);
                temp.location.register64.high = code_generator->get_int_register(list, OS_32);
            } else {
                temp.location.register_() = code_generator->get_int_register(list, size);
            }
        }
    } else {
        reset_location(temp.location, LOC_REFERENCE, size);
        // `this->size` is the node's own field; the bare name `size` is the local `TCgSize`, which
        // hides it.
        temp_generator->get_temp(list, this->size, temp.temptype, temp.location.reference);
    }
    temp.valid = true;
}

void tcgtemprefnode::generate_code() {
    ttempinfo& temp = *tempinfo;
    if (!temp.valid) raise_internal_error(200108231);
    // A copy, so that the offset below changes this reference and not the shared descriptor: with
    // the temp at -24 and a node offset of 4 this node reads -20, and the next node starts from
    // -24 again.
    copy_location(location, temp.location);
    if (is_reference_loc(location.loc)) location.reference.offset += offset;
    // A plain register temp carries one value from its producer to its one reader.
    if (location.loc == LOC_REGISTER || location.loc == LOC_FPUREGISTER ||
        location.loc == LOC_MMREGISTER)
        temp.valid = false;
}

void tcgtempdeletenode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_VOID, OS_NO);
    ttempinfo& temp = *tempinfo;
    tlocation& loc = temp.location;
    switch (loc.loc) {
    case LOC_REFERENCE:
        // The temp stays valid in this case, since a later `tcgtemprefnode` still has to read it.
        if (release_to_normal) {
            temp_generator->change_temp_type(list, loc.reference, tt_normal);
        } else {
            temp_generator->unget_temp(list, loc.reference);
            temp.valid = false;
        }
        return;
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
        if (!current_settings.optimizer_switches.contains(cs_opt_regvar) ||
            current_procinfo->flags.contains(pi_has_goto)) {
            // A 64-bit temp lives in two registers, and the high one needs a sync of its own.
            if (is_int_register_loc(loc.loc) && is_64bit_size(loc.size))
                code_generator->emit_register_sync(list, loc.register64.high);
            code_generator->emit_register_sync(list, loc.register_());
        }
        if (release_to_normal) {
            // Without the `C` the temp counts as a plain register, so the next `tcgtemprefnode`
            // that reads it also ends it.
            if (loc.loc == LOC_CREGISTER) loc.loc = LOC_REGISTER;
            if (loc.loc == LOC_CFPUREGISTER) loc.loc = LOC_FPUREGISTER;
            if (loc.loc == LOC_CMMREGISTER) loc.loc = LOC_MMREGISTER;
        } else {
            temp.valid = false;
        }
        return;
    // The remaining kinds are listed rather than caught by a default, so a compiler can warn when
    // a new kind is added. They leave the switch and raise the internal error after it.
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_CONSTANT:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_CREFERENCE:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
        break;
    }
    raise_internal_error(200507161);
}

void ncgbas_init() {
    nothingnode_class = &node_class_of<tcgnothingnode>;
    asmnode_class = &node_class_of<tcgasmnode>;
    statementnode_class = &node_class_of<tcgstatementnode>;
    blocknode_class = &node_class_of<tcgblocknode>;
    tempcreatenode_class = &node_class_of<tcgtempcreatenode>;
    temprefnode_class = &node_class_of<tcgtemprefnode>;
    tempdeletenode_class = &node_class_of<tcgtempdeletenode>;
}

} // namespace kqc
