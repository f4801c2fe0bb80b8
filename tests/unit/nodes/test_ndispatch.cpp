// Method calls on variants: the call descriptor's bytes, the argument block's slots, the helper
// call with its arguments, and the arguments that cannot be passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ndispatch.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::nodetest {
namespace {

// The tests translate a call, sort the resulting block into its statements and read the nodes
// directly. Most of them stop there, without running the passes.
class DispatchCalls : public NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        // The system unit's variant record and its pointer, which the helper takes.
        auto* fields = new trecordsymtable(1);
        for (int i = 0; i < 4; ++i)
            fields->add_field(new tfieldvarsym("w" + std::to_string(i), vs_value, predef_ulong, {}));
        vardata = new trecorddef(fields);
        add_base_type("TVARDATA", vardata);
        add_base_type("PVARDATA", new tpointerdef(vardata));
        object = local_var("v", predef_variant);
    }

    /// The statements of `block` in order, the opening empty statement left out.
    static std::vector<tnode*> statements_of(tblocknode* block) {
        // The statement chain runs through right, with the statement itself in left. The filter
        // drops every nothingn statement, not just the first, so the indexes in the tests count
        // only real statements.
        std::vector<tnode*> result;
        for (auto* s = static_cast<tstatementnode*>(block->left); s;
             s = static_cast<tstatementnode*>(s->right))
            if (s->left->nodetype != nothingn) result.push_back(s->left);
        return result;
    }

    /// The bytes of the descriptor as the dump shows them.
    static std::string descriptor_bytes(tblocknode* block) {
        const std::string text = dump(block);
        const std::size_t at = text.find("data = ");
        // Without a data line the result is empty, so a comparison fails instead of substr
        // throwing. The 7 skips the length of "data = ".
        if (at == std::string::npos) return "";
        return text.substr(at + 7, text.find('\n', at) - at - 7);
    }

    /// "a,b,c" of the bytes of `s`.
    static std::string byte_list(const std::string& s) {
        // Reading through unsigned char prints bytes above 127 as 128 to 255 rather than as
        // negative numbers. "Foo" becomes "70,111,111".
        std::string out;
        for (unsigned char c : s)
            out += (out.empty() ? "" : ",") + std::to_string(c);
        return out;
    }

    /// The argument chain of `values` in source order.
    static tnode* arguments(std::initializer_list<tnode*> values) {
        // Each new node takes the chain so far as its successor, so the head that is returned is
        // the last argument. An empty list gives nullptr.
        tnode* head = nullptr;
        for (tnode* v : values)
            head = tcallparanode::create(v, head);
        return head;
    }

    trecorddef* vardata = nullptr;
    tlocalvarsym* object = nullptr;
};

TEST_F(DispatchCalls, ConstantsArePassedAsLongIntAndWideStringLastArgumentFirst) {
    tblocknode* block = translate_dispatch_call(
        load(object), arguments({int_const(1), string_const("xy")}), "Foo");
    // Type codes stand in chain order, so the string, the second argument, comes before the
    // integer.
    const std::string codes = byte_list(std::string{static_cast<char>(
                                  predef_widestring->variant_type_code())}) +
                              "," + std::to_string(predef_longint->variant_type_code());
    // The second byte is the number of arguments. The type codes follow the first three bytes,
    // then the method name with a closing zero: "Foo" ends the list as 70,111,111,0.
    EXPECT_EQ(descriptor_bytes(block), "1,2,0," + codes + "," + byte_list("Foo") + ",0");

    const std::vector<tnode*> s = statements_of(block);
    // Seven statements: the one at index 0, which is not inspected, the creation of the argument
    // block, two stores, the call, a temp delete and the final reference.
    ASSERT_EQ(s.size(), 7u);
    ASSERT_EQ(s[1]->nodetype, tempcreaten);
    // Two arguments at four bytes each make 8.
    EXPECT_EQ(static_cast<ttempcreatenode*>(s[1])->size, 8);
    // Byte offset of each slot and the type stored there, last argument first: the string at 0,
    // the integer at 4.
    const std::vector<std::pair<int32_t, tdef*>> slots = {{0, predef_widestring},
                                                         {4, predef_longint}};
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(s[2 + i]->nodetype, assignn);
        auto* a = static_cast<tassignmentnode*>(s[2 + i]);
        auto* slot = static_cast<ttypeconvnode*>(a->left);
        // The target of a store is a conversion around a dereferenced sum, whose right operand is
        // the slot's byte offset.
        ASSERT_EQ(slot->left->nodetype, derefn);
        auto* sum = static_cast<taddnode*>(static_cast<tderefnode*>(slot->left)->left);
        ASSERT_EQ(sum->right->nodetype, ordconstn);
        EXPECT_EQ(static_cast<tordconstnode*>(sum->right)->value, slots[i].first);
        auto* value = static_cast<ttypeconvnode*>(a->right);
        // The outer conversion has not been type-checked yet, so it has no result type, while the
        // value below it already has its own.
        EXPECT_EQ(value->resultdef, nullptr);
        EXPECT_EQ(value->totypedef, predef_void_pointer);
        EXPECT_EQ(value->left->resultdef, slots[i].second);
    }
    ASSERT_EQ(s[4]->nodetype, calln);
    EXPECT_EQ(s[5]->nodetype, tempdeleten);
    EXPECT_TRUE(static_cast<ttempdeletenode*>(s[5])->release_to_normal);
    ASSERT_EQ(s[6]->nodetype, temprefn);
    EXPECT_EQ(static_cast<ttemprefnode*>(s[6])->tempinfo->temptypedef, predef_olevariant);
    EXPECT_EQ(unittest::shown.size(), 0u);
    // The passes may put another node in place of the root, so check gets a variable of the base
    // type, and that variable is what is deleted.
    tnode* n = block;
    check(n);
    EXPECT_FALSE(failed);
    EXPECT_EQ(n->resultdef, predef_olevariant);
    delete n;
}

