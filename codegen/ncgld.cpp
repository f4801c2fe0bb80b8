// Code generators of loads, assignments, array constructors and RTTI references.
#include "codegen/ncgld.h"

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgflw.h"
#include "codegen/ncgutil.h"
#include "codegen/paramgr.h"
#include "codegen/parabase.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/rttiwrite.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "symbols/defutil.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

namespace {

/// The integer result register of the calling convention.
constexpr TRegister result_register = make_register(R_INTREGISTER, R_SUBNONE, 0);

/// The address of a thread variable when the target has no thread-variable sections: through
/// the run-time relocation routine when one is installed, else the variable's own slot after
/// its 4-byte index.
void load_threadvar_address(TAsmList& list, const std::string& name, treference& ref) {
    // Both branches end with the variable's address in one register, so the caller gets the same
    // kind of reference whichever branch runs. The test is made at run time in the generated code,
    // because the compiler cannot know whether a relocation routine will be installed.
    TAsmLabel* relocated = current_asmdata->new_jump_label();
    TAsmLabel* no_relocate = current_asmdata->new_jump_label();
    const TRegister hook = code_generator->get_address_register(list);
    treference hook_ref;
    reset_reference_symbol(hook_ref, current_asmdata->ref_asm_symbol(rtlname::threadvar_relocate),
                           0);
    // This loads the contents of the hook variable, not its address. The result is the routine to
    // call, or zero when none is installed, and zero takes the branch to `no_relocate`.
    code_generator->load_ref_to_reg(list, OS_32, OS_32, hook_ref, hook);
    code_generator->compare_const_reg_and_jump(list, OS_32, OC_EQ, 0, hook, no_relocate);
    TCGPara para;
    param_manager->helper_param_location(pocall_stdcall, 1, para);
    treference var;
    reset_reference_symbol(var, current_asmdata->ref_asm_symbol(name), 0);
    param_manager->alloc_param_registers(list, para);
    // The word at offset 0 of the variable, its index, is what the routine receives, passed by
    // value as its single 32-bit parameter.
    code_generator->pass_ref_as_param(list, OS_32, var, para);
    // The parameter's registers are given back before the volatile set is claimed, since a
    // parameter register can belong to that set and would otherwise be claimed twice.
    param_manager->dealloc_param_registers(list, para);
    code_generator->alloc_volatile_registers(list);
    code_generator->call_via_register(list, hook);
    code_generator->dealloc_volatile_registers(list);
    const TRegister address = code_generator->get_address_register(list);
    code_generator->alloc_cpu_register(list, result_register);
    code_generator->dealloc_cpu_register(list, result_register);
    // The returned address is copied out of the fixed result register at once, because that
    // register has just been released and later code may reuse it.
    code_generator->move_reg_to_reg(list, OS_32, OS_32, result_register, address);
    code_generator->jump_to_label(list, relocated);
    code_generator->place_label(list, no_relocate);
    treference slot;
    // With no relocation routine the data sits directly behind the index: for a variable at symbol
    // `name`, the index is at name+0 and the value at name+4.
    reset_reference_symbol(slot, current_asmdata->ref_asm_symbol(name), 4);
    code_generator->load_address_to_reg(list, slot, address);
    code_generator->place_label(list, relocated);
    reset_reference_base(ref, address, 0);
}

/// The array-of-const tag of an element type, or -1 for a type without one.
int32_t varrec_tag(tdef* def) {
    switch (def->typ) {
    case pointerdef:
        // The two character pointer types are tested before the general answer, because they are
        // pointerdefs too and would otherwise get tag 5 like any other pointer.
        if (is_pchar_type(def)) return 6;
        if (is_pwidechar_type(def)) return 10;
        return 5;
    case procvardef:
        return 5;
    case orddef:
    case enumdef:
        if (def->typ == orddef) {
            // The cast to torddef is valid only for an orddef. An enumdef shares this case but has
            // no ordtype, so it goes straight to the tests below.
            const tordtype ot = static_cast<torddef*>(def)->ordtype;
            if (ot == s64bit) return 16;
            if (ot == u64bit) return 17;
            if (ot == scurrency) return 12;
        }
        if (is_boolean_type(def)) return 1;
        if (is_widechar_type(def)) return 9;
        if (is_char_type(def)) return 2;
        // An ordinal that passes none of the tests above gets the plain integer tag. This covers
        // an ordinary enumeration as well as the integer types of up to 32 bits.
        return 0;
    case stringdef:
        if (is_shortstring_type(def)) return 4;
        if (is_ansistring_type(def)) return 11;
        if (is_widestring_type(def)) return 15;
        // A string kind other than the three above has no tag. The -1 makes the array constructor
        // stop with an internal error instead of storing a wrong tag.
        return -1;
    case objectdef:
        if (is_interface_type(def)) return 14;
        if (is_class_type(def)) return 7;
        raise_internal_error(200505171);
    case floatdef:
        // Currency gets tag 12 here and in the ordinal case above, so the tag does not depend on
        // whether the target represents currency as a float or as an integer.
        return is_currency_type(def) ? 12 : 3;
    case classrefdef:
        return 8;
    case variantdef:
        return 13;
    case abstractdef:
    case arraydef:
    case recorddef:
    case setdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case undefineddef:
        break;
    }
    return -1;
}

/// Tags whose element is stored by address, not by value.
bool varrec_by_address(int32_t tag) {
    // An element's value field is only 4 bytes wide, so floats, short strings, currency, variants
    // and 64-bit integers cannot be stored in it. The field receives their address, and the memory
    // behind it must stay valid as long as the array is used.
    return tag == 3 || tag == 4 || tag == 12 || tag == 13 || tag == 16 || tag == 17;
}

} // namespace

