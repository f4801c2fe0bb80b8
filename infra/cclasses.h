// The compiler's containers: pointer and object lists, hashed name lists, intrusive linked lists,
// string lists and the block-chained byte buffer, plus a small heap-use meter for developers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "infra/basicutils.h"

namespace kqc {

class TCStream;

/// The root of the compiler's class trees: containers that own objects free them through it.
class TObject {
  public:
    virtual ~TObject() = default;
};

/// Raised by every container on a bad index, count or capacity.
class EListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Largest count and capacity any list accepts.
constexpr int32_t max_list_size = 0x7FFFFFF;

inline constexpr const char* list_index_error_text = "List index exceeds bounds (%d)";
inline constexpr const char* list_capacity_error_text = "The maximum list capacity is reached (%d)";
inline constexpr const char* list_count_error_text = "List count too large (%d)";

/// Negative, zero or positive, like a string comparison.
using TListSortCompare = int32_t (*)(void* item1, void* item2);
using TListCallback = std::function<void(void* data, void* arg)>;
using TListStaticCallback = void (*)(void* data, void* arg);
using TObjectListCallback = std::function<void(TObject* data, void* arg)>;
using TObjectListStaticCallback = void (*)(TObject* data, void* arg);

// ---------------------------------------------------------------------------------------------
// TFPList: a growable array of untyped pointers

class TFPList : public TObject {
  public:
    TFPList() = default;
    ~TFPList() override;
    TFPList(const TFPList&) = delete;
    TFPList& operator=(const TFPList&) = delete;

    /// Raises EListError with `text` formatted with `data`.
    [[noreturn]] static void error(const char* text, int32_t data);

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

    /// Entry `index` (0 <= index < count).
    void* get(int32_t index) const;
    void put(int32_t index, void* item);
    /// Appends; the result is the new entry's index.
    int32_t add(void* item);
    /// 0 <= index <= count; later entries move up.
    void insert(int32_t index, void* item);
    /// Removes entry `index`; later entries move down; a big, mostly empty array is halved.
    void delete_item(int32_t index);
    /// Deletes the first entry equal to `item`: its old index, or -1 (no error) when absent.
    int32_t remove(void* item);
    /// Deletes the first entry equal to `item` and answers it; nil when absent.
    void* extract(void* item);
    /// First index holding `item`, -1 when absent.
    int32_t index_of(const void* item) const;
    void exchange(int32_t index1, int32_t index2);
    /// Moves the entry at `current` so that it ends up at `new_index`.
    void move(int32_t current, int32_t new_index);
    /// First / last entry, nil for an empty list.
    void* first() const;
    void* last() const;
    /// Drops every nil entry, keeping the order of the rest; the capacity stays.
    void pack();
    /// Unstable in-place quicksort; `compare` always gets the pivot first.
    void sort(TListSortCompare compare);
    /// Clears, then adds every entry of `other` in order.
    void assign(const TFPList& other);
    /// New entries are nil; lowering the count frees nothing.
    void set_count(int32_t n);
    void set_capacity(int32_t n);
    /// Grows the array by one growth step when it is full.
    void expand();
    void clear();
    /// Calls `proc` with (entry, arg) for every entry that is not nil, in index order.
    void for_each_call(TListStaticCallback proc, void* arg) const;
    void for_each_call_method(const TListCallback& proc, void* arg) const;

  private:
    void check_index(int32_t index) const;
    void quick_sort(int32_t low, int32_t high, TListSortCompare compare);

    std::vector<void*> items_; // always exactly capacity_ slots
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// ---------------------------------------------------------------------------------------------
// TFPObjectList: a list of objects that may own (free) them

class TFPObjectList : public TObject {
  public:
    /// An owning list.
    TFPObjectList() : TFPObjectList(true) {}
    explicit TFPObjectList(bool owns_objects) : owns_objects_(owns_objects) {}
    ~TFPObjectList() override;
    TFPObjectList(const TFPObjectList&) = delete;
    TFPObjectList& operator=(const TFPObjectList&) = delete;

