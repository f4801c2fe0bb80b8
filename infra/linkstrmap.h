// The ordered map from a library name to a replacement text and a link-order weight, through
// which the linker driver expands library aliases and orders the libraries it passes on.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "infra/cclasses.h"

namespace kqc {

/// Weight of a name added without one.
constexpr int32_t link_default_weight = 1000;

struct TLinkRec {
    std::string key;
    std::string value;
    int32_t weight = 0;
};

/// Entries in insertion order (until sorted); a key (exact, case-sensitive) occurs once.
class TLinkStrMap : public TObject {
  public:
    TLinkStrMap() = default;

    int32_t count() const { return static_cast<int32_t>(items_.size()); }

    /// Appends the entry unless the key is present (the first entry for a key wins).
    void add_entry(const std::string& key, const std::string& value,
                   int32_t weight = link_default_weight);
    /// "key=value" (cut to 255 characters): false without '='.
    bool add_key_value_pair(const std::string& text);
    /// "key=weight": false without '=' or when the weight is not a whole decimal number.
    bool add_key_weight_pair(const std::string& text);
    /// Adds every comma-separated item (an empty one too) with an empty value.
    void add_key_list(const std::string& list, int32_t weight);
    /// Index of the key, -1 when absent.
    int32_t index_of_key(const std::string& key) const;
    /// A copy of entry `index`.
    TLinkRec entry_at(int32_t index) const;
    /// Ascending weight; entries of equal weight keep their order.
    void sort_by_weight();
    /// Empties `names` from the front: a key of this map adds the items of its value to `dest`,
    /// any other name is added itself (weight 1000 for both).
    void expand_names(TStringList& names, TLinkStrMap& dest) const;
    /// Every entry whose key `other` holds takes the other's weight.
    void copy_weights_from(const TLinkStrMap& other);

  private:
    void rebuild_index();

    std::vector<TLinkRec> items_;
    std::unordered_map<std::string, int32_t> index_; // key -> index in items_
};

} // namespace kqc
