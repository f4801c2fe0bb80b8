// Declaration parts and routine bodies: the section loop before a block and in a unit
// interface, one routine declaration with its body or its external record, a routine's body with
// its nested routines queued and compiled after it, and the replayed bodies of the methods of
// specialised generics.
#include "parser/pdecpart.h"

#include <exception>
#include <memory>

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "codegen/ncgentry.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pdirect.h"
#include "parser/pexports.h"
#include "parser/pstatmnt.h"
#include "parser/pstatwith.h"
#include "parser/scanner.h"
#include "parser/tokens.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// Error 5009 for every class type of `table` still marked forward.
void report_forward_classes(TSymtable* table) {
    // A routine without a local symbol table hands in null here, and that counts as having nothing
    // to report.
    if (table == nullptr) return;
    // The walk reads the finished table, so a class declared forward and completed further down
    // has already lost its mark. The message is placed at the type symbol's own position, not
    // where parsing stopped.
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(table->sym_list->get(i));
        if (sym->typ != typesym) continue;
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        if (def == nullptr || def->typ != objectdef) continue;
        if (static_cast<tobjectdef*>(def)->objectoptions.contains(oo_is_forward))
            emit_message_at1(sym->fileinfo, msgid::sym_e_forwardtypenotresolved, sym->real_name());
    }
}

/// One of the sections both declaration loops share; false when the current token starts none.
bool parse_common_section() {
    // False means that nothing was consumed here, so both callers can go on to test the same token
    // for their own sections.
    switch (token) {
    case _VAR: parse_var_section(); return true;
    case _TYPE: parse_type_section(); return true;
    case _CONST: parse_const_section(); return true;
    case _THREADVAR: parse_threadvar_section(); return true;
    default: break;
    }
    // The word is matched through id_token because it arrives as an identifier. Outside m_zvk mode
    // the function returns false for it, and the calling loop decides what happens.
    if (id_token == _PROPERTY && current_settings.mode_switches.contains(m_zvk)) {
        parse_property_section();
        return true;
    }
    return false;
}

bool exports_allowed_at_module_level(bool is_library) {
    return is_library || target_info.system == system_arm_linux ||
           target_info.system == system_arm_wince;
}

/// The default value of every static or local variable of `table` assigned at the front of
/// `block`; the table's last variable ends first.
void add_default_value_assignments(TSymtable* table, tnode* block) {
    // Null or any node other than a block is left untouched, since only a block has the statement
    // chain that the assignments are linked into.
    if (block == nullptr || block->nodetype != blockn) return;
    auto* b = static_cast<tblocknode*>(block);
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(table->sym_list->get(i));
        if (sym->typ != staticvarsym && sym->typ != localvarsym) continue;
        auto* var = static_cast<tabstractnormalvarsym*>(sym);
        if (var->defaultconstsym == nullptr) continue;
        tnode* assignment = tassignmentnode::create(
            tloadnode::create(var, var->owner),
            tloadnode::create(var->defaultconstsym, var->defaultconstsym->owner));
        // Each new statement takes the old chain as its tail. With variables a and b that both
        // have defaults, a is put in front of the body first and then b in front of a, so b's
        // assignment runs, then a's, then the body.
        b->left = tstatementnode::create(assignment, b->left);
    }
}

/// `fail` is reserved only inside constructor bodies.
class fail_keyword_scope {
  public:
    explicit fail_keyword_scope(bool constructor) : active_(constructor) {
        // The mode that applied before is kept so that the destructor can put it back. With false
        // neither end does anything, so a routine nested in a constructor leaves the word as the
        // constructor set it.
        if (active_) saved_ = set_keyword_mode(_FAIL, m_all);
    }
    ~fail_keyword_scope() {
        if (active_) set_keyword_mode(_FAIL, saved_);
    }
    fail_keyword_scope(const fail_keyword_scope&) = delete;
    fail_keyword_scope& operator=(const fail_keyword_scope&) = delete;

  private:
    bool active_;
    tmodeswitch saved_ = m_none;
};