    bool owns_objects() const { return owns_objects_; }
    void set_owns_objects(bool owns) { owns_objects_ = owns; }

    int32_t count() const { return list_.count(); }
    int32_t capacity() const { return list_.capacity(); }
    TObject* get(int32_t index) const { return static_cast<TObject*>(list_.get(index)); }
    /// Stores `obj` at `index`; an owning list frees the object that was there (unless it is
    /// `obj` itself).
    void put(int32_t index, TObject* obj);
    int32_t add(TObject* obj) { return list_.add(obj); }
    void insert(int32_t index, TObject* obj) { list_.insert(index, obj); }
    int32_t index_of(const TObject* obj) const { return list_.index_of(obj); }
    void exchange(int32_t index1, int32_t index2) { list_.exchange(index1, index2); }
    void move(int32_t current, int32_t new_index) { list_.move(current, new_index); }
    void expand() { list_.expand(); }
    void pack() { list_.pack(); }
    /// `compare` receives the entries as TObject pointers.
    void sort(TListSortCompare compare) { list_.sort(compare); }
    TObject* first() const { return static_cast<TObject*>(list_.first()); }
    TObject* last() const { return static_cast<TObject*>(list_.last()); }
    /// Lowering the count frees nothing, even in an owning list.
    void set_count(int32_t n) { list_.set_count(n); }
    void set_capacity(int32_t n) { list_.set_capacity(n); }
    void for_each_call(TObjectListStaticCallback proc, void* arg) const;
    void for_each_call_method(const TObjectListCallback& proc, void* arg) const;
    /// Deletes entry `index`, freeing its object when owning.
    void delete_item(int32_t index);
    /// Deletes the first entry holding `obj` (freed when owning): its old index or -1.
    int32_t remove(TObject* obj);
    /// Deletes the first entry holding `obj` without freeing it; nil when absent.
    TObject* extract(TObject* obj) { return static_cast<TObject*>(list_.extract(obj)); }
    /// Frees every object in index order when owning, then empties the list.
    void clear();
    /// Clears, then adds the objects of `other` (shared, not copied).
    void assign(const TFPObjectList& other);

    /// First index >= start whose object is of class C exactly (`exact`) or derives from C.
    template <class C> int32_t find_by_class(bool exact, int32_t start = 0) const {
        for (int32_t i = start; i < count(); ++i)
            if (object_is<C>(get(i), exact)) return i;
        return -1;
    }

    /// The class test of `find_by_class`; nil is never of a class.
    template <class C> static bool object_is(const TObject* obj, bool exact) {
        if (!obj) return false;
        return exact ? typeid(*obj) == typeid(C) : dynamic_cast<const C*>(obj) != nullptr;
    }

  private:
    bool owns_objects_;
    TFPList list_;
};

// ---------------------------------------------------------------------------------------------
// Hashed name lists

/// h := (h * 31) xor c over the bytes of the name, modulo 2^32.
uint32_t hash_short_string(std::string_view s);
/// The ELF hash of the name; 0 comes back as -1.
int32_t pjw_hash_string(std::string_view s);

/// One entry of a hashed list.
struct THashItem {
    uint32_t hash = 0;
    int32_t name_offset = -1; ///< offset of the name's length byte in the name buffer; -1: none
    int32_t next = -1;        ///< next entry of the same chain; -1: end of chain
    void* data = nullptr;     ///< nil marks a dropped entry
};

class TFPHashObject;

/// Entries (hash, name, data) in insertion order, chained hash buckets over them and one buffer
/// holding every name.
class TFPHashList : public TObject {
  public:
    TFPHashList();
    ~TFPHashList() override;
    TFPHashList(const TFPHashList&) = delete;
    TFPHashList& operator=(const TFPHashList&) = delete;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    int32_t table_size() const { return static_cast<int32_t>(table_.size()); }
    int32_t name_buffer_used() const { return names_used_; }
    int32_t name_buffer_capacity() const { return names_capacity_; }

