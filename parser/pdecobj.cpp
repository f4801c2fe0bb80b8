// Object, class and interface declarations: the kind word with forward declarations and class
// references, the ancestor and implemented interfaces, an interface's GUID, and the member list
// with its visibility sections, fields, methods, properties, constructors and destructors.
#include "parser/pdecobj.h"

#include <array>
#include <memory>
#include <string>

#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pdecvar.h"
#include "parser/pdirect.h"
#include "parser/pexpr.h"
#include "parser/ptype.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The state one declaration reads its members with.
struct tobject_reader {
    // Reads an object, class or interface type from its kind word to its `end` and returns the
    // definition. parse_object_body drives the work: the kind is settled first, and a forward
    // declaration or class reference ends there with its type in the reader's `result`. Otherwise
    // the parents are attached, the members are read with the member table on the symbol table
    // stack, and the VMT field and interface marks follow. Members leave their traces in
    // objectoptions, which those last steps test. The current object, self reference level,
    // visibility and forward flag are globals, set for the body and put back at its end.
    std::string name;
    // Nil for a new type; otherwise the definition being completed. A set value also rules out the
    // short forms `class;` and `class of T`.
    tobjectdef* forward_def;
    tobjecttyp kind = odt_class;
    // Carries the finished type when parse_object_kind returns false; not used otherwise.
    tdef* result = nullptr;
    // The flag as found on entry, put back on both ways out of parse_object_body.
    bool saved_type_can_be_forward = false;
};

/// A new forward type of the reader's kind, named as declared (fatal 3022 without a name).
tobjectdef* new_forward_object(tobject_reader& r) {
    // A forward type is completed by finding its name again, so one without a name could not be
    // completed.
    if (r.name.empty()) emit_message(msgid::parser_f_anonymclassdefinitions);
    auto* def = new tobjectdef(r.kind, r.name, nullptr);
    // parse_object_parents clears the mark when the body arrives. A mark still set at the end of
    // the type section is what resolve_forward_def reports.
    def->objectoptions.include(oo_is_forward);
    return def;
}

/// `class of T`: the class-reference type, or the error type when T is no class.
tdef* parse_class_reference() {
    consume_token(_OF);
    tdef* target = error_def;
    parse_simple_type(target, type_can_be_forward);
    // A forward target is accepted unseen; resolve_forward_target checks that it is a class once
    // the name is resolved.
    if (target && (target->typ == forwarddef || is_class_type(target)))
        return new tclassrefdef(target);
    emit_message1(msgid::type_e_classtypeexpectedbut,
                  target ? target->type_name() : error_def->type_name());
    return error_def;
}

/// `interface` or `dispinterface`: the kind, or a forward declaration (false).
bool parse_interface_kind(tobject_reader& r, bool dispinterface) {
    if (!current_settings.mode_switches.contains(m_class))
        emit_message(msgid::parser_f_youneedobjzvks2ordelphi);
    if (dispinterface) {
        r.kind = odt_dispinterface;
        consume_token(_DISPINTERFACE);
    } else {
        // The word `interface` does not tell COM from CORBA, so the current interface_type setting
        // decides.
        r.kind = current_settings.interface_type == it_interfacecorba ? odt_interfacecorba
                                                                      : odt_interfacecom;
        consume_token(_INTERFACE);
    }
    // A semicolon directly after the word makes a forward declaration, unless a forward one is
    // being completed right now.
    if (r.forward_def || token != _SEMICOLON) return true;
    tobjectdef* def = new_forward_object(r);
    if (!dispinterface) {
        // The system unit's IUnknown becomes the default parent of COM interfaces in
        // parse_object_parents. The forward definition can be registered already, because its
        // completion fills in the same object.
        if (current_settings.module_switches.contains(cs_compilesystem) &&
            r.kind == odt_interfacecom && upper_string(r.name) == "IUNKNOWN")
            intf_iunknown_def = def;
        if (current_settings.local_switches.contains(cs_generate_rtti) &&
            r.kind == odt_interfacecom)
            def->objectoptions.include(oo_can_have_published);
    }
    r.result = def;
    return false;
}

