// Variable, field and property declarations: var and threadvar entries with their absolute,
// initial-value and external forms, record and object field lists with variant parts laid out
// over one offset, and properties with their index lists, access paths, stored and default
// clauses.
#include "parser/pdecvar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/ncgvars.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nset.h"
#include "nodes/pass_1.h"
#include "parser/pbase.h"
#include "parser/pcall.h"
#include "parser/pdecl.h"
#include "parser/pdirect.h"
#include "parser/pexpr.h"
#include "parser/ptconst.h"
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

// Turns the parser's variable, field and property syntax into symbols and storage. Each list is
// read group by group: the names become symbols with an error type at once, the type is read next
// and set on the whole group, and then the trailing clauses refine the symbols before storage or a
// field offset is given out. Record fields go to the table on top of the symbol table stack, and a
// variant part calls back into the field parser with a temporary union table there. Properties
// collect their accessor signatures in temporary procedure types, which are then matched against
// the methods of the class. Shared parser state, such as the current visibility, the block type
// and the symbol table stack, is changed for a stretch and must be put back before returning.
int32_t variant_record_level = 0;

// A valid name comes back unchanged. Otherwise the error is reported and a usable replacement is
// returned so that parsing can go on: `a b@1` becomes `a_b_1`, and an empty name becomes `_`.
std::string checked_assembler_name(const std::string& name) {
    // Anything outside these would end the symbol early or start a comment ('@' on ARM) in the
    // assembler text.
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '.';
    };
    if (!name.empty() && std::all_of(name.begin(), name.end(), allowed)) return name;
    emit_message1(msgid::parser_e_illegalassemblername, name);
    std::string safe = name.empty() ? std::string("_") : name;
    for (char& c : safe)
        if (!allowed(c)) c = '_';
    return safe;
}