    /// Appends an entry (duplicate names are accepted); the result is its index. Names longer
    /// than 255 characters are cut.
    int32_t add(std::string_view name, void* data);
    /// Data of the matching entry that was linked last; nil when none.
    void* find(std::string_view name) const;
    void* find_by_hash_and_name(std::string_view name, uint32_t hash) const;
    /// The matching entry's index (-1 when none) and the entry before it in its chain.
    int32_t find_in_chain(uint32_t hash, std::string_view name, int32_t& previous) const;
    void* get(int32_t index) const;
    /// Replaces the data only; the chains are not rebuilt.
    void put(int32_t index, void* data);
    /// The entry's name, empty when it has none.
    std::string name_at(int32_t index) const;
    uint32_t hash_at(int32_t index) const;
    /// First index whose data equals `data`, -1 when absent.
    int32_t index_of(const void* data) const;
    /// Deletes the entry holding `data` and answers it; nil when absent.
    void* extract(void* data);
    /// Deletes the entry holding `data`: its old index, or -1.
    int32_t remove(void* data);
    /// Removes entry `index` and rehashes (later indexes change).
    void delete_item(int32_t index);
    /// Gives the entry found under `old_name` the name `new_name`: its index, or -1.
    int32_t rename(std::string_view old_name, std::string_view new_name);
    /// Drops the entries with nil data, rehashes and trims the allocations.
    void pack();
    void clear();
    void expand();
    void set_capacity(int32_t n);
    /// New entries have no name and nil data.
    void set_count(int32_t n);
    void set_table_size(int32_t n);
    /// Rebuilds every chain from the entries in index order.
    void rehash();
    void for_each_call(TListStaticCallback proc, void* arg) const;
    void for_each_call_method(const TListCallback& proc, void* arg) const;
    /// Five lines on standard output about the table, the entries and the name buffer.
    void print_hash_statistics() const;

  private:
    friend class TFPHashObject;

    void check_index(int32_t index) const;
    int32_t add_name(std::string_view name);
    void set_name_capacity(int32_t n);
    void link(int32_t index);
    std::string name_at_offset(int32_t offset) const;
    std::string_view name_view_at_offset(int32_t offset) const;
    void rename_entry(int32_t index, int32_t previous, std::string_view new_name);

    std::vector<THashItem> items_; // always exactly capacity_ slots
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::vector<int32_t> table_; // bucket heads, -1 = empty
    std::vector<unsigned char> names_;
    int32_t names_used_ = 0;
    int32_t names_capacity_ = 0;
};

class TFPHashObjectList;

/// Base of everything filed under a name in a TFPHashObjectList; the name lives in the owner's
/// name buffer.
class TFPHashObject : public TObject {
  public:
    /// No owner, no name.
    TFPHashObject() = default;
    /// Adds the object to `owner` under `name` (no owner when nil).
    TFPHashObject(TFPHashObjectList* owner, std::string_view name);

    TFPHashObjectList* owner() const { return owner_; }
    /// The name under which the owner holds it; empty without owner.
    virtual std::string name() const;
    /// The name without a copy: valid until the owner takes its next name. Empty without owner.
    std::string_view name_view() const;
    /// `hash_short_string` of the name; 0xFFFFFFFF without owner.
    virtual uint32_t hash() const;
    /// Renames the owner's entry of this very object; nothing happens when it has none.
    void rename(std::string_view new_name);
    /// Adds the object to `new_owner` under its current name; the old owner keeps its entry
    /// (the caller removes it).
    void change_owner(TFPHashObjectList* new_owner);
    /// Adds the object to `new_owner` under `new_name`; the old owner keeps its entry.
    void move_to_owner_renamed(TFPHashObjectList* new_owner, std::string_view new_name);

  private:
    void join_owner(TFPHashObjectList* new_owner, std::string_view name);