/// The kind word; false when no body follows (a forward declaration or a class reference,
/// whose type is then in `r.result`).
bool parse_object_kind(tobject_reader& r) {
    // Outside the object modes the words come as identifiers.
    if (token_present(_CLASS)) {
        r.kind = odt_class;
        consume_token(_CLASS);
        // In Delphi mode `class of` is taken as a reference just inside a type section where
        // forward names are allowed; other modes accept it anywhere.
        const bool reference_allowed = !current_settings.mode_switches.contains(m_delphi) ||
                                       (block_type == bt_type && type_can_be_forward);
        if (!r.forward_def && token == _OF && reference_allowed) {
            r.result = parse_class_reference();
            return false;
        }
        if (!r.forward_def && token == _SEMICOLON) {
            tobjectdef* def = new_forward_object(r);
            // As with IUnknown, the forward TObject is registered at once, so classes declared
            // before its body can be given it as their ancestor.
            if (current_settings.module_switches.contains(cs_compilesystem) &&
                upper_string(r.name) == "TOBJECT")
                class_tobject_def = def;
            if (current_settings.local_switches.contains(cs_generate_rtti))
                def->objectoptions.include(oo_can_have_published);
            // parse_object_body makes the same oo_has_vmt test after the members, so completing
            // this class does not add the field again.
            if (!def->objectoptions.contains(oo_has_vmt)) def->insert_vmt_field();
            r.result = def;
            return false;
        }
        // Also reached by `class;` when a forward type is being completed. parse_object_body then
        // sees the semicolon and reads no members.
        return true;
    }
    if (token_present(_OBJECT) || token_present(_CPPCLASS)) {
        const bool object = token_present(_OBJECT);
        r.kind = object ? odt_object : odt_cppclass;
        consume_token(object ? _OBJECT : _CPPCLASS);
        return true;
    }
    if (token_present(_INTERFACE) || token_present(_DISPINTERFACE))
        return parse_interface_kind(r, token_present(_DISPINTERFACE));
    // No kind word was found: the consume reports the missing `object`, and reading goes on as for
    // a class.
    r.kind = odt_class;
    consume_token(_OBJECT);
    return true;
}

// Adds one interface to the class's list after three tests: it must be an interface, the class
// must keep such a list, and the interface must not be there yet. In `class(TObject, IFoo, IFoo)`
// the second IFoo is reported as a duplicate and left out.
void add_implemented_interface(tobjectdef* def, tdef* intf) {
    if (!is_interface_type(intf)) {
        emit_message1(msgid::type_e_interfacetypeexpected, intf->type_name());
        return;
    }
    auto* intfdef = static_cast<tobjectdef*>(intf);
    if (!def->implemented_interfaces) return;
    if (def->find_implemented_interface(intfdef)) {
        emit_message1(msgid::sym_e_duplicateidentifier, intfdef->objname);
        return;
    }
    // The count is tested before the add, so prepare_guid runs for the first interface alone;
    // after the add the count would already be 1.
    if (def->implemented_interfaces->count() == 0) def->prepare_guid();
    def->implemented_interfaces->add(new TImplementedInterface(intfdef));
}

void parse_implemented_interface_list(tobjectdef* def) {
    // Entered behind the first name in the parentheses, so each round starts with a comma. The
    // closing parenthesis is left to the caller.
    while (try_consume_token(_COMMA)) {
        tdef* intf = error_def;
        parse_type_identifier(intf, false);
        // Types that are not objects are rejected here; objects that are not interfaces are
        // rejected by add_implemented_interface.
        if (intf && intf->typ == objectdef)
            add_implemented_interface(def, intf);
        else
            emit_message1(msgid::type_e_interfacetypeexpected,
                          intf ? intf->type_name() : error_def->type_name());
    }
}

