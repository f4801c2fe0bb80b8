// Routine directives and calling conventions: the directive table with its handlers, directive
// lists after routine, method and procedure-type headings, the completion of a calling
// convention (default, C array checks, hidden parameters) and the assembler names of external,
// exported and public routines.
#include "parser/pdirect.h"

#include <memory>

#include "codegen/paramgr.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pdecvar.h"
#include "parser/pexpr.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

bool is_procdef(const tabstractprocdef* pd) {
    return pd->typ == procdef;
}

/// The routine definition a handler that needs one works on; internal error for a procedure
/// type, which the rows' places keep from reaching such a handler.
tprocdef* routine_of(tabstractprocdef* pd, int32_t nr) {
    // The cast is valid only after this test. pd_syscall accepts procedure types too, so it tests
    // for itself instead of calling this.
    if (!is_procdef(pd)) raise_internal_error(nr);
    return static_cast<tprocdef*>(pd);
}

// Only the innermost symbol table counts, so this holds while an object type's own members are
// being declared and stops holding once another table is pushed on top.
bool inside_object_declaration() {
    return symtable_stack->top()->table_type == ObjectSymtable;
}

/// A string or character constant expression (a library, alias, public or import name).
std::string parse_name_string() {
    std::string s;
    parse_string_constant(s);
    return s;
}

} // namespace

namespace {

/// Alias names become assembler symbols: checked first.
void add_alias(tprocdef* pd, const std::string& name) {
    pd->aliasnames->append(checked_assembler_name(name));
}

// ---------------------------------------------------------------------------------------------
// Handlers

void pd_abstract(tabstractprocdef* p) {
    // Directives take effect in source order, so the option must come from an earlier one:
    // `virtual; abstract` and `override; abstract` pass, while `abstract; virtual` is reported
    // here.
    tprocdef* pd = routine_of(p, 2003042615);
    if (!pd->procoptions.contains(po_virtualmethod))
        emit_message(msgid::parser_e_onlyvirtualmethods);
    // An abstract method gets no body, so nothing may go on waiting for one.
    pd->is_forward_decl = false;
}

void pd_alias(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    consume_token(_COLON);
    add_alias(pd, parse_name_string());
    // With this option set, set_routine_names adds no default C alias beside the one given here.
    pd->procoptions.include(po_has_public_name);
}

void pd_asmname(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    // The literal is read from `pattern` before the token is consumed, because consuming moves the
    // scanner on. A one-character literal arrives as a different token from a longer string, so
    // both kinds are accepted.
    if (token == _CSTRING || token == _CCHAR)
        add_alias(pd, target_info.c_prefix + pattern);
    consume_token(token == _CCHAR ? _CCHAR : _CSTRING);
    pd->is_forward_decl = false;
}

void pd_dispid(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    std::unique_ptr<tnode> node(parse_value_expression(true));
    // The node stays owned by `node`; `n` is a plain view that must not outlive this function.
    tnode* n = node.get();
    // The number goes into the 16-bit `extnumber`, so just the low 16 bits are kept: 65537 is
    // stored as 1. An expression that is not an integer constant is reported and leaves the field
    // as it was.
    if (n->nodetype == ordconstn && is_integer_type(n->resultdef))
        pd->extnumber = static_cast<uint16_t>(static_cast<tordconstnode*>(n)->value & 0xFFFF);
    else
        emit_message(msgid::parser_e_dispatchidsmustbeordinal);
}

void pd_virtual(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    // Serves both the `virtual` and the `dynamic` row. The option itself comes from the row; this
    // adds the one check that depends on the kind of type the constructor belongs to.
    if (pd->proctypeoption == potype_constructor && pd->_class && is_object_type(pd->_class))
        emit_message(msgid::parser_e_virtualconstructors);
}

void pd_export(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    if (pd->_class) emit_message(msgid::parser_e_methodscantbeexported);
    // A parameter table above level 2 belongs to a routine nested in another one, which cannot be
    // exported. pd_external and pd_interrupt use the same limit.
    if (pd->parast->level > 2) emit_message(msgid::parser_e_exportdeclaredfunctions);
}

/// The library an external routine comes from, with the target's prefix and extension.
std::string shared_library_name(std::string name) {
    // The extension is completed before the prefix. With prefix "lib" and extension ".so", "m"
    // becomes "m.so" and then "libm.so", "libm" becomes "libm.so", and "libm.so" stays as it is. A
    // name that already has some extension gets no second one.
    if (extract_file_ext(name).empty()) name += target_info.shared_lib_ext;
    const std::string& prefix = target_info.shared_lib_prefix;
    // An empty prefix compares equal to the empty start of the name, so targets without a prefix
    // leave the name alone. A name shorter than the prefix compares unequal and gets it.
    if (name.compare(0, prefix.size(), prefix) != 0) name = prefix + name;
    return name;
}

void read_import_name(tprocdef* pd) {
    const std::string name = parse_name_string();
    // After an empty name `import_name` stays unset, and pd_external can then still fall back on
    // the routine's own name if a library was given.
    if (name.empty())
        emit_message(msgid::parser_e_animportnameisrequired);
    else
        pd->import_name = checked_assembler_name(name);
    pd->procoptions.include(po_has_importname);
}

void pd_external(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    // The implementation lies outside the program, so no later body is expected.
    pd->is_forward_decl = false;
    if (pd->parast->level > 2) emit_message(msgid::parser_e_cantdeclarelocalprocedure);
    // Tells the written forms apart. `external;` records no import data and leaves the name to
    // external_routine_name; `external name 'x'` goes to the last branch; anything else has to
    // start with a library name, optionally followed by `name` or `index`.
    if (token != _SEMICOLON && !token_present(_NAME)) {
        const std::string library = parse_name_string();
        pd->import_dll = shared_library_name(library);
        pd->procoptions.include(po_has_importdll);
        if (try_consume_token(_NAME)) {
            read_import_name(pd);
        } else if (try_consume_token(_INDEX)) {
            pd->import_nr = static_cast<uint16_t>(parse_integer_constant());
        }
        // Import number 0 counts as no number, so `external 'm'` and `external 'm' index 0` both
        // import under the routine's own name. After this step a routine with a library has a name
        // or a nonzero number, which external_routine_name relies on.
        if (!pd->import_name && pd->import_nr == 0) {
            pd->import_name = pd->procsym->real_name();
            pd->procoptions.include(po_has_importname);
        }
    } else if (try_consume_token(_NAME)) {
        read_import_name(pd);
    }
}

void pd_far(tabstractprocdef*) {
    emit_message1(msgid::parser_w_proceduretypeignored, "FAR");
}
void pd_near(tabstractprocdef*) {
    emit_message1(msgid::parser_w_proceduretypeignored, "NEAR");
}

void pd_forward(tabstractprocdef* p) {
    // Marks the heading as waiting for its body. Handlers such as pd_external, pd_abstract and
    // pd_internproc clear the same flag because no body will follow.
    routine_of(p, 2003042615)->is_forward_decl = true;
}

void pd_inline(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    bool unsupported = false;
    // The parameters must already be in the table when the directive is read, as this walks them
    // to decide whether inlining is possible.
    TFPHashObjectList* syms = pd->parast->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i) {
        auto* sym = static_cast<tsym*>(syms->get(i));
        if (sym->typ != paravarsym) continue;
        tdef* def = static_cast<tparavarsym*>(sym)->vardef;
        // One unsuitable parameter is enough, but the loop runs on, so each of them gets its own
        // warning before the general one.
        if (def->typ == arraydef && (is_array_constructor_type(def) || is_variant_array_type(def))) {
            emit_message1(msgid::parser_w_notyetsupportedinside, "array of const");
            unsupported = true;
        }
    }
    // Only a parameter the inliner cannot take makes the routine an ordinary one.
    if (!unsupported) return;
    emit_message(msgid::parser_w_inliningdisabled);
    // parse_routine_directive adds the row's options before it calls the handler, so `po_inline`
    // is already set here and can be taken back. With the opposite order this exclusion would be
    // undone.
    pd->procoptions.exclude(po_inline);
}

