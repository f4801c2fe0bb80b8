// The compiler's containers: pointer and object lists, hashed name lists, linked lists, string
// lists, the block-chained byte buffer and the heap-use meter.
#include "infra/cclasses.h"

#include "infra/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "infra/cstreams.h"
#include "infra/runerror.h"

namespace kqc {

namespace {

/// Truncates a name to the short-string length without copying.
std::string_view short_name(std::string_view s) {
    return s.substr(0, shortstring_max);
}

// The ownership rules of the object lists, over their inner pointer lists (TFPList or
// TFPHashList). Entries are dropped before their objects are freed, so a destructor never meets
// a dangling entry.

/// Stores `obj` at `index`; an owning list frees the object that was there, unless it is the
/// same one.
template <class Obj, class Inner>
void owning_put(Inner& inner, bool owns, int32_t index, Obj* obj) {
    // The old pointer is read before the store, as nothing else remembers it afterwards. `get`
    // also checks the index, so a bad one throws before the list changes or any object is freed.
    auto* old = static_cast<Obj*>(inner.get(index));
    inner.put(index, obj);
    if (owns && old != obj) delete old;
}

// The object is fetched before `delete_item`, because that call moves the later entries down and
// `index` then names another object. Without ownership only the entry goes and the object lives
// on.
template <class Obj, class Inner> void owning_delete(Inner& inner, bool owns, int32_t index) {
    auto* obj = static_cast<Obj*>(inner.get(index));
    inner.delete_item(index);
    if (owns) delete obj;
}

// Looks the object up by address and returns the index it had, or -1. An object that is not in the
// list is not freed, even by an owning list.
template <class Obj, class Inner> int32_t owning_remove(Inner& inner, bool owns, Obj* obj) {
    int32_t i = inner.index_of(obj);
    if (i >= 0) {
        inner.delete_item(i);
        if (owns) delete obj;
    }
    return i;
}

/// Frees every object in index order when owning, then empties the list.
template <class Obj, class Inner> void owning_clear(Inner& inner, bool owns) {
    // Each slot is set to nil before its object dies, so a destructor that searches the list
    // cannot find itself. The slots are not removed one by one, which would shift the rest each
    // time. An owning list must hold an object only once, or this loop would free it twice.
    if (owns)
        for (int32_t i = 0; i < inner.count(); ++i) {
            auto* obj = static_cast<Obj*>(inner.get(i));
            inner.put(i, nullptr);
            delete obj;
        }
    // Drops the nil slots, or the untouched pointers of a list that does not own, together with
    // the storage.
    inner.clear();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TFPList

TFPList::~TFPList() {
    clear();
}

// Puts `data` in place of the first "%d" of the text and throws. It does not come back, and
// callers such as `check_index` rely on that: they go straight on to use the index after the test.
void TFPList::error(const char* text, int32_t data) {
    std::string msg = text;
    std::size_t p = msg.find("%d");
    if (p != std::string::npos) msg.replace(p, 2, std::to_string(data));
    throw EListError(msg);
}

void TFPList::check_index(int32_t index) const {
    if (index < 0 || index >= count_) error(list_index_error_text, index);
}

void* TFPList::get(int32_t index) const {
    check_index(index);
    return items_[index];
}

void TFPList::put(int32_t index, void* item) {
    check_index(index);
    items_[index] = item;
}

int32_t TFPList::add(void* item) {
    if (count_ == capacity_) expand();
    items_[count_] = item;
    return count_++;
}

// Unlike `get` and `put`, this accepts index == count_, which appends. The storage is grown before
// the iterators are taken, since a resize may move the items. The tail is copied from its end
// backwards because source and target overlap by all but one slot.
void TFPList::insert(int32_t index, void* item) {
    if (index < 0 || index > count_) error(list_index_error_text, index);
    if (count_ == capacity_) expand();
    std::copy_backward(items_.begin() + index, items_.begin() + count_,
                       items_.begin() + count_ + 1);
    items_[index] = item;
    ++count_;
}

// Closes the gap by moving the tail down one slot, so the index of each later entry falls by one.
// The slot past the new end keeps its old pointer until it is reused.
void TFPList::delete_item(int32_t index) {
    check_index(index);
    std::copy(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    --count_;
    // Storage is halved only when less than a quarter is in use: a capacity of 400 drops to 200
    // once 99 entries are left. The distance between the two figures keeps alternating adds and
    // deletes from resizing each time.
    if (capacity_ > 256 && capacity_ / 4 > count_) set_capacity(capacity_ / 2);
}

int32_t TFPList::remove(void* item) {
    int32_t i = index_of(item);
    if (i != -1) delete_item(i);
    return i;
}

// Same search as `remove`, but the answer is the item itself, or nil when it was not in the list.
// Nothing is freed here.
void* TFPList::extract(void* item) {
    int32_t i = index_of(item);
    if (i < 0) return nullptr;
    items_[i] = nullptr;
    delete_item(i);
    return item;
}

// Linear search by address; of several equal pointers the lowest index is returned. Nil is an
// ordinary value here, so asking for it finds the first empty slot.
int32_t TFPList::index_of(const void* item) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

void TFPList::exchange(int32_t index1, int32_t index2) {
    check_index(index1);
    check_index(index2);
    std::swap(items_[index1], items_[index2]);
}

void TFPList::move(int32_t current, int32_t new_index) {
    check_index(current);
    // Both bounds are tested before anything moves, so a bad target loses no entry.
    if (new_index < 0 || new_index >= count_) error(list_index_error_text, new_index);
    // `new_index` is the final position, counted after the entry has been taken out. With A B C D,
    // move(0, 2) first leaves B C D, then opens a nil slot to give B C nil D, and fills it: B C A
    // D.
    void* item = items_[current];
    items_[current] = nullptr;
    delete_item(current);
    insert(new_index, nullptr);
    items_[new_index] = item;
}

void* TFPList::first() const {
    return count_ > 0 ? items_[0] : nullptr;
}

void* TFPList::last() const {
    return count_ > 0 ? items_[count_ - 1] : nullptr;
}

// Squeezes out nil entries and keeps the order of the others. The capacity stays as it was, but
// indexes held by callers may no longer fit.
void TFPList::pack() {
    int32_t kept = 0;
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i]) items_[kept++] = items_[i];
    count_ = kept;
}

void TFPList::sort(TListSortCompare compare) {
    if (capacity_ > 0 && count_ > 1) quick_sort(0, count_ - 1, compare);
}

// Sorts low..high in place; equal items may change their order. The left part is sorted by
// recursion, and the outer loop goes on with the right part by raising `low`. `compare` must give
// 0 for an item against itself, because the two scans have no bound test and count on the pivot to
// stop them.
void TFPList::quick_sort(int32_t low, int32_t high, TListSortCompare compare) {
    int32_t i;
    do {
        i = low;
        int32_t j = high;
        int32_t pivot_index = (low + high) / 2;
        do {
            void* pivot = items_[pivot_index];
            while (compare(pivot, items_[i]) > 0)
                ++i;
            while (compare(pivot, items_[j]) < 0)
                --j;
            if (i <= j) {
                // Example with 3 1 2: the pivot is the 1 at index 1, i stops at 0 and j at 1. The
                // swap gives 1 3 2 and the pivot index follows to 0. Then i is 1 and j is 0, so
                // the round ends and the outer loop sorts the part from index 1, giving 1 2 3.
                std::swap(items_[i], items_[j]);
                // The pivot is re-read each round, so follow it when it is swapped away.
                if (pivot_index == i)
                    pivot_index = j;
                else if (pivot_index == j)
                    pivot_index = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) quick_sort(low, j, compare);
        low = i;
    } while (i < high);
}

void TFPList::assign(const TFPList& other) {
    // Assigning a list to itself must stop here, because `clear` would empty the source before it
    // is copied.
    if (&other == this) return;
    clear();
    for (int32_t i = 0; i < other.count_; ++i)
        add(other.items_[i]);
}

// Grows or cuts the list without touching the objects behind the pointers. A count beyond the
// capacity makes the capacity exactly n, without the reserve that `expand` adds.
void TFPList::set_count(int32_t n) {
    if (n < 0 || n > max_list_size) error(list_count_error_text, n);
    if (n > count_) {
        if (n > capacity_) set_capacity(n);
        // Slots past count_ can still hold pointers of deleted entries, so they are set to nil
        // before they become visible again.
        std::fill(items_.begin() + count_, items_.begin() + n, nullptr);
    }
    count_ = n;
}

// A capacity below count_ is refused, so no live entry can be cut off. Callers that want to shrink
// further have to lower the count first.
void TFPList::set_capacity(int32_t n) {
    if (n < count_ || n > max_list_size) error(list_capacity_error_text, n);
    if (n == capacity_) return;
    items_.resize(static_cast<std::size_t>(n));
    if (n < capacity_) items_.shrink_to_fit();
    capacity_ = n;
}

// The step grows with the list, which keeps repeated adds cheap. From an empty list the capacities
// run 0, 8, 20, 38, 65, 105, 165: for instance 20 is above 16 and gains 8 + 10, while 165 is above
// 127 and gains 8 + 41.
void TFPList::expand() {
    if (count_ < capacity_) return;
    int32_t increment = 8;
    if (capacity_ > 127)
        increment += capacity_ / 4;
    else if (capacity_ > 16)
        increment += capacity_ / 2;
    else if (capacity_ >= 4)
        increment += 4;
    set_capacity(capacity_ + increment);
}

void TFPList::clear() {
    if (capacity_ == 0) return;
    // The count has to go to 0 first, since `set_capacity` throws for a capacity below the count.
    set_count(0);
    set_capacity(0);
}

void TFPList::for_each_call(TListStaticCallback proc, void* arg) const {
    for_each_call_method(TListCallback(proc), arg);
}

// Nil entries are skipped, so the callback always gets a real pointer. count_ is read again on
// each turn, so entries appended by the callback are visited too, while one that deletes the
// current entry makes the loop pass over its successor.
void TFPList::for_each_call_method(const TListCallback& proc, void* arg) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i]) proc(items_[i], arg);
}

