// The routine body driver: a routine's body parsed and checked with its tables pushed, the
// top statement block with its position markers, constructor and destructor code and the
// implicit try/finally, and the parse-tree log.
#include "parser/psub.h"

#include <fstream>
#include <string>

#include "asmout/aasmdata.h"
#include "codegen/ncgentry.h"
#include "codegen/procinfo.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "parser/pbase.h"
#include "parser/pdecpart.h"
#include "parser/pmodroutines.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

constexpr const char* tree_log_name = "tree.log";
constexpr int32_t max_nesting_level = 32;

tnode* as_pointer(tnode* n) {
    return ttypeconvnode::create_internal(n, predef_void_pointer);
}

/// Self as an untyped pointer: an object's self is the instance itself, so its address is taken
/// through the self-pointer load; a class's self already is a pointer.
tnode* self_as_pointer(tobjectdef* od) {
    return as_pointer(is_object_type(od) ? load_self_pointer_node() : load_self_node());
}

/// The method `name` of the routine's class as a procedure symbol; internal error `nr` when the
/// class has none.
tprocsym* class_method(tobjectdef* cls, const char* name, int32_t nr) {
    tsym* sym = lookup_symbol_in_class(cls, name);
    if (sym == nullptr || sym->typ != procsym) raise_internal_error(nr);
    return static_cast<tprocsym*>(sym);
}

/// `object.method` without arguments.
tnode* method_call(tprocsym* method, tnode* object) {
    return tcallnode::create(nullptr, method, method->owner, object, {});
}

/// The run-time helper `name`(pointer(self), pointer(vmt), vmt offset).
tnode* object_helper_call(const char* name, tobjectdef* od) {
    return tcallnode::create_compilerproc(
        name,
        params_in_source_order({self_as_pointer(od), as_pointer(load_vmt_node()),
                                tordconstnode::create(od->vmt_offset, predef_longint, false)}));
}

/// The class methods the entry and exit code call, looked up before any node is made so that a
/// missing one leaves nothing half-built.
struct tclass_hooks {
    tprocsym* newinstance = nullptr;
    tprocsym* afterconstruction = nullptr;
    tprocsym* beforedestruction = nullptr;
    tprocsym* freeinstance = nullptr;
};

// Every hook stays null except in the constructors and destructors of classes. The block builders
// read a hook only under the same kind and class tests used here, so both sides must change
// together. Constructors and destructors of plain objects go through run-time helpers and need no
// hooks; any other owner kind there raises an internal error.
tclass_hooks find_class_hooks(tprocdef* pd) {
    tclass_hooks hooks;
    tobjectdef* od = pd->_class;
    if (od == nullptr) return hooks;
    const bool is_class = is_class_type(od);
    if (pd->proctypeoption == potype_constructor) {
        if (!is_class) {
            if (!is_object_type(od)) raise_internal_error(200305103);
            return hooks;
        }
        hooks.newinstance = class_method(od, "NEWINSTANCE", 200305108);
        hooks.afterconstruction = class_method(od, "AFTERCONSTRUCTION", 200305106);
    } else if (pd->proctypeoption == potype_destructor) {
        if (!is_class) {
            if (!is_object_type(od)) raise_internal_error(200305105);
            return hooks;
        }
        hooks.beforedestruction = class_method(od, "BEFOREDESTRUCTION", 200305104);
        hooks.freeinstance = class_method(od, "FREEINSTANCE", 200305108);
    }
    return hooks;
}

tnode* not_nil(tnode* n) {
    return taddnode::create(unequaln, n, tnilnode::create());
}

tnode* if_then(tnode* condition, tnode* statement) {
    return tifnode::create(condition, statement, nullptr);
}

/// A block of the statements `fill` appends for a method of `pd`'s class; empty for a routine
/// of no object type or class.
template <typename Fill> tblocknode* method_block(tprocdef* pd, const Fill& fill) {
    // new_statement_block sets the cursor to the end of the empty block, and `fill` receives it by
    // reference, so each append_statement continues after the previous one. The statements
    // therefore run in the order they are appended.
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    if (pd->_class != nullptr) fill(cursor, pd->_class, is_class_type(pd->_class));
    return block;
}

