// Routine headings and parameter lists: the routine's name and definition, its parameters, the
// hidden parameters its calling convention and kind need, the function-result symbols, and the
// matching of a heading with an earlier forward, interface or overload declaration.
#include "parser/pdecsub.h"

#include "codegen/paramgr.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/hoperator.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdirect.h"
#include "parser/ptype.h"
#include "parser/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Turns the tokens of a routine heading into a definition, then files it under its symbol or
// merges it into an earlier one. parse_routine_heading picks the kind and calls
// parse_routine_name, which finds or makes the symbol, creates the definition and reads its
// parameters; the result type comes after that. The functions that insert hidden parameters decide
// by calling convention and result type, so both must be settled first. operator_token is shared
// state: parse_routine_heading sets it, and the name, result and matching steps read it, so it
// must still hold this heading's operator when add_routine_declaration runs.
ttoken operator_token = NOTOKEN;

namespace {

/// A method whose parameter table is at level 2 (of a type declared at unit level).
bool is_toplevel_method(const tabstractprocdef* pd) {
    // The kind is tested before the cast, because a procedural type is a tabstractprocdef too and
    // has no _class to read.
    return pd->typ == procdef && static_cast<const tprocdef*>(pd)->_class &&
           pd->parast->level == 2;
}

/// Pushes the object type's member table for the parts of a method heading read outside the
/// declaration (a method implementation), so that the type's own names are found; undone by
/// `pop_member_table`.
TSymtable* push_member_table(tprocdef* pd) {
    // Inside the object type's own declaration its member table is already on top of the stack, so
    // nothing is pushed. The nil result then makes the matching pop_member_table call do nothing,
    // which lets callers pair the two calls without a test of their own.
    if (!is_toplevel_method(pd) || symtable_stack->top()->table_type == ObjectSymtable)
        return nullptr;
    TSymtable* members = pd->_class->member_table;
    symtable_stack->push(members);
    return members;
}
void pop_member_table(TSymtable* members) {
    if (members) symtable_stack->pop(members);
}

/// The operator a token stands for: itself for the operator tokens, the keyword's operator for
/// `and`, `or`, `div` and the others; NOTOKEN for anything else.
ttoken operator_of_token(ttoken t) {
    // The test relies on the order of the token enumeration: the operator tokens must stay
    // contiguous from _PLUS to _ASSIGNMENT. Special tokens outside that range fall through to
    // NOTOKEN, while keywords take whatever operator their row in token_rows names.
    if (t >= _PLUS && t <= _ASSIGNMENT) return t;
    if (t > last_special_token) return token_rows[t].op;
    return NOTOKEN;
}

/// The level a new routine gets: one above the innermost unit-level or local table.
uint8_t new_routine_level() {
    // Walks from the innermost table outwards and passes over other kinds, such as an object's
    // member table or a parameter table. A method read inside a class at unit level 1 therefore
    // gets level 2, the same level as a plain routine there, and a routine inside a local table of
    // level 2 gets 3.
    for (TSymtablestackitem* item = symtable_stack->stack; item; item = item->next) {
        const TSymtabletype kind = item->symtable->table_type;
        if (kind == globalsymtable || kind == staticsymtable || kind == localsymtable)
            return static_cast<uint8_t>(item->symtable->level + 1);
    }
    return 1;
}

/// The position of `def` in its owner's definition list; -1 when it has no owner.
int32_t def_index(tdef* def) {
    return def->owner ? def->owner->def_list->index_of(def) : -1;
}

/// A method of a generic type is itself generic; one of a specialisation is linked to the
/// generic method at the same place.
void link_generic_method(tprocdef* pd, tobjectdef* objdef) {
    // A method inherits the generic mark from its object type, but needs a link to a counterpart
    // only when the type is a specialisation.
    if (objdef->defoptions.contains(df_generic)) pd->defoptions.include(df_generic);
    if (!objdef->defoptions.contains(df_specialization)) return;
    pd->defoptions.include(df_specialization);
    auto* generic = static_cast<tobjectdef*>(objdef->genericdef);
    if (!generic) raise_internal_error(200512113);
    if (!generic->member_table) raise_internal_error(200512114);
    // The pairing is by position alone: the definition at index 3 of the specialisation's list is
    // linked to the one at index 3 of the generic's list. Both member tables must therefore
    // receive their definitions in the same order. An index of -1, for a definition without an
    // owner, counts as no counterpart.
    const int32_t index = def_index(pd);
    TFPObjectList* defs = generic->member_table->def_list.get();
    auto* entry = index >= 0 && index < defs->count() ? static_cast<tdef*>(defs->get(index))
                                                       : nullptr;
    if (!entry || entry->typ != procdef) {
        // A heading that an earlier error left without its counterpart in the generic.
        if (error_count() > 0) return;
        raise_internal_error(200512115);
    }
    pd->genericdef = entry;
}

/// The symbol `upper` names at `pos`; the error symbol after reporting it unknown.
tsym* lookup_first_name(const std::string& upper, const std::string& written,
                        const tfileposinfo& pos) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // Set before the lookup so that an unknown name is reported where it was written, although the
    // scanner has already moved past it. Callers get the error symbol instead of nil and can test
    // its typ directly.
    current_filepos = pos;
    if (lookup_symbol(upper, sym, table)) return sym;
    report_unknown_identifier(written);
    return error_sym;
}

