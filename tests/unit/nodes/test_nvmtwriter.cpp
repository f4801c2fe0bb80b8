// The class meta-data as written: VMT words and slots, class names, message tables in their
// order, published tables, interface tables sharing method tables, interface identifiers. Data
// is read back item by item from the assembler lists after the symbol or label that names it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "nodes/nobj.h"
#include "nodes/nvmtwriter.h"
#include "symbols/mangling.h"
#include "tests/unit/nodes/vmt_fixture.h"

namespace kqc::nodetest {
namespace {

/// One data item as a short line; nil for items that start or end a piece of data.
std::string item_text(const tai* p) {
    // Turns an item into text that a test can compare directly. The prefix tells the width, so a
    // value written as 16 bits does not match the same value written as 32 bits.
    switch (p->typ) {
    case ait_const: {
        const auto* c = static_cast<const tai_const*>(p);
        // The symbol is looked at before the width: a constant that refers to a symbol is shown by
        // its name, and its value is not shown.
        if (c->sym) return "ptr " + c->sym->name();
        switch (c->consttype) {
        case aitconst_32bit: return "long " + std::to_string(c->value);
        case aitconst_16bit: return "short " + std::to_string(c->value);
        case aitconst_8bit: return "byte " + std::to_string(c->value);
        default: return "const " + std::to_string(c->value);
        }
    }
    // The quotes mark text. They keep a string item apart from the words for numbers, pointers and
    // alignments.
    case ait_string: return "'" + static_cast<const tai_string*>(p)->str + "'";
    case ait_align:
        return "align " + std::to_string(static_cast<const tai_align_abstract*>(p)->aligntype);
    default: return "";
    }
}

/// Does `p` name a piece of data: a label or symbol called `name`?
bool starts_data(const tai* p, const std::string& name) {
    // Labels and symbols keep their names in different members, so each kind needs its own cast.
    if (p->typ == ait_label) return static_cast<const tai_label*>(p)->labsym->name() == name;
    if (p->typ == ait_symbol) return static_cast<const tai_symbol*>(p)->sym->name() == name;
    return false;
}

// A label ends a piece of data as well as a symbol or a section does. Two names in direct
// succession therefore leave the first one with no data.
bool ends_data(const tai* p) {
    return p->typ == ait_label || p->typ == ait_symbol || p->typ == ait_symbol_end ||
           p->typ == ait_section;
}

// Lets a test build a class, write its VMT and read the result back by name. Pointers are followed
// through deref, so the tests check what a table contains and need not know the labels the writer
// makes up.
class VmtWriting : public VmtFixture {
  protected:
    void SetUp() override {
        VmtFixture::SetUp();
        // The generic item classes: alignments are made through them.
        aasmtai_init();
        // Every test starts with a fresh TBase that has a constructor but no virtual methods of
        // its own.
        base = object_type("TBase", nullptr);
        constructor(base);
    }

    /// The data items after the label or symbol `name`, up to the next one, in any list.
    std::vector<std::string> data(const std::string& name) {
        std::vector<std::string> words;
        for (auto& list : current_asmdata->asm_lists)
            for (auto* p = static_cast<tai*>(list->first()); p; p = static_cast<tai*>(p->next)) {
                if (!starts_data(p, name)) continue;
                // The scan goes on with the same variable, from the item after the name to the
                // next end. It may reach the end of the list, hence the test for null.
                for (p = static_cast<tai*>(p->next); p && !ends_data(p);
                     p = static_cast<tai*>(p->next)) {
                    const std::string text = item_text(p);
                    // Alignments are left out so that the indexes in the tests count only real
                    // words. A string item begins with a quote and so cannot be mistaken for an
                    // alignment.
                    if (!text.empty() && text.rfind("align", 0) != 0) words.push_back(text);
                }
                // The first definition wins. A second one under the same name goes unnoticed here,
                // which is what definitions is for.
                return words;
            }
        // The assertions that abort a test need a function returning void, so a missing name is
        // recorded as a failure and an empty list goes back to the caller.
        ADD_FAILURE() << "no data named " << name;
        return words;
    }
    /// The data the pointer word `word` ("ptr NAME") refers to.
    std::vector<std::string> deref(const std::string& word) {
        // Four characters are cut off whether the check holds or not. For a nil word, "long 0",
        // the name left over is " 0", which gives a second failure in data and an empty list.
        EXPECT_EQ(word.rfind("ptr ", 0), 0u) << word;
        return data(word.substr(4));
    }
    /// How many symbols called `name` the lists define.
    int definitions(const std::string& name) {
        // Looks through all the lists without stopping at the first match, so that a table written
        // twice shows up as 2.
        int n = 0;
        for (auto& list : current_asmdata->asm_lists)
            for (auto* p = static_cast<tai*>(list->first()); p; p = static_cast<tai*>(p->next))
                if (starts_data(p, name)) ++n;
        return n;
    }

