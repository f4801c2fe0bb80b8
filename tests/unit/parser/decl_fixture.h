// What the declaration parsers' tests need on top of the expression parser's fixture: the
// unit's interface table innermost on the symbol-table stack (the routine's tables taken off),
// an abort caught as a result, and the messages with their numbers, lines and columns.
#pragma once

#include <string>
#include <vector>

#include "asmout/aasmtai.h"
#include "infra/messages.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::test {

class DeclFixture : public parsetest::ParseFixture {
  protected:
    void SetUp() override {
        ParseFixture::SetUp();
        // Typed constants make alignment items.
        aasmtai_init();
        // Declarations of the tests are the unit's own.
        symtable_stack->pop(routine->localst);
        symtable_stack->pop(routine->parast);
        current_procinfo = nullptr;
    }
    void TearDown() override {
        symtable_stack->push(routine->parast);
        symtable_stack->push(routine->localst);
        ParseFixture::TearDown();
    }

    /// Starts the scanner on `source`; false when reading the first token aborted.
    bool begin(const std::string& source) {
        return guarded([&] { open(source); });
    }

    /// Runs `step`; false when it aborted.
    template <typename F> bool guarded(F step) {
        try {
            step();
            return true;
        } catch (const ECompilerAbort&) {
            return false;
        }
    }

    /// A symbol of the unit's table by its name as written.
    tsym* find(const std::string& name) const {
        return static_cast<tsym*>(unit->find(upper_string(name)));
    }

    /// Where message `nr` was shown: "line:column" of each showing, in order.
    static std::vector<std::string> positions_of(int32_t nr) {
        std::vector<std::string> at;
        for (const unittest::shown_line& l : unittest::shown_lines)
            if (number_of(l) == nr)
                at.push_back(std::to_string(l.line) + ":" + std::to_string(l.column));
        return at;
    }

    static bool shown(const std::string& text) {
        for (const unittest::shown_line& l : unittest::shown_lines)
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }

    /// Every message shown, one a line, for failure output.
    static std::string all_lines() {
        std::string s;
        for (const unittest::shown_line& l : unittest::shown_lines)
            s += std::to_string(number_of(l)) + "@" + std::to_string(l.line) + ":" +
                 std::to_string(l.column) + " " + l.text + "\n";
        return s;
    }
};

} // namespace kqc::test
