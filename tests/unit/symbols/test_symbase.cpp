// Tests of the symbol-table base: keys (the 127-character cut included), filing and lookup,
// duplicates and hidden symbols, renaming, reference counting and the table stack.
#include "symbols/symbase.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/comphook.h"
#include "infra/verbose.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

using unittest::expect_internal_error;

// The tests create tables with new and give them back through free_table. A symbol made by
// make_sym belongs to the table it is inserted into and is freed with it, so a test has to insert
// every symbol it makes.
class SymbaseTest : public ::testing::Test {
  protected:
    void SetUp() override { unittest::start_diagnostics(); }
    void TearDown() override { unittest::stop_diagnostics(); }

    // The name is set while the symbol has no owner, so nothing is filed yet. Its key comes into
    // play when a table inserts it.
    static TSymEntry* make_sym(const std::string& name) {
        auto* s = new TSymEntry;
        s->set_real_name(name);
        return s;
    }
};

/// Reports every duplicate by filing the newcomer under a "dup" key.
class DupTable : public TSymtable {
  public:
    using TSymtable::TSymtable;
    // The base class decides whether there is a clash. Only then is the key rewritten in place,
    // and insert files the newcomer under the rewritten key. The counter is raised first, so the
    // first duplicate of "A" becomes "dup1A" and the next "dup2A".
    bool check_duplicate(THashedIDString& key, TSymEntry* sym) override {
        if (!TSymtable::check_duplicate(key, sym)) return false;
        duplicate_key(key, ++counter);
        return true;
    }
    int32_t counter = 0;
};

/// Hides the symbol already filed, the way duplicate-name modes let a newcomer win.
class HideTable : public TSymtable {
  public:
    using TSymtable::TSymtable;
    // Renaming the filed symbol moves it to its hidden key: "Result" turns into "$hiddenResult"
    // and is filed as "hiddenResult". The passed key stays as it was, so the newcomer can take it.
    bool check_duplicate(THashedIDString& key, TSymEntry* /*sym*/) override {
        TSymEntry* found = find_hashed(key);
        if (!found) return false;
        found->set_real_name("$hidden" + found->real_name());
        return true;
    }
};

