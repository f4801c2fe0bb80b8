// Runs one diagnostic fixture: a Pascal source whose lines carry the messages expected on them,
// compiled by kqcarm once per dialect it names; the (line, level, number) triples printed must
// equal the expected ones, and the exit code must be 1 exactly when an error or fatal error is
// expected.
//
// Fixture lines the runner reads (everything else is plain Pascal):
//   { MODES: zvk tp }      the dialects to compile in, each run with -M<mode> (default: zvk)
//   { OPTIONS: -Sa }       more options for every run
//   ... { E:3018 } ...     this line gets message 3018 at level E (F, E, W, N or H); several
//                          may share one comment: { E:3018 W:5023 }
//   ... { E:3018@tp@gpc }  only in the runs of those dialects
// The closing "There were N errors compiling module" (10026) follows from the errors and is not
// listed. The numbers come from a copy of the message file in which every text starts with "[NNNNN] ",
// loaded with -Fr, so the compiler's own output shows them. Every run is a compilation with -s
// of a copy of the fixture in a fresh directory, with warnings, notes and hints shown.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/child_process.h"

namespace {

/// Seconds one compilation may take; the fixtures take a fraction of one.
constexpr int time_limit_seconds = 60;

/// "There were N errors compiling module, stopping", at the end of the file.
constexpr int errors_summary = 10026;

/// One message at one line: (line, level letter, number).
using diag = std::tuple<int, char, int>;

struct expectation {
    diag what;
    /// Empty: every dialect of the fixture.
    std::set<std::string> modes;
};

struct fixture {
    std::vector<std::string> modes;
    std::vector<std::string> options;
    std::vector<expectation> expected;
};

[[noreturn]] void fail(const std::string& msg) {
    std::cerr << "diag_runner: " << msg << "\n";
    std::exit(2);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

fixture read_fixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    fixture f;
    const std::regex header(R"(^\{ *(MODES|OPTIONS): *([^}]*)\})");
    const std::regex comment(R"(\{((?: *[FEWNH]:[0-9]+(?:@[a-z]+)*)+) *\})");
    const std::regex item(R"(([FEWNH]):([0-9]+)((?:@[a-z]+)*))");
    std::string line;
    for (int line_no = 1; std::getline(in, line); ++line_no) {
        std::smatch m;
        if (std::regex_search(line, m, header)) {
            (m[1] == "MODES" ? f.modes : f.options) = words(m[2]);
            continue;
        }
        for (auto c = std::sregex_iterator(line.begin(), line.end(), comment);
             c != std::sregex_iterator(); ++c) {
            const std::string body = (*c)[1];
            for (auto i = std::sregex_iterator(body.begin(), body.end(), item);
                 i != std::sregex_iterator(); ++i) {
                expectation e{{line_no, (*i)[1].str()[0], std::stoi((*i)[2])}, {}};
                std::string tags = (*i)[3];
                for (size_t at = tags.find('@'); at != std::string::npos;) {
                    size_t next = tags.find('@', at + 1);
                    e.modes.insert(tags.substr(at + 1, next == std::string::npos
                                                           ? std::string::npos
                                                           : next - at - 1));
                    at = next;
                }
                f.expected.push_back(e);
            }
        }
    }
    if (f.modes.empty()) f.modes.push_back("zvk");
    for (const expectation& e : f.expected)
        for (const std::string& m : e.modes)
            if (std::find(f.modes.begin(), f.modes.end(), m) == f.modes.end())
                fail(path + ":" + std::to_string(std::get<0>(e.what)) + ": dialect " + m +
                     " is not among the fixture's MODES");
    return f;
}

/// The message file with every numbered text prefixed by its number.
void write_numbered_messages(const std::string& from, const std::string& to) {
    std::ifstream in(from);
    if (!in) fail("cannot read " + from);
    std::ofstream out(to);
    const std::regex numbered(R"(^([a-z0-9_]+=)([0-9]{5})_([A-Z]+)_(.*)$)");
    const std::regex level_name("(Fatal|Error|Warning|Note|Hint):");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // The level names ("Error:", ...) stay as they are: the output is read by them.
        if (std::regex_match(line, m, numbered) && !std::regex_match(m[4].str(), level_name))
            out << m[1] << m[2] << '_' << m[3] << "_[" << m[2] << "] " << m[4] << '\n';
        else
            out << line << '\n';
    }
}

