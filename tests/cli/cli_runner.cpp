// Runs one command-line case: a data file that names the arguments, the files to create, the
// environment and standard input, and the output lines and exit code expected. Every case runs
// in a fresh temporary directory, with a clean environment.
//
// Case file lines (everything else is an error):
//   # ...                     comment
//   args: <arg> <arg> ...     arguments; "..." quotes an argument with blanks, $DIR is the case's
//                             temporary directory, $SRC the source tree's tests/cli directory,
//                             $SYSTEM the build's directory of the tests' system unit
//   env: NAME=value           set a variable ($DIR, $SRC and $SYSTEM are replaced in the value)
//   stdin: <text>             one line of standard input (repeatable); without it stdin is empty
//   file: <path>              create a file; its lines follow up to a line "end"; inside them
//                             a line "repeat: <n> <text>" stands for <n> lines of <text>, in
//                             which $N is the line's number 1..<n> (for the big inputs of the
//                             nesting and size limits)
//   expect: <line>            the next matching output line equals this text (in order)
//   expect~: <regex>          the next matching output line matches this regex (in order)
//   expect-not: <text>        no output line contains this text
//   mtime: <path> <seconds>   before the run, date the file <path> (created or left by an
//                             earlier run) <seconds> after the Unix epoch, to place it in a
//                             chosen 2-second step of the packed file times
//   damage: <path> <offset>   before the run, invert the bits of the byte at <offset> of the
//                             file <path> (created or left by an earlier run)
//   fifo: <path>              before the run, make <path> a named pipe (FIFO) that nobody
//                             writes to; a reader that opens it waits for ever
//   file-expect: <path> <line>  the created/written file <path> has this line
//   file-absent: <path>       the file <path> must not exist after the run
//   exit: <code>              expected exit code (default 0)
//   stdout-to: <path>         standard output goes to this file (a device such as /dev/full);
//                             only standard error is then compared
//   timeout: <seconds>        time limit of the run (default 60); a run that takes longer is
//                             killed and fails the case
//   next-run: <comment>       the lines after it describe another run of the compiler in the
//                             same directory (args, files, expectations, exit code; env and
//                             stdin hold for every run). The files of a later run replace the
//                             old ones and are dated 10 seconds later per run, so the compiler
//                             sees them as changed whatever the file system's time resolution.
//                             The files of the first run are dated 10 seconds back, so that a
//                             unit file the run writes lies in a later 2-second step of the
//                             packed file times than its sources, and is not taken for stale.
// Standard output and standard error are merged in the order they are written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/child_process.h"

namespace {

/// Seconds a case may run unless it sets `timeout:`; most take a fraction of one.
constexpr int default_time_limit_seconds = 60;

struct Expect {
    enum Kind { exact, regex, absent } kind;
    std::string text;
    int line_no;
};

struct FileExpect {
    std::string path;
    std::string line;
    bool absent;
    int line_no;
};

/// One run of the compiler.
struct Run {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Expect> expects;
    std::vector<FileExpect> file_expects;
    std::vector<std::pair<std::string, long>> mtimes;
    std::vector<std::pair<std::string, long>> damages;
    std::vector<std::string> fifos;
    int exit_code = 0;
    std::string stdout_to;
    int timeout_seconds = default_time_limit_seconds;
};

struct Case {
    std::vector<std::string> env;
    std::string stdin_text;
    std::vector<Run> runs{1};
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

std::vector<std::string> split_args(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size()) break;
        std::string arg;
        bool any = false;
        while (i < text.size() && text[i] != ' ') {
            if (text[i] == '"') {
                ++i;
                while (i < text.size() && text[i] != '"')
                    arg += text[i++];
                if (i < text.size()) ++i;
                any = true;
            } else {
                arg += text[i++];
                any = true;
            }
        }
        if (any) out.push_back(arg);
    }
    return out;
}

[[noreturn]] void fail(const std::string& msg) {
    std::cerr << "cli_runner: " << msg << "\n";
    std::exit(2);
}

