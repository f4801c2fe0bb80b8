// The set-element, in, range and case node classes, the case label tree with its stored form, and
// the set and array-of-const conversions of array constructors.
#include "nodes/nset.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "codegen/cgobj.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "infra/widestring.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The low 32 bits of a 64-bit value, as a signed number.
int32_t low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

/// Is `v` a value a 256-element set holds?
bool is_set_element_value(int64_t v) {
    return v >= 0 && v <= 255;
}

/// The bit of element `v` (0..255) of a set constant.
bool set_bit(const tkqunormalset& set, int64_t v) {
    const auto e = static_cast<std::size_t>(v);
    return (set[e / 8] >> (e % 8) & 1) != 0;
}

void include_bit(tkqunormalset& set, int64_t v) {
    const auto e = static_cast<std::size_t>(v);
    set[e / 8] = static_cast<uint8_t>(set[e / 8] | 1u << (e % 8));
}

/// A node owned while a conversion works on it: freed unless taken.
struct owned_node {
    owned_node() = default;
    explicit owned_node(tnode* node) : n(node) {}
    ~owned_node() { delete n; }
    owned_node(const owned_node&) = delete;
    owned_node& operator=(const owned_node&) = delete;
    tnode* take() { return std::exchange(n, nullptr); }

    tnode* n = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// tsetelementnode

tsetelementnode* tsetelementnode::create(tnode* low, tnode* high) {
    auto* n = new_node_of<tsetelementnode>(setelementnode_class);
    n->init(setelementn, low, high);
    return n;
}

void tsetelementnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    if (!left) kqu_corrupt();
}

tnode* tsetelementnode::type_check() {
    run_type_check(left);
    if (right) run_type_check(right);
    mark_read(left);
    if (codegen_error) return nullptr;
    resultdef = left->resultdef;
    return nullptr;
}

tnode* tsetelementnode::first_pass() {
    run_first_pass(left);
    if (right) run_first_pass(right);
    if (codegen_error) return nullptr;
    expectloc = left->expectloc;
    estimate_binary_registers(this, 0, 0);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tinnode

tinnode* tinnode::create(tnode* element, tnode* set) {
    auto* n = new_node_of<tinnode>(innode_class);
    n->init(inn, element, set);
    return n;
}

void tinnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinopnode::create_from_unit_file(kind, file);
    if (!left || !right) kqu_corrupt();
}

namespace {

/// The set constant of every value of the set type `def` (a set type name used as a set).
tsetconstnode* full_set_of(tsetdef* def) {
    tkqunormalset bits{};
    if (def->elementdef && def->elementdef->typ == orddef) {
        auto* od = static_cast<torddef*>(def->elementdef);
        for (int64_t v = std::max<int64_t>(od->low, 0); v <= std::min<int64_t>(od->high, 255); ++v)
            include_bit(bits, v);
    } else if (def->elementdef && def->elementdef->typ == enumdef) {
        auto* ed = static_cast<tenumdef*>(def->elementdef);
        // A subrange's chain goes on into the members of its base beyond its bounds.
        for (tenumsym* sym = ed->firstenum; sym; sym = sym->nextenum)
            if (sym->value >= ed->min_value() && sym->value <= ed->max_value() &&
                is_set_element_value(sym->value))
                include_bit(bits, sym->value);
    }
    return tsetconstnode::create(&bits, def);
}

/// Is `def` an element type the `in` operator reads without a size change?
bool is_byte_sized_element(tdef* def) {
    if (def->typ == orddef) {
        const tordtype t = static_cast<torddef*>(def)->ordtype;
        return t == u8bit || t == s8bit || t == bool8bit || t == uchar;
    }
    return def->typ != enumdef || static_cast<tenumdef*>(def)->max_value() <= 255;
}

/// `element in set` for a 64-bit element: tested as a 32-bit one only where its value lies in
/// 0..255, so that its high word counts. The element is evaluated once, into a temporary.
tnode* wide_element_test(tnode* element, tnode* set) {
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    auto* value = ttempcreatenode::create(element->resultdef, 8, tt_persistent, true);
    auto* result = ttempcreatenode::create(predef_boolean, 1, tt_persistent, true);
    append_statement(cursor, value);
    append_statement(cursor, result);
    append_statement(cursor, tassignmentnode::create(ttemprefnode::create(value), element));
    tnode* fits = taddnode::create(
        lten, ttypeconvnode::create_internal(ttemprefnode::create(value), predef_qword),
        tordconstnode::create(255, predef_qword, true));
    tnode* test = tinnode::create(
        ttypeconvnode::create_internal(ttemprefnode::create(value), predef_longint), set);
    append_statement(
        cursor,
        tifnode::create(fits, tassignmentnode::create(ttemprefnode::create(result), test),
                        tassignmentnode::create(ttemprefnode::create(result),
                                                tordconstnode::create(0, predef_boolean, true))));
    append_statement(cursor, ttempdeletenode::create(value));
    append_statement(cursor, ttempdeletenode::create_release_to_normal(result));
    append_statement(cursor, ttemprefnode::create(result));
    return block;
}

} // namespace