namespace {

/// The marker of a property without default value.
constexpr int32_t no_default_value = static_cast<int32_t>(0x80000000u);

/// A procedure type that came without a type symbol of its own: its directives may follow the
/// variable's type.
bool is_anonymous_procvar(tdef* def) {
    return def != nullptr && def->typ == procvardef && def->typesym == nullptr;
}

/// Procedure-type directives directly after a variable's or field's type, read through a
/// temporary type symbol; true when some were read.
bool parse_trailing_procvar_directives(tdef* def) {
    // The result tells the caller whether directives were read; both group parsers then no longer
    // ask for the semicolon that otherwise follows the type.
    if (!is_anonymous_procvar(def) || !is_routine_directive(true)) return false;
    // `parse_procvar_directives` takes a type symbol, which this type lacks, so a throwaway one is
    // made for the length of the call.
    auto* temp = new ttypesym("unnamed", def);
    parse_procvar_directives(temp);
    // The type must look anonymous again: the callers test it with `is_anonymous_procvar`
    // afterwards, both to accept further directives and to decide whether the calling convention
    // still has to be completed.
    def->typesym = nullptr;
    // If the module's symbol list holds the temporary symbol, its slot is set to nil before the
    // delete so that no dangling pointer stays behind. The slot itself is kept, because `symid` is
    // an index into this list and removing an entry would shift the later ones.
    if (current_module && temp->symid >= 0 && temp->symid < current_module->sym_list.count() &&
        current_module->sym_list.get(temp->symid) == temp)
        current_module->sym_list.put(temp->symid, nullptr);
    delete temp;
    return true;
}

/// The first name stands alone: more than one gives `nr`.
void check_single_name(const std::vector<tabstractvarsym*>& group, int32_t nr) {
    // The error does not stop the callers: they apply their clause to the first name and leave the
    // other names as plain variables of the same type.
    if (group.size() > 1) emit_message(nr);
}

/// `__asmname__ 'text'` of the GNU Pascal dialect.
void parse_gpc_asmname(std::vector<tabstractvarsym*>& group) {
    consume_token(_ID);
    std::string name;
    parse_string_constant(name);
    // This runs before the type is read, so the symbols still carry the error type; only the name
    // and the external option are set here, and `parse_variable_group` fills in the type
    // afterwards.
    check_single_name(group, msgid::parser_e_absolutecanonlybeassociated);
    auto* sym = group.front();
    if (sym->typ == staticvarsym) {
        auto* var = static_cast<tstaticvarsym*>(sym);
        var->set_mangled_name(checked_assembler_name(name));
        // As an external variable it is passed over when `parse_variable_group` allocates storage
        // at its end.
        var->varoptions.include(vo_is_external);
    } else {
        emit_message(msgid::parser_e_cantdeclarelocalvariable);
    }
}

/// `absolute` followed by a string, an address or another variable: the first name becomes an
/// absolute symbol in its table and in the group.
void parse_absolute_clause(std::vector<tabstractvarsym*>& group) {
    check_single_name(group, msgid::parser_e_absolutecanonlybeassociated);
    tabstractvarsym* var = group.front();
    // The kind of the parsed expression decides the form: a string or char constant names an
    // assembler symbol, an integer constant is an address, and a variable, possibly with fields,
    // indexes or type casts after it, is overlaid. Anything else is reported and leaves `abs` nil,
    // so the original variable stays in place.
    std::unique_ptr<tnode> expr(parse_full_expression());
    tabsolutevarsym* abs = nullptr;
    const std::string name = var->real_name();
    tdef* def = var->vardef;
    tnode* n = expr.get();
    // A single quoted character can arrive as a char constant instead of a string, so both node
    // kinds count as a symbol name.
    if (n->nodetype == stringconstn ||
        (n->nodetype == ordconstn && is_char_type(n->resultdef))) {
        abs = new tabsolutevarsym(name, def);
        abs->abstyp = toasm;
        if (n->nodetype == stringconstn) {
            auto* s = static_cast<tstringconstnode*>(n);
            // The length field is clamped at zero, since a negative value cast to `size_t` would
            // become a huge count and take in the whole text.
            abs->asmname = s->value_str.substr(0, static_cast<std::size_t>(std::max(s->len, 0)));
        } else {
            abs->asmname = std::string(1, static_cast<char>(static_cast<tordconstnode*>(n)->value));
        }
    } else if (n->nodetype == ordconstn && is_integer_type(n->resultdef)) {
        abs = new tabsolutevarsym(name, def);
        abs->abstyp = toaddr;
        abs->addroffset = static_cast<uint32_t>(static_cast<tordconstnode*>(n)->value);
    } else {
        // Only the innermost node tells whether a variable is at the bottom. For `r.a[2]` the walk
        // goes from the index node to the field node and ends at the load of `r`. The access list
        // below is still built from the whole expression `n`, so the field and index steps are
        // kept.
        tnode* base = n;
        while (base->nodetype == subscriptn || base->nodetype == typeconvn ||
               base->nodetype == vecn)
            base = static_cast<tunarynode*>(base)->left;
        if (base->nodetype == loadn) {
            tsym* loaded = static_cast<tloadnode*>(base)->symbol;
            // A wrong kind of symbol is reported, but the absolute symbol is still made, so later
            // uses of the name find a declaration.
            if (loaded == nullptr ||
                (loaded->typ != staticvarsym && loaded->typ != localvarsym &&
                 loaded->typ != paravarsym && loaded->typ != fieldvarsym))
                emit_message(msgid::parser_e_absolutecanonlybeassociatedwith);
            abs = tabsolutevarsym::create_ref(name, def, node_to_access_list(n));
            abs->abstyp = tovar;
        } else {
            emit_message(msgid::parser_e_absolutecanonlybeassociatedwith);
        }
    }
    if (!abs) return;
    // Position, options and owner are read from the old symbol before it leaves the table. The
    // delete has to come before the insert, because both symbols have the same name, and the group
    // entry is replaced so that later steps such as the hints reach the new symbol.
    abs->fileinfo = var->fileinfo;
    abs->symoptions = var->symoptions;
    TSymtable* table = var->owner;
    table->delete_sym(var);
    table->insert(abs);
    group.front() = abs;
}

/// `= value` after a variable's type: the data of the first name, written now.
void parse_variable_initial_value(std::vector<tabstractvarsym*>& group) {
    check_single_name(group, msgid::parser_e_onlyonevariablecan);
    tabstractvarsym* var = group.front();
    if (var->varoptions.contains(vo_is_thread_var))
        emit_message(msgid::parser_e_cannotinitializevariables);
    consume_token(_EQUAL);
    TAsmList* list = current_asmdata ? current_asmdata->asm_lists[al_typedconsts].get() : nullptr;
    // A local variable has no static data of its own, so its value is written to a hidden constant
    // that the local points to through `defaultconstsym`. For a local `x` that constant is named
    // `$defaultx`, which no source identifier can clash with, as `$` cannot begin one.
    if (var->typ == localvarsym) {
        const tsymoptions saved = current_symbol_visibility;
        // The internal visibility applies only while the hidden constant is created; it is
        // restored before the next symbol can be made.
        current_symbol_visibility = tsymoptions{sp_internal};
        auto* holder = new tstaticvarsym("$default" + var->real_name(), vs_const, var->vardef, {});
        current_symbol_visibility = saved;
        static_cast<tlocalvarsym*>(var)->defaultconstsym = holder;
        symtable_stack->top()->insert(holder);
        write_initialised_data(list, holder);
    } else if (var->typ == staticvarsym) {
        // A global variable carries its own data, so the value is written directly under its
        // symbol.
        write_initialised_data(list, static_cast<tstaticvarsym*>(var));
    } else {
        raise_internal_error(200611051);
    }
    var->varstate = vs_initialised;
}

/// The import library named after `external`, with the target's extension when it has none.
std::string library_with_extension(std::string name) {
    // Only a name without an extension is extended: with `.so` as the target's extension, `foo`
    // becomes `foo.so`, while `foo.dll` stays as written.
    if (extract_file_ext(name).empty()) name += target_info.shared_lib_ext;
    return name;
}

/// The targets on which a variable imported from a library is reached through its import.
constexpr std::array dll_variable_targets = {system_i386_Win32, system_x86_64_win64,
                                             system_arm_wince, system_ia64_win64,
                                             system_i386_wince};

bool is_dll_variable_target() {
    return std::find(dll_variable_targets.begin(), dll_variable_targets.end(),
                     target_info.system) != dll_variable_targets.end();
}

/// `cvar`, `external`, `export` and `public` after a global variable's type.
void parse_variable_modifiers(std::vector<tabstractvarsym*>& group) {
    // The clauses are read in a fixed order, `cvar`, then `external`, then `export` or `public`,
    // and only collected in local flags. The symbol is changed at the end, when the final
    // assembler name is known.
    check_single_name(group, msgid::parser_e_absolutecanonlybeassociated);
    tabstractvarsym* first = group.front();
    if (first->typ != staticvarsym) {
        emit_message(msgid::parser_e_cantdeclarelocalvariable);
        return;
    }
    auto* var = static_cast<tstaticvarsym*>(first);
    std::string asmname = var->real_name();
    std::string library;
    bool c_named = false;
    bool is_external = false;
    bool is_public = false;

    // In Mac mode the compiler switches alone can make a variable external or public under its C
    // name, without any modifier word. The external switch wins when both are on.
    if (current_settings.mode_switches.contains(m_mac)) {
        if (current_settings.local_switches.contains(cs_external_var)) {
            c_named = true;
            is_external = true;
        } else if (current_settings.local_switches.contains(cs_externally_visible)) {
            c_named = true;
            is_public = true;
        }
    }
    if (try_consume_token(_CVAR)) {
        consume_token(_SEMICOLON);
        c_named = true;
    }
    if (token_present(_EXTERNAL)) {
        consume_token(_EXTERNAL);
        is_external = true;
        // After `cvar` the name is already fixed as the C name, so `external` takes neither a
        // library nor a `name` clause. Otherwise the library is optional: both `external 'lib'
        // name 'x'` and `external name 'x'` are accepted.
        if (!c_named) {
            if (!token_present(_NAME)) {
                std::string lib;
                parse_string_constant(lib);
                library = library_with_extension(lib);
            }
            if (token_present(_NAME)) {
                consume_token(_NAME);
                parse_string_constant(asmname);
            }
        }
        consume_token(_SEMICOLON);
    }
    if (token_present(_EXPORT) || token_present(_PUBLIC)) {
        consume_token(token_present(_EXPORT) ? _EXPORT : _PUBLIC);
        // An external variable is defined elsewhere and cannot be exported from here as well.
        // After the error it stays external, and a `name` clause is still read so that parsing
        // stays in step.
        if (is_external)
            emit_message(msgid::parser_e_cantusebothexportand);
        else
            is_public = true;
        if (token_present(_NAME)) {
            consume_token(_NAME);
            parse_string_constant(asmname);
        }
        consume_token(_SEMICOLON);
    }
    if (!library.empty() && is_dll_variable_target()) var->varoptions.include(vo_is_dll_var);
    // The C prefix has to be added before the import is registered and the mangled name is set, so
    // both start from the same text. With a prefix of `_`, a `cvar` variable `errno` becomes
    // `_errno`. Imports from a library get the prefix on the two Darwin targets even without
    // `cvar`.
    if (c_named || (!library.empty() && (target_info.system == system_powerpc_darwin ||
                                         target_info.system == system_i386_darwin)))
        asmname = target_info.c_prefix + asmname;
    if (is_public) {
        var->varoptions.include(vo_is_public);
        // Code outside this module reaches the variable through its symbol, so it must live in
        // memory and not in a register. The extra reference counts as a use even when this module
        // never reads it.
        var->varregable = vr_none;
        ++var->refs;
    }
    if (is_external) {
        var->varoptions.include(vo_is_external);
        var->varregable = vr_none;
        if (!library.empty() && current_module)
            current_module->add_external_import(library, asmname, 0, true);
    }
    var->set_mangled_name(checked_assembler_name(asmname));
}

/// The names of one group, each a new variable of the innermost table.
std::vector<tabstractvarsym*> read_variable_names(tvar_dec_options options) {
    // The names come before their type, so each symbol starts with `error_def`; `set_group_type`
    // gives it the real type later. The order of the returned group matters, as the
    // single-variable clauses work on its first entry.
    std::vector<tabstractvarsym*> group;
    TSymtable* table = symtable_stack->top();
    do {
        if (token != _ID) consume_token(_ID);
        tabstractvarsym* sym = nullptr;
        // The kind of the innermost table decides the kind of variable: unit-level tables give
        // static variables, routine tables give locals. Reaching this with any other table on top
        // is an error in the compiler itself. The thread option is set only on static variables.
        switch (table->table_type) {
            case globalsymtable:
            case staticsymtable: {
                tvaroptions vo;
                if (options.contains(vd_threadvar)) vo.include(vo_is_thread_var);
                sym = new tstaticvarsym(original_pattern, vs_value, error_def, vo);
                break;
            }
            case localsymtable:
                sym = new tlocalvarsym(original_pattern, vs_value, error_def, {});
                break;
            case abstracTSymtable:
            case ObjectSymtable:
            case recordsymtable:
            case parasymtable:
            case withsymtable:
            case stt_excepTSymtable:
            case exportedmacrosymtable:
            case localmacrosymtable:
                raise_internal_error(200411064);
        }
        // The symbol is made and inserted before the identifier is consumed, because reading the
        // next token replaces `original_pattern`.
        table->insert(sym);
        group.push_back(sym);
        consume_token(_ID);
    } while (try_consume_token(_COMMA));
    return group;
}

void set_group_type(std::vector<tabstractvarsym*>& group, tdef* def) {
    for (tabstractvarsym* sym : group)
        sym->set_vardef(def);
}

/// The initial value may follow: not in TP mode and not in a parameter table.
bool initial_value_follows() {
    return token == _EQUAL && !current_settings.mode_switches.contains(m_tp7) &&
           symtable_stack->top()->table_type != parasymtable;
}

/// One group `a, b: type [directives] [absolute ...] [hints] [= value];` and its modifiers.
void parse_variable_group(tvar_dec_options options) {
    std::vector<tabstractvarsym*> group = read_variable_names(options);
    consume_token(_COLON);
    if (current_settings.mode_switches.contains(m_gpc) && token == _ID &&
        pattern == "__ASMNAME__")
        parse_gpc_asmname(group);
    tdef* def = parse_variable_type(false);
    set_group_type(group, def);
    // Directives can follow the type directly, as in `p: procedure cdecl;`, or come after the
    // semicolon, as in `p: procedure; cdecl;`. This call takes the first form, and the one further
    // down takes the second.
    bool directives_read = parse_trailing_procvar_directives(def);
    if (token_present(_ABSOLUTE)) {
        consume_token(_ABSOLUTE);
        parse_absolute_clause(group);
    }
    tsymoptions hints;
    if (parse_hint_directives(hints))
        for (tabstractvarsym* sym : group)
            sym->symoptions += hints;

    // An initial value can stand in two places: right after the type and its hints, or, for an
    // anonymous procedure type, after directives that follow the semicolon. The flag keeps the
    // second place, and the modifiers, from being tried once a value was read.
    bool initialised = false;
    if (initial_value_follows()) {
        // The procedure type must have its hidden parameters before the value is read, so that a
        // routine named as the value is compared with the finished type.
        if (is_anonymous_procvar(def)) complete_calling_convention(static_cast<tabstractprocdef*>(def));
        parse_variable_initial_value(group);
        consume_token(_SEMICOLON);
        initialised = true;
    } else if (!directives_read) {
        consume_token(_SEMICOLON);
    }
    // This branch is skipped once a value was read, because the calling convention was then
    // completed above and must not be completed twice on the same definition.
    if (!initialised && is_anonymous_procvar(def)) {
        parse_trailing_procvar_directives(def);
        complete_calling_convention(static_cast<tabstractprocdef*>(def));
        if (initial_value_follows()) {
            parse_variable_initial_value(group);
            consume_token(_SEMICOLON);
            initialised = true;
        }
    }
    if (!initialised) {
        // The modifier words are ordinary identifiers to the scanner, so without C variable
        // support they are left alone, and a variable named `public` can start the next group. The
        // Mac switches call for the modifier step even when no word follows.
        const bool modifier_word = id_token == _CVAR || id_token == _EXPORT ||
                                   id_token == _PUBLIC || id_token == _EXTERNAL;
        const bool mac_switches =
            current_settings.mode_switches.contains(m_mac) &&
            (current_settings.local_switches.contains(cs_external_var) ||
             current_settings.local_switches.contains(cs_externally_visible));
        if ((modifier_word && current_settings.mode_switches.contains(m_cvar_support)) ||
            mac_switches)
            parse_variable_modifiers(group);
    }
    // Storage is given out last, since the modifiers may only just have made the variable external
    // or given it another assembler name. External variables get none here.
    for (tabstractvarsym* sym : group)
        if (sym->typ == staticvarsym && !sym->varoptions.contains(vo_is_external) &&
            !sym->varoptions.contains(vo_is_typed_const))
            allocate_static_variable(static_cast<tstaticvarsym*>(sym));
}

/// A token other than an identifier, `end` or `case` at the start of a list is a syntax error.
void check_list_start() {
    if (token != _ID && token != _END && token != _CASE) consume_token(_ID);
}

// ---- Record fields -------------------------------------------------------------------------

bool is_visibility_word() {
    return id_token == _PUBLIC || id_token == _STRICT || id_token == _PRIVATE ||
           id_token == _PROTECTED || id_token == _PUBLISHED;
}

/// The owner definition of a field table when it is a record or object type.
tdef* field_table_owner(TSymtable* table) {
    return static_cast<tdef*>(table->def_owner);
}

/// A record or object type being declared as a generic or a specialization may name its own
/// members in field types.
bool field_types_see_own_fields(TSymtable* table) {
    tdef* owner = field_table_owner(table);
    return owner != nullptr && (owner->defoptions.contains(df_generic) ||
                                owner->defoptions.contains(df_specialization));
}

/// `static` fields: a hidden global variable per field, named after the object and field.
void make_static_fields(TSymtable* table, const std::vector<tfieldvarsym*>& group) {
    // The holder goes into the table in which the record or object type itself is declared, so it
    // lives as long as the type does. For a field `Count` of a type in a table named `TFOO` it is
    // called `$tfoo_COUNT`. Without an owner there is no place for it and it is dropped.
    TSymtable* unit_table = nullptr;
    if (tdef* owner = field_table_owner(table)) unit_table = owner->owner;
    const std::string object_name = table->name ? lower_string(*table->name) : std::string();
    for (tfieldvarsym* field : group) {
        field->symoptions.include(sp_static);
        auto* holder = new tstaticvarsym("$" + object_name + "_" + upper_string(field->real_name()),
                                         vs_value, field->vardef, {});
        if (unit_table) {
            unit_table->insert(holder);
            allocate_static_variable(holder);
        } else {
            delete holder;
        }
    }
}

/// Fields declared while the visibility is published must be classes that can be.
void check_published_fields(const std::vector<tfieldvarsym*>& group, tdef* def) {
    // A field that is no class is reported and made public instead, in the field's own options as
    // well as in the current visibility. The change of the current visibility lasts only for this
    // group, as `parse_field_group` restores it.
    if (!current_symbol_visibility.contains(sp_published)) return;
    if (!is_class_type(def)) {
        emit_message(msgid::parser_e_symbolcantbepublished);
        current_symbol_visibility.exclude(sp_published);
        for (tfieldvarsym* field : group) {
            field->symoptions.exclude(sp_published);
            field->symoptions.include(sp_public);
        }
    } else if (!static_cast<tobjectdef*>(def)->objectoptions.contains(oo_can_have_published)) {
        emit_message(msgid::parser_e_onlyclasswhicharecompiled);
        current_symbol_visibility.exclude(sp_published);
    }
}

/// One field group; false when a visibility word ends the list.
bool parse_field_group(tvar_dec_options options, tabstractrecordsymtable* table) {
    // In an object type a visibility word begins a new section and not a field. It is left unread
    // for the caller, and the false result ends the loop in `parse_record_fields`.
    if (options.contains(vd_object) && is_visibility_word()) return false;
    const tsymoptions entry_visibility = current_symbol_visibility;
    std::vector<tfieldvarsym*> group;
    do {
        // Reported before a symbol is made of what is no name.
        if (token != _ID) consume_token(_ID);
        auto* field = new tfieldvarsym(original_pattern, vs_value, error_def, {});
        table->insert(field);
        group.push_back(field);
        consume_token(_ID);
    } while (try_consume_token(_COMMA));
    consume_token(_COLON);
    // The fields are already in the table when their type is read. With the table still on the
    // stack, the type name in `Color: Color` would find the new field and not the outer type, so
    // the table is taken off for the length of the type. Generics and specializations keep it, as
    // they may need their own members there.
    const bool hide_own_table = !field_types_see_own_fields(table);
    if (hide_own_table) symtable_stack->pop(table);
    tdef* def = parse_variable_type(false);
    if (hide_own_table) symtable_stack->push(table);
    bool directives_read = parse_trailing_procvar_directives(def);
    // Variants share the same memory, so a field that needs initialization or finalization could
    // be overwritten through another variant. Class types are exempt from the check.
    if (variant_record_level > 0 && def->needs_init_table() && !is_class_type(def))
        emit_message(msgid::parser_e_datatypeswhichrequire);
    tsymoptions hints;
    parse_hint_directives(hints);
    for (tfieldvarsym* field : group) {
        field->symoptions += hints;
        field->set_vardef(def);
    }
    // The last field may leave out its semicolon before `end`, or before the `)` that closes a
    // variant.
    if (token != _RKLAMMER && token != _END && !directives_read) consume_token(_SEMICOLON);
    // This takes directives written after the semicolon, as in `p: procedure; cdecl;`. The calling
    // convention is completed only afterwards, when no more directives can change it.
    parse_trailing_procvar_directives(def);
    if (is_anonymous_procvar(def)) complete_calling_convention(static_cast<tabstractprocdef*>(def));
    if (options.contains(vd_object) &&
        current_settings.module_switches.contains(cs_static_keyword) && token_present(_STATIC)) {
        consume_token(_STATIC);
        make_static_fields(table, group);
        consume_token(_SEMICOLON);
    }
    check_published_fields(group, def);
    // `insert` above only made the name known; the field joins the record's layout here, after its
    // type has been set, because its size and alignment depend on the type.
    for (tfieldvarsym* field : group)
        table->insert_field(field);
    // `check_published_fields` may have taken away the published visibility for this group, so it
    // is put back and the next group is checked afresh.
    current_symbol_visibility = entry_visibility;
    return true;
}

/// One variant's labels: constant expressions and ranges, read and dropped.
void parse_variant_labels() {
    for (;;) {
        std::unique_ptr<tnode> label(parse_value_expression(true));
        // An expression that already carries an error is not reported a second time.
        if (label->nodetype != ordconstn && !has_error(label.get()))
            emit_message(msgid::parser_e_illegalexpression);
        if (try_consume_token(_POINTPOINT)) {
            std::unique_ptr<tnode> high(parse_value_expression(true));
            if (high->nodetype != ordconstn && !has_error(high.get()))
                emit_message(msgid::parser_e_illegalexpression);
        }
        if (!try_consume_token(_COMMA)) break;
    }
}

/// `case [selector:] type of` and the variants, laid out over one offset after the fields.
void parse_variant_part(tabstractrecordsymtable* record_table) {
    tsym* found = nullptr;
    TSymtable* found_table = nullptr;
    tfieldvarsym* selector = nullptr;
    // `case kind: byte of` declares a selector field, while `case boolean of` names only a type.
    // The two are told apart by lookup: an identifier that resolves to a type, or to a unit that
    // may qualify one, starts the type; anything else, including an unknown name, is the selector.
    if (token == _ID) {
        const bool is_type_name = lookup_symbol(pattern, found, found_table) && found != nullptr &&
                                  (found->typ == typesym || found->typ == unitsym);
        if (!is_type_name) {
            selector = new tfieldvarsym(original_pattern, vs_value, error_def, {});
            symtable_stack->top()->insert(selector);
            consume_token(_ID);
            consume_token(_COLON);
        }
    }
    tdef* selector_def = error_def;
    parse_type(selector_def, true);
    if (!selector_def) selector_def = error_def;
    if (selector) {
        selector->set_vardef(selector_def);
        record_table->insert_field(selector);
    }
    if (selector_def != error_def &&
        (!is_ordinal_type(selector_def) || is_64bit_integer_type(selector_def)))
        emit_message(msgid::type_e_ordinalexpressionexpected);
    consume_token(_OF);

    // The variants are read into a temporary union table, whose fields are later moved into the
    // record at one common offset. The starting size and alignments are kept so that every variant
    // can begin from the same state.
    auto* union_table = new trecordsymtable(current_settings.record_packing);
    auto* union_def = new trecorddef(union_table);
    union_def->is_union = true;
    const int32_t start_size = union_table->data_size;
    const int8_t start_field_alignment = union_table->field_alignment;
    const int8_t start_padding_alignment = union_table->padding_alignment;
    int32_t max_size = start_size;
    int8_t max_field_alignment = start_field_alignment;
    symtable_stack->push(union_table);
    for (;;) {
        parse_variant_labels();
        consume_token(_COLON);
        consume_token(_LKLAMMER);
        // This is a counter and not a flag, because a variant can contain a variant part of its
        // own. While it is above zero, `parse_field_group` refuses field types that need
        // initialization.
        ++variant_record_level;
        if (token != _RKLAMMER) parse_record_fields(tvar_dec_options{vd_record});
        --variant_record_level;
        consume_token(_RKLAMMER);
        // The largest size and alignment must be noted before the reset below, which sends the
        // next variant back to the start so that it overlaps this one. With variants of 4, 12 and
        // 8 bytes, `max_size` ends at 12.
        max_size = std::max(max_size, union_table->data_size);
        max_field_alignment = std::max(max_field_alignment, union_table->field_alignment);
        union_table->set_data_size(start_size);
        union_table->field_alignment = start_field_alignment;
        union_table->padding_alignment = start_padding_alignment;
        // The semicolon after a variant's `)` is optional before the end of the list, so the end
        // is tested both before and after it.
        if (token == _END || token == _RKLAMMER) break;
        consume_token(_SEMICOLON);
        if (token == _END || token == _RKLAMMER) break;
    }
    symtable_stack->pop(union_table);

    // The table stands at its starting size after the last reset, so the maxima are set now and
    // the union is padded to its full size before it is placed.
    union_table->set_data_size(max_size);
    union_table->field_alignment = max_field_alignment;
    union_table->pad_to_alignment();
    const talignmentinfo& limits = current_settings.alignment;
    const int32_t upper_limit = record_table->packing == tabstractrecordsymtable::c_packing
                                    ? limits.max_c_record_align
                                    : limits.record_align_max;
    int32_t align = union_table->record_alignment;
    // The lower limit is applied first and the upper one second, so the upper limit wins if they
    // conflict. An upper limit of zero or less means there is none.
    align = std::max(align, limits.record_align_min);
    if (upper_limit > 0) align = std::min(align, upper_limit);
    // The union starts at the next aligned offset after the fields read so far. With 5 bytes of
    // fields, an alignment of 4 and a union of 12 bytes, the offset becomes 8 and the record's
    // size 20.
    int32_t offset = record_table->data_size;
    if (align > 1) offset = static_cast<int32_t>(align_value(offset, align));
    const int32_t union_size = union_table->data_size;
    // The record takes over the alignment of its variant part when that is stricter, using the
    // value before the limits above were applied.
    if (record_table->field_alignment < union_table->record_alignment)
        record_table->field_alignment = union_table->record_alignment;
    if (record_table->table_type == recordsymtable)
        static_cast<trecordsymtable*>(record_table)->merge_fields(union_table, offset);
    // The sum is formed in 64 bits and capped at 2147483647, so a huge record cannot wrap round to
    // a negative size.
    record_table->set_data_size(static_cast<int32_t>(
        std::min<int64_t>(int64_t{offset} + union_size, 2147483647)));
    // The temporary definition can go only now, because `merge_fields` and the size calculation
    // above still needed its table.
    tstoreddef::free_instance(union_def);
}

// ---- Properties ----------------------------------------------------------------------------

struct tproperty_reader {
    // Nil for a property outside a class. Accessor names are then looked up in the visible scopes
    // instead of the class, and the property must state its type.
    tobjectdef* objdef;
    tpropertysym* prop = nullptr;
    tprocvardef* readdef = nullptr;
    tprocvardef* writedef = nullptr;
    tprocvardef* storeddef = nullptr;
    // Parameter numbers go up in steps of 10 and fix the order of the accessor's parameters. With
    // two index parameters (10 and 20) and an `index` clause, `$index` gets 30 and the `$value` of
    // the write accessor gets 40.
    uint16_t next_paranr = 10;