/// `Intf.Method = Implementation;` in a class heading: the mapping goes to the class's entry
/// for that interface.
void parse_interface_mapping(tobjectdef* objdef, const std::string& intf_name,
                             const tfileposinfo& pos) {
    tsym* sym = lookup_first_name(intf_name, intf_name, pos);
    TImplementedInterface* entry = nullptr;
    if (sym->typ == typesym) {
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        if (def && def->typ == objectdef)
            entry = objdef->find_implemented_interface(static_cast<tobjectdef*>(def));
    }
    if (!entry) emit_message(msgid::parser_e_interfaceidentifier);
    // The key is built while the scanner still stands on the method name, because consume_token
    // replaces pattern. For IFoo.Bar = DoBar the key is IFOO.BAR and the name stored for it is
    // DOBAR.
    const std::string key = intf_name + "." + pattern;
    consume_token(_ID);
    consume_token(_EQUAL);
    // The mapping is added only when an identifier is present, since pattern belongs to the
    // current token. After a wrong interface name the tokens are still consumed, so parsing goes
    // on behind the mapping.
    if (entry && token == _ID) entry->add_name_mapping(key, pattern);
    consume_token(_ID);
}

/// `Type.Method`: the object type and the method's name; an error gives no object type.
void parse_method_implementation_name(tobjectdef*& objdef, std::string& upper, std::string& written,
                                      tfileposinfo& pos) {
    // The incoming name is the type's, so it must be looked up before upper, written and pos are
    // overwritten with those of the method after the point.
    tsym* sym = lookup_first_name(upper, written, pos);
    upper = pattern;
    written = original_pattern;
    pos = token_filepos;
    consume_token(_ID);
    tdef* def = sym->typ == typesym ? static_cast<ttypesym*>(sym)->typedef_ : nullptr;
    if (!def || def->typ != objectdef) {
        emit_message(msgid::parser_e_classidentifierexpected);
        return;
    }
    objdef = static_cast<tobjectdef*>(def);
    auto* member = static_cast<tsym*>(objdef->member_table->find(upper));
    if (!member) {
        emit_message(msgid::parser_e_methodidentifierexpected);
        // With the object type cleared, the caller goes on as if a plain routine of the method's
        // name had been declared, so the rest of the heading and its body can still be parsed.
        objdef = nullptr;
    } else if (member->typ != procsym) {
        if (in_mode(m_zvk))
            emit_message1(msgid::parser_e_overloadedidentifier, member->real_name());
        else
            emit_message(msgid::parser_e_methodidentifierexpected);
        written += "$" + std::to_string(pos.line);
    }
}

/// The routine symbol of a plain routine named `upper`, or nil when a new one is needed (then
/// `written` may have been made unique after a clash).
tprocsym* find_routine_symbol(tproctypeoption kind, const std::string& upper, std::string& written,
                              const tfileposinfo& pos) {
    if (!parsing_interface && (kind == potype_constructor || kind == potype_destructor))
        emit_message(msgid::parser_e_constructorsanddestructors);
    // Only the unit-name case goes round again, and it ends because hide_symbol takes the unit's
    // name out of the way of the next find. The other cases return on the first pass.
    for (;;) {
        current_filepos = pos;
        TSymtable* inner = symtable_stack->top();
        auto* sym = static_cast<tsym*>(inner->find(upper));
        // In the implementation part a routine may complete one declared in the interface, which
        // lives in the module's global table. That table is consulted only when the innermost
        // table is the module's own local one, so a nested routine of the same name does not get
        // tied to the interface routine.
        if (!sym && !parsing_interface && current_module && inner == current_module->localsymtable &&
            current_module->globalsymtable)
            sym = static_cast<tsym*>(current_module->globalsymtable->find(upper));
        if (!sym) return nullptr;
        if (sym->typ == procsym) return static_cast<tprocsym*>(sym);
        if (sym->typ == unitsym) {
            // A routine may be named like a used unit: the unit gives way.
            hide_symbol(sym);
            continue;
        }
        if (in_mode(m_zvk))
            emit_message1(msgid::parser_e_overloadedidentifier, sym->real_name());
        else
            emit_message1(msgid::sym_e_duplicateidentifier, sym->real_name());
        // Returning nil makes the caller create a symbol under this altered name, so the
        // declaration can be parsed to its end after the error without a second clash in the
        // table.
        written += "$" + std::to_string(pos.line);
        return nullptr;
    }
}

/// The routine symbol of an operator: the one filed under the operator's name, else a new one.
tprocsym* operator_symbol(const std::string& name) {
    TSymtable* inner = symtable_stack->top();
    auto* sym = static_cast<tsym*>(inner->find(name));
    if (sym && sym->typ == procsym) return static_cast<tprocsym*>(sym);
    // Filed without the '$', so every operator of this token finds the same symbol.
    auto* ps = new tprocsym("$" + name);
    inner->insert(ps);
    return ps;
}

/// The result type of a function heading after its name.
void parse_function_result(tprocdef* pd) {
    if (try_consume_token(_COLON)) {
        // The counter is raised only while the type is read and must be lowered again on the way
        // out, as parse_parameter_list does for its own types. The member table is pushed
        // meanwhile, so a method implementation can name types declared inside its class.
        ++self_type_reference_level;
        TSymtable* members = push_member_table(pd);
        parse_simple_type(pd->returndef, false);
        pop_member_table(members);
        --self_type_reference_level;
        pd->check_result_type_hook();
        return;
    }
    // Elsewhere a bare function heading repeats a forward declaration.
    const bool interface_method = pd->_class && is_interface_type(pd->_class);
    // A missing result type is an error in an interface part, except for a method of an interface
    // type, and in modes that require the full heading to be repeated. The token is known not to
    // be a colon here, so consume_token serves to report it before the rest is skipped.
    if ((parsing_interface && !interface_method) || in_mode(m_repeat_forward)) {
        consume_token(_COLON);
        consume_until(_SEMICOLON);
    }
}