// ---- Loads ------------------------------------------------------------------------------------

void tcgloadnode::generate_code() {
    TAsmList& list = code_list();
    // A variable of this routine takes its whole location from its symbol.
    const bool own_variable =
        left == nullptr && (symbol->typ == localvarsym || symbol->typ == paravarsym);
    // The location starts as an empty reference, so most loaders below only fill in a base, a
    // symbol or an offset. Those that need another kind of location reset it again themselves.
    if (!own_variable) reset_location(location, LOC_REFERENCE, type_to_cgsize(resultdef));
    tabstractvarsym* var = nullptr;
    switch (symbol->typ) {
    case staticvarsym:
        var = static_cast<tstaticvarsym*>(symbol);
        load_static_variable(list);
        break;
    case localvarsym:
    case paravarsym:
        var = static_cast<tabstractnormalvarsym*>(symbol);
        load_local_variable(list);
        break;
    case procsym:
        // A procsym can stand for several overloads, so the node must already name the chosen one
        // in `procdef`. A non-null `left` is the instance of a method pointer; without it only the
        // routine's address is wanted.
        if (procdef == nullptr) raise_internal_error(200312011);
        if (left != nullptr)
            load_method_pointer(list);
        else
            load_routine_address(list);
        break;
    case constsym: load_resource_string(); break;
    case labelsym: {
        // The symbol's `code` is the label node itself, and the reference takes that node's
        // assembler label, so loading the label symbol refers to the place where the label is
        // emitted.
        auto* ls = static_cast<tlabelsym*>(symbol);
        location.reference.symbol = label_node_asm_label(static_cast<tlabelnode*>(ls->code));
        break;
    }
    case absolutevarsym: load_absolute_variable(); break;
    case abstractsym:
    case fieldvarsym:
    case typesym:
    case unitsym:
    case enumsym:
    case errorsym:
    case syssym:
    case propertysym:
    case macrosym:
        raise_internal_error(200510032);
    }
    // A const variable in memory becomes a read-only reference. This comes after the loaders
    // because they decide the kind of location, and a variable held in a register keeps its
    // register location.
    if (var != nullptr && var->varspez == vs_const && location.loc == LOC_REFERENCE)
        location.loc = LOC_CREFERENCE;
}

// The cases are tried from the most indirect to the plainest, and the first that fits wins: a
// register from the target's indirect symbol access, a DLL pointer, the thread-variable routine, a
// location already assigned to the symbol, and last the symbol's own address.
void tcgloadnode::load_static_variable(TAsmList& list) {
    auto* gvs = static_cast<tstaticvarsym*>(symbol);
    const std::string name = gvs->mangled_name();
    const bool dll = gvs->varoptions.contains(vo_is_dll_var);
    if (gvs->varoptions.contains(vo_is_external) || dll) {
        const TRegister indirect = code_generator->get_indirect_symbol_register(list, name);
        // Register 0 means that the target gave no indirect access for this name, and the cases
        // below decide. Otherwise the register alone addresses the variable and the reference
        // needs no symbol.
        if (indirect != 0) {
            location.reference.base = indirect;
            return;
        }
    }
    if (dll) {
        // For a DLL variable the symbol names a word holding the variable's address, not the
        // variable. One load fetches that address, which then becomes the base of the reference.
        const TRegister reg = code_generator->get_address_register(list);
        treference pointer;
        reset_reference_symbol(pointer, current_asmdata->ref_asm_symbol(name), 0);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, pointer, reg);
        reset_reference_base(location.reference, reg, 0);
    } else if (gvs->varoptions.contains(vo_is_thread_var) &&
               !target_info.flags.contains(tf_section_threadvars)) {
        // This is reached only on targets without thread-variable sections. Where the target has
        // them, a thread variable goes on to the cases below like any other static variable.
        load_threadvar_address(list, name, location.reference);
    } else if (gvs->localloc.loc != LOC_INVALID) {
        // The whole location is replaced, including its kind, so the result need not be a memory
        // reference after this.
        copy_location(location, gvs->localloc);
    } else {
        location.reference.symbol = current_asmdata->ref_asm_symbol(name);
        // The data block is aligned by the variable's size.
        location.reference.alignment =
            static_cast<uint8_t>(variable_alignment_for_size(size_to_alignment(gvs->size())));
    }
}

