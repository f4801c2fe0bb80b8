// Statement lists and blocks, the empty statement, the error placeholder, inline assembler blocks
// and temporaries with their copy protocol.
#include "nodes/nbas.h"

#include <algorithm>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "nodes/ncal.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

/// A temp node whose create node is not known while the tree is written.
constexpr int32_t ie_temp_without_owner = 202612213;

namespace {

/// The create node read under `index`; internal error 200311075 for any other node.
ttempcreatenode* temp_create_by_index(int32_t index) {
    // The cast also turns a null lookup result into the internal error, so callers can use the
    // returned node without a test.
    auto* create = dynamic_cast<ttempcreatenode*>(node_by_stream_index(index));
    if (!create) raise_internal_error(200311075);
    return create;
}

/// The stream index of the temp's create node for a reference or delete being written.
int32_t owner_stream_index(const ttempinfo* info) {
    // The owner is null once the create node has been destroyed, even though references keep the
    // descriptor itself alive. Such a reference has no index to store.
    if (!info || !info->owner) raise_internal_error(ie_temp_without_owner);
    return info->owner->stream_index;
}

/// ", temptypedef = "T", tempinfo = $XXXXXXXX".
std::string temp_description(const ttempinfo* info) {
    return "temptypedef = " + print_type_name(info ? info->temptypedef : nullptr) +
           ", tempinfo = " + print_address(info);
}

/// The call is a constructor of an old-style object: its result need not be used.
bool is_object_constructor_call(const tcallnode* call) {
    // A null `routine_def`, or one that is not a `tprocdef`, makes the cast null and the answer
    // false.
    const auto* pd = dynamic_cast<const tprocdef*>(call->routine_def);
    return pd && pd->proctypeoption == potype_constructor && is_object_type(pd->_class);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tnothingnode

tnothingnode* tnothingnode::create() {
    auto* n = new_node_of<tnothingnode>(nothingnode_class);
    n->init(nothingn);
    return n;
}

tnode* tnothingnode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* tnothingnode::first_pass() {
    expectloc = LOC_VOID;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// terrornode

terrornode* terrornode::create() {
    auto* n = new_node_of<terrornode>(errornode_class);
    n->init(errorn);
    return n;
}

tnode* terrornode::type_check() {
    flags.include(nf_error);
    // Set again in `first_pass`, because a block clears `codegen_error` before each of its
    // statements in either pass.
    codegen_error = true;
    resultdef = error_def;
    return nullptr;
}

tnode* terrornode::first_pass() {
    expectloc = LOC_VOID;
    codegen_error = true;
    return nullptr;
}

// Does nothing: a placeholder has no storage that could be written, and its error is raised by the
// passes.
void terrornode::mark_written() {}

// ---------------------------------------------------------------------------------------------
// tstatementnode

tstatementnode* tstatementnode::create(tnode* statement, tnode* next) {
    auto* n = new_node_of<tstatementnode>(statementnode_class);
    // `left` holds the statement and may be null for an empty one; `right` holds the rest of the
    // list.
    n->init(statementn, statement, next);
    return n;
}

tstatementnode::~tstatementnode() {
    // Unlink each successor before freeing it, so a long list is freed in a loop.
    tnode* next = right;
    right = nullptr;
    while (next != nullptr && next->nodetype == statementn) {
        auto* statement = static_cast<tstatementnode*>(next);
        next = statement->right;
        statement->right = nullptr;
        delete statement;
    }
    // What remains is null or a tail that is no statement node, so this delete does not recurse
    // along the list.
    delete next;
}

void tstatementnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    // A successor of another kind in the file is caught here, before the list is walked with casts
    // that do not test the kind.
    check_stored_kind(right, statementn);
}

// Checks a list by recursion: the own statement first, then the rest through `right`.
// `tblocknode::type_check` does not come this way; it loops over the list and checks each `left`
// directly.
tnode* tstatementnode::type_check() {
    resultdef = predef_void;
    if (left) {
        run_type_check(left);
        if (!current_settings.module_switches.contains(cs_extsyntax) && left->resultdef &&
            !is_void_type(left->resultdef)) {
            // A value may not stand as a statement; a call may, when its result goes somewhere
            // or it constructs.
            bool illegal = left->nodetype != calln;
            if (!illegal) {
                auto* call = static_cast<tcallnode*>(left);
                // Without extended syntax a call with a result is accepted only if it has a
                // `result_node` or its routine is a constructor; a void call never gets this far.
                illegal = !call->result_node &&
                          !(call->routine_def &&
                            call->routine_def->proctypeoption == potype_constructor);
            }
            if (illegal) emit_codegen_message(msgid::parser_e_illegalexpression);
        }
    }
    // The rest of the list is skipped after an error, unlike in a block, which carries on with the
    // next statement.
    if (!codegen_error) run_type_check(right);
    return nullptr;
}

tnode* tstatementnode::first_pass() {
    if (left) {
        run_first_pass(left);
        if (codegen_error) return nullptr;
        // The node takes over the needs of its own statement only; those of the rest of the list
        // stay on the following nodes.
        expectloc = left->expectloc;
        registers_int = left->registers_int;
        registers_fpu = left->registers_fpu;
    }
    run_first_pass(right);
    return nullptr;
}

// Loops along `right` instead of recursing, so consecutive statements are printed at the same
// indentation however long the list is.
void tstatementnode::print_tree(std::ostream& out) const {
    const tnode* p = this;
    while (const auto* statement = dynamic_cast<const tstatementnode*>(p)) {
        out << print_indent << "(";
        statement->print_info(out);
        out << "\n";
        print_indent_more();
        print_node(out, statement->left);
        print_indent_less();
        out << "\n" << print_indent << ")\n";
        p = statement->right;
    }
    // Prints a tail that is not a statement node; a normal list ends in null and prints nothing
    // more.
    if (p) print_node(out, p);
}

// ---------------------------------------------------------------------------------------------
// tblocknode

tblocknode* tblocknode::create(tnode* statements) {
    auto* n = new_node_of<tblocknode>(blocknode_class);
    n->init(blockn, statements);
    return n;
}

void tblocknode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    // The passes cast `left` to `tstatementnode` without a test, so the kind has to be verified
    // while reading.
    check_stored_kind(left, statementn);
}

// Visits the statements in order, gives each its own error state and ends with the type of the
// last one that is not empty. That is how a block can stand for a value: the one from
// `build_multi_concat` ends in a temp reference and so has the string's type.
tnode* tblocknode::type_check() {
    resultdef = predef_void;
    const bool ext_syntax = current_settings.module_switches.contains(cs_extsyntax);
    for (auto* statement = static_cast<tstatementnode*>(left); statement;
         statement = statement->next()) {
        if (!statement->left) continue;
        // Each statement is checked on its own: an error in one does not hide the others.
        codegen_error = false;
        run_type_check(statement->left);
        // Fetched after the check, because a type check may put another node in the statement's
        // place.
        tnode* value = statement->left;
        if (!codegen_error && !ext_syntax && value->nodetype == calln &&
            !is_void_type(value->resultdef)) {
            auto* call = static_cast<tcallnode*>(value);
            // Stricter than void-or-not: a call whose result is marked as used passes, and so does
            // a constructor of an old-style object, whose result may be dropped.
            if (!call->call_flags.contains(cnf_return_value_used) &&
                !is_object_constructor_call(call))
                emit_codegen_message_at(call->fileinfo, msgid::parser_e_illegalexpression);
        }
        // The block's type is that of its last non-empty statement.
        resultdef = value->resultdef;
    }
    return nullptr;
}

// Statements run one after another, so the block needs the largest register count among them, not
// the sum: 2, 3 and 1 integer registers give 3. The location is that of the last statement,
// matching the type chosen in `type_check`, and an empty block stays at `LOC_VOID`.
tnode* tblocknode::first_pass() {
    expectloc = LOC_VOID;
    for (auto* statement = static_cast<tstatementnode*>(left); statement;
         statement = statement->next()) {
        if (statement->left) {
            // An error in an earlier statement must not keep this one from being processed.
            codegen_error = false;
            run_first_pass(statement->left);
            statement->expectloc = statement->left->expectloc;
            statement->registers_int = statement->left->registers_int;
            statement->registers_fpu = statement->left->registers_fpu;
        } else {
            statement->registers_int = 0;
        }
        registers_int = std::max(registers_int, statement->registers_int);
        registers_fpu = std::max(registers_fpu, statement->registers_fpu);
        expectloc = statement->expectloc;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tasmnode

tasmnode* tasmnode::create(TAsmList* list) {
    auto* n = new_node_of<tasmnode>(asmnode_class);
    n->init(asmn);
    // The node takes ownership of `list` and deletes it in its destructor.
    n->p_asm = list;
    return n;
}

// A marker carries no list, so `p_asm` stays null. The flag makes the unit file routines skip the
// instruction items and keeps `type_check` from reporting an assembler block.
tasmnode* tasmnode::create_position_marker() {
    auto* n = new_node_of<tasmnode>(asmnode_class);
    n->init(asmn);
    n->flags.include(nf_get_asm_position);
    return n;
}

tasmnode::~tasmnode() {
    delete p_asm;
}

void tasmnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    // A marker has no items in the file, not even the terminator. This test has to match the one
    // in `write_to_unit_file`, or the reader would take the data that follows for assembler items.
    if (flags.contains(nf_get_asm_position)) return;
    p_asm = new TAsmList();
    // The stored items include the list's own start marker.
    p_asm->clear();
    // Reads until the null item that `write_to_unit_file` puts at the end.
    while (tai* item = load_asm_item(file))
        p_asm->append(item);
}

void tasmnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    if (flags.contains(nf_get_asm_position)) return;
    if (p_asm)
        for (TLinkedListItem* item = p_asm->first(); item; item = item->next)
            write_asm_item(file, static_cast<tai*>(item));
    // The terminator is written even when there is no list; the reader then builds an empty one.
    write_asm_item(file, nullptr);
}

// The items have their own references to prepare, so the step is passed on to each of them after
// the node's own; `resolve_deref` does the same on the way back.
void tasmnode::build_deref() {
    tnode::build_deref();
    if (p_asm)
        for (TLinkedListItem* item = p_asm->first(); item; item = item->next)
            static_cast<tai*>(item)->build_deref();
}

void tasmnode::resolve_deref() {
    tnode::resolve_deref();
    if (p_asm)
        for (TLinkedListItem* item = p_asm->first(); item; item = item->next)
            static_cast<tai*>(item)->deref();
}

tnode* tasmnode::type_check() {
    resultdef = predef_void;
    if (!flags.contains(nf_get_asm_position)) add_procinfo_flag(pi_has_assembler_block);
    return nullptr;
}

tnode* tasmnode::first_pass() {
    expectloc = LOC_VOID;
    return nullptr;
}

bool tasmnode::compare_data(const tnode*) const {
    // Two assembler blocks never count as equal, not even copies of each other, so a tree
    // comparison that reaches one fails.
    return false;
}

tnode* tasmnode::copy_node() const {
    auto* n = static_cast<tasmnode*>(tnode::copy_node());
    if (p_asm) {
        // The copy gets a list of its own, since both nodes delete theirs.
        n->p_asm = new TAsmList();
        // A new list already has its start marker; it is dropped because the copied items bring
        // one along.
        n->p_asm->clear();
        n->p_asm->append_copies_of_list(*p_asm);
    }
    n->currenttai = currenttai;
    return n;
}

// ---------------------------------------------------------------------------------------------
// ttempcreatenode

ttempcreatenode* ttempcreatenode::create(tdef* def, int32_t size, ttemptype temptype,
                                         bool allow_reg) {
    // The descriptor made here is what ties a temp together: the create node, its references and
    // its delete share it through `shared_ptr`, while `owner` is a plain pointer back to this
    // node. `def` must not be null.
    auto* n = new_node_of<ttempcreatenode>(tempcreatenode_class);
    n->init(tempcreaten);
    n->size = size;
    n->tempinfo = std::make_shared<ttempinfo>();
    n->tempinfo->temptypedef = def;
    n->tempinfo->temptype = temptype;
    n->tempinfo->owner = n;
    // The size limit applies to integer types only. A 4-byte integer qualifies and an 8-byte one
    // does not, while a floating-point type that fits the FPU qualifies whatever its size.
    const bool regable_type =
        def_is_fpu_regable(def) || (def_is_int_regable(def) && size <= 4);
    const bool managed_target =
        def->typ == pointerdef && static_cast<tpointerdef*>(def)->pointeddef &&
        static_cast<tpointerdef*>(def)->pointeddef->needs_init_table();
    // Each condition can veto the register: the caller, the type's class, a type without a
    // register size, a type that needs initialisation, and a pointer to such a type. The result is
    // a permission that `ttemprefnode::first_pass` turns into a location.
    n->tempinfo->may_be_in_reg = allow_reg && regable_type && type_to_cgsize(def) != OS_NO &&
                                 !def->needs_init_table() && !managed_target;
    return n;
}

ttempcreatenode::~ttempcreatenode() {
    // References may keep the descriptor alive after this node is gone, so the plain back pointer
    // is cleared to keep it from dangling.
    if (tempinfo && tempinfo->owner == this) tempinfo->owner = nullptr;
}

void ttempcreatenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    // The fields are read in the order in which `write_to_unit_file` puts them: size, register
    // flag, type reference, kind.
    size = file.get_longint();
    const uint8_t in_reg = file.get_byte();
    tderef type_deref = file.get_deref();
    const ttemptype temptype = file.get_enum<ttemptype>(ttemptype_count);
    file.check_read_error();
    // The register flag is stored as 0 or 1; any other byte, or a negative size, marks the file as
    // damaged.
    if (size < 0 || in_reg > 1) kqu_corrupt();
    tempinfo = std::make_shared<ttempinfo>();
    tempinfo->may_be_in_reg = in_reg != 0;
    // Only the stored reference is known at this point; `temptypedef` stays null until
    // `resolve_deref`.
    tempinfo->temptypedef_deref = type_deref;
    tempinfo->temptype = temptype;
    tempinfo->owner = this;
}

