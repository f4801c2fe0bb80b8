// Tests of the containers: growth, shrinking, error texts, ownership, hashing, renaming,
// linked-list splicing, string lists and the block-chained buffer.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "infra/cclasses.h"
#include "infra/cstreams.h"
#include "infra/runerror.h"

namespace kqc {
namespace {

// Makes a fake pointer from a small number, so that entries can be told apart without any objects.
// It must not be dereferenced or given to an owning list; ptr(0) is nil.
void* ptr(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

/// The message of the EListError that `action` raises ("" when none is raised).
template <typename F> std::string list_error(F action) {
    // Only EListError is caught, so an error of another kind escapes and fails the test instead of
    // passing for "no error".
    try {
        action();
    } catch (const EListError& e) {
        return e.what();
    }
    return "";
}

// Turns the stored pointers back into numbers, so that one comparison checks content, order and
// count.
std::vector<intptr_t> entries(const TFPList& l) {
    std::vector<intptr_t> v;
    for (int32_t i = 0; i < l.count(); ++i)
        v.push_back(reinterpret_cast<intptr_t>(l.get(i)));
    return v;
}

// ---------------------------------------------------------------------------------------------
// TFPList

TEST(FPList, GrowsInStepsAndHalvesWhenMostlyEmpty) {
    TFPList l;
    std::vector<int32_t> capacities = {l.capacity()};
    for (int i = 1; i <= 1000; ++i) {
        l.add(ptr(i));
        if (l.capacity() != capacities.back()) capacities.push_back(l.capacity());
    }
    // A full list grows by half its capacity plus 8 at first, then from 165 on by a quarter plus
    // 8: 20 + 10 + 8 = 38, and 165 + 41 + 8 = 214.
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 8, 20, 38, 65, 105, 165, 214, 275, 351, 446, 565,
                                                714, 900, 1133}));
    std::vector<std::pair<int32_t, int32_t>> shrinks; // (count, new capacity)
    while (l.count() > 0) {
        int32_t before = l.capacity();
        l.delete_item(l.count() - 1);
        if (l.capacity() != before) shrinks.push_back({l.count(), l.capacity()});
    }
    // The capacity is halved once the count falls below a quarter of it: 1133 / 4 is 283, so the
    // deletion that leaves 282 cuts it to 566. At 141 it stays, even when the list is empty.
    EXPECT_EQ(shrinks,
              (std::vector<std::pair<int32_t, int32_t>>{{282, 566}, {140, 283}, {69, 141}}));
    EXPECT_EQ(l.capacity(), 141);
}