/// `['{...}']` of an interface.
void parse_interface_guid(tobjectdef* def) {
    std::unique_ptr<tnode> n(parse_value_expression(true));
    if (n->nodetype != stringconstn) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    auto* s = static_cast<tstringconstnode*>(n.get());
    // A negative length counts as 0; converted directly to size_t, -1 would become a huge count.
    const std::string text = s->value_str.substr(0, static_cast<std::size_t>(std::max(s->len, 0)));
    def->iidstr = text;
    if (!def->iidguid) def->iidguid = std::make_unique<tguid>();
    // The text is stored before it is parsed. A CORBA interface may therefore have any string
    // here, while COM and dispatch interfaces get an error when it is not a GUID.
    const bool ok = parse_guid(text, *def->iidguid);
    if (!ok && (def->objecttype == odt_interfacecom || def->objecttype == odt_dispinterface))
        emit_message(msgid::parser_e_improperguidsyntax);
}

/// Does an ancestor of this object kind fit the kind being declared?
bool ancestor_kind_fits(tobjecttyp kind, tobjectdef* ancestor) {
    // Interface kinds may descend from one another, so a COM interface can name a CORBA one. The
    // other kinds need an ancestor of exactly their own kind.
    switch (kind) {
        case odt_class:
            return ancestor->objecttype == odt_class;
        case odt_object:
            return ancestor->objecttype == odt_object;
        case odt_interfacecom:
        case odt_interfacecorba:
        case odt_dispinterface:
            return ancestor->is_interface_kind();
        case odt_cppclass:
            return ancestor->objecttype == odt_cppclass;
        case odt_none:
        case odt_interfacecom_property:
        case odt_interfacecom_function:
            return false;
    }
    return false;
}

/// `(Ancestor, Interface, ...)` and an interface's GUID.
void parse_object_parents(tobjectdef* def) {
    tobjectdef* ancestor = nullptr;
    tobjectdef* first_interface = nullptr;
    const bool has_list = try_consume_token(_LKLAMMER);
    if (has_list) {
        tdef* given = error_def;
        parse_type_identifier(given, false);
        if (given && given->typ == objectdef) {
            auto* obj = static_cast<tobjectdef*>(given);
            // In `class(IFoo)` the first name is no ancestor: the class descends from TObject, and
            // IFoo is kept to head the list of implemented interfaces.
            if (def->objecttype == odt_class && obj->is_interface_kind()) {
                first_interface = obj;
                ancestor = class_tobject_def;
            } else if (!ancestor_kind_fits(def->objecttype, obj)) {
                // The ancestor stays nil after this message, so the default below applies where
                // the kind has one.
                emit_message(msgid::parser_e_themixofdifferentkind);
            } else {
                ancestor = obj;
            }
            // A dispinterface takes no ancestor, so one that passed the kind test is dropped
            // again.
            if (def->objecttype == odt_dispinterface) {
                emit_message(msgid::parser_e_adispinterfacecant);
                ancestor = nullptr;
            }
        } else {
            emit_message1(msgid::type_e_classtypeexpectedbut,
                          given ? given->type_name() : error_def->type_name());
        }
    }
    // Classes default to TObject and COM interfaces to IUnknown. The comparisons with `def` keep
    // those two from becoming their own parent; the other kinds stay without one.
    if (!ancestor) {
        if (def->objecttype == odt_class && def != class_tobject_def)
            ancestor = class_tobject_def;
        else if (def->objecttype == odt_interfacecom && def != intf_iunknown_def)
            ancestor = intf_iunknown_def;
    }
    if (ancestor) {
        // A parent without its body yet is refused. This also catches `TFoo = class(TFoo)`
        // completing a forward TFoo, because its own mark is not cleared until after this test.
        if (ancestor->objectoptions.contains(oo_is_forward))
            emit_message1(msgid::parser_e_forwarddeclaration, ancestor->objrealname);
        else
            def->set_parent(ancestor);
    }
    def->objectoptions.exclude(oo_is_forward);
    // The interfaces follow the ancestor inside the same parentheses. For other kinds a comma here
    // is reported by the consume of the closing parenthesis.
    if (has_list) {
        if (def->objecttype == odt_class) {
            if (first_interface) add_implemented_interface(def, first_interface);
            parse_implemented_interface_list(def);
        }
        consume_token(_RKLAMMER);
    }
    if (def->is_interface_kind()) {
        // The GUID in brackets is optional, except for a dispinterface.
        if (try_consume_token(_LECKKLAMMER)) {
            parse_interface_guid(def);
            consume_token(_RECKKLAMMER);
        } else if (def->objecttype == odt_dispinterface) {
            emit_message(msgid::parser_e_adispinterfaceneeds);
        }
    }
}

