// The string concatenation rewrite and the short-string append nodes.
//
// No placeholders: the char append's code is the code generator's class.
#include "nodes/naddopt.h"

#include <algorithm>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

// The capacity limit of a short string. It also serves as the bound of an append whose left
// operand has no known length, so 255 means both "may be full" and "nothing known".
constexpr int32_t max_shortstring_length = 255;

/// `n` + `more`, at most 255.
uint8_t capped_length(int32_t n) {
    // The clamp comes before the cast: a sum such as 250 + 10 gives 255, while 260 cast straight
    // to `uint8_t` would wrap to 4 and make a possibly full string look nearly empty.
    return static_cast<uint8_t>(std::clamp(n, int32_t{0}, max_shortstring_length));
}

/// The length a constant-string operand appends; 255 when it is no longer a constant.
int32_t appended_length(const tnode* p) {
    if (p && p->nodetype == stringconstn) return static_cast<const tstringconstnode*>(p)->len;
    return max_shortstring_length;
}

/// The copy of `p` made as a node of the class `create` makes, with `p`'s flags.
template <class Create> tnode* append_node_like(tnode* p, const Create& create) {
    // The cast needs `p` to be a binary node, which `can_append_char` and
    // `can_append_const_string` establish by requiring `addn`. The operands are copied, so `p`
    // keeps its own children and still has to be freed by whoever holds it.
    auto* add = static_cast<tbinarynode*>(p);
    tnode* n = create(tnode::copy_tree(add->left), tnode::copy_tree(add->right));
    n->flags = p->flags;
    return n;
}

} // namespace

void taddoptnode::init_opt(tsubnodetype subtype, tnode* left_operand, tnode* right_operand) {
    // The kind stays `addn`, so code that tests only the node kind still sees an addition; the
    // append nodes are told apart by class and by `subnodetype`.
    tbinopnode::init(addn, left_operand, right_operand);
    subnodetype = subtype;
}

bool taddoptnode::compare_data(const tnode* other) const {
    return taddnode::compare_data(other) &&
           subnodetype == static_cast<const taddoptnode*>(other)->subnodetype;
}

// The inherited copy knows nothing of the subtype, so each level of the hierarchy adds its own
// field. A field added to one of these classes needs the same treatment here and in
// `compare_data`.
tnode* taddoptnode::copy_node() const {
    auto* n = static_cast<taddoptnode*>(taddnode::copy_node());
    n->subnodetype = subnodetype;
    return n;
}

tnode* taddsstringoptnode::type_check() {
    // The bound reads the operand's type, so the operands are checked first.
    run_type_check(left);
    run_type_check(right);
    if (codegen_error) return nullptr;
    // The bound is taken before the conversions below, while a char or a constant on the left can
    // still be recognised as such.
    compute_max_length();
    if (!is_shortstring_type(left->resultdef)) insert_type_conversion(left, predef_shortstring);
    if (!is_shortstring_type(right->resultdef)) insert_type_conversion(right, predef_shortstring);
    // Read after the conversion, so the result is a short string type even when the left operand
    // began as a char or another string type.
    resultdef = left->resultdef;
    return nullptr;
}

tnode* taddsstringoptnode::first_pass() {
    expectloc = LOC_REFERENCE;
    estimate_binary_registers(this, 0, 0);
    // Records in the routine's flags that its code makes calls. There may be no current routine,
    // hence the test.
    if (current_procinfo) current_procinfo->flags.include(pi_do_call);
    return nullptr;
}

bool taddsstringoptnode::compare_data(const tnode* other) const {
    return taddoptnode::compare_data(other) &&
           curmaxlen == static_cast<const taddsstringoptnode*>(other)->curmaxlen;
}

tnode* taddsstringoptnode::copy_node() const {
    auto* n = static_cast<taddsstringoptnode*>(taddoptnode::copy_node());
    n->curmaxlen = curmaxlen;
    return n;
}

// Works upwards along the left operands, whose bounds were set when they were type-checked. With a
// 3-character constant at the bottom, the first append gets 3; if it appends a char, the next one
// gets 3 + 1 = 4; if that one appends a 10-character constant, the one above gets 14.
void taddsstringoptnode::compute_max_length() {
    if (is_string_append_node(left)) {
        auto* chain = static_cast<taddsstringoptnode*>(left);
        // Once a chain may be full, no further append can raise the bound.
        if (chain->curmaxlen == max_shortstring_length) {
            curmaxlen = chain->curmaxlen;
            return;
        }
        switch (chain->subnodetype) {
        case addsstringcharoptn: curmaxlen = capped_length(chain->curmaxlen + 1); return;
        case addsstringcsstringoptn:
            curmaxlen = capped_length(chain->curmaxlen + appended_length(chain->right));
            return;
        }
        // Reached only by a subtype without a case above; a new `tsubnodetype` value has to say
        // how much it appends.
        raise_internal_error(291220001);
    }
    if (left->nodetype == stringconstn) {
        curmaxlen = capped_length(static_cast<tstringconstnode*>(left)->len);
    } else if (left->resultdef && is_char_type(left->resultdef)) {
        curmaxlen = 1;
    } else if (left->nodetype == typeconvn) {
        // A char that was already converted to a string still counts as one character; any other
        // conversion gives no usable bound.
        curmaxlen = static_cast<ttypeconvnode*>(left)->convtype == tc_char_2_string
                        ? 1
                        : max_shortstring_length;
    } else {
        curmaxlen = max_shortstring_length;
    }
}

taddsstringcharoptnode* taddsstringcharoptnode::create(tnode* left_operand,
                                                       tnode* right_operand) {
    auto* n = new_node_of<taddsstringcharoptnode>(addsstringcharoptnode_class);
    n->init_opt(addsstringcharoptn, left_operand, right_operand);
    return n;
}

