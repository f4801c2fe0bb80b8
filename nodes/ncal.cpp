// Call and parameter nodes, helper calls by name, the parameter-list helpers and the call type
// check.
//
// `tcallparanode::generate_parameter` stays abstract: the code generator's class implements it.
#include "nodes/ncal.h"

#include <memory>

#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/hoverload.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncalargs.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

tcallnode* current_call_node = nullptr;
int32_t para_check_depth = 0;
bool allow_array_constructor = false;

namespace {

/// The routine symbol a helper call names: fatal 6046 when the system unit has none.
tprocsym* find_compilerproc(const std::string& name) {
    TSymEntry* entry = system_unit_symtable ? system_unit_symtable->find(name) : nullptr;
    // A symbol of helpers alone is filed under its name in lower case once defined, the
    // upper-case Windows CE helpers (ITOD, ADDD, ...) too.
    if (!entry && system_unit_symtable) entry = system_unit_symtable->find(lower_string(name));
    // The system unit's own source declares its helpers under ordinary (upper-case) keys.
    if (!entry && system_unit_symtable &&
        current_settings.module_switches.contains(cs_compilesystem))
        entry = system_unit_symtable->find(upper_string(name));
    auto* sym = dynamic_cast<tprocsym*>(entry);
    if (!sym) {
        emit_message1(msgid::cg_f_unknowncompilerproc, name);
        throw ECompilerAbort();
    }
    return sym;
}

bool is_hidden(const tparavarsym* para) {
    return para->varoptions.contains(vo_is_hidden_para);
}

/// Below field and index nodes: the node that names the storage.
tnode* innermost_designator(tnode* p) {
    while (p && (p->nodetype == subscriptn || p->nodetype == vecn))
        p = static_cast<tunarynode*>(p)->left;
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tcallparanode

tcallparanode* tcallparanode::create(tnode* value, tnode* next) {
    if (!value) raise_internal_error(200305091);
    auto* n = new_node_of<tcallparanode>(callparanode_class);
    n->init(callparan, value, next, nullptr);
    value->fileinfo = n->fileinfo;
    return n;
}

void tcallparanode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    ttertiarynode::create_from_unit_file(kind, file);
    // The chain is walked as parameter nodes, and a value is never missing.
    check_stored_kind(right, callparan);
    if (!left) kqu_corrupt();
    para_flags = file.get_set32<tcallparaflags>();
    file.check_read_error();
}

void tcallparanode::write_to_unit_file(Tcompilerkqufile& file) {
    ttertiarynode::write_to_unit_file(file);
    file.put_set32(para_flags);
}

bool tcallparanode::compare_data(const tnode* other) const {
    return ttertiarynode::compare_data(other) &&
           para_flags == static_cast<const tcallparanode*>(other)->para_flags;
}

tnode* tcallparanode::copy_node() const {
    auto* n = static_cast<tcallparanode*>(ttertiarynode::copy_node());
    n->para_flags = para_flags;
    n->formal_param = formal_param;
    return n;
}

void tcallparanode::print_tree(std::ostream& out) const {
    for (const tcallparanode* p = this; p; p = p->next()) {
        out << print_indent << "(";
        p->print_info(out);
        out << "\n";
        print_indent_more();
        print_node(out, p->left);
        if (p->third) print_node(out, p->third);
        print_indent_less();
        out << print_indent << ")\n";
    }
}

void tcallparanode::generate_parameter() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// tcallnode: creation

tcallnode* tcallnode::create(tnode* params, tprocsym* sym, TSymtable* st, tnode* methodpointer,
                             tcallnodeflags flags) {
    auto* n = new_node_of<tcallnode>(callnode_class);
    n->init(calln, params, nullptr);
    n->routine_symbol = sym;
    n->routine_symtable = st;
    n->methodpointer = methodpointer;
    n->call_flags = flags + cnf_return_value_used;
    return n;
}

tcallnode* tcallnode::create_procvar(tnode* params, tnode* procvar) {
    auto* n = new_node_of<tcallnode>(callnode_class);
    n->init(calln, params, procvar);
    n->call_flags = {cnf_return_value_used};
    return n;
}

tcallnode* tcallnode::create_compilerproc(const std::string& name, tnode* params) {
    // The call owns its parameters, also when the system unit lacks the helper (a fatal error).
    std::unique_ptr<tnode> owned(params);
    tprocsym* sym = find_compilerproc(name);
    return create(owned.release(), sym, sym->owner, nullptr, {});
}

tcallnode* tcallnode::create_compilerproc_typed(const std::string& name, tnode* params,
                                                tdef* result_type) {
    // Checked before the node exists; the parameters are freed on the way out of an error.
    std::unique_ptr<tnode> owned(params);
    tprocdef* pd = find_compilerproc(name)->get_procdef(0);
    if (param_manager->returns_in_param(result_type, pd->proccalloption) !=
        param_manager->returns_in_param(pd->returndef, pd->proccalloption))
        raise_internal_error(200108291);
    tcallnode* n = create_compilerproc(name, owned.release());
    n->forced_result_type = result_type;
    n->call_flags.include(cnf_typedefset);
    return n;
}

tcallnode* tcallnode::create_compilerproc_temp(const std::string& name, tnode* params,
                                               tnode* result_node) {
    std::unique_ptr<tnode> owned(params), owned_result(result_node);
    tprocdef* pd = find_compilerproc(name)->get_procdef(0);
    if (!param_manager->returns_in_param(pd->returndef, pd->proccalloption))
        raise_internal_error(200204247);
    tcallnode* n = create_compilerproc(name, owned.release());
    n->result_node = owned_result.release();
    return n;
}

tcallnode::~tcallnode() {
    delete methodpointer;
    delete methodpointerinit;
    delete methodpointerdone;
    delete result_node;
}

// ---------------------------------------------------------------------------------------------
// tcallnode: unit files

void tcallnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    methodpointerinit = load_node(file);
    left = load_node(file);
    right = load_node(file);
    check_stored_kind(left, callparan);
    routine_symbol_deref = file.get_deref();
    routine_def_deref = file.get_deref();
    call_flags = file.get_set32<tcallnodeflags>();
    file.check_read_error();
    methodpointer = load_node(file);
    methodpointerdone = load_node(file);
    result_node = load_node(file);
    // Arguments evaluated once are extended at the ends of these blocks.
    check_stored_kind(methodpointerinit, blockn);
    check_stored_kind(methodpointerdone, blockn);
}

void tcallnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    // The init block comes first: the arguments and the method pointer refer to its temps, and a
    // reference is written with the stream index its create node already got.
    write_node(file, methodpointerinit);
    write_node(file, left);
    write_node(file, right);
    file.put_deref(routine_symbol_deref);
    file.put_deref(routine_def_deref);
    file.put_set32(call_flags);
    write_node(file, methodpointer);
    write_node(file, methodpointerdone);
    write_node(file, result_node);
}

void tcallnode::build_deref() {
    tbinarynode::build_deref();
    routine_symbol_deref.build(routine_symbol);
    routine_def_deref.build(routine_def);
    for (tnode* tree : {methodpointer, methodpointerinit, methodpointerdone, result_node})
        if (tree) tree->build_deref();
}

void tcallnode::resolve_deref() {
    tbinarynode::resolve_deref();
    routine_symbol = resolve_deref_as<tprocsym>(routine_symbol_deref);
    routine_def = resolve_deref_as<tabstractprocdef>(routine_def_deref);
    // Only checked calls are stored: the later passes rely on the routine.
    if (!routine_def || (!routine_symbol && !right)) kqu_corrupt();
    routine_symtable = routine_symbol ? routine_symbol->owner : nullptr;
    for (tnode* tree : {methodpointer, methodpointerinit, methodpointerdone, result_node})
        if (tree) tree->resolve_deref();
    // Bind the arguments again: the variable arguments come first, then one node per formal
    // parameter from the last to the first.
    tcallparanode* p = params();
    while (p && p->para_flags.contains(cpf_varargs_para))
        p = p->next();
    for (int32_t i = formal_parameter_count(routine_def) - 1; i >= 0; --i) {
        if (!p) raise_internal_error(200311077);
        p->formal_param = formal_parameter_at(routine_def, i);
        p = p->next();
    }
    if (p) raise_internal_error(200311078);
}

void tcallnode::resolve_node_refs() {
    tbinarynode::resolve_node_refs();
    for (tnode* tree : {methodpointer, methodpointerinit, methodpointerdone, result_node})
        if (tree) tree->resolve_node_refs();
}

// ---------------------------------------------------------------------------------------------
// tcallnode: copy, compare, print