void pd_internconst(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    consume_token(_COLON);
    // `extnumber` is a single field that pd_dispid and pd_internproc also write, so a later
    // directive of this group replaces the number of an earlier one.
    pd->extnumber = static_cast<uint16_t>(parse_integer_constant());
}

void pd_internproc(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    consume_token(_COLON);
    pd->extnumber = static_cast<uint16_t>(parse_integer_constant());
    // An internal routine is identified by its number and has no body to wait for.
    pd->is_forward_decl = false;
}

void pd_interrupt(tabstractprocdef* p) {
    if (p->parast->level > 2) emit_message(msgid::parser_e_interruptprocedure);
}

void pd_message(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    if (pd->_class && !is_class_type(pd->_class)) emit_message(msgid::parser_e_messagedirectiveis);
    // A message handler needs exactly one visible parameter, passed by `var`. Both facts are
    // gathered in one walk over the table and judged afterwards.
    int32_t visible = 0;
    bool first_is_var = false;
    TFPHashObjectList* syms = pd->parast->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i) {
        auto* sym = static_cast<tsym*>(syms->get(i));
        if (sym->typ != paravarsym) continue;
        auto* para = static_cast<tparavarsym*>(sym);
        // Parameter numbers below 10 belong to hidden parameters and are not counted; the first
        // visible one has number 10. For `(var m)` this gives one visible parameter with
        // `first_is_var` true, while `(var m; n)` gives two and is reported.
        if (para->paranr < 10) continue;
        ++visible;
        if (para->paranr == 10) first_is_var = para->varspez == vs_var;
    }
    if (!first_is_var) emit_message(msgid::parser_e_messagehandlerscan);
    if (visible != 1) emit_message(msgid::parser_e_messagehandlerscan);
    std::unique_ptr<tnode> node(parse_value_expression(true));
    tnode* n = node.get();
    // The constant's type picks the dispatch form: a string sets `po_msgstr` and its text, an
    // integer sets `po_msgint` and its value. Any other expression sets neither option.
    if (n->nodetype == stringconstn) {
        pd->procoptions.include(po_msgstr);
        pd->messageinf_str = static_cast<tstringconstnode*>(n)->value_str;
    } else if (n->nodetype == ordconstn && is_integer_type(n->resultdef)) {
        pd->procoptions.include(po_msgint);
        pd->messageinf_i = static_cast<int32_t>(static_cast<tordconstnode*>(n)->value);
    } else {
        emit_message(msgid::parser_e_illegalexpressionafter);
    }
}