void ttempcreatenode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_longint(size);
    file.put_byte(tempinfo->may_be_in_reg ? 1 : 0);
    // Writes the reference prepared by `build_deref`, which therefore has to run before the node
    // is written.
    file.put_deref(tempinfo->temptypedef_deref);
    file.put_byte(tempinfo->temptype);
}

void ttempcreatenode::build_deref() {
    tnode::build_deref();
    tempinfo->temptypedef_deref.build(tempinfo->temptypedef);
}

void ttempcreatenode::resolve_deref() {
    tnode::resolve_deref();
    tempinfo->temptypedef = tempinfo->temptypedef_deref.resolve_def();
}

tnode* ttempcreatenode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* ttempcreatenode::first_pass() {
    expectloc = LOC_VOID;
    // A managed temp is finalised on every way out of the routine.
    if (tempinfo->temptypedef && tempinfo->temptypedef->needs_init_table())
        add_procinfo_flag(pi_needs_implicit_finally);
    return nullptr;
}

// Create nodes are compared by content, so two separate temps can be equal. References and deletes
// compare the descriptor itself and are equal only for the same temp.
bool ttempcreatenode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const ttempcreatenode*>(other);
    return tnode::compare_data(other) && size == o->size &&
           tempinfo->may_be_in_reg == o->tempinfo->may_be_in_reg &&
           types_equal(tempinfo->temptypedef, o->tempinfo->temptypedef);
}

