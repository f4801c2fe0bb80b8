// The comparison of a tree outline with the one a node test expects, written by hand as a raw
// string literal in the test's source. With KQC_UPDATE_OUTLINES set in the environment, every
// expected outline that differs is rewritten in that source when the test program ends, so a
// changed tree is reviewed as a diff (`git diff tests/unit/nodes`) instead of edited by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kqc::nodetest {

/// The expected outlines to rewrite, per test source, applied once the tests are done.
class toutline_updates {
  public:
    static toutline_updates& instance() {
        static toutline_updates updates;
        return updates;
    }
    static bool enabled() { return std::getenv("KQC_UPDATE_OUTLINES") != nullptr; }

    /// Finds the literal holding `expected` (the first one not yet taken, from the line of the
    /// running test on, else anywhere in its file) and, when `got` differs, notes its rewrite.
    void note(const std::string& expected, const std::string& got) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (!test) return;
        tsource& source = load(test->file());
        if (source.text.empty()) return;
        const std::string literal = "R\"(" + expected + ")\"";
        std::size_t at = find(source, literal, source.line_offset(test->line()));
        if (at == std::string::npos) at = find(source, literal, 0);
        if (at == std::string::npos) {
            if (got != expected)
                std::cerr << test->file() << ": the expected outline of " << test->name()
                          << " is not a raw string literal of its own: update it by hand\n";
            return;
        }
        source.taken.insert(at);
        if (got == expected) return;
        if (got.find(")\"") != std::string::npos) {
            std::cerr << test->file() << ": the outline of " << test->name()
                      << " holds )\" and cannot be a raw string literal: update it by hand\n";
            return;
        }
        source.rewrites[at] = {literal.size(), "R\"(" + got + ")\""};
    }

    ~toutline_updates() {
        for (auto& [name, source] : sources_) {
            if (source.rewrites.empty()) continue;
            std::string text = source.text;
            for (auto it = source.rewrites.rbegin(); it != source.rewrites.rend(); ++it)
                text.replace(it->first, it->second.length, it->second.text);
            std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
            std::cerr << name << ": " << source.rewrites.size() << " expected outline(s) rewritten\n";
        }
    }

  private:
    struct trewrite {
        std::size_t length;
        std::string text;
    };
    struct tsource {
        std::string text;
        std::set<std::size_t> taken;
        std::map<std::size_t, trewrite> rewrites;
        std::size_t line_offset(int line) const {
            std::size_t at = 0;
            for (int l = 1; l < line && at != std::string::npos; ++l) {
                at = text.find('\n', at);
                if (at != std::string::npos) ++at;
            }
            return at == std::string::npos ? 0 : at;
        }
    };

    tsource& load(const std::string& name) {
        auto [it, fresh] = sources_.try_emplace(name);
        if (fresh) {
            std::ifstream in(name, std::ios::binary);
            it->second.text.assign(std::istreambuf_iterator<char>(in), {});
        }
        return it->second;
    }
    static std::size_t find(const tsource& source, const std::string& literal, std::size_t from) {
        for (std::size_t at = source.text.find(literal, from); at != std::string::npos;
             at = source.text.find(literal, at + 1))
            if (!source.taken.contains(at)) return at;
        return std::string::npos;
    }

    std::map<std::string, tsource> sources_;
};

/// Expects the outline `got` to be `expected` (the text of the test's raw string literal, as
/// it stands in the source); see `toutline_updates` for the update mode.
inline void expect_outline(const std::string& got, const std::string& expected) {
    EXPECT_EQ(got, expected) << "R\"(" << got << ")\"";
    if (toutline_updates::enabled()) toutline_updates::instance().note(expected, got);
}

} // namespace kqc::nodetest