/// Checks an operator's result name and type after its parameter list.
void parse_operator_result(tprocdef* pd) {
    if (pd->parast->level > 2) emit_message(msgid::parser_e_localoperatorsnotsupported);
    if (token == _ID) {
        pd->resultname = original_pattern;
        consume_token(_ID);
    } else if (!in_mode(m_result)) {
        // Without the m_result mode there is no RESULT alias (see insert_result_symbol), so the
        // heading must name its result itself. The current token is no identifier here, and this
        // call reports that.
        consume_token(_ID);
    }
    if (!try_consume_token(_COLON)) {
        consume_token(_COLON);
        // The error type keeps the definition usable after a missing colon, and the early return
        // skips the operator checks, which need a real result type.
        pd->returndef = error_def;
        consume_until(_SEMICOLON);
        return;
    }
    parse_simple_type(pd->returndef, false);
    pd->check_result_type_hook();
    // The operator checks look at the parameters in order.
    pd->rebuild_para_list();
    // The comparison operators must stay contiguous from _EQUAL to _LTE for this range test. Their
    // result has to be an ordinal of type bool8bit; other ordinals, including wider booleans, are
    // refused.
    if (operator_token >= _EQUAL && operator_token <= _LTE &&
        !(pd->returndef->typ == orddef &&
          static_cast<torddef*>(pd->returndef)->ordtype == bool8bit))
        emit_message(msgid::parser_e_comparativeoperator);
    // An assignment operator converts its first parameter to the result type, so equal types would
    // redefine plain assignment. The count is tested first because an operator heading may have
    // been read without parameters.
    if (operator_token == _ASSIGNMENT && pd->paras->count() > 0 &&
        types_equal(pd->returndef, static_cast<tparavarsym*>(pd->paras->get(0))->vardef)) {
        emit_message(msgid::parser_e_impossibletooverload);
    } else if (operator_token != NOTOKEN && !check_operator_header(pd, operator_token)) {
        emit_message(msgid::parser_e_impossibleoperator);
    }
}

/// The visible parameter symbols of `pd`'s parameter table, in table order.
std::vector<tparavarsym*> visible_parameters(tabstractprocdef* pd) {
    // Hidden parameters are left out so that the lists of two headings line up by position even
    // when only one of them already has its $self, $result or bound parameters.
    // check_parameter_names depends on this.
    std::vector<tparavarsym*> out;
    TFPHashObjectList* syms = pd->parast->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i) {
        auto* sym = static_cast<tsym*>(syms->get(i));
        if (sym->typ == paravarsym &&
            !static_cast<tparavarsym*>(sym)->varoptions.contains(vo_is_hidden_para))
            out.push_back(static_cast<tparavarsym*>(sym));
    }
    return out;
}

/// A hidden parameter of `pd` at the routine's position.
tparavarsym* insert_hidden_parameter(tabstractprocdef* pd, const std::string& name, uint16_t nr,
                                     tvarspez spez, tdef* def, tvaroptions options) {
    // token_filepos is borrowed while the symbol is constructed, so that it is placed at the
    // routine and not at the token the scanner has reached. A procedural type has no fileinfo of
    // its own and uses the current position.
    const tfileposinfo saved = token_filepos;
    if (pd->typ == procdef) token_filepos = static_cast<tprocdef*>(pd)->fileinfo;
    options.include(vo_is_hidden_para);
    auto* para = new tparavarsym(name, nr, spez, def, options);
    token_filepos = saved;
    pd->parast->insert(para);
    return para;
}

/// The type of one parameter group after its `:` (open arrays, arrays of const, short strings
/// that become open strings).
tdef* parse_parameter_type(tvarspez spez) {
    tdef* def = error_def;
    if (try_consume_token(_ARRAY)) {
        consume_token(_OF);
        // The bounds 0 and -1 describe an empty range, which is how an open array is represented
        // before its actual length is known from a call.
        auto* arr = new tarraydef(0, -1, predef_longint);
        if (token == _CONST && in_mode(m_objpas)) {
            consume_token(_CONST);
            arr->set_element_def(lookup_system_type("TVARREC")->typedef_);
            arr->arrayoptions.include(ado_IsArrayOfConst);
        } else {
            tdef* element = error_def;
            parse_simple_type(element, false);
            arr->set_element_def(element);
        }
        return arr;
    }
    if (in_mode(m_mac) && token_present(_UNIV)) consume_token(token);
    parse_simple_type(def, false);
    // Under the openstring switch, var s: string accepts strings of other declared lengths, so the
    // short string type is replaced by the open one. Value and const parameters keep the type as
    // written.
    if ((spez == vs_var || spez == vs_out) &&
        current_settings.module_switches.contains(cs_openstring) && is_shortstring_type(def))
        def = predef_openshortstring;
    return def;
}

/// A MacPas procedural parameter (`procedure p(...)`, `function f(...): T`).
tdef* parse_procedural_parameter(bool is_function) {
    tprocvardef* pv = parse_procvar_heading(is_function);
    if (is_routine_directive(true)) parse_procvar_type_directives(pv);
    complete_calling_convention(pv);
    return pv;
}

} // namespace

