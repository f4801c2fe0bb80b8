// Declaration sections: const, label, type, var, threadvar, property and resourcestring
// sections read entry by entry into the innermost symbol table, constant values turned into
// constant symbols, generic parameter lists, and the forward pointer and class references
// resolved at the end of a type section.
#include "parser/pdecl.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "infra/basicutils.h"
#include "infra/cclasses.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "infra/widestring.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nobj.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecobj.h"
#include "parser/pdecvar.h"
#include "parser/pdirect.h"
#include "parser/pexpr.h"
#include "parser/ptconst.h"
#include "parser/ptype.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Turns declaration sections into symbols in the table on top of the symbol table stack. A section
// routine consumes its keyword and then loops over entries that begin with a name. Constant values
// go through parse_constant_value, whose caller inserts the result, while a new type's symbol is
// inserted before its definition is read. During a run of type entries type_can_be_forward is set,
// and afterwards resolve_forward_types walks the table to patch or report forward targets that are
// still open. Positions, block type and the forward flag are globals changed around single steps,
// so the order of saving, setting and restoring matters.
bool type_can_be_forward = false;
bool in_variable_type = false;

namespace {

/// Reads the hint directives after an entry into `sym` (when one was made) and inserts it.
void insert_with_hints(tsym* sym) {
    // Hints are read even when no symbol was made, so the parser stands at the closing semicolon
    // after a failed value too.
    tsymoptions hints;
    parse_hint_directives(hints);
    if (!sym) return;
    sym->symoptions += hints;
    symtable_stack->top()->insert(sym);
}

/// Restores `block_type` when the section ends normally.
class block_type_scope {
  public:
    // Meant as a local of a section routine: a section nested in another one returns to the outer
    // block type when its scope ends.
    explicit block_type_scope(tblock_type t) : saved_(block_type) { block_type = t; }
    ~block_type_scope() { block_type = saved_; }
    block_type_scope(const block_type_scope&) = delete;
    block_type_scope& operator=(const block_type_scope&) = delete;