std::string show(const diag& d) {
    return "line " + std::to_string(std::get<0>(d)) + " " + std::get<1>(d) + ":" +
           std::to_string(std::get<2>(d));
}

/// Compiles the fixture in `mode`; the problems found, with the output when there are any.
std::vector<std::string> run_mode(const fixture& f, const std::string& mode,
                                  const std::string& compiler, const std::string& source_name,
                                  const std::string& dir, const std::string& system_dir,
                                  const std::string& messages) {
    std::vector<std::string> args{compiler,        "-n",         "-s",
                                  "-Fu" + system_dir, "-FE" + dir + "/", "-FU" + dir + "/",
                                  "-Fr" + messages, "-vewnh",    "-Se1000",
                                  "-M" + mode};
    args.insert(args.end(), f.options.begin(), f.options.end());
    args.push_back(source_name);
    const std::string out_file = dir + "/.output";
    const kqc::test::child_result child = kqc::test::run_child(
        args, kqc::test::test_environment(), dir, "/dev/null", out_file, "", time_limit_seconds);
    if (!child.started) fail("cannot start " + compiler);

    std::ifstream oin(out_file);
    std::stringstream buf;
    buf << oin.rdbuf();
    const std::string output = buf.str();

    std::multiset<diag> expected, seen;
    bool expects_error = false;
    for (const expectation& e : f.expected) {
        if (!e.modes.empty() && !e.modes.count(mode)) continue;
        expected.insert(e.what);
        if (std::get<1>(e.what) == 'E' || std::get<1>(e.what) == 'F') expects_error = true;
    }
    const std::regex shown("^" + std::regex_replace(source_name, std::regex(R"([.])"), R"(\.)") +
                           R"(\(([0-9]+)(?:,[0-9]+)?\) (Fatal|Error|Warning|Note|Hint): \[([0-9]+)\])");
    std::istringstream lines(output);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_search(l, m, shown) && std::stoi(m[3]) != errors_summary)
            seen.insert({std::stoi(m[1]), m[2].str()[0], std::stoi(m[3])});
    }

    std::vector<std::string> problems;
    if (child.timed_out)
        problems.push_back("killed after " + std::to_string(time_limit_seconds) + " s");
    for (const diag& d : expected)
        if (seen.count(d) < expected.count(d)) problems.push_back("missing " + show(d));
    for (const diag& d : seen)
        if (expected.count(d) < seen.count(d)) problems.push_back("unexpected " + show(d));
    const int want = expects_error ? 1 : 0;
    if (!child.timed_out && child.code != want)
        problems.push_back("exit code " + std::to_string(child.code) + ", expected " +
                           std::to_string(want));
    if (!problems.empty()) {
        // One report per message is enough.
        std::set<std::string> unique(problems.begin(), problems.end());
        problems.assign(unique.begin(), unique.end());
        problems.push_back("output was:\n" + output);
    }
    return problems;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: diag_runner <kqcarm> <fixture.pas> <system-unit-dir> <messages.msg>");
    namespace fs = std::filesystem;
    // The runs start in directories of their own.
    const std::string compiler = fs::absolute(argv[1]).string();
    const std::string path = argv[2];
    const std::string system_dir = fs::absolute(argv[3]).string();
    const fixture f = read_fixture(path);

    char tmpl[] = "/tmp/kqc-diag-XXXXXX";
    if (!mkdtemp(tmpl)) fail("cannot create a temporary directory");
    const std::string dir = tmpl;
    const std::string messages = dir + "/numbered.msg";
    write_numbered_messages(argv[4], messages);
    const std::string source_name = fs::path(path).filename().string();

    int failures = 0;
    for (const std::string& mode : f.modes) {
        // Each dialect in a directory of its own, so that no run sees another's files.
        const std::string run_dir = dir + "/" + mode;
        fs::create_directory(run_dir);
        fs::copy_file(path, run_dir + "/" + source_name);
        std::vector<std::string> problems =
            run_mode(f, mode, compiler, source_name, run_dir, system_dir, messages);
        if (problems.empty()) continue;
        ++failures;
        std::cout << path << " in mode " << mode << ":\n";
        for (const std::string& p : problems)
            std::cout << "  " << p << "\n";
    }
    if (failures > 0) {
        std::cout << "(kept in " << dir << ")\n";
        return 1;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
