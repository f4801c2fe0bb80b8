// The table of the run-time helper routines the nodes call by name (nodes/data/helpers.def):
// name, parameter kinds in source order and result kind, with the words the kinds are written in.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace kqc {

/// One helper routine.
struct trtlhelper {
    std::string_view name;
    /// Kinds separated by ", ", each maybe preceded by "var ", "const " or "out ".
    std::string_view params;
    /// Empty for a procedure.
    std::string_view result;
};

/// Every helper, in table order.
inline constexpr auto rtl_helpers = std::to_array<trtlhelper>({
#define RTL_HELPER(name, params, result) {name, params, result},
#include "nodes/data/helpers.def"
});

/// The kind words parameters and results are written in.
inline constexpr auto rtl_helper_kinds = std::to_array<std::string_view>(
    {"pointer",    "longint",     "longword",   "int64",         "qword",     "byte",
     "word",       "smallint",    "shortint",   "boolean",       "char",      "widechar",
     "shortstring", "openstring", "longstring", "ansistring",    "widestring", "single",
     "double",     "currency",    "variant",    "guid",          "pchar",     "pwidechar",
     "chararray",  "widechararray", "interface", "class",        "classref",  "formal",
     "smallset",   "normalset",   "float32rec", "float64",   "pointerarray", "longstringarray",
     "ansistringarray", "widestringarray"});

/// How one parameter of a helper is passed.
struct trtlhelperparam {
    /// "", "var", "const" or "out".
    std::string_view spez;
    std::string_view kind;
};

/// The row of `name`; nil when the table has none.
const trtlhelper* find_rtl_helper(std::string_view name);
/// The parameters of `helper` in source order.
std::vector<trtlhelperparam> rtl_helper_params(const trtlhelper& helper);
/// `kind` is one of `rtl_helper_kinds`.
bool is_rtl_helper_kind(std::string_view kind);

} // namespace kqc