// The work has two steps. First the location becomes the variable's own slot or register, reached
// through the outer frame when `left` is set. Then, for a parameter passed by address, the pointer
// found there is loaded and the location becomes what it points to.
void tcgloadnode::load_local_variable(TAsmList& list) {
    auto* lvs = static_cast<tabstractnormalvarsym*>(symbol);
    if (left != nullptr) {
        // A variable of an enclosing routine, through that routine's frame pointer.
        generate_node_code(left);
        if (left->location.loc != LOC_REGISTER) raise_internal_error(200309286);
        // A nested routine can reach an outer variable only in memory, since the outer routine's
        // registers are not its own. A variable used this way must therefore have been given a
        // stack slot.
        if (lvs->localloc.loc != LOC_REFERENCE) raise_internal_error(200409241);
        // Only the offset is taken from the variable's slot, and the base becomes the loaded frame
        // pointer. A slot at offset -8 in the outer frame is addressed here as -8 from the
        // register that `left` produced.
        reset_reference_base(location.reference, left->location.register_(),
                             lvs->localloc.reference.offset);
        location.reference.alignment = lvs->localloc.reference.alignment;
        // The slot's own size, as for a variable of this routine: a parameter passed by
        // address holds a pointer, whatever the size of the type it points to.
        location.size = lvs->localloc.size;
    } else {
        copy_location(location, lvs->localloc);
    }
    // At this point the location describes the pointer, not the value. The pointer must be in a
    // register before it can serve as a base: one already in a register is used as it is, and
    // anything else is loaded first.
    if (is_addr_param_load(this)) {
        TRegister reg;
        if (is_int_register_loc(location.loc)) {
            reg = location.register_();
        } else {
            reg = code_generator->get_address_register(list);
            code_generator->load_loc_to_reg(list, OS_32, location, reg);
        }
        // The pointer's register was saved in `reg` because this reset discards the old location.
        // The size now comes from the type pointed to, where it was the 4 bytes of the pointer
        // before.
        reset_location(location, LOC_REFERENCE, type_to_cgsize(resultdef));
        location.reference.base = reg;
    }
}

void tcgloadnode::load_method_pointer(TAsmList& list) {
    // A method pointer: code address at +0, self at +4.
    reset_location(location, LOC_CREFERENCE, OS_64);
    // The pair is built in an 8-byte temp, which is the node's result. The reference itself keeps
    // offset 0; the copy `at` is used for the self half.
    temp_generator->get_temp(list, 8, tt_normal, location.reference);
    generate_node_code(left);
    if (codegen_error) return;
    const TRegister self = load_method_self(list);
    treference at = location.reference;
    at.offset += 4;
    code_generator->store_reg_to_ref(list, OS_32, OS_32, self, at);
    const TRegister code = code_generator->get_address_register(list);
    // A virtual method is looked up in the instance's VMT at run time, so an overriding method is
    // found. An inherited reference names one fixed routine, as a non-virtual method does, and
    // takes the address of that routine's symbol.
    if (procdef->procoptions.contains(po_virtualmethod) && !flags.contains(nf_inherited)) {
        const TRegister vmt = code_generator->get_address_register(list);
        treference vmt_ref;
        // Two loads lead to the code address: the word at self+0 gives the VMT, and the VMT entry
        // selected by the method's `extnumber` gives the routine.
        reset_reference_base(vmt_ref, self, 0);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, vmt_ref, vmt);
        treference method;
        reset_reference_base(method, vmt, procdef->_class->vmt_method_offset(procdef->extnumber));
        code_generator->load_ref_to_reg(list, OS_32, OS_32, method, code);
    } else {
        treference routine;
        reset_reference_symbol(routine, current_asmdata->ref_asm_symbol(procdef->mangled_name()),
                               0);
        code_generator->load_address_to_reg(list, routine, code);
    }
    code_generator->store_reg_to_ref(list, OS_32, OS_32, code, location.reference);
}