    bool is_dispinterface() const { return objdef && objdef->objecttype == odt_dispinterface; }

    // Each definition gets a parameter symbol of its own, and its parameter list is rebuilt at
    // once, as the search for a matching accessor works on that list and not on the table.
    void add_parameter(tprocvardef* pd, const std::string& name, uint16_t nr, tvarspez spez,
                       tdef* def) {
        pd->parast->insert(new tparavarsym(name, nr, spez, def, {}));
        pd->rebuild_para_list();
    }
};

/// `name [.field | [index]]...` of a read, write or stored clause into `list`; `def` gets the
/// type at its end.
bool parse_property_access_path(tobjectdef* objdef, tpropaccesslist& list, tdef*& def) {
    // The path is recorded step by step: `FData.Items[2]` gives a load of `FData`, a subscript to
    // `Items` and an index step with 2. For a method `def` stays nil, so an index or a field after
    // it is reported as an illegal qualifier. On false the error has been reported and `list` may
    // hold only part of the path.
    def = nullptr;
    if (token != _ID) {
        emit_message(msgid::parser_e_illegalsymbolforproperty);
        return false;
    }
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (objdef)
        sym = lookup_symbol_in_class(objdef, pattern);
    else
        lookup_symbol(pattern, sym, table);
    if (sym && sym->typ == fieldvarsym) {
        // An accessor named by a private property is not counted as a use of the field or method.
        if (!current_symbol_visibility.contains(sp_private)) count_symbol_use(sym);
        list.add_sym(sl_load, sym);
        def = static_cast<tfieldvarsym*>(sym)->vardef;
    } else if (sym && sym->typ == procsym) {
        if (!current_symbol_visibility.contains(sp_private)) count_symbol_use(sym);
        list.add_sym(sl_call, sym);
    } else {
        emit_message1(msgid::parser_e_unknownclassfieldor, original_pattern);
        return false;
    }
    // Each turn consumes one identifier, the first name or a field after a point, and then any
    // indexes behind it.
    for (;;) {
        consume_token(_ID);
        for (;;) {
            if (token == _LECKKLAMMER) {
                consume_token(_LECKKLAMMER);
                do {
                    if (!def || def->typ != arraydef) {
                        emit_message(msgid::parser_e_illegalqualifier);
                        return false;
                    }
                    auto* arr = static_cast<tarraydef*>(def);
                    std::unique_ptr<tnode> index(parse_value_expression(true));
                    // A bad index is recorded as 0 after its message, so the rest of the path is
                    // still read.
                    int64_t value = 0;
                    if (!codegen_error) {
                        if (index->nodetype != ordconstn)
                            emit_message(msgid::type_e_ordinalexpressionexpected);
                        else if (types_compare_with_operators(index->resultdef, arr->rangedef,
                                                              ordconstn) >= te_equal)
                            value = static_cast<tordconstnode*>(index.get())->value;
                        else
                            report_incompatible_types(index->resultdef, arr->rangedef);
                    }
                    list.add_const(sl_vec, index->resultdef, value);
                    // The type moves on to the element after each index, so `[1, 2]` is handled
                    // just like `[1][2]`, and an index too many is caught by the array test.
                    def = arr->elementdef;
                } while (try_consume_token(_COMMA));
                consume_token(_RECKKLAMMER);
                continue;
            }
            break;
        }
        if (token == _POINT) {
            consume_token(_POINT);
            TSymtable* fields = def ? def->get_symtable(gs_record) : nullptr;
            if (!fields) {
                emit_message(msgid::parser_e_illegalqualifier);
                return false;
            }
            auto* field = token == _ID ? static_cast<tsym*>(fields->find(pattern)) : nullptr;
            if (!field || field->typ != fieldvarsym) {
                emit_message1(msgid::sym_e_unknownrecordfield, original_pattern);
                return false;
            }
            list.add_sym(sl_subscript, field);
            def = static_cast<tfieldvarsym*>(field)->vardef;
            continue;
        }
        // The path ends properly at a semicolon or at an identifier, since clause words such as
        // `write` and `stored` arrive as identifiers.
        if (token == _SEMICOLON || token == _ID) return true;
        emit_message(msgid::parser_e_illegalsymbolforproperty);
        return false;
    }
}

/// `[a, b: type; var c: type]`: parameters of the read definition, copies in the write one.
void parse_property_index_list(tproperty_reader& r) {
    if (current_symbol_visibility.contains(sp_published) &&
        !current_settings.mode_switches.contains(m_delphi))
        emit_message(msgid::parser_e_thiskindofproperty);
    // The parameter table of the read definition is on the stack while the list is read; the
    // matching pop is below, so the loop must not be left early.
    symtable_stack->push(r.readdef->parast);
    ++self_type_reference_level;
    int count = 0;
    do {
        tvarspez spez = vs_value;
        if (try_consume_token(_VAR))
            spez = vs_var;
        else if (try_consume_token(_CONST))
            spez = vs_const;
        else if (current_settings.mode_switches.contains(m_out) && try_consume_token(_OUT))
            spez = vs_out;
        std::vector<tparavarsym*> names;
        do {
            if (token != _ID) consume_token(_ID);
            auto* para = new tparavarsym(original_pattern, r.next_paranr, spez, error_def, {});
            r.next_paranr = static_cast<uint16_t>(r.next_paranr + 10);
            r.readdef->parast->insert(para);
            names.push_back(para);
            consume_token(_ID);
            ++count;
        } while (try_consume_token(_COMMA));
        // A parameter without a type is an untyped one.
        tdef* def = predef_formal;
        if (try_consume_token(_COLON)) {
            if (try_consume_token(_ARRAY)) {
                consume_token(_OF);
                tdef* element = error_def;
                parse_simple_type(element, false);
                // An open array is described by the empty range 0 to -1, as its real length is
                // known only at the call.
                auto* open = new tarraydef(0, -1, predef_longint);
                open->set_element_def(element);
                def = open;
            } else {
                parse_simple_type(def, false);
            }
        }
        for (tparavarsym* para : names) {
            para->set_vardef(def);
            // The copy for the write accessor keeps the name, number and type of the parameter but
            // is passed by value.
            r.add_parameter(r.writedef, para->real_name(), para->paranr, vs_value, def);
        }
    } while (try_consume_token(_SEMICOLON));
    // These parameters were inserted into the table directly and not through `add_parameter`, so
    // the list used for matching has to be brought up to date here.
    r.readdef->rebuild_para_list();
    --self_type_reference_level;
    symtable_stack->pop(r.readdef->parast);
    consume_token(_RECKKLAMMER);
    if (count > 0) r.prop->propoptions.include(ppo_hasparameters);
}

/// `index n`: an ordinal constant that becomes the hidden `$index` parameter.
void parse_property_index_value(tproperty_reader& r) {
    consume_token(_INDEX);
    std::unique_ptr<tnode> held(parse_value_expression(true));
    if (held->nodetype == ordconstn && is_ordinal_type(held->resultdef) &&
        !is_64bit_integer_type(held->resultdef)) {
        // Integer constants are brought to one fixed type, so the accessor's index parameter is
        // compared with that and not with whatever type the constant happened to get. Enumeration
        // and other ordinal values keep their own type.
        if (is_integer_type(held->resultdef))
            change_held_tree(held, [](tnode*& n) { insert_type_conversion(n, predef_longint); });
        // The conversion may have replaced the node, so its kind is tested again before it is read
        // as a constant.
        r.prop->index = held->nodetype == ordconstn
                            ? static_cast<int32_t>(static_cast<tordconstnode*>(held.get())->value)
                            : 0;
    } else {
        emit_message(msgid::parser_e_thevalueforaproperty);
        r.prop->index = 0;
    }
    r.prop->indexdef = held->resultdef;
    r.prop->propoptions.include(ppo_indexed);
    // The index takes its number after the listed parameters and before `$value`. The stored
    // function receives it too, so it is added to all three definitions.
    const uint16_t nr = r.next_paranr;
    r.next_paranr = static_cast<uint16_t>(r.next_paranr + 10);
    for (tprocvardef* pd : {r.readdef, r.writedef, r.storeddef})
        r.add_parameter(pd, "$index", nr, vs_value, r.prop->indexdef);
}

/// A property named again without a type takes over its ancestor's property.
void inherit_property(tproperty_reader& r) {
    tsym* found = nullptr;
    if (r.objdef && r.objdef->childof)
        found = lookup_symbol_in_class(r.objdef->childof, r.prop->name());
    // Type, index, default and options are taken over from the ancestor, but not its access paths.
    // The link in `overriddenpropsym` also tells `parse_property_stored` to leave the inherited
    // stored option as it is.
    if (found && found->typ == propertysym && !r.is_dispinterface()) {
        auto* over = static_cast<tpropertysym*>(found);
        r.prop->overriddenpropsym = over;
        r.prop->indexdef = over->indexdef;
        r.prop->propdef = over->propdef;
        r.prop->index = over->index;
        r.prop->default_ = over->default_;
        r.prop->propoptions = over->propoptions;
    } else {
        emit_message(msgid::parser_e_nopropertyfoundtooverride);
        r.prop->propdef = error_def;
    }
}

/// `read` or `write` (given by `which`) with its access path, checked against the property.
void parse_property_accessor(tproperty_reader& r, tpropaccesslisttypes which) {
    tpropaccesslist& list = *r.prop->propaccesslist[which];
    list.clear();
    tdef* def = nullptr;
    if (!parse_property_access_path(r.objdef, list, def)) return;
    tsym* sym = list.first->sym;
    // A field is read or written directly, without a conversion, so its type must equal the
    // property's type, and it cannot serve a property with index parameters.
    if (sym->typ == fieldvarsym) {
        if (types_compare_with_operators(def, r.prop->propdef, nothingn) < te_equal)
            report_incompatible_types(def, r.prop->propdef);
        if (r.prop->propoptions.contains(ppo_hasparameters))
            emit_message(msgid::parser_e_illegalsymbolforproperty);
        return;
    }
    if (sym->typ != procsym) {
        emit_message(msgid::parser_e_illegalsymbolforproperty);
        return;
    }
    auto* procsym_ = static_cast<tprocsym*>(sym);
    tprocdef* match = nullptr;
    if (which == palt_read) {
        // The definition is completed only now, when all its parameters and its result type are
        // known; the match then picks the fitting overload of the named method.
        r.readdef->returndef = r.prop->propdef;
        complete_calling_convention(r.readdef);
        match = procsym_->find_procdef_by_params(
            r.readdef->paras.get(), r.prop->propdef,
            tcompare_paras_options{cpo_allowdefaults, cpo_ignorehidden});
    } else {
        // The new value is the last parameter of a write accessor. For `Items[i: integer]: string`
        // the definition reads `(i: integer; $value: string)`, which fits `procedure SetItem(i:
        // integer; s: string)`. It is matched with no result type.
        r.add_parameter(r.writedef, "$value", r.next_paranr, vs_value, r.prop->propdef);
        r.writedef->returndef = predef_void;
        complete_calling_convention(r.writedef);
        match = procsym_->find_procdef_by_params(r.writedef->paras.get(), nullptr,
                                                 tcompare_paras_options{cpo_allowdefaults});
    }
    if (match)
        list.procdef = match;
    else
        emit_message(msgid::parser_e_illegalsymbolforproperty);
}

/// `stored` with a boolean field, a boolean function, `true` or `false`.
void parse_property_stored(tproperty_reader& r) {
    // A new property counts as stored unless told otherwise, while an overriding one keeps the
    // option copied from its ancestor.
    if (!r.prop->overriddenpropsym) r.prop->propoptions.include(ppo_stored);
    if (!token_present(_STORED)) return;
    consume_token(_STORED);
    r.prop->propoptions.include(ppo_stored);
    tpropaccesslist& list = *r.prop->propaccesslist[palt_stored];
    list.clear();
    // The word `default` also arrives as an identifier; it belongs to the next clause and is not
    // looked up as a member.
    if (token == _ID && id_token != _DEFAULT) {
        tdef* def = nullptr;
        if (!parse_property_access_path(r.objdef, list, def)) return;
        tsym* sym = list.first->sym;
        if (sym->typ == fieldvarsym) {
            if (!is_boolean_type(def) || r.prop->propoptions.contains(ppo_hasparameters))
                emit_message(msgid::parser_e_thetypeofthestorage);
        } else if (sym->typ == procsym) {
            complete_calling_convention(r.storeddef);
            tprocdef* match = static_cast<tprocsym*>(sym)->find_procdef_by_params(
                r.storeddef->paras.get(), predef_boolean,
                tcompare_paras_options{cpo_allowdefaults, cpo_ignorehidden});
            if (match)
                list.procdef = match;
            else
                emit_message(msgid::parser_e_thissymbolisntallowed);
        } else {
            emit_message(msgid::parser_e_illegalsymbolforproperty);
        }
    } else if (try_consume_token(_TRUE)) {
        // A `default` clause after `stored true` can still set a value, because
        // `parse_property_default` runs later.
        r.prop->default_ = no_default_value;
    } else if (try_consume_token(_FALSE)) {
        r.prop->propoptions.exclude(ppo_stored);
    }
}

// Arrays, strings and properties with index parameters are among those that get no default. 64-bit
// integers are admitted by type here, and `default_value_bits` then checks whether the value
// itself fits.
bool default_value_allowed(tpropertysym* prop) {
    tdef* def = prop->propdef;
    const bool kind_ok = is_ordinal_type(def) || is_64bit_integer_type(def) ||
                         is_class_type(def) || is_single_type(def) || def->typ == pointerdef ||
                         def->typ == classrefdef || is_small_set_type(def);
    const bool indexed_array =
        def->typ == arraydef && prop->propoptions.contains(ppo_indexed);
    return kind_ok && !indexed_array && !prop->propoptions.contains(ppo_hasparameters);
}

/// The 32 bits stored for a default value; false (with 3132 or the range message) when the
/// value does not give them.
bool default_value_bits(tnode* n, tpropertysym* prop, int32_t& bits) {
    if (n->nodetype == ordconstn) {
        const int64_t v = static_cast<tordconstnode*>(n)->value;
        // The RTTI keeps 32 bits and the marker value means "no default": a value that does
        // not survive the cut would silently become another default.
        const bool fits = v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX) &&
                          static_cast<int32_t>(static_cast<uint32_t>(v)) != no_default_value;
        // Signed and unsigned 32-bit values both pass: 4294967295 is kept as -1. 4294967296 is too
        // large, and both 2147483648 and -2147483648 are refused because their bits equal the
        // marker.
        if (!fits) {
            emit_message2(msgid::parser_e_defaultvaluedoesnotfit, int64_to_string(v),
                          prop->real_name());
            return false;
        }
        bits = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    if (n->nodetype == realconstn) {
        // The value is narrowed to a single and its bit pattern is kept, not a rounded integer:
        // 1.0 is stored as 0x3F800000.
        const float f = static_cast<float>(static_cast<trealconstnode*>(n)->value_real);
        std::memcpy(&bits, &f, sizeof bits);
        return true;
    }
    if (n->nodetype == niln) {
        bits = 0;
        return true;
    }
    if (n->nodetype == setconstn) {
        auto* s = static_cast<tsetconstnode*>(n);
        uint32_t word = 0;
        // The first four bytes of the set are joined with the first one lowest, whatever the byte
        // order of the host: the bytes 1, 2, 0, 0 give 0x00000201. A node without a set gives 0,
        // the empty set.
        if (s->value_set)
            for (std::size_t i = 0; i < 4; ++i)
                word |= uint32_t{(*s->value_set)[i]} << (8 * i);
        bits = static_cast<int32_t>(word);
        return true;
    }
    emit_message(msgid::parser_e_thedefaultvalueofa);
    return false;
}

/// `default value` or `nodefault`.
void parse_property_default(tproperty_reader& r) {
    if (token_present(_DEFAULT)) {
        consume_token(_DEFAULT);
        if (!default_value_allowed(r.prop)) {
            emit_message(msgid::parser_e_propertycanthaveadefault);
            // The value is still parsed and thrown away, so that parsing goes on behind it.
            delete parse_value_expression(true);
            return;
        }
        std::unique_ptr<tnode> held(parse_value_expression(true));
        tdef* def = r.prop->propdef;
        // A bracketed list is first an array constructor and has to become a set before it can be
        // converted to the set type of the property.
        change_held_tree(held, [def](tnode*& n) {
            if (def->typ == setdef && n->nodetype == arrayconstructorn) arrayconstructor_to_set(n);
            insert_type_conversion(n, def);
        });
        int32_t bits = 0;
        // When the value is refused, `default_` keeps what it had, which for an overriding
        // property is the inherited default.
        if (default_value_bits(held.get(), r.prop, bits)) r.prop->default_ = bits;
    } else if (token_present(_NODEFAULT)) {
        consume_token(_NODEFAULT);
        r.prop->default_ = no_default_value;
    }
}

/// `implements name`: the implemented interface reached through the read field.
void parse_property_implements(tproperty_reader& r) {
    consume_token(_IMPLEMENTS);
    // The name is saved before the token is consumed, since reading on replaces `pattern`.
    const std::string name = pattern;
    consume_token(_ID);
    tdef* def = r.prop->propdef;
    if (!is_interface_type(def)) {
        emit_comment(level_error, "Implements property must have interface type");
        return;
    }
    // `pattern` holds the name in upper case, so the type's name is raised to match. A mismatch is
    // only reported, and the search below goes on with the written name.
    if (upper_string(def->type_name()) != name)
        emit_comment(level_error, "Implements-property must implement interface of correct type");
    TImplementedInterface* found = nullptr;
    if (r.objdef && r.objdef->implemented_interfaces)
        for (int32_t i = 0; i < r.objdef->implemented_interfaces->count(); ++i) {
            auto* ii = static_cast<TImplementedInterface*>(r.objdef->implemented_interfaces->get(i));
            if (ii->intfdef && ii->intfdef->objname == name) found = ii;
        }
    if (!found) {
        emit_comment(level_error, "Implements-property used on unimplemented interface");
        return;
    }
    found->implements_kind = etFieldValue;
    // The `read` clause must have been parsed already, as the offset of the interface field is
    // taken from the first step of its path.
    tpropaccessnode* step = r.prop->propaccesslist[palt_read]->first;
    if (step && step->sym && step->sym->typ == fieldvarsym)
        found->implements_offset = static_cast<tfieldvarsym*>(step->sym)->fieldoffset;
    r.prop->propoptions.include(ppo_implements);
}

} // namespace