tnode* ttempcreatenode::copy_node() const {
    // A hook that is still set means that an earlier copy of this temp was not finished by its
    // delete, or by the reference after a release. Going on would mix the nodes of two copies.
    if (tempinfo->hookoncopy) raise_internal_error(200211262);
    auto* n = static_cast<ttempcreatenode*>(tnode::copy_node());
    n->size = size;
    // The copy lives in memory: may-be-in-register stays false.
    n->tempinfo = std::make_shared<ttempinfo>();
    n->tempinfo->temptypedef = tempinfo->temptypedef;
    n->tempinfo->temptype = tempinfo->temptype;
    n->tempinfo->owner = n;
    // The copied references and delete find the new descriptor through the hook.
    tempinfo->hookoncopy = n->tempinfo;
    // A copy that ended in a release to normal leaves this flag set. Without the reset, the first
    // reference in the next copy would drop the hook, and the delete after it would find none.
    tempinfo->clear_hook_on_next_ref = false;
    return n;
}

void ttempcreatenode::print_data(std::ostream& out) const {
    out << print_indent << "size = " << size << ", " << temp_description(tempinfo.get())
        << "\n";
}

// ---------------------------------------------------------------------------------------------
// ttemprefnode

ttemprefnode* ttemprefnode::create(ttempcreatenode* temp) {
    return create_offset(temp, 0);
}