// ---------------------------------------------------------------------------------------------
// TFPObjectList

TFPObjectList::~TFPObjectList() {
    clear();
}

void TFPObjectList::put(int32_t index, TObject* obj) {
    owning_put(list_, owns_objects_, index, obj);
}

void TFPObjectList::delete_item(int32_t index) {
    owning_delete<TObject>(list_, owns_objects_, index);
}

int32_t TFPObjectList::remove(TObject* obj) {
    return owning_remove(list_, owns_objects_, obj);
}

void TFPObjectList::clear() {
    owning_clear<TObject>(list_, owns_objects_);
}

// Copies pointers, not objects, and frees what an owning target held before. Afterwards both lists
// refer to the same objects, so at most one of them may own them.
void TFPObjectList::assign(const TFPObjectList& other) {
    if (&other == this) return;
    clear();
    for (int32_t i = 0; i < other.count(); ++i)
        add(other.get(i));
}

void TFPObjectList::for_each_call(TObjectListStaticCallback proc, void* arg) const {
    for_each_call_method(TObjectListCallback(proc), arg);
}

void TFPObjectList::for_each_call_method(const TObjectListCallback& proc, void* arg) const {
    for (int32_t i = 0; i < count(); ++i)
        if (TObject* obj = get(i)) proc(obj, arg);
}

// ---------------------------------------------------------------------------------------------
// Hash functions

uint32_t hash_short_string(std::string_view s) {
    // Each step multiplies by 31 and mixes in one byte by exclusive or, wrapping at 32 bits. "AB"
    // gives 65, then 65 * 31 = 2015, and 2015 xor 66 = 1949. Only the first 255 characters count,
    // matching the names as they are stored.
    uint32_t h = 0;
    for (char c : short_name(s))
        h = (h * 31u) ^ static_cast<unsigned char>(c);
    return h;
}