    TFPHashObjectList* owner_ = nullptr;
    int32_t name_offset_ = -1;
};

/// A hashed list of TFPHashObject that may own (free) them.
class TFPHashObjectList : public TObject {
  public:
    explicit TFPHashObjectList(bool owns_objects = true) : owns_objects_(owns_objects) {}
    ~TFPHashObjectList() override;
    TFPHashObjectList(const TFPHashObjectList&) = delete;
    TFPHashObjectList& operator=(const TFPHashObjectList&) = delete;

    bool owns_objects() const { return owns_objects_; }
    void set_owns_objects(bool owns) { owns_objects_ = owns; }
    /// The inner list (sizes, statistics).
    const TFPHashList& hash_list() const { return list_; }

    int32_t count() const { return list_.count(); }
    int32_t capacity() const { return list_.capacity(); }
    TFPHashObject* get(int32_t index) const { return as_object(list_.get(index)); }
    /// Stores `obj` (or nil) at `index`; an owning list frees the object that was there (unless
    /// it is `obj` itself). Dropping objects with nil and packing once avoids a rehash per drop.
    void put(int32_t index, TFPHashObject* obj);
    int32_t add(std::string_view name, TFPHashObject* obj) { return list_.add(name, obj); }
    TFPHashObject* find(std::string_view name) const { return as_object(list_.find(name)); }
    TFPHashObject* find_by_hash_and_name(std::string_view name, uint32_t hash) const {
        return as_object(list_.find_by_hash_and_name(name, hash));
    }
    int32_t rename(std::string_view old_name, std::string_view new_name) {
        return list_.rename(old_name, new_name);
    }
    std::string name_at(int32_t index) const { return list_.name_at(index); }
    uint32_t hash_at(int32_t index) const { return list_.hash_at(index); }
    int32_t index_of(const TFPHashObject* obj) const { return list_.index_of(obj); }
    void pack() { list_.pack(); }
    void expand() { list_.expand(); }
    void set_count(int32_t n) { list_.set_count(n); }
    void set_capacity(int32_t n) { list_.set_capacity(n); }
    void print_hash_statistics() const { list_.print_hash_statistics(); }
    void for_each_call(TObjectListStaticCallback proc, void* arg) const;
    void for_each_call_method(const TObjectListCallback& proc, void* arg) const;
    /// Deletes entry `index`, freeing its object when owning.
    void delete_item(int32_t index);
    /// Deletes the entry holding `obj` (freed when owning): its old index or -1.
    int32_t remove(TFPHashObject* obj);
    /// Deletes the entry holding `obj` without freeing it; nil when absent.
    TFPHashObject* extract(TFPHashObject* obj) { return as_object(list_.extract(obj)); }
    /// Frees every object in index order when owning, then empties the list.
    void clear();

    /// As `TFPObjectList::find_by_class`.
    template <class C> int32_t find_by_class(bool exact, int32_t start = 0) const {
        for (int32_t i = start; i < count(); ++i)
            if (TFPObjectList::object_is<C>(get(i), exact)) return i;
        return -1;
    }

  private:
    friend class TFPHashObject;
    static TFPHashObject* as_object(void* p) { return static_cast<TFPHashObject*>(p); }

    bool owns_objects_;
    TFPHashList list_;
};

// ---------------------------------------------------------------------------------------------
// Intrusive doubly linked lists

class TLinkedListItem : public TObject {
  public:
    TLinkedListItem() = default;
    /// A new item of the same class holding a copy of this one (links included; the list that
    /// receives it resets them). Every subclass that is ever copied overrides it; calling the
    /// base version on a subclass object is run-time error 211 rather than a sliced copy.
    virtual TLinkedListItem* clone() const;

    TLinkedListItem* previous = nullptr;
    TLinkedListItem* next = nullptr;