void pd_overload(tabstractprocdef* p) {
    // The flag goes on the symbol, which stands for the name, while the row's `po_overload` marks
    // this one routine.
    routine_of(p, 2003042615)->procsym->symoptions.include(sp_has_overloaded);
}

void pd_override(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    // parse_routine_directive does not bring a plain routine here: the row allows `pd_object`, and
    // refused_for_routine turns such rows down when `_class` is nil. The test on `_class` just
    // guards the call after it.
    if (pd->_class && !is_class_or_interface_type(pd->_class))
        emit_message(msgid::parser_e_overridecantbeused);
}

void pd_public(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    // A bare `public` leaves `po_has_public_name` clear, so set_routine_names can later add the C
    // name if the convention calls for one. With `public name 'x'` the given alias takes its
    // place.
    if (try_consume_token(_NAME)) {
        add_alias(pd, parse_name_string());
        pd->procoptions.include(po_has_public_name);
    }
}

void pd_reintroduce(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    if (pd->_class && !is_class_or_interface_type(pd->_class))
        emit_message(msgid::parser_e_reintroducecantbeused);
}

void pd_static(tabstractprocdef* p) {
    tprocdef* pd = routine_of(p, 2003042615);
    // Both the symbol and the routine are marked, so the method can be recognised as static from
    // either side.
    pd->procsym->symoptions.include(sp_static);
    pd->procoptions.include(po_staticmethod);
}

