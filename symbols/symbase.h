// The ground every symbol table stands on: the lookup key of identifiers, the two entry classes
// from which symbols and type definitions descend, the reference-counted symbol table with its
// hashed symbol list and its definition list, and the stack of tables names are looked up along.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "infra/cclasses.h"
#include "infra/pool.h"
#include "symbols/symconst.h"

namespace kqc {

class TSymtable;

/// Longest key a symbol is filed and looked up under; longer identifiers are cut to it.
constexpr std::size_t symbol_key_max = 127;

/// The key a symbol with the declared name `name` is filed under: a leading '$' is dropped and
/// the case kept (internal names no source identifier can reach), any other name is upper-cased.
/// The key is always cut to `symbol_key_max` characters, so every lookup of a long identifier
/// meets the key it was filed under.
std::string symbol_key(const std::string& name);

/// A lookup key with its hash, so that one hash serves a walk through many tables.
struct THashedIDString {
    THashedIDString() = default;
    explicit THashedIDString(const std::string& name);

    /// Stores `name` cut to `symbol_key_max` characters and hashes it.
    void set_id(const std::string& name);

    std::string id;
    uint32_t hash = 0;
};

/// A lookup key over the caller's text: the same cut and hash as `THashedIDString`, without a
/// copy of the name. Only for lookups made while the text lives.
struct THashedIDView {
    explicit THashedIDView(std::string_view name)
        : id(name.substr(0, symbol_key_max)), hash(hash_short_string(id)) {}
    explicit THashedIDView(const THashedIDString& key) : id(key.id), hash(key.hash) {}

    std::string_view id;
    uint32_t hash;
};

/// Base of every type definition.
class TDefEntry : public TObject {
  public:
    // Every routine's local types and symbols are made and freed with it.
    KQC_POOLED_CLASS

    tdeftyp typ = abstractdef;
    /// Index in the module's definition list: the definition's identity in a unit file.
    int32_t defid = 0;
    /// The table whose definition list holds it; nil when none.
    TSymtable* owner = nullptr;
};

/// Base of every symbol. The key lives in the owner list's name buffer; `name()` and `hash()`
/// of the hash-object part answer it (hash 0xFFFFFFFF while the symbol is in no list).
class TSymEntry : public TFPHashObject {
  public:
    KQC_POOLED_CLASS

    TSymEntry() = default;
    TSymEntry(const TSymEntry&) = delete;
    TSymEntry& operator=(const TSymEntry&) = delete;

    /// The declared name; internal error 200611011 when it was never set.
    const std::string& real_name() const;
    /// True once a declared name has been given.
    bool has_real_name() const { return has_realname_; }
    /// Replaces the declared name; a symbol already in a list is re-keyed there under the key of
    /// the new name.
    void set_real_name(const std::string& name);

    tsymtyp typ = abstractsym;
    /// Index in the module's symbol list: the symbol's identity in a unit file.
    int32_t symid = 0;
    /// The table the symbol is filed in.
    TSymtable* owner = nullptr;

  private:
    // Held in place: most names fit the string's own buffer, and every symbol has one.
    std::string realname_;
    bool has_realname_ = false;
};

/// A symbol table. It owns its symbols and definitions and is shared by reference counting:
/// whoever keeps a second pointer takes `share()` and later `free_table` once more.
class TSymtable : public TObject {
  public:
    /// An empty name gives nil `name` and `real_name`.
    explicit TSymtable(const std::string& name);
    /// Empties the table (the base `clear`) and frees both lists. Release a table through
    /// `free_table`, which honours the reference count; plain `delete` ignores it.
    ~TSymtable() override;
    TSymtable(const TSymtable&) = delete;
    TSymtable& operator=(const TSymtable&) = delete;

    /// Drops one reference to `table` (nothing for nil): only the last one empties and frees
    /// it, so a table shared n times survives n frees.
    static void free_table(TSymtable* table);
    /// Takes one more reference; the same table.
    TSymtable* share();

    /// Frees every symbol, then every definition (with `clearing` set meanwhile).
    virtual void clear();
    /// Is `key` already filed? A subclass may report the duplicate and rewrite `key` so that the
    /// new symbol is filed under an unreachable name (see `duplicate_key`).
    virtual bool check_duplicate(THashedIDString& key, TSymEntry* sym);
    /// The symbol filed under `key`; nil when absent.
    TSymEntry* find_hashed(const THashedIDString& key) const {
        return find_hashed(THashedIDView(key));
    }
    TSymEntry* find_hashed(const THashedIDView& key) const {
        if (!sym_list) return nullptr;
        return static_cast<TSymEntry*>(sym_list->find_by_hash_and_name(key.id, key.hash));
    }
    /// Appends the definition to `def_list` and makes this table its owner.
    virtual void insert_def(TDefEntry* def);
    /// Is this the unit-level table of the module being compiled?
    virtual bool is_current_unit() const;

    /// Files `sym` (with a duplicate check when `check`): under the key the check rewrote when it
    /// reported a duplicate, else under the key of its declared name as the check left it. The
    /// table takes ownership and becomes the symbol's owner.
    void insert(TSymEntry* sym, bool check = true);
    /// Removes and frees `sym`; internal error 200611121 when it is filed elsewhere.
    void delete_sym(TSymEntry* sym);
    /// Removes and frees `def`; internal error 200611122 when another table owns it.
    void delete_def(TDefEntry* def);
    /// The symbol filed under `name` (a key: already upper case); nil when absent.
    TSymEntry* find(const std::string& name) const;

    /// The key a reported duplicate is filed under: "dup" + counter + key. Being lower case it is
    /// never reached by a source identifier, so lookups keep finding the first declaration.
    static void duplicate_key(THashedIDString& key, int32_t counter);

    /// True only while `clear` runs: definitions freed meanwhile really go.
    bool clearing = false;
    std::unique_ptr<std::string> name;           ///< upper case; nil for an unnamed table
    std::unique_ptr<std::string> real_name;      ///< as given; nil for an unnamed table
    std::unique_ptr<TFPObjectList> def_list;     ///< owning, in declaration order
    std::unique_ptr<TFPHashObjectList> sym_list; ///< owning, hashed by key, in insertion order
    /// The record, object or routine whose table this is (or whose members a `with` shows).
    TDefEntry* def_owner = nullptr;
    /// For unit-level tables the module's `loaded_index`; 0 otherwise.
    int32_t module_id = 0;
    int16_t ref_count = 1;
    /// 1 for unit-level and macro tables, the routine's level for local and parameter tables.
    uint8_t level = 0;
    TSymtabletype table_type = abstracTSymtable;
};

/// One cell of a symbol-table stack.
struct TSymtablestackitem {
    TSymtable* symtable = nullptr;
    TSymtablestackitem* next = nullptr;
};

/// A stack of tables that does not own them; callers walk it from `stack` downwards.
class TSymtablestack : public TObject {
  public:
    TSymtablestack() = default;
    ~TSymtablestack() override;
    TSymtablestack(const TSymtablestack&) = delete;
    TSymtablestack& operator=(const TSymtablestack&) = delete;

    void push(TSymtable* table);
    /// Drops the top cell; internal error 200601231 when empty, 200601232 when `table` is not the
    /// top table.
    void pop(TSymtable* table);
    /// The top table; internal error 200601233 when empty.
    TSymtable* top() const;
    /// Drops every cell; frees no table.
    void clear();

    TSymtablestackitem* stack = nullptr; ///< the top cell
};

} // namespace kqc