TEST(FPList, RangeErrorsCarryTheBadNumberAndChangeNothing) {
    TFPList l;
    // first and last answer nil for an empty list, whereas get raises an error, so these two can
    // be called without checking the count.
    EXPECT_EQ(l.first(), nullptr);
    EXPECT_EQ(l.last(), nullptr);
    EXPECT_EQ(list_error([&] { l.get(0); }), "List index exceeds bounds (0)");
    l.add(ptr(1));
    l.add(ptr(2));
    l.insert(2, ptr(3)); // at count: appends
    EXPECT_EQ(list_error([&] { l.insert(4, ptr(9)); }), "List index exceeds bounds (4)");
    EXPECT_EQ(list_error([&] { l.put(-1, ptr(9)); }), "List index exceeds bounds (-1)");
    // When both indexes are bad the first one is reported, so the number in the message depends on
    // the order of the checks.
    EXPECT_EQ(list_error([&] { l.exchange(5, 7); }), "List index exceeds bounds (5)");
    EXPECT_EQ(list_error([&] { l.exchange(0, 7); }), "List index exceeds bounds (7)");
    // The list holds three entries. A capacity below the count is refused instead of cutting
    // entries off.
    EXPECT_EQ(list_error([&] { l.set_capacity(2); }), "The maximum list capacity is reached (2)");
    EXPECT_EQ(list_error([&] { l.set_capacity(0x8000000); }),
              "The maximum list capacity is reached (134217728)");
    EXPECT_EQ(list_error([&] { l.set_count(-1); }), "List count too large (-1)");
    // A bad target must not lose the entry being moved.
    EXPECT_EQ(list_error([&] { l.move(0, 3); }), "List index exceeds bounds (3)");
    EXPECT_EQ(list_error([&] { l.move(3, 0); }), "List index exceeds bounds (3)");
    EXPECT_EQ(entries(l), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(l.capacity(), 8);
}

TEST(FPList, EditingOperations) {
    TFPList l;
    for (int i = 1; i <= 4; ++i)
        l.add(ptr(i));
    // The target index applies after the entry has been taken out: 1 leaves 2, 3, 4 behind and
    // goes in at index 2, which gives 2, 3, 1, 4.
    l.move(0, 2);
    EXPECT_EQ(entries(l), (std::vector<intptr_t>{2, 3, 1, 4}));
    l.exchange(0, 3);
    EXPECT_EQ(entries(l), (std::vector<intptr_t>{4, 3, 1, 2}));
    // remove reports the index the entry had, or -1, while extract hands back the pointer, or nil
    // when it is not in the list.
    EXPECT_EQ(l.remove(ptr(9)), -1);
    EXPECT_EQ(l.remove(ptr(3)), 1);
    EXPECT_EQ(l.extract(ptr(4)), ptr(4));
    EXPECT_EQ(l.extract(ptr(4)), nullptr);
    EXPECT_EQ(entries(l), (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(l.first(), ptr(1));
    EXPECT_EQ(l.last(), ptr(2));

    TFPList copy;
    copy.add(ptr(7));
    // assign replaces the old content, so the 7 disappears.
    copy.assign(l);
    EXPECT_EQ(entries(copy), (std::vector<intptr_t>{1, 2}));
    // Assigning a list to itself has to keep the entries; clearing the target before copying would
    // lose them.
    copy.assign(copy);
    EXPECT_EQ(copy.count(), 2);
}

TEST(FPList, CountPackSortAndCallbacks) {
    TFPList l;
    // Raising the count sets the capacity to exactly 5, without the extra room that add creates,
    // and fills the new entries with nil.
    l.set_count(5);
    EXPECT_EQ(l.count(), 5);
    EXPECT_EQ(l.capacity(), 5);
    EXPECT_EQ(entries(l), (std::vector<intptr_t>(5, 0)));

    TFPList p;
    for (intptr_t v : {1, 0, 2, 0})
        p.add(ptr(v));
    // pack closes the gaps left by nil entries but keeps the capacity, unlike the pack of
    // TFPHashList, which cuts it to the count.
    int32_t cap = p.capacity();
    std::vector<intptr_t> seen;
    p.for_each_call_method(
        [&](void* d, void* arg) {
            EXPECT_EQ(arg, ptr(42));
            seen.push_back(reinterpret_cast<intptr_t>(d));
        },
        ptr(42));
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2})); // nil entries are skipped
    p.pack();
    EXPECT_EQ(entries(p), (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(p.capacity(), cap);

    TFPList s;
    for (intptr_t v : {5, 3, 9, 1, 7, 3, 8, 2, 6, 4})
        s.add(ptr(v));
    // The callback answers with a negative, zero or positive number. Plain subtraction is enough
    // because the values are small, and the two 3s cover equal keys.
    s.sort([](void* a, void* b) {
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b));
    });
    EXPECT_EQ(entries(s), (std::vector<intptr_t>{1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));
}

// ---------------------------------------------------------------------------------------------
// TFPObjectList

struct Counted : TObject {
    // Counts the living objects, which lets a test see whether a list freed an entry or only
    // dropped it. The counter is shared by all tests that use the type, so each of them resets it
    // first.
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};
// Adds nothing to its base; it exists so that a search can tell an exact class from a derived one.
struct CountedChild : Counted {};

TEST(FPObjectList, OwningListFreesWhatItDrops) {
    Counted::alive = 0;
    Counted* lost = nullptr;
    {
        TFPObjectList l;
        auto* a = new Counted;
        auto* b = new Counted;
        auto* c = new Counted;
        auto* d = new Counted;
        for (TObject* o : {static_cast<TObject*>(a), static_cast<TObject*>(b),
                           static_cast<TObject*>(c), static_cast<TObject*>(d)})
            l.add(o);
        l.delete_item(0); // frees a
        EXPECT_EQ(Counted::alive, 3);
        // b has moved down to index 0 because a was deleted before it, and that index is what
        // remove returns.
        EXPECT_EQ(l.remove(b), 0); // frees b
        EXPECT_EQ(Counted::alive, 2);
        // Storing the object that is already there must not free it, or the entry would point to a
        // destroyed object.
        l.put(0, c); // the same object again: kept alive
        EXPECT_EQ(Counted::alive, 2);
        l.put(0, new Counted); // frees c
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(l.extract(d), d); // not freed
        EXPECT_EQ(Counted::alive, 2);
        delete d;
        // This becomes the entry at index 1, which set_count(1) then cuts off. The pointer is kept
        // outside the block because the test has to free the object itself.
        lost = new Counted;
        l.add(lost);
        l.set_count(1); // lowering the count frees nothing
        EXPECT_EQ(Counted::alive, 2);
        // clear frees the one entry still held, which takes the counter from 2 to 1.
        l.clear();
        EXPECT_EQ(Counted::alive, 1);
        l.add(new Counted);
        // The destructor of an owning list also has to cope with a nil entry.
        l.add(nullptr);
    }                             // destruction frees the rest
    EXPECT_EQ(Counted::alive, 1); // only the object dropped by set_count
    delete lost;
}

TEST(FPObjectList, NonOwningListNeverFrees) {
    Counted::alive = 0;
    // These objects live on the stack, so a list that freed them would corrupt memory. They are
    // declared outside the block and thus outlive the list.
    Counted a, b;
    {
        TFPObjectList l(false);
        l.add(&a);
        l.add(&b);
        l.delete_item(0);
        l.put(0, &a);
        l.remove(&a);
        l.add(&b);
        l.clear();
        l.add(&a);
    }
    EXPECT_EQ(Counted::alive, 2);
}

TEST(FPObjectList, AssignSharesAndFindByClass) {
    Counted::alive = 0;
    TFPObjectList owner;
    owner.add(new Counted);
    owner.add(new CountedChild);
    owner.add(new Counted);
    TFPObjectList view(false);
    view.add(new Counted); // not owned: freed by hand below
    TObject* stray = view.get(0);
    // assign copies the pointers, not the objects. The view must not own them, or both lists would
    // free the same three; the entry it held before is dropped without being freed.
    view.assign(owner);
    delete stray;
    EXPECT_EQ(view.count(), 3);
    EXPECT_EQ(view.get(1), owner.get(1));

    // The first argument asks for an exact class match and the second is the index to start from.
    // From index 1, an exact search for Counted skips the child and finds 2, while a loose one
    // accepts the child at 1.
    EXPECT_EQ(owner.find_by_class<CountedChild>(true), 1);
    EXPECT_EQ(owner.find_by_class<Counted>(true), 0);
    EXPECT_EQ(owner.find_by_class<Counted>(true, 1), 2);
    EXPECT_EQ(owner.find_by_class<Counted>(false, 1), 1);
    EXPECT_EQ(owner.find_by_class<CountedChild>(true, 2), -1);
    // The list owns its entries, so storing nil also frees the child that was there.
    owner.put(1, nullptr); // nil entries are passed over
    EXPECT_EQ(owner.find_by_class<CountedChild>(false), -1);
    EXPECT_EQ(owner.find_by_class<Counted>(true, 1), 2);
}

// ---------------------------------------------------------------------------------------------
// TFPHashList

TEST(FPHashList, HashFunctions) {
    EXPECT_EQ(hash_short_string(""), 0u);
    EXPECT_EQ(hash_short_string("A"), 65u);
    // Each step multiplies by 31 and then combines with the next byte by exclusive or: 65 * 31 =
    // 2015, and 2015 xor 66 = 1949.
    EXPECT_EQ(hash_short_string("AB"), 1949u);
    // Only the first 255 characters enter the hash, so longer names that share them collide.
    EXPECT_EQ(hash_short_string(std::string(300, 'x')), hash_short_string(std::string(255, 'x')));
    // The empty string gives -1 here but 0 from hash_short_string, so the two functions are not
    // interchangeable.
    EXPECT_EQ(pjw_hash_string(""), -1);
    EXPECT_EQ(pjw_hash_string("A"), 65);
    EXPECT_EQ(pjw_hash_string("AB"), 65 * 16 + 66);
}

TEST(FPHashList, TableGrowsWithTheEntries) {
    TFPHashList l;
    std::vector<std::pair<int32_t, int32_t>> steps; // (count before the add, buckets after)
    int32_t buckets = l.table_size();
    EXPECT_EQ(buckets, 1);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("name" + std::to_string(i));
        l.add(names.back(), ptr(i + 1));
        if (l.table_size() != buckets) {
            buckets = l.table_size();
            steps.push_back({i, buckets});
        }
    }
    // The table is rebuilt when an add finds the list full, and the bucket count becomes a third
    // of the old capacity: with 38 entries, 38 / 3 = 12. Lists of up to 8 entries manage with one
    // bucket.
    EXPECT_EQ(
        steps,
        (std::vector<std::pair<int32_t, int32_t>>{
            {8, 2}, {20, 6}, {38, 12}, {65, 21}, {105, 35}, {165, 55}, {214, 71}, {275, 91}}));
    // Every name is looked up again because each rebuild has to link all the earlier entries into
    // their new buckets.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(l.find(names[i]), ptr(i + 1)) << names[i];
    EXPECT_EQ(l.find("name300"), nullptr);
    EXPECT_EQ(l.find("NAME1"), nullptr); // exact comparison
}