TRegister tcgloadnode::load_method_self(TAsmList& list) {
    // An object's self is its address; a class instance's is the pointer it holds.
    const bool object_self = left->resultdef->typ == objectdef &&
                             static_cast<tobjectdef*>(left->resultdef)->objecttype == odt_object;
    // A constant has neither an address nor a register, so it is put into a register first and
    // then handled by the register path at the end.
    if (left->location.loc == LOC_CONSTANT)
        force_location_into_register(list, left->location, OS_32, false);
    if (is_reference_loc(left->location.loc)) {
        const TRegister self = code_generator->get_address_register(list);
        // For an object the address of the location is itself self, so no memory is read. For
        // anything else the location holds a pointer, and its contents are self.
        if (object_self)
            code_generator->load_address_to_reg(list, left->location.reference, self);
        else
            code_generator->load_ref_to_reg(list, OS_32, OS_32, left->location.reference, self);
        location_free_temp(list, left->location);
        return self;
    }
    if (!is_int_register_loc(left->location.loc)) raise_internal_error(200610311);
    // An object's self must be an address, and a value that lives in a register has none. Only a
    // pointer-like instance may arrive in a register, and then that register is self.
    if (object_self) raise_internal_error(200304234);
    return left->location.register_();
}

// The result is a reference to the routine's code, whose address is the value wanted. An external
// routine may be reached through a register supplied by the target; if none is supplied, the
// chosen overload's symbol is used as for a local routine.
void tcgloadnode::load_routine_address(TAsmList& list) {
    auto* ps = static_cast<tprocsym*>(symbol);
    tprocdef* first = ps->procdef_count() > 0 ? ps->get_procdef(0) : nullptr;
    if (first != nullptr && first->procoptions.contains(po_external)) {
        const TRegister indirect =
            code_generator->get_indirect_symbol_register(list, procdef->mangled_name());
        if (indirect != 0) {
            location.reference.base = indirect;
            return;
        }
    }
    location.reference.symbol = current_asmdata->ref_asm_symbol(procdef->mangled_name());
}

// A resource string is read from memory at run time and not folded into the code. The symbol is
// built from the owner and the constant's name, and the reference points to the 32-bit word 4
// bytes past it. Any other kind of constant symbol is an internal error here.
void tcgloadnode::load_resource_string() {
    auto* cs = static_cast<tconstsym*>(symbol);
    if (cs->consttyp != constresourcestring) raise_internal_error(22798);
    reset_location(location, LOC_CREFERENCE, OS_32);
    location.reference.symbol =
        current_asmdata->ref_asm_symbol(make_mangled_name("RESSTR", cs->owner, cs->name()));
    location.reference.offset = 4;
}

void tcgloadnode::load_absolute_variable() {
    auto* as = static_cast<tabsolutevarsym*>(symbol);
    // A variable bound to an assembler name uses that symbol. One bound to a fixed address becomes
    // a reference with neither base nor symbol, only the address as its offset. Other kinds of
    // absolute variable are rejected.
    if (as->abstyp == toasm)
        location.reference.symbol = current_asmdata->ref_asm_symbol(as->asmname);
    else if (as->abstyp == toaddr)
        location.reference.offset = static_cast<int32_t>(as->addroffset);
    else
        raise_internal_error(200310283);
}

// The reference then names the symbol's entry in the global offset table. That entry holds the
// symbol's address, so the address has to be loaded from it before the variable can be reached.
// The procedure's GOT register must have been set up beforehand.
void tcgloadnode::make_got_reference() {
    location.reference.base = current_procinfo->got_register;
    location.reference.symbol =
        current_asmdata->ref_asm_symbol(symbol->mangled_name() + "@GOT");
}

// ---- Assignments ------------------------------------------------------------------------------

void tcgassignmentnode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_VOID, OS_NO);
    // The true and false labels are shared through `current_procinfo`. A source evaluated by jumps
    // goes to whatever labels are set there, so this assignment installs a fresh pair for
    // `store_jump` to place. The outer pair is put back at the end, also when a side failed.
    TAsmLabel* saved_true = current_procinfo->true_label;
    TAsmLabel* saved_false = current_procinfo->false_label;
    current_procinfo->true_label = current_asmdata->new_jump_label();
    current_procinfo->false_label = current_asmdata->new_jump_label();
    // This holds the original place of a counted source that was moved into a register or temp.
    // That place may be a temp of its own, so it is released separately from the source's new
    // location, after the store.
    std::optional<tlocation> moved_source;
    if (generate_sides(list, moved_source)) {
        if (is_shortstring_type(left->resultdef))
            store_shortstring(list);
        else
            store_value(list);
        location_free_temp(list, right->location);
        if (moved_source) location_free_temp(list, *moved_source);
    }
    current_procinfo->true_label = saved_true;
    current_procinfo->false_label = saved_false;
}