/// While a body is read its procinfo is the module's and the parser's current one; an abort
/// frees it on the way out, so neither may be left pointing at it.
class body_procinfo_scope {
  public:
    explicit body_procinfo_scope(tcgprocinfo* pi) : pi_(pi) {}
    ~body_procinfo_scope() {
        // Each pointer is moved to the parent only if it still points at this record. Where the
        // normal path has already moved it on, the destructor changes nothing.
        if (current_module->procinfo == pi_) current_module->procinfo = pi_->parent;
        if (current_procinfo == pi_) current_procinfo = pi_->parent;
    }
    body_procinfo_scope(const body_procinfo_scope&) = delete;
    body_procinfo_scope& operator=(const body_procinfo_scope&) = delete;

  private:
    // Not owned. The record must outlive this scope, because the destructor reads its parent.
    tcgprocinfo* pi_;
};

} // namespace

// Needs a current procinfo, whose local table may be null. Sections are accepted in any order and
// number until a token starts none of them; that token stays current for parse_block to judge as
// the start of the body.
void parse_declarations(bool is_library) {
    if (current_procinfo == nullptr) raise_internal_error(200304251);
    TSymtable* local = current_procinfo->procdef->localst;
    for (;;) {
        if (parse_common_section()) continue;
        switch (token) {
        case _LABEL: parse_label_section(); continue;
        case _CLASS:
        case _FUNCTION:
        case _OPERATOR:
        case _PROCEDURE:
        case _DESTRUCTOR:
        case _CONSTRUCTOR: parse_routine_declaration(); continue;
        case _EXPORTS:
            // Level 1 is the module's own local table, so a higher level means the clause stands
            // inside a routine, where it is a syntax error on every target.
            if (local != nullptr && local->level > 1) {
                emit_message(msgid::parser_e_parsersyntaxerror);
                consume_until(_SEMICOLON);
                // The skipped clause ends with its semicolon; the sections go on after it.
                consume_token(_SEMICOLON);
            } else if (exports_allowed_at_module_level(is_library)) {
                parse_exports_clause();
            } else {
                emit_message(msgid::parser_w_useofunsupportedfeature);
                consume_token(_BEGIN);
            }
            continue;
        default: break;
        }
        // Matched as an identifier and only in m_class mode; in other modes the word ends the loop
        // like any unknown token.
        if (id_token == _RESOURCESTRING && current_settings.mode_switches.contains(m_class)) {
            parse_resourcestring_section();
            continue;
        }
        break;
    }
    // Checked only after the last section, because a forward class may be completed in a later
    // type section of the same declaration part.
    if (current_settings.mode_switches.contains(m_zvk)) report_forward_classes(local);
}

// Narrower than parse_declarations: labels, exports, and headings that open with class,
// constructor or destructor end the loop. No procinfo is needed, so the table to check for open
// forward classes comes from the top of the symbol table stack.
void parse_interface_declarations() {
    for (;;) {
        if (parse_common_section()) continue;
        if (token == _FUNCTION || token == _OPERATOR || token == _PROCEDURE) {
            parse_routine_declaration();
            continue;
        }
        if (id_token == _RESOURCESTRING) {
            parse_resourcestring_section();
            continue;
        }
        break;
    }
    if (current_settings.mode_switches.contains(m_zvk))
        report_forward_classes(symtable_stack->top());
}