int32_t pjw_hash_string(std::string_view s) {
    uint32_t h = 0;
    for (char c : short_name(s)) {
        h = (h << 4) + static_cast<unsigned char>(c);
        // Once the top four bits are occupied they are folded into bits 4 to 7 and cleared. The
        // hash therefore stays below 2^28, and the cast to a signed value cannot turn it negative.
        uint32_t g = h & 0xF0000000u;
        if (g != 0) h = h ^ (g >> 24) ^ g;
    }
    // 0 is never returned: a hash of 0, as for the empty string, becomes -1, which no other text
    // can produce.
    return h == 0 ? -1 : static_cast<int32_t>(h);
}

// ---------------------------------------------------------------------------------------------
// TFPHashList

TFPHashList::TFPHashList() : table_(1, -1) {}

TFPHashList::~TFPHashList() {
    clear();
}

void TFPHashList::check_index(int32_t index) const {
    if (index < 0 || index >= count_) TFPList::error(list_index_error_text, index);
}

// Appends a length byte and the characters to the shared buffer and returns the offset of the
// length byte. The caller must have cut the name to 255 characters, or the length would not fit
// its byte. `name` must not point into this buffer, because growing may move it.
int32_t TFPHashList::add_name(std::string_view name) {
    int32_t len = static_cast<int32_t>(name.size()) + 1;
    // Room is made for this name and a reserve of 64 bytes, plus a quarter of the capacity once
    // that is above 255. Adding "main" to an empty buffer needs 5 bytes and allocates 69.
    if (names_used_ + len >= names_capacity_) {
        int32_t grow = len + 64;
        if (names_capacity_ > 255) grow += names_capacity_ / 4;
        set_name_capacity(names_capacity_ + grow);
    }
    int32_t offset = names_used_;
    names_[offset] = static_cast<unsigned char>(name.size());
    std::memcpy(names_.data() + offset + 1, name.data(), name.size());
    names_used_ += len;
    return offset;
}

// Offsets stay valid over a resize, because the bytes keep their distance from the start. Views
// made by `name_view_at_offset` do not, since the buffer itself may move.
void TFPHashList::set_name_capacity(int32_t n) {
    if (n < names_used_) TFPList::error(list_capacity_error_text, n);
    names_.resize(static_cast<std::size_t>(n));
    if (n < names_capacity_) names_.shrink_to_fit();
    names_capacity_ = n;
}

std::string TFPHashList::name_at_offset(int32_t offset) const {
    return std::string(name_view_at_offset(offset));
}

std::string_view TFPHashList::name_view_at_offset(int32_t offset) const {
    // An offset outside the used part, such as the -1 of an object without an owner, gives an
    // empty name instead of an error.
    if (offset < 0 || offset >= names_used_) return {};
    return {reinterpret_cast<const char*>(names_.data() + offset + 1), names_[offset]};
}

// Puts the entry at the head of its bucket's chain, so of two entries with the same name the one
// linked later is found first. Entries with nil data are left out of the chains and cannot be
// found by name.
void TFPHashList::link(int32_t index) {
    THashItem& item = items_[index];
    if (!item.data) return;
    uint32_t bucket = item.hash % static_cast<uint32_t>(table_.size());
    item.next = table_[bucket];
    table_[bucket] = index;
}

int32_t TFPHashList::add(std::string_view name, void* data) {
    std::string_view n = short_name(name);
    // Growing comes before the reference to the new item is taken, as it may move items_. It may
    // also rebuild the table, which is why the bucket is chosen only later, in `link`.
    if (count_ == capacity_) expand();
    THashItem& item = items_[count_];
    item.hash = hash_short_string(n);
    item.data = data;
    item.next = -1;
    item.name_offset = add_name(n);
    link(count_);
    return count_++;
}

namespace {

/// True when the length-prefixed name at `stored` is `n`. Names are short: a byte loop beats
/// the library call, and the length byte rejects most other names at once.
inline bool stored_name_is(const unsigned char* stored, std::string_view n) {
    if (stored[0] != n.size()) return false;
    for (std::size_t i = 0; i < n.size(); ++i)
        if (stored[i + 1] != static_cast<unsigned char>(n[i])) return false;
    return true;
}

} // namespace

// Returns the index of the matching entry or -1, and in `previous` the entry before it in the
// chain, with -1 meaning that the match is the chain's head. `rename_entry` needs this to unlink
// the entry. `hash` must be the `hash_short_string` value of `name`, or the wrong bucket is
// searched.
int32_t TFPHashList::find_in_chain(uint32_t hash, std::string_view name, int32_t& previous) const {
    std::string_view n = short_name(name);
    int32_t index = table_[hash % static_cast<uint32_t>(table_.size())];
    previous = -1;
    while (index != -1) {
        const THashItem& item = items_[index];
        // The full hashes are compared before the names, since different hashes often share a
        // bucket. The data test passes over entries that were set to nil by `put` while they were
        // still linked.
        if (item.data && item.hash == hash) {
            if (stored_name_is(names_.data() + item.name_offset, n)) return index;
        }
        previous = index;
        index = item.next;
    }
    return -1;
}

void* TFPHashList::find(std::string_view name) const {
    return find_by_hash_and_name(name, hash_short_string(name));
}

void* TFPHashList::find_by_hash_and_name(std::string_view name, uint32_t hash) const {
    // The chain walk of find_in_chain without the previous entry, which only renames need:
    // every symbol lookup of every scope comes here.
    const std::string_view n = short_name(name);
    int32_t index = table_[hash % static_cast<uint32_t>(table_.size())];
    while (index != -1) {
        const THashItem& item = items_[index];
        if (item.hash == hash && item.data) {
            if (stored_name_is(names_.data() + item.name_offset, n)) return item.data;
        }
        index = item.next;
    }
    return nullptr;
}

void* TFPHashList::get(int32_t index) const {
    check_index(index);
    return items_[index].data;
}