bool tcgassignmentnode::generate_sides(TAsmList& list, std::optional<tlocation>& moved_source) {
    // A source that ends in jumps or CPU flags must come last, as evaluating the destination after
    // it would disturb its result. Otherwise the side needing more registers goes first: with 1
    // for the source and 3 for the destination, the destination does. Calls and counted sources
    // always go first, the latter because their count must rise before the destination's falls.
    const bool left_first =
        right->expectloc == LOC_JUMP || right->expectloc == LOC_FLAGS ||
        (right->nodetype != calln && !right->resultdef->needs_init_table() &&
         right->registers_int < left->registers_int);
    if (left_first) return generate_destination(list) && generate_source(list, moved_source);
    return generate_source(list, moved_source) && generate_destination(list);
}

bool tcgassignmentnode::generate_source(TAsmList& list, std::optional<tlocation>& moved_source) {
    generate_node_code(right);
    if (codegen_error) return false;
    // String constants are left out: they are neither counted up nor moved, and stay in their own
    // location until the store.
    if (right->resultdef->needs_init_table() && right->nodetype != stringconstn)
        take_counted_source(list, moved_source);
    return true;
}

void tcgassignmentnode::take_counted_source(TAsmList& list,
                                            std::optional<tlocation>& moved_source) {
    // A counted source is taken out of its place before the destination's decrement clears
    // the destination, which may be the source itself (`s := s`, `a[i] := a[j]` with i = j): a
    // one-pointer value into a register, a record or array into a temp (a call's result
    // already has a temp of its own).
    force_location_into_memory(list, right->location);
    treference data;
    location_to_reference(list, right->location, data, false);
    // Raising the count first keeps the data alive when source and destination are the same. For
    // `s := s` with a count of 1 it goes to 2 here and back to 1 at the destination's decrement,
    // where the other order would reach 0 and free the string.
    code_generator->increment_reference(list, right->resultdef, data);
    tdef* def = right->resultdef;
    if (is_ansistring_type(def) || is_widestring_type(def) || is_com_interface_type(def) ||
        is_dynamic_array_type(def)) {
        // The old location is saved before the reset below overwrites it, since it is still needed
        // to free any temp it occupies.
        moved_source = right->location;
        const TRegister reg = code_generator->get_int_register(list, OS_32);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, data, reg);
        // From here on the source is an ordinary 32-bit register value, so `store_value` writes
        // the pointer without touching the count again.
        reset_location(right->location, LOC_REGISTER, OS_32);
        right->location.register_() = reg;
    } else if (right->nodetype != calln) {
        moved_source = right->location;
        const int32_t len = def->size();
        treference copy;
        temp_generator->get_temp(list, len, tt_normal, copy);
        // The faster copy needs a source offset that is a multiple of 4 and a type aligned to at
        // least 4. A record at offset 8 qualifies, while one at offset 6 is copied by the
        // unaligned routine.
        if (data.offset % 4 == 0 && def->alignment() >= 4)
            code_generator->copy_block(list, data, copy, len);
        else
            code_generator->copy_block_unaligned(list, data, copy, len);
        reset_location(right->location, LOC_REFERENCE, right->location.size);
        right->location.reference = copy;
    }
}

bool tcgassignmentnode::generate_destination(TAsmList& list) {
    generate_node_code(left);
    if (codegen_error) return false;
    // The old value is released here, before the new one is written. This is why `generate_sides`
    // evaluates a counted source first: once the decrement is done, the old contents can no longer
    // be read from the destination.
    if (left->resultdef->needs_init_table()) {
        treference data;
        location_to_reference(list, left->location, data, false);
        code_generator->decrement_reference(list, left->resultdef, data);
    }
    return true;
}