// A class constructor gets its instance from NEWINSTANCE, an object constructor from the helper.
// Both then test self for nil and leave early. A class destructor calls BEFOREDESTRUCTION here,
// and other routines get an empty block.
tblocknode* build_method_entry_block(tcgprocinfo& pi, const tclass_hooks& hooks) {
    tprocdef* pd = pi.procdef;
    return method_block(pd, [&](tstatementnode*& cursor, tobjectdef* od, bool is_class) {
        if (pd->proctypeoption == potype_constructor) {
            if (is_class) {
                // add_entry_exit_code tests this flag when it decides on the implicit try/finally.
                // The entry block must therefore be built before that test, or class constructors
                // would lose their cleanup on exceptions.
                pi.flags.include(pi_needs_implicit_finally);
                // A vmt of 0 or 1 means the instance exists already (inherited or New call).
                append_statement(
                    cursor,
                    if_then(taddnode::create(gtn, as_pointer(load_vmt_node()), pointer_const(1)),
                            tassignmentnode::create(
                                as_pointer(load_self_node()),
                                as_pointer(method_call(hooks.newinstance, load_vmt_node())))));
            } else {
                // The helper's result becomes the new self pointer. A nil result is caught by the
                // test appended next, which exits before the body runs.
                append_statement(cursor, tassignmentnode::create(
                                             self_as_pointer(od),
                                             object_helper_call("zvk_help_constructor", od)));
            }
            // Without memory for the instance the body must not run.
            append_statement(cursor, if_then(taddnode::create(equaln, self_as_pointer(od),
                                                              tnilnode::create()),
                                             texitnode::create(nullptr)));
        } else if (pd->proctypeoption == potype_destructor && is_class) {
            // A nil vmt skips the call, so BEFOREDESTRUCTION runs only for a destructor call that
            // carries a vmt value.
            append_statement(cursor,
                             if_then(not_nil(load_vmt_node()),
                                     method_call(hooks.beforedestruction, load_self_node())));
        }
    });
}

// The statements built here run after the body. With the implicit try/finally they sit in its
// finally part, otherwise they simply follow the body, so their conditions must hold up in both
// arrangements.
tblocknode* build_method_exit_block(tcgprocinfo& pi, const tclass_hooks& hooks) {
    tprocdef* pd = pi.procdef;
    return method_block(pd, [&](tstatementnode*& cursor, tobjectdef* od, bool is_class) {
        if (pd->proctypeoption == potype_constructor && is_class) {
            // Both tests are needed: self is nil when no instance could be made, and a nil vmt
            // suppresses the call to AFTERCONSTRUCTION even if self is valid.
            append_statement(
                cursor,
                if_then(taddnode::create(andn, not_nil(load_self_node()), not_nil(load_vmt_node())),
                        method_call(hooks.afterconstruction, load_self_node())));
        } else if (pd->proctypeoption == potype_destructor) {
            if (is_class) {
                // The instance is freed only for a vmt of exactly 1. With any other value the
                // destructor body still runs, but the memory is left alone.
                append_statement(
                    cursor,
                    if_then(taddnode::create(andn, not_nil(load_self_node()),
                                             taddnode::create(equaln, as_pointer(load_vmt_node()),
                                                              pointer_const(1))),
                            method_call(hooks.freeinstance, load_self_node())));
            } else {
                // Managed fields are finalised first and the helper runs last, so the finalisation
                // still works on the intact instance.
                if (od->needs_init_table())
                    append_statement(cursor, finalize_node(load_self_node()));
                append_statement(cursor, object_helper_call("zvk_help_destructor", od));
            }
        }
    });
}

