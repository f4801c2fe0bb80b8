// Symbol-table base: key derivation, the entry classes, the reference-counted table and the
// table stack.
#include "symbols/symbase.h"

#include "infra/basicutils.h"
#include "infra/verbose.h"

namespace kqc {

std::string symbol_key(const std::string& name) {
    if (!name.empty() && name[0] == '$') return name.substr(1, symbol_key_max);
    // Cut first: only the kept characters are upper-cased, in the one copy.
    std::string key(name, 0, symbol_key_max);
    upper_in_place(key);
    return key;
}

// Made from the text's start: every identifier a lookup is asked for makes one of these, and
// building the string is cheaper than assigning into an empty one.
THashedIDString::THashedIDString(const std::string& name)
    : id(name.data(), std::min(name.size(), symbol_key_max)), hash(hash_short_string(id)) {}

void THashedIDString::set_id(const std::string& name) {
    id = cut_string(name, symbol_key_max);
    hash = hash_short_string(id);
}

// ---------------------------------------------------------------------------------------------
// TSymEntry

const std::string& TSymEntry::real_name() const {
    if (!has_realname_) raise_internal_error(200611011);
    return realname_;
}

void TSymEntry::set_real_name(const std::string& name) {
    realname_ = cut_string(name);
    has_realname_ = true;
    // A filed symbol must stay reachable under the key of its new name.
    if (TFPHashObject::owner()) rename(symbol_key(realname_));
}

// ---------------------------------------------------------------------------------------------
// TSymtable

TSymtable::TSymtable(const std::string& table_name)
    : def_list(std::make_unique<TFPObjectList>(true)),
      sym_list(std::make_unique<TFPHashObjectList>(true)) {
    if (!table_name.empty()) {
        name = std::make_unique<std::string>(upper_string(table_name));
        real_name = std::make_unique<std::string>(table_name);
    }
}

TSymtable::~TSymtable() {
    // Virtual dispatch is over here: a subclass whose `clear` differs runs it in its own
    // destructor, which comes first.
    TSymtable::clear();
}

void TSymtable::free_table(TSymtable* table) {
    if (!table) return;
    if (table->ref_count > 1) {
        --table->ref_count;
        return;
    }
    delete table;
}

TSymtable* TSymtable::share() {
    ++ref_count;
    return this;
}

void TSymtable::clear() {
    clearing = true;
    // A `with` table may have handed back its borrowed symbol list already.
    if (sym_list) sym_list->clear();
    if (def_list) def_list->clear();
    clearing = false;
}

bool TSymtable::check_duplicate(THashedIDString& key, TSymEntry* /*sym*/) {
    return find_hashed(key) != nullptr;
}

void TSymtable::insert_def(TDefEntry* def) {
    def_list->add(def);
    def->owner = this;
}

bool TSymtable::is_current_unit() const {
    return false;
}

void TSymtable::insert(TSymEntry* sym, bool check) {
    std::string key;
    if (check) {
        const std::string declared = sym->real_name();
        THashedIDString hashed(symbol_key(declared));
        const std::string derived = hashed.id;
        check_duplicate(hashed, sym);
        // A rewritten key marks a reported duplicate; otherwise the check may have hidden the
        // symbol, which changed its declared name and so its key.
        if (hashed.id != derived)
            key = hashed.id;
        else if (sym->real_name() == declared)
            key = derived;
        else
            key = symbol_key(sym->real_name());
    } else {
        key = symbol_key(sym->real_name());
    }
    // A symbol moving from another list leaves it first, so that no list frees it twice.
    if (TFPHashObjectList* old_list = sym->TFPHashObject::owner()) old_list->extract(sym);
    sym->move_to_owner_renamed(sym_list.get(), key);
    sym->owner = this;
}

void TSymtable::delete_sym(TSymEntry* sym) {
    if (sym->owner != this) raise_internal_error(200611121);
    sym_list->remove(sym);
}

void TSymtable::delete_def(TDefEntry* def) {
    if (def->owner != this) raise_internal_error(200611122);
    def_list->remove(def);
}

TSymEntry* TSymtable::find(const std::string& key) const {
    return find_hashed(THashedIDString(key));
}

void TSymtable::duplicate_key(THashedIDString& key, int32_t counter) {
    key.set_id("dup" + std::to_string(counter) + key.id);
}

// ---------------------------------------------------------------------------------------------
// TSymtablestack

TSymtablestack::~TSymtablestack() {
    clear();
}

void TSymtablestack::push(TSymtable* table) {
    stack = new TSymtablestackitem{table, stack};
}

void TSymtablestack::pop(TSymtable* table) {
    if (!stack) raise_internal_error(200601231);
    if (stack->symtable != table) raise_internal_error(200601232);
    TSymtablestackitem* cell = stack;
    stack = cell->next;
    delete cell;
}

TSymtable* TSymtablestack::top() const {
    if (!stack) raise_internal_error(200601233);
    return stack->symtable;
}

void TSymtablestack::clear() {
    while (stack) {
        TSymtablestackitem* cell = stack;
        stack = cell->next;
        delete cell;
    }
}

} // namespace kqc