void tcgassignmentnode::store_shortstring(TAsmList& list) {
    const treference& dst = left->location.reference;
    if (right->nodetype == calln || right->nodetype == blockn) {
        // The call or block wrote the destination itself.
    } else if (right->nodetype == stringconstn && static_cast<tstringconstnode*>(right)->len == 0) {
        // An empty short string is defined by its length byte alone, so one zero byte is enough
        // and the characters behind it may keep their old contents.
        code_generator->store_const_to_ref(list, OS_8, 0, dst);
    } else {
        // Besides calls, blocks and the empty constant, only a single character may be assigned to
        // a short string at this point. Any other source is an internal error.
        if (!is_char_type(right->resultdef)) raise_internal_error(200204249);
        if (right->nodetype == ordconstn) {
            // Length byte 1, then the character, as one halfword.
            const int32_t c =
                static_cast<int32_t>(static_cast<tordconstnode*>(right)->value) & 0xFF;
            // Both forms put the length at the lower address. For 'A' (65) the little-endian word
            // is 65 * 256 + 1 = 16641 (0x4101) and the big-endian one is 65 + 256 = 321 (0x0141);
            // in memory each is the byte 1 followed by 65.
            const int32_t word = target_info.endian == endian_little ? c * 256 + 1 : c + 256;
            code_generator->store_const_to_ref(list, OS_16, word, dst);
        } else {
            // A character known only at run time takes two stores: the length 1 at offset 0, then
            // the character at offset 1 from memory or from a register.
            code_generator->store_const_to_ref(list, OS_8, 1, dst);
            treference chars = dst;
            chars.offset += 1;
            const tlocation& src = right->location;
            if (is_reference_loc(src.loc)) {
                code_generator->copy_ref_to_ref(list, OS_8, OS_8, src.reference, chars);
            } else if (is_int_register_loc(src.loc)) {
                // The character may sit in a wider register, so its 8-bit part is named before the
                // single byte is stored.
                const TRegister reg = code_generator->resize_register(list, src.register_(), OS_8);
                code_generator->store_reg_to_ref(list, OS_8, OS_8, reg, chars);
            } else {
                raise_internal_error(200205111);
            }
        }
    }
}

// The source's location selects the store, and the destination's location is handled inside each
// case or by the called helper. Short strings never come here, and the destination's old counted
// value has already been released.
void tcgassignmentnode::store_value(TAsmList& list) {
    renew_result_register(list, left, false);
    renew_result_register(list, right, true);
    tlocation& dst = left->location;
    tlocation& src = right->location;
    switch (src.loc) {
    case LOC_CONSTANT:
        // Either side being 64 bits wide selects the 64-bit store, so a constant with a smaller
        // size still fills both halves of a 64-bit destination.
        if (is_64bit_size(dst.size) || is_64bit_size(src.size))
            code_generator_64->store_const64_to_loc(list, src.value64, dst);
        else
            code_generator->load_const_to_loc(list, src.value(), dst);
        break;
    case LOC_JUMP: store_jump(list); break;
    case LOC_FLAGS: store_flags(list); break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE: store_reference(list); break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
        if (is_64bit_size(src.size))
            code_generator_64->move_reg64_to_loc(list, src.register64, dst);
        else
            code_generator->store_reg_to_loc(list, src.size, src.register_(), dst);
        break;
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER: store_fpu_register(list); break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
        if (left->resultdef->typ == arraydef) break;
        if (dst.loc == LOC_CMMREGISTER)
            code_generator->move_mm_reg_to_reg(list, src.size, dst.size, src.register_(),
                                               dst.register_(), empty_mm_shuffle);
        else
            code_generator->store_mm_reg_to_ref(list, src.size, dst.size, src.register_(),
                                                dst.reference, empty_mm_shuffle);
        break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
        code_generator->move_subsetreg_to_loc(list, src.size, src.subset_register, dst);
        break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
        if (is_64bit_size(src.size))
            code_generator_64->load_subsetref_to_loc64(list, src.subset_reference, dst);
        else
            code_generator->copy_subsetref_to_loc(list, src.size, src.subset_reference, dst);
        break;
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER: raise_internal_error(200203284);
    }
}

// The source has already emitted jumps to the two labels installed by `generate_code`. Placing
// them here turns control flow into a value: arriving at the true label stores 1, and arriving at
// the false label stores 0.
void tcgassignmentnode::store_jump(TAsmList& list) {
    tlocation& dst = left->location;
    TAsmLabel* done_label = current_asmdata->new_jump_label();
    code_generator->place_label(list, current_procinfo->true_label);
    code_generator->load_const_to_loc(list, 1, dst);
    // Without this jump the true path would run on into the false path, and its 1 would be
    // overwritten with 0.
    code_generator->jump_to_label(list, done_label);
    code_generator->place_label(list, current_procinfo->false_label);
    code_generator->load_const_to_loc(list, 0, dst);
    code_generator->place_label(list, done_label);
}

// The value is still in the CPU flags, so the destination must have been evaluated before the
// source; `generate_sides` sees to that for sources expected in flags.
void tcgassignmentnode::store_flags(TAsmList& list) {
    tlocation& dst = left->location;
    const TResFlags result_flags = right->location.flags;
    const TCgSize dst_size = type_to_cgsize(left->resultdef);
    if (dst.loc == LOC_REFERENCE) {
        code_generator->flags_to_ref(list, dst_size, result_flags, dst.reference);
    } else if (is_int_register_loc(dst.loc)) {
        code_generator->flags_to_reg(list, dst_size, result_flags, dst.register_());
    } else if (dst.loc == LOC_SUBSETREG || dst.loc == LOC_SUBSETREF) {
        // Flags cannot be written straight into a bit field. They are first turned into a 0 or 1
        // in a full register, which is then inserted into the field.
        const TRegister reg = code_generator->get_int_register(list, dst_size);
        code_generator->flags_to_reg(list, dst_size, result_flags, reg);
        code_generator->store_reg_to_loc(list, dst_size, reg, dst);
    } else {
        raise_internal_error(200203273);
    }
}