// Changes the data only: the name, the hash and the chain stay as they are. An entry set to nil
// therefore remains linked, and the lookups skip it until the next `rehash` leaves it out.
void TFPHashList::put(int32_t index, void* data) {
    check_index(index);
    items_[index].data = data;
}

std::string TFPHashList::name_at(int32_t index) const {
    check_index(index);
    return name_at_offset(items_[index].name_offset);
}

uint32_t TFPHashList::hash_at(int32_t index) const {
    check_index(index);
    return items_[index].hash;
}

int32_t TFPHashList::index_of(const void* data) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i].data == data) return i;
    return -1;
}

void* TFPHashList::extract(void* data) {
    int32_t i = index_of(data);
    if (i < 0) return nullptr;
    delete_item(i);
    return data;
}

int32_t TFPHashList::remove(void* data) {
    int32_t i = index_of(data);
    if (i >= 0) delete_item(i);
    return i;
}

void TFPHashList::delete_item(int32_t index) {
    check_index(index);
    --count_;
    // count_ has already been lowered, so count_ + 1 is the old end of the list.
    std::copy(items_.begin() + index + 1, items_.begin() + count_ + 1, items_.begin() + index);
    // Chains link entries by index, and the indexes after the deleted one have just moved. All
    // chains are rebuilt, so a single deletion costs time in proportion to the whole list.
    rehash();
    if (capacity_ > 256 && count_ < capacity_ / 4) set_capacity(capacity_ / 2);
}

void TFPHashList::rename_entry(int32_t index, int32_t previous, std::string_view new_name) {
    THashItem& item = items_[index];
    // Unlinking has to use the old hash, because it tells which bucket the entry hangs in. Only
    // then may the hash be replaced and the entry linked again; its index does not change. The
    // reference `item` survives `add_name`, which resizes the name buffer and not items_.
    if (previous == -1)
        table_[item.hash % static_cast<uint32_t>(table_.size())] = item.next;
    else
        items_[previous].next = item.next;
    std::string_view n = short_name(new_name);
    item.hash = hash_short_string(n);
    // The old name stays in the buffer until the list is cleared.
    item.name_offset = add_name(n);
    link(index);
}

// Renames the first match in the chain and returns its index, or -1 when the name is unknown.
// Whether the new name is already taken is not tested, so two entries may end up with the same
// one.
int32_t TFPHashList::rename(std::string_view old_name, std::string_view new_name) {
    int32_t previous;
    int32_t i = find_in_chain(hash_short_string(old_name), old_name, previous);
    if (i >= 0) rename_entry(i, previous, new_name);
    return i;
}

// Drops entries with nil data, keeping the order of the rest, and trims both buffers to what is
// used. The chains are rebuilt because the entries have new indexes. Names of dropped entries stay
// in the buffer, so the offsets of the kept ones remain right.
void TFPHashList::pack() {
    int32_t kept = 0;
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i].data) items_[kept++] = items_[i];
    count_ = kept;
    rehash();
    set_capacity(count_);
    set_name_capacity(names_used_);
}

void TFPHashList::clear() {
    if (capacity_ > 0) {
        count_ = 0;
        capacity_ = 0;
        std::vector<THashItem>().swap(items_);
    }
    // One empty bucket is kept even in an empty list, because lookups and `link` take the hash
    // modulo the table size, which must not be 0.
    table_.assign(1, -1);
    table_.shrink_to_fit();
    if (names_capacity_ > 0) {
        names_used_ = 0;
        names_capacity_ = 0;
        std::vector<unsigned char>().swap(names_);
    }
}

void TFPHashList::expand() {
    if (count_ < capacity_) return;
    int32_t increment = 8;
    if (capacity_ > 127)
        increment += capacity_ / 4;
    else if (capacity_ > 12)
        increment += capacity_ / 2;
    else if (capacity_ >= 4)
        increment += 4;
    set_capacity(capacity_ + increment);
    // About three entries per bucket.
    if (table_size() * 3 < count_) set_table_size(count_ / 3);
}

void TFPHashList::set_capacity(int32_t n) {
    if (n < count_ || n > max_list_size) TFPList::error(list_capacity_error_text, n);
    if (n == capacity_) return;
    items_.resize(static_cast<std::size_t>(n));
    if (n < capacity_) items_.shrink_to_fit();
    capacity_ = n;
}

void TFPHashList::set_count(int32_t n) {
    if (n < 0 || n > max_list_size) TFPList::error(list_count_error_text, n);
    if (n > count_) {
        if (n > capacity_) set_capacity(n);
        // New entries have no name rather than the name at offset 0 of the buffer.
        std::fill(items_.begin() + count_, items_.begin() + n, THashItem{});
    }
    count_ = n;
}

void TFPHashList::set_table_size(int32_t n) {
    if (n < 1) TFPList::error(list_capacity_error_text, n);
    if (n == table_size()) return;
    table_.assign(static_cast<std::size_t>(n), -1);
    table_.shrink_to_fit();
    rehash();
}

// Links the entries in index order, each at the head of its chain, so that among equal names the
// highest index is found first. Entries whose data is nil drop out of the chains here.
void TFPHashList::rehash() {
    std::fill(table_.begin(), table_.end(), -1);
    for (int32_t i = 0; i < count_; ++i)
        link(i);
}

void TFPHashList::for_each_call(TListStaticCallback proc, void* arg) const {
    for_each_call_method(TListCallback(proc), arg);
}

void TFPHashList::for_each_call_method(const TListCallback& proc, void* arg) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i].data) proc(items_[i].data, arg);
}