tnode* tinnode::type_check() {
    resultdef = predef_boolean;
    run_type_check(right);
    mark_read(right);
    if (codegen_error) return nullptr;
    if (is_array_constructor_type(right->resultdef)) {
        arrayconstructor_to_set(right);
        run_first_pass(right);
        if (codegen_error) return nullptr;
    }
    if (right->resultdef->typ != setdef) {
        emit_codegen_message(msgid::sym_e_settypeexpected);
        return nullptr;
    }
    auto* settype = static_cast<tsetdef*>(right->resultdef);
    if (right->nodetype == typen) {
        delete right;
        right = full_set_of(settype);
        run_type_check(right);
    }

    run_type_check(left);
    mark_read(left);
    if (codegen_error) return nullptr;
    if (!left->resultdef) raise_internal_error(20021126);
    // A wider integer keeps its width: narrowed to the element type, a value outside the set's
    // range would test the bit of its low byte. A 64-bit constant is folded whole; a 64-bit
    // variable is tested apart.
    const bool wide = settype->elementdef && is_integer_type(left->resultdef) &&
                      is_integer_type(settype->elementdef) &&
                      left->resultdef->size() > settype->elementdef->size();
    // The 32-bit view of a 64-bit element, tested apart, was hinted at already.
    const bool tested_apart = left->nodetype == typeconvn && left->flags.contains(nf_internal);
    if (current_settings.mode_switches.contains(m_zvk) && !is_byte_sized_element(left->resultdef) &&
        !tested_apart)
        emit_message(msgid::type_h_theleftoperandofthe);
    if (wide && left->resultdef->size() > 4) {
        if (left->nodetype == ordconstn) {
            if (!is_set_element_value(static_cast<tordconstnode*>(left)->value))
                return tordconstnode::create(0, predef_boolean, false);
            insert_internal_type_conversion(left, predef_longint);
        } else if (!is_empty_set_node(right)) {
            tnode* test = wide_element_test(left, right);
            left = nullptr;
            right = nullptr;
            return test;
        }
    }
    const bool keep_width = wide;
    if (current_settings.mode_switches.contains(m_zvk)) {
        if (settype->elementdef && !keep_width) insert_type_conversion(left, settype->elementdef);
    } else if (settype->elementdef && !keep_width) {
        insert_internal_type_conversion(left, settype->elementdef);
    }
    if (codegen_error) return nullptr;

    // Folding. The element of an empty set is not evaluated.
    if (!settype->elementdef || is_empty_set_node(right))
        return tordconstnode::create(0, predef_boolean, false);
    if (left->nodetype == ordconstn && right->nodetype == setconstn) {
        const int64_t v = static_cast<tordconstnode*>(left)->value;
        const auto* bits = static_cast<tsetconstnode*>(right)->value_set.get();
        // A value outside 0..255 has no bit in the set, so it is not in it.
        const bool in = bits && is_set_element_value(v) && set_bit(*bits, v);
        return tordconstnode::create(in ? 1 : 0, predef_boolean, true);
    }
    return nullptr;
}