void tcgassignmentnode::store_reference(TAsmList& list) {
    tlocation& dst = left->location;
    const tlocation& src = right->location;
    if (is_reference_loc(dst.loc)) {
        // The length is that of the destination's type. The aligned copy needs both offsets to be
        // multiples of 4 and a source type aligned to at least 4: offsets 8 and 12 qualify, while
        // 8 and 6 take the unaligned copy.
        const int32_t len = left->resultdef->size();
        if (dst.reference.offset % 4 == 0 && src.reference.offset % 4 == 0 &&
            right->resultdef->alignment() >= 4)
            code_generator->copy_block(list, src.reference, dst.reference, len);
        else
            code_generator->copy_block_unaligned(list, src.reference, dst.reference, len);
    } else if (is_int_register_loc(dst.loc)) {
        // The destination's width decides here, because a 64-bit value fills a pair of registers
        // and needs a load for each half.
        if (is_64bit_size(dst.size))
            code_generator_64->load_ref_to_reg64(list, src.reference, dst.register64);
        else
            code_generator->load_ref_to_reg(list, src.size, dst.size, src.reference,
                                            dst.register_());
    } else if (is_fpu_register_loc(dst.loc)) {
        code_generator->load_fpu_ref_to_reg(list, src.size, src.reference, dst.register_());
    } else if (is_mm_register_loc(dst.loc)) {
        code_generator->load_mm_ref_to_reg(list, src.size, dst.size, src.reference, dst.register_(),
                                           empty_mm_shuffle);
    } else if (is_subset_register_loc(dst.loc)) {
        code_generator->load_ref_to_subsetreg(list, src.size, dst.size, src.reference,
                                              dst.subset_register);
    } else if (is_subset_reference_loc(dst.loc)) {
        if (is_64bit_size(dst.size))
            code_generator_64->copy_ref_to_subsetref64(list, src.reference, dst.subset_reference);
        else
            code_generator->copy_ref_to_subsetref(list, src.size, dst.size, src.reference,
                                                  dst.subset_reference);
    } else {
        raise_internal_error(200203284);
    }
}

void tcgassignmentnode::store_fpu_register(TAsmList& list) {
    tlocation& dst = left->location;
    tlocation& src = right->location;
    // The size of the float type on either side, or of a converted float.
    tdef* float_def = nullptr;
    // The destination's type is preferred, then the source's, then the operand of a conversion,
    // which covers a float reinterpreted as a type that is not a float. With a double destination
    // and a single source, the store has the size of a double.
    if (is_float_type(left->resultdef))
        float_def = left->resultdef;
    else if (is_float_type(right->resultdef))
        float_def = right->resultdef;
    else if (right->nodetype == typeconvn &&
             is_float_type(static_cast<ttypeconvnode*>(right)->left->resultdef))
        float_def = static_cast<ttypeconvnode*>(right)->left->resultdef;
    // When no float type is found on either side, the size falls back to the first entry of the
    // float size table.
    const TCgSize fsize = float_def != nullptr
                              ? floattype_to_cgsize[static_cast<tfloatdef*>(float_def)->floattype]
                              : floattype_to_cgsize[0];
    if (is_mm_register_loc(dst.loc)) {
        // The value is in an FPU register but the destination is a multimedia register, so it has
        // to change register class first. `src` is updated in place, and its register read on the
        // next line is the new one.
        force_location_into_mm_register(list, src, false);
        code_generator->move_mm_reg_to_reg(list, fsize, fsize, src.register_(), dst.register_(),
                                           empty_mm_shuffle);
    } else {
        code_generator->store_fpu_reg_to_loc(list, fsize, src.register_(), dst);
    }
}

// ---- Array constructors -----------------------------------------------------------------------