TEST(SymbolKey, DerivedFromTheDeclaredName) {
    // The cut counts characters after the leading "$" is dropped, so "$" with 200 letters still
    // gives 127 letters and not 126. Names with a "$" in front keep their case and the others are
    // raised to upper case.
    const std::string long_name(200, 'a');
    struct Case {
        std::string name, key;
    } cases[] = {
        {"Foo", "FOO"},
        {"x_1y", "X_1Y"},
        {"$hiddenFoo", "hiddenFoo"},
        {"$", ""},
        {"a$b", "A$B"},
        {long_name, std::string(127, 'A')},
        {"$" + long_name, std::string(127, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(symbol_key(c.name), c.key);
    }
    // The hashed form cuts its text but does not change its case. Its hash has to be that of the
    // cut text, or a long name would be looked up under a different hash than it was filed with.
    THashedIDString h(long_name);
    EXPECT_EQ(h.id.size(), 127u);
    EXPECT_EQ(h.hash, hash_short_string(std::string(127, 'a')));
}

TEST_F(SymbaseTest, NamesOfTables) {
    // An empty name leaves both name pointers null, so code that prints a table's name must test
    // them. A new table starts with the one reference of its creator.
    TSymtable* unnamed = new TSymtable("");
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(unnamed->real_name, nullptr);
    EXPECT_EQ(unnamed->table_type, abstracTSymtable);
    EXPECT_EQ(unnamed->ref_count, 1);
    TSymtable::free_table(unnamed);

    TSymtable* named = new TSymtable("MyUnit");
    ASSERT_NE(named->name, nullptr);
    EXPECT_EQ(*named->name, "MYUNIT");
    EXPECT_EQ(*named->real_name, "MyUnit");
    TSymtable::free_table(named);
}

TEST_F(SymbaseTest, InsertAndFind) {
    TSymtable* t = new TSymtable("t");
    TSymEntry* foo = make_sym("Foo");
    TSymEntry* internal = make_sym("$abc");
    t->insert(foo);
    t->insert(internal);
    EXPECT_EQ(foo->owner, t);
    EXPECT_EQ(t->find("FOO"), foo);
    EXPECT_EQ(t->find("Foo"), nullptr); // callers pass keys
    EXPECT_EQ(t->find_hashed(THashedIDString("FOO")), foo);
    // An internal name keeps its case and no source identifier reaches it.
    EXPECT_EQ(t->find("abc"), internal);
    // A source identifier abc is looked up in upper case, so it misses the internal symbol.
    EXPECT_EQ(t->find("ABC"), nullptr);
    EXPECT_EQ(foo->name(), "FOO");
    EXPECT_EQ(foo->real_name(), "Foo");
    TSymtable::free_table(t);
}

TEST_F(SymbaseTest, LongIdentifiersAreFoundUnderTheirCutKey) {
    // 4 and 196 characters make a name of 200, well past the cut.
    const std::string name = "Very" + std::string(196, 'x');
    TSymtable* t = new DupTable("t");
    TSymEntry* s = make_sym(name);
    t->insert(s);
    // Every lookup path meets the key the symbol was filed under.
    EXPECT_EQ(t->find(symbol_key(name)), s);
    // The full 200 characters are passed here, so find has to cut them itself.
    EXPECT_EQ(t->find(upper_string(name)), s);
    EXPECT_EQ(t->find_hashed(THashedIDString(upper_string(name))), s);
    // A second identifier that differs only after 127 characters is the same identifier.
    TSymEntry* twin = make_sym(name.substr(0, 127) + "different");
    t->insert(twin);
    EXPECT_EQ(t->find(upper_string(name)), s);
    // The limit holds for rewritten keys too: 4 characters of "dup1" and 123 of the old key make
    // 127 again.
    EXPECT_EQ(twin->name(), "dup1" + symbol_key(name).substr(0, 123));
    TSymtable::free_table(t);
}

TEST_F(SymbaseTest, DuplicatesAreFiledUnderUnreachableKeys) {
    DupTable* t = new DupTable("t");
    TSymEntry* first = make_sym("A");
    TSymEntry* second = make_sym("a");
    TSymEntry* third = make_sym("A");
    t->insert(first);
    t->insert(second);
    t->insert(third);
    EXPECT_EQ(t->find("A"), first);
    EXPECT_EQ(t->find("dup1A"), second);
    EXPECT_EQ(t->find("dup2A"), third);
    EXPECT_EQ(second->owner, t);
    // Without the check the symbol goes in under its own key: the later one is found.
    TSymEntry* unchecked = make_sym("A");
    // With false the table's check_duplicate is not called, so the counter stays at 2 and the key
    // is not rewritten.
    t->insert(unchecked, false);
    EXPECT_EQ(t->counter, 2);
    EXPECT_EQ(unchecked->name(), "A");
    TSymtable::free_table(t);
}

TEST_F(SymbaseTest, AHiddenSymbolMovesAndTheNewcomerTakesTheKey) {
    HideTable* t = new HideTable("t");
    TSymEntry* old_sym = make_sym("Result");
    TSymEntry* new_sym = make_sym("Result");
    t->insert(old_sym);
    t->insert(new_sym);
    EXPECT_EQ(t->find("RESULT"), new_sym);
    EXPECT_EQ(t->find("hiddenResult"), old_sym);
    EXPECT_EQ(old_sym->real_name(), "$hiddenResult");
    TSymtable::free_table(t);
}

TEST_F(SymbaseTest, SetRealName) {
    TSymEntry* loose = make_sym("One");
    loose->set_real_name("Two");
    EXPECT_EQ(loose->real_name(), "Two");
    // A symbol that was never filed reports all bits set as its hash.
    EXPECT_EQ(loose->hash(), 0xFFFFFFFFu);

    TSymtable* t = new TSymtable("t");
    t->insert(loose);
    // In a table a rename must also refile the symbol: the old key stops working at once and the
    // new one finds it.
    loose->set_real_name("Three");
    EXPECT_EQ(t->find("TWO"), nullptr);
    EXPECT_EQ(t->find("THREE"), loose);
    TSymtable::free_table(t);

    // A symbol that was never given a name has none to return, and asking for it is an internal
    // error.
    TSymEntry nameless;
    expect_internal_error([&] { (void)nameless.real_name(); }, 200611011);
}

TEST_F(SymbaseTest, SharedTablesSurviveUntilTheLastFree) {
    TSymtable* t = new TSymtable("t");
    TSymEntry* s = make_sym("Keep");
    t->insert(s);
    // Each share needs a free_table of its own, because a free only drops one reference while
    // others remain.
    EXPECT_EQ(t->share(), t);
    EXPECT_EQ(t->ref_count, 2);
    TSymtable::free_table(t);
    EXPECT_EQ(t->ref_count, 1);
    EXPECT_EQ(t->find("KEEP"), s);
    TSymtable::free_table(t); // the last reference: symbols and table go (ASan checks)
    TSymtable::free_table(nullptr);
}

TEST_F(SymbaseTest, DefinitionsAndDeletion) {
    TSymtable* t = new TSymtable("t");
    TSymtable* other = new TSymtable("o");
    auto* d1 = new TDefEntry;
    auto* d2 = new TDefEntry;
    t->insert_def(d1);
    t->insert_def(d2);
    EXPECT_EQ(d1->owner, t);
    ASSERT_EQ(t->def_list->count(), 2);
    EXPECT_EQ(t->def_list->get(0), d1);
    // A table refuses to delete an entry it does not own. The refusal leaves the entry intact, so
    // its real owner can still delete it on the next line.
    expect_internal_error([&] { other->delete_def(d1); }, 200611122);
    t->delete_def(d1);
    // The list closes the gap: the second definition moves from index 1 to index 0.
    EXPECT_EQ(t->def_list->get(0), d2);

    TSymEntry* s = make_sym("S");
    t->insert(s);
    expect_internal_error([&] { other->delete_sym(s); }, 200611121);
    t->delete_sym(s);
    EXPECT_EQ(t->find("S"), nullptr);
    TSymtable::free_table(other);
    TSymtable::free_table(t);
}

TEST_F(SymbaseTest, InsertingIntoAnotherTableMovesTheSymbol) {
    TSymtable* a = new TSymtable("a");
    TSymtable* b = new TSymtable("b");
    TSymEntry* s = make_sym("Wander");
    a->insert(s);
    // The insert takes the symbol out of its former table first. If both tables kept it, both
    // would free it.
    b->insert(s);
    EXPECT_EQ(a->find("WANDER"), nullptr);
    EXPECT_EQ(b->find("WANDER"), s);
    EXPECT_EQ(s->owner, b);
    TSymtable::free_table(a);
    TSymtable::free_table(b); // freed once, by its new table
}

TEST_F(SymbaseTest, Stack) {
    TSymtable* outer = new TSymtable("outer");
    TSymtable* inner = new TSymtable("inner");
    TSymtablestack st;
    // An empty stack has neither a top nor anything to pop, and each call reports its own error
    // number.
    expect_internal_error([&] { (void)st.top(); }, 200601233);
    expect_internal_error([&] { st.pop(outer); }, 200601231);
    st.push(outer);
    st.push(inner);
    std::vector<TSymtable*> walk;
    // The items are linked from the top down, so the table pushed last comes first.
    for (TSymtablestackitem* c = st.stack; c; c = c->next)
        walk.push_back(c->symtable);
    EXPECT_EQ(walk, (std::vector<TSymtable*>{inner, outer}));
    // Only the top may be popped, even when the table is deeper in the stack.
    expect_internal_error([&] { st.pop(outer); }, 200601232);
    st.pop(inner);
    EXPECT_EQ(st.top(), outer);
    st.push(inner);
    st.clear(); // frees no table
    EXPECT_EQ(st.stack, nullptr);
    EXPECT_EQ(*inner->name, "INNER");
    TSymtable::free_table(outer);
    TSymtable::free_table(inner);
}

} // namespace
} // namespace kqc