void TFPHashList::print_hash_statistics() const {
    const double size = static_cast<double>(table_.size());
    double sum = 0, sum_sq = 0;
    for (int32_t head : table_) {
        double len = 0;
        for (int32_t i = head; i != -1; i = items_[i].next)
            ++len;
        sum += len;
        sum_sq += len * len;
    }
    double mean = sum / size;
    double stddev = 0;
    // Sample deviation of the chain lengths, computed from the sum of squares. Two chains of 3 and
    // 1 entries have mean 2 and squares 10, so (10 - 2 * 4) / 1 = 2 and the result is 1.4142. The
    // lower bound of 0 keeps a rounding error from reaching the square root as a negative number.
    if (table_.size() > 1)
        stddev = std::sqrt(std::max(0.0, (sum_sq - size * mean * mean) / (size - 1)));
    char buf[64];
    std::cout << "HashSize   : " << table_.size() << '\n';
    std::snprintf(buf, sizeof buf, "%.4f", mean);
    std::cout << "HashMean   : " << buf << '\n';
    std::snprintf(buf, sizeof buf, "%.4f", stddev);
    std::cout << "HashStdDev : " << buf << '\n';
    std::cout << "ListSize   : " << count_ << '/' << capacity_ << '\n';
    std::cout << "StringSize : " << names_used_ << '/' << names_capacity_ << std::endl;
}

// ---------------------------------------------------------------------------------------------
// TFPHashObject

TFPHashObject::TFPHashObject(TFPHashObjectList* owner, std::string_view name) {
    if (owner) join_owner(owner, name);
}

// Enters the object in the new owner's list under `name`; a nil owner only makes it ownerless and
// nameless. The former owner's list is not touched, so the entry there stays until it is taken out
// separately.
void TFPHashObject::join_owner(TFPHashObjectList* new_owner, std::string_view name) {
    if (!new_owner) {
        owner_ = nullptr;
        name_offset_ = -1;
        return;
    }
    int32_t i = new_owner->add(name, this);
    owner_ = new_owner;
    // The offset of the name is remembered, not the index of the entry: deleting or packing moves
    // indexes, while a name keeps its offset until the list is cleared.
    name_offset_ = new_owner->list_.items_[i].name_offset;
}

std::string TFPHashObject::name() const {
    return std::string(name_view());
}

// The view points into the owner's name buffer, so it must not be kept across an add or rename in
// that list, either of which may move the buffer. An object without an owner has an empty name.
std::string_view TFPHashObject::name_view() const {
    return owner_ ? owner_->list_.name_view_at_offset(name_offset_) : std::string_view();
}

uint32_t TFPHashObject::hash() const {
    return owner_ ? hash_short_string(name()) : 0xFFFFFFFFu;
}

void TFPHashObject::rename(std::string_view new_name) {
    if (!owner_) return;
    TFPHashList& list = owner_->list_;
    // Look for this object's own entry: under a name that several objects share, the first
    // entry of the chain may belong to another one.
    const uint32_t h = hash_short_string(name());
    int32_t previous = -1;
    int32_t i = list.table_[h % static_cast<uint32_t>(list.table_.size())];
    // The name offset is compared as well as the pointer, because one object can be entered
    // several times under different names. The walk also keeps `previous`, which `rename_entry`
    // needs to unlink the entry.
    while (i != -1 &&
           !(list.items_[i].data == this && list.items_[i].name_offset == name_offset_)) {
        previous = i;
        i = list.items_[i].next;
    }
    if (i == -1) return;
    list.rename_entry(i, previous, new_name);
    name_offset_ = list.items_[i].name_offset;
}

void TFPHashObject::change_owner(TFPHashObjectList* new_owner) {
    // The name is copied before the move, since `join_owner` replaces the owner and offset it is
    // read through and, with the same list as target, may move the buffer that holds it.
    std::string current = name();
    join_owner(new_owner, current);
}

void TFPHashObject::move_to_owner_renamed(TFPHashObjectList* new_owner, std::string_view new_name) {
    join_owner(new_owner, new_name);
}

// ---------------------------------------------------------------------------------------------
// TFPHashObjectList

TFPHashObjectList::~TFPHashObjectList() {
    clear();
}

void TFPHashObjectList::put(int32_t index, TFPHashObject* obj) {
    owning_put(list_, owns_objects_, index, obj);
}

void TFPHashObjectList::delete_item(int32_t index) {
    owning_delete<TFPHashObject>(list_, owns_objects_, index);
}

int32_t TFPHashObjectList::remove(TFPHashObject* obj) {
    return owning_remove(list_, owns_objects_, obj);
}

// While the objects are being freed the name buffer is still intact, as it is released only at the
// end. A destructor can thus still ask for its object's name, although the list no longer finds
// the object.
void TFPHashObjectList::clear() {
    owning_clear<TFPHashObject>(list_, owns_objects_);
}

void TFPHashObjectList::for_each_call(TObjectListStaticCallback proc, void* arg) const {
    for_each_call_method(TObjectListCallback(proc), arg);
}

void TFPHashObjectList::for_each_call_method(const TObjectListCallback& proc, void* arg) const {
    for (int32_t i = 0; i < count(); ++i)
        if (TFPHashObject* obj = get(i)) proc(obj, arg);
}

// ---------------------------------------------------------------------------------------------
// TLinkedListItem, TLinkedList

TLinkedListItem* TLinkedListItem::clone() const {
    // The base version may copy plain base items only. A derived class that does not override
    // `clone` ends up in `abstract_error` instead of being silently cut down to its base part.
    if (typeid(*this) != typeid(TLinkedListItem)) abstract_error();
    return new TLinkedListItem(*this);
}

// With leave_items_alive_ set the items are not freed, and whoever else holds them has to do that.
TLinkedList::~TLinkedList() {
    if (!leave_items_alive_) clear();
}

void TLinkedList::reset_to_empty() {
    count_ = 0;
    first_ = nullptr;
    last_ = nullptr;
}

// All single-item insertions end here. A nil `previous` means the item becomes the head and a nil
// `next` that it becomes the tail; both nil is the first item of an empty list. The item's old
// links are overwritten, so it must not be in a list at that time.
void TLinkedList::link_between(TLinkedListItem* item, TLinkedListItem* previous,
                               TLinkedListItem* next) {
    item->previous = previous;
    item->next = next;
    if (previous)
        previous->next = item;
    else
        first_ = item;
    if (next)
        next->previous = item;
    else
        last_ = item;
    ++count_;
}

void TLinkedList::insert(TLinkedListItem* item) {
    link_between(item, nullptr, first_);
}