TEST(FPHashList, DuplicatesDroppedEntriesAndPack) {
    TFPHashList l;
    l.add("x", ptr(1));
    l.add("y", ptr(2));
    l.add("x", ptr(3));
    l.add("", ptr(4));
    EXPECT_EQ(l.find("x"), ptr(3)); // the one linked last
    EXPECT_EQ(l.find(""), ptr(4));
    EXPECT_EQ(l.name_at(3), "");
    // Storing nil takes the entry out of the lookup, so the older entry of the same name becomes
    // visible again. The slot itself stays until pack.
    l.put(2, nullptr);
    EXPECT_EQ(l.find("x"), ptr(1));
    l.put(0, nullptr);
    EXPECT_EQ(l.find("x"), nullptr);
    // Taken before pack to show that dropping two entries frees no name bytes: only the unused end
    // of the buffer goes.
    int32_t used = l.name_buffer_used();
    l.pack();
    EXPECT_EQ(l.count(), 2);
    EXPECT_EQ(l.capacity(), 2);
    EXPECT_EQ(l.name_buffer_capacity(), used); // cut to the used bytes, names not compacted
    EXPECT_EQ(l.name_at(0), "y");
    EXPECT_EQ(l.find("y"), ptr(2));
    EXPECT_EQ(l.find(""), ptr(4));
}

TEST(FPHashList, DeleteRehashesAndShifts) {
    TFPHashList l;
    for (int i = 0; i < 30; ++i)
        l.add("n" + std::to_string(i), ptr(i + 1));
    // The entries above index 5 move down by one, so the lookup must follow them to their new
    // indexes. The loop below checks this for all the names that remain.
    l.delete_item(5);
    EXPECT_EQ(l.count(), 29);
    EXPECT_EQ(l.find("n5"), nullptr);
    EXPECT_EQ(l.name_at(5), "n6");
    for (int i = 0; i < 30; ++i) {
        if (i != 5) {
            EXPECT_EQ(l.find("n" + std::to_string(i)), ptr(i + 1));
        }
    }
    EXPECT_EQ(l.remove(ptr(7)), 5);
    EXPECT_EQ(l.extract(ptr(9)), ptr(9));
    EXPECT_EQ(l.extract(ptr(99)), nullptr);
    // The entry began at index 29, and three entries below it have gone, those of ptr(6), ptr(7)
    // and ptr(9), so it is now at 26.
    EXPECT_EQ(l.index_of(ptr(30)), 26);
    // 27 entries remain, so 27 is the first index out of range.
    EXPECT_EQ(list_error([&] { l.delete_item(27); }), "List index exceeds bounds (27)");
    EXPECT_EQ(list_error([&] { l.name_at(-1); }), "List index exceeds bounds (-1)");
}