void set_default_object_visibility(tobjectdef* def) {
    // The other kinds keep the public visibility that parse_object_body sets just before this
    // call.
    if (def->objecttype != odt_class && def->objecttype != odt_interfacecom) return;
    // Published members are possible with the RTTI switch on or when the parent has them. The
    // parent must therefore be set before this runs.
    if (current_settings.local_switches.contains(cs_generate_rtti) ||
        (def->childof && def->childof->objectoptions.contains(oo_can_have_published)))
        def->objectoptions.include(oo_can_have_published);
    if (def->objectoptions.contains(oo_can_have_published))
        current_symbol_visibility = tsymoptions{sp_published};
}

void check_published_allowed(tobjectdef* def) {
    // Tested when a member arrives, not at the word `published`, so an empty published section
    // raises no error.
    if (current_symbol_visibility.contains(sp_published) &&
        !def->objectoptions.contains(oo_can_have_published))
        emit_message(msgid::parser_e_theclasscanthaveapublished);
}

/// `constructor` or `destructor` with its name and parameters; nil without a definition.
/// `required_name` is the name the constructor-name switch demands (message `name_nr`).
tprocdef* parse_special_method_heading(tobjectdef* def, ttoken word, tproctypeoption kind,
                                       const char* required_name, int32_t name_nr) {
    consume_token(word);
    tprocdef* pd = nullptr;
    parse_routine_name(def, kind, pd);
    // The semicolon is consumed here only on failure. On success it is left to the caller, because
    // a destructor's parameters are checked before it.
    if (!pd) {
        consume_token(_SEMICOLON);
        return nullptr;
    }
    // Compared in upper case, so `Init` satisfies INIT. A wrong name is reported, but the method
    // is kept.
    if (current_settings.global_switches.contains(cs_constructor_name) && pd->procsym &&
        upper_string(pd->procsym->real_name()) != required_name)
        emit_message(name_nr);
    return pd;
}

tprocdef* parse_constructor_heading(tobjectdef* def) {
    tprocdef* pd = parse_special_method_heading(def, _CONSTRUCTOR, potype_constructor, "INIT",
                                                msgid::parser_e_constructornamemust);
    if (!pd) return nullptr;
    consume_token(_SEMICOLON);
    def->objectoptions.include(oo_has_constructor);
    // A class constructor returns the class type itself; for the other kinds the result is a
    // boolean.
    pd->returndef = def->objecttype == odt_class ? static_cast<tdef*>(def) : predef_boolean32;
    return pd;
}

tprocdef* parse_destructor_heading(tobjectdef* def) {
    tprocdef* pd = parse_special_method_heading(def, _DESTRUCTOR, potype_destructor, "DONE",
                                                msgid::parser_e_destructornamemust);
    if (!pd) return nullptr;
    // Only this mode insists on a destructor without parameters.
    if (current_settings.mode_switches.contains(m_zvk) && pd->parast->sym_list->count() > 0)
        emit_message(msgid::parser_e_destructorscanthave);
    consume_token(_SEMICOLON);
    def->objectoptions.include(oo_has_destructor);
    pd->returndef = predef_void;
    return pd;
}

/// A method of a C++ class is called and named the C++ way.
void set_cppclass_method_names(tobjectdef* def, tprocdef* pd) {
    if (def->objecttype != odt_cppclass) return;
    // Set after the directives were read, so it replaces a convention they may have chosen.
    pd->proccalloption = pocall_cppdecl;
    pd->set_mangled_name(target_info.c_prefix + pd->cpp_mangled_name());
}

