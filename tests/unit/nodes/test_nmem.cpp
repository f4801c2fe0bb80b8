// Tests of the memory nodes: VMT addresses of classes, class references and type nodes, the
// parent frame's checks, the address-of rules (constants, routines and procedure variables by
// mode, typed addresses), dereferences, field locations, the index rules of arrays, pointers,
// strings and variants with the unique-making helper, with statements, and stored nodes that
// lack their operand.
#include "nodes/nmem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nodes/ncnv.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/nodes/probe_node.h"

namespace kqc {
namespace {

using namespace nodetest;

// Provides a class, two records of different size and a character array, and keeps the last tree
// that was run in result. Tests can therefore look at the nodes after the passes, and the fixture
// frees them.
class MemoryNodes : public NodeFixture {
  protected:
    // The base class goes first because the types and symbols made here are entered in the unit it
    // sets up.
    void SetUp() override {
        NodeFixture::SetUp();
        base_class = new tobjectdef(odt_class, "TBase", nullptr);
        unit->insert(new ttypesym("TBase", base_class));
        // Three LongWords take 12 bytes, too many for one 32-bit register, and a single one takes
        // 4, which fits. The field tests depend on this difference.
        record12 = record_of_longwords(3, &field12);
        record4 = record_of_longwords(1, &field4);
        // The array has ten characters and an integer index, so a character index doesn't match
        // it.
        chars0_9 = new tarraydef(0, 9, predef_longint);
        chars0_9->set_element_def(predef_char);
        // Drops whatever was shown while the types were built, so tests count only their own
        // messages.
        unittest::clear_shown();
    }
    /// A record of `n` LongWord fields; `first` receives its first field.
    static trecorddef* record_of_longwords(int n, tfieldvarsym** first) {
        // The record definition made from this table at the end carries the fields, in the order
        // they are added.
        auto* table = new trecordsymtable(1);
        for (int i = 0; i < n; ++i) {
            auto* f = new tfieldvarsym("f" + std::to_string(i), vs_value, predef_ulong, {});
            table->add_field(f);
            // Hands back the first field, since later callers need the symbol itself to build a
            // field access.
            if (i == 0) *first = f;
        }
        return new trecorddef(table);
    }
    /// A load of a new parameter of type `def` (parameters are set, so reads warn nothing).
    tnode* var(tdef* def) { return load(param("V" + std::to_string(++count_), def)); }
    /// The messages of interest shown since the last clear.
    static std::vector<shown_message> messages() {
        // Messages with other numbers are ignored by the tests that use this list.
        return shown_numbers({3046, 3075, 3205, 4001, 4004, 4028, 4033, 6035});
    }
    /// Both passes over `n`; the outline. `n` is kept in `result`.
    std::string passes(tnode* n) {
        // Frees the previous tree first, so pointers into an earlier result are dead after this
        // call and must be fetched again.
        delete result;
        result = n;
        // The passes may replace the root; since the member itself is handed over, result then
        // names the new root.
        check(result);
        return outline(result);
    }
    // The tree refers to symbols and types of the fixture, so it is freed before the base class
    // tears down. This also covers tests that end early.
    void TearDown() override {
        delete result;
        result = nullptr;
        NodeFixture::TearDown();
    }

    tobjectdef* base_class = nullptr;
    trecorddef* record12 = nullptr;
    trecorddef* record4 = nullptr;
    tfieldvarsym* field12 = nullptr;
    tfieldvarsym* field4 = nullptr;
    tarraydef* chars0_9 = nullptr;
    // Root of the last tree given to passes, owned by the fixture; null before the first call.
    tnode* result = nullptr;