/// What runs when an exception leaves the body: the destructor of a half-built instance, or the
/// finalisation of a managed result.
tblocknode* build_method_final_block(tcgprocinfo& pi) {
    // The block may stay empty: a constructor whose class has no destructor adds nothing, and
    // neither does a routine whose result needs no finalisation. Results of class type are left
    // out, since they are references that are not finalised here.
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    tprocdef* pd = pi.procdef;
    if (pd->proctypeoption == potype_constructor && pd->_class != nullptr) {
        if (tprocdef* destructor = pd->_class->find_destructor()) {
            // The destructor is called only when the vmt is not nil, the same condition that
            // guards AFTERCONSTRUCTION in the exit block. A constructor called with a nil vmt
            // leaves the cleanup to its caller.
            if (tsym* sym = destructor->procsym; sym != nullptr)
                append_statement(
                    cursor, if_then(not_nil(load_vmt_node()),
                                    method_call(static_cast<tprocsym*>(sym), load_self_node())));
        }
    } else if (pd->returndef != predef_void && pd->returndef->needs_init_table() &&
               !is_class_type(pd->returndef)) {
        append_statement(cursor, finalize_node(load_result_node()));
    }
    return block;
}

/// The innermost table around `pd` that is not an object's member table.
TSymtable* enclosing_non_object_table(tprocdef* pd) {
    TSymtable* st = pd->owner;
    // An object type may be declared inside another one, so the walk repeats: from a member table
    // to the type that owns it, then to the table holding that type. It ends at the first table of
    // another kind, or at null.
    while (st != nullptr && st->table_type == ObjectSymtable && st->def_owner != nullptr)
        st = static_cast<tdef*>(st->def_owner)->owner;
    return st;
}

/// Runs `write` on "tree.log", appending when `append` and the file opens so; false when the
/// file cannot be made.
template <typename Writer> bool write_tree_log(bool append, const Writer& write) {
    std::ofstream out;
    if (append) out.open(tree_log_name, std::ios::app);
    // This second attempt covers two cases: a caller that wants a fresh file, and an append that
    // could not open the file. Either way the old content is dropped.
    if (!out.is_open()) out.open(tree_log_name, std::ios::trunc);
    if (!out.is_open()) {
        emit_comment(level_error, "Error creating tree.log");
        return false;
    }
    write(out);
    return true;
}

} // namespace

// The empty writer is enough, because opening the file with truncation already creates or clears
// it.
void reset_tree_log() {
    write_tree_log(false, [](std::ofstream&) {});
}

bool inline_allowed(tprocdef* pd) {
    // The flag is read from the routine being compiled, not from `pd`. parse_body makes the two
    // agree by setting current_procinfo to itself before it asks.
    if (current_procinfo != nullptr && current_procinfo->flags.contains(pi_has_assembler_block))
        return false;
    if (!pd->paras) return true;
    for (int32_t i = 0; i < pd->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
        tdef* def = para->vardef;
        // An untyped parameter is accepted only when passed by value. Untyped `var`, `const` or
        // `out` parameters rule out inlining.
        if (def != nullptr && def->typ == formaldef && para->varspez != vs_value) return false;
        if (def != nullptr &&
            (is_open_array_type(def) || is_dynamic_array_type(def) || is_variant_array_type(def) ||
             is_array_constructor_type(def) || is_array_of_const_type(def)))
            return false;
    }
    return true;
}

void tcgprocinfo::push_symtables() {
    tobjectdef* od = procdef->_class;
    // A routine nested in a method finds the class tables already on the stack, pushed by the
    // enclosing method. Pushing them again would put them above the outer routine's locals and let
    // fields hide those.
    const bool parent_is_method = parent != nullptr &&
                                  static_cast<tprocinfo*>(parent)->procdef != nullptr &&
                                  static_cast<tprocinfo*>(parent)->procdef->_class != nullptr;
    if (od != nullptr && !parent_is_method) {
        // The root ancestor goes first, so the method's own class ends on top.
        std::vector<tobjectdef*> chain;
        for (tobjectdef* c = od; c != nullptr; c = c->childof)
            chain.push_back(c);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            symtable_stack->push((*it)->member_table);
        pushed_class_tables_ = true;
    }
    // Parameters go above the class tables and locals above the parameters, so a lookup from the
    // top finds a local first, then a parameter, then a member.
    if (procdef->parast->level > 1) symtable_stack->push(procdef->parast);
    if (procdef->localst != nullptr) symtable_stack->push(procdef->localst);
}

