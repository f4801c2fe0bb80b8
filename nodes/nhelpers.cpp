// Lookups in the run-time helper table.
#include "nodes/nhelpers.h"

#include <algorithm>

namespace kqc {

// The first row with exactly this name wins. The pointer leads into the constexpr table, so it
// stays valid for the whole run and must not be freed.
const trtlhelper* find_rtl_helper(std::string_view name) {
    for (const trtlhelper& helper : rtl_helpers)
        if (helper.name == name) return &helper;
    return nullptr;
}

std::vector<trtlhelperparam> rtl_helper_params(const trtlhelper& helper) {
    std::vector<trtlhelperparam> result;
    std::string_view rest = helper.params;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        std::string_view item = rest.substr(0, comma);
        // The last item has no separator: npos + 2 would wrap to 1, so the rest is emptied, which
        // ends the loop.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
        trtlhelperparam param;
        // The space after the word is required, so "variant" is not split into "var" and "iant".
        for (std::string_view spez : {"var", "const", "out"})
            if (item.size() > spez.size() && item.substr(0, spez.size()) == spez &&
                item[spez.size()] == ' ') {
                param.spez = spez;
                item.remove_prefix(spez.size() + 1);
                break;
            }
        param.kind = item;
        result.push_back(param);
    }
    return result;
}

bool is_rtl_helper_kind(std::string_view kind) {
    return std::find(rtl_helper_kinds.begin(), rtl_helper_kinds.end(), kind) !=
           rtl_helper_kinds.end();
}

} // namespace kqc
