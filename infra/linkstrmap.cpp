// The library alias and link-order map.
#include "infra/linkstrmap.h"

#include <algorithm>

namespace kqc {

// Keeps library names in a vector whose order is the link order, beside a hash index from key to
// vector position. Insertions, whether from parsed text, comma lists or alias expansion, all end
// in add_entry, which drops a key already present. Reordering the vector is valid only with a
// rebuild of the index, since lookups trust its positions.
void TLinkStrMap::add_entry(const std::string& key, const std::string& value, int32_t weight) {
    if (index_.count(key)) return;
    // count() must be read before the push_back below: at this point it equals the position the
    // new item will get.
    index_.emplace(key, count());
    items_.push_back(TLinkRec{key, value, weight});
}

bool TLinkStrMap::add_key_value_pair(const std::string& text) {
    std::string t = cut_string(text);
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    add_entry(t.substr(0, eq), t.substr(eq + 1), link_default_weight);
    return true;
}

bool TLinkStrMap::add_key_weight_pair(const std::string& text) {
    std::string t = cut_string(text);
    std::size_t eq = t.find('=');
    int32_t weight;
    if (eq == std::string::npos || !try_string_to_longint(t.substr(eq + 1), weight)) return false;
    add_entry(t.substr(0, eq), std::string(), weight);
    return true;
}

void TLinkStrMap::add_key_list(const std::string& list, int32_t weight) {
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        // The rest after the last comma is an item too, so "a,,b" gives "a", "" and "b", and an
        // empty list gives one empty key.
        if (comma == std::string::npos) {
            add_entry(list.substr(start), std::string(), weight);
            return;
        }
        add_entry(list.substr(start, comma - start), std::string(), weight);
        start = comma + 1;
    }
}

int32_t TLinkStrMap::index_of_key(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

TLinkRec TLinkStrMap::entry_at(int32_t index) const {
    if (index < 0 || index >= count()) TFPList::error(list_index_error_text, index);
    return items_[index];
}

void TLinkStrMap::sort_by_weight() {
    // Stable, so libraries of equal weight stay in the order they were given.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TLinkRec& a, const TLinkRec& b) { return a.weight < b.weight; });
    // Sorting moved the items, so the positions stored in the index no longer match.
    rebuild_index();
}

void TLinkStrMap::rebuild_index() {
    index_.clear();
    for (int32_t i = 0; i < count(); ++i)
        index_.emplace(items_[i].key, i);
}

void TLinkStrMap::expand_names(TStringList& names, TLinkStrMap& dest) const {
    while (!names.is_empty()) {
        std::string name = names.take_first_string();
        int32_t i = index_of_key(name);
        // Expansion goes one level deep: the value's items go straight to dest and not back into
        // names, so an alias naming itself cannot loop.
        if (i >= 0)
            dest.add_key_list(items_[i].value, link_default_weight);
        else
            dest.add_entry(name, std::string(), link_default_weight);
    }
}

void TLinkStrMap::copy_weights_from(const TLinkStrMap& other) {
    for (TLinkRec& rec : items_) {
        int32_t i = other.index_of_key(rec.key);
        if (i >= 0) rec.weight = other.items_[i].weight;
    }
}

} // namespace kqc