TEST(FPHashList, Rename) {
    TFPHashList l;
    l.add("old", ptr(1));
    l.add("other", ptr(2));
    EXPECT_EQ(l.rename("absent", "new"), -1);
    int32_t used = l.name_buffer_used();
    EXPECT_EQ(l.rename("old", "newname"), 0);
    // The new name is added to the buffer, seven characters and one extra byte, while the bytes of
    // the old name stay behind. Repeated renaming therefore makes the buffer grow.
    EXPECT_EQ(l.name_buffer_used(), used + 8);
    EXPECT_EQ(l.find("old"), nullptr);
    EXPECT_EQ(l.find("newname"), ptr(1));
    // The entry keeps its index; only its name, its hash and its place in the lookup change.
    EXPECT_EQ(l.name_at(0), "newname");
    EXPECT_EQ(l.hash_at(0), hash_short_string("newname"));
    EXPECT_EQ(l.find("other"), ptr(2));
}

TEST(FPHashList, CountCapacityTableAndClear) {
    TFPHashList l;
    l.add("a", ptr(1));
    l.set_count(3);
    EXPECT_EQ(l.get(2), nullptr);
    EXPECT_EQ(l.name_at(2), ""); // new entries have no name
    EXPECT_EQ(list_error([&] { l.set_count(-2); }), "List count too large (-2)");
    EXPECT_EQ(list_error([&] { l.set_capacity(2); }), "The maximum list capacity is reached (2)");
    // At least one bucket is required, and a bad table size is reported with the same text as a
    // bad capacity.
    EXPECT_EQ(list_error([&] { l.set_table_size(0); }), "The maximum list capacity is reached (0)");
    // Changing the table size by hand relinks the entries, so names are still found afterwards.
    l.set_table_size(7);
    EXPECT_EQ(l.find("a"), ptr(1));
    l.clear();
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.capacity(), 0);
    // clear gives back the entries and the name buffer but returns to one bucket, not to none.
    EXPECT_EQ(l.table_size(), 1);
    EXPECT_EQ(l.name_buffer_used(), 0);
    EXPECT_EQ(l.name_buffer_capacity(), 0);
    EXPECT_EQ(l.find("a"), nullptr);
}

TEST(FPHashList, PrintHashStatistics) {
    TFPHashList l;
    for (const char* n : {"a", "b", "c"})
        l.add(n, ptr(1));
    testing::internal::CaptureStdout();
    l.print_hash_statistics();
    // All three names share the single bucket, so the mean is 3 / 1 and the deviation is 0. Each
    // one-letter name takes two bytes of the buffer, which makes 6.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "HashSize   : 1\nHashMean   : 3.0000\nHashStdDev : 0.0000\n"
              "ListSize   : 3/8\nStringSize : 6/66\n");
}

// ---------------------------------------------------------------------------------------------
// TFPHashObject, TFPHashObjectList

struct Named : TFPHashObject {
    static inline int alive = 0;
    Named() { ++alive; }
    // The base constructor enters the object in the owner under the given name, so no separate add
    // is needed. An owning list then also frees it.
    Named(TFPHashObjectList* owner, std::string_view name) : TFPHashObject(owner, name) { ++alive; }
    ~Named() override { --alive; }
};
struct NamedChild : Named {
    using Named::Named;
};

TEST(FPHashObject, NamesLiveInTheOwner) {
    Named::alive = 0;
    Named unowned;
    EXPECT_EQ(unowned.name(), "");
    // Without an owner there is nowhere to read a name or hash from, so the object answers with an
    // empty name and this fixed value.
    EXPECT_EQ(unowned.hash(), 0xFFFFFFFFu);
    unowned.rename("x"); // no owner: nothing happens

    TFPHashObjectList list;
    auto* a = new Named(&list, "alpha");
    EXPECT_EQ(a->owner(), &list);
    EXPECT_EQ(a->name(), "alpha");
    EXPECT_EQ(a->hash(), hash_short_string("alpha"));
    EXPECT_EQ(list.find("alpha"), a);
    a->rename("beta");
    EXPECT_EQ(a->name(), "beta");
    EXPECT_EQ(list.find("alpha"), nullptr);
    EXPECT_EQ(list.find("beta"), a);

    // This list does not own its entries. For a while the object stands in both lists, and two
    // owners would free it twice.
    TFPHashObjectList other(false);
    a->change_owner(&other);
    EXPECT_EQ(a->owner(), &other);
    EXPECT_EQ(other.find("beta"), a);
    EXPECT_EQ(list.find("beta"), a); // the old entry is the caller's to remove
    // The object now has two entries in the list, the old "beta" and the new "gamma", which is why
    // the count is 2.
    a->move_to_owner_renamed(&list, "gamma");
    EXPECT_EQ(list.find("gamma"), a);
    EXPECT_EQ(list.count(), 2);
    list.extract(a); // the first entry holding a: the stale "beta" one
    EXPECT_EQ(list.find("beta"), nullptr);
    EXPECT_EQ(list.find("gamma"), a);
    EXPECT_EQ(list.count(), 1);
    // Both entries must be gone before the object is deleted by hand, or the owning list would
    // free it again on destruction.
    list.extract(a);
    delete a;
    EXPECT_EQ(Named::alive, 1);
}