TEST_F(DispatchCalls, NamedArgumentsFollowTheMethodNameAndAnEmptyArgumentLeavesItsSlot) {
    tnode* args = arguments({int_const(7), tnothingnode::create()});
    // The head of the chain is the last argument, so the name "Size" goes to the empty argument
    // and not to the 7.
    static_cast<tcallparanode*>(args)->third = string_const("Size");
    tblocknode* block = translate_dispatch_call(load(object), args, "Go");
    const std::string codes =
        std::to_string(static_cast<uint8_t>(predef_void->variant_type_code())) + "," +
        std::to_string(predef_longint->variant_type_code());
    // An empty argument still counts and is coded with the type code of void. The names form
    // zero-ended strings one after the other: 71,111,0 for "Go", then 83,105,122,101,0 for "Size".
    EXPECT_EQ(descriptor_bytes(block),
              "1,2,0," + codes + "," + byte_list("Go") + ",0," + byte_list("Size") + ",0");
    // Only the integer is stored, in slot 1.
    const std::vector<tnode*> s = statements_of(block);
    ASSERT_EQ(s.size(), 6u);
    ASSERT_EQ(s[2]->nodetype, assignn);
    auto* slot = static_cast<ttypeconvnode*>(static_cast<tassignmentnode*>(s[2])->left);
    auto* sum = static_cast<taddnode*>(static_cast<tderefnode*>(slot->left)->left);
    // The empty argument keeps offset 0 for itself, so the integer goes to 4 although it is the
    // only store.
    EXPECT_EQ(static_cast<tordconstnode*>(sum->right)->value, 4);
    EXPECT_EQ(s[3]->nodetype, calln);
    delete block;
}

TEST_F(DispatchCalls, WithoutArgumentsTheBlockIsEmpty) {
    tblocknode* block = translate_dispatch_call(load(object), nullptr, "Foo");
    EXPECT_EQ(descriptor_bytes(block), "1,0,0," + byte_list("Foo") + ",0");
    const std::vector<tnode*> s = statements_of(block);
    // The five statements that remain are those of the two-argument call without its two stores.
    // The block is still created, with size 0.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(static_cast<ttempcreatenode*>(s[1])->size, 0);
    delete block;
}

TEST_F(DispatchCalls, ARecordArgumentCannotBePassed) {
    at(6);
    tnode* value = load(local_var("r", vardata));
    tblocknode* block = translate_dispatch_call(load(object), arguments({value}), "Foo");
    // The error carries the line set by at(6) before the argument was built.
    EXPECT_EQ(message_line(msgid::type_e_typeisnotautomatable, {vardata->type_name()}), 6);
    // Five fixed statements and one store: the translation reports the record but still builds the
    // whole call.
    EXPECT_EQ(statements_of(block).size(), 6u);
    delete block;
}

} // namespace
} // namespace kqc::nodetest