// routine-heading = [ "class" ] ( "function" name [ params ] ":" type
//                 | "procedure" name [ params ] | "constructor" ... | "destructor" ...
//                 | "operator" op name params [ result-name ] ":" type ) ";"
tprocdef* parse_routine_heading(tobjectdef* objdef) {
    bool is_class_method = false;
    const bool after_class = try_consume_token(_CLASS);
    if (after_class) {
        // The error does not stop parsing: a constructor or destructor after class is reported and
        // then read by its normal branch. In an interface type the word is reported and dropped,
        // so the method continues as an ordinary one.
        if (token != _FUNCTION && token != _PROCEDURE)
            emit_message(msgid::parser_e_procedureorfunction);
        if (objdef && is_interface_type(objdef))
            emit_message(msgid::parser_e_classandstaticmethods);
        else
            is_class_method = true;
    }
    tprocdef* pd = nullptr;
    switch (token) {
    case _FUNCTION:
        consume_token(_FUNCTION);
        // pd stays nil when the name turned out to be an interface mapping such as IFoo.Bar =
        // DoBar, which declares no routine. This is why the result and the options are set only
        // after testing it.
        parse_routine_name(objdef, potype_function, pd);
        if (pd) {
            parse_function_result(pd);
            if (is_class_method) pd->procoptions.include(po_classmethod);
        }
        break;
    case _PROCEDURE:
        consume_token(_PROCEDURE);
        parse_routine_name(objdef, potype_procedure, pd);
        if (pd) {
            pd->returndef = predef_void;
            if (is_class_method) pd->procoptions.include(po_classmethod);
        }
        break;
    case _CONSTRUCTOR:
        consume_token(_CONSTRUCTOR);
        parse_routine_name(objdef, potype_constructor, pd);
        // A constructor of a class type returns the instance, so its result is the class itself.
        // For other object types it returns a 32-bit boolean.
        if (pd && pd->_class)
            pd->returndef = is_class_type(pd->_class) ? static_cast<tdef*>(pd->_class)
                                                      : static_cast<tdef*>(predef_boolean32);
        break;
    case _DESTRUCTOR:
        consume_token(_DESTRUCTOR);
        parse_routine_name(objdef, potype_destructor, pd);
        if (pd) pd->returndef = predef_void;
        break;
    case _OPERATOR: {
        consume_token(_OPERATOR);
        // Must be set before the operator's token is consumed, and before parse_routine_name,
        // which uses it as an index into operator_symbol_names.
        operator_token = operator_of_token(token);
        if (operator_token == NOTOKEN) emit_message(msgid::parser_e_itisnotpossibletooverload);
        consume_token(token);
        parse_routine_name(objdef, potype_operator, pd);
        if (pd) {
            parse_operator_result(pd);
        } else {
            try_consume_token(_ID);
            consume_token(_COLON);
            consume_until(_SEMICOLON);
        }
        break;
    }
    default:
        // The callers only come here at one of the heading keywords or after `class`, whose
        // misuse (`class var`, ...) is reported above: skip that declaration.
        if (!after_class) raise_internal_error(202612810);
        consume_until(_SEMICOLON);
        try_consume_token(_SEMICOLON);
        return nullptr;
    }
    // A directive may follow the heading directly, without a semicolon between them, so the
    // semicolon is demanded only when no directive comes next.
    if (!is_routine_directive(false)) consume_token(_SEMICOLON);
    return pd;
}

// Reports its outcome through pd: nil means an interface mapping was read, otherwise pd is a new
// definition whose symbol, kind, level, position and parameters are set. It does not add the
// definition to the symbol's list; add_routine_declaration does that once the heading can be
// compared with earlier ones.
bool parse_routine_name(tobjectdef* objdef, tproctypeoption kind, tprocdef*& pd) {
    tfileposinfo pos = token_filepos;
    pd = nullptr;
    std::string upper;
    std::string written;
    if (kind == potype_operator) {
        upper = written = std::string(operator_symbol_names[operator_token]);
    } else {
        upper = pattern;
        written = original_pattern;
        consume_token(_ID);
    }
    // try_consume_token stands last because it swallows the point. A class without implemented
    // interfaces leaves the point unread, so it shows up as a syntax error later.
    if (objdef && objdef->implemented_interfaces && objdef->implemented_interfaces->count() > 0 &&
        kind != potype_operator && try_consume_token(_POINT)) {
        parse_interface_mapping(objdef, upper, pos);
        return true;
    }
    tprocsym* ps = nullptr;
    // A qualified name is accepted only at unit level and outside a class heading. The point is
    // consumed as the last condition, so a nested routine does not lose the token.
    if (!objdef && kind != potype_operator && symtable_stack->top()->level == 1 &&
        try_consume_token(_POINT)) {
        parse_method_implementation_name(objdef, upper, written, pos);
        if (objdef) {
            auto* member = static_cast<tsym*>(objdef->member_table->find(upper));
            if (member && member->typ == procsym) ps = static_cast<tprocsym*>(member);
        }
    } else {
        // An operator's implementation finds its interface declaration like any routine.
        ps = find_routine_symbol(kind, upper, written, pos);
    }
    current_filepos = pos;
    if (!ps) {
        // New symbols take their position from token_filepos, which by now stands behind the name.
        // It is moved back to the name for the creation and then restored for the scanner.
        const tfileposinfo saved = token_filepos;
        token_filepos = pos;
        if (kind == potype_operator) {
            ps = operator_symbol(upper);
        } else {
            ps = new tprocsym(written);
            symtable_stack->top()->insert(ps);
        }
        token_filepos = saved;
    }
    pd = new tprocdef(new_routine_level());
    pd->_class = objdef;
    pd->procsym = ps;
    pd->proctypeoption = kind;
    if (objdef) {
        link_generic_method(pd, objdef);
        // Methods count as global both when read in the class declaration and when implemented at
        // unit level. The innermost table is checked here, before the member and parameter tables
        // are pushed below.
        const TSymtable* inner = symtable_stack->top();
        if (inner->table_type == ObjectSymtable || inner->level == 1)
            pd->procoptions.include(po_global);
    }
    pd->fileinfo = pos;
    pd->symoptions = current_symbol_visibility;
    if (token == _LKLAMMER) {
        // The member table goes below the parameter table, so names declared in the parameter list
        // are found before those of the class. The two pops must run in the reverse order.
        TSymtable* members = push_member_table(pd);
        symtable_stack->push(pd->parast);
        parse_parameter_list(pd);
        symtable_stack->pop(pd->parast);
        pop_member_table(members);
    }
    return true;
}