  protected:
    TLinkedListItem(const TLinkedListItem&) = default;
    TLinkedListItem& operator=(const TLinkedListItem&) = default;
};

/// Creates an item of some subclass.
using TLinkedListItemClass = TLinkedListItem* (*)();

/// A list that owns its items: clearing or destroying it frees them (unless told to leave them
/// alive). Locations and items handed in must belong to this very list.
class TLinkedList : public TObject {
  public:
    TLinkedList() = default;
    ~TLinkedList() override;
    TLinkedList(const TLinkedList&) = delete;
    TLinkedList& operator=(const TLinkedList&) = delete;

    int32_t count() const { return count_; }
    TLinkedListItem* first() const { return first_; }
    TLinkedListItem* last() const { return last_; }
    bool is_empty() const { return first_ == nullptr; }
    bool leave_items_alive() const { return leave_items_alive_; }
    void set_leave_items_alive(bool leave) { leave_items_alive_ = leave; }

    /// At the front.
    void insert(TLinkedListItem* item);
    /// At the end.
    void append(TLinkedListItem* item);
    void insert_before(TLinkedListItem* item, TLinkedListItem* location);
    virtual void insert_after(TLinkedListItem* item, TLinkedListItem* location);
    /// Unlinks `item` (nil is ignored) without freeing it.
    void remove(TLinkedListItem* item);
    /// The unlinked first / last item, nil when empty.
    TLinkedListItem* take_first();
    TLinkedListItem* take_last();
    /// Frees every item.
    void clear();
    /// Frees the items after `location` up to `stop` (nil: the list's end) in one pass,
    /// without unlinking them one by one.
    void delete_between(TLinkedListItem* location, TLinkedListItem* stop);
    /// Moves every item of `other` to the front / end / next to `location` (nil: the front);
    /// `other` ends empty.
    void insert_list(TLinkedList& other);
    void append_list(TLinkedList& other);
    void insert_list_before(TLinkedListItem* location, TLinkedList& other);
    void insert_list_after(TLinkedListItem* location, TLinkedList& other);
    /// Puts clones of the items of `other`, in its order, at the front / end.
    void insert_copies_of_list(const TLinkedList& other);
    void append_copies_of_list(const TLinkedList& other);

  private:
    void reset_to_empty();
    /// Links `item` between two neighbours (nil: the list's end on that side).
    void link_between(TLinkedListItem* item, TLinkedListItem* previous, TLinkedListItem* next);
    /// Moves the items of `other` between two neighbours (nil: the list's end on that side).
    void splice_between(TLinkedList& other, TLinkedListItem* previous, TLinkedListItem* next);

    int32_t count_ = 0;
    TLinkedListItem* first_ = nullptr;
    TLinkedListItem* last_ = nullptr;
    bool leave_items_alive_ = false;
};

// ---------------------------------------------------------------------------------------------
// String lists

class TStringListItem : public TLinkedListItem {
  public:
    /// Keeps at most 255 characters of `text`.
    explicit TStringListItem(const std::string& text);
    const std::string& text() const { return text_; }
    TLinkedListItem* clone() const override;

  private:
    std::string text_;
};

/// A linked list of short strings, searched without regard to ASCII case.
class TStringList : public TLinkedList {
  public:
    /// Duplicates allowed.
    TStringList() : TStringList(true) {}
    explicit TStringList(bool duplicates_allowed) : duplicates_allowed_(duplicates_allowed) {}
    /// A list that drops texts it already holds.
    static TStringList create_unique() { return TStringList(false); }

    bool duplicates_allowed() const { return duplicates_allowed_; }