ttemprefnode* ttemprefnode::create_offset(ttempcreatenode* temp, int32_t offset) {
    auto* n = new_node_of<ttemprefnode>(temprefnode_class);
    n->init(temprefn);
    // Shares the descriptor of the create node, so later changes to it, such as its type being
    // resolved, are seen by each reference.
    n->tempinfo = temp->tempinfo;
    n->offset = offset;
    return n;
}

void ttemprefnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    // The file holds the index of the create node, not a pointer. `tempinfo` remains null until
    // `resolve_node_refs` looks the index up.
    tempidx = file.get_longint();
    offset = file.get_longint();
    file.check_read_error();
}

void ttemprefnode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_longint(owner_stream_index(tempinfo.get()));
    file.put_longint(offset);
}

void ttemprefnode::resolve_node_refs() {
    // The create node has to have been read by now; an index that leads to another kind of node
    // ends in an internal error.
    tempinfo = temp_create_by_index(tempidx)->tempinfo;
}

tnode* ttemprefnode::type_check() {
    // Catches a reference that was not connected to its create node and a temp whose type is not
    // resolved yet.
    if (!tempinfo || !tempinfo->temptypedef) raise_internal_error(200108233);
    resultdef = tempinfo->temptypedef;
    return nullptr;
}

tnode* ttemprefnode::first_pass() {
    expectloc = LOC_REFERENCE;
    tdef* def = tempinfo->temptypedef;
    // Memory is the default. With permission for a register, a persistent temp gets the `LOC_C...`
    // form and any other temp the plain one; a float type selects the FPU variants.
    if (!def->needs_init_table() && tempinfo->may_be_in_reg) {
        const bool persistent = tempinfo->temptype == tt_persistent;
        if (def->typ == floatdef)
            expectloc = persistent ? LOC_CFPUREGISTER : LOC_FPUREGISTER;
        else
            expectloc = persistent ? LOC_CREGISTER : LOC_REGISTER;
    }
    return nullptr;
}