// params = "(" [ group { ";" group } ] ")"
// group  = [ "var" | "const" | "out" ] name { "," name } [ ":" type [ "=" default ] ]
void parse_parameter_list(tabstractprocdef* pd) {
    consume_token(_LKLAMMER);
    // An empty pair of parentheses is accepted outside TP7 mode. In TP7 mode it falls into the
    // loop, where the missing identifier is reported.
    if (token == _RKLAMMER && !in_mode(m_tp7)) {
        consume_token(_RKLAMMER);
        return;
    }
    // Parameters and their default constants are public whatever section of a class the method
    // stands in. The section's visibility is put back at the end, and the varargs break also
    // passes through that code.
    const tsymoptions saved_visibility = current_symbol_visibility;
    current_symbol_visibility = tsymoptions{sp_public};
    ++self_type_reference_level;
    uint16_t counter = 0;
    bool default_seen = false;
    do {
        tvarspez spez = vs_value;
        bool procedural = false;
        bool procedural_function = false;
        if (try_consume_token(_VAR)) {
            spez = vs_var;
        } else if (try_consume_token(_CONST)) {
            spez = vs_const;
        } else if (in_mode(m_out) && token_present(_OUT)) {
            consume_token(token);
            spez = vs_out;
        } else if (in_mode(m_mac) && token == _POINTPOINTPOINT) {
            consume_token(_POINTPOINTPOINT);
            pd->procoptions.include(po_varargs);
            // Leaves the loop over the groups, so the three dots have to be the last thing before
            // the closing parenthesis.
            break;
        } else if (in_mode(m_mac) && (token == _PROCEDURE || token == _FUNCTION)) {
            procedural = true;
            procedural_function = token == _FUNCTION;
            consume_token(token);
            spez = vs_const;
        }
        std::vector<tparavarsym*> group;
        do {
            ++counter;
            // The name is read before its type, so the symbol starts with the error type and gets
            // the real one when the group ends. Numbers go up in tens, giving 10, 20 and 30 for a,
            // b, c, which leaves room for hidden parameters: the bound of b becomes 21, and $self
            // with 2 comes before all of them.
            auto* para = new tparavarsym(original_pattern, static_cast<uint16_t>(10 * counter), spez,
                                         error_def, {});
            pd->parast->insert(para);
            group.push_back(para);
            consume_token(_ID);
        } while (!procedural && try_consume_token(_COMMA));
        tdef* def = error_def;
        if (procedural)
            def = parse_procedural_parameter(procedural_function);
        else if (token != _COLON && spez != vs_value)
            def = predef_formal;
        else {
            consume_token(_COLON);
            def = parse_parameter_type(spez);
        }
        tsym* default_value = nullptr;
        if (in_mode(m_default_para)) {
            if (try_consume_token(_EQUAL)) {
                if (group.size() > 1) emit_message(msgid::parser_e_defaultvaluecanonly);
                tparavarsym* first = group.front();
                // The $def prefix keeps the constant from clashing with the parameter of the same
                // name in the same table. The constant is inserted into the parameter table, and
                // the parameters then refer to it through defaultconstsym.
                tconstsym* value =
                    parse_constant_value("$def" + std::string(first->name()), first->fileinfo);
                if (value) {
                    value->symoptions.include(sp_internal);
                    pd->parast->insert(value);
                    default_value = value;
                }
                // Set even when the value was faulty, so that one bad default does not cause
                // further errors. From here on, a group without a default is reported, because
                // arguments can be left out only from the end.
                default_seen = true;
            } else if (default_seen) {
                emit_message1(msgid::parser_e_defaultparameterrequired, group.front()->real_name());
            }
        }
        if (def->typ == filedef && (spez == vs_value || spez == vs_const))
            emit_codegen_message(msgid::cg_e_filetypesmustbevar);
        for (tparavarsym* para : group) {
            para->set_vardef(def);
            para->defaultconstsym = default_value;
        }
    } while (try_consume_token(_SEMICOLON));
    current_symbol_visibility = saved_visibility;
    --self_type_reference_level;
    consume_token(_RKLAMMER);
}

tprocvardef* parse_procvar_heading(bool is_function) {
    auto* pv = new tprocvardef(2);
    if (token == _LKLAMMER) {
        symtable_stack->push(pv->parast);
        parse_parameter_list(pv);
        symtable_stack->pop(pv->parast);
    }
    if (is_function) {
        consume_token(_COLON);
        parse_simple_type(pv->returndef, false);
    }
    return pv;
}

// ---------------------------------------------------------------------------------------------
// Hidden parameters