  private:
    tblock_type saved_;
};

/// The symbols of `table` in declaration order (a copy: a step may add symbols).
std::vector<tsym*> symbols_in_order(TSymtable* table) {
    std::vector<tsym*> syms;
    // Empty slots of the list are skipped, so callers can dereference what they get without a
    // test.
    for (int32_t i = 0; i < table->sym_list->count(); ++i)
        if (auto* s = static_cast<tsym*>(table->sym_list->get(i))) syms.push_back(s);
    return syms;
}

/// `name: type = value;` of a const section.
void parse_typed_constant(const std::string& name, const tfileposinfo& pos) {
    // The type part is read under bt_type and the value under bt_const. The caller's
    // block_type_scope puts the outer value back, so nothing is saved here.
    block_type = bt_type;
    consume_token(_COLON);
    tdef* def = parse_variable_type(false);
    block_type = bt_const;
    const bool writable = current_settings.local_switches.contains(cs_typed_const_writable);
    const tfileposinfo saved = token_filepos;
    // The scanner has moved past the type by now, so the name's position is lent to token_filepos
    // while the symbol is constructed.
    token_filepos = pos;
    auto* sym = new tstaticvarsym(name, writable ? vs_value : vs_const, def, {});
    token_filepos = saved;
    // Inserted before the value is read, unlike an untyped constant, whose symbol does not exist
    // until its value is known.
    symtable_stack->top()->insert(sym);
    // An unnamed procedural type may carry directives in front of the equals sign: `p: procedure;
    // cdecl = nil` takes the first branch, `p: procedure cdecl = nil` the second. A named type
    // went through this in its own type entry.
    if (def->typ == procvardef && def->typesym == nullptr) {
        if (try_consume_token(_SEMICOLON)) {
            // The equals sign is still to come, so a semicolon here must introduce a directive.
            // Without one the entry is given up and no value is read.
            if (!is_routine_directive(true)) {
                emit_message(msgid::parser_e_proceduredirectiveexpected);
                return;
            }
            parse_procvar_directives(sym);
        } else if (is_routine_directive(true)) {
            parse_procvar_directives(sym);
        }
        // Comes after the directives, so a convention they name is already in place when the rest
        // is completed.
        complete_calling_convention(static_cast<tabstractprocdef*>(def));
    }
    consume_token(_EQUAL);
    // Without assembler data the list stays nil, but the call below is still made, because the
    // value has to be read before the semicolon can be consumed.
    TAsmList* list = nullptr;
    if (current_asmdata)
        list = current_asmdata->asm_lists[writable ? al_rotypedconsts : al_typedconsts].get();
    write_initialised_data(list, sym);
    consume_token(_SEMICOLON);
}

/// The resource-string symbol of a character or string value; nil (3203) otherwise.
tconstsym* resourcestring_symbol(const std::string& name, tnode* n) {
    // A character constant arrives as an ordinal node, not as a string: 'A' has the value 65 and
    // becomes a string of length 1.
    if (n->nodetype == ordconstn && is_char_type(n->resultdef)) {
        const char c = static_cast<char>(static_cast<tordconstnode*>(n)->value);
        return tconstsym::create_string(name, constresourcestring, &c, 1);
    }
    if (n->nodetype == stringconstn) {
        auto* s = static_cast<tstringconstnode*>(n);
        return tconstsym::create_string(name, constresourcestring, s->value_str.data(), s->len);
    }
    // The nil goes on to insert_with_hints, which then reads the hints and inserts nothing.
    emit_message(msgid::parser_e_illegalexpression);
    return nullptr;
}

/// The end of a type entry, which depends on the kind of the type read.
void finish_type_entry(ttypesym* sym, tdef* def, bool is_alias) {
    // Each kind places its semicolon differently: a pointer may have `far;` behind it, objects and
    // records have hints before it, and a procedural type has directives on either side. A
    // procedural alias falls through to the plain semicolon at the end, since the directives
    // belong to the type it names.
    if (def->typ == pointerdef) {
        consume_token(_SEMICOLON);
        if (token_present(_FAR)) {
            consume_token(_FAR);
            static_cast<tpointerdef*>(def)->is_far = true;
            consume_token(_SEMICOLON);
        }
        return;
    }
    if (def->typ == objectdef) {
        auto* obj = static_cast<tobjectdef*>(def);
        // The VMT is generated by the entry that names the class. An alias has a different
        // typesym, a forward class has no members yet, and a generic still has open parameter
        // types.
        if (def->typesym == sym && !obj->objectoptions.contains(oo_is_forward) &&
            !def->defoptions.contains(df_generic)) {
            TVMTBuilder builder(obj);
            builder.generate_vmt();
        }
    }
    if (def->typ == objectdef || def->typ == recorddef) {
        parse_hint_directives(sym->symoptions);
        consume_token(_SEMICOLON);
        return;
    }
    if (def->typ == procvardef && !is_alias) {
        // Directives may stand before or after the semicolon. In `procedure cdecl;` the directive
        // is next and nothing is consumed here; in `procedure; cdecl;` the semicolon goes first
        // and the second test finds the directive.
        if (!is_routine_directive(true)) consume_token(_SEMICOLON);
        if (is_routine_directive(true)) parse_procvar_directives(sym);
        // Also without directives: the type takes the default convention, as routines do, so
        // that the address of a routine matches it.
        complete_calling_convention(static_cast<tabstractprocdef*>(def));
        return;
    }
    consume_token(_SEMICOLON);
}

/// A forward class, interface or dispinterface completed by this entry; nil when the entry
/// declares something new.
tobjectdef* forward_object_completed(tsym* found) {
    // All tests must hold: the name is a known type, a fitting kind word follows, and the found
    // definition is still marked forward. After `TFoo = class;` a full `TFoo = class ... end;`
    // passes, but a second full one fails the last test and is treated as a redefinition.
    if (!found || found->typ != typesym) return nullptr;
    if (!token_present(_CLASS) && !token_present(_INTERFACE) && !token_present(_DISPINTERFACE))
        return nullptr;
    tdef* def = static_cast<ttypesym*>(found)->typedef_;
    if (!def || !is_class_or_interface_or_dispinterface_type(def)) return nullptr;
    auto* obj = static_cast<tobjectdef*>(def);
    return obj->objectoptions.contains(oo_is_forward) ? obj : nullptr;
}

/// One entry `[generic] name [<T, ...>] = [type] definition;`.
/// Frees the generic parameters of `list` that no member table took (their owner is nil) when
/// an abort leaves the scope; on a normal exit nothing.
class free_parameters_on_unwind {
  public:
    // The count of exceptions in flight is taken at construction; a higher count in the destructor
    // means that a new exception is leaving the scope. The list is held by reference, so the guard
    // must be declared after it.
    explicit free_parameters_on_unwind(tgeneric_parameter_list& list)
        : list_(list), exceptions_(std::uncaught_exceptions()) {}
    ~free_parameters_on_unwind() {
        if (std::uncaught_exceptions() <= exceptions_) return;
        // A parameter with an owner was inserted into a member table by parse_object_body.
        // Deleting it here would leave a dangling pointer in that table.
        for (ttypesym* p : list_)
            if (p->owner == nullptr) delete p;
        list_.clear();
    }
    free_parameters_on_unwind(const free_parameters_on_unwind&) = delete;
    free_parameters_on_unwind& operator=(const free_parameters_on_unwind&) = delete;