    using TLinkedList::remove;
    /// Add at the front / end; empty texts, and texts already present in a unique list, are
    /// ignored.
    void insert(const std::string& text);
    void append(const std::string& text);
    /// First item equal to `text` after upper-casing both; nil for an empty text.
    TStringListItem* find(const std::string& text) const;
    /// First item equal to `text` exactly; nil for an empty text.
    TStringListItem* find_exact(const std::string& text) const;
    /// Unlinks and frees the item `find` answers.
    void remove(const std::string& text);
    /// Text of the first / last item, which is freed; empty for an empty list.
    std::string take_first_string();
    std::string take_last_string();
    /// Link an existing item without any test.
    void insert_item(TStringListItem* item) { TLinkedList::insert(item); }
    void append_item(TStringListItem* item) { TLinkedList::append(item); }
    /// Appends the lines of the stream from its position to its end (LF, CR or CR LF end a
    /// line; each line keeps at most 255 characters).
    void read_from_stream(TCStream& stream);
    /// Writes every text followed by the host's line ending.
    void write_to_stream(TCStream& stream) const;

  private:
    bool duplicates_allowed_;
};

// ---------------------------------------------------------------------------------------------
// tdynamicarray: a growable byte buffer built from a chain of blocks

struct tdynamicblock {
    int32_t pos = 0;  ///< offset of the block's first byte in the whole array
    int32_t size = 0; ///< bytes of data room
    int32_t used = 0; ///< bytes in use (written or skipped)
    tdynamicblock* next = nullptr;
    std::unique_ptr<uint8_t[]> data; ///< `size` bytes, zero-filled when added
};
using pdynamicblock = tdynamicblock*;

/// Blocks are contiguous, every block but the last is full, and written data never moves.
class tdynamicarray : public TObject {
  public:
    /// Blocks grow in steps of about a quarter up to `max_block_size` bytes.
    explicit tdynamicarray(int32_t max_block_size);
    ~tdynamicarray() override;
    tdynamicarray(const tdynamicarray&) = delete;
    tdynamicarray& operator=(const tdynamicarray&) = delete;

    /// Bytes in the array.
    int32_t size() const;
    int32_t position() const { return position_; }
    pdynamicblock first_block() const { return first_; }
    pdynamicblock last_block() const { return last_; }
    pdynamicblock current_block() const { return current_; }
    int32_t block_size() const { return block_size_; }
    int32_t max_block_size() const { return max_block_size_; }

    /// Moves the position; a position past the end extends the array with zero bytes.
    void seek(int32_t p);
    /// Writes at the position, across blocks.
    void write(const void* data, int32_t length);
    /// The characters of `s`, without a length byte.
    void write_string(const std::string& s);
    /// Reads from the position; the result is the number of bytes read.
    int32_t read(void* buffer, int32_t length);
    /// Zero bytes up to the next multiple of n.
    void align(int32_t n);
    /// Frees every block and starts again with one (one size step larger).
    void clear();
    /// Writes the used bytes of every block in order.
    void write_to_stream(TCStream& stream) const;
    /// Appends up to `count` bytes (-1: no limit) of the stream after the used bytes of the
    /// current block, until the stream delivers fewer than asked; the position follows them.
    void read_from_stream(TCStream& stream, int32_t count);

  private:
    void grow();
    void next_block();
    void free_blocks();

    int32_t position_ = 0;
    pdynamicblock current_ = nullptr;
    int32_t block_size_ = 0;
    int32_t max_block_size_;
    pdynamicblock first_ = nullptr;
    pdynamicblock last_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// tmemdebug: a named meter of heap use (a developer's aid; nothing in a compilation makes one)

class tmemdebug : public TObject {
  public:
    /// Keeps at most 40 characters of the name and starts measuring.
    explicit tmemdebug(const std::string& name);
    /// Stops and shows.
    ~tmemdebug() override;
    tmemdebug(const tmemdebug&) = delete;
    tmemdebug& operator=(const tmemdebug&) = delete;

    void start();
    /// Adds the heap released since `start` to the total.
    void stop();
    /// "memory [name] <n> Kb released" or "... Kb allocated" on standard output.
    void show() const;
    /// Net bytes given back to the heap (negative: allocated).
    int32_t total() const { return total_; }

  private:
    int32_t total_ = 0;
    int32_t start_use_ = 0;
    std::string name_;
};

} // namespace kqc