void TLinkedList::append(TLinkedListItem* item) {
    link_between(item, last_, nullptr);
}

void TLinkedList::insert_before(TLinkedListItem* item, TLinkedListItem* location) {
    // Without a location the item goes to the front, and `insert_after` does the same.
    if (!location) return insert(item);
    link_between(item, location->previous, location);
}

void TLinkedList::insert_after(TLinkedListItem* item, TLinkedListItem* location) {
    if (!location) return insert(item);
    link_between(item, location, location->next);
}

// Unlinks without freeing, so the item belongs to the caller afterwards. It must be in this very
// list, which is not checked, because count_ is lowered in any case. Nil is ignored, which lets
// `take_first` and `take_last` work on an empty list and return nil.
void TLinkedList::remove(TLinkedListItem* item) {
    if (!item) return;
    if (item == first_ && item == last_) {
        first_ = nullptr;
        last_ = nullptr;
    } else if (item == first_) {
        first_ = item->next;
        if (first_) first_->previous = nullptr;
    } else if (item == last_) {
        last_ = item->previous;
        if (last_) last_->next = nullptr;
    } else {
        if (item->previous) item->previous->next = item->next;
        if (item->next) item->next->previous = item->previous;
    }
    // The links are cleared so that the item can go into another list without pointing back into
    // this one.
    item->previous = nullptr;
    item->next = nullptr;
    --count_;
}

TLinkedListItem* TLinkedList::take_first() {
    TLinkedListItem* item = first_;
    remove(item);
    return item;
}

TLinkedListItem* TLinkedList::take_last() {
    TLinkedListItem* item = last_;
    remove(item);
    return item;
}

void TLinkedList::clear() {
    // Detach the chain first, so an item's destructor sees a consistent (empty) list.
    TLinkedListItem* item = first_;
    reset_to_empty();
    while (item) {
        TLinkedListItem* next = item->next;
        delete item;
        item = next;
    }
}

// Frees the items strictly between the two; a nil `location` means from the head and a nil `stop`
// to the tail. In A B C D with location A and stop D, B and C go and A is joined to D. `stop` must
// come after `location`, because the loop ends only when it reaches it.
void TLinkedList::delete_between(TLinkedListItem* location, TLinkedListItem* stop) {
    TLinkedListItem* item = location ? location->next : first_;
    if (item == stop) return;
    // The list is whole again before the first destructor runs.
    if (location)
        location->next = stop;
    else
        first_ = stop;
    TLinkedListItem*& back = stop ? stop->previous : last_;
    back = location;
    while (item != stop) {
        // The successor is read before the delete, as the link lies inside the item being freed.
        TLinkedListItem* next = item->next;
        delete item;
        --count_;
        item = next;
    }
}

void TLinkedList::splice_between(TLinkedList& other, TLinkedListItem* previous,
                                 TLinkedListItem* next) {
    // Splicing a list into itself or splicing an empty list changes nothing. The second test also
    // protects the lines below, which use the first and last item unchecked.
    if (&other == this || !other.first_) return;
    other.first_->previous = previous;
    other.last_->next = next;
    if (previous)
        previous->next = other.first_;
    else
        first_ = other.first_;
    if (next)
        next->previous = other.last_;
    else
        last_ = other.last_;
    count_ += other.count_;
    // The items now belong to this list. The other one has to forget them, or both would free them
    // on destruction.
    other.reset_to_empty();
}

void TLinkedList::insert_list(TLinkedList& other) {
    splice_between(other, nullptr, first_);
}

void TLinkedList::append_list(TLinkedList& other) {
    splice_between(other, last_, nullptr);
}

void TLinkedList::insert_list_before(TLinkedListItem* location, TLinkedList& other) {
    if (!location) return insert_list(other);
    splice_between(other, location->previous, location);
}

void TLinkedList::insert_list_after(TLinkedListItem* location, TLinkedList& other) {
    if (!location) return insert_list(other);
    splice_between(other, location, location->next);
}

void TLinkedList::insert_copies_of_list(const TLinkedList& other) {
    // Walk exactly the items present now: copying a list into itself must not meet its clones.
    TLinkedListItem* item = other.last_;
    for (int32_t n = other.count_; n > 0 && item; --n) {
        // The walk runs from the tail and puts each copy at the front, so the order is kept: for A
        // B C, the copies of C, B and A go in one after the other. The predecessor is read before
        // the insertion, which may change the links when the list is copied into itself.
        TLinkedListItem* previous = item->previous;
        if (TLinkedListItem* copy = item->clone()) insert(copy);
        item = previous;
    }
}

void TLinkedList::append_copies_of_list(const TLinkedList& other) {
    TLinkedListItem* item = other.first_;
    for (int32_t n = other.count_; n > 0 && item; --n) {
        TLinkedListItem* next = item->next;
        if (TLinkedListItem* copy = item->clone()) append(copy);
        item = next;
    }
}

// ---------------------------------------------------------------------------------------------
// TStringListItem, TStringList

TStringListItem::TStringListItem(const std::string& text) : text_(cut_string(text)) {}

TLinkedListItem* TStringListItem::clone() const {
    return new TStringListItem(*this);
}