// Reads the declarations and then the body of the current procinfo's routine. The result can be
// null for a unit without initialization code, so callers must allow for that.
tnode* parse_block(bool is_library) {
    parse_declarations(is_library);
    tprocdef* pd = current_procinfo->procdef;
    // In Delphi mode a body that opens with asm makes the routine an assembler routine without any
    // directive. The option has to be set before the test below, which also catches routines that
    // were marked earlier.
    if (token == _ASM && current_settings.mode_switches.contains(m_delphi))
        pd->procoptions.include(po_assembler);
    if (pd->procoptions.contains(po_assembler)) return parse_assembler_body();

    TSymtable* local = pd->localst;
    // True for the outermost block of a unit and for a library. A program's main block also sits
    // at module level, but with is_unit false it takes the ordinary path and must open with begin.
    const bool module_block =
        (local != nullptr && local->level == 1 && current_module->is_unit) || is_library;
    if (module_block) {
        switch (token) {
        // A bare end means there is no initialization code. The unit's modflag_init stays unset
        // and the result is null, while a library gets an empty node.
        case _END: consume_token(_END); return is_library ? tnothingnode::create() : nullptr;
        case _INITIALIZATION:
            if (current_module->is_unit) current_module->flags |= modflag_init;
            return parse_compound_statement(_INITIALIZATION);
        case _FINALIZATION:
            // The section is parsed here only when the module already carries modflag_finalize.
            // Otherwise the result is null and the token stays current for the caller.
            if ((current_module->flags & modflag_finalize) != 0)
                return parse_compound_statement(_FINALIZATION);
            return nullptr;
        default:
            if (current_module->is_unit) current_module->flags |= modflag_init;
            return parse_compound_statement(_BEGIN);
        }
    }
    tnode* block = parse_compound_statement(_BEGIN);
    // Defaults are assigned in front of the body only for a routine's local table, so they are set
    // again on each call.
    if (local != nullptr && local->table_type == localsymtable)
        add_default_value_assignments(local, block);
    return block;
}

// Parses the heading, directives and hints, registers the routine, then either reads its body or
// records its external name. The enclosing procinfo is set aside meanwhile, and both return paths
// put it back.
void parse_routine_declaration() {
    tprocinfo* old_procinfo = current_procinfo;
    current_procinfo = nullptr;
    // Null at module level. Inside a method it is that method's class, which the heading parser
    // receives and which later decides whether an unmatched method heading is an error.
    tobjectdef* outer_class = old_procinfo != nullptr && old_procinfo->procdef != nullptr
                                  ? old_procinfo->procdef->_class
                                  : nullptr;
    tprocdef* pd = parse_routine_heading(outer_class);
    if (pd == nullptr) {
        current_procinfo = old_procinfo;
        return;
    }

    tpdflags body_flags;
    // An interface heading is always forward and global and never gets pd_body, so no body is read
    // for it. Elsewhere the routine starts out as a full definition.
    if (parsing_interface) {
        pd->is_forward_decl = true;
        pd->is_interface_decl = true;
        pd->procoptions.include(po_global);
        body_flags.include(pd_interface);
    } else {
        body_flags.include(pd_body);
        if (!current_module->in_interface) body_flags.include(pd_implemen);
        // Routines of a program or library are always global. Those of a unit's implementation
        // stay local unless smartlinking or position-independent code is on; the choice decides
        // between AB_GLOBAL and AB_LOCAL below.
        if (!current_module->is_unit || create_smartlink_output() ||
            current_settings.module_switches.contains(cs_create_pic))
            pd->procoptions.include(po_global);
        pd->is_forward_decl = false;
    }
    parse_routine_directives(pd, body_flags);
    while (parse_hint_directives(pd->symoptions))
        consume_token(_SEMICOLON);
    complete_calling_convention(pd);

    // False is not an error in itself, as a new overload may be legitimate. Two cases are
    // reported, and parsing then goes on so that the body is still read.
    if (!add_routine_declaration(pd)) {
        const bool old_is_method = outer_class != nullptr;
        tprocsym* sym = pd->procsym;
        if (pd->_class != nullptr && !old_is_method) {
            emit_message_at1(pd->fileinfo, msgid::parser_e_functionheaderdoesntmatchany,
                             pd->full_name(false));
            if (sym) sym->report_other_overloads(pd);
        } else if (!pd->is_forward_decl && !pd->is_interface_decl && sym != nullptr &&
                   sym->procdef_count() == 2) {
            auto* first = static_cast<tprocdef*>(sym->procdef_list.get(0));
            if (first->is_forward_decl && first->is_interface_decl) {
                emit_message_at1(pd->fileinfo, msgid::parser_e_functionheaderdoesnt,
                                 pd->full_name(false));
                sym->report_other_overloads(pd);
            }
        }
    }
    // Must come before the uses of mangled_name in the stub test, the symbol definition and
    // read_proc_body.
    set_routine_names(pd);

    if (body_flags.contains(pd_body)) {
        read_proc_body(static_cast<tcgprocinfo*>(old_procinfo), pd);
    } else if (pd->procoptions.contains(po_external)) {
        const std::string external_name = external_routine_name(pd);
        // A forward declaration completed as external keeps its own name: a routine under it
        // jumps to the external one. Windows CE imports its DLL routines through tables; a
        // routine whose own name is the external one would only jump to itself.
        const bool table_import =
            pd->import_dll.has_value() && target_info.system == system_arm_wince;
        if (!pd->is_forward_decl && pd->has_forward_decl && !table_import &&
            !external_name.empty() && external_name != pd->mangled_name() &&
            current_asmdata != nullptr)
            emit_external_name_stub(*current_asmdata->asm_lists[al_procedures], pd,
                                    external_name);
        // A routine with a DLL is recorded with its library, name and number. One without is only
        // noted by name, and only on targets that have a DLL scanner.
        if (pd->import_dll.has_value())
            current_module->add_external_import(*pd->import_dll, external_name, pd->import_nr,
                                                false);
        else if (target_info.flags.contains(tf_has_dllscanner))
            current_module->external_routines.add(external_name, nullptr);
    }
    // External routines are defined elsewhere and get no symbol here. Profiling makes even a local
    // routine's symbol global.
    if (!pd->procoptions.contains(po_external) && current_asmdata != nullptr) {
        const bool global = pd->procoptions.contains(po_global) ||
                            current_settings.module_switches.contains(cs_profile);
        current_asmdata->define_asm_symbol(pd->mangled_name(), global ? AB_GLOBAL : AB_LOCAL,
                                           AT_FUNCTION);
    }
    current_procinfo = old_procinfo;
}