void tcgprocinfo::pop_symtables() {
    // Exact reverse of push_symtables, under the same conditions. Class tables come off from the
    // method's own class up to the root ancestor, because the root was pushed first.
    if (procdef->localst != nullptr) symtable_stack->pop(procdef->localst);
    if (procdef->parast->level > 1) symtable_stack->pop(procdef->parast);
    // The decision made at push time is remembered in this flag rather than worked out again, so
    // that push and pop cannot disagree.
    if (pushed_class_tables_) {
        for (tobjectdef* c = procdef->_class; c != nullptr; c = c->childof)
            symtable_stack->pop(c->member_table);
        pushed_class_tables_ = false;
    }
}

// The body is parsed with the global state switched to this routine, then type-checked and tested
// for unused or unresolved symbols while its tables are still pushed. The previous
// current_procinfo and block type are put back at the end, which lets an enclosing routine
// continue after a nested one.
void tcgprocinfo::parse_body() {
    tprocinfo* old_procinfo = current_procinfo;
    const tblock_type old_block_type = block_type;
    block_type = bt_body;
    current_procinfo = this;
    if (procdef->parast->level > max_nesting_level) emit_message(msgid::parser_e_functionnesting31);
    emit_alias_labels(procdef);
    push_symtables();
    // Provisional position; it is replaced by that of the tree once the body has been parsed. It
    // remains in force when no tree results.
    entry_pos = current_filepos;
    // Directives inside the body can change the local switches, so the values are captured before
    // the body here and after it in exit_switches.
    entry_switches = current_settings.local_switches;

    const bool generic = procdef->defoptions.contains(df_generic);
    if (generic) {
        procdef->create_generic_token_buffer();
        // Recording starts before the first token of the body is parsed and stops right after
        // parse_block, so the buffer holds the tokens of the whole generic body for later use.
        current_scanner->start_recording(procdef->generic_token_buf.get());
    }
    code_tree = parse_block(current_module->is_library);
    if (generic) {
        current_scanner->stop_recording();
        TSymtable* st = enclosing_non_object_table(procdef);
        if (flags.contains(pi_uses_static_symtable) && st != nullptr &&
            st->table_type != staticsymtable)
            emit_comment(level_warning, "Global Generic template references static symtable");
    }

    exit_switches = current_settings.local_switches;
    exit_pos = last_end_filepos;
    procdef->is_forward_decl = false;

    if (code_tree != nullptr) {
        entry_pos = code_tree->fileinfo;
        run_type_check_failed(code_tree);
    }
    // These checks are skipped after any error, where their messages would mostly be consequences
    // of the first one. Unused symbols are not reported for a routine with an assembler block, as
    // the assembler text may refer to them.
    if (status.error_count == 0 && procdef->localst != nullptr &&
        procdef->localst->table_type != staticsymtable) {
        auto* local = static_cast<tstoredsymtable*>(procdef->localst);
        local->check_forwards();
        local->check_labels();
        local->remove_foreign_overloads();
        if (!flags.contains(pi_has_assembler_block)) {
            local->report_unused();
            procdef->parast->report_unused();
        }
    }

    if (procdef->procoptions.contains(po_inline) && inline_allowed(procdef) &&
        code_tree != nullptr) {
        // The inline copy is taken now, before add_entry_exit_code wraps the tree, so it holds the
        // bare body without markers or entry and exit code. It is a separate tree owned by the
        // procdef, so later passes over code_tree do not alter it.
        procdef->inlininginfo = std::make_unique<tinlininginfo>();
        procdef->inlininginfo->code = tnode::copy_tree(code_tree);
        procdef->inlininginfo->flags = flags.word(0);
        procdef->procoptions.include(po_has_inlininginfo);
        if (procdef->inlininginfo->code->nodetype == blockn)
            procdef->inlininginfo->code->flags.include(nf_block_with_exit);
    }
    if (parse_tree_log) dump_tree();

    pop_symtables();
    current_procinfo = old_procinfo;
    block_type = old_block_type;
}