/// Hint directives after a method, each with its `;`.
void parse_member_hints(tsymoptions& options) {
    tsymoptions hints;
    // Each round reads one group of hints with its semicolon, as in `deprecated; platform;`, and
    // all of them gather in one set.
    while (parse_hint_directives(hints))
        consume_token(_SEMICOLON);
    options += hints;
}

/// The directives and the declaration of a method whose heading was read.
void finish_method(tobjectdef* def, tprocdef* pd) {
    parse_method_directives(pd);
    // In this mode each method becomes virtual, with or without a directive. It has to be marked
    // before the tests below.
    if (current_settings.mode_switches.contains(m_mac)) pd->procoptions.include(po_virtualmethod);
    complete_calling_convention(pd);
    add_routine_declaration(pd);
    // What a method has is noted on the object as well. oo_has_virtual later decides in
    // parse_object_body whether a VMT field is needed.
    if (pd->procoptions.contains(po_msgint)) def->objectoptions.include(oo_has_msgint);
    if (pd->procoptions.contains(po_msgstr)) def->objectoptions.include(oo_has_msgstr);
    if (pd->procoptions.contains(po_virtualmethod)) def->objectoptions.include(oo_has_virtual);
    set_cppclass_method_names(def, pd);
    parse_member_hints(pd->symoptions);
}

/// `class`/`function`/`procedure`, `constructor` and `destructor` members.
void parse_method_member(tobjectdef* def, ttoken kind, bool& destructor_seen) {
    check_published_allowed(def);
    const bool is_interface = def->is_interface_kind();
    if (kind == _CONSTRUCTOR) {
        // A constructor may be public or published without a warning, while a destructor must be
        // public.
        if (!current_symbol_visibility.contains(sp_public) &&
            !current_symbol_visibility.contains(sp_published))
            emit_message(msgid::parser_w_constructorshouldbe);
        if (is_interface) emit_message(msgid::parser_e_conanddestructorsarent);
    } else if (kind == _DESTRUCTOR) {
        // The flag lives in parse_members, so it covers one body: the second destructor gets the
        // note, whatever its name.
        if (destructor_seen) emit_message(msgid::parser_n_classshouldhaveone);
        destructor_seen = true;
        if (is_interface) emit_message(msgid::parser_e_conanddestructorsarent);
        if (!current_symbol_visibility.contains(sp_public))
            emit_message(msgid::parser_w_destructorshouldbe);
    }
    // Heading and directives are read as a declaration, even where the type stands outside a
    // unit's interface part. The old value returns afterwards.
    const bool saved = parsing_interface;
    parsing_interface = true;
    tprocdef* pd = nullptr;
    if (kind == _CONSTRUCTOR)
        pd = parse_constructor_heading(def);
    else if (kind == _DESTRUCTOR)
        pd = parse_destructor_heading(def);
    else
        pd = parse_routine_heading(def);
    // Without a definition there is nothing for the directives to apply to, so they are not read.
    if (pd) finish_method(def, pd);
    parsing_interface = saved;
}

/// `property ...; [default;] [hints]` inside an object type.
void parse_object_property(tobjectdef* def) {
    const bool tp = current_settings.mode_switches.contains(m_tp7);
    // Besides the reference kinds, only a plain `object` may have properties, and that not in TP7
    // mode.
    if (!def->is_reference_kind() && (tp || def->objecttype != odt_object))
        emit_message(msgid::parser_e_parsersyntaxerror);
    consume_token(_PROPERTY);
    tpropertysym* prop = parse_property_declaration(def);
    consume_token(_SEMICOLON);
    // This `default` stands behind the property's own semicolon, as in `property Items[i:
    // Integer]: T read Get; default;`, and brings a semicolon of its own.
    if (token_present(_DEFAULT)) {
        consume_token(_DEFAULT);
        if (def->objectoptions.contains(oo_has_default_property))
            emit_message(msgid::parser_e_onlyonedefaultproperty);
        def->objectoptions.include(oo_has_default_property);
        if (prop) {
            prop->propoptions.include(ppo_defaultproperty);
            // A default property is reached by putting brackets straight after the object, so it
            // must have parameters.
            if (!prop->propoptions.contains(ppo_hasparameters))
                emit_message(msgid::parser_e_thedefaultproperty);
        }
        consume_token(_SEMICOLON);
    }
    // Hints are read even when no property was made, so their tokens do not reach the member loop.
    tsymoptions hints;
    parse_member_hints(hints);
    if (prop) prop->symoptions += hints;
}

