// Checks of node tests that compare trees and messages: the outline of a tree dump (kind, type,
// expected location, conversion kind and the class data lines of each node), the captured
// messages by number whatever their arguments (a line is message n when its level is the
// message's and its text is the message's text with any arguments in place of $1 .. $9), and
// trees stored in a unit-file image and read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "infra/messages.h"
#include "infra/verbose.h"
#include "tests/unit/message_capture.h"
#include "tests/unit/nodes/expected_outline.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::nodetest {

/// The tree dump of `n` cut to what tree comparisons need: per node its kind, type, expected
/// location and conversion kind, indented as in the dump, and the class data lines (values,
/// symbols, called routines); closing brackets, nil children and child labels are left out.
inline std::string outline(const tnode* n) {
    static const std::regex info(
        R"(^(\s*)\((\w+), resultdef = ("[^"]*"|<nil>), .*expectloc = (\w+)[^\n]*?(, convtype = (\w+))?$)");
    std::istringstream lines(dump(n));
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos) continue;
        const std::string body = line.substr(text);
        std::smatch m;
        if (std::regex_match(line, m, info)) {
            out += std::string(m[1]) + std::string(m[2]) + " " + std::string(m[3]) + " " +
                   std::string(m[4]);
            if (m[6].matched) out += " " + std::string(m[6]);
            out += "\n";
        } else if (body != ")" && body != "nil" && body.back() != '=') {
            out += line + "\n";
        }
    }
    return out;
}

/// One captured message: its number and the line it was reported at.
struct shown_message {
    int32_t nr;
    int32_t line;
    bool operator==(const shown_message&) const = default;
};

/// The captured lines that are one of `candidates`, in the order they came.
inline std::vector<shown_message> shown_numbers(std::initializer_list<int32_t> candidates) {
    struct pattern {
        int32_t nr;
        uint32_t level;
        std::regex text;
    };
    std::vector<pattern> patterns;
    // Each argument comes out as a marker that stands for any text.
    const std::vector<std::string> markers(9, "\x01");
    for (int32_t nr : candidates) {
        const std::string body = message_table->get(nr, markers);
        const std::size_t underscore = body.find('_');
        uint32_t level = 0;
        for (char c : body.substr(0, underscore))
            level |= level_of_body_letter(c);
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        static const std::regex marker("\x01");
        std::string text = std::regex_replace(body.substr(underscore + 1), special, R"(\$&)");
        text = std::regex_replace(text, marker, ".*");
        patterns.push_back({nr, level, std::regex(text)});
    }
    std::vector<shown_message> found;
    for (const unittest::shown_line& l : unittest::shown_lines)
        for (const pattern& p : patterns)
            if ((l.level & level_position_mask) == p.level && std::regex_match(l.text, p.text)) {
                found.push_back({p.nr, l.line});
                break;
            }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Stored trees

using unittest::bytes;

/// A KQU image whose node-tree entry holds a stored copy of `fresh` (which is freed).
inline bytes stored_image(tnode* fresh) {
    std::unique_ptr<tnode> stored(tnode::copy_tree(fresh));
    delete fresh;
    stored->build_deref();
    return unittest::kqu_image([&](Tcompilerkqufile& f) { node_tree_write(f, stored.get()); });
}
/// The payload of the first entry of `image`.
inline bytes payload_of(const bytes& image) {
    const std::size_t at = unittest::first_entry_payload;
    uint32_t size = 0;
    for (std::size_t i = 4; i-- > 0;)
        size = size << 8 | image[at - 6 + i];
    return bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + size));
}
/// Where `part` begins in `image` the last time it stands there.
inline std::size_t last_offset_of(const bytes& image, const bytes& part) {
    for (std::size_t at = image.size() - part.size() + 1; at-- > 0;)
        if (std::equal(part.begin(), part.end(), image.begin() + static_cast<std::ptrdiff_t>(at)))
            return at;
    ADD_FAILURE() << "not found";
    return 0;
}
/// The tree of `image` read back, its derefs resolved.
inline std::unique_ptr<tnode> load_image(const bytes& image) {
    Tcompilerkqufile f("memory.kqu");
    EXPECT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
    std::unique_ptr<tnode> root(node_tree_load(f));
    if (root) root->resolve_deref();
    return root;
}

} // namespace kqc::nodetest