  private:
    tgeneric_parameter_list& list_;
    int exceptions_;
};

void parse_type_entry() {
    // The symbol is created after the equals sign, so the start of the entry is kept for it. For a
    // generic this is the word `generic`, not the name.
    const tfileposinfo entry_pos = token_filepos;
    bool is_generic = false;
    if (token_present(_GENERIC)) {
        consume_token(_GENERIC);
        is_generic = true;
    }
    const std::string name = pattern;
    const std::string real_name = original_pattern;
    consume_token(_ID);
    tgeneric_parameter_list parameters;
    const free_parameters_on_unwind parameters_guard(parameters);
    if (is_generic) {
        consume_token(_LSHARPBRACKET);
        parameters = parse_generic_parameter_list();
        consume_token(_RSHARPBRACKET);
    }
    consume_token(_EQUAL);
    const bool unique = try_consume_token(_TYPE);
    // In this mode `object` is read as `class`. The swap has to precede forward_object_completed
    // and the body parser, since both look at the current token.
    if (current_settings.mode_switches.contains(m_mac) && token == _OBJECT) token = _CLASS;
    // Tokens of a generic's definition are recorded from here until stop_recording below. The
    // buffer stays local until then, so an early exit releases it.
    std::unique_ptr<tdynamicarray> recorded;
    if (is_generic) {
        recorded = std::make_unique<tdynamicarray>(256);
        current_scanner->start_recording(recorded.get());
    }

    tsym* found = nullptr;
    TSymtable* found_table = nullptr;
    lookup_symbol(name, found, found_table);
    ttypesym* sym = nullptr;
    tdef* def = nullptr;
    bool is_alias = false;
    // Completing a forward type reuses its symbol and definition, so pointers and class references
    // already made to it remain valid and nothing new is inserted.
    if (tobjectdef* forward = forward_object_completed(found)) {
        sym = static_cast<ttypesym*>(found);
        def = parse_object_body(real_name, nullptr, nullptr, forward);
    } else {
        if (found && found->typ == typesym)
            emit_message1(msgid::parser_h_typeredefinition, real_name);
        const tfileposinfo saved = token_filepos;
        token_filepos = entry_pos;
        // The symbol starts out on error_def and is in the table while the definition is read;
        // typedef_ gets the real type afterwards.
        sym = new ttypesym(real_name, error_def);
        token_filepos = saved;
        symtable_stack->top()->insert(sym);
        tdef* read = error_def;
        parse_type_definition(read, real_name, nullptr, is_generic ? &parameters : nullptr,
                              false);
        if (!read) read = error_def;
        // A definition that already has a name was merely referred to, as in `T = Integer`. It
        // keeps its first name, and the new symbol just points at it.
        if (read->typesym != nullptr) is_alias = true;
        // `T = type Integer` gets its own copy of the definition, marked unique. Clearing is_alias
        // makes a copied procedural type end like a newly written one, directives included.
        if (unique) {
            read = static_cast<tstoreddef*>(read)->copy();
            read->defoptions.include(df_unique);
            is_alias = false;
        }
        // The first symbol gives a definition its name. error_def is shared by failed entries, so
        // it must not take the name of one of them.
        if (read->typesym == nullptr && read != error_def) read->typesym = sym;
        sym->typedef_ = read;
        def = read;
        // While the system unit is compiled, the first 16-byte record called TGUID is remembered
        // as the compiler's own GUID type.
        if (current_settings.module_switches.contains(cs_compilesystem) &&
            rec_tguid_def == nullptr && name == "TGUID" && def->typ == recorddef &&
            def->size() == 16)
            rec_tguid_def = static_cast<trecorddef*>(def);
    }
    if (!def) def = error_def;
    finish_type_entry(sym, def, is_alias);
    // Parameters the declaration did not take into a member table are ours to free.
    for (ttypesym* p : parameters)
        if (p->owner == nullptr) delete p;
    if (is_generic) {
        // Tested after the body has been read, so a wrong kind is reported with its tokens already
        // consumed.
        if (def->typ != recorddef && def->typ != objectdef)
            emit_message(msgid::parser_e_thistypecantbeageneric);
        current_scanner->stop_recording();
        // The shared error_def must not receive the buffer of one failed generic; in that case the
        // recorded tokens are dropped when `recorded` goes out of scope.
        if (def != error_def) {
            auto* stored = static_cast<tstoreddef*>(def);
            stored->generic_token_buf = std::move(recorded);
            def->typesym = sym;
        }
    }
}

/// The target of a pointer or class reference that was still forward, looked up now.
void resolve_forward_target(tsym* owner_sym, tabstractpointerdef* ptr) {
    auto* fwd = static_cast<tforwarddef*>(ptr->pointeddef);
    // The lookup runs at the end of the section, so the place where the forward name was written
    // is lent to token_filepos meanwhile.
    const tfileposinfo saved = token_filepos;
    token_filepos = fwd->forwardpos;
    tsym* found = nullptr;
    TSymtable* table = nullptr;
    lookup_symbol(upper_string(fwd->tosymname), found, table);
    token_filepos = saved;
    if (found && found->typ == typesym) {
        ptr->replace_forward_target(static_cast<ttypesym*>(found)->typedef_);
        ++found->refs;
        // parse_class_reference accepts a forward name without knowing its kind, so `class of T`
        // is checked here, once T is known.
        if (ptr->typ == classrefdef && !is_class_type(ptr->pointeddef))
            emit_message1(msgid::type_e_classtypeexpectedbut, ptr->pointeddef->type_name());
    } else {
        emit_message_at1(owner_sym->fileinfo, msgid::sym_e_forwardtypenotresolved,
                         owner_sym->real_name());
        // error_def takes the place of the forward definition, so later code does not meet an
        // unresolved target.
        ptr->replace_forward_target(error_def);
    }
}

void resolve_forward_def(tsym* sym, tdef* def) {
    // Arrays are peeled down to their element type: `array of array of ^T` takes two rounds to
    // reach the pointer.
    while (def && def->typ == arraydef)
        def = static_cast<tarraydef*>(def)->elementdef;
    if (!def) return;
    if (def->typ == recorddef) {
        // Fields go back through resolve_forward_types one by one, so records inside records are
        // covered as well.
        for (tsym* field : symbols_in_order(static_cast<trecorddef*>(def)->member_table))
            resolve_forward_types(field);
    } else if (def->typ == pointerdef || def->typ == classrefdef) {
        auto* ptr = static_cast<tabstractpointerdef*>(def);
        // Nothing but a target that is still a forwarddef is touched, and resolved targets are not
        // entered. A record holding a pointer to itself therefore ends the recursion here.
        if (ptr->pointeddef && ptr->pointeddef->typ == forwarddef)
            resolve_forward_target(sym, ptr);
    } else if (def->typ == objectdef) {
        auto* obj = static_cast<tobjectdef*>(def);
        // Under m_zvk a class that is still forward is not reported, and the walk goes on to its
        // members.
        if (!current_settings.mode_switches.contains(m_zvk) &&
            obj->objectoptions.contains(oo_is_forward)) {
            emit_message_at1(sym->fileinfo, msgid::sym_e_forwardtypenotresolved, sym->real_name());
            return;
        }
        // Members are walked unless the symbol itself sits in an object or record table. This
        // stops a class with a field of its own type from recursing without end: the field's owner
        // is an object table, so the class is not entered again.
        const TSymtabletype owner_kind = sym->owner ? sym->owner->table_type : abstracTSymtable;
        if (owner_kind != ObjectSymtable && owner_kind != recordsymtable)
            for (tsym* member : symbols_in_order(obj->member_table))
                resolve_forward_types(member);
    }
}

/// `threadvar`, `resourcestring` and `property` sections belong to unit-level tables.
void check_unit_level_section(int32_t nr) {
    // Reports and returns, so the caller still reads the entries and stays in step with the
    // source.
    if (!is_unit_table(symtable_stack->top())) emit_message(nr);
}

} // namespace

