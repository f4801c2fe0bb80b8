// Test support for the directive tests: a run started as far as the parser, a source text
// scanned to its end in a main module whose settings stay readable afterwards, and the message
// lines captured as the default hook would format them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/parser.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "parser/tokens.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
#include "tests/unit/message_capture.h"

namespace kqc::test {

/// The captured message lines as the default hook would have written them (a copy: empty the
/// capture with `unittest::clear_shown`).
inline const std::vector<std::string> captured_lines() {
    std::vector<std::string> lines;
    for (const unittest::shown_line& l : unittest::shown_lines)
        lines.push_back(l.formatted);
    return lines;
}

/// Starts the parts of a run the scanner and directives need; each test gets fresh settings,
/// a fresh main module and an empty message capture.
class DirectiveScan : public ::testing::Test {
  protected:
    void SetUp() override {
        capture_.start();
        init_units();
        select_default_target();
        create_directory_cache();
        startup_globals();
        // Every program and unit compiled from source loads the tests' system unit.
        unit_search_path->add_path(KQC_TEST_SYSTEM_DIR, false);
        // As with -s: the assembler and linker commands go into the script, in the test's own
        // directory, instead of being run.
        static const std::string tag = std::to_string(std::random_device{}());
        dir_ = std::filesystem::temp_directory_path() / ("kqc_directives_" + tag);
        std::filesystem::create_directories(dir_);
        exe_output_path = dir_.string() + "/";
        initial_settings.global_switches += {cs_asm_extern, cs_link_nolink, cs_link_extern};
        startup_diagnostics();
        keyword_index_init();
        symtable_init();
        parser_init();
        // Everything is shown, so tests can look at notes, hints and information too.
        status.verbosity = static_cast<int32_t>(level_visibility_mask);
        status.max_errors = 1000;
        unittest::clear_shown();
        local_switches_changed = false;
    }
    void TearDown() override {
        compile_level = 0;
        parser_done();
        symtable_done();
        keyword_index_done();
        shutdown_diagnostics();
        shutdown_globals();
        free_directory_cache();
        final_units();
        capture_.stop();
        current_settings = tsettings{};
        local_switches_changed = false;
        // The output directory is removed below: no later test may write into it.
        exe_output_path.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// Writes `content` as `name` in the test's directory; returns the full name.
    std::string write_file(const std::string& name, const std::string& content) {
        auto p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    /// Opens `source` (as file `name`) in a new main module and reads its first token, with the
    /// message capture emptied first. Nothing is restored afterwards, so `current_settings` and
    /// the module show what the directives did. False when the compilation was aborted.
    bool start(const std::string& source, const std::string& name = "t.pas") {
        unittest::clear_shown();
        aborted_ = false;
        std::string file = write_file(name, source);
        auto* m = new tmodule(nullptr, file, false);
        add_loaded_module(m);
        current_module = main_module = m;
        m->state = ms_compile;
        m->local_macros = new tmacrosymtable(false);
        compile_level = 1;
        current_settings = initial_settings;
        current_scanner = new tscannerfile(file);
        m->scanner = current_scanner;
        return guarded([] {
            current_scanner->open_first_file();
            current_scanner->read_token(false);
        });
    }

    /// Runs `step`; an abort sets `aborted_` and gives false.
    template <typename F> bool guarded(F step) {
        try {
            step();
            return true;
        } catch (const ECompilerAbort&) {
            aborted_ = true;
            return false;
        }
    }

    /// Scans `source` to its end (see `start`). With `heading_ends_at_first_token` the module
    /// leaves its heading once the first token is read.
    void scan(const std::string& source, const std::string& name = "t.pas",
              bool heading_ends_at_first_token = false) {
        if (start(source, name)) {
            if (heading_ends_at_first_token) current_module->in_module_header = false;
            guarded([] {
                while (token != _EOF)
                    current_scanner->read_token(false);
                // The token after the last directive: pending local switches come in here.
                current_scanner->read_token(false);
            });
        }
        compile_level = 0;
    }

    /// A source and a part of a line that scanning it must show.
    struct tsource_line {
        const char* source;
        const char* line;
    };
    /// Scans each source and expects its line among the messages.
    void expect_lines(std::initializer_list<tsource_line> cases) {
        for (const tsource_line& c : cases) {
            scan(c.source);
            EXPECT_TRUE(shown(c.line)) << c.source << "\n" << all_lines();
        }
    }

    /// The captured lines that contain `text`.
    static std::vector<std::string> lines_with(const std::string& text) {
        std::vector<std::string> r;
        for (const std::string& l : captured_lines())
            if (l.find(text) != std::string::npos) r.push_back(l);
        return r;
    }
    static bool shown(const std::string& text) { return !lines_with(text).empty(); }
    static std::string all_lines() {
        std::string s;
        for (const std::string& l : captured_lines())
            s += l + "\n";
        return s;
    }

    std::filesystem::path dir_;
    bool aborted_ = false;

  private:
    unittest::MessageCapture capture_;
};

} // namespace kqc::test
