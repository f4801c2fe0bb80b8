// A small harness for the scanner tests: started diagnostics with captured message lines, the
// settings of a default run, a current module with its own macro table, and helpers that write
// sources into a temporary directory and scan them to the end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/messages.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "parser/tokens.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
#include "tests/unit/message_capture.h"

namespace kqc::test {

/// A message line the comment hook received, with the position current when it was shown.
using Shown = unittest::shown_line;
using unittest::shown_lines;

/// The text of message `nr` with its arguments substituted, without level letters.
inline std::string msg(int32_t nr, const std::vector<std::string>& args = {}) {
    std::array<std::string, 4> a;
    for (std::size_t i = 0; i < args.size() && i < a.size(); ++i)
        a[i] = args[i];
    std::string body = message_table->get(nr, a);
    return body.substr(body.find('_') + 1);
}

/// One scanned token.
struct Tok {
    ttoken token;
    std::string pattern;
    int32_t line = 0;
    int32_t column = 0;
    /// Tokens whose text is part of what they are.
    static bool has_text(ttoken t) {
        return t == _ID || (t >= _REALNUMBER && t <= _CCHAR) || t >= _C;
    }
    bool operator==(const Tok& o) const {
        return token == o.token && (!has_text(token) || pattern == o.pattern);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << static_cast<int>(t.token) << " '" << t.pattern << "' @" << t.line << ":"
              << t.column;
}

class ScannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        select_default_target();
        create_directory_cache();
        startup_globals();
        startup_diagnostics();
        apply_verbosity_letters("a");
        capture_.start();
        compiler_hooks.status_hook = [] { return false; };
        keyword_index_init();
        symtable_init();
        init_scanner_directives();
        current_settings = initial_settings;
        current_filepos = {};
        token = NOTOKEN;
        static const std::string tag = std::to_string(std::random_device{}());
        dir_ = std::filesystem::temp_directory_path() /
               ("kqc_scan_" + tag + "_" + std::to_string(++counter_));
        std::filesystem::create_directories(dir_);
        module_ = new tmodule(nullptr, (dir_ / "main.pas").string(), false);
        add_loaded_module(module_);
        module_->local_macros = new tmacrosymtable(false);
        current_module = module_;
    }
    void TearDown() override {
        delete current_scanner;
        current_scanner = nullptr;
        current_module = nullptr;
        loaded_modules.reset();
        done_scanner_directives();
        symtable_done();
        keyword_index_done();
        shutdown_diagnostics();
        shutdown_globals();
        free_directory_cache();
        capture_.stop();
        local_switches_changed = false;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// Writes `content` (bytes as given) into the temporary directory.
    std::string write(const std::string& name, const std::string& content) {
        std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    /// Creates the scanner on `content` (as main.pas) and reads the first token.
    void open(const std::string& content) {
        std::string file = write("main.pas", content);
        current_scanner = new tscannerfile(file);
        current_scanner->open_first_file();
        current_scanner->read_token(false);
    }

    /// Every token up to the end of file (not included).
    std::vector<Tok> scan(const std::string& content) {
        open(content);
        std::vector<Tok> out;
        for (int guard = 0; token != _EOF && guard < 100000; ++guard) {
            out.push_back(current());
            current_scanner->read_token(true);
        }
        return out;
    }

    static Tok current() { return {token, pattern, token_filepos.line, token_filepos.column}; }

    /// Drops the scanner, the captured lines and the error count, for the next case.
    void restart() {
        delete current_scanner;
        current_scanner = nullptr;
        shown_lines.clear();
        status.error_count = 0;
    }

    /// The texts of the captured lines at a level (any level when 0).
    static std::vector<std::string> texts(uint32_t level = 0) {
        std::vector<std::string> r;
        for (const Shown& s : shown_lines)
            if (level == 0 || (s.level & level) != 0) r.push_back(s.text);
        return r;
    }
    static bool was_shown(const std::string& text) {
        for (const Shown& s : shown_lines)
            if (s.text == text) return true;
        return false;
    }
    static int times_shown(const std::string& text) {
        int n = 0;
        for (const Shown& s : shown_lines)
            n += s.text == text ? 1 : 0;
        return n;
    }

    static void set_mode(const tmodeswitches& mode) { current_settings.mode_switches = mode; }

    std::filesystem::path dir_;
    tmodule* module_ = nullptr;

  private:
    unittest::MessageCapture capture_;
    static inline int counter_ = 0;
};

} // namespace kqc::test