  private:
    // Number of parameters made so far by var, which keeps their names distinct.
    int count_ = 0;
};

TEST_F(MemoryNodes, VmtAddresses) {
    // A type node names the class: it gets no first pass of its own, so no 3046.
    auto* type = ttypenode::create(base_class);
    // The type node stays a child of the result, so the pointer to it is still good for the flag
    // check below.
    passes(tloadvmtaddrnode::create(type));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(messages().empty());
    // From a class the node makes a new class reference type that points to it.
    ASSERT_EQ(result->resultdef->typ, classrefdef);
    EXPECT_EQ(static_cast<tclassrefdef*>(result->resultdef)->pointeddef, base_class);
    EXPECT_EQ(result->expectloc, LOC_REGISTER);
    EXPECT_EQ(result->registers_int, 1);
    // Looks at the node itself, because the missing message alone would not prove that the first
    // pass was skipped.
    EXPECT_FALSE(type->flags.contains(nf_pass1_done));

    // A class reference variable already has the right type, so the result must be this very
    // definition and not an equal new one.
    auto* ref = new tclassrefdef(base_class);
    passes(tloadvmtaddrnode::create(var(ref)));
    EXPECT_EQ(result->resultdef, ref);

    // Anything else is reported without marking the tree.
    at(4);
    passes(tloadvmtaddrnode::create(var(predef_longint)));
    // The message is expected at the line set just before the tree was built.
    EXPECT_EQ(messages(), (std::vector<shown_message>{{3075, 4}}));
    EXPECT_FALSE(result->flags.contains(nf_error));
}

TEST_F(MemoryNodes, ParentFramesAreOfEnclosingRoutines) {
    // A missing routine is an internal error with a number of its own, which tells it apart from
    // the nesting error below.
    unittest::expect_internal_error([] { tloadparentfpnode::create(nullptr); }, 200309288);
    // A routine nested deeper than the one being compiled has no frame here yet.
    auto* inner = new tprocdef(3);
    // The two errors are raised while the node is created, so no pass is needed to provoke them.
    unittest::expect_internal_error([inner] { tloadparentfpnode::create(inner); }, 200309284);
    // The routine being compiled is itself allowed: its level is equal, not deeper.
    passes(tloadparentfpnode::create(routine));
    EXPECT_EQ(result->resultdef, predef_void_pointer);
    EXPECT_EQ(result->expectloc, LOC_REGISTER);
    EXPECT_EQ(result->registers_int, 1);
}

TEST_F(MemoryNodes, AddressesOfDesignatorsAndConstants) {
    // The symbol is kept so that the effect of taking its address can be read from it afterwards.
    tparavarsym* v = param("X", predef_word);
    passes(taddrnode::create(load(v)));
    EXPECT_FALSE(failed);
    EXPECT_EQ(result->resultdef, predef_void_pointer);
    EXPECT_EQ(result->expectloc, LOC_REGISTER);
    EXPECT_EQ(result->registers_int, 1);
    // A register has no address, so taking one must mark the parameter as needing a place in
    // memory.
    EXPECT_EQ(v->varregable, vr_addr);
    // The untyped address counts as a big address node; the typed one below does not, though both
    // have the same operand.
    EXPECT_TRUE(is_big_address_node(result));

    auto* typed = taddrnode::create(load(v));
    // Set before the passes run, because the type check uses it to choose between the untyped
    // pointer and a pointer to Word.
    typed->flags.include(nf_typedaddr);
    passes(typed);
    ASSERT_EQ(result->resultdef->typ, pointerdef);
    EXPECT_EQ(static_cast<tpointerdef*>(result->resultdef)->pointeddef, predef_word);
    EXPECT_FALSE(is_big_address_node(result));

    unittest::clear_shown();
    at(3);
    tnode* constant = int_const(5);
    at(7);
    passes(taddrnode::create(constant));
    EXPECT_TRUE(failed);
    EXPECT_EQ(messages(), (std::vector<shown_message>{{4028, 3}}));
    // The compiler may take the address of a string constant it made.
    unittest::clear_shown();
    // The same kind of operand is accepted when the node is made through the internal constructor.
    passes(taddrnode::create_internal(string_const("abc")));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(messages().empty());
}

TEST_F(MemoryNodes, AddressesOfRoutinesAndProcedureVariablesByMode) {
    // The routine has no parameters, as only its address matters.
    tprocsym* p = routine_of("P", {})->procsym;
    auto* method = new tprocvardef(1);
    // Makes the variable hold a code address together with an instance, so its value has more than
    // one part.
    method->procoptions.include(po_methodpointer);

    // In the compiler's own mode the address of a routine is a typed procedural value, made by a
    // conversion from the routine.
    current_settings.mode_switches = {m_all, m_zvk};
    passes(taddrnode::create(load(p)));
    EXPECT_FALSE(failed);
    EXPECT_EQ(result->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(result)->convtype, tc_proc_2_procvar);

    // In this mode the same expression gives an untyped pointer. The flag on the conversion keeps
    // the fact that it came from a routine. The mode stays set for the method pointer below.
    current_settings.mode_switches = tp_mode_switches;
    passes(taddrnode::create(load(p)));
    EXPECT_FALSE(failed);
    ASSERT_EQ(result->nodetype, typeconvn);
    EXPECT_EQ(result->resultdef, predef_void_pointer);
    EXPECT_TRUE(result->flags.contains(nf_load_procvar));

    // A method pointer's address is its code half.
    passes(taddrnode::create(var(method)));
    EXPECT_FALSE(failed) << dump(result);
    // Taking the address picks one field out of the pair, so the root is a field access and not an
    // address node.
    ASSERT_EQ(result->nodetype, subscriptn);
    EXPECT_EQ(static_cast<tsubscriptnode*>(result)->vs->real_name(), "$proc");
}

TEST_F(MemoryNodes, DereferencesAndFields) {
    // The pointer is held in one register and the record is read through it, which gives the
    // reference and the count of 1.
    passes(tderefnode::create(var(new tpointerdef(record12))));
    EXPECT_EQ(result->resultdef, record12);
    EXPECT_EQ(result->expectloc, LOC_REFERENCE);
    EXPECT_EQ(result->registers_int, 1);
    at(6);
    passes(tderefnode::create(var(predef_longint)));
    EXPECT_TRUE(failed);
    EXPECT_EQ(messages(), (std::vector<shown_message>{{3205, 6}}));

    // A field of a record in a register location: picked out of the register when the record
    // fits one, else read from memory.
    struct Case {
        trecorddef* record;
        tfieldvarsym* field;
        TCGLoc operand;
        TCGLoc expected;
    };
    // The 12-byte record can't be picked apart inside one register, so its field comes from memory
    // even though the operand claims a register. For the 4-byte record the field becomes a part of
    // that register. A constant location, register or reference, keeps its C form in the result.
    const Case cases[] = {
        {record12, field12, LOC_REGISTER, LOC_REFERENCE},
        {record4, field4, LOC_REGISTER, LOC_SUBSETREG},
        {record4, field4, LOC_SUBSETREG, LOC_SUBSETREG},
        {record4, field4, LOC_CREGISTER, LOC_CSUBSETREG},
        {record12, field12, LOC_CREFERENCE, LOC_CREFERENCE},
    };
    for (const Case& c : cases) {
        // A probe stands in as the operand because a real node could not be made to report all
        // these locations on demand.
        auto* operand = tprobenode::create();
        // The hooks return null to say that the node is not replaced. They refer to the loop
        // variable, which is fine because they run inside the passes call of the same round.
        operand->on_type_check = [&c](tprobenode* n) {
            n->resultdef = c.record;
            return nullptr;
        };
        operand->on_first_pass = [&c](tprobenode* n) {
            n->expectloc = c.operand;
            return nullptr;
        };
        passes(tsubscriptnode::create(c.field, operand));
        EXPECT_EQ(result->resultdef, predef_ulong);
        EXPECT_EQ(result->expectloc, c.expected) << c.record->size() << " " << c.operand;
    }
    // A field of a class instance is read through the reference.
    auto* table = static_cast<tabstractrecordsymtable*>(base_class->member_table);
    auto* count = new tfieldvarsym("Count", vs_value, predef_longint, {});
    // The field is added to the class before it is accessed, so that it belongs to the instance
    // layout.
    table->add_field(count);
    passes(tsubscriptnode::create(count, var(base_class)));
    // A class variable is itself a pointer to the instance, so it takes one register and the field
    // is memory behind it, unlike the record cases above.
    EXPECT_EQ(result->expectloc, LOC_REFERENCE);
    EXPECT_EQ(result->registers_int, 1);
}

TEST_F(MemoryNodes, IndexesOfArraysPointersStringsAndVariants) {
    auto* record_pointer = new tpointerdef(record4);
    // 300 characters is more than the 255 a short string can hold, which forces the constant to be
    // treated as an ansistring.
    const std::string long_text(300, 'x');
    // The result type is given by a function, and an empty one stands for a refused index. The
    // default mode is the compiler's own.
    struct Row {
        const char* what;
        std::function<tnode*()> tree;
        std::function<tdef*()> result; ///< nil: refused
        std::vector<int32_t> messages = {};
        tmodeswitches modes = {m_all, m_zvk};
    };
    // Two pairs show the finer rules. Element 0 of an ansistring is reported with 6035 yet still
    // typed as a character, while in a short string it is the length and draws no message. A
    // pointer to a record can be indexed in the compiler's own mode but gives 4033 in the other,
    // where PChar still works.
    const Row rows[] = {
        {"an element of an array", [&] { return tvecnode::create(var(chars0_9), int_const(2)); },
         [] { return predef_char; }},
        {"a character index of an array of integer range", [&] {
             return tvecnode::create(var(chars0_9), var(predef_char));
         },
         nullptr, {4001}},
        {"a character of a 300-character constant is one of an ansistring",
         [&] { return tvecnode::create(string_const(long_text), int_const(1)); },
         [] { return predef_char; }},
        {"element zero of an ansistring", [&] {
             return tvecnode::create(var(predef_ansistring), int_const(0));
         },
         [] { return predef_char; }, {6035}},
        {"element zero of a short string is its length",
         [&] { return tvecnode::create(var(predef_shortstring), int_const(0)); },
         [] { return predef_char; }},
        {"a character of a widestring", [&] {
             return tvecnode::create(var(predef_widestring), int_const(1));
         },
         [] { return predef_widechar; }},
        {"a PChar indexed in any mode", [&] {
             return tvecnode::create(var(predef_char_pointer), int_const(1));
         },
         [] { return predef_char; }, {}, tp_mode_switches},
        {"a pointer to a record indexed in the compiler's own mode",
         [&] { return tvecnode::create(var(record_pointer), int_const(1)); },
         [&] { return static_cast<tdef*>(record4); }},
        {"a pointer to a record is no array in other modes",
         [&] { return tvecnode::create(var(record_pointer), int_const(1)); }, nullptr, {4033},
         tp_mode_switches},
        {"the untyped pointer is never an array", [&] {
             return tvecnode::create(var(predef_void_pointer), int_const(1));
         },
         nullptr, {4033}},
        {"an element of a variant", [&] {
             return tvecnode::create(var(predef_variant), int_const(1));
         },
         [] { return static_cast<tdef*>(predef_variant); }},
        {"an integer has no elements", [&] {
             return tvecnode::create(var(predef_longint), int_const(1));
         },
         nullptr, {4033}},
    };
    for (const Row& r : rows) {
        // Set before the tree is made, since both creation and type check may look at the mode.
        current_settings.mode_switches = r.modes;
        unittest::clear_shown();
        const std::string text = passes(r.tree());
        // An empty function tests as false, so refused rows are expected to carry the error type
        // instead of a null one.
        if (r.result)
            EXPECT_EQ(result->resultdef, r.result()) << r.what << "\n" << text;
        else
            EXPECT_EQ(result->resultdef->typ, errordef) << r.what << "\n" << text;
        std::vector<int32_t> numbers;
        for (const shown_message& m : messages())
            numbers.push_back(m.nr);
        // An accepted row may still have messages, so they are compared for both kinds.
        EXPECT_EQ(numbers, r.messages) << r.what;
    }
}

TEST_F(MemoryNodes, IndexTypesAndStringConstants) {
    // A short constant is indexed as a short string, a long one as an ansistring.
    passes(tvecnode::create(string_const("abc"), int_const(1)));
    // Fetched again after the next passes call, which frees this node.
    auto* vec = static_cast<tvecnode*>(result);
    EXPECT_EQ(vec->left->resultdef, predef_shortstring);
    // Same index and same kind of constant; only the length differs, 300 against 3.
    passes(tvecnode::create(string_const(std::string(300, 'x')), int_const(1)));
    vec = static_cast<tvecnode*>(result);
    EXPECT_EQ(vec->left->resultdef, predef_ansistring);

    // The index becomes the native integer, except a character index of an array.
    auto* by_char = new tarraydef(0, 255, predef_char);
    // The array is indexed by the full character range and its elements are bytes, so index and
    // element types can't be confused.
    by_char->set_element_def(predef_byte);
    passes(tvecnode::create(var(by_char), var(predef_char)));
    EXPECT_FALSE(failed);
    // A character index that matches the array's range type is left as it is.
    EXPECT_EQ(static_cast<tvecnode*>(result)->right->resultdef, predef_char);
    passes(tvecnode::create(var(chars0_9), var(predef_byte)));
    // A Byte index is converted, so address arithmetic works on one integer width.
    EXPECT_EQ(static_cast<tvecnode*>(result)->right->resultdef, predef_native_int);

    // A slice of an array is the array type (the range stood in for by a probe of its kind).
    auto* range = tprobenode::create();
    // The index rule looks at the node kind, so changing it on the probe is enough to be taken for
    // a range.
    range->nodetype = rangen;
    // Gives the type that the bounds of a range over this array would have, LongInt.
    range->on_type_check = [](tprobenode* n) {
        n->resultdef = predef_longint;
        return nullptr;
    };
    range->on_first_pass = [](tprobenode* n) {
        n->expectloc = LOC_CONSTANT;
        return nullptr;
    };
    passes(tvecnode::create(var(chars0_9), range));
    EXPECT_FALSE(failed);
    // With a single index the result would be the element type Char; with a range it must be the
    // array definition itself.
    EXPECT_EQ(result->resultdef, chars0_9);
}

// Strings that share their characters must be copied before one is written, or other variables
// holding the same string would change too.
TEST_F(MemoryNodes, AWrittenStringElementIsMadeUniqueFirst) {
    struct Case {
        tdef* string;
        bool winlike;
        const char* helper; ///< nil: none
    };
    // A short string holds its characters in the variable, so there is nothing to share. Windows
    // widestrings are not reference counted, so they need no call either, which is why the same
    // string type appears with both flag values.
    const Case cases[] = {
        {predef_ansistring, false, "$zvk_ansistr_unique"},
        {predef_widestring, false, "$zvk_widestr_unique"},
        {predef_widestring, true, nullptr},
        {predef_shortstring, false, nullptr},
    };
    // This fixture's TearDown doesn't restore the target flags, so they are saved here and put
    // back after the loop. The loop uses EXPECT checks, which don't leave the test before that.
    const tsystemflagset saved = target_info.flags;
    for (const Case& c : cases) {
        if (c.winlike)
            target_info.flags.include(tf_winlikewidestring);
        else
            target_info.flags.exclude(tf_winlikewidestring);
        auto* element = tvecnode::create(var(c.string), int_const(1));
        // Marks the element as about to be written, and has to be set before the passes, which act
        // on it.
        element->flags.include(nf_callunique);
        const std::string text = passes(element);
        // The request is taken off once handled, also where no helper was needed, so another pass
        // would not add a second call.
        EXPECT_FALSE(result->flags.contains(nf_callunique));
        if (c.helper) {
            // Looks for the name after the outline's own label, so just a called routine matches.
            EXPECT_NE(text.find(std::string("proc = ") + c.helper), std::string::npos) << text;
            // The call is cast back to the string, whose character is addressed.
            EXPECT_EQ(static_cast<tvecnode*>(result)->left->resultdef, c.string);
        } else {
            // For these strings no call at all is acceptable, not even one to a different helper.
            EXPECT_EQ(text.find("calln"), std::string::npos) << text;
        }
    }
    target_info.flags = saved;
    // Reading an element makes nothing unique.
    const std::string read = passes(tvecnode::create(var(predef_ansistring), int_const(1)));
    EXPECT_EQ(read.find("calln"), std::string::npos) << read;
}

TEST_F(MemoryNodes, BitPackedElementsAreSubsetReferences) {
    // Eight Booleans, indexed 0 to 7, stored as bits.
    auto* packed = new tarraydef(0, 7, predef_longint);
    packed->arrayoptions.include(ado_IsBitPacked);
    packed->set_element_def(predef_boolean);
    // The index is a variable, so the position of the bit isn't known at compile time.
    passes(tvecnode::create(var(packed), var(predef_longint)));
    EXPECT_FALSE(failed);
    // A single bit has no byte address of its own, so a plain reference couldn't describe it.
    EXPECT_EQ(result->expectloc, LOC_SUBSETREF);
    passes(tvecnode::create(var(chars0_9), var(predef_longint)));
    // The same kind of index on an array that is not bit packed gives a plain reference, so the
    // packing makes the difference.
    EXPECT_EQ(result->expectloc, LOC_REFERENCE);
}

TEST_F(MemoryNodes, WithStatements) {
    // Body and with node are made at different lines, 9 and 1, to show which of them the result
    // reports.
    at(9);
    auto* body = block({});
    at(1);
    passes(twithnode::create(body));
    EXPECT_EQ(result->resultdef, predef_void);
    EXPECT_EQ(result->expectloc, LOC_VOID);
    EXPECT_EQ(result->fileinfo.line, 9);
}

TEST_F(MemoryNodes, StoredNodesNeedTheirOperands) {
    // A field comes back with its symbol.
    tnode* field = tsubscriptnode::create(field4, var(record4));
    // The type check is enough to fill in the type that the dump shows.
    run_type_check(field);
    const std::string written = dump(field);
    const auto back = load_image(stored_image(field));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(back.get()), written);
    // Compares the pointers: the stored reference must lead back to the existing field symbol, not
    // to a new one with the same name.
    EXPECT_EQ(static_cast<tsubscriptnode*>(back.get())->vs, field4);

    // The index node appears twice, once without its array and once without its index. The field
    // node has a valid symbol, so the missing operand is the one thing wrong with it.
    const std::vector<std::function<tnode*()>> damaged = {
        [] { return tloadvmtaddrnode::create(nullptr); },
        [] { return taddrnode::create(nullptr); },
        [] { return tderefnode::create(nullptr); },
        [this] { return tsubscriptnode::create(field4, nullptr); },
        [] { return tvecnode::create(nullptr, int_const(1)); },
        [] { return tvecnode::create(string_const("a"), nullptr); },
    };
    // The tree is made and stored inside the guarded call, and the expected text ties the abort to
    // reading the image.
    for (const auto& make : damaged)
        unittest::expect_abort([&] { load_image(stored_image(make())); },
                               unittest::read_error_text);
}

} // namespace
} // namespace kqc