/// A visibility word; its section starts.
void parse_visibility_word(tobjectdef* def) {
    if (def->is_interface_kind()) emit_message(msgid::parser_e_accessspecifierscant);
    // Pairs each word with its visibility and the option noted on the object; oo_none means there
    // is nothing to note.
    struct tsection {
        ttoken word;
        tsymoption visibility;
        tobjectoption mark;
    };
    static constexpr std::array<tsection, 4> sections = {{
        {_PUBLIC, sp_public, oo_none},
        {_PRIVATE, sp_private, oo_has_private},
        {_PROTECTED, sp_protected, oo_has_protected},
        {_PUBLISHED, sp_published, oo_none},
    }};
    // The words arrive as plain identifiers, so id_token is compared and not token.
    for (const tsection& section : sections)
        if (id_token == section.word) {
            consume_token(section.word);
            current_symbol_visibility = tsymoptions{section.visibility};
            if (section.mark != oo_none) def->objectoptions.include(section.mark);
            return;
        }
    // parse_members enters with one of five words, so what remains is `strict`. If neither private
    // nor protected follows, the old visibility stays in force.
    consume_token(_STRICT);
    if (token_present(_PRIVATE)) {
        consume_token(_PRIVATE);
        current_symbol_visibility = tsymoptions{sp_strictprivate};
        def->objectoptions.include(oo_has_strictprivate);
    } else if (token_present(_PROTECTED)) {
        consume_token(_PROTECTED);
        current_symbol_visibility = tsymoptions{sp_strictprotected};
        def->objectoptions.include(oo_has_strictprotected);
    } else {
        emit_message(msgid::parser_e_protectedorprivate);
    }
}

bool is_generic_or_specialization(const tdef* def) {
    // parse_object_body sets these flags from the parameter list before the members are read, so
    // parse_members can rely on them.
    return def->defoptions.contains(df_generic) || def->defoptions.contains(df_specialization);
}

/// The members up to and including `end`.
void parse_members(tobjectdef* def) {
    // After `type`, names begin type entries until `var` switches back to fields. A visibility
    // word in between does not change this.
    bool in_types_part = false;
    bool destructor_seen = false;
    for (;;) {
        if (token == _ID) {
            // Visibility words are identifiers to the scanner, so they must be ruled out before a
            // name is taken as a field or type.
            if (id_token == _PUBLIC || id_token == _PRIVATE || id_token == _PROTECTED ||
                id_token == _PUBLISHED || id_token == _STRICT) {
                parse_visibility_word(def);
                continue;
            }
            if (def->is_interface_kind()) emit_message(msgid::parser_e_aninterfacecantcontain);
            check_published_allowed(def);
            if (in_types_part)
                parse_type_declarations();
            else
                parse_record_fields(tvar_dec_options{vd_object});
        } else if (token == _VAR || token == _TYPE) {
            // `var` and `type` parts belong to generics and their specializations. Elsewhere they
            // are reported but still read.
            if (!is_generic_or_specialization(def))
                emit_message(msgid::parser_e_varandtypeareallowed);
            in_types_part = token == _TYPE;
            consume_token(token);
        } else if (token == _CLASS || token == _FUNCTION || token == _PROCEDURE ||
                   token == _CONSTRUCTOR || token == _DESTRUCTOR) {
            parse_method_member(def, token, destructor_seen);
        } else if (token == _PROPERTY) {
            parse_object_property(def);
        } else if (token == _END) {
            consume_token(_END);
            return;
        } else {
            // No branch above consumes this token, so staying in the loop could repeat for ever;
            // the consume reports it and the list ends.
            consume_token(_ID);
            return;
        }
    }
}