    void build_and_write(tobjectdef* def) {
        // The slot list must exist before the writer starts, and writing uses it up: vmt_entries
        // is empty afterwards. A second write of the same class would need another build.
        build(def);
        TVMTWriter writer(def);
        writer.write_vmt();
    }

    // The class that most tests extend or write, made anew in SetUp.
    tobjectdef* base = nullptr;
};

using words = std::vector<std::string>;

TEST_F(VmtWriting, APlainClassHasItsHeaderSlotsAndAnEmptyFieldTable) {
    tprocdef* draw = virtual_method(base, "Draw");
    build_and_write(base);
    const words vmt = data(base->vmt_mangled_name());
    // Twelve header words, one slot for Draw and the closing zero make 14. The constructor takes
    // no slot.
    ASSERT_EQ(vmt.size(), 14u);
    // The size of an instance comes first and is repeated with its sign reversed. An instance
    // without fields has 4 bytes.
    EXPECT_EQ(vmt[0], "long 4");
    EXPECT_EQ(vmt[1], "long -4");
    EXPECT_EQ(vmt[2], "long 0");
    // Names are stored with their length in a byte before the text, so TBase has a 5 in front.
    EXPECT_EQ(deref(vmt[3]), (words{"byte 5", "'TBase'"}));
    // With nothing to point at, these words stay zero but keep their places. The other tests find
    // messages, methods, RTTI and interfaces at 4, 5, 7, 10 and 11.
    for (int nil : {4, 5, 7, 8, 9, 10, 11})
        EXPECT_EQ(vmt[nil], "long 0") << nil;
    // The field table is the exception: it is written even without published fields, as a count of
    // 0 and a pointer to a class table that is empty too.
    const words fields = deref(vmt[6]);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "short 0");
    EXPECT_EQ(deref(fields[1]), (words{"short 0"}));
    EXPECT_EQ(vmt[12], "ptr " + draw->mangled_name());
    EXPECT_EQ(vmt[13], "long 0");
    // The writer has released the slot list, so code that runs later cannot rely on it.
    EXPECT_FALSE(base->vmt_entries);
}

TEST_F(VmtWriting, AChildPointsAtItsParentAndAbstractSlotsAtTheErrorRoutine) {
    virtual_method(base, "Draw");
    // The parent is built but not written. The child refers to it by symbol name, and building the
    // child needs the parent's slots.
    build(base);
    auto* child = object_type("TChild", base);
    // The override takes over slot 12 of the parent, and Size gets the next one. With the closing
    // zero that makes 12 + 2 + 1 = 15 words.
    virtual_method(child, "Draw", {}, {po_overridingmethod, po_abstractmethod});
    tprocdef* size = method(child, "Size", {}, {po_virtualmethod}, predef_longint);
    child->objectoptions.include(oo_can_have_published);
    build_and_write(child);
    const words vmt = data(child->vmt_mangled_name());
    ASSERT_EQ(vmt.size(), 15u);
    EXPECT_EQ(vmt[2], "ptr " + base->vmt_mangled_name());
    EXPECT_EQ(vmt[7], "ptr " + child->rtti_mangled_name(fullrtti));
    // An abstract method has no code to point at, so its slot leads to the error routine and is
    // not left at zero.
    EXPECT_EQ(vmt[12], "ptr ZVK_ABSTRACTERROR");
    EXPECT_EQ(vmt[13], "ptr " + size->mangled_name());
}

TEST_F(VmtWriting, AnObjectHasOnlySizesParentAndSlots) {
    auto* obj = object_type("TObj", nullptr, odt_object);
    constructor(obj);
    tprocdef* run = virtual_method(obj, "Run");
    build_and_write(obj);
    // Without the class header the slots begin at word 3, directly after the two sizes and the
    // parent.
    EXPECT_EQ(data(obj->vmt_mangled_name()),
              (words{"long 4", "long -4", "long 0", "ptr " + run->mangled_name(), "long 0"}));
}

TEST_F(VmtWriting, IntegerMessagesAreSortedSignedAndADuplicateIsLeftOut) {
    struct msg {
        int32_t number;
        int32_t line;
    };
    std::vector<tprocdef*> handlers;
    // The middle handler has the smallest number and the last one repeats the first, so
    // declaration order and sorted order differ. The line number also goes into the method name,
    // which keeps the names M2, M3 and M4 distinct.
    for (const msg& m : {msg{5, 2}, msg{-1, 3}, msg{5, 4}}) {
        tprocdef* pd = method(base, "M" + std::to_string(m.line), {predef_formal}, {po_msgint},
                              nullptr, m.line);
        pd->messageinf_i = m.number;
        handlers.push_back(pd);
    }
    base->objectoptions.include(oo_has_msgint);
    build_and_write(base);
    EXPECT_EQ(message_line(msgid::parser_e_duplicatemessagelabel, {"5"}), 4);
    const words vmt = data(base->vmt_mangled_name());
    // The count of 2 leaves out the duplicate. Compared as signed numbers, -1 comes before 5;
    // taken as unsigned it would be 4294967295 and come last.
    EXPECT_EQ(deref(vmt[4]), (words{"long 2", "long -1", "ptr " + handlers[1]->mangled_name(),
                                    "long 5", "ptr " + handlers[0]->mangled_name()}));
}

TEST_F(VmtWriting, StringMessagesAreInByteOrderWithPrefixesFirst) {
    std::vector<tprocdef*> handlers;
    int line = 1;
    // The texts are declared out of order, and they include an upper-case letter and a text that
    // begins with another one.
    for (const char* text : {"b", "ab", "B", "a"}) {
        tprocdef* pd =
            method(base, "S" + std::to_string(line), {predef_formal}, {po_msgstr}, nullptr, line);
        pd->messageinf_str = text;
        handlers.push_back(pd);
        ++line;
    }
    base->objectoptions.include(oo_has_msgstr);
    build_and_write(base);
    const words table = deref(data(base->vmt_mangled_name())[11]);
    // One count and two words for each of the four messages make 9.
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table[0], "long 4");
    // Byte values decide: B is 66, a is 97 and b is 98. The shorter a comes before ab.
    const std::vector<std::pair<std::string, tprocdef*>> expected = {
        {"B", handlers[2]}, {"a", handlers[3]}, {"ab", handlers[1]}, {"b", handlers[0]}};
    // Entry i has its text at 1 + 2 * i and its method one word later. For ab, i is 2 and the
    // words are 5 and 6.
    for (size_t i = 0; i < expected.size(); ++i) {
        const words text = deref(table[1 + 2 * i]);
        ASSERT_EQ(text.size(), 2u);
        EXPECT_EQ(text[1], "'" + expected[i].first + "'");
        EXPECT_EQ(table[2 + 2 * i], "ptr " + expected[i].second->mangled_name());
    }
}