void prepare_value_parameter(tsym* sym, tabstractprocdef* pd) {
    if (sym->typ != paravarsym) return;
    auto* para = static_cast<tparavarsym*>(sym);
    // Skips the bound parameters this function itself inserts, so running over the whole parameter
    // table does not treat them as visible ones.
    if (para->varoptions.contains(vo_is_hidden_para)) return;
    const tproccalloption conv = pd->proccalloption;
    // The caller passes only an address for such a value parameter, so the routine needs its own
    // copy; otherwise assigning to the parameter would change the caller's variable. Open arrays
    // and arrays of const do not get this mark here.
    if (para->varspez == vs_value &&
        param_manager->push_address_param(para->varspez, para->vardef, conv) &&
        !is_open_array_type(para->vardef) && !is_array_of_const_type(para->vardef))
        para->varoptions.include(vo_has_local_copy);
    if (param_manager->needs_high_param(para->varspez, para->vardef, conv)) {
        insert_hidden_parameter(pd, high_param_name(para), static_cast<uint16_t>(para->paranr + 1),
                                vs_const, predef_native_int, {vo_is_high_para});
    } else if ((conv == pocall_cdecl || conv == pocall_cppdecl) &&
               param_manager->needs_high_param(para->varspez, para->vardef, pocall_stdcall)) {
        // C callers pass no bound.
        if (is_open_shortstring_type(para->vardef))
            emit_message(msgid::parser_w_cdeclaredfunctionsdo);
        if (!pd->procoptions.contains(po_external))
            emit_message(msgid::parser_w_cdeclaredfunctions);
    }
}

void insert_self_and_vmt_parameters(tabstractprocdef* pd) {
    // A procedural type has no object type to consult, so only the method-pointer option decides.
    // Its $self is an untyped pointer, since the method may belong to any object.
    if (pd->typ == procvardef) {
        if (pd->procoptions.contains(po_methodpointer))
            insert_hidden_parameter(pd, "$self", 2, vs_value, predef_void_pointer, {vo_is_self});
        return;
    }
    if (!is_toplevel_method(pd)) return;
    tobjectdef* objdef = static_cast<tprocdef*>(pd)->_class;
    if (pd->proctypeoption == potype_constructor || pd->proctypeoption == potype_destructor)
        insert_hidden_parameter(pd, "$vmt", 4, vs_value, predef_void_pointer, {vo_is_vmt});
    // A class or static method has no instance, so its $self is a class reference. For instance
    // methods, an old-style object is passed by reference, so that the method changes the caller's
    // object, while a class instance is already a pointer and goes by value.
    if (pd->procoptions.contains(po_classmethod) || pd->procoptions.contains(po_staticmethod)) {
        insert_hidden_parameter(pd, "$self", 2, vs_value, new tclassrefdef(objdef), {vo_is_self});
    } else {
        const tvarspez spez = is_object_type(objdef) ? vs_var : vs_value;
        insert_hidden_parameter(pd, "$self", 2, spez, objdef, {vo_is_self});
    }
}

void insert_result_parameter(tabstractprocdef* pd) {
    if (pd->proctypeoption == potype_constructor || pd->proctypeoption == potype_destructor ||
        is_void_type(pd->returndef) ||
        !param_manager->returns_in_param(pd->returndef, pd->proccalloption))
        return;
    const tproccalloption conv = pd->proccalloption;
    // These conventions pass the result address after every parameter.
    const uint16_t nr =
        conv == pocall_pascal || conv == pocall_register || conv == pocall_safecall ? 65534 : 3;
    tparavarsym* result = insert_hidden_parameter(pd, "$result", nr, vs_var, pd->returndef,
                                                  {vo_is_funcret});
    // insert_result_symbol creates no variable for results returned this way and points its
    // aliases at funcretsym, so this function has to run before it.
    if (pd->typ == procdef) static_cast<tprocdef*>(pd)->funcretsym = result;
}

void mark_register_parameter(tsym* sym, tabstractprocdef* pd) {
    if (sym->typ != paravarsym) return;
    auto* para = static_cast<tparavarsym*>(sym);
    // Types that need an init table are left alone even when passed by address. For the others,
    // what the register holds is the address and not the value, hence an integer register whatever
    // the parameter's type.
    if (para->vardef->needs_init_table()) return;
    if (param_manager->push_address_param(para->varspez, para->vardef, pd->proccalloption))
        para->varregable = vr_intreg;
}

void insert_parentfp_parameter(tabstractprocdef* pd) {
    // Only routines nested in another one have a level above 2; unit-level routines and methods
    // get no frame parameter. Number 1 puts it ahead of $self and $result.
    if (pd->parast->level <= 2) return;
    tparavarsym* para =
        insert_hidden_parameter(pd, "$parentfp", 1, vs_var, predef_void_pointer, {vo_is_parentfp});
    para->varregable = vr_none;
}

// ---------------------------------------------------------------------------------------------
// Function results