tconstsym* parse_constant_value(const std::string& name, const tfileposinfo& filepos) {
    // The caller must supply a name; an empty one is an error in the compiler, not in the source
    // being compiled.
    if (name.empty()) raise_internal_error(9584582);
    std::unique_ptr<tnode> n(parse_value_expression(true));
    const tfileposinfo saved = token_filepos;
    // Set after the expression has been read, so messages from inside it keep their own places
    // while those below refer to the name.
    token_filepos = filepos;
    tconstsym* sym = nullptr;
    tdef* def = n->resultdef;
    if (n->nodetype == ordconstn) {
        const int64_t value = static_cast<tordconstnode*>(n.get())->value;
        // An ordinal with a pointer type becomes a constpointer, with its value cut to 32 bits: -1
        // is passed on as 4294967295.
        if (def && def->typ == pointerdef)
            sym = tconstsym::create_ordptr(name, constpointer, static_cast<uint32_t>(value), def);
        else
            sym = tconstsym::create_ord(name, constord, value, def);
    } else if (n->nodetype == pointerconstn) {
        sym = tconstsym::create_ordptr(name, constpointer,
                                       static_cast<tpointerconstnode*>(n.get())->value, def);
    } else if (n->nodetype == realconstn) {
        const double value = static_cast<trealconstnode*>(n.get())->value_real;
        sym = tconstsym::create_ptr(name, constreal, &value, def);
    } else if (n->nodetype == stringconstn) {
        auto* s = static_cast<tstringconstnode*>(n.get());
        // A wide string needs both the wide type and wide data; otherwise the byte string is used.
        // The wide text is copied into a new buffer because the expression tree is deleted on
        // return.
        if (def && is_widestring_type(def) && s->value_ws) {
            pcompilerwidestring ws = nullptr;
            widestring_init(ws);
            widestring_copy(s->value_ws, ws);
            sym = tconstsym::create_wstring(name, constwstring, ws);
        } else {
            sym = tconstsym::create_string(name, conststring, s->value_str.data(), s->len);
        }
        // Neither string factory is given the type, so it is set here for both.
        sym->constdef = def;
    } else if (n->nodetype == niln) {
        sym = tconstsym::create_ord(name, constnil, 0, def);
    } else if (n->nodetype == typen) {
        tdef* named = static_cast<ttypenode*>(n.get())->typedef_;
        // An interface name used as a value stands for its GUID. An interface without one, and any
        // other type name, is reported and leaves the result nil.
        if (named && is_interface_type(named)) {
            auto* intf = static_cast<tobjectdef*>(named);
            if (intf->iidguid)
                sym = tconstsym::create_ptr(name, constguid, intf->iidguid.get(), def);
            else
                emit_message1(msgid::parser_e_interfacehasnointerface, intf->type_name());
        } else {
            emit_message(msgid::parser_e_illegalexpression);
        }
    } else if (n->nodetype == setconstn) {
        auto* s = static_cast<tsetconstnode*>(n.get());
        // The set starts out empty and stays so when the node carries no value.
        tkqunormalset value{};
        if (s->value_set) value = *s->value_set;
        sym = tconstsym::create_ptr(name, constset, &value, def);
    } else {
        emit_message(msgid::parser_e_illegalexpression);
    }
    token_filepos = saved;
    return sym;
}