void ttemprefnode::mark_written() {
    flags.include(nf_write);
}

bool ttemprefnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const ttemprefnode*>(other);
    return tnode::compare_data(other) && tempinfo == o->tempinfo && offset == o->offset;
}

// Relies on the create node being copied before its references, as it leaves the new descriptor in
// `hookoncopy`. In the block from `build_multi_concat`, the create node sets the hook, the
// reference in the call uses it, the delete asks for it to be cleared, and the final reference
// uses it and clears it.
tnode* ttemprefnode::copy_node() const {
    if (!tempinfo) raise_internal_error(2005071901);
    auto* n = static_cast<ttemprefnode*>(tnode::copy_node());
    n->offset = offset;
    if (tempinfo->hookoncopy) {
        n->tempinfo = tempinfo->hookoncopy;
        // After a release to normal only one more reference may follow: with the hook gone, a
        // second one would get the original's descriptor.
        if (tempinfo->clear_hook_on_next_ref) tempinfo->hookoncopy.reset();
    } else {
        // A temp made outside the copied part: the copy uses the same one.
        n->tempinfo = tempinfo;
    }
    return n;
}

void ttemprefnode::print_data(std::ostream& out) const {
    out << print_indent << temp_description(tempinfo.get()) << "\n";
}

// ---------------------------------------------------------------------------------------------
// ttempdeletenode

ttempdeletenode* ttempdeletenode::create(ttempcreatenode* temp) {
    auto* n = new_node_of<ttempdeletenode>(tempdeletenode_class);
    n->init(tempdeleten);
    n->tempinfo = temp->tempinfo;
    return n;
}

