// Tests of node trees in unit files and of the tree dump: the frame and common part written and
// read back, stream numbering, temps finding their create node again, the class data of the
// basic, load, type and RTTI nodes, the checks a damaged stored tree meets (never a wild read),
// and the dump's line formats.
#include "nodes/node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

using nodetest::dump;
using nodetest::info_line;
using unittest::bytes;

// Builds small node trees, stores them in a unit image held in memory, reads them back and
// compares the two, or compares a tree's dump with expected text. Trees pass through stored first,
// since the writer refuses nodes fresh from create; image_of then builds the derefs and writes,
// and read_back loads the tree and resolves them. For damaged input the bytes are put together by
// hand from head, common_part, le32, nil_frame and join, and image_with wraps them as an entry.
// The dump tests need no image and work on fresh trees.
class NodeStream : public nodetest::NodeFixture {
  protected:
    // The base fixture is set up first, then the assembler items. The assembler block test needs
    // the latter, because its tai_comment items have to be created again while the tree is read.
    void SetUp() override {
        NodeFixture::SetUp();
        aasmtai_init();
        fill_asm_item_class_table();
    }

    /// A KQU image whose node-tree entry holds `root`, its derefs built first.
    static bytes image_of(tnode* root) {
        // The derefs must be built before node_tree_write stores them. A null root has none, yet
        // is still written, as the two bytes of a nil frame.
        if (root) root->build_deref();
        return unittest::kqu_image([&](Tcompilerkqufile& f) { node_tree_write(f, root); });
    }
    /// The node-tree entry's payload in `image`.
    static bytes payload_of(const bytes& image) {
        // The four size bytes start six bytes before the payload, lowest byte first, so two
        // further bytes lie between the size and the payload.
        const std::size_t at = unittest::first_entry_payload;
        uint32_t size = 0;
        // Going from the highest byte down lets each step shift the earlier ones up. The bytes 16,
        // 1, 0, 0 are taken as 0, 0, 1, 16 and give 1 * 256 + 16 = 272.
        for (int i = 3; i >= 0; --i)
            size = size << 8 | image[at - 6 + static_cast<std::size_t>(i)];
        return bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    /// An image whose first entry, number `nr`, holds exactly `payload`.
    static bytes image_with(const bytes& payload, uint8_t nr = entry_node_tree) {
        // The payload goes in first and write_entry then gives the entry its number. Passing
        // another number than entry_node_tree makes an image whose bytes are right but whose entry
        // is not a tree.
        return unittest::kqu_image([&](Tcompilerkqufile& f) {
            f.put_data(payload.data(), static_cast<int32_t>(payload.size()));
            f.write_entry(nr);
        });
    }
    /// The tree read from `image`, its derefs resolved.
    static std::unique_ptr<tnode> read_back(const bytes& image) {
        // The steps keep the order the reader needs: open the image, load the nodes, then resolve
        // the derefs of the whole tree. A nil tree gives null and has nothing to resolve. EXPECT
        // is used for the opening, since a failing ASSERT returns without a value and does not
        // compile in a function that returns one.
        Tcompilerkqufile f("memory.kqu");
        EXPECT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        std::unique_ptr<tnode> root(node_tree_load(f));
        if (root) root->resolve_deref();
        return root;
    }
    /// A copy: what an inline body stored in a unit is (its nodes may be written).
    static tnode* stored(tnode* fresh) {
        // Takes over the fresh tree and frees it, and the caller owns the copy. Pointers a test
        // kept into the fresh tree dangle afterwards, so nodes must be looked up again from the
        // returned root.
        tnode* copy = tnode::copy_tree(fresh);
        delete fresh;
        return copy;
    }
    /// The common part of a frame as the writer gives it for a plain node.
    bytes common_part() {
        // A nothing node adds no data of its own, so what follows the six bytes of marker, kind
        // and index is the common part alone. It can then be put behind the head of another kind.
        std::unique_ptr<tnode> n(stored(tnothingnode::create()));
        const bytes p = payload_of(image_of(n.get()));
        return bytes(p.begin() + 6, p.end());
    }
    /// A frame head: marker, kind, 32-bit index (little-endian as the fixture's images are).
    static bytes head(uint8_t kind, int32_t index) {
        // The detour through an unsigned value makes the byte split work for negative indexes as
        // well. Index 5 gives 5, 0, 0, 0 after the kind, and index -1 gives four bytes of 255.
        const auto u = static_cast<uint32_t>(index);
        return {255, kind, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    }
    // Joins the parts in the order given, which is the order in which the reader meets them.
    static bytes join(std::initializer_list<bytes> parts) {
        bytes all;
        for (const bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    // Lowest byte first, negative values in two's complement: -4 becomes 252, 255, 255, 255.
    static bytes le32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    }
    // Stands where a child is missing, such as the next statement of the last one in a block. It
    // has neither index nor common part.
    static const bytes& nil_frame() {
        static const bytes b{255, 0};
        return b;
    }
};

TEST_F(NodeStream, ANilTreeIsTwoBytes) {
    // No node exists, so there is no deref to build, and the reader answers the two bytes with a
    // null pointer instead of a node.
    const bytes image = image_of(nullptr);
    EXPECT_EQ(payload_of(image), (bytes{255, 0}));
    EXPECT_EQ(read_back(image), nullptr);
}

TEST_F(NodeStream, AFreshNodeIsRefusedAndItsCopyWritten) {
    std::unique_ptr<tnode> fresh(tnothingnode::create());
    // The same node is refused when fresh and accepted once copied, so the refusal depends on how
    // the node came about and not on what it holds.
    unittest::expect_internal_error([&] { image_of(fresh.get()); }, 200311071);
    std::unique_ptr<tnode> copy(fresh->copy_node());
    EXPECT_EQ(payload_of(image_of(copy.get())).size(), 6u + common_part().size());
}

TEST_F(NodeStream, TheCommonPartComesBackButNotTheFirstPassResults) {
    // Position, switches and block type are set to values that stand out, so that a field the
    // reader left at its default shows up below.
    at(300, 5);
    current_settings.local_switches = {cs_check_range, cs_check_overflow};
    block_type = bt_const;
    std::unique_ptr<tnode> n(stored(tnothingnode::create()));
    n->blocktype = bt_const;
    n->resultdef = predef_void;
    n->flags = {nf_pass1_done, nf_internal};
    // These two get values other than their defaults on purpose. The defaults LOC_INVALID and 0
    // found after reading then prove that they were not stored.
    n->expectloc = LOC_VOID;
    n->registers_int = 3;
    // The writer stores the node's own block type, not the one current while writing.
    block_type = bt_body;
    auto back = read_back(image_of(n.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nodetype, nothingn);
    EXPECT_EQ(back->blocktype, bt_const);
    EXPECT_EQ(back->fileinfo.line, 300);
    EXPECT_EQ(back->fileinfo.column, 5);
    EXPECT_EQ(back->localswitches, n->localswitches);
    EXPECT_EQ(back->resultdef, predef_void);
    // The flags return unfiltered, nf_pass1_done among them, although the results of that pass are
    // back at their defaults. Code that works on a loaded tree must not take the flag as proof
    // that expectloc or the register counts are filled in.
    EXPECT_EQ(back->flags, n->flags);
    EXPECT_EQ(back->expectloc, LOC_INVALID);
    EXPECT_EQ(back->registers_int, 0);
    // The root is the first node of the stream, so its index is 0.
    EXPECT_EQ(back->stream_index, 0);
    EXPECT_EQ(back->nodeclass, nothingnode_class);
}

TEST_F(NodeStream, NodesAreNumberedParentsFirst) {
    std::unique_ptr<tnode> root(
        stored(block({tnothingnode::create(), assign(load(local_var("A", predef_longint)),
                                                     load(local_var("B", predef_longint)))})));
    // The indexes checked below are those of the written tree, so the image has to be made before
    // they are looked at.
    const bytes image = image_of(root.get());
    auto* first = static_cast<tstatementnode*>(static_cast<tblocknode*>(root.get())->left);
    auto* second = first->next();
    auto* assignment = static_cast<tassignmentnode*>(second->left);
    // A node is numbered before its children, and a statement's own child before the next
    // statement. Here that gives block 0, statement 1, nothing 2, statement 3, assignment 4, load
    // of A 5 and load of B 6.
    EXPECT_EQ(root->stream_index, 0);
    EXPECT_EQ(first->stream_index, 1);
    EXPECT_EQ(first->left->stream_index, 2);
    EXPECT_EQ(second->stream_index, 3);
    EXPECT_EQ(assignment->stream_index, 4);
    EXPECT_EQ(assignment->left->stream_index, 5);
    EXPECT_EQ(assignment->right->stream_index, 6);
    auto back = read_back(image);
    EXPECT_EQ(dump(back.get()), dump(root.get()));
}

TEST_F(NodeStream, TempNodesShareTheirNewCreateNodesDescriptor) {
    // This pointer serves only to build the tree. Once stored has copied the tree and freed it,
    // the create node must be fetched from the copy or from the loaded tree.
    auto* create = ttempcreatenode::create(predef_longint, 4, tt_persistent, true);
    std::unique_ptr<tnode> root(stored(
        block({create, assign(ttemprefnode::create(create), load(local_var("A", predef_longint))),
               ttemprefnode::create_offset(create, 2),
               ttempdeletenode::create_release_to_normal(create)})));
    auto back = read_back(image_of(root.get()));
    ASSERT_NE(back, nullptr);
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(back.get())->left);
    auto* back_create = static_cast<ttempcreatenode*>(s->left);
    auto* ref1 = static_cast<ttemprefnode*>(static_cast<tassignmentnode*>(s->next()->left)->left);
    auto* ref2 = static_cast<ttemprefnode*>(s->next()->next()->left);
    auto* del = static_cast<ttempdeletenode*>(s->next()->next()->next()->left);
    const auto& info = back_create->tempinfo;
    // The pointers themselves are compared: both references and the delete node must share one
    // descriptor, because an equal but separate one would let them drift apart from their create
    // node.
    EXPECT_EQ(ref1->tempinfo, info);
    EXPECT_EQ(ref2->tempinfo, info);
    EXPECT_EQ(del->tempinfo, info);
    auto* written = static_cast<tstatementnode*>(static_cast<tblocknode*>(root.get())->left);
    // Reading makes a descriptor of its own. If the loaded tree still shared the written tree's
    // descriptor, freeing one tree would affect the other.
    EXPECT_NE(info, static_cast<ttempcreatenode*>(written->left)->tempinfo);
    EXPECT_EQ(info->owner, back_create);
    EXPECT_EQ(info->temptypedef, predef_longint);
    EXPECT_EQ(info->temptype, tt_persistent);
    EXPECT_EQ(back_create->size, 4);
    EXPECT_EQ(ref2->offset, 2);
    EXPECT_TRUE(del->release_to_normal);
}

TEST_F(NodeStream, LoadTypeRttiAndAssignmentKeepTheirData) {
    tsym* a = local_var("A", predef_longint);
    // The left side is a load without a routine and the right side one with a routine, so both
    // forms of the load node's data are read back.
    auto* assignment = assign(load(a), tloadnode::create_procvar(routine_sym, routine, unit));
    assignment->assigntype = at_plus;
    auto* type = ttypenode::create(predef_int64);
    type->allowed = true;
    std::unique_ptr<tnode> root(
        stored(block({assignment, type, trttinode::create(predef_ansistring, initrtti)})));
    auto back = read_back(image_of(root.get()));
    ASSERT_NE(back, nullptr);
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(back.get())->left);
    auto* back_assign = static_cast<tassignmentnode*>(s->left);
    EXPECT_EQ(back_assign->assigntype, at_plus);
    auto* target = static_cast<tloadnode*>(back_assign->left);
    // The symbol tables of this run are still there, so the resolved deref must lead to the very
    // same symbol object, not to one of equal name.
    EXPECT_EQ(target->symbol, a);
    EXPECT_EQ(target->symtable, a->owner);
    EXPECT_EQ(target->procdef, nullptr);
    auto* value = static_cast<tloadnode*>(back_assign->right);
    EXPECT_EQ(value->symbol, routine_sym);
    EXPECT_EQ(value->procdef, routine);
    auto* back_type = static_cast<ttypenode*>(s->next()->left);
    EXPECT_EQ(back_type->typedef_, predef_int64);
    EXPECT_TRUE(back_type->allowed);
    auto* rtti = static_cast<trttinode*>(s->next()->next()->left);
    EXPECT_EQ(rtti->rttidef, predef_ansistring);
    EXPECT_EQ(rtti->rttitype, initrtti);
    auto* written = static_cast<tstatementnode*>(static_cast<tblocknode*>(root.get())->left);
    EXPECT_TRUE(nodes_equal(back_assign, written->left));
}

TEST_F(NodeStream, AssemblerBlocksKeepTheirItemsAndMarkersNone) {
    auto* list = new TAsmList();
    list->append(new tai_comment("first"));
    list->append(new tai_comment("second"));
    std::unique_ptr<tnode> root(
        stored(block({tasmnode::create(list), tasmnode::create_position_marker()})));
    auto back = read_back(image_of(root.get()));
    ASSERT_NE(back, nullptr);
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(back.get())->left);
    auto* items = static_cast<tasmnode*>(s->left)->p_asm;
    ASSERT_NE(items, nullptr);
    std::vector<std::string> texts;
    // The cast passes over items of other classes, such as the list's start marker, so the texts
    // hold the two comments alone and in order.
    for (TLinkedListItem* i = items->first(); i; i = i->next)
        if (auto* c = dynamic_cast<tai_comment*>(i)) texts.push_back(c->str);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    // The list's own start marker came back once, not twice.
    EXPECT_EQ(items->count(), 3);
    auto* marker = static_cast<tasmnode*>(s->next()->left);
    // A position marker is told from an assembler block by this flag and has no item list, so code
    // must not follow p_asm without looking.
    EXPECT_TRUE(marker->flags.contains(nf_get_asm_position));
    EXPECT_EQ(marker->p_asm, nullptr);
}

TEST_F(NodeStream, AGotoIsNeverStored) {
    // The label has a pointer of its own and is declared first. Locals are destroyed in reverse
    // order, so it outlives the goto that refers to it.
    std::unique_ptr<tnode> target(tlabelnode::create(nullptr));
    std::unique_ptr<tnode> jump(stored(tgotonode::create(static_cast<tlabelnode*>(target.get()))));
    unittest::expect_internal_error([&] { image_of(jump.get()); }, 200506181);
    // The writer never yields a goto frame, so one is made by hand to reach the reader's own
    // check, which has a different number from the writer's.
    const bytes frame = join({head(goton, 0), common_part()});
    unittest::expect_internal_error([&] { read_back(image_with(frame)); }, 200506182);
}

TEST_F(NodeStream, DamagedTreesStopWithTheirMessage) {
    const bytes common = common_part();
    bytes bad_block_type = common;
    // The block type is the first byte of the common part, and the count is the first value past
    // the valid ones.
    bad_block_type[0] = tblock_type_count;
    struct Case {
        const char* what;
        bytes payload;
        int32_t internal_error; ///< 0: fatal 10014
    };
    // Each payload is right up to the point its name tells, so the check meant is the one that
    // stops the reader. A temp reference stores the index of its create node first: index 7 was
    // never read, while index 0 in the next case is the block, a node that exists but creates no
    // temp. The nil frame there ends the statement list.
    const Case cases[] = {
        {"no marker", {0, nothingn}, 200208151},
        {"kind 75", {255, 75}, 200208152},
        {"kind without class", join({head(dataconstn, 0), common}), 200208153},
        {"negative index", join({head(nothingn, -1), common}), 200311072},
        {"index out of order", join({head(nothingn, 5), common}), 0},
        {"marker only", {255}, 0},
        {"frame cut short", join({head(nothingn, 0), bytes(common.begin(), common.begin() + 6)}),
         0},
        {"block type out of range", join({head(nothingn, 0), bad_block_type}), 0},
        {"reference to a node never read",
         join({head(temprefn, 0), common, le32(7), le32(0)}), 200311073},
        {"reference to a node that creates no temp",
         join({head(blockn, 0), common, head(statementn, 1), common, head(temprefn, 2), common,
               le32(0), le32(0), nil_frame()}),
         200311075},
        {"temp of negative size",
         join({head(tempcreaten, 0), common, le32(-4), {0}, le32(-1), {tt_normal}}), 0},
        {"block holding no statement", join({head(blockn, 0), common, head(nothingn, 1), common}),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A number means an internal error with exactly that number, and 0 means the general read
        // error with its fixed text.
        if (c.internal_error)
            unittest::expect_internal_error([&] { read_back(image_with(c.payload)); },
                                            c.internal_error);
        else
            unittest::expect_abort([&] { read_back(image_with(c.payload)); },
                                   unittest::read_error_text);
    }
}

TEST_F(NodeStream, TheTreeMustBeTheNextEntry) {
    std::unique_ptr<tnode> n(stored(tnothingnode::create()));
    // The payload is a valid tree, so the entry number alone causes the refusal. The reader does
    // not search on for a later tree entry.
    const bytes p = payload_of(image_of(n.get()));
    unittest::expect_abort([&] { read_back(image_with(p, entry_skipped_81)); },
                           unittest::read_error_text);
}

TEST_F(NodeStream, NestingIsReadToItsLimitAndNoDeeper) {
    // Statements nested through their statement child: every frame one level deeper.
    auto nested = [](int32_t depth) {
        // The lone nothing node is depth 1 and each round puts one statement around it, so
        // nested(3) is a statement holding a statement holding the nothing node.
        tnode* n = tnothingnode::create();
        for (int32_t i = 1; i < depth; ++i)
            n = tstatementnode::create(n, nullptr);
        return n;
    };
    // Both sides of the limit are tried: a tree of exactly max_node_stream_depth levels loads, and
    // one level more ends in the read error.
    std::unique_ptr<tnode> deepest(stored(nested(max_node_stream_depth)));
    EXPECT_NE(read_back(image_of(deepest.get())), nullptr);
    std::unique_ptr<tnode> too_deep(stored(nested(max_node_stream_depth + 1)));
    unittest::expect_abort([&] { read_back(image_of(too_deep.get())); },
                           unittest::read_error_text);
}

// ---------------------------------------------------------------------------------------------
// The dump

TEST_F(NodeStream, TheInfoLineNamesKindTypePositionAndLocations) {
    at(3, 4);
    std::unique_ptr<tnode> n(tnothingnode::create());
    EXPECT_EQ(info_line(n.get()), "nothingn, resultdef = <nil>, pos = (3,4), loc = LOC_INVALID, "
                                  "expectloc = LOC_INVALID, intregs = 0, fpuregs = 0");
    // Set by hand, since no pass has run. The line shortens some location names, so LOC_REFERENCE
    // appears as LOC_REF and LOC_CREGISTER as LOC_CREG.
    n->resultdef = predef_longint;
    n->expectloc = LOC_CREGISTER;
    n->location.loc = LOC_REFERENCE;
    n->registers_int = 2;
    n->registers_fpu = 1;
    EXPECT_EQ(info_line(n.get()), "nothingn, resultdef = \"LongInt\", pos = (3,4), loc = LOC_REF, "
                                  "expectloc = LOC_CREG, intregs = 2, fpuregs = 1");
    std::unique_ptr<tnode> conv(ttypeconvnode::create(load(local_var("A", predef_longint)),
                                                      predef_byte));
    static_cast<ttypeconvnode*>(conv.get())->convtype = tc_int_2_int;
    // A conversion puts its own field after the common ones. The search text starts at fpuregs so
    // that this place in the line is checked too.
    EXPECT_NE(info_line(conv.get()).find(", fpuregs = 0, convtype = tc_int_2_int"),
              std::string::npos);
}

TEST_F(NodeStream, StatementListsTempsAndLoadsPrintTheirLines) {
    at(1, 1);
    tsym* a = local_var("A", predef_longint);
    auto* create = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    std::unique_ptr<tnode> root(
        block({create, assign(ttemprefnode::create(create), load(a)),
               ttempdeletenode::create(create)}));
    const std::string line = "pos = (1,1), loc = LOC_INVALID, expectloc = LOC_INVALID, "
                             "intregs = 0, fpuregs = 0";
    const std::string stmt = "(statementn, resultdef = <nil>, " + line + "\n";
    // The expected text has a fixed word where the descriptor's address would stand, so the
    // comparison does not depend on where it was allocated.
    const std::string temp = "temptypedef = \"LongInt\", tempinfo = $ADDRESS";
    // Each level indents by three blanks. Statements of one block stand side by side although each
    // is the child of the one before, and a blank line ends each of them. The load's missing child
    // prints as nil.
    EXPECT_EQ(dump(root.get()),
              "(blockn, resultdef = <nil>, " + line + "\n" +
              "   " + stmt +
              "      (tempcreaten, resultdef = <nil>, " + line + "\n" +
              "         size = 4, " + temp + "\n" +
              "      )\n"
              "\n"
              "   )\n" +
              "   " + stmt +
              "      (assignn, resultdef = <nil>, " + line + "\n" +
              "         (temprefn, resultdef = <nil>, " + line + "\n" +
              "            " + temp + "\n" +
              "         )\n" +
              "         (loadn, resultdef = <nil>, " + line + "\n" +
              "            symbol = A\n"
              "            nil\n"
              "         )\n"
              "      )\n"
              "\n"
              "   )\n" +
              "   " + stmt +
              "      (tempdeleten, resultdef = <nil>, " + line + "\n" +
              "         release_to_normal: FALSE, " + temp + "\n" +
              "      )\n"
              "\n"
              "   )\n"
              ")\n");
}

TEST_F(NodeStream, ARoutineLoadNamesItsRoutine) {
    // The routine is a data line of its own; the frame child follows.
    std::unique_ptr<tnode> n(tloadnode::create_procvar(routine_sym, routine, unit));
    const std::string text = dump(n.get());
    const std::string data = "\n   symbol = TestProc\n   procdef = " + routine->full_name(false) +
                             "\n   nil\n)\n";
    // The unsigned subtraction in the next step would wrap around if the dump were shorter than
    // the expected tail, so the test stops here in that case.
    ASSERT_GE(text.size(), data.size()) << text;
    EXPECT_EQ(text.substr(text.size() - data.size()), data) << text;
}

TEST_F(NodeStream, ParseTreeLogAppends) {
    // The log goes to tree.log in the current directory, so the test moves into a directory of its
    // own. The process number in its name keeps test processes that run side by side apart.
    const auto saved = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kqc_treelog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::unique_ptr<tnode> n(tnothingnode::create());
    append_tree_log(n.get());
    append_tree_log(nullptr);
    std::ifstream in("tree.log");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The old directory is restored before the temporary one is removed, so the process never
    // stands in a directory that is gone.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
    // Two calls leave both texts in order, which a log opened anew each time would not. A null
    // tree adds the line nil.
    EXPECT_EQ(text, dump(n.get()) + "nil\n");
}

} // namespace
} // namespace kqc