void pd_syscall(tabstractprocdef* p) {
    // A procedure type names no system call to make on these targets: it keeps only the
    // convention the row gave it.
    if (is_procdef(p)) static_cast<tprocdef*>(p)->is_forward_decl = false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The table

namespace {

// Short names for the rows' places. Some do more than name a context: `obj` makes a row
// method-only, `notobj` bars it inside an object declaration, `notobjintf` bars it for interface
// methods, and a row without `dispintf` is refused for dispinterface methods. refused_for_routine
// and parse_routine_directive apply these.
constexpr tpdflag body = pd_body, impl = pd_implemen, intf = pd_interface, obj = pd_object,
                  procvar = pd_procvar, notobj = pd_notobject, notobjintf = pd_notobjintf,
                  dispintf = pd_dispinterface;

} // namespace

// clang-format off
const std::array<proc_dir_rec, routine_directive_count> routine_directive_table =
    std::to_array<proc_dir_rec>({
    // token, allowed in, handler, convention, options added,
    //   excluded conventions, excluded kinds, excluded options
    {_ABSTRACT, {intf, obj, notobjintf}, pd_abstract, pocall_none, {po_abstractmethod},
     {pocall_internproc}, {}, {po_interrupt, po_exports, po_external, po_inline}},
    {_ALIAS, {body, impl, notobjintf}, pd_alias, pocall_none, {},
     {}, {}, {po_external, po_inline}},
    {_ASMNAME, {impl, intf, notobjintf}, pd_asmname, pocall_cdecl, {po_external},
     {pocall_internproc}, {}, {po_external, po_inline}},
    {_ASSEMBLER, {body, impl, intf, notobjintf}, nullptr, pocall_none, {po_assembler},
     {}, {}, {po_external}},
    {_C, {body, impl, intf, procvar}, nullptr, pocall_cdecl, {},
     {}, {potype_constructor, potype_destructor}, {po_assembler, po_external}},
    {_CDECL, {body, impl, intf, procvar}, nullptr, pocall_cdecl, {},
     {}, {potype_constructor, potype_destructor}, {po_assembler, po_external}},
    {_DISPID, {dispintf}, pd_dispid, pocall_none, {},
     {pocall_internproc}, {potype_constructor, potype_destructor, potype_operator},
     {po_interrupt, po_external, po_inline}},
    {_DYNAMIC, {intf, obj, notobjintf}, pd_virtual, pocall_none, {po_virtualmethod},
     {pocall_internproc}, {},
     {po_overridingmethod, po_interrupt, po_exports, po_external, po_inline}},
    {_EXPORT, {body, impl, intf, notobjintf}, pd_export, pocall_none, {po_exports, po_global},
     {pocall_internproc}, {potype_constructor, potype_destructor},
     {po_interrupt, po_external, po_inline}},
    {_EXTERNAL, {impl, intf, notobj, notobjintf}, pd_external, pocall_none, {po_external},
     {pocall_internproc, pocall_syscall}, {potype_constructor, potype_destructor},
     {po_interrupt, po_assembler, po_exports, po_public, po_inline}},
    {_FAR, {body, impl, intf, procvar, notobj, notobjintf}, pd_far, pocall_none, {},
     {pocall_internproc}, {}, {po_inline}},
    {_FAR16, {body, impl, intf, procvar, notobj}, nullptr, pocall_far16, {},
     {}, {}, {po_external}},
    {_FORWARD, {impl, notobj, notobjintf}, pd_forward, pocall_none, {},
     {pocall_internproc}, {}, {po_external, po_inline}},
    {_OLDZVKCALL, {body, impl, intf, procvar}, nullptr, pocall_oldzvkcall, {},
     {}, {}, {}},
    {_INLINE, {body, impl, intf, notobjintf}, pd_inline, pocall_none, {po_inline},
     {}, {potype_constructor, potype_destructor},
     {po_virtualmethod, po_interrupt, po_exports, po_external}},
    {_INTERNCONST, {body, intf, notobj, notobjintf}, pd_internconst, pocall_none,
     {po_internconst}, {}, {potype_operator}, {}},
    {_INTERNPROC, {intf, notobj, notobjintf}, pd_internproc, pocall_internproc, {},
     {}, {potype_constructor, potype_destructor, potype_operator},
     {po_virtualmethod, po_interrupt, po_iocheck, po_assembler, po_exports, po_external}},
    {_INTERRUPT, {body, impl, notobj, notobjintf}, pd_interrupt, pocall_oldzvkcall,
     {po_interrupt},
     {pocall_cdecl, pocall_cppdecl, pocall_far16, pocall_oldzvkcall, pocall_internproc,
      pocall_pascal, pocall_stdcall},
     {potype_constructor, potype_destructor, potype_operator}, {po_external, po_inline}},
    {_IOCHECK, {body, impl, notobjintf}, nullptr, pocall_none, {po_iocheck},
     {pocall_internproc}, {}, {po_external}},
    {_LOCAL, {body, impl}, nullptr, pocall_none, {po_kylixlocal},
     {pocall_far16, pocall_internproc}, {}, {po_exports, po_external}},
    {_MESSAGE, {intf, obj, notobjintf}, pd_message, pocall_none, {},
     {pocall_internproc}, {potype_constructor, potype_destructor, potype_operator},
     {po_interrupt, po_external, po_inline}},
    {_MWPASCAL, {body, impl, intf, procvar}, nullptr, pocall_mwpascal, {},
     {}, {}, {}},
    {_NEAR, {body, impl, procvar, notobjintf}, pd_near, pocall_none, {},
     {pocall_internproc}, {}, {}},
    {_NOSTACKFRAME, {body, impl, procvar, notobjintf}, nullptr, pocall_none, {po_nostackframe},
     {pocall_internproc}, {}, {}},
    {_OVERLOAD, {body, impl, intf}, pd_overload, pocall_none, {po_overload},
     {pocall_internproc}, {}, {}},
    {_OVERRIDE, {intf, obj, notobjintf}, pd_override, pocall_none,
     {po_virtualmethod, po_overridingmethod}, {pocall_internproc}, {},
     {po_virtualmethod, po_interrupt, po_exports, po_external, po_inline}},
    {_PASCAL, {body, impl, intf, procvar}, nullptr, pocall_pascal, {},
     {}, {potype_constructor, potype_destructor}, {po_external}},
    {_PUBLIC, {body, impl, intf, notobj, notobjintf}, pd_public, pocall_none,
     {po_public, po_global}, {pocall_internproc}, {}, {po_external, po_inline}},
    {_REGISTER, {body, impl, intf, procvar}, nullptr, pocall_register, {},
     {}, {potype_constructor, potype_destructor}, {po_external}},
    {_REINTRODUCE, {intf, obj, notobjintf}, pd_reintroduce, pocall_none, {po_reintroduce},
     {pocall_internproc}, {},
     {po_overridingmethod, po_interrupt, po_exports, po_external, po_inline}},
    {_SAFECALL, {body, impl, intf, procvar}, nullptr, pocall_safecall, {},
     {}, {potype_constructor, potype_destructor}, {po_external}},
    {_SOFTFLOAT, {body, impl, intf, procvar}, nullptr, pocall_softfloat, {},
     {}, {potype_constructor, potype_destructor}, {}},
    {_STATIC, {intf, obj, notobjintf}, pd_static, pocall_none, {po_staticmethod},
     {pocall_internproc}, {potype_constructor, potype_destructor},
     {po_interrupt, po_exports, po_external, po_inline}},
    {_STDCALL, {body, impl, intf, procvar}, nullptr, pocall_stdcall, {},
     {}, {potype_constructor, potype_destructor}, {po_external}},
    {_SYSCALL, {impl, intf, procvar}, pd_syscall, pocall_syscall, {},
     {}, {potype_constructor, potype_destructor},
     {po_interrupt, po_assembler, po_exports, po_external}},
    {_VIRTUAL, {intf, obj, notobjintf}, pd_virtual, pocall_none, {po_virtualmethod},
     {pocall_internproc}, {},
     {po_overridingmethod, po_interrupt, po_exports, po_external, po_inline}},
    {_CPPDECL, {body, impl, intf, procvar}, nullptr, pocall_cppdecl, {},
     {}, {potype_constructor, potype_destructor},
     {po_virtualmethod, po_assembler, po_external}},
    {_VARARGS, {impl, intf, procvar}, nullptr, pocall_none, {po_varargs},
     {pocall_far16, pocall_oldzvkcall, pocall_internproc, pocall_register, pocall_stdcall,
      pocall_mwpascal}, {}, {po_interrupt, po_assembler, po_inline}},
    {_COMPILERPROC, {body, impl, intf, notobjintf}, nullptr, pocall_none, {po_compilerproc},
     {}, {potype_constructor, potype_destructor}, {po_interrupt}},
});
// clang-format on

namespace {

/// The conventions this target's code generator implements.
constexpr tproccalloptions accepted_calling_conventions{pocall_cdecl, pocall_cppdecl,
                                                        pocall_internproc, pocall_stdcall,
                                                        pocall_softfloat};

/// Rows whose convention was found unaccepted select `pocall_stdcall` from then on.
std::array<bool, routine_directive_count> convention_replaced{};

/// The row of `t`; -1 when `t` is no directive.
int32_t directive_row(ttoken t) {
    // The index found also addresses `convention_replaced`, so both arrays must keep the same
    // length and order. Words that share a convention still have separate rows and separate flags.
    for (unsigned i = 0; i < routine_directive_count; ++i)
        if (routine_directive_table[i].token == t) return static_cast<int32_t>(i);
    return -1;
}

tproccalloption row_convention(int32_t row) {
    // Makes the warning about an unaccepted convention appear once per row. The first `pascal`
    // yields `pocall_pascal`, which apply_row_convention reports and replaces; the next one
    // already yields `pocall_stdcall` here and passes silently.
    return convention_replaced[row] ? pocall_stdcall : routine_directive_table[row].calling_convention;
}

std::string display_name(tproccalloption c) {
    return std::string(proccalloption_display_names[c]);
}

// Compares the row with what earlier directives left on the routine, before the row adds its own
// options. A row can therefore exclude an option it sets itself: `override` adds
// `po_virtualmethod` and also excludes it, so neither `virtual; override` nor a repeated
// `override` is accepted.
bool conflicts(const proc_dir_rec& rec, tabstractprocdef* pd) {
    if (rec.excluded_routine_kinds.contains(pd->proctypeoption)) return true;
    if (rec.excluded_calling_conventions.contains(pd->proccalloption)) return true;
    return !(rec.excluded_options * pd->procoptions).empty();
}

/// A row that does not fit this routine (method-only rows on plain routines and the like).
bool refused_for_routine(const proc_dir_rec& rec, tabstractprocdef* p) {
    // Procedure types have no owning class to check; their rows are filtered by `pd_procvar` in
    // parse_routine_directive.
    if (!is_procdef(p)) return false;
    tobjectdef* objdef = static_cast<tprocdef*>(p)->_class;
    // A row that lists `pd_object` is for methods, so a routine without a class refuses it even
    // when the row also lists the interface section.
    if (rec.allowed_in.contains(pd_object) && !objdef) return true;
    if (objdef && rec.allowed_in.contains(pd_notobjintf) && is_interface_type(objdef)) return true;
    if (objdef && !rec.allowed_in.contains(pd_dispinterface) && is_dispinterface_type(objdef))
        return true;
    return false;
}

void apply_row_convention(int32_t row, tabstractprocdef* pd) {
    tproccalloption conv = row_convention(row);
    // The flag is still the one from an earlier directive at this point, so a second convention on
    // the same heading warns and then wins: after `cdecl; stdcall` the routine uses stdcall.
    if (pd->procoptions.contains(po_hascallingconvention))
        emit_message2(msgid::parser_w_overridingcallingconvention, display_name(pd->proccalloption),
                      display_name(conv));
    if (!accepted_calling_conventions.contains(conv)) {
        emit_message1(msgid::parser_w_callingconventiondirective, display_name(conv));
        convention_replaced[row] = true;
        conv = pocall_stdcall;
    }
    pd->proccalloption = conv;
    // Tells complete_calling_convention that the convention was chosen explicitly and must not be
    // replaced by the default.
    pd->procoptions.include(po_hascallingconvention);
}

/// An array parameter of a C routine is passed by reference; an array of const must be last.
void check_c_array_parameters(tabstractprocdef* pd) {
    TFPHashObjectList* syms = pd->parast->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i) {
        auto* sym = static_cast<tsym*>(syms->get(i));
        if (sym->typ != paravarsym) continue;
        auto* para = static_cast<tparavarsym*>(sym);
        if (para->vardef->typ != arraydef) continue;
        // Open argument lists have their own passing rules, and a `var` array is by reference
        // already. For other array parameters the hint points out that C passes them by reference.
        if (!is_variant_array_type(para->vardef) && !is_array_of_const_type(para->vardef) &&
            para->varspez != vs_var)
            emit_message(msgid::parser_h_carraysarepassedby);
        if (!is_array_of_const_type(para->vardef)) continue;
        // High parameters may follow an `array of const`, since they are hidden companions and not
        // written arguments. In `(f; args: array of const; n)` the parameter `n` triggers the
        // error, and the break keeps it to one report per array.
        for (int32_t j = i + 1; j < syms->count(); ++j) {
            auto* next = static_cast<tsym*>(syms->get(j));
            if (next->typ != paravarsym) continue;
            if (!static_cast<tparavarsym*>(next)->varoptions.contains(vo_is_high_para)) {
                emit_message(msgid::parser_e_carrayofconstmustbe);
                break;
            }
        }
    }
}

void run_hidden_parameter_steps(tabstractprocdef* pd) {
    // The steps add symbols to the table they walk: walk a copy of the visible ones.
    std::vector<tsym*> paras;
    // `syms` points at the live table and is used again below, where the symbols added in between
    // have to be seen.
    TFPHashObjectList* syms = pd->parast->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i)
        paras.push_back(static_cast<tsym*>(syms->get(i)));
    for (tsym* sym : paras)
        prepare_value_parameter(sym, pd);
    // Self and the result are inserted before the marking loop, so that loop covers them as well;
    // its bound is read afresh from the grown table.
    insert_self_and_vmt_parameters(pd);
    insert_result_parameter(pd);
    for (int32_t i = 0; i < syms->count(); ++i)
        mark_register_parameter(static_cast<tsym*>(syms->get(i)), pd);
    // Added after the marking loop, so mark_register_parameter is not called for this parameter
    // here.
    insert_parentfp_parameter(pd);
    // Has to come last: a parameter list built earlier would lack the symbols inserted above.
    pd->rebuild_para_list();
}