Case parse_case(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    Case c;
    std::string line;
    int line_no = 0;
    auto value_of = [&](const std::string& key) {
        std::string v = line.substr(key.size());
        if (!v.empty() && v[0] == ' ') v.erase(0, 1);
        return v;
    };
    auto starts = [&](const std::string& key) { return line.rfind(key, 0) == 0; };
    while (std::getline(in, line)) {
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        Run& r = c.runs.back();
        if (starts("next-run:")) {
            c.runs.emplace_back();
        } else if (starts("args:")) {
            for (auto& a : split_args(value_of("args:")))
                r.args.push_back(a);
        } else if (starts("env:")) {
            c.env.push_back(value_of("env:"));
        } else if (starts("stdin:")) {
            c.stdin_text += value_of("stdin:") + "\n";
        } else if (starts("file:")) {
            std::string name = value_of("file:");
            std::string body, l;
            bool closed = false;
            while (std::getline(in, l)) {
                ++line_no;
                if (l == "end") {
                    closed = true;
                    break;
                }
                if (l.rfind("repeat: ", 0) == 0) {
                    std::istringstream rest(l.substr(8));
                    long count = 0;
                    if (!(rest >> count) || count < 0 || count > 10000000)
                        fail(path + ":" + std::to_string(line_no) + ": bad repeat count");
                    std::string text;
                    std::getline(rest, text);
                    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
                    for (long i = 1; i <= count; ++i)
                        body += replace_all(text, "$N", std::to_string(i)) + "\n";
                    continue;
                }
                body += l + "\n";
            }
            if (!closed) fail(path + ": file " + name + " has no end line");
            r.files.emplace_back(name, body);
        } else if (starts("expect~:")) {
            r.expects.push_back({Expect::regex, value_of("expect~:"), line_no});
        } else if (starts("expect-not:")) {
            r.expects.push_back({Expect::absent, value_of("expect-not:"), line_no});
        } else if (starts("expect:")) {
            r.expects.push_back({Expect::exact, value_of("expect:"), line_no});
        } else if (starts("file-expect:")) {
            std::string v = value_of("file-expect:");
            size_t sp = v.find(' ');
            if (sp == std::string::npos) fail(path + ": file-expect needs a path and a line");
            r.file_expects.push_back({v.substr(0, sp), v.substr(sp + 1), false, line_no});
        } else if (starts("mtime:") || starts("damage:")) {
            const bool dating = starts("mtime:");
            std::string v = value_of(dating ? "mtime:" : "damage:");
            size_t sp = v.find(' ');
            if (sp == std::string::npos) fail(path + ": " + line + ": needs a path and a number");
            (dating ? r.mtimes : r.damages)
                .emplace_back(v.substr(0, sp), std::atol(v.substr(sp + 1).c_str()));
        } else if (starts("fifo:")) {
            r.fifos.push_back(value_of("fifo:"));
        } else if (starts("file-absent:")) {
            r.file_expects.push_back({value_of("file-absent:"), "", true, line_no});
        } else if (starts("exit:")) {
            r.exit_code = std::atoi(value_of("exit:").c_str());
        } else if (starts("stdout-to:")) {
            r.stdout_to = value_of("stdout-to:");
        } else if (starts("timeout:")) {
            r.timeout_seconds = std::atoi(value_of("timeout:").c_str());
        } else {
            fail(path + ":" + std::to_string(line_no) + ": unknown line: " + line);
        }
    }
    return c;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

void make_parent_dirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

/// Writes the run's files, runs the compiler and compares; the problems found, and the output.
std::vector<std::string> run_once(const Case& c, const Run& r, size_t run_index,
                                  const std::string& compiler, const std::string& dir,
                                  const std::string& src_dir, const std::string& system_dir,
                                  std::string& output) {
    auto subst = [&](const std::string& s) {
        return replace_all(replace_all(replace_all(s, "$DIR", dir), "$SRC", src_dir), "$SYSTEM",
                           system_dir);
    };

    for (auto& [name, body] : r.files) {
        std::string full = dir + "/" + name;
        make_parent_dirs(full);
        {
            std::ofstream out(full, std::ios::binary | std::ios::trunc);
            out << subst(body);
        }
        {
            // Later than anything an earlier run wrote, by more than any file-time resolution.
            namespace fs = std::filesystem;
            const long step = run_index == 0 ? -10 : 10 * static_cast<long>(run_index);
            fs::last_write_time(full, fs::file_time_type::clock::now() + std::chrono::seconds(step));
        }
    }

    for (auto& [name, offset] : r.damages) {
        const std::string full = dir + "/" + name;
        std::fstream f(full, std::ios::binary | std::ios::in | std::ios::out);
        char byte = 0;
        if (!f || !f.seekg(offset) || !f.get(byte))
            fail("cannot read byte " + std::to_string(offset) + " of " + full);
        f.seekp(offset);
        f.put(static_cast<char>(~byte));
        if (!f) fail("cannot damage " + full);
    }
    for (auto& name : r.fifos) {
        const std::string full = dir + "/" + name;
        make_parent_dirs(full);
        unlink(full.c_str());
        if (mkfifo(full.c_str(), 0666) != 0) fail("cannot make the FIFO " + full);
    }
    for (auto& [name, seconds] : r.mtimes) {
        const std::string full = dir + "/" + name;
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(seconds);
        times[0].tv_nsec = 0;
        times[1] = times[0];
        if (utimensat(AT_FDCWD, full.c_str(), times, 0) != 0) fail("cannot date " + full);
    }

    // A clean environment: only what a shell needs, then the case's own variables.
    std::vector<std::string> env = kqc::test::test_environment();
    for (auto& e : c.env)
        env.push_back(subst(e));
    std::vector<std::string> args{compiler};
    for (auto& a : r.args)
        args.push_back(subst(a));

    std::string stdin_file = dir + "/.stdin";
    std::string out_file = dir + "/.output";
    {
        std::ofstream s(stdin_file, std::ios::binary);
        s << c.stdin_text;
    }
    // A compiler still running after the time limit is killed and the case fails, so that an
    // endless loop cannot hang the test run.
    const kqc::test::child_result child =
        kqc::test::run_child(args, env, dir, stdin_file, out_file,
                        r.stdout_to.empty() ? "" : subst(r.stdout_to), r.timeout_seconds);
    if (!child.started) fail("cannot start " + compiler);
    const bool timed_out = child.timed_out;
    const int code = child.code;

    std::ifstream oin(out_file, std::ios::binary);
    std::stringstream buf;
    buf << oin.rdbuf();
    output = buf.str();
    std::vector<std::string> lines = split_lines(output);

    std::vector<std::string> problems;
    if (timed_out)
        problems.push_back("killed after its time limit of " + std::to_string(r.timeout_seconds) +
                           " s");
    size_t pos = 0;
    for (auto& e : r.expects) {
        std::string text = subst(e.text);
        if (e.kind == Expect::absent) {
            for (auto& l : lines)
                if (l.find(text) != std::string::npos)
                    problems.push_back("line " + std::to_string(e.line_no) +
                                       ": unexpected output: " + l);
            continue;
        }
        bool found = false;
        std::regex re;
        if (e.kind == Expect::regex) re = std::regex(text);
        for (; pos < lines.size(); ++pos) {
            bool match =
                e.kind == Expect::exact ? lines[pos] == text : std::regex_search(lines[pos], re);
            if (match) {
                found = true;
                ++pos;
                break;
            }
        }
        if (!found)
            problems.push_back("line " + std::to_string(e.line_no) +
                               ": expected (in order) but not found: " + text);
    }
    for (auto& f : r.file_expects) {
        std::string full = dir + "/" + subst(f.path);
        std::ifstream fin(full, std::ios::binary);
        if (f.absent) {
            if (fin)
                problems.push_back("line " + std::to_string(f.line_no) +
                                   ": file exists: " + f.path);
            continue;
        }
        if (!fin) {
            problems.push_back("line " + std::to_string(f.line_no) + ": no file " + f.path);
            continue;
        }
        std::stringstream fb;
        fb << fin.rdbuf();
        bool found = false;
        for (auto& l : split_lines(fb.str()))
            if (l == subst(f.line)) found = true;
        if (!found)
            problems.push_back("line " + std::to_string(f.line_no) + ": file " + f.path +
                               " lacks line: " + f.line);
    }
    if (!timed_out && code != r.exit_code)
        problems.push_back("exit code " + std::to_string(code) + ", expected " +
                           std::to_string(r.exit_code));

    return problems;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: cli_runner <kqcarm> <case-file> <system-unit-dir>");
    std::string compiler = argv[1];
    std::string case_path = argv[2];
    std::string system_dir = argv[3];
    Case c = parse_case(case_path);

    char tmpl[] = "/tmp/kqc-cli-XXXXXX";
    if (!mkdtemp(tmpl)) fail("cannot create a temporary directory");
    std::string dir = tmpl;
    std::string src_dir = case_path.substr(0, case_path.rfind('/'));
    src_dir = src_dir.substr(0, src_dir.rfind('/'));

    for (size_t i = 0; i < c.runs.size(); ++i) {
        std::string output;
        std::vector<std::string> problems =
            run_once(c, c.runs[i], i, compiler, dir, src_dir, system_dir, output);
        if (!problems.empty()) {
            std::cout << "case " << case_path << " failed";
            if (c.runs.size() > 1) std::cout << " in run " << i + 1;
            std::cout << ":\n";
            for (auto& p : problems)
                std::cout << "  " << p << "\n";
            std::cout << "output was:\n" << output;
            std::cout << "(kept in " << dir << ")\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