void parse_const_section() {
    consume_token(_CONST);
    block_type_scope scope(bt_const);
    while (token == _ID) {
        const std::string name = original_pattern;
        const tfileposinfo pos = token_filepos;
        consume_token(_ID);
        if (token == _EQUAL) {
            consume_token(_EQUAL);
            // The value is read before the symbol is inserted, so in `n = n + 1` the right-hand n
            // is whatever was visible before this entry.
            insert_with_hints(parse_constant_value(name, pos));
            consume_token(_SEMICOLON);
        } else if (token == _COLON) {
            parse_typed_constant(name, pos);
        } else {
            // The token is not an equals sign, so this call reports the error. The name is already
            // consumed, so the loop still moves forward.
            consume_token(_EQUAL);
        }
    }
}

void parse_label_section() {
    consume_token(_LABEL);
    if (!current_settings.module_switches.contains(cs_support_goto))
        emit_message(msgid::sym_e_gotoandlabelarenot);
    // At least one label is demanded. Named labels keep their spelling, numeric ones are stored
    // under their digits: `label again, 10;` enters `again` and `10`.
    do {
        if (token == _ID) {
            symtable_stack->top()->insert(new tlabelsym(original_pattern));
            consume_token(_ID);
        } else if (token == _INTCONST) {
            symtable_stack->top()->insert(new tlabelsym(pattern));
            consume_token(_INTCONST);
        } else {
            consume_token(_ID);
        }
        // A comma is demanded unless the semicolon is next. The semicolon is left for the line
        // after the loop.
        if (token != _SEMICOLON) consume_token(_COMMA);
    } while (token == _ID || token == _INTCONST);
    consume_token(_SEMICOLON);
}