/// The C name of a routine: prefix, for a method its type's name and "_", then its own name.
std::string c_routine_name(tprocdef* pd) {
    // With prefix "_", routine `Run` gives "_Run" and method `Run` of `TJob` gives "_TJob_Run".
    // The spelling of the declaration is kept, as C names are case-sensitive.
    std::string name = target_info.c_prefix;
    if (pd->_class) name += pd->_class->objrealname + "_";
    return name + pd->procsym->real_name();
}

std::string c_prefixed_import_name(tprocdef* pd) {
    // Needs `import_name` to be set. external_routine_name has dealt with the nameless cases
    // before it calls this, given that pd_external records a number only together with a library.
    const std::string& name = *pd->import_name;
    if (pd->proccalloption == pocall_cdecl || pd->proccalloption == pocall_cppdecl)
        return target_info.c_prefix + name;
    return name;
}

} // namespace

void reset_directive_conventions() {
    // Forgets which rows were already reported, so the next use of an unaccepted convention warns
    // again.
    convention_replaced.fill(false);
}

bool is_routine_directive(bool procvar_context) {
    // Looks at the current word without consuming it, so it can be used to decide how to go on.
    // True means the word may start a directive here; parse_routine_directive can still turn it
    // down, for example because of a conflict.
    const int32_t row = directive_row(id_token);
    if (row < 0) return false;
    const proc_dir_rec& rec = routine_directive_table[row];
    if (procvar_context && !rec.allowed_in.contains(pd_procvar)) return false;
    // Inside an object declaration `public` opens a visibility section and must be left for the
    // member parser.
    if (rec.token == _PUBLIC && inside_object_declaration()) return false;
    return true;
}