taddsstringcsstringoptnode* taddsstringcsstringoptnode::create(tnode* left_operand,
                                                               tnode* right_operand) {
    auto* n = new_node_of<taddsstringcsstringoptnode>(addsstringcsstringoptnode_class);
    n->init_opt(addsstringcsstringoptn, left_operand, right_operand);
    return n;
}

tnode* taddsstringcsstringoptnode::first_pass() {
    // The helper appends its first argument to the second in place.
    tnode* appended = right;
    tnode* target = left;
    // The operands now belong to the call. Clearing the fields keeps this node from freeing them
    // when the call takes its place.
    left = nullptr;
    right = nullptr;
    return tcallnode::create_compilerproc("zvk_shortstr_append_shortstr",
                                          params_in_source_order({appended, target}));
}

bool is_string_concat_chain(tnode* p) {
    // `a + b + c` is the tree `(a + b) + c`, so its top node qualifies; plain `a + b` does not,
    // because its left operand is no addition. Only the left side is examined: `a + (b + c)` is
    // not a chain.
    if (!p || !p->resultdef || p->resultdef->typ != stringdef || p->nodetype != addn) return false;
    const tnode* next = static_cast<tbinarynode*>(p)->left;
    return next && next->nodetype == addn;
}

// For `(a + b) + c` the walk prepends c, then b, then a, giving the array a, b, c. The helper's
// result goes straight into the target of the current assignment where that is possible, otherwise
// into a temporary that becomes the value of a block. `p` itself is left intact, since its
// operands are copied.
tnode* build_multi_concat(tnode* p) {
    tdef* def = p->resultdef;
    const bool short_strings = is_shortstring_type(def);
    // Elements are added at the head, so walking from the last operand leaves source order.
    tnode* elements = nullptr;
    auto prepend = [&](tnode* operand) {
        tnode* element = tnode::copy_tree(operand);
        insert_type_conversion(element, def);
        // Short strings are handed over by address; operands of the other string types are passed
        // as they are.
        if (short_strings) element = taddrnode::create_internal(element);
        elements = tarrayconstructornode::create(element, elements);
    };
    tnode* cursor = p;
    while (cursor->nodetype == addn) {
        auto* add = static_cast<tbinarynode*>(cursor);
        prepend(add->right);
        cursor = add->left;
    }
    // The loop stops at the leftmost operand, which is no addition and has not been added yet.
    prepend(cursor);
    const std::string name =
        "zvk_" + static_cast<tstringdef*>(def)->string_type_name() + "_concat_multi";
    tassignmentnode* a = current_assignment_node;
    // Writing directly needs the whole right side to be this very node, a target of the same
    // string type, and a target that may be assigned to. If the chain is only part of a larger
    // expression, `a->right == p` fails and the temporary is used.
    if (a && a->right == p && a->left && a->left->resultdef && types_equal(a->left->resultdef, def) &&
        check_assignable(a->left, false)) {
        // The call returned below already stores the result, so the assignment must not store it
        // again.
        a->flags.include(nf_assign_done_in_right);
        return tcallnode::create_compilerproc(
            name, params_in_source_order({tnode::copy_tree(a->left), elements}));
    }
    tstatementnode* statements = nullptr;
    tblocknode* block = new_statement_block(statements);
    ttempcreatenode* temp = ttempcreatenode::create(def, def->size(), tt_persistent, true);
    append_statement(statements, temp);
    append_statement(statements,
                     tcallnode::create_compilerproc(
                         name, params_in_source_order({ttemprefnode::create(temp), elements})));
    // The release comes before the final reference because the last statement gives the block its
    // value. The temp has to be persistent for this: `create_release_to_normal` raises an internal
    // error for any other kind.
    append_statement(statements, ttempdeletenode::create_release_to_normal(temp));
    append_statement(statements, ttemprefnode::create(temp));
    return block;
}

bool is_string_append_node(tnode* p) {
    // A null `p` gives false, as `dynamic_cast` of a null pointer is null.
    return dynamic_cast<taddsstringoptnode*>(p) != nullptr;
}

bool can_append_char(tnode* p) {
    // `p` must not be null. The left operand is not examined, so the caller has to make sure that
    // this is a short string addition.
    if (!current_settings.optimizer_switches.contains(cs_opt_level1) || p->nodetype != addn)
        return false;
    const tnode* r = static_cast<tbinarynode*>(p)->right;
    return r && r->resultdef && is_char_type(r->resultdef);
}

bool can_append_const_string(tnode* p) {
    if (!current_settings.optimizer_switches.contains(cs_opt_level1) || p->nodetype != addn)
        return false;
    const tnode* r = static_cast<tbinarynode*>(p)->right;
    return r && r->nodetype == stringconstn;
}

tnode* new_append_char_node(tnode* p) {
    // The new node has not been type-checked: its `curmaxlen` is 0 until `type_check` computes it.
    return append_node_like(p, [](tnode* l, tnode* r) { return taddsstringcharoptnode::create(l, r); });
}

tnode* new_append_const_string_node(tnode* p) {
    return append_node_like(
        p, [](tnode* l, tnode* r) { return taddsstringcsstringoptnode::create(l, r); });
}

void addoptnode_unit_init() {
    // The `create` functions build their nodes through these class variables, so this has to run
    // before the first append node is made.
    addsstringcharoptnode_class = &node_class_of<taddsstringcharoptnode>;
    addsstringcsstringoptnode_class = &node_class_of<taddsstringcsstringoptnode>;
}

} // namespace kqc