void insert_result_symbol(tprocdef* pd) {
    if (pd->proctypeoption == potype_constructor || pd->proctypeoption == potype_destructor ||
        is_void_type(pd->returndef))
        return;
    const tfileposinfo saved = token_filepos;
    token_filepos = pd->fileinfo;
    // Either a local $result is made here or funcretsym already points at the hidden parameter.
    // After this step it must be set, because the aliases below refer to it.
    if (!param_manager->returns_in_param(pd->returndef, pd->proccalloption)) {
        auto* result = new tlocalvarsym("$result", vs_value, pd->returndef, {vo_is_funcret});
        pd->localst->insert(result);
        pd->funcretsym = result;
    }
    auto alias = [pd](const std::string& name, tvaroptions options) {
        auto ref = std::make_unique<tpropaccesslist>();
        ref->add_sym(sl_load, pd->funcretsym);
        // The alias has no storage of its own: it is an absolute variable that resolves to
        // funcretsym. In function Foo, assigning to Foo, or to RESULT where the mode allows it,
        // therefore writes the same $result.
        tabsolutevarsym* sym = tabsolutevarsym::create_ref(name, pd->returndef, std::move(ref));
        sym->varoptions = options;
        pd->localst->insert(sym);
    };
    alias(pd->resultname.empty() ? std::string(pd->procsym->name()) : pd->resultname,
          {vo_is_funcret});
    if (in_mode(m_result)) alias("RESULT", {vo_is_funcret, vo_is_result});
    token_filepos = saved;
}

// ---------------------------------------------------------------------------------------------
// Matching earlier declarations

namespace {

bool has_visible_parameter_without_default(tprocdef* pd) {
    return pd->minparacount > 0;
}

/// Could `old` be the earlier declaration that `pd` completes?
bool is_candidate(tprocdef* old, tprocdef* pd) {
    // Outside the modes that demand a repeated heading, an implementation may leave out its
    // parameter list. With procedure P(a: Longint) declared, a bare procedure P; matches without
    // any comparison, unless the earlier one is marked overload and the choice would be ambiguous.
    if (!in_mode(m_repeat_forward) && !pd->is_forward_decl && pd->maxparacount == 0 &&
        !old->procoptions.contains(po_overload))
        return true;
    if (parameter_lists_compare(old->paras.get(), pd->paras.get(), cp_none,
                                {cpo_ignorehidden, cpo_comparedefaultvalue}) < te_equal)
        return false;
    // Assignment operators may take the same parameter and differ in their result, so conversions
    // from Longint to two record types stay separate. The definitions are compared by identity,
    // and unique types do not match here at all.
    if (pd->proctypeoption == potype_operator && operator_token == _ASSIGNMENT &&
        (old->returndef != pd->returndef || old->returndef->defoptions.contains(df_unique) ||
         pd->returndef->defoptions.contains(df_unique)))
        return false;
    return true;
}

/// The earlier and the new heading differ in kind, parameters or result.
bool header_mismatch(tprocdef* old, tprocdef* pd) {
    if (old->proctypeoption != pd->proctypeoption) return true;
    // Stricter than the comparison in is_candidate: cp_all takes the place of cp_none and hidden
    // parameters are no longer ignored. A pair can thus be recognised as candidates and still be
    // rejected as a mismatch.
    if (in_mode(m_repeat_forward) && pd->maxparacount > 0 &&
        parameter_lists_compare(old->paras.get(), pd->paras.get(), cp_all,
                                {cpo_comparedefaultvalue}) < te_equal)
        return true;
    // Outside the repeat modes a void result in the new heading is not compared, so a bare
    // function F; can complete function F: Longint. A procedure completing a function was already
    // caught by the kind test above.
    if ((in_mode(m_repeat_forward) || !is_void_type(pd->returndef)) &&
        !types_equal(old->returndef, pd->returndef))
        return true;
    return false;
}

void match_calling_conventions(tprocdef* old, tprocdef* pd) {
    // The internproc convention spreads in both directions, whichever heading carries it, and so
    // does not count as a conflict below.
    if (old->proccalloption == pocall_internproc) pd->proccalloption = pocall_internproc;
    if (pd->proccalloption == pocall_internproc) old->proccalloption = pocall_internproc;
    if (old->proccalloption == pd->proccalloption) return;
    const bool old_explicit = old->procoptions.contains(po_hascallingconvention);
    const bool new_explicit = pd->procoptions.contains(po_hascallingconvention);
    // In Delphi mode an explicit convention on one side is copied to the other; when neither is
    // explicit, the earlier heading takes the new one's. Two different explicit ones are an error,
    // as is any difference in other modes, and then the earlier one wins.
    if (in_mode(m_delphi) && !(old_explicit && new_explicit)) {
        if (old_explicit)
            pd->proccalloption = old->proccalloption;
        else
            old->proccalloption = pd->proccalloption;
        return;
    }
    emit_message_at(pd->fileinfo, msgid::parser_e_callingconventiondoesnt);
    old->procsym->report_other_overloads(old);
    pd->proccalloption = old->proccalloption;
}

void check_parameter_names(tprocdef* old, tprocdef* pd) {
    std::vector<tparavarsym*> a = visible_parameters(old);
    std::vector<tparavarsym*> b = visible_parameters(pd);
    // Parameters are compared by position up to the shorter list. The first differing pair ends
    // the check, so a heading gets at most one such message.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i]->symoptions.contains(sp_implicitrename) ||
            b[i]->symoptions.contains(sp_implicitrename))
            continue;
        if (a[i]->name() != b[i]->name()) {
            emit_message3(msgid::parser_e_functionheaderdoesntmatch, pd->procsym->real_name(),
                          a[i]->real_name(), b[i]->real_name());
            return;
        }
    }
}

/// A helper's symbol is hidden from programs, unless it also holds a routine they call by the
/// same name (SetTextBuf's two-argument form beside its three-argument helper).
bool only_compilerprocs(const tprocsym* sym) {
    for (int32_t i = 0; i < sym->procdef_count(); ++i)
        if (!sym->get_procdef(i)->procoptions.contains(po_compilerproc)) return false;
    return true;
}