TEST(FPHashObject, RenameTouchesOnlyItsOwnEntryUnderASharedName) {
    Named::alive = 0;
    TFPHashObjectList list;
    auto* first = new Named(&list, "dup");
    auto* second = new Named(&list, "dup"); // heads the chain of "dup"
    // The rename has to pick the entry by object. Going by name would reach the head of the chain,
    // which is the second object, and rename the wrong one.
    first->rename("one");
    EXPECT_EQ(first->name(), "one");
    EXPECT_EQ(second->name(), "dup");
    EXPECT_EQ(list.find("one"), first);
    EXPECT_EQ(list.find("dup"), second);
    EXPECT_EQ(list.name_at(0), "one");
    EXPECT_EQ(list.name_at(1), "dup");
}

TEST(FPHashObjectList, OwnershipAndClassSearch) {
    Named::alive = 0;
    {
        TFPHashObjectList list;
        auto* a = new Named(&list, "a");
        // The pointer is not kept, because the constructor has already handed the object to the
        // owning list.
        new NamedChild(&list, "b");
        auto* c = new Named(&list, "c");
        auto* d = new Named(&list, "d");
        EXPECT_EQ(list.find_by_class<NamedChild>(true), 1);
        EXPECT_EQ(list.find_by_class<Named>(false, 1), 1);
        EXPECT_EQ(list.find_by_class<Named>(true, 1), 2);
        list.put(0, a); // same object: kept
        EXPECT_EQ(Named::alive, 4);
        list.put(0, nullptr); // frees a; the entry is dropped by pack
        EXPECT_EQ(Named::alive, 3);
        EXPECT_EQ(list.find("a"), nullptr);
        list.pack();
        EXPECT_EQ(list.count(), 3);
        // After pack the entries are b, c and d, so c is found at index 1, and remove frees it.
        EXPECT_EQ(list.remove(c), 1);
        EXPECT_EQ(Named::alive, 2);
        EXPECT_EQ(list.extract(d), d);
        EXPECT_EQ(Named::alive, 2);
        delete d;
        int visited = 0;
        list.for_each_call_method([&](TObject* o, void*) { visited += o != nullptr; }, nullptr);
        EXPECT_EQ(visited, 1);
        // Only b is left at this point, and deleting its entry frees it.
        list.delete_item(0);
        EXPECT_EQ(Named::alive, 0);
        // Left in the list on purpose, so that the destructor has something to free.
        new Named(&list, "e");
    }
    EXPECT_EQ(Named::alive, 0);
}

// ---------------------------------------------------------------------------------------------
// TLinkedList

struct Item : TLinkedListItem {
    int value;
    explicit Item(int v) : value(v) {}
    // The functions that copy a list depend on this to create an item of the full derived type,
    // including its value.
    TLinkedListItem* clone() const override { return new Item(*this); }
};
// Has no clone of its own, which makes copying a list that holds it fail.
struct ItemWithoutClone : TLinkedListItem {};

// The cast is unchecked, so these helpers may be used only on lists whose items are of type Item.
std::vector<int> forward(const TLinkedList& l) {
    std::vector<int> v;
    for (TLinkedListItem* i = l.first(); i; i = i->next)
        v.push_back(static_cast<Item*>(i)->value);
    return v;
}
// Walks from the end but puts each value at the front, so the result is in list order and can be
// compared directly with forward.
std::vector<int> backward(const TLinkedList& l) {
    std::vector<int> v;
    for (TLinkedListItem* i = l.last(); i; i = i->previous)
        v.insert(v.begin(), static_cast<Item*>(i)->value);
    return v;
}
/// The items in order, checked to be linked the same both ways and counted right.
std::vector<int> items(const TLinkedList& l) {
    std::vector<int> v = forward(l);
    EXPECT_EQ(v, backward(l));
    EXPECT_EQ(static_cast<int32_t>(v.size()), l.count());
    return v;
}
// The items are created here and belong to the list, which frees them unless they are taken out.
void fill(TLinkedList& l, std::initializer_list<int> values) {
    for (int v : values)
        l.append(new Item(v));
}