ttempdeletenode* ttempdeletenode::create_release_to_normal(ttempcreatenode* temp) {
    // Only a persistent temp can be turned into a normal one.
    if (temp->tempinfo->temptype != tt_persistent) raise_internal_error(200204211);
    ttempdeletenode* n = create(temp);
    n->release_to_normal = true;
    return n;
}

void ttempdeletenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    tempidx = file.get_longint();
    const uint8_t release = file.get_byte();
    file.check_read_error();
    // Stored as 0 or 1, so any other value means a damaged file.
    if (release > 1) kqu_corrupt();
    release_to_normal = release != 0;
}

void ttempdeletenode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_longint(owner_stream_index(tempinfo.get()));
    file.put_byte(release_to_normal ? 1 : 0);
}

void ttempdeletenode::resolve_node_refs() {
    // After this the delete shares the descriptor with the create node again, as it did when the
    // tree was built.
    tempinfo = temp_create_by_index(tempidx)->tempinfo;
}

tnode* ttempdeletenode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* ttempdeletenode::first_pass() {
    expectloc = LOC_VOID;
    return nullptr;
}

bool ttempdeletenode::compare_data(const tnode* other) const {
    return tnode::compare_data(other) &&
           tempinfo == static_cast<const ttempdeletenode*>(other)->tempinfo;
}

tnode* ttempdeletenode::copy_node() const {
    // Stricter than for a reference: a delete cannot be copied without its create node, because
    // the copy would release the original temp a second time.
    if (!tempinfo || !tempinfo->hookoncopy) raise_internal_error(200108234);
    auto* n = static_cast<ttempdeletenode*>(tnode::copy_node());
    n->tempinfo = tempinfo->hookoncopy;
    n->release_to_normal = release_to_normal;
    // A temp released to normal is still referenced after its delete: keep the hook until then.
    if (release_to_normal)
        tempinfo->clear_hook_on_next_ref = true;
    else
        tempinfo->hookoncopy.reset();
    return n;
}

void ttempdeletenode::print_data(std::ostream& out) const {
    out << print_indent << "release_to_normal: " << (release_to_normal ? "TRUE" : "FALSE")
        << ", " << temp_description(tempinfo.get()) << "\n";
}

// ---------------------------------------------------------------------------------------------
// Statement lists

tblocknode* new_statement_block(tstatementnode*& cursor) {
    // The list starts with an empty statement so that `cursor` points at a real node from the
    // beginning and `append_statement` needs no case for an empty block. The block owns the list;
    // `cursor` only points into it.
    cursor = tstatementnode::create(tnothingnode::create(), nullptr);
    return tblocknode::create(cursor);
}

void append_statement(tstatementnode*& cursor, tnode* node) {
    // `cursor` has to be the last statement. Linking after one in the middle would cut off the
    // rest of the list without freeing it.
    if (cursor->right) raise_internal_error(200204201);
    auto* statement = tstatementnode::create(node, nullptr);
    cursor->right = statement;
    // The caller's variable moves on to the new statement, so repeated calls append in order.
    cursor = statement;
}

// Returns null for a block without statements. The result can serve as the cursor for
// `append_statement` when more is to be added to an existing block.
tstatementnode* last_statement(tblocknode* block) {
    auto* statement = static_cast<tstatementnode*>(block->left);
    while (statement && statement->next())
        statement = statement->next();
    return statement;
}

void basicnode_unit_init() {
    // The `create` functions in this file allocate through these class variables, so they have to
    // be set before any of these nodes is built.
    nothingnode_class = &node_class_of<tnothingnode>;
    errornode_class = &node_class_of<terrornode>;
    asmnode_class = &node_class_of<tasmnode>;
    statementnode_class = &node_class_of<tstatementnode>;
    blocknode_class = &node_class_of<tblocknode>;
    tempcreatenode_class = &node_class_of<ttempcreatenode>;
    temprefnode_class = &node_class_of<ttemprefnode>;
    tempdeletenode_class = &node_class_of<ttempdeletenode>;
}

} // namespace kqc