bool tcallnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tcallnode*>(other);
    if (!tbinarynode::compare_data(other) || routine_symbol != o->routine_symbol ||
        routine_def != o->routine_def || !nodes_equal(methodpointer, o->methodpointer))
        return false;
    const bool forced = call_flags.contains(cnf_typedefset);
    if (forced != o->call_flags.contains(cnf_typedefset)) return false;
    return !forced || types_equal(forced_result_type, o->forced_result_type);
}

tnode* tcallnode::copy_node() const {
    // The common part only: the arguments are copied after the init block, whose temps they
    // refer to.
    auto* n = static_cast<tcallnode*>(tnode::copy_node());
    n->right = right ? right->copy_node() : nullptr;
    n->routine_symbol = routine_symbol;
    n->routine_symtable = routine_symtable;
    n->routine_def = routine_def;
    n->forced_result_type = forced_result_type;
    n->call_flags = call_flags;
    n->argument_count = argument_count;
    n->pushed_size = pushed_size;
    n->methodpointerinit = methodpointerinit ? methodpointerinit->copy_node() : nullptr;
    n->left = left ? left->copy_node() : nullptr;
    n->methodpointer = methodpointer ? methodpointer->copy_node() : nullptr;
    n->methodpointerdone = methodpointerdone ? methodpointerdone->copy_node() : nullptr;
    n->result_node = result_node ? result_node->copy_node() : nullptr;
    if (varargs_symbols) {
        n->varargs_symbols = std::make_unique<tvarargsparalist>();
        n->varargs_symbols->set_owns_objects(true);
        n->varargs_symbols->varargsinfo = varargs_symbols->varargsinfo;
        for (int32_t i = 0; i < varargs_symbols->count(); ++i) {
            auto* sym = static_cast<tparavarsym*>(varargs_symbols->get(i));
            auto* copy = new tparavarsym(sym->real_name(), sym->paranr, sym->varspez, sym->vardef,
                                         sym->varoptions);
            n->varargs_symbols->add(copy);
            // The copied arguments are bound to the copy's own symbols.
            for (tcallparanode* p = n->params(); p; p = p->next())
                if (p->formal_param == sym) p->formal_param = copy;
        }
    }
    return n;
}

void tcallnode::print_data(std::ostream& out) const {
    out << print_indent << "proc = ";
    if (auto* pd = dynamic_cast<tprocdef*>(routine_def))
        out << pd->full_name(false);
    else if (routine_symbol)
        out << routine_symbol->real_name();
    else
        out << "<nil>";
    out << "\n";
    auto child = [&out](const char* label, const tnode* tree) {
        if (!tree) return;
        out << print_indent << label << "\n";
        print_node(out, tree);
    };
    child("methodpointer =", methodpointer);
    child("methodpointerinit =", methodpointerinit);
    child("methodpointerdone =", methodpointerdone);
    child("right =", right);
    child("left =", left);
}

// ---------------------------------------------------------------------------------------------
// tcallnode: result node and method-pointer code

void tcallnode::set_result_node(tnode* node) {
    delete result_node;
    result_node = node;
    // Strings managed by reference come back in a register, never through the hidden parameter.
    if (!resultdef || is_ansistring_type(resultdef) || is_widestring_type(resultdef)) return;
    for (tcallparanode* p = params(); p; p = p->next())
        if (p->formal_param && p->formal_param->varoptions.contains(vo_is_hidden_para) &&
            p->formal_param->varoptions.contains(vo_is_funcret)) {
            delete p->left;
            p->left = node->copy_node();
            return;
        }
    if (!routine_def || !routine_def->procoptions.contains(po_inline))
        raise_internal_error(200306087);
}

tnode* tcallnode::take_methodpointer_code() {
    if (!methodpointerinit) {
        tnode* code = methodpointer;
        methodpointer = nullptr;
        return code;
    }
    tnode* block = tblocknode::create(tstatementnode::create(
        methodpointerinit,
        tstatementnode::create(methodpointer, tstatementnode::create(methodpointerdone, nullptr))));
    methodpointerinit = nullptr;
    methodpointer = nullptr;
    methodpointerdone = nullptr;
    return block;
}

// ---------------------------------------------------------------------------------------------
// tcallnode: the type check

namespace {

/// Restores `current_call_node` on every exit of a call's type check.
class tcallscope {
  public:
    explicit tcallscope(tcallnode* call) : saved_(current_call_node) { current_call_node = call; }
    ~tcallscope() { current_call_node = saved_; }
    tcallscope(const tcallscope&) = delete;
    tcallscope& operator=(const tcallscope&) = delete;