tnode* tinnode::first_pass() {
    expectloc = LOC_REGISTER;
    run_first_pass(right);
    run_first_pass(left);
    if (codegen_error) return nullptr;
    max_child_registers(this);
    if (is_small_set_type(right->resultdef)) {
        // The element needs a register of its own when the set holds none it could reuse.
        if (left->nodetype != ordconstn && right->expectloc != LOC_REGISTER &&
            right->expectloc != LOC_CREGISTER && right->registers_int == 0)
            ++registers_int;
    } else {
        registers_int = std::max(registers_int, 3);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// trangenode

trangenode* trangenode::create(tnode* low, tnode* high) {
    auto* n = new_node_of<trangenode>(rangenode_class);
    n->init(rangen, low, high);
    return n;
}

void trangenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    if (!left || !right) kqu_corrupt();
}

tnode* trangenode::type_check() {
    run_type_check(left);
    run_type_check(right);
    mark_read(left);
    mark_read(right);
    if (codegen_error) return nullptr;
    if (types_compare_with_operators(left->resultdef, right->resultdef, left->nodetype) ==
        te_incompatible) {
        report_incompatible_types(left->resultdef, right->resultdef);
    } else if (left->nodetype == ordconstn && right->nodetype == ordconstn) {
        const int64_t low = static_cast<tordconstnode*>(left)->value;
        const int64_t high = static_cast<tordconstnode*>(right)->value;
        // A non-negative low with a negative high is an unsigned 64-bit range (0..QWord's top).
        if (high < low && !(low >= 0 && high < 0))
            emit_codegen_message(msgid::parser_e_highrangelimitlowrange);
    }
    resultdef = left->resultdef;
    return nullptr;
}

tnode* trangenode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    max_child_registers(this);
    expectloc = left->expectloc;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tcasenode

namespace {

/// Calls `f` on each block record's statement slot, present records only.
template <class F> void for_each_block(const TFPList& blocks, F f) {
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i))) f(block->statement);
}

} // namespace

tcasenode* tcasenode::create(tnode* selector) {
    auto* n = new_node_of<tcasenode>(casenode_class);
    n->init(casen, selector);
    return n;
}

tcasenode::~tcasenode() {
    free_case_labels(labels);
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i))) {
            delete block->statement;
            delete block;
        }
    delete elseblock;
}

void tcasenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    if (!left) kqu_corrupt();
    elseblock = load_node(file);
    const int32_t count = file.get_longint();
    file.check_read_error();
    // Each block takes at least the two bytes of a nil frame: a larger count is damage.
    if (count < 0 || count > file.entry_data_left() / 2) kqu_corrupt();
    for (int32_t i = 0; i < count; ++i)
        add_block(i, load_node(file));
    read_case_labels(file, count, labels);
}

void tcasenode::write_to_unit_file(Tcompilerkqufile& file) {
    if (!labels) raise_internal_error(ie_case_without_labels);
    tunarynode::write_to_unit_file(file);
    write_node(file, elseblock);
    file.put_longint(blocks.count());
    for (int32_t i = 0; i < blocks.count(); ++i) {
        auto* block = static_cast<tcaseblock*>(blocks.get(i));
        write_node(file, block ? block->statement : nullptr);
    }
    write_case_labels(file, labels);
}

void tcasenode::build_deref() {
    tunarynode::build_deref();
    for_each_block(blocks, [](tnode* s) {
        if (s) s->build_deref();
    });
    if (elseblock) elseblock->build_deref();
}

void tcasenode::resolve_deref() {
    tunarynode::resolve_deref();
    for_each_block(blocks, [](tnode* s) {
        if (s) s->resolve_deref();
    });
    if (elseblock) elseblock->resolve_deref();
}

void tcasenode::resolve_node_refs() {
    tunarynode::resolve_node_refs();
    for_each_block(blocks, [](tnode* s) {
        if (s) s->resolve_node_refs();
    });
    if (elseblock) elseblock->resolve_node_refs();
}