void parse_type_section() {
    consume_token(_TYPE);
    parse_type_declarations();
}

void parse_type_declarations() {
    block_type_scope scope(bt_type);
    type_can_be_forward = true;
    while (token == _ID || token == _GENERIC)
        parse_type_entry();
    type_can_be_forward = false;
    // Goes over the whole table, not just this section's entries. Pointers resolved earlier no
    // longer have a forward target and are left as they are.
    for (tsym* sym : symbols_in_order(symtable_stack->top()))
        resolve_forward_types(sym);
}

void parse_var_section() {
    consume_token(_VAR);
    parse_variable_declarations({});
}

void parse_threadvar_section() {
    consume_token(_THREADVAR);
    check_unit_level_section(msgid::parser_e_threadvarscanbeonly);
    parse_variable_declarations(tvar_dec_options{vd_threadvar});
}

void parse_property_section() {
    consume_token(_PROPERTY);
    // The resource-string message serves property sections as well.
    check_unit_level_section(msgid::parser_e_resourcestringscan);
    block_type_scope scope(bt_const);
    do {
        // The nil stands where parse_object_property passes its object type: these properties
        // belong to no class.
        parse_property_declaration(nullptr);
        consume_token(_SEMICOLON);
    } while (token == _ID);
}

void parse_resourcestring_section() {
    consume_token(_RESOURCESTRING);
    check_unit_level_section(msgid::parser_e_resourcestringscan);
    block_type_scope scope(bt_const);
    while (token == _ID) {
        const std::string name = original_pattern;
        const tfileposinfo pos = token_filepos;
        consume_token(_ID);
        // Reports the missing equals sign and drops the entry without making a symbol.
        if (token != _EQUAL) {
            consume_token(_EQUAL);
            continue;
        }
        consume_token(_EQUAL);
        std::unique_ptr<tnode> n(parse_value_expression(true));
        const tfileposinfo saved = token_filepos;
        const tfileposinfo saved_current = current_filepos;
        // Both position globals point at the name while the value is checked, so an error refers
        // to the entry. They are put back before the hints are read.
        token_filepos = current_filepos = pos;
        tconstsym* sym = resourcestring_symbol(name, n.get());
        token_filepos = saved;
        current_filepos = saved_current;
        insert_with_hints(sym);
        consume_token(_SEMICOLON);
    }
}

tgeneric_parameter_list parse_generic_parameter_list() {
    tgeneric_parameter_list list;
    // Until a member table takes them, the parameters belong to this list, so an abort halfway
    // through `<T, U>` must free T. After a normal return the caller's guard is responsible.
    const free_parameters_on_unwind list_guard(list);
    do {
        if (token == _ID) {
            // The parameters share the undefined type; none of them becomes its name.
            tsym* saved = predef_undefined->typesym;
            list.push_back(new ttypesym(original_pattern, predef_undefined));
            predef_undefined->typesym = saved;
        }
        // Outside the test, so that a name is stepped over and any other token is reported by the
        // same call.
        consume_token(_ID);
    } while (try_consume_token(_COMMA));
    return list;
}

void resolve_forward_types(tsym* sym) {
    // Symbols of other kinds are passed over, so callers can hand in a whole table unfiltered.
    if (sym->typ == fieldvarsym)
        resolve_forward_def(sym, static_cast<tfieldvarsym*>(sym)->vardef);
    else if (sym->typ == typesym)
        resolve_forward_def(sym, static_cast<ttypesym*>(sym)->typedef_);
}

} // namespace kqc