void tcgarrayconstructornode::generate_code() {
    TAsmList& list = code_list();
    auto* arraydef_ = static_cast<tarraydef*>(resultdef);
    // Elements are written at whole-byte offsets computed from the element size, which does not
    // work for elements packed by bits.
    if (arraydef_->is_bitpacked()) raise_internal_error(200608042);
    const bool varia = flags.contains(nf_forcevaria) || is_variant_array_type(resultdef);
    // An array of const uses 8 bytes per element, the tag at offset 0 and the value or its address
    // at offset 4. Other arrays use the element type's own size.
    const int32_t elesize = varia ? 8 : arraydef_->element_size();
    // An empty constructor has a high bound of -1 and would need 0 bytes, so it is given room for
    // one element to get a valid temp. With a high bound of 2 there are 3 elements, which makes 24
    // bytes for an array of const.
    const int32_t count = arraydef_->highrange == -1 ? 1 : arraydef_->highrange + 1;
    reset_location(location, LOC_CREFERENCE, OS_NO);
    temp_generator->get_temp(list, count * elesize, tt_normal, location.reference);
    // `at` is a moving copy that advances by one element after each store, while the node's own
    // location keeps pointing to the start of the array.
    treference at = location.reference;
    const bool managed_array = resultdef->needs_init_table();
    // The constructor is a chain of nodes of the same class: `left` holds an element and `right`
    // the next node. The loop starts with this node itself, so the elements are evaluated and
    // stored in source order.
    for (tnode* chain = this; chain != nullptr;
         chain = static_cast<tarrayconstructornode*>(chain)->right) {
        tnode*& element = static_cast<tarrayconstructornode*>(chain)->left;
        // The node of an empty constructor has no element. It is skipped without advancing `at`.
        if (element == nullptr) continue;
        generate_node_code(element);
        if (codegen_error) return;
        tlocation& loc = element->location;
        // A comparison result exists only as jumps or flags, which the stores below cannot handle
        // and the next element's code would destroy, so it is made a register value at once.
        if (loc.loc == LOC_JUMP || loc.loc == LOC_FLAGS)
            force_location_into_register(list, loc, type_to_cgsize(element->resultdef), false);
        if (varia) {
            const int32_t tag = varrec_tag(element->resultdef);
            if (tag < 0) raise_internal_error(14357);
            treference value_at = at;
            value_at.offset += 4;
            if (varrec_by_address(tag)) {
                // An element passed by address must be in memory, so a float held in a register,
                // for example, is first spilled to a temp whose address can be taken.
                force_location_into_memory(list, loc);
                const TRegister address = code_generator->get_address_register(list);
                code_generator->load_address_to_reg(list, loc.reference, address);
                code_generator->store_reg_to_ref(list, OS_32, OS_32, address, value_at);
            } else {
                code_generator->store_loc_to_ref(list, OS_32, loc, value_at);
            }
            code_generator->store_const_to_ref(list, OS_32, tag, at);
            at.offset += 8;
            // Values reached through their address must outlive the array; so must strings
            // whose reference the array now holds.
            if (!varrec_by_address(tag) && tag != 11 && tag != 15) location_free_temp(list, loc);
        } else {
            if (is_reference_loc(loc.loc)) {
                // A short string is copied up to the declared length of its type. Other elements
                // in memory are copied as a block of the full element size.
                if (is_shortstring_type(element->resultdef))
                    code_generator->copy_shortstring(
                        list, loc.reference, at,
                        static_cast<uint8_t>(static_cast<tstringdef*>(element->resultdef)->len));
                else
                    code_generator->copy_block(list, loc.reference, at, elesize);
            } else if (is_fpu_register_loc(loc.loc)) {
                code_generator->store_fpu_reg_to_ref(list, loc.size, loc.register_(), at);
            } else if (is_mm_register_loc(loc.loc)) {
                code_generator->store_mm_reg_to_ref(list, loc.size, loc.size, loc.register_(), at,
                                                    empty_mm_shuffle);
            } else if (is_64bit_size(loc.size)) {
                code_generator_64->store_loc64_to_ref(list, loc, at);
            } else {
                code_generator->store_loc_to_ref(list, loc.size, loc, at);
            }
            at.offset += elesize;
            // Elements of a counted type are copied without raising their count, so the array
            // borrows the references held by the element temps. Those temps must stay allocated;
            // freeing them would let later code overwrite or release what the array points to.
            if (!managed_array) location_free_temp(list, loc);
        }
    }
}

// ---- RTTI -------------------------------------------------------------------------------------

void tcgrttinode::generate_code() {
    // No data is loaded: the node's result is a read-only reference to the label of the type
    // information, and it has no operand size because only its address is meaningful.
    reset_location(location, LOC_CREFERENCE, OS_NO);
    location.reference.symbol = rtti_writer.rtti_label(rttidef, rttitype);
}

// Node creation goes through these class variables, so this must run before trees are built for
// code generation. Nodes created earlier would keep the previously installed class and its
// `generate_code`.
void ncgld_init() {
    loadnode_class = &node_class_of<tcgloadnode>;
    assignmentnode_class = &node_class_of<tcgassignmentnode>;
    arrayconstructornode_class = &node_class_of<tcgarrayconstructornode>;
    rttinode_class = &node_class_of<tcgrttinode>;
}

} // namespace kqc