bool parse_routine_directive(tabstractprocdef* pd, tpdflags& context) {
    const ttoken t = id_token;
    // The result tells whether the word was consumed. These hint words are left in place, so that
    // the caller can read them as hints on the declaration.
    if (in_mode(m_hintdirective) &&
        (t == _LIBRARY || t == _PLATFORM || t == _DEPRECATED || t == _UNIMPLEMENTED))
        return false;
    if (t == _C && !in_mode(m_mac)) return false;
    // Taken before the word is consumed, since the messages further down need it after the scanner
    // has moved on.
    const std::string name(t == _ID || t == _NOID ? "identifier" : token_rows[t].text);
    const int32_t row = directive_row(t);
    if (row < 0) {
        // In an object or after a procedure type, an unknown word may simply begin the next member
        // or field, so it is left without a warning. Elsewhere it was probably meant as a
        // directive.
        if (!context.contains(pd_object) && !context.contains(pd_procvar) && t != _PROPERTY)
            emit_message1(msgid::parser_w_unknownproceduredirective, pattern);
        return false;
    }
    const proc_dir_rec& rec = routine_directive_table[row];
    if (t == _STATIC && !current_settings.module_switches.contains(cs_static_keyword)) return false;
    // Covers `public`, `external`, `forward` and the other rows marked `pd_notobject`. The word
    // stays unread, which ends the directive list.
    if (rec.allowed_in.contains(pd_notobject) && inside_object_declaration()) return false;
    // Must precede every change to `pd`, because the test looks at the options and convention that
    // earlier directives set.
    if (conflicts(rec, pd)) {
        emit_message1(msgid::parser_e_proceduredirectivehas, name);
        return false;
    }
    if (rec.calling_convention != pocall_none) apply_row_convention(row, pd);
    if (refused_for_routine(rec, pd)) return false;
    consume_token(token);
    // From here on the word has been consumed, so a misplaced directive returns true after its
    // error and the list goes on. Its options are not added and its handler does not run.
    if (context.contains(pd_interface) && !rec.allowed_in.contains(pd_interface)) {
        emit_message1(msgid::parser_e_proceduredirective, name);
        return true;
    }
    if (context.contains(pd_implemen) && !rec.allowed_in.contains(pd_implemen)) {
        emit_message1(msgid::parser_e_proceduredirectivenot, name);
        return true;
    }
    if (context.contains(pd_procvar) && !rec.allowed_in.contains(pd_procvar)) {
        emit_message1(msgid::parser_e_proceduredirectivenotallowed, name);
        return true;
    }
    // `context` belongs to the caller, which can see from the missing `pd_body` that no body
    // follows. `external` and `forward` remove it, while `inline` and `cdecl` keep it.
    if (!rec.allowed_in.contains(pd_body)) context.exclude(pd_body);
    // Options go in before the handler runs, because a handler may take one back, as pd_inline
    // does.
    pd->procoptions += rec.options;
    if (rec.handler) rec.handler(pd);
    return true;
}