TEST_F(VmtWriting, PublishedMethodsAndFieldsAreListedWithTheirClasses) {
    tprocdef* shown = method(base, "Shown", {});
    shown->symoptions.include(sp_published);
    // An abstract method can be published too. It is listed by name, but its address is written as
    // zero.
    tprocdef* ghost = method(base, "Ghost", {}, {po_virtualmethod, po_abstractmethod});
    ghost->symoptions.include(sp_published);
    // This method is not marked as published, so it must not show up in the count of 2.
    method(base, "Private", {});
    auto* part = object_type("TPart", nullptr);
    auto* other = object_type("TOther", nullptr);
    int32_t offset = 8;
    for (const auto& [name, def] : std::vector<std::pair<std::string, tobjectdef*>>{
             {"Left", part}, {"Mid", other}, {"Right", part}}) {
        at(1);
        // The field is created while the current visibility is published. The setting is shared by
        // all symbols, so it goes back to public at once; otherwise later members would be
        // published too.
        current_symbol_visibility = {sp_published};
        auto* field = new tfieldvarsym(name, vs_value, def, {});
        current_symbol_visibility = {sp_public};
        base->member_table->insert(field);
        // Offsets are given by hand: 8, 12 and 16. The table must repeat them as they stand.
        field->fieldoffset = offset;
        offset += 4;
    }
    build_and_write(base);
    const words vmt = data(base->vmt_mangled_name());
    const words methods = deref(vmt[5]);
    // One count and a pair of name and address for each of the two methods make 5.
    ASSERT_EQ(methods.size(), 5u);
    EXPECT_EQ(methods[0], "long 2");
    EXPECT_EQ(deref(methods[1]), (words{"byte 5", "'Shown'"}));
    EXPECT_EQ(methods[2], "ptr " + shown->mangled_name());
    EXPECT_EQ(deref(methods[3]), (words{"byte 5", "'Ghost'"}));
    EXPECT_EQ(methods[4], "long 0");

    const words fields = deref(vmt[6]);
    // Each field takes four items: offset, class number, length of the name and the name. Class
    // numbers count from 1, and Right has the same class as Left, so it gets 1 again and not 3.
    EXPECT_EQ(words(fields.begin() + 2, fields.end()),
              (words{"long 8", "short 1", "byte 4", "'Left'", "long 12", "short 2", "byte 3",
                     "'Mid'", "long 16", "short 1", "byte 5", "'Right'"}));
    EXPECT_EQ(fields[0], "short 3");
    // The class table holds each class once, in the order of first use, so three fields lead to
    // only two entries.
    EXPECT_EQ(deref(fields[1]), (words{"short 2", "ptr " + part->vmt_mangled_name(),
                                       "ptr " + other->vmt_mangled_name()}));
}