/// Moves what the new heading adds into the earlier definition, which lives on.
void merge_into(tprocdef* old, tprocdef* pd) {
    // The earlier definition survives because its symbol already lists it, so whatever the new
    // heading adds must be copied here before the caller frees pd. The forward state is taken over
    // too: merging an implementation clears it, and a later heading no longer finds something to
    // complete.
    old->is_forward_decl = pd->is_forward_decl;
    old->has_forward_decl = true;
    old->procoptions = old->procoptions + pd->procoptions;
    if (old->procoptions.contains(po_global) && old->procoptions.contains(po_kylixlocal))
        emit_message_at(old->fileinfo, msgid::type_e_cantexportsubroutine);
    if (old->extnumber == 0xFFFF) old->extnumber = pd->extnumber;
    // Takes the names out one by one, which moves them in their original order and leaves the new
    // definition's list empty.
    while (!pd->aliasnames->is_empty())
        old->aliasnames->append(pd->aliasnames->take_first_string());
    old->fileinfo = pd->fileinfo;
    if (old->funcretsym) old->funcretsym->fileinfo = pd->fileinfo;
    if (pd->import_dll) old->import_dll = pd->import_dll;
    if (pd->import_name) old->import_name = pd->import_name;
    old->import_nr = pd->import_nr;
    // Runs after the options are united, so a compilerproc mark from either heading counts. The
    // renaming turns SetTextBuf into $settextbuf, which source text cannot spell as an identifier.
    if (old->procoptions.contains(po_compilerproc) && only_compilerprocs(old->procsym))
        old->procsym->set_real_name("$" + lower_string(old->procsym->real_name()));
}

/// Resolves a forward candidate; false when the headings do not fit and nothing is merged.
bool resolve_forward(tprocdef* old, tprocdef* pd) {
    if (header_mismatch(old, pd)) {
        emit_message_at1(pd->fileinfo, msgid::parser_e_functionheaderdoesnt, pd->full_name(false));
        old->procsym->report_other_overloads(old);
        return false;
    }
    // Two forward headings for one routine are reported, yet still merged, so the second does not
    // remain as a separate overload.
    if (old->is_forward_decl && pd->is_forward_decl)
        emit_message1(msgid::parser_e_functionisalreadydeclared, pd->full_name(false));
    match_calling_conventions(old, pd);
    tprocoptions must_agree{po_classmethod, po_methodpointer};
    if (in_mode(m_zvk)) {
        must_agree.include(po_interrupt);
        must_agree.include(po_varargs);
    }
    // Must run before merge_into, which unites the option sets and would hide any difference. The
    // first differing option ends the loop, and the headings are merged all the same; interrupt
    // and varargs count only in the m_zvk mode.
    for (tprocoption o : {po_classmethod, po_methodpointer, po_interrupt, po_varargs})
        if (must_agree.contains(o) && old->procoptions.contains(o) != pd->procoptions.contains(o)) {
            emit_message1(msgid::parser_e_functionheaderdoesnt, old->full_name(false));
            old->procsym->report_other_overloads(old);
            break;
        }
    if (old->procoptions.contains(po_external)) emit_message(msgid::parser_e_procedureisalready);
    if (in_mode(m_repeat_forward) || has_visible_parameter_without_default(pd))
        check_parameter_names(old, pd);
    merge_into(old, pd);
    return true;
}

} // namespace

// May free the definition passed in and replace pd with the earlier one, so callers must go on
// with pd and drop any copy of the old pointer. True means the heading belongs to an earlier
// forward, either merged with it or rejected as not fitting it; false means it was added to the
// symbol.
bool add_routine_declaration(tprocdef*& pd) {
    tprocsym* ps = pd->procsym;
    bool found = false;
    for (int32_t i = 0; i < ps->procdef_count(); ++i) {
        tprocdef* old = ps->get_procdef(i);
        // The list can hold definitions that belong to another symbol; those are not earlier
        // declarations of this one.
        if (old->procsym != ps) continue;
        if (is_candidate(old, pd)) {
            if (old->is_forward_decl) {
                if (resolve_forward(old, pd)) {
                    // The earlier definition takes the new heading's place.
                    tstoreddef::free_instance(pd);
                    pd = old;
                    return true;
                }
                // The heading was meant for this forward but does not fit. Marking it found keeps
                // pd out of the symbol's list, so the faulty heading does not become an extra
                // overload.
                found = true;
            } else if (old->procoptions.contains(po_abstractmethod)) {
                emit_message(msgid::parser_e_abstractmethodsshouldnt);
            } else {
                emit_message(msgid::parser_e_overloadedfunctions);
                ps->report_other_overloads(pd);
            }
            break;
        }
        if (in_mode(m_zvk)) continue;
        const bool old_overload = old->procoptions.contains(po_overload);
        const bool new_overload = pd->procoptions.contains(po_overload);
        // Plain routines at the same stage must agree on the overload directive. Methods are
        // exempt, and so are routines already completed from a forward, whose implementation
        // heading may omit the word.
        if ((old_overload || new_overload) && !old->has_forward_decl && !pd->_class &&
            old->is_forward_decl == pd->is_forward_decl && !(old_overload && new_overload)) {
            emit_message1(msgid::parser_e_notalldeclarations, ps->real_name());
            break;
        }
        if (!old_overload && !new_overload && !old->is_forward_decl) {
            emit_message(msgid::parser_e_procedureoverloading);
            break;
        }
    }
    // Also reached after the overload errors above, so a wrongly repeated routine is still listed
    // under its symbol and later code can work with its definition.
    if (!found) ps->add_procdef(pd);
    return found;
}

} // namespace kqc