// The flag is saved and restored instead of simply cleared, because variable types can nest, as
// with a record type whose fields are read through here again. The result is never nil, so callers
// may use it without a test.
tdef* parse_variable_type(bool read_procvar_directives) {
    tdef* def = error_def;
    const bool saved = in_variable_type;
    in_variable_type = true;
    parse_type(def, read_procvar_directives);
    in_variable_type = saved;
    return def ? def : error_def;
}

void parse_variable_declarations(tvar_dec_options options) {
    const tsymoptions saved_visibility = current_symbol_visibility;
    current_symbol_visibility = tsymoptions{sp_public};
    // Identifiers after the colon are read as types, so the block type is switched for the whole
    // section. The list ends at the first token that is no identifier, such as the keyword of the
    // next section.
    const tblock_type saved_block = block_type;
    block_type = bt_type;
    check_list_start();
    while (token == _ID)
        parse_variable_group(options);
    block_type = saved_block;
    current_symbol_visibility = saved_visibility;
}

void parse_record_fields(tvar_dec_options options) {
    // The table being filled must be on top of the stack; for a variant this is the temporary
    // union table.
    auto* table = static_cast<tabstractrecordsymtable*>(symtable_stack->top());
    const tsymoptions saved_visibility = current_symbol_visibility;
    // Plain record fields are always public, while fields of an object keep the visibility of the
    // section they stand in.
    if (!options.contains(vd_object)) current_symbol_visibility = tsymoptions{sp_public};
    const tblock_type saved_block = block_type;
    block_type = bt_type;
    check_list_start();
    while (token == _ID)
        if (!parse_field_group(options, table)) break;
    // A variant part can only come after the fixed fields, as it is laid out behind them, and it
    // ends the list.
    if (options.contains(vd_record) && try_consume_token(_CASE)) parse_variant_part(table);
    block_type = saved_block;
    current_symbol_visibility = saved_visibility;
}