TEST_F(VmtWriting, SharedInterfaceTablesAreWrittenOnceAndReferredToTwice) {
    method(base, "A", {});
    tprocdef* b = method(base, "B", {});
    // Both interfaces get the same identifier values. Only their names and methods differ, and the
    // table can be shared because the methods of IShort are the beginning of those of ILong.
    auto interface_of = [&](const std::string& name, std::initializer_list<std::string> names) {
        auto* def = object_type(name, nullptr, odt_interfacecom);
        def->iidguid->D1 = 0x12345678;
        def->iidguid->D4[7] = 0x9A;
        def->iidstr = "{abc}";
        for (const std::string& m : names)
            virtual_method(def, m);
        return def;
    };
    tobjectdef* shorter = interface_of("IShort", {"A"});
    tobjectdef* longer = interface_of("ILong", {"A", "B"});
    implement(base, shorter);
    implement(base, longer);
    build_and_write(base);
    const words table = deref(data(base->vmt_mangled_name())[10]);
    // One count and six words for each of the two interfaces make 13.
    ASSERT_EQ(table.size(), 13u);
    EXPECT_EQ(table[0], "long 2");
    const std::string vtbl = make_mangled_name("VTBL", base->owner, "TBASE_$_ILONG");
    for (int entry : {0, 1}) {
        SCOPED_TRACE(entry);
        // The entries start at words 1 and 7, after the count.
        const int at_entry = 1 + 6 * entry;
        // The identifier is written in its parts: 32 bits, twice 16 bits and eight bytes.
        // 0x12345678 is 305419896 and 0x9A is 154.
        EXPECT_EQ(deref(table[at_entry]),
                  (words{"long 305419896", "short 0", "short 0", "byte 0", "byte 0", "byte 0",
                         "byte 0", "byte 0", "byte 0", "byte 0", "byte 154"}));
        // Both entries point to the table named after ILONG, including the one for the shorter
        // interface.
        EXPECT_EQ(table[at_entry + 1], "ptr " + vtbl);
        EXPECT_EQ(table[at_entry + 2], "long 4");
        // The text was given as {abc} and is written in upper case in this table.
        EXPECT_EQ(deref(table[at_entry + 3]), (words{"byte 5", "'{ABC}'"}));
        // The last two words stay zero because neither interface is delegated.
        EXPECT_EQ(table[at_entry + 4], "long 0");
        EXPECT_EQ(table[at_entry + 5], "long 0");
    }
    // Checks the sharing itself: one table under the longer name and none under the shorter one.
    EXPECT_EQ(definitions(vtbl), 1);
    EXPECT_EQ(definitions(make_mangled_name("VTBL", base->owner, "TBASE_$_ISHORT")), 0);
    const words methods = data(vtbl);
    // The methods are reached through wrappers. The name of a wrapper holds the class, the
    // interface, the index counted from 0 and the method, so B has a 1 in it.
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_EQ(methods[1], "ptr " + make_mangled_name("WRPR", base->owner,
                                                     "TBASE_$_ILONG_$_1_$_" + b->mangled_name()));
}