  private:
    tcallnode* saved_;
};

/// The name 3026 reports for a call.
std::string routine_name_for_messages(const tcallnode* call) {
    return call->routine_symbol ? call->routine_symbol->real_name() : "<Procedure Variable>";
}

/// The argument written `nr`-th (from 1) in the source; nil when there are fewer.
tcallparanode* argument_in_source_order(tcallnode* call, int32_t nr) {
    int32_t index = call->argument_count;
    for (tcallparanode* p = call->params(); p; p = p->next(), --index)
        if (index == nr) return p;
    return nullptr;
}

/// A call through a procedure variable: the argument count against the procedure type. False
/// (error 3026 reported) when they do not fit.
bool check_procvar_argument_count(tcallnode* call) {
    tabstractprocdef* pd = call->routine_def;
    const bool varargs = pd->procoptions.contains(po_varargs);
    // The visible formal parameters in declaration order.
    std::vector<tparavarsym*> visible;
    for (int32_t i = 0; i < formal_parameter_count(pd); ++i)
        if (!is_hidden(formal_parameter_at(pd, i))) visible.push_back(formal_parameter_at(pd, i));
    const int32_t argc = call->argument_count;
    if (!varargs && argc < pd->maxparacount) {
        // Each missing trailing parameter must have a default value.
        int32_t index = static_cast<int32_t>(visible.size()) - 1;
        for (int32_t missing = pd->maxparacount - argc; missing > 0; --missing, --index) {
            if (index < 0) raise_internal_error(200402261);
            if (!visible[static_cast<std::size_t>(index)]->defaultconstsym) {
                emit_codegen_message1(msgid::parser_e_wrongnumberofparameters,
                                      "<Procedure Variable>");
                return false;
            }
        }
    }
    const auto formals = static_cast<int32_t>(visible.size());
    if (!varargs && argc > formals) {
        tcallparanode* surplus = argument_in_source_order(call, formals + 1);
        emit_codegen_message_at1(surplus ? surplus->left->fileinfo : call->fileinfo,
                                 msgid::parser_e_wrongnumberofparameters,
                                 routine_name_for_messages(call));
        return false;
    }
    for (int32_t i = std::min(argc, formals); i < formals; ++i)
        if (!visible[static_cast<std::size_t>(i)]->defaultconstsym) {
            emit_codegen_message1(msgid::parser_e_wrongnumberofparameters,
                                  routine_name_for_messages(call));
            return false;
        }
    return true;
}

/// The replacement when no overload takes the arguments: an empty statement, a procedure value,
/// or nil after error 3026.
tnode* no_fitting_overload(tcallnode* call) {
    const bool delphi = current_settings.mode_switches.contains(m_delphi);
    tprocsym* sym = call->routine_symbol;
    tprocdef* first = sym->procdef_count() > 0 ? sym->get_procdef(0) : nullptr;
    if (delphi && call->call_flags.contains(cnf_anon_inherited) && first &&
        first->procoptions.contains(po_overload) && sym->procdef_count() >= 2)
        return tnothingnode::create();
    const bool procvar_mode = current_settings.mode_switches.contains(m_tp_procvar) ||
                              current_settings.mode_switches.contains(m_mac_procvar);
    if (!call->left && !call->call_flags.contains(cnf_inherited) && procvar_mode &&
        (!call->methodpointer || call->methodpointer->nodetype != typen)) {
        tloadnode* load = tloadnode::create(sym, call->routine_symtable);
        load->set_parent_frame(call->take_methodpointer_code());
        return load;
    }
    tcallparanode* first_arg = argument_in_source_order(call, 1);
    emit_codegen_message_at1(first_arg ? first_arg->left->fileinfo : call->fileinfo,
                             msgid::parser_e_wrongnumberofparameters, sym->real_name());
    sym->report_other_overloads(nullptr);
    return nullptr;
}

/// Chooses the routine of a named call among the overloads. False when none fits (reported).
bool choose_overload(tcallnode* call, tnode*& replacement) {
    const bool ignore_visibility = call->flags.contains(nf_isproperty);
    const bool anon_inherited_delphi = current_settings.mode_switches.contains(m_delphi) &&
                                       call->call_flags.contains(cnf_anon_inherited);
    tcallcandidates candidates(call->routine_symbol, call->routine_symtable, call->params(),
                               ignore_visibility, anon_inherited_delphi);
    if (candidates.count == 0) {
        replacement = no_fitting_overload(call);
        return false;
    }
    candidates.rank_candidates();
    const int32_t best = candidates.choose_best(call->routine_def);
    if (best == 0) {
        candidates.report_wrong_parameter();
        candidates.list_candidates(true);
        return false;
    }
    if (best > 1) {
        emit_codegen_message(msgid::type_e_cantdeterminewhich);
        candidates.list_candidates(false);
    }
    if (!call->routine_symtable) call->routine_symtable = call->routine_def->owner;
    return true;
}

/// Prepends the default values of the formal parameters no argument is written for.
void append_default_values(tcallnode* call) {
    tabstractprocdef* pd = call->routine_def;
    if (call->argument_count >= pd->maxparacount) return;
    int32_t i = 0;
    const int32_t count = formal_parameter_count(pd);
    for (int32_t passed = 0; passed < call->argument_count; ++i) {
        if (i >= count) raise_internal_error(200306181);
        if (!is_hidden(formal_parameter_at(pd, i))) ++passed;
    }
    for (; i < count; ++i) {
        tparavarsym* para = formal_parameter_at(pd, i);
        if (is_hidden(para)) continue;
        auto* value = dynamic_cast<tconstsym*>(para->defaultconstsym);
        if (!value) raise_internal_error(200212142);
        call->left = tcallparanode::create(const_symbol_to_node(value), call->left);
    }
}

/// A call of a built-in routine becomes an intrinsic node; nil otherwise.
tnode* builtin_routine_call(tcallnode* call) {
    auto* pd = dynamic_cast<tprocdef*>(call->routine_def);
    if (!pd) return nullptr;
    tcallparanode* head = call->params();
    const bool constant =
        pd->procoptions.contains(po_internconst) &&
        (block_type == bt_type || block_type == bt_const ||
         (head && (head->left->nodetype == ordconstn || head->left->nodetype == realconstn)));
    if (pd->proccalloption != pocall_internproc && !constant) return nullptr;
    // The number comes from the routine's directive in a source or a unit file.
    const auto number = static_cast<uint8_t>(pd->extnumber);
    if (!is_inline_number(number)) raise_internal_error(constant ? 88 : 8);
    tnode* argument = nullptr;
    if (head && head->next()) {
        argument = head;
        call->left = nullptr;
    } else if (head) {
        argument = head->left;
        head->left = nullptr;
    }
    return new_inline_node(static_cast<tinlinenumber>(number), constant, argument);
}

tdef* call_result_type(tcallnode* call) {
    if (call->call_flags.contains(cnf_typedefset)) return call->forced_result_type;
    tabstractprocdef* pd = call->routine_def;
    if (pd->proctypeoption == potype_constructor && call->methodpointer) {
        tdef* mpdef = call->methodpointer->resultdef;
        if (mpdef && mpdef->typ == classrefdef) return static_cast<tclassrefdef*>(mpdef)->pointeddef;
        auto* procdef = dynamic_cast<tprocdef*>(pd);
        if (call->methodpointer->flags.contains(nf_is_self) && procdef &&
            is_class_type(procdef->_class))
            return predef_void;
    }
    return pd->returndef;
}

/// Warning 4046 when the class constructed still has abstract methods.
void check_abstract_methods_constructed(tcallnode* call) {
    tdef* mpdef = call->methodpointer->resultdef;
    tobjectdef* cls = nullptr;
    if (mpdef && mpdef->typ == objectdef)
        cls = static_cast<tobjectdef*>(mpdef);
    else if (mpdef && mpdef->typ == classrefdef &&
             (call->methodpointer->nodetype == typen ||
              call->methodpointer->nodetype == loadvmtaddrn))
        cls = dynamic_cast<tobjectdef*>(static_cast<tclassrefdef*>(mpdef)->pointeddef);
    if (!cls) return;
    // The ancestry, root first.
    TLinkedList ancestry;
    for (tobjectdef* d = cls; d; d = d->childof)
        ancestry.insert(new tobjectinfoitem(d));
    call->abstract_method_names = std::make_unique<TStringList>();
    TStringList& names = *call->abstract_method_names;
    for (TLinkedListItem* item = ancestry.first(); item; item = item->next) {
        TFPHashObjectList& syms = *static_cast<tobjectinfoitem*>(item)->objinfo->member_table->sym_list;
        for (int32_t i = 0; i < syms.count(); ++i) {
            auto* sym = dynamic_cast<tprocsym*>(syms.get(i));
            if (!sym) continue;
            for (int32_t j = 0; j < sym->procdef_count(); ++j) {
                tprocdef* pd = sym->get_procdef(j);
                if (pd->procoptions.contains(po_abstractmethod))
                    names.append(sym->real_name());
                else if (pd->procoptions.contains(po_virtualmethod))
                    names.remove(sym->real_name());
            }
        }
    }
    if (names.first()) {
        emit_codegen_message1(msgid::type_w_constructingaclass, cls->objrealname);
        for (TLinkedListItem* item = names.first(); item; item = item->next)
            emit_message1(msgid::sym_h_founddeclaration,
                          static_cast<TStringListItem*>(item)->text());
    }
    call->abstract_method_names.reset();
}

/// The checks of the object, class or self a method is called on.
void check_methodpointer(tcallnode* call) {
    tabstractprocdef* pd = call->routine_def;
    tnode* mp = call->methodpointer;
    const bool is_constructor = pd->proctypeoption == potype_constructor;
    const bool inherited = call->call_flags.contains(cnf_inherited);
    if (mp->nodetype == calln) raise_internal_error(200405121);
    if (inherited && pd->procoptions.contains(po_abstractmethod))
        emit_codegen_message(msgid::cg_e_abstractmethodscant);
    if (inherited && (is_constructor || pd->proctypeoption == potype_destructor) &&
        is_object_type(mp->resultdef) && current_procinfo && current_procinfo->procdef &&
        current_procinfo->procdef->proctypeoption != potype_constructor &&
        current_procinfo->procdef->proctypeoption != potype_destructor)
        emit_codegen_message(msgid::cg_w_possibleillegalcall);
    if (mp->nodetype != typen) {
        if (is_constructor && call->routine_symtable &&
            call->routine_symtable->table_type == withsymtable) {
            auto* with = static_cast<twithsymtable*>(call->routine_symtable);
            auto* ref = dynamic_cast<tnode*>(with->with_ref_node.get());
            if (ref && ref->nodetype == temprefn)
                emit_codegen_message(msgid::cg_e_constructorsordestructors);
        }
        tnode* designator = innermost_designator(mp);
        tdef* mpdef = mp->resultdef;
        // A class reference or a plain object is not read through the instance.
        const bool no_instance_read =
            designator && designator->nodetype == loadn &&
            ((mpdef && mpdef->typ == classrefdef) ||
             (is_object_type(mpdef) &&
              !static_cast<tobjectdef*>(mpdef)->objectoptions.contains(oo_has_virtual)));
        tvarstateflags read_flags;
        if (!is_constructor && !no_instance_read) read_flags.include(vsf_must_be_valid);
        mark_variable_state(mp, vs_read, read_flags);
        if (designator && designator->nodetype == loadn) {
            const tsym* sym = static_cast<tloadnode*>(designator)->symbol;
            if (sym->typ == staticvarsym || sym->typ == localvarsym || sym->typ == paravarsym)
                mark_variable_state(designator, vs_read, {});
        }
    }
    if (is_constructor && !inherited && !call->call_flags.contains(cnf_member_call))
        check_abstract_methods_constructed(call);
}

/// The array constructor written for a C routine's array-of-const parameter becomes variable
/// arguments.
void expand_array_of_const_to_varargs(tcallnode* call) {
    tcallparanode* head = call->params();
    if (head->left->nodetype != arrayconstructorn) {
        emit_codegen_message1(msgid::type_e_wrongtypeinarrayconstructor,
                              head->left->resultdef ? head->left->resultdef->type_name() : "");
        return;
    }
    call->call_flags.include(cnf_uses_varargs);
    for (auto* element = static_cast<tarrayconstructornode*>(head->left); element;
         element = static_cast<tarrayconstructornode*>(element->right)) {
        if (!element->left) continue;
        tnode* value = element->left;
        element->left = nullptr;
        auto* p = tcallparanode::create(value, call->left);
        p->para_flags.include(cpf_varargs_para);
        p->resultdef = value->resultdef;
        call->left = p;
    }
    delete head->left;
    head->left = tnothingnode::create();
    run_type_check(head->left);
}

} // namespace