/// Every method of an interface is virtual and declared by the interface itself.
void finish_interface_methods(tobjectdef* def) {
    def->objectoptions.include(oo_has_virtual);
    TFPObjectList* defs = def->member_table->def_list.get();
    for (int32_t i = 0; i < defs->count(); ++i) {
        auto* d = static_cast<tdef*>(defs->get(i));
        if (d && d->typ == procdef) {
            auto* pd = static_cast<tprocdef*>(d);
            pd->procoptions.include(po_virtualmethod);
            // Interface methods have no body of their own, so they must not count as declarations
            // waiting for one.
            pd->is_forward_decl = false;
        }
    }
}

} // namespace

tdef* parse_object_body(const std::string& name, tdef* generic_type,
                        tgeneric_parameter_list* generic_parameters, tobjectdef* forward_def) {
    const tsymoptions saved_visibility = current_symbol_visibility;
    if (!is_unit_table(symtable_stack->top())) emit_message(msgid::parser_e_localclassdefinitions);
    tobject_reader r{name, forward_def};
    r.saved_type_can_be_forward = type_can_be_forward;
    // In TP7 mode types named inside the body have to exist already.
    if (current_settings.mode_switches.contains(m_tp7)) type_can_be_forward = false;
    // Only these two globals may have changed so far, so the early way out puts back no more than
    // them.
    if (!parse_object_kind(r)) {
        type_can_be_forward = r.saved_type_can_be_forward;
        current_symbol_visibility = saved_visibility;
        return r.result;
    }
    // A nested object type of a generic's `type` part gives the enclosing one back at its end.
    tobjectdef* const enclosing = current_parsed_objectdef;
    tobjectdef* def = forward_def;
    if (!def) {
        if (name.empty()) emit_message(msgid::parser_f_anonymclassdefinitions);
        def = new tobjectdef(r.kind, name, nullptr);
        // A new type counts as forward until its parents are read, just like one being completed,
        // so parse_object_parents treats both alike.
        def->objectoptions.include(oo_is_forward);
    }
    current_parsed_objectdef = def;
    // Runs before the member table is pushed, so the names in parentheses are looked up in the
    // surrounding scope.
    parse_object_parents(def);
    current_symbol_visibility = tsymoptions{sp_public};
    set_default_object_visibility(def);

    symtable_stack->push(def->member_table);
    const uint8_t saved_level = self_type_reference_level;
    self_type_reference_level = 1;
    def->genericdef = generic_type;
    if (generic_parameters)
        for (ttypesym* p : *generic_parameters) {
            // Insertion makes the member table the owner, which is how parse_type_entry knows not
            // to delete the parameter.
            def->member_table->insert(p);
            // A parameter still on the undefined type marks the object as a generic; a real type,
            // such as Integer for T, marks it as a specialization.
            if (p->typedef_ && p->typedef_->typ == undefineddef)
                def->defoptions.include(df_generic);
            else
                def->defoptions.include(df_specialization);
        }
    // `TFoo = class(TBar);` has neither members nor `end`. The semicolon is left for the caller.
    if (!(def->objecttype == odt_class && token == _SEMICOLON)) parse_members(def);
    // Tested after the members, because reading them sets the virtual, constructor and destructor
    // options. A class gets the field regardless of them.
    if (!def->objectoptions.contains(oo_has_vmt) &&
        (def->objectoptions.contains(oo_has_virtual) ||
         def->objectoptions.contains(oo_has_constructor) ||
         def->objectoptions.contains(oo_has_destructor) || def->objecttype == odt_class))
        def->insert_vmt_field();
    // Follows the VMT test above, so the oo_has_virtual it sets does not by itself give an
    // interface a VMT field.
    if (def->is_interface_kind()) finish_interface_methods(def);
    symtable_stack->pop(def->member_table);

    current_parsed_objectdef = enclosing;
    // A nested type hands back the level of the type around it; the outermost one goes back to 0.
    self_type_reference_level = enclosing ? saved_level : 0;
    type_can_be_forward = r.saved_type_can_be_forward;
    current_symbol_visibility = saved_visibility;
    return def;
}

} // namespace kqc
