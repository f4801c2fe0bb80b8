// What the expression parser's tests need: the node fixture's unit and routine with the system
// types, the scanner reading a source text from memory, and helpers that parse it and answer
// the tree dump (descriptor addresses masked) and the messages with their numbers and columns.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/finput.h"
#include "parser/pexpr.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "parser/tokens.h"
#include "tests/memory_input.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::parsetest {

/// The text every input file of a test reads, whatever its name.
inline std::string memory_source;

/// A message as a test expects it: its number and the column it is reported at.
struct tmessageat {
    int32_t number;
    int32_t column;
    bool operator==(const tmessageat&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const tmessageat& m) {
    return os << m.number << "@" << m.column;
}

class ParseFixture : public nodetest::NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        keyword_index_init();
        init_scanner_directives();
        // Restored with the other hooks when the fixture's capture stops.
        compiler_hooks.open_input_file_hook = [](const std::string& name) {
            return std::unique_ptr<tinputfile>(std::make_unique<tmemoryinputfile>(name, memory_source));
        };
        module->local_macros = new tmacrosymtable(false);
        reset_expression_state();
    }
    void TearDown() override {
        delete current_scanner;
        current_scanner = nullptr;
        done_scanner_directives();
        keyword_index_done();
        local_switches_changed = false;
        NodeFixture::TearDown();
    }

    /// Starts the scanner on `source`, its first token current.
    void open(const std::string& source) {
        delete current_scanner;
        memory_source = source;
        unittest::clear_shown();
        status.error_count = 0;
        current_scanner = new tscannerfile("expr.pas");
        current_scanner->open_first_file();
        current_scanner->read_token(false);
    }

    /// The dump of `parse_full_expression` over `source`, which must be read to its end.
    std::string parse(const std::string& source) {
        open(source);
        tnode* p = parse_full_expression();
        EXPECT_EQ(token, _EOF) << "left over in " << source << ": " << pattern;
        std::string text = nodetest::dump(p);
        delete p;
        return text;
    }

    /// The messages shown since `open`, by number and column.
    static std::vector<tmessageat> messages() {
        std::vector<tmessageat> out;
        for (const unittest::shown_line& l : unittest::shown_lines)
            out.push_back({number_of(l), l.column});
        return out;
    }

    /// The number of the table message that gave `line` (its level letters and its text with
    /// the arguments as wildcards); -1 when none.
    static int32_t number_of(const unittest::shown_line& line) {
        struct row {
            int32_t number;
            uint32_t levels;
            std::regex text;
        };
        static const std::vector<row> rows = [] {
            static const std::regex argument(R"(\\\$[1-9])");
            static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
            std::vector<row> r;
            for (int32_t nr = 1; nr < 12000; ++nr) {
                const char* raw = get_message_text(nr);
                if (!raw) continue;
                const std::string body(raw);
                const std::size_t underscore = body.find('_');
                if (underscore == std::string::npos) continue;
                uint32_t levels = 0;
                for (std::size_t i = 0; i < underscore; ++i)
                    levels |= level_of_body_letter(body[i]);
                std::string text = std::regex_replace(body.substr(underscore + 1), special, R"(\$&)");
                text = std::regex_replace(text, argument, ".*");
                r.push_back({nr, levels, std::regex(text)});
            }
            return r;
        }();
        for (const row& r : rows)
            if ((r.levels & line.level) != 0 && std::regex_match(line.text, r.text)) return r.number;
        return -1;
    }

    /// The tree of `source` in short form: each node as its kind, its data values and its
    /// children in parentheses, e.g. "addn(loadn A, ordconstn 2)"; no types or positions.
    std::string shape(const std::string& source) {
        return short_form(parse(source));
    }

    /// The short form of a tree dump.
    static std::string short_form(const std::string& dump) {
        static const std::regex node_line(R"(^\s*\((\w+),)");
        static const std::regex data_line(R"(^\s*\w+ = (.*)$)");
        std::string out;
        std::vector<int> children{0};
        std::istringstream in(dump);
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_search(line, m, node_line)) {
                if (children.back()++ > 0) out += ", ";
                else if (children.size() > 1) out += "(";
                out += m[1].str();
                children.push_back(0);
            } else if (std::regex_match(line, m, data_line)) {
                out += " " + m[1].str();
            } else if (line.find_first_not_of(' ') != std::string::npos &&
                       line[line.find_first_not_of(' ')] == ')') {
                if (children.back() > 0) out += ")";
                children.pop_back();
            }
        }
        return out;
    }
};

} // namespace kqc::parsetest