tnode* tcasenode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* tcasenode::first_pass() {
    expectloc = LOC_VOID;
    run_first_pass(left);
    mark_read(left);
    if (codegen_error) return nullptr;
    copy_left_register_needs(this);

    // Each branch runs for a share of the selector's values only.
    const int32_t saved_weight = code_generator ? code_generator->execution_weight : 0;
    const int32_t ranges = case_label_count(labels);
    if (code_generator && ranges > 0 && !current_settings.optimizer_switches.contains(cs_opt_size))
        code_generator->execution_weight = std::max(saved_weight / ranges, 1);
    auto visit = [this](tnode*& statement) {
        run_first_pass(statement);
        if (!statement) return;
        registers_int = std::max(registers_int, statement->registers_int);
        registers_fpu = std::max(registers_fpu, statement->registers_fpu);
    };
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i))) visit(block->statement);
    visit(elseblock);
    if (code_generator) code_generator->execution_weight = saved_weight;
    registers_int = std::max(registers_int, 1);
    return nullptr;
}

bool tcasenode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tcasenode*>(other);
    if (!tunarynode::compare_data(other) || !case_labels_equal(labels, o->labels) ||
        blocks.count() != o->blocks.count() || !nodes_equal(elseblock, o->elseblock))
        return false;
    auto statement = [](const TFPList& list, int32_t i) -> const tnode* {
        const auto* block = static_cast<const tcaseblock*>(list.get(i));
        return block ? block->statement : nullptr;
    };
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (!nodes_equal(statement(blocks, i), statement(o->blocks, i))) return false;
    return true;
}

tnode* tcasenode::copy_node() const {
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (!blocks.get(i)) raise_internal_error(200411302);
    auto* n = static_cast<tcasenode*>(tunarynode::copy_node());
    n->labels = copy_case_labels(labels);
    n->lowest_label_ = n->highest_label_ = nullptr;
    for (int32_t i = 0; i < blocks.count(); ++i) {
        auto* block = static_cast<tcaseblock*>(blocks.get(i));
        n->add_block(i, block->statement ? block->statement->copy_node() : nullptr);
    }
    n->elseblock = elseblock ? elseblock->copy_node() : nullptr;
    return n;
}

void tcasenode::set_parent_links() {
    tunarynode::set_parent_links();
    auto link = [this](tnode* child) {
        if (!child) return;
        child->parent = this;
        child->set_parent_links();
    };
    for_each_block(blocks, link);
    link(elseblock);
}

void tcasenode::add_label(int32_t blockid, int64_t low, int64_t high) {
    // Labels written in order make a chain of the tree: a range beyond the lowest or highest one
    // is put at that end directly, as inserting it from the root would, in constant time.
    const bool ordered = labels && lowest_label_ && low <= high;
    if (ordered && low > highest_label_->high) {
        tcaselabel* last = highest_label_;
        if (last->blockid == blockid && last->high + 1 == low) {
            last->high = high;
        } else {
            last->greater = new tcaselabel{low, high, blockid, nullptr, nullptr};
            highest_label_ = last->greater;
        }
        return;
    }
    if (ordered && high < lowest_label_->low) {
        tcaselabel* first = lowest_label_;
        if (first->blockid == blockid && high + 1 == first->low) {
            first->low = low;
        } else {
            first->less = new tcaselabel{low, high, blockid, nullptr, nullptr};
            lowest_label_ = first->less;
        }
        return;
    }
    const bool first_label = !labels;
    insert_case_label(new tcaselabel{low, high, blockid, nullptr, nullptr}, labels);
    if (first_label && labels) lowest_label_ = highest_label_ = labels;
    // A reversed range (already an error) may land beyond either end: the ends are unknown.
    if (low > high) lowest_label_ = highest_label_ = nullptr;
}

void tcasenode::add_block(int32_t index, tnode* statement) {
    if (index >= blocks.count()) blocks.set_count(index + 1);
    auto* block = new tcaseblock();
    block->statement = statement;
    if (auto* old = static_cast<tcaseblock*>(blocks.get(index))) {
        delete old->statement;
        delete old;
    }
    blocks.put(index, block);
}

void tcasenode::set_else_block(tnode* statement) {
    elseblock = statement;
}

// ---------------------------------------------------------------------------------------------
// The label tree
//
// The tree is not balanced: labels written in order make a chain as long as the label list, so
// every walk keeps its own stack instead of recursing.