// directives = { directive [ ";" ] }   directive = word [ arguments ] | "[" word { "," word } "]"
void parse_routine_directives(tabstractprocdef* pd, tpdflags& context) {
    if (in_mode(m_mac) && current_settings.local_switches.contains(cs_externally_visible) &&
        is_procdef(pd)) {
        auto* routine = static_cast<tprocdef*>(pd);
        // Under this switch the routine is exported under its plain name without any directive.
        // Setting `po_has_public_name` keeps set_routine_names from adding a second, C-style
        // alias.
        add_alias(routine, routine->procsym->real_name());
        routine->procoptions += tprocoptions{po_public, po_has_public_name, po_global};
    }
    while (token == _LECKKLAMMER || token == _ID) {
        bool consumed = false;
        if (try_consume_token(_LECKKLAMMER)) {
            // Several words may share one pair of brackets, as in `[cdecl, public]`. The closing
            // bracket counts as progress even if a word inside was refused.
            do
                parse_routine_directive(pd, context);
            while (try_consume_token(_COMMA));
            consume_token(_RECKKLAMMER);
            consumed = true;
        } else {
            consumed = parse_routine_directive(pd, context);
        }
        if (!consumed) break;
        // In a type or const section an equals sign starts the value of a typed constant, so no
        // semicolon is demanded before it.
        if ((block_type == bt_type || block_type == bt_const) && token == _EQUAL) break;
        // The semicolon between two directives is optional: in `cdecl varargs;` the second word
        // follows at once and the loop goes straight on to it.
        if (is_routine_directive(pd->typ == procvardef)) continue;
        // A procedure type can also be closed by what surrounds it: an initial value, the closing
        // parenthesis of a list, or the `end` of a record. That token is left for the caller.
        if (context.contains(pd_procvar) &&
            (token == _EQUAL || token == _RKLAMMER || token == _END))
            break;
        consume_token(_SEMICOLON);
    }
}

void parse_procvar_directives(tsym* sym) {
    tdef* def = nullptr;
    switch (sym->typ) {
    case typesym:
        def = static_cast<ttypesym*>(sym)->typedef_;
        break;
    case localvarsym:
    case staticvarsym:
    case paravarsym:
    case fieldvarsym:
        def = static_cast<tabstractvarsym*>(sym)->vardef;
        break;
    // All remaining symbol kinds are listed instead of using a default, so a compiler that checks
    // enum switches can point out a newly added kind. They carry no procedure type to complete.
    case abstractsym:
    case procsym:
    case unitsym:
    case constsym:
    case enumsym:
    case errorsym:
    case syssym:
    case labelsym:
    case absolutevarsym:
    case propertysym:
    case macrosym:
        raise_internal_error(2003042617);
    }
    if (!def || def->typ != procvardef) raise_internal_error(2003042618);
    tpdflags context{pd_procvar};
    parse_routine_directives(static_cast<tabstractprocdef*>(def), context);
}

void parse_procvar_type_directives(tprocvardef* def) {
    // parse_procvar_directives takes a symbol, so a nameless type is wrapped in a temporary one.
    // The lines below remove each link to it before it is deleted.
    auto* sym = new ttypesym("unnamed", def);
    parse_procvar_directives(sym);
    // The symbol only carried the type through the directive reader.
    sym->typedef_ = nullptr;
    if (def->typesym == sym) def->typesym = nullptr;
    // The entry is set to nil and not removed, because `symid` is a position in this list and
    // removal would shift the symbols after it. The comparison makes sure the slot really holds
    // this symbol.
    if (current_module && sym->symid < current_module->sym_list.count() &&
        current_module->sym_list.get(sym->symid) == sym)
        current_module->sym_list.put(sym->symid, nullptr);
    delete sym;
}

void parse_method_directives(tprocdef* pd) {
    // The context is local, so the caller does not learn whether a directive removed a place from
    // it.
    tpdflags context{pd_object};
    parse_routine_directives(pd, context);
}