TEST(LinkedList, InsertRemoveAndTake) {
    TLinkedList l;
    l.remove(nullptr);
    EXPECT_TRUE(l.is_empty());
    auto* only = new Item(1);
    l.append(only);
    // Removing the only item has to reset both ends and the count. The item is not freed, so the
    // test does that.
    l.remove(only);
    EXPECT_EQ(l.first(), nullptr);
    EXPECT_EQ(l.last(), nullptr);
    EXPECT_EQ(l.count(), 0);
    delete only;

    fill(l, {2, 4});
    l.insert(new Item(1));
    // The list goes from 1, 2, 4 to 1, 2, 3, 4, then 5 is added at the end and 0 at the front.
    l.insert_before(new Item(3), l.last());
    l.insert_after(new Item(5), l.last());
    l.insert_before(new Item(0), nullptr); // no location: the front
    EXPECT_EQ(items(l), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    TLinkedListItem* middle = l.first()->next->next;
    // The removed item, the one with value 2, must have its own links cleared too, so that it no
    // longer points into the list.
    l.remove(middle);
    EXPECT_EQ(middle->next, nullptr);
    EXPECT_EQ(middle->previous, nullptr);
    delete middle;
    // The two take calls detach the items 0 and 5 and pass them to the caller, who has to delete
    // them.
    delete l.take_first();
    delete l.take_last();
    EXPECT_EQ(items(l), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(l.first()->previous, nullptr);
    EXPECT_EQ(l.last()->next, nullptr);
    TLinkedList empty;
    EXPECT_EQ(empty.take_first(), nullptr);
    EXPECT_EQ(empty.take_last(), nullptr);
}

TEST(LinkedList, SplicingMovesWholeLists) {
    TLinkedList l, other;
    l.append_list(other);
    EXPECT_TRUE(l.is_empty());
    fill(other, {1, 2});
    TLinkedListItem* first = other.first();
    TLinkedListItem* last = other.last();
    // The nodes themselves change lists, as the unchanged pointers show. The source ends up empty
    // and can be filled again, which the steps below rely on.
    l.append_list(other);
    EXPECT_EQ(l.first(), first);
    EXPECT_EQ(l.last(), last);
    EXPECT_TRUE(other.is_empty());
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(other.last(), nullptr);

    // The splices reach the front, the middle and the end. At either end the list must also update
    // its own first or last pointer, and items checks the links both ways afterwards.
    fill(other, {9});
    l.append_list(other);
    fill(other, {0});
    l.insert_list(other);
    fill(other, {5, 6});
    l.insert_list_before(l.last(), other); // before 9
    fill(other, {7});
    l.insert_list_after(l.first(), other); // after 0
    fill(other, {10, 11});
    l.insert_list_after(l.last(), other);
    fill(other, {-1});
    l.insert_list_before(l.first(), other);
    fill(other, {-2});
    l.insert_list_after(nullptr, other); // no location: the front
    EXPECT_EQ(items(l), (std::vector<int>{-2, -1, 0, 7, 1, 2, 5, 6, 9, 10, 11}));
    l.append_list(l); // a list spliced into itself is left alone
    EXPECT_EQ(l.count(), 11);
}

// Tells items that were freed from items that were only unlinked, which the links alone cannot
// show.
struct CountingItem : Item {
    explicit CountingItem(int v) : Item(v) { ++alive; }
    ~CountingItem() override { --alive; }
    static inline int alive = 0;
};

TEST(LinkedList, DeletingBetweenFreesTheRangeOnly) {
    struct Case {
        int location; ///< index of the item the range follows; -1: none (from the front)
        int stop;     ///< index of the first item kept after it; -1: none (to the end)
        std::vector<int> kept;
    };
    // Both named items stay; only what lies between them goes. Location 0 and stop 3 delete 1 and
    // 2, location 1 and stop 2 delete nothing, and with neither given the whole list goes.
    const std::vector<Case> cases = {
        {0, 3, {0, 3, 4}}, {0, -1, {0}},  {-1, 2, {2, 3, 4}}, {-1, -1, {}},
        {1, 2, {0, 1, 2, 3, 4}}, {4, -1, {0, 1, 2, 3, 4}}, {2, 4, {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.location) + " " + std::to_string(c.stop));
        TLinkedList l;
        // Keeps the pointers by index, and index and value agree. After the deletion some of them
        // point to freed items, so they are not used again in that round.
        std::vector<TLinkedListItem*> at;
        for (int v = 0; v < 5; ++v) {
            at.push_back(new CountingItem(v));
            l.append(at.back());
        }
        l.delete_between(c.location < 0 ? nullptr : at[c.location],
                         c.stop < 0 ? nullptr : at[c.stop]);
        EXPECT_EQ(items(l), c.kept);
        EXPECT_EQ(CountingItem::alive, static_cast<int>(c.kept.size()));
        l.append(new CountingItem(9)); // the ends are still right
        EXPECT_EQ(items(l).back(), 9);
        l.clear();
        EXPECT_EQ(CountingItem::alive, 0);
    }
}

TEST(LinkedList, CopiesKeepOrder) {
    TLinkedList l, src;
    fill(src, {1, 2, 3});
    fill(l, {9});
    // The copies stand in source order before the 9. Putting them one by one at the front would
    // have given 3, 2, 1.
    l.insert_copies_of_list(src);
    l.append_copies_of_list(src);
    EXPECT_EQ(items(l), (std::vector<int>{1, 2, 3, 9, 1, 2, 3}));
    EXPECT_EQ(items(src), (std::vector<int>{1, 2, 3}));
    // The source grows while it is being copied, so a walk that ran to the current end would not
    // stop. The list doubles twice, from 3 to 6 to 12 items.
    src.append_copies_of_list(src); // only the items present before the call are copied
    src.insert_copies_of_list(src);
    EXPECT_EQ(items(src), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

    TLinkedList bad;
    bad.append(new ItemWithoutClone);
    try {
        l.append_copies_of_list(bad);
        FAIL() << "a sliced copy was made";
    } catch (const ERunError& e) {
        EXPECT_EQ(e.code(), 211);
    }
}

TEST(LinkedList, LeaveItemsAlive) {
    auto* keep = new Item(1);
    {
        TLinkedList l;
        l.append(keep);
        // With this set, the destructor of the list leaves the item alone. It can still be read
        // after the block, and the test has to delete it.
        l.set_leave_items_alive(true);
    }
    EXPECT_EQ(keep->value, 1);
    delete keep;
}

// ---------------------------------------------------------------------------------------------
// TStringList

std::vector<std::string> texts(const TStringList& l) {
    std::vector<std::string> v;
    for (TLinkedListItem* i = l.first(); i; i = i->next)
        v.push_back(static_cast<TStringListItem*>(i)->text());
    return v;
}

TEST(StringList, DuplicatesAndCaseInsensitiveFind) {
    TStringList unique = TStringList::create_unique();
    unique.append("abc");
    unique.append("ABC");
    // A unique list ignores case when it looks for duplicates, on insert as well as on append, and
    // the spelling stored first remains.
    unique.insert("aBc");
    unique.append("");
    EXPECT_EQ(texts(unique), (std::vector<std::string>{"abc"}));

    TStringList list;
    list.append("abc");
    list.append("ABC");
    list.insert("first");
    // Empty strings are ignored by the ordinary list too, not only by the unique one.
    list.append("");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"first", "abc", "ABC"}));
    // The search without regard to case returns the first match from the front, "abc", while
    // find_exact goes on to the entry in capitals.
    EXPECT_EQ(list.find("Abc"), list.first()->next);
    EXPECT_EQ(list.find_exact("ABC"), list.last());
    EXPECT_EQ(list.find(""), nullptr);
    TStringList lower;
    lower.append("abc");
    EXPECT_EQ(lower.find_exact("ABC"), nullptr);
    EXPECT_NE(lower.find("ABC"), nullptr);

    list.remove("abc"); // the first match, whatever its case
    EXPECT_EQ(texts(list), (std::vector<std::string>{"first", "ABC"}));
    EXPECT_EQ(list.take_last_string(), "ABC");
    EXPECT_EQ(list.take_first_string(), "first");
    // An empty result means that the list has run out. It is unambiguous here because append does
    // not store empty strings.
    EXPECT_EQ(list.take_first_string(), "");
    // The text comes out at 255 characters even though a ready-made item is added instead of a
    // string.
    list.append_item(new TStringListItem(std::string(300, 'x')));
    EXPECT_EQ(static_cast<TStringListItem*>(list.first())->text().size(), 255u);
}