namespace {

// Compares through upper_case_table, so the table must have been filled by `build_case_tables`
// before. Bytes above 127 have to match exactly, as the table does not change them.
bool equal_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_case_table[static_cast<unsigned char>(a[i])] !=
            upper_case_table[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

TStringListItem* as_string_item(TLinkedListItem* item) {
    return static_cast<TStringListItem*>(item);
}

} // namespace

void TStringList::insert(const std::string& text) {
    // Empty texts are dropped silently. Without duplicates_allowed_ so is a text already present
    // in any letter case: after "Foo", "FOO" is not added.
    if (text.empty() || (!duplicates_allowed_ && find(text))) return;
    TLinkedList::insert(new TStringListItem(text));
}

void TStringList::append(const std::string& text) {
    if (text.empty() || (!duplicates_allowed_ && find(text))) return;
    TLinkedList::append(new TStringListItem(text));
}

TStringListItem* TStringList::find(const std::string& text) const {
    if (text.empty()) return nullptr;
    // Stored texts are cut to 255 characters, so the text looked for is cut as well; otherwise a
    // longer one could never match its own entry.
    std::string_view t = short_name(text);
    for (TLinkedListItem* item = first(); item; item = item->next)
        if (equal_ignore_case(as_string_item(item)->text(), t)) return as_string_item(item);
    return nullptr;
}

TStringListItem* TStringList::find_exact(const std::string& text) const {
    if (text.empty()) return nullptr;
    std::string_view t = short_name(text);
    for (TLinkedListItem* item = first(); item; item = item->next)
        if (as_string_item(item)->text() == t) return as_string_item(item);
    return nullptr;
}

// Removes and frees the first match only, ignoring case. Where duplicates are allowed, later ones
// stay.
void TStringList::remove(const std::string& text) {
    if (text.empty()) return;
    if (TStringListItem* item = find(text)) {
        TLinkedList::remove(item);
        delete item;
    }
}

namespace {
std::string take_text(TLinkedListItem* item) {
    if (!item) return std::string();
    // The text is copied out before the item that holds it is freed. An empty result stands for an
    // empty list, since `insert` and `append` of the string list refuse empty texts.
    std::string text = as_string_item(item)->text();
    delete item;
    return text;
}
} // namespace

std::string TStringList::take_first_string() {
    return take_text(take_first());
}

std::string TStringList::take_last_string() {
    return take_text(take_last());
}

void TStringList::read_from_stream(TCStream& stream) {
    std::string line;
    bool after_cr = false; // a CR LF pair may straddle two chunks
    char buffer[0x4000];
    for (;;) {
        int32_t n = stream.read(buffer, sizeof buffer);
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) {
            char c = buffer[i];
            // A LF straight after a CR belongs to the same line end and is skipped. For "a", CR,
            // LF, "b" the CR stores "a" and sets the flag, the LF is passed over, and "b" begins
            // the next line. A lone CR or a lone LF ends a line as well.
            if (after_cr) {
                after_cr = false;
                if (c == '\n') continue;
            }
            if (c == '\r' || c == '\n') {
                append(line);
                line.clear();
                after_cr = c == '\r';
            } else if (line.size() < shortstring_max) {
                line += c;
            }
        }
    }
    // Stores a last line that has no line end. When the input ended with one, `line` is empty and
    // `append` ignores it, as it does blank lines within the text.
    append(line);
}

void TStringList::write_to_stream(TCStream& stream) const {
    // The host is Linux: lines end with LF.
    static const char line_end = '\n';
    for (TLinkedListItem* item = first(); item; item = item->next) {
        const std::string& text = as_string_item(item)->text();
        stream.write_buffer(text.data(), static_cast<int32_t>(text.size()));
        if (stream_error != 0) return;
        stream.write_buffer(&line_end, 1);
        if (stream_error != 0) return;
    }
}

// ---------------------------------------------------------------------------------------------
// tdynamicarray

tdynamicarray::tdynamicarray(int32_t max_block_size)
    : max_block_size_(std::max<int32_t>(max_block_size, 1)) {
    // There is always at least one block, so `seek`, `write` and `read` can use current_ without
    // testing it.
    grow();
}

tdynamicarray::~tdynamicarray() {
    free_blocks();
}

void tdynamicarray::free_blocks() {
    pdynamicblock block = first_;
    while (block) {
        pdynamicblock next = block->next;
        delete block;
        block = next;
    }
    // Leaves the array without a block. It is usable again only after `grow`, which `clear` calls
    // for that reason.
    first_ = last_ = current_ = nullptr;
}

// Adds a block at the end, larger than the one before until the maximum is reached: the step is
// 32, plus a quarter of the size once that is above 255. The first block also becomes the current
// one; later ones do not, so callers move there themselves.
void tdynamicarray::grow() {
    if (block_size_ < max_block_size_) {
        int32_t step = 32;
        if (block_size_ > 255) step += block_size_ / 4;
        block_size_ = std::min(block_size_ + step, max_block_size_);
    }
    // The room is what is left of a 16-byte-rounded allocation after a 20-byte header.
    int32_t room = (block_size_ + 16 + 15) / 16 * 16 - 20;
    auto* block = new tdynamicblock;
    // Positions count the full room of the blocks before, so a block must be filled up before a
    // later one gets data. `write`, `seek` and `read_from_stream` all keep to this.
    block->pos = last_ ? last_->pos + last_->size : 0;
    block->size = room;
    block->data = std::make_unique<uint8_t[]>(static_cast<std::size_t>(room));
    if (last_) {
        last_->next = block;
    } else {
        first_ = block;
        current_ = block;
    }
    last_ = block;
}

void tdynamicarray::next_block() {
    if (!current_->next) grow();
    current_ = current_->next;
}

int32_t tdynamicarray::size() const {
    // The blocks before the last one are full, so the start of the last one plus its used bytes is
    // the length of the data.
    return last_ ? last_->pos + last_->used : 0;
}

// Blocks are linked forwards only, so a target before the current block is searched from the first
// one. A negative position counts as 0.
void tdynamicarray::seek(int32_t p) {
    if (p < 0) p = 0;
    if (p < current_->pos || p >= current_->pos + current_->size) {
        if (p < current_->pos) current_ = first_;
        while (current_ && p >= current_->pos + current_->size)
            current_ = current_->next;
        if (!current_) {
            // Past the end: the array grows with zero bytes up to p.
            do {
                // The skipped rest counts as data, and it reads as zeros because blocks are
                // allocated zeroed. With one block of 28 bytes and a next one of 60, seeking to 40
                // marks the first as full, adds the second at position 28 and then gives it 12
                // used bytes.
                last_->used = last_->size;
                grow();
                current_ = last_;
            } while (last_->pos + last_->size < p);
        }
    }
    position_ = p;
    // Seeking past the data within a block extends the data too, while seeking backwards never
    // shortens it.
    current_->used = std::max(current_->used, p - current_->pos);
}

