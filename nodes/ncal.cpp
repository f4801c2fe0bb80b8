// Call and parameter nodes, helper calls by name, the parameter-list helpers and the call type
// check.
//
// Placeholders still here: `tcallnode::type_check` (least form: the arguments and the method
// pointer type-checked, the first overload or the procedure variable's type chosen, no
// parameters bound, the routine's result type); the stored forms of both classes, the call's deref
// passes, comparison and copy, and `tcallnode::set_result_node` (abstract).
// `tcallparanode::generate_parameter` stays abstract: the code generator's class implements it.
#include "nodes/ncal.h"

#include "codegen/paramgr.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/nbas.h"
#include "nodes/pass_1.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

tcallnode* current_call_node = nullptr;
int32_t para_check_depth = 0;
bool allow_array_constructor = false;

// ---------------------------------------------------------------------------------------------
// tcallparanode

tcallparanode* tcallparanode::create(tnode* value, tnode* next) {
    if (!value) raise_internal_error(200305091);
    auto* n = new_node_of<tcallparanode>(callparanode_class);
    n->init(callparan, value, next, nullptr);
    value->fileinfo = n->fileinfo;
    return n;
}

void tcallparanode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tcallparanode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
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
// tcallnode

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
    TSymEntry* entry = system_unit_symtable ? system_unit_symtable->find(name) : nullptr;
    // The system unit's own source declares its helpers under ordinary (upper-case) keys.
    if (!entry && system_unit_symtable &&
        current_settings.module_switches.contains(cs_compilesystem))
        entry = system_unit_symtable->find(upper_string(name));
    auto* sym = dynamic_cast<tprocsym*>(entry);
    if (!sym) {
        emit_message1(6046, name);
        throw ECompilerAbort();
    }
    return create(params, sym, sym->owner, nullptr, {});
}

tcallnode* tcallnode::create_compilerproc_typed(const std::string& name, tnode* params,
                                                tdef* result_type) {
    tcallnode* n = create_compilerproc(name, params);
    n->forced_result_type = result_type;
    n->call_flags.include(cnf_typedefset);
    tprocdef* pd = n->routine_symbol->get_procdef(0);
    if (param_manager->returns_in_param(result_type, pd->proccalloption) !=
        param_manager->returns_in_param(pd->returndef, pd->proccalloption))
        raise_internal_error(200108291);
    return n;
}

tcallnode* tcallnode::create_compilerproc_temp(const std::string& name, tnode* params,
                                               tnode* result_node) {
    tcallnode* n = create_compilerproc(name, params);
    n->result_node = result_node;
    tprocdef* pd = n->routine_symbol->get_procdef(0);
    if (!param_manager->returns_in_param(pd->returndef, pd->proccalloption))
        raise_internal_error(200204247);
    return n;
}

tcallnode::~tcallnode() {
    delete methodpointer;
    delete methodpointerinit;
    delete methodpointerdone;
    delete result_node;
}

void tcallnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tcallnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void tcallnode::build_deref() {
    abstract_error();
}

void tcallnode::resolve_deref() {
    abstract_error();
}

void tcallnode::resolve_node_refs() {
    tbinarynode::resolve_node_refs();
    for (tnode* tree : {methodpointer, methodpointerinit, methodpointerdone, result_node})
        if (tree) tree->resolve_node_refs();
}

tnode* tcallnode::type_check() {
    // Least form: no overload choice, no default values, no parameter binding.
    tcallnode* const saved_call = current_call_node;
    current_call_node = this;
    argument_count = 0;
    for (tcallparanode* p = params(); p; p = p->next())
        ++argument_count;
    typecheck_parameters(params());
    if (methodpointer) run_type_check(methodpointer);
    if (right) {
        run_type_check(right);
        routine_def = dynamic_cast<tabstractprocdef*>(right->resultdef);
    } else if (!routine_def && routine_symbol && routine_symbol->procdef_count() > 0) {
        routine_def = routine_symbol->get_procdef(0);
    }
    if (!routine_symtable && routine_def) routine_symtable = routine_def->owner;
    if (call_flags.contains(cnf_typedefset))
        resultdef = forced_result_type;
    else
        resultdef = routine_def ? routine_def->returndef : predef_void;
    current_call_node = saved_call;
    return nullptr;
}

bool tcallnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tcallnode::copy_node() const {
    abstract_error();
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

void tcallnode::set_result_node(tnode*) {
    abstract_error();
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
// Parameter lists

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