tnode* tcallnode::type_check() {
    tcallscope scope(this);
    argument_count = 0;
    for (tcallparanode* p = params(); p; p = p->next())
        ++argument_count;
    if (left) {
        typecheck_parameters(params());
        if (codegen_error) return nullptr;
    }
    if (methodpointer) {
        run_type_check(methodpointer);
        if (codegen_error) return nullptr;
        load_argument_in_temp(methodpointer);
    }
    if (right) {
        run_type_check(right);
        if (codegen_error) return nullptr;
        mark_variable_state(right, vs_read, {vsf_must_be_valid});
        routine_def = dynamic_cast<tprocvardef*>(right->resultdef);
        // Only values of procedure-variable types are called through.
        if (!routine_def) raise_internal_error(ie_call_through_no_procvar);
        if (!check_procvar_argument_count(this)) return nullptr;
    } else if (!routine_def) {
        tnode* replacement = nullptr;
        if (!choose_overload(this, replacement)) return replacement;
    } else if (!routine_symtable) {
        routine_symtable = routine_def->owner;
    }
    auto* procdef = dynamic_cast<tprocdef*>(routine_def);
    if (procdef && procdef->procsym) report_symbol_hints(procdef->procsym, procdef->symoptions);
    append_default_values(this);
    if (current_procinfo && routine_def == current_procinfo->procdef)
        current_procinfo->flags.include(pi_is_recursive);
    if (tnode* intrinsic = builtin_routine_call(this)) return intrinsic;
    resultdef = call_result_type(this);
    if (methodpointer) {
        check_methodpointer(this);
    } else if (!right && routine_def->owner && routine_def->owner->table_type == ObjectSymtable) {
        raise_internal_error(200305061);
    }
    if (routine_def->procoptions.contains(po_varargs)) call_flags.include(cnf_uses_varargs);
    if (left && formal_parameter_count(routine_def) > 0 &&
        is_array_of_const_type(formal_parameter_at(routine_def, formal_parameter_count(routine_def) - 1)->vardef) &&
        (routine_def->proccalloption == pocall_cdecl ||
         routine_def->proccalloption == pocall_cppdecl))
        expand_array_of_const_to_varargs(this);
    bind_parameter_symbols(this);
    if (left) insert_parameter_conversions(params(), true);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parameter lists

tparavarsym* formal_parameter_at(const tabstractprocdef* pd, int32_t index) {
    return static_cast<tparavarsym*>(pd->paras->get(index));
}

int32_t formal_parameter_count(const tabstractprocdef* pd) {
    return pd->paras ? pd->paras->count() : 0;
}

tcallparanode* reverse_parameters(tcallparanode* list) {
    tcallparanode* reversed = nullptr;
    while (list) {
        tcallparanode* next = list->next();
        list->right = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}

int32_t count_visible_parameters(tcallnode* call) {
    int32_t count = 0;
    for (tcallparanode* p = call->params(); p; p = p->next())
        if (!p->formal_param || !p->formal_param->varoptions.contains(vo_is_hidden_para)) ++count;
    return count;
}

void typecheck_parameters(tcallparanode* list) {
    if (!list) return;
    ++para_check_depth;
    // The rest first: the chain runs backwards, the values are checked in source order.
    typecheck_parameters(list->next());
    const bool saved_allow = allow_array_constructor;
    allow_array_constructor = true;
    run_type_check(list->left);
    allow_array_constructor = saved_allow;
    list->resultdef = codegen_error ? error_def : list->left->resultdef;
    --para_check_depth;
}

void firstpass_parameters(tcallparanode* list) {
    if (!list) return;
    if (!list->left->resultdef) typecheck_parameters(list);
    firstpass_parameter_list(list);
}

void firstpass_parameter_list(tcallparanode* list) {
    if (!list) return;
    firstpass_parameter_list(list->next());
    if (tcallparanode* next = list->next()) {
        list->registers_int = next->registers_int;
        list->registers_fpu = next->registers_fpu;
    }
    run_first_pass(list->left);
    list->registers_int = std::max(list->registers_int, list->left->registers_int);
    list->registers_fpu = std::max(list->registers_fpu, list->left->registers_fpu);
}

void callnode_unit_init() {
    callnode_class = &node_class_of<tcallnode>;
    callparanode_class = &node_class_of<tcallparanode>;
}

} // namespace kqc