// Overwrites from the current position and extends the data where it runs past the end; `used`
// only rises, so rewriting earlier bytes cuts nothing off. Each round fills one block, and the
// last piece takes the early return.
void tdynamicarray::write(const void* data, int32_t length) {
    auto* src = static_cast<const uint8_t*>(data);
    int32_t remaining = length;
    while (remaining > 0) {
        int32_t offset = position_ - current_->pos;
        if (offset + remaining < current_->size) {
            std::memcpy(current_->data.get() + offset, src, static_cast<std::size_t>(remaining));
            position_ += remaining;
            current_->used = std::max(current_->used, position_ - current_->pos);
            return;
        }
        // A write that ends exactly at the block's end already moves on to the next block.
        int32_t n = current_->size - offset;
        std::memcpy(current_->data.get() + offset, src, static_cast<std::size_t>(n));
        src += n;
        remaining -= n;
        position_ += n;
        current_->used = current_->size;
        // Moves into the following block if there is one, so an overwrite continues through
        // existing data; a new block is made only at the end of the chain.
        next_block();
    }
}

void tdynamicarray::write_string(const std::string& s) {
    write(s.data(), static_cast<int32_t>(s.size()));
}

// Returns the number of bytes copied, which is less than `length` when the data ends first. The
// position moves on by that number, and no block is ever added.
int32_t tdynamicarray::read(void* buffer, int32_t length) {
    auto* dst = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    int32_t remaining = length;
    while (remaining > 0) {
        int32_t offset = position_ - current_->pos;
        if (offset + remaining < current_->used) {
            std::memcpy(dst + done, current_->data.get() + offset,
                        static_cast<std::size_t>(remaining));
            position_ += remaining;
            return done + remaining;
        }
        int32_t n = std::max(current_->used - offset, 0);
        std::memcpy(dst + done, current_->data.get() + offset, static_cast<std::size_t>(n));
        position_ += n;
        done += n;
        remaining -= n;
        if (!current_->next) break;
        current_ = current_->next;
    }
    return done;
}

// Writes zeros up to the next multiple of n: at position 13 with n = 8 the rest is 5, so 3 bytes
// follow and the position becomes 16. They go through `write`, so in the middle of the data they
// replace what is there.
void tdynamicarray::align(int32_t n) {
    if (n < 2) return;
    int32_t rest = position_ % n;
    if (rest == 0) return;
    static const uint8_t zeros[64] = {};
    for (int32_t pad = n - rest; pad > 0;) {
        int32_t piece = std::min<int32_t>(pad, sizeof zeros);
        write(zeros, piece);
        pad -= piece;
    }
}

// The block size reached so far is kept, so the new first block is at least as large as the last
// one was.
void tdynamicarray::clear() {
    free_blocks();
    position_ = 0;
    grow();
}

void tdynamicarray::write_to_stream(TCStream& stream) const {
    for (pdynamicblock block = first_; block; block = block->next) {
        stream.write_buffer(block->data.get(), block->used);
        // Keep the first short write's error: a later block must not report success.
        if (stream_error != 0) return;
    }
}

// Reads `count` bytes, or with a negative count everything up to the first short read, straight
// into the free room of the blocks. A negative count never reaches 0, so only that short read ends
// the loop.
void tdynamicarray::read_from_stream(TCStream& stream, int32_t count) {
    // The bytes are appended to the data, whatever block the position is in.
    current_ = last_;
    int32_t remaining = count;
    while (remaining != 0) {
        if (current_->used == current_->size) next_block();
        int32_t room = current_->size - current_->used;
        int32_t want = remaining < 0 ? room : std::min(room, remaining);
        int32_t got = stream.read(current_->data.get() + current_->used, want);
        // A negative result, as an error might give, counts as nothing read, so `used` can neither
        // shrink nor exceed the block. It is then also below `want`, which ends the loop.
        got = std::clamp(got, 0, want);
        current_->used += got;
        if (remaining > 0) remaining -= got;
        if (got < want) break;
    }
    // The position ends up behind the last byte read, so a following `write` continues from there.
    position_ = current_->pos + current_->used;
}

// ---------------------------------------------------------------------------------------------
// tmemdebug

namespace {

/// Heap bytes in use as the host's allocator reports them (wrapping to 32 bits).
int32_t heap_in_use() {
    uint64_t in_use = 0, obtained = 0;
    host::heap_status(in_use, obtained);
    return static_cast<int32_t>(static_cast<uint32_t>(in_use));
}

} // namespace

tmemdebug::tmemdebug(const std::string& name) : name_(cut_string(name, 40)) {
    start();
}

// Closes a measurement that is still running before the total is printed; after an explicit `stop`
// the second call does nothing.
tmemdebug::~tmemdebug() {
    stop();
    show();
}

void tmemdebug::start() {
    start_use_ = heap_in_use();
}

void tmemdebug::stop() {
    // A start_use_ of 0 means that no measurement is running, so a repeated `stop` cannot count
    // the same span twice. Several start and stop pairs add up in total_.
    if (start_use_ == 0) return;
    // Unsigned arithmetic: the figures wrap like the 32-bit values they are.
    total_ =
        static_cast<int32_t>(static_cast<uint32_t>(total_) + static_cast<uint32_t>(start_use_) -
                             static_cast<uint32_t>(heap_in_use()));
    start_use_ = 0;
}

// total_ is the use at the start minus the use at the end, so a positive value means memory was
// given back. Going from 10240 to 14336 bytes gives -4096 and prints "4 Kb allocated"; no change
// prints "0 Kb allocated".
void tmemdebug::show() const {
    std::cout << "memory [" << name_ << "] ";
    if (total_ > 0)
        std::cout << thousands_string(static_cast<uint32_t>(total_) / 1024) << " Kb released";
    else
        std::cout << thousands_string((0u - static_cast<uint32_t>(total_)) / 1024)
                  << " Kb allocated";
    std::cout << std::endl;
}

} // namespace kqc