TEST(StringList, CopiesOwnTheirText) {
    TStringList a, b;
    a.append("one");
    a.append("two");
    b.append_copies_of_list(a);
    a.clear();
    EXPECT_EQ(texts(b), (std::vector<std::string>{"one", "two"}));
}

TEST(StringList, LinesFromAndToStreams) {
    TCMemoryStream in;
    // The sample mixes all three line endings with empty lines, which are dropped. The long line
    // is cut to 255 characters and its other 45 do not start a new line. The last line counts
    // although no line end follows it.
    std::string data = "one\ntwo\r\nthree\rfour\n\n\r\n" + std::string(300, 'x') + "\nlast";
    in.write(data.data(), static_cast<int32_t>(data.size()));
    in.set_position(4); // from the position on
    TStringList list;
    list.read_from_stream(in);
    EXPECT_EQ(texts(list),
              (std::vector<std::string>{"two", "three", "four", std::string(255, 'x'), "last"}));

    TStringList unique = TStringList::create_unique();
    std::string dup = "a\nA\nb\n";
    TCMemoryStream in2;
    in2.write(dup.data(), static_cast<int32_t>(dup.size()));
    // Writing leaves the stream position at the end, so without this there would be nothing to
    // read.
    in2.set_position(0);
    unique.read_from_stream(in2);
    EXPECT_EQ(texts(unique), (std::vector<std::string>{"a", "b"}));

    TCMemoryStream out;
    unique.write_to_stream(out);
    // Each string is written with a single newline after it, the last one included.
    EXPECT_EQ(std::string(static_cast<char*>(out.memory()), out.size()), "a\nb\n");
}

// ---------------------------------------------------------------------------------------------
// tdynamicarray

std::vector<int32_t> used_per_block(const tdynamicarray& a) {
    std::vector<int32_t> v;
    for (pdynamicblock b = a.first_block(); b; b = b->next)
        v.push_back(b->used);
    return v;
}

TEST(DynamicArray, BlocksStepUpToTheMaximum) {
    tdynamicarray a(0x10000);
    std::vector<uint8_t> data(100);
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<uint8_t>(i);
    a.write(data.data(), 100);
    EXPECT_EQ(a.size(), 100);
    // The first two blocks hold 28 and 60 bytes, so 100 - 88 = 12 bytes go into the third.
    EXPECT_EQ(used_per_block(a), (std::vector<int32_t>{28, 60, 12}));

    tdynamicarray small(100);
    for (int i = 0; i < 5; ++i) // to the end of the last block: adds one
        small.seek(small.last_block()->pos + small.last_block()->size);
    std::vector<int32_t> rooms;
    for (pdynamicblock b = small.first_block(); b; b = b->next)
        rooms.push_back(b->size);
    // The step grows by 32 up to the maximum of 100. The room is the step plus 16, rounded up to a
    // multiple of 16, minus 20: 32 gives 48 - 20 = 28, and 100 gives 128 - 20 = 108.
    EXPECT_EQ(rooms, (std::vector<int32_t>{28, 60, 92, 108, 108, 108}));
    // Seeking to the end of a block counts all its bytes as used although nothing was written
    // there.
    EXPECT_EQ(small.size(), 28 + 60 + 92 + 108 + 108); // the last block is still empty
    for (pdynamicblock b = small.first_block(); b && b->next; b = b->next)
        EXPECT_EQ(b->next->pos, b->pos + b->size); // contiguous
}