// Creates the procinfo, parses the body and, for an outermost routine, generates code for it and
// everything nested in it. A nested routine is only parsed and then handed to its parent, so
// parent must not be null for one.
void read_proc_body(tcgprocinfo* parent, tprocdef* pd) {
    // The test comes first so that the full name is built only when the message will be shown.
    if (!message_is_hidden(msgid::parser_dl_procedurefunction))
        emit_message1(msgid::parser_dl_procedurefunction, pd->full_name(false));
    std::unique_ptr<tcgprocinfo> owned = procinfo_class(parent);
    tcgprocinfo* pi = owned.get();
    // Declared after `owned`: it is left before the procinfo is freed.
    const body_procinfo_scope current_scope(pi);
    current_procinfo = pi;
    current_module->procinfo = pi;
    pi->procdef = pd;
    // An abort leaves through here with `owned` freeing the record: the module, which frees
    // the routine records it points at, must point at the enclosing one again.
    struct module_record_guard {
        tcgprocinfo* pi;
        ~module_record_guard() {
            if (std::uncaught_exceptions() == 0) return;
            if (current_module != nullptr && current_module->procinfo == pi)
                current_module->procinfo = pi->parent;
            if (current_procinfo == pi) current_procinfo = pi->parent;
        }
    } guard{pi};
    // A parameter table at level 2 belongs to a routine declared directly in the module; from
    // level 3 on the routine lies inside another one.
    const bool nested = pd->parast->level > 2;

    if (!pd->aliasnames) pd->aliasnames = std::make_unique<TStringList>();
    pd->aliasnames->insert(pd->mangled_name());
    insert_result_symbol(pd);
    // Non-class value and out parameters whose type needs an init table mark the routine as making
    // calls, even if its body contains none. One such parameter settles it, hence the break.
    if (!pi->flags.contains(pi_do_call) && pd->paras) {
        for (int32_t i = 0; i < pd->paras->count(); ++i) {
            auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
            if ((para->varspez == vs_value || para->varspez == vs_out) && para->vardef &&
                !is_class_type(para->vardef) && para->vardef->needs_init_table()) {
                pi->flags.include(pi_do_call);
                break;
            }
        }
    }

    {
        fail_keyword_scope fail_scope(pd->proctypeoption == potype_constructor);
        pi->parse_body();
        if (nested) {
            // The parent owns it from now on and generates its code after its own.
            parent->nested_list.insert(owned.release());
        } else {
            // The body has been parsed, so the list is complete. Nested routines inside a generic
            // are an internal error; inside an inline routine they only cost it the inlining, with
            // a warning.
            if (!pi->nested_list.is_empty()) {
                if (pd->defoptions.contains(df_generic)) raise_internal_error(200511151);
                if (pd->procoptions.contains(po_inline)) {
                    emit_message1(msgid::parser_w_notyetsupportedinside, "nested procedures");
                    emit_message(msgid::parser_w_inliningdisabled);
                    pd->procoptions.exclude(po_inline);
                }
            }
            // A generic's body is parsed but yields no code; code comes from its specialisations
            // through compile_generic_method_bodies.
            if (!pd->defoptions.contains(df_generic)) generate_code_with_nested(pi);
        }
    }

    // Every nested routine must have set the module's procinfo back to its parent, so after the
    // body it has to be this one again.
    if (current_module->procinfo != pi) raise_internal_error(200304274);
    current_module->procinfo = pi->parent;
    // A specialisation's body is replayed from recorded tokens, and no closing semicolon is
    // expected after it.
    if (!pd->defoptions.contains(df_specialization)) consume_token(_SEMICOLON);
    // For a nested routine the pointer still names this record, and current_scope moves it to the
    // parent on leaving.
    if (!nested) current_procinfo = nullptr;
}