void complete_calling_convention(tabstractprocdef* pd) {
    // Without an explicit directive the current default applies. An explicit one must have left a
    // real convention behind, so `pocall_none` with the flag set is an internal error.
    if (!pd->procoptions.contains(po_hascallingconvention))
        pd->proccalloption = current_settings.default_calling;
    else if (pd->proccalloption == pocall_none)
        raise_internal_error(200309081);
    // Runs before the hidden parameters are inserted. Otherwise self or the result could be taken
    // for an argument written after an `array of const`.
    if (pd->proccalloption == pocall_cdecl || pd->proccalloption == pocall_cppdecl)
        check_c_array_parameters(pd);
    else if (pd->proccalloption == pocall_far16)
        emit_message1(msgid::parser_w_proceduretypeignored, "FAR16");
    // With inlining switched off the option is dropped in either case. A mode that inlines by
    // default just warns, and other modes treat the directive as an error.
    if (pd->procoptions.contains(po_inline) &&
        !current_settings.local_switches.contains(cs_do_inline)) {
        if (in_mode(m_default_inline))
            emit_message(msgid::parser_w_inliningdisabled);
        else
            emit_message(msgid::parser_e_proceduretypeinline);
        pd->procoptions.exclude(po_inline);
    }
    if (pd->procoptions.contains(po_varargs)) {
        const bool c_convention = pd->proccalloption == pocall_cdecl ||
                                  pd->proccalloption == pocall_cppdecl ||
                                  pd->proccalloption == pocall_mwpascal;
        const bool external_or_type =
            pd->procoptions.contains(po_external) || pd->typ == procvardef;
        // In the interface one of the two conditions is enough, so `cdecl; varargs` passes there
        // without `external`. Outside it both are required, and the same heading without
        // `external` is refused. A procedure type counts as external, having no body of its own.
        const bool refused = parsing_interface ? !external_or_type && !c_convention
                                               : !external_or_type || !c_convention;
        if (refused) emit_message(msgid::parser_e_varargsdirectiveor);
    }
    // Left to the end so that the steps work with the final convention and the checks above see
    // just the declared parameters.
    run_hidden_parameter_steps(pd);
}

std::string external_routine_name(tprocdef* pd) {
    if (!pd->procoptions.contains(po_external)) raise_internal_error(200412151);
    std::string result;
    // A bare `external` takes its name from the convention or, in mac mode, from the declaration.
    // In the remaining cases the result is empty, which set_routine_names takes as leaving the
    // mangled name unset.
    if (!pd->import_name && pd->import_nr == 0) {
        if (pd->proccalloption == pocall_cdecl)
            result = c_routine_name(pd);
        else if (pd->proccalloption == pocall_cppdecl)
            result = target_info.c_prefix + pd->cpp_mangled_name();
        else if (in_mode(m_mac))
            result = pd->procsym->real_name();
        return result;
    }
    if (pd->import_dll) {
        if (target_info.system == system_i386_OS2 || target_info.system == system_i386_EMX)
            return result;
        // An import by number still needs a distinct symbol: library "libm.so" with number 5 gives
        // "libm.so_index_5". Any directory part of the library name is dropped.
        if (!pd->import_name)
            return extract_file_name(*pd->import_dll) + "_index_" + std::to_string(pd->import_nr);
        // Windows imports by the plain name; elsewhere a C routine's name carries the prefix.
        const tsystem sys = target_info.system;
        if (sys == system_i386_Win32 || sys == system_x86_64_win64 || sys == system_arm_wince ||
            sys == system_ia64_win64 || sys == system_i386_wince)
            return *pd->import_name;
    }
    return c_prefixed_import_name(pd);
}

void set_routine_names(tprocdef* pd) {
    // A mangled name that is already set is kept, so naming a routine again does not change its
    // symbol.
    if (!pd->procoptions.contains(po_has_mangledname)) {
        if (pd->procoptions.contains(po_external) && (pd->is_forward_decl || !pd->has_forward_decl)) {
            const std::string name = external_routine_name(pd);
            if (!name.empty()) pd->set_mangled_name(checked_assembler_name(name));
        } else if (pd->procoptions.contains(po_compilerproc)) {
            // Helper routines get their own name in lower case as symbol, so `Do_Write` becomes
            // "do_write" however the declaration spells it.
            pd->set_mangled_name(lower_string(pd->procsym->real_name()));
        }
    }
    // Only exported or public routines need an outside name, and one given by `alias` or `public
    // name` takes precedence over the default below.
    if (!(pd->procoptions.contains(po_exports) || pd->procoptions.contains(po_public)) ||
        pd->procoptions.contains(po_has_public_name))
        return;
    if (pd->proccalloption == pocall_cdecl)
        add_alias(pd, c_routine_name(pd));
    else if (pd->proccalloption == pocall_cppdecl)
        add_alias(pd, target_info.c_prefix + pd->cpp_mangled_name());
    // Set for every convention, even when no alias was added, so a second call returns at the test
    // above and does not append the C name twice.
    pd->procoptions.include(po_has_public_name);
}

} // namespace kqc