TEST(DynamicArray, ReadBackAcrossBlocks) {
    tdynamicarray a(256);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char>('a' + i % 26);
    a.write_string(text);
    EXPECT_EQ(a.size(), 1000);
    a.seek(0);
    std::string back(1000, '\0');
    EXPECT_EQ(a.read(back.data(), 1000), 1000);
    EXPECT_EQ(back, text);

    a.seek(990);
    char tail[20] = {};
    EXPECT_EQ(a.read(tail, 20), 10); // past the end: what exists
    EXPECT_EQ(a.position(), 1000);
    EXPECT_EQ(std::string(tail, 10), text.substr(990));

    // The first block holds positions 0 to 27, so X goes into its last byte and YZ into the second
    // block. Overwriting leaves the size unchanged.
    a.seek(27); // overwrite across the first block boundary
    a.write("XYZ", 3);
    a.seek(26);
    char mid[5] = {};
    EXPECT_EQ(a.read(mid, 5), 5);
    EXPECT_EQ(std::string(mid, 5), text.substr(26, 1) + "XYZ" + text.substr(30, 1));
    EXPECT_EQ(a.size(), 1000);
}

TEST(DynamicArray, AlignSeekAndClear) {
    tdynamicarray a(0x10000);
    a.write(std::string(26, 'a').data(), 26);
    // 26 is rounded up to 28 by adding two zero bytes, which exactly fills the first block.
    a.align(4);
    EXPECT_EQ(a.position(), 28);
    a.write("b", 1);
    EXPECT_EQ(a.first_block()->next->data[0], 'b'); // the next bytes start a new block
    EXPECT_EQ(a.first_block()->data[26], 0);
    a.align(1);
    EXPECT_EQ(a.position(), 29);

    tdynamicarray s(0x10000);
    // Seeking past the end extends the array to that position, and the gap reads back as zeros.
    s.seek(1000);
    EXPECT_EQ(s.size(), 1000);
    s.seek(0);
    // Filled with another value first, so that the zeros found afterwards can only come from the
    // read.
    std::vector<uint8_t> zeros(1000, 0xFF);
    EXPECT_EQ(s.read(zeros.data(), 1000), 1000);
    EXPECT_EQ(zeros, std::vector<uint8_t>(1000, 0));

    tdynamicarray c(0x10000);
    c.write(std::string(100, 'x').data(), 100);
    int32_t steps = c.block_size();
    c.clear();
    EXPECT_EQ(c.size(), 0);
    EXPECT_EQ(c.position(), 0);
    EXPECT_GT(c.block_size(), steps); // the new first block is one step larger
    EXPECT_EQ(c.first_block(), c.last_block());
    // For a step of 128, for example, 159 / 16 gives 9, and 9 * 16 - 20 leaves room for 124 bytes.
    EXPECT_EQ(c.first_block()->size, (c.block_size() + 16 + 15) / 16 * 16 - 20);
}

TEST(DynamicArray, StreamsInAndOut) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += static_cast<char>(i * 31);
    TCMemoryStream src;
    src.write(text.data(), static_cast<int32_t>(text.size()));
    src.set_position(0);

    tdynamicarray a(512);
    a.write("head", 4);
    // The bytes go in at the current position, right after "head". The stream stays where this
    // read ends, so the next call fetches the other 4000.
    a.read_from_stream(src, 1000);
    EXPECT_EQ(a.size(), 1004);
    a.read_from_stream(src, -1); // the rest
    EXPECT_EQ(a.size(), 5004);
    EXPECT_EQ(a.position(), 5004);

    TCMemoryStream out;
    // The whole content is written although the array's own position is already at its end.
    a.write_to_stream(out);
    EXPECT_EQ(stream_error, 0);
    EXPECT_EQ(std::string(static_cast<char*>(out.memory()), out.size()), "head" + text);
}

// ---------------------------------------------------------------------------------------------
// tmemdebug

TEST(MemDebug, ShowsOneLine) {
    testing::internal::CaptureStdout();
    {
        // The name is cut to 40 characters. The block ends before the capture is read, so anything
        // the destructor prints would be included.
        tmemdebug meter("a name that is longer than forty characters in all");
        std::vector<char> block(4096);
        meter.stop();
    }
    std::string line = testing::internal::GetCapturedStdout();
    // The amount and its direction depend on the allocator, so the pattern leaves both open. The
    // match covers the whole output, which means that stop and the destructor together print just
    // one line.
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(memory \[a name that is longer than forty charact\] [0-9.]+ Kb )"
                         R"((released|allocated)\n)")))
        << line;
}

} // namespace
} // namespace kqc