tpropertysym* parse_property_declaration(tobjectdef* objdef) {
    // The temporary definitions collect the signatures that the accessors must have. The clauses
    // are read in a fixed order that the steps rely on: index parameters and type before `read`
    // and `write`, and `read` before `implements`.
    tproperty_reader r{objdef};
    r.readdef = new tprocvardef(2);
    r.writedef = new tprocvardef(2);
    r.storeddef = new tprocvardef(2);
    // Accessors of a class are methods, so the definitions must be method pointers for the hidden
    // self parameter to be taken into account.
    if (objdef)
        for (tprocvardef* pd : {r.readdef, r.writedef, r.storeddef})
            pd->procoptions.include(po_methodpointer);
    r.storeddef->returndef = predef_boolean;
    // Both exits run this. The property keeps links to the accessors that were found, not to these
    // temporary definitions.
    auto free_temporaries = [&r] {
        tstoreddef::free_instance(r.readdef);
        tstoreddef::free_instance(r.writedef);
    };
    // Without a name there is nothing to declare; the error is reported and nil is returned, so
    // callers have to allow for that.
    if (token != _ID) {
        consume_token(_ID);
        consume_token(_SEMICOLON);
        free_temporaries();
        return nullptr;
    }
    r.prop = new tpropertysym(original_pattern);
    symtable_stack->top()->insert(r.prop);
    consume_token(_ID);

    if (try_consume_token(_LECKKLAMMER)) parse_property_index_list(r);
    // A property of a class may leave out its type only when it redeclares an inherited one. With
    // index parameters, or outside a class, the colon and type are required. An `index` clause is
    // accepted only in this branch.
    if (token == _COLON || r.prop->propoptions.contains(ppo_hasparameters) || !objdef) {
        consume_token(_COLON);
        tdef* def = error_def;
        parse_simple_type(def, false);
        r.prop->propdef = def ? def : error_def;
        if (token_present(_INDEX)) parse_property_index_value(r);
    } else {
        inherit_property(r);
    }
    if ((current_symbol_visibility.contains(sp_published) || r.is_dispinterface()) &&
        !r.prop->propdef->is_publishable())
        emit_message(msgid::parser_e_thiskindofproperty);

    // A dispatch interface has no accessors, so only the access word and the dispatch id are read.
    // The id is checked to be an ordinal constant and then dropped.
    if (r.is_dispinterface()) {
        if (token_present(_READONLY))
            consume_token(_READONLY);
        else if (token_present(_WRITEONLY))
            consume_token(_WRITEONLY);
        if (token_present(_DISPID)) {
            consume_token(_DISPID);
            std::unique_ptr<tnode> id(parse_value_expression(true));
            if (id->nodetype != ordconstn) emit_message(msgid::parser_e_dispatchidsmustbeordinal);
        }
    } else {
        if (token_present(_READ)) {
            consume_token(_READ);
            parse_property_accessor(r, palt_read);
        }
        if (token_present(_WRITE)) {
            consume_token(_WRITE);
            parse_property_accessor(r, palt_write);
        }
    }
    if (objdef && !r.is_dispinterface()) parse_property_stored(r);
    parse_property_default(r);
    if (token_present(_IMPLEMENTS)) parse_property_implements(r);
    free_temporaries();
    return r.prop;
}

} // namespace kqc