namespace {

/// Does any range of the tree at `root` meet `low` .. `high`?
bool overlaps_any(const tcaselabel* root, int64_t low, int64_t high) {
    while (root) {
        if (high < root->low)
            root = root->less;
        else if (root->high < low)
            root = root->greater;
        else
            return true;
    }
    return false;
}

} // namespace

void insert_case_label(tcaselabel* label, tcaselabel*& root) {
    tcaselabel** slot = &root;
    for (;;) {
        tcaselabel* q = *slot;
        if (!q) {
            *slot = label;
            return;
        }
        if (label->low < q->low && label->high < q->low) {
            if (label->blockid == q->blockid && label->high + 1 == q->low) {
                // The widened record would cover any range of its less subtree that the new
                // one meets: such a range is a duplicate too.
                if (overlaps_any(q->less, label->low, label->high)) break;
                q->low = label->low;
                delete label;
                return;
            }
            slot = &q->less;
        } else if (q->high < label->low) {
            if (label->blockid == q->blockid && q->high + 1 == label->low) {
                if (overlaps_any(q->greater, label->low, label->high)) break;
                q->high = label->high;
                delete label;
                return;
            }
            slot = &q->greater;
        } else {
            break;
        }
    }
    emit_message(msgid::parser_e_duplicatecaselabel);
    delete label;
}

int32_t case_label_count(const tcaselabel* root) {
    int32_t count = 0;
    std::vector<const tcaselabel*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const tcaselabel* n = pending.back();
        pending.pop_back();
        ++count;
        if (n->less) pending.push_back(n->less);
        if (n->greater) pending.push_back(n->greater);
    }
    return count;
}

int64_t case_labels_min(const tcaselabel* root) {
    while (root->less)
        root = root->less;
    return root->low;
}

int64_t case_labels_max(const tcaselabel* root) {
    while (root->greater)
        root = root->greater;
    return root->high;
}

void free_case_labels(tcaselabel* root) {
    std::vector<tcaselabel*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        tcaselabel* n = pending.back();
        pending.pop_back();
        if (n->less) pending.push_back(n->less);
        if (n->greater) pending.push_back(n->greater);
        delete n;
    }
}

tcaselabel* copy_case_labels(const tcaselabel* root) {
    tcaselabel* copy = nullptr;
    std::vector<std::pair<const tcaselabel*, tcaselabel**>> pending;
    if (root) pending.emplace_back(root, &copy);
    while (!pending.empty()) {
        auto [from, slot] = pending.back();
        pending.pop_back();
        auto* n = new tcaselabel(*from);
        n->less = nullptr;
        n->greater = nullptr;
        *slot = n;
        if (from->less) pending.emplace_back(from->less, &n->less);
        if (from->greater) pending.emplace_back(from->greater, &n->greater);
    }
    return copy;
}

bool case_labels_equal(const tcaselabel* a, const tcaselabel* b) {
    std::vector<std::pair<const tcaselabel*, const tcaselabel*>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (!x || !y) {
            if (x != y) return false;
            continue;
        }
        if (x->low != y->low || x->high != y->high) return false;
        pending.emplace_back(x->less, y->less);
        pending.emplace_back(x->greater, y->greater);
    }
    return true;
}

namespace {

/// Flag byte of a stored label record.
constexpr uint8_t label_has_greater = 1;
constexpr uint8_t label_has_less = 2;

} // namespace

void write_case_labels(Tcompilerkqufile& file, const tcaselabel* root) {
    if (!root) raise_internal_error(ie_case_without_labels);
    // Preorder with the greater subtree first: the less one waits on the stack below it.
    std::vector<const tcaselabel*> pending{root};
    while (!pending.empty()) {
        const tcaselabel* n = pending.back();
        pending.pop_back();
        file.put_const_int(n->low);
        file.put_const_int(n->high);
        file.put_longint(n->blockid);
        file.put_byte(static_cast<uint8_t>((n->greater ? label_has_greater : 0) |
                                           (n->less ? label_has_less : 0)));
        if (n->less) pending.push_back(n->less);
        if (n->greater) pending.push_back(n->greater);
    }
}