// Works from the outside in and frees from the inside out. With A holding B and B holding C, code
// is generated for A, B, C and the trees are freed for C, B, A, so an outer tree still exists
// while its nested routines are generated.
void generate_code_with_nested(tcgprocinfo* pi) {
    // Code generation leaves each routine's exit switches in force; the source after the
    // routine goes on with the switches it had.
    const tlocalswitches source_switches = current_settings.local_switches;
    pi->generate_code();
    current_settings.local_switches = source_switches;
    for (auto* item = pi->nested_list.first(); item != nullptr; item = item->next)
        generate_code_with_nested(static_cast<tcgprocinfo*>(item));
    pi->free_code_tree();
}

// Visits the specialised object types in the module's global and local tables and reads the body
// of each method again from its generic's recorded tokens, this time with code generation.
void compile_generic_method_bodies() {
    auto compile_table = [](TSymtable* table) {
        if (table == nullptr) return;
        for (int32_t i = 0; i < table->sym_list->count(); ++i) {
            auto* sym = static_cast<tsym*>(table->sym_list->get(i));
            if (sym->typ != typesym) continue;
            tdef* def = static_cast<ttypesym*>(sym)->typedef_;
            if (def == nullptr || def->typ != objectdef ||
                !static_cast<tobjectdef*>(def)->defoptions.contains(df_specialization))
                continue;
            TSymtable* members = static_cast<tobjectdef*>(def)->member_table;
            for (int32_t d = 0; d < members->def_list->count(); ++d) {
                auto* member = static_cast<tdef*>(members->def_list->get(d));
                if (member->typ != procdef) continue;
                auto* pd = static_cast<tprocdef*>(member);
                auto* generic = static_cast<tprocdef*>(pd->genericdef);
                // An abstract method has no body to replay.
                if (generic == nullptr || generic->procoptions.contains(po_abstractmethod))
                    continue;
                // Without recorded tokens the generic method was declared but has no body to
                // replay. The error points at the generic's heading, and the remaining methods are
                // still compiled.
                if (!generic->generic_token_buf) {
                    emit_message_at1(generic->fileinfo, msgid::sym_e_forwarddeclaration,
                                     generic->full_name(false));
                    continue;
                }
                const tfileposinfo saved = current_filepos;
                // Messages raised during the replay then start from the generic method's source
                // position.
                current_filepos = generic->fileinfo;
                token_filepos = generic->fileinfo;
                current_scanner->start_replay(generic->generic_token_buf.get());
                // No parent is passed, as a method is an outermost routine, so its code is
                // generated before the call returns.
                read_proc_body(nullptr, pd);
                current_filepos = saved;
            }
        }
    };
    compile_table(current_module->globalsymtable);
    if (TSymtable* impl = current_module->localsymtable) {
        // The local table is on the stack only while its own types are compiled, so the replayed
        // bodies can find the names declared in it.
        symtable_stack->push(impl);
        compile_table(impl);
        symtable_stack->pop(impl);
    }
}

} // namespace kqc