// Wraps the checked body in one new block and runs the first pass on the result. It replaces
// code_tree, so it must run once per routine, after parse_body.
void tcgprocinfo::add_entry_exit_code() {
    // The driver never gets here without a tree; a step run on its own has nothing to wrap.
    if (code_tree == nullptr) return;
    const tclass_hooks hooks = find_class_hooks(procdef);
    const tfileposinfo saved_pos = current_filepos;
    // Nodes made from here on take the routine's start as their position, and those made after the
    // switch to exit_pos take its end. The caller's position is restored at the end.
    current_filepos = entry_pos;
    entry_marker = tasmnode::create_position_marker();
    parameter_copy_marker = tasmnode::create_position_marker();
    stack_check_marker = tasmnode::create_position_marker();
    init_marker = tasmnode::create_position_marker();
    tblocknode* entry_block = build_method_entry_block(*this, hooks);

    current_filepos = exit_pos;
    exit_marker = tasmnode::create_position_marker();
    final_marker = tasmnode::create_position_marker();
    tblocknode* exit_block = build_method_exit_block(*this, hooks);

    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    // This order is the run order at entry: parameter copies, stack check, entry code,
    // initialisation, and only then the constructor or destructor statements, which may already
    // use parameters and self.
    for (tnode* n : {static_cast<tnode*>(parameter_copy_marker),
                     static_cast<tnode*>(stack_check_marker), static_cast<tnode*>(entry_marker),
                     static_cast<tnode*>(init_marker), static_cast<tnode*>(entry_block)})
        append_statement(cursor, n);
    tnode* body = code_tree;
    // The body moves into the new block. Clearing the field leaves it with a single owner until
    // the finished block is stored back.
    code_tree = nullptr;
    // Three things must hold: the implicit-exceptions switch is on, something asked for the
    // cleanup, and the routine is not a unit's initialisation or finalisation.
    if (current_settings.module_switches.contains(cs_implicit_exceptions) &&
        flags.contains(pi_needs_implicit_finally) && procdef->proctypeoption != potype_unitinit &&
        procdef->proctypeoption != potype_unitfinalize) {
        tblocknode* final_block = build_method_final_block(*this);
        tstatementnode* fcursor = nullptr;
        tblocknode* finally_part = new_statement_block(fcursor);
        // Placed in the finally part, the exit block runs after both a normal and an exceptional
        // end of the body. The final block is handed over separately and serves exceptions only.
        // The entry block stays outside the try, so its early exit skips all of this.
        append_statement(fcursor, exit_block);
        append_statement(fcursor, final_marker);
        ttryfinallynode* wrapper =
            ttryfinallynode::create_implicit(body, finally_part, final_block);
        wrapper->fileinfo = entry_pos;
        append_statement(cursor, wrapper);
        append_statement(cursor, exit_marker);
        flags.include(pi_has_implicit_finally);
    } else {
        // Without a wrapper the same pieces run in a straight line: body, exit marker, exit code,
        // final marker.
        append_statement(cursor, body);
        append_statement(cursor, exit_marker);
        append_statement(cursor, exit_block);
        append_statement(cursor, final_marker);
    }
    code_tree = block;
    run_first_pass_failed(code_tree);
    current_filepos = saved_pos;
}

void tcgprocinfo::free_code_tree() {
    // Clearing the pointer makes a second call harmless, since deleting null does nothing.
    delete code_tree;
    code_tree = nullptr;
    // An outermost routine comes here once its nested routines' code is written too; those
    // declared at the module's level have the main program's routine as parent.
    if (procdef != nullptr && (parent == nullptr || procdef->parast->level <= 2))
        free_local_symtable_once_written(procdef);
}

void tcgprocinfo::dump_tree() {
    // Appends, so one log collects all routines since reset_tree_log last cleared it. Each entry
    // is the full routine name between two lines of 79 stars, followed by the tree.
    write_tree_log(true, [this](std::ofstream& out) {
        const std::string stars(79, '*');
        out << stars << '\n' << procdef->full_name(false) << '\n' << stars << '\n';
        print_node(out, code_tree);
    });
}

} // namespace kqc