void read_case_labels(Tcompilerkqufile& file, int32_t block_count, tcaselabel*& root) {
    // Each slot to fill with the bounds its record must keep within, so the code generator can
    // trust the order (its jump tables span min .. max).
    struct slot {
        tcaselabel** at;
        int64_t min;
        int64_t max;
    };
    std::vector<slot> pending{
        {&root, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}};
    while (!pending.empty()) {
        const slot s = pending.back();
        pending.pop_back();
        const int64_t low = file.get_const_int();
        const int64_t high = file.get_const_int();
        const int32_t blockid = file.get_longint();
        const uint8_t has = file.get_byte();
        file.check_read_error();
        if (high < low || low < s.min || high > s.max || blockid < 0 || blockid >= block_count ||
            (has & ~(label_has_greater | label_has_less)) != 0)
            kqu_corrupt();
        auto* n = new tcaselabel();
        n->low = low;
        n->high = high;
        n->blockid = blockid;
        *s.at = n;
        if (has & label_has_less) {
            if (low == std::numeric_limits<int64_t>::min()) kqu_corrupt();
            pending.push_back({&n->less, s.min, low - 1});
        }
        if (has & label_has_greater) {
            if (high == std::numeric_limits<int64_t>::max()) kqu_corrupt();
            pending.push_back({&n->greater, high + 1, s.max});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Array constructors as sets

namespace {

/// The state of one conversion of an array constructor into a set.
class tsetbuilder {
  public:
    /// Marks one constant element: outside 0..255 (unsigned) or already present is error 3074;
    /// the bit of its low 8 bits is set either way.
    void add_constant_set_element(int32_t value) {
        if (static_cast<uint32_t>(value) > 255) emit_message(msgid::parser_e_rangecheckerrorinset);
        highest = std::max<int64_t>(highest, value);
        const int64_t bit = static_cast<uint32_t>(value) & 0xFF;
        if (set_bit(constset, bit)) emit_message(msgid::parser_e_rangecheckerrorinset);
        include_bit(constset, bit);
    }

    /// Lets an element of type `def` raise the highest value and choose the element type.
    void widen_set_upper_bound(tdef* def) {
        if (def->typ == orddef) {
            auto* od = static_cast<torddef*>(def);
            if (od->high < highest) return;
            if (od->ordtype == uwidechar) {
                highest = 255;
                if (!element_type) element_type = def;
                return;
            }
            highest = od->high;
            if (!element_type) element_type = od->high > 255 || od->low < 0 ? predef_byte : def;
            highest = std::min<int64_t>(highest, 255);
        } else if (def->typ == enumdef) {
            auto* ed = static_cast<tenumdef*>(def);
            if (ed->max_value() < highest) return;
            if (!element_type) element_type = def;
            highest = ed->max_value();
        }
    }

    /// What elements are converted to: the element type, Byte while none is known.
    tdef* conversion_type() const { return element_type ? element_type : predef_byte; }

    /// Handles one element (`high` nil for a single value); false when its type check failed,
    /// which ends the walk.
    bool add_element(owned_node& low, owned_node& high, owned_node& built);

    tkqunormalset constset{};
    tdef* element_type = nullptr;
    int64_t highest = 0;

  private:
    void add_range(owned_node& low, owned_node& high, owned_node& built);
    void add_single(owned_node& low, owned_node& built);
    void add_string(tstringconstnode* s);
    /// Joins a set-element node of the two (converted) bounds to the built expression.
    void join_element(owned_node& low, owned_node& high, owned_node& built);
};

bool tsetbuilder::add_element(owned_node& low, owned_node& high, owned_node& built) {
    run_type_check(low.n);
    mark_read(low.n);
    if (high.n) {
        run_type_check(high.n);
        mark_read(high.n);
    }
    if (codegen_error) return false;
    tdef* def = low.n->resultdef;
    if (low.n->nodetype == stringconstn && !high.n) {
        // A string constant may still have the type of its characters' array.
        add_string(static_cast<tstringconstnode*>(low.n));
    } else if (def->typ == orddef || def->typ == enumdef) {
        if (high.n)
            add_range(low, high, built);
        else
            add_single(low, built);
    } else {
        // Strings count only as constants, whose characters are the elements.
        emit_codegen_message(msgid::type_e_ordinalexpressionexpected);
    }
    return true;
}

void tsetbuilder::add_range(owned_node& low, owned_node& high, owned_node& built) {
    tdef* high_type = high.n->resultdef;
    // Integer bounds of any width meet in the element type chosen for them.
    if (element_type && !types_equal(element_type, high_type) &&
        !(is_integer_type(element_type) && is_integer_type(high_type))) {
        emit_codegen_message_at(high.n->fileinfo, msgid::type_e_typeconflictbetween);
        return;
    }
    if (low.n->nodetype != ordconstn || high.n->nodetype != ordconstn) {
        widen_set_upper_bound(low.n->resultdef);
        widen_set_upper_bound(high_type);
        insert_type_conversion(low.n, conversion_type());
        insert_type_conversion(high.n, conversion_type());
        join_element(low, high, built);
        return;
    }
    // The bounds' own values: a conversion to Byte would cut a bound outside the set's range
    // into one inside it.
    const int32_t from = low32(static_cast<tordconstnode*>(low.n)->value);
    const int32_t to = low32(static_cast<tordconstnode*>(high.n)->value);
    if (!is_integer_type(high_type)) {
        element_type = high_type;
    } else if (is_set_element_value(from) && is_set_element_value(to)) {
        insert_type_conversion(low.n, predef_byte);
        insert_type_conversion(high.n, predef_byte);
    }
    for (int64_t v = from; v <= to; ++v) {
        add_constant_set_element(static_cast<int32_t>(v));
        // One message for a range reaching outside the set.
        if (!is_set_element_value(v)) break;
    }
}

void tsetbuilder::add_single(owned_node& low, owned_node& built) {
    tdef* def = low.n->resultdef;
    if (low.n->nodetype != ordconstn) {
        widen_set_upper_bound(def);
        insert_type_conversion(low.n, conversion_type());
        owned_node none;
        join_element(low, none, built);
        return;
    }
    const int64_t value = static_cast<tordconstnode*>(low.n)->value;
    if (!is_integer_type(def)) {
        if (current_settings.mode_switches.contains(m_delphi) && def->typ == enumdef) {
            highest = std::max(highest, value);
            if (!element_type) element_type = def;
        } else {
            widen_set_upper_bound(def);
        }
    }
    // The constant's own value, for the reason given for ranges; the conversion still checks
    // that its type fits the set's.
    if (is_set_element_value(value)) insert_type_conversion(low.n, conversion_type());
    add_constant_set_element(low32(value));
}

void tsetbuilder::add_string(tstringconstnode* s) {
    if (!element_type || !is_char_type(element_type)) {
        emit_codegen_message(msgid::type_e_typeconflictbetween);
    } else if (s->cst_type == cst_widestring) {
        for (int32_t i = 0; i < widestring_length(s->value_ws); ++i)
            add_constant_set_element(widestring_get_char(s->value_ws, i));
    } else {
        for (int32_t i = 0; i < s->len; ++i)
            add_constant_set_element(
                static_cast<uint8_t>(s->value_str[static_cast<std::size_t>(i)]));
    }
    if (!element_type) element_type = predef_char;
}

void tsetbuilder::join_element(owned_node& low, owned_node& high, owned_node& built) {
    tnode* element = tsetelementnode::create(low.take(), high.take());
    built.n = taddnode::create(addn, built.take(), element);
}

/// The next constructor node of a chain; nil at its end. A chain holds nothing else.
tarrayconstructornode* as_constructor(tnode* p) {
    if (p && p->nodetype != arrayconstructorn) raise_internal_error(200205105);
    return static_cast<tarrayconstructornode*>(p);
}

} // namespace

void arrayconstructor_to_set(tnode*& p) {
    if (!p) raise_internal_error(200205105);
    owned_node chain(as_constructor(p));
    p = nullptr;
    auto* constant = tsetconstnode::create(nullptr, nullptr);
    owned_node built(constant);
    tsetbuilder set;
    // Each element reports its own messages: the earlier ones' errors are kept aside.
    bool errors = codegen_error;
    bool has_elements = false;
    while (chain.n) {
        auto* node = static_cast<tarrayconstructornode*>(chain.n);
        owned_node element(std::exchange(node->left, nullptr));
        chain.n = as_constructor(std::exchange(node->right, nullptr));
        delete node;
        if (!element.n) continue;
        has_elements = true;
        owned_node low;
        owned_node high;
        if (element.n->nodetype == arrayconstructorrangen) {
            auto* range = static_cast<tarrayconstructorrangenode*>(element.n);
            low.n = std::exchange(range->left, nullptr);
            high.n = std::exchange(range->right, nullptr);
        } else {
            low.n = element.take();
        }
        codegen_error = false;
        const bool checked = set.add_element(low, high, built);
        errors = errors || codegen_error;
        if (!checked) break;
    }
    codegen_error = errors;
    if (!set.element_type && has_elements) set.element_type = predef_byte;
    constant->value_set = std::make_unique<tkqunormalset>(set.constset);
    constant->typedef_ = new tsetdef(set.element_type, low32(set.highest));
    run_type_check(built.n);
    p = built.take();
}

// ---------------------------------------------------------------------------------------------
// Elements of arrays of const and C variable arguments

namespace {

/// The type `p` is passed in, or nil when it goes as it is; `internal` tells that the conversion
/// is the compiler's own. Reports the types that cannot be passed (4024) and the real constants
/// widened for C (4059).
tdef* array_of_const_element_type(tnode* p, bool is_varargs, bool& internal) {
    tdef* def = p->resultdef;
    internal = false;
    auto wrong_type = [&] {
        emit_codegen_message_at1(p->fileinfo, msgid::type_e_wrongtypeinarrayconstructor,
                                 def->type_name());
        return nullptr;
    };
    switch (def->typ) {
    case arraydef: {
        tdef* element = static_cast<tarraydef*>(def)->elementdef;
        internal = true;
        if (element && is_char_type(element)) return predef_char_pointer;
        if (element && is_widechar_type(element)) return predef_widechar_pointer;
        return wrong_type();
    }
    case orddef:
        if (is_integer_type(def) && !is_64bit_integer_type(def)) return predef_longint;
        if (is_void_type(def)) return wrong_type();
        if (is_varargs && is_currency_type(def)) return predef_s64real;
        return nullptr;
    case stringdef: return is_varargs ? predef_char_pointer : nullptr;
    case enumdef: internal = true; return predef_longint;
    case objectdef:
        if (is_varargs || is_object_type(def)) return wrong_type();
        return nullptr;
    case procvardef: return predef_void_pointer;
    case floatdef: {
        const tfloattype kind = static_cast<tfloatdef*>(def)->floattype;
        if (!is_varargs) return kind == s64currency ? nullptr : *best_real_type_ref;
        const bool implicit_constant = p->nodetype == realconstn && !p->flags.contains(nf_explicit);
        if (implicit_constant) emit_message_at(p->fileinfo, msgid::type_w_convertingconstant);
        if (kind == s32real || kind == s64currency || implicit_constant) return predef_s64real;
        return nullptr;
    }
    case classrefdef: return is_varargs ? predef_void_pointer : nullptr;
    case variantdef: return is_varargs ? wrong_type() : nullptr;
    case abstractdef:
    case pointerdef:
    case recorddef:
    case formaldef:
    case setdef:
    case filedef:
    case undefineddef:
    case errordef:
    case procdef:
    case forwarddef: return nullptr;
    }
    return nullptr;
}

} // namespace

void convert_array_of_const_element(tnode*& p, bool is_varargs) {
    run_type_check(p);
    if (p->flags.contains(nf_error)) return;
    if (!is_varargs && p->nodetype == stringconstn) {
        p = ttypeconvnode::create_internal(p, predef_ansistring);
    } else {
        bool internal = false;
        if (tdef* to = array_of_const_element_type(p, is_varargs, internal))
            p = internal ? ttypeconvnode::create_internal(p, to) : ttypeconvnode::create(p, to);
    }
    run_type_check(p);
}

void setnode_unit_init() {
    setelementnode_class = &node_class_of<tsetelementnode>;
    innode_class = &node_class_of<tinnode>;
    rangenode_class = &node_class_of<trangenode>;
    casenode_class = &node_class_of<tcasenode>;
}

} // namespace kqc