TEST_F(VmtWriting, DelegationIsWrittenForTheDelegatingClassOnly) {
    auto* intf = object_type("IThing", nullptr, odt_interfacecom);
    tobjectdef* delegating = object_type("TDelegating", nullptr);
    constructor(delegating);
    TImplementedInterface* entry = implement(delegating, intf);
    // Both settings belong to this entry, not to the interface. The other class implements the
    // same interface without them.
    entry->implements_kind = etFieldValue;
    entry->implements_offset = 8;
    implement(base, intf);
    // The delegating class is written first, so anything carried over to the interface would show
    // in the second table.
    build_and_write(delegating);
    build_and_write(base);
    for (auto [cls, kind, offset] : {std::tuple{delegating, "long 1", "long 8"},
                                     std::tuple{base, "long 0", "long 0"}}) {
        SCOPED_TRACE(cls->objname);
        const words table = deref(data(cls->vmt_mangled_name())[10]);
        // One count and one entry of six words; words 5 and 6 hold the kind and the offset.
        ASSERT_EQ(table.size(), 7u);
        EXPECT_EQ(table[5], kind);
        EXPECT_EQ(table[6], offset);
    }
}

TEST_F(VmtWriting, ASlotListThatDisagreesWithItsRoutinesStopsTheWriter) {
    tprocdef* first = virtual_method(base, "First");
    tprocdef* second = virtual_method(base, "Second");
    build(base);
    // Slots swapped: each routine's number names the other slot.
    base->vmt_entries->put(0, second);
    // Now both places hold a virtual method whose number belongs to the other place. The writer
    // must compare the numbers instead of writing the slots as listed.
    base->vmt_entries->put(1, first);
    unittest::expect_internal_error([&] { TVMTWriter(base).write_vmt(); }, 200611083);

    auto* other = object_type("TOther", nullptr);
    tprocdef* plain = method(other, "Plain", {});
    // The number agrees with the place in the list, so the comparison of numbers cannot be what
    // fails. What remains is that the method is not virtual, and that has its own error number.
    plain->extnumber = 0;
    // This class is not built, so the list is made by hand. With false it does not own the method,
    // which must not be freed along with it.
    other->vmt_entries = std::make_unique<TFPObjectList>(false);
    other->vmt_entries->add(plain);
    unittest::expect_internal_error([&] { TVMTWriter(other).write_vmt(); }, 200611082);
}

TEST_F(VmtWriting, APublishedFieldMustBeOfAClassType) {
    current_symbol_visibility = {sp_published};
    // Neither the insertion nor the build objects to an integer field. It is the writer that
    // stops, when it needs a class for the field table.
    base->member_table->insert(new tfieldvarsym("Count", vs_value, predef_longint, {}));
    current_symbol_visibility = {sp_public};
    build(base);
    unittest::expect_internal_error([&] { TVMTWriter(base).write_vmt(); }, 200611032);
}

TEST_F(VmtWriting, InterfacesGetTheirIdentifierSymbols) {
    auto* intf = object_type("IThing", nullptr, odt_interfacecom);
    intf->iidguid->D2 = 0xBEEF;
    intf->iidstr = "{x}";
    // Only the identifiers are written, so the interface needs no build and no slot list.
    TVMTWriter writer(intf);
    writer.write_interface_ids();
    const words iid = data(make_mangled_name("IID", intf->owner, "ITHING"));
    ASSERT_EQ(iid.size(), 11u);
    // 0xBEEF is 48879. The word is shown without a sign; read as a signed 16-bit number it would
    // be negative.
    EXPECT_EQ(iid[1], "short 48879");
    // The text keeps its lower-case letter under this symbol, unlike the upper-case text in the
    // interface table of a class.
    EXPECT_EQ(data(make_mangled_name("IIDSTR", intf->owner, "ITHING")),
              (words{"byte 3", "'{x}'"}));
}

} // namespace
} // namespace kqc::nodetest
