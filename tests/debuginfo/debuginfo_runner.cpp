// Checks the debug information of compiled Pascal programs with the tools a user debugs with:
// llvm-dwarfdump's verifier, readelf's line table, FileCheck over the DWARF dump, and
// gdb-multiarch attached to the program running under qemu-arm.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "tests/runner_support.h"

using namespace kqc::runner;

namespace {

namespace fs = std::filesystem;

struct Case {
    std::string compiler, system_source, program, dir;
};

Case make_case(const char* compiler, const char* system_source, const char* program,
               const std::string& kind) {
    Case c{absolute_path(compiler), absolute_path(system_source), absolute_path(program), {}};
    c.dir = make_scratch_dir("debuginfo-" + kind + "-" + fs::path(c.program).stem().string());
    return c;
}

void done(const Case& c) {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(c.dir);
}

/// Every object of the program and of the system unit passes the DWARF verifier.
int verify(const Case& c, const std::string& option) {
    const std::string as = require_tool("arm-linux-gnueabi-as");
    const std::string dwarfdump = require_tool("llvm-dwarfdump-14");
    Compiled compiled = compile_case(c.compiler, c.system_source, c.program, c.dir, {option});
    for (const std::string& source : {compiled.program_asm, compiled.system_asm}) {
        if (source.empty()) continue;
        ToolRun r = run_tool(dwarfdump, {"--verify", assemble(as, source)});
        if (r.exit_code != 0)
            fail(source + " built with " + option + " fails the verifier:\n" + r.output);
    }
    done(c);
    return 0;
}

/// The line numbers of the program's own file in readelf's decoded line table.
std::set<int> listed_lines(const std::string& dump, const std::string& file_name) {
    std::set<int> lines;
    std::stringstream ss(dump);
    std::string line;
    while (std::getline(ss, line)) {
        std::stringstream words(line);
        std::string file;
        int number = 0;
        if (words >> file >> number && file == file_name) lines.insert(number);
    }
    return lines;
}

/// The line table lists every line named in `lines_file` (numbers separated by blanks; '#'
/// starts a comment).
int lines(const Case& c, const std::string& lines_file) {
    const std::string as = require_tool("arm-linux-gnueabi-as");
    const std::string readelf = require_tool("arm-linux-gnueabi-readelf");
    std::set<int> wanted;
    {
        std::stringstream ss(read_file(absolute_path(lines_file.c_str())));
        std::string line;
        while (std::getline(ss, line)) {
            std::stringstream words(line.substr(0, line.find('#')));
            int n = 0;
            while (words >> n)
                wanted.insert(n);
        }
    }
    if (wanted.empty()) fail(lines_file + " names no line");
    Compiled compiled = compile_case(c.compiler, c.system_source, c.program, c.dir, {"-gw"});
    ToolRun r = run_tool(readelf, {"--debug-dump=decodedline", assemble(as, compiled.program_asm)});
    if (r.exit_code != 0) fail("readelf failed:\n" + r.output);
    const std::set<int> got = listed_lines(r.output, fs::path(c.program).filename().string());
    std::string missing;
    for (int n : wanted)
        if (!got.count(n)) missing += " " + std::to_string(n);
    if (!missing.empty()) fail("lines with code missing from the line table:" + missing + "\n" + r.output);
    done(c);
    return 0;
}

/// FileCheck matches the fixture's own CHECK lines against the DWARF dump of its object;
/// COMP_DIR names the directory the fixture is compiled in.
int types(const Case& c) {
    const std::string as = require_tool("arm-linux-gnueabi-as");
    const std::string dwarfdump = require_tool("llvm-dwarfdump-14");
    const std::string filecheck = require_tool("FileCheck");
    // The class needs the objzvk mode, whose unit the compiler builds from this source.
    fs::copy_file(fs::path(c.system_source).parent_path() / "objpas.pas", c.dir + "/objpas.pas",
                  fs::copy_options::overwrite_existing);
    Compiled compiled = compile_case(c.compiler, c.system_source, c.program, c.dir);
    ToolRun r = run_tool(dwarfdump, {"--debug-info", assemble(as, compiled.program_asm)});
    if (r.exit_code != 0) fail("llvm-dwarfdump failed:\n" + r.output);
    const std::string dump = c.dir + "/debug-info.txt";
    std::ofstream(dump) << r.output;
    ToolRun check = run_tool(filecheck, {c.program, "--input-file=" + dump, "--dump-input=fail",
                                         "-DCOMP_DIR=" + fs::canonical(c.dir).string()});
    if (check.exit_code != 0) fail(check.output + "\n(the dump is kept in " + dump + ")");
    done(c);
    return 0;
}

/// A TCP port on the loopback address that nothing listens on now.
int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) fail("no socket for a free port");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        fail("no free port");
    close(s);
    return ntohs(addr.sin_port);
}

/// The 1-based number of the line holding `marker`; the case fails without one.
int marked_line(const std::string& source, const std::string& marker) {
    std::stringstream ss(read_file(source));
    std::string line;
    for (int n = 1; std::getline(ss, line); ++n)
        if (line.find(marker) != std::string::npos) return n;
    fail(source + " has no line marked \"" + marker + "\"");
}

/// The commands after "// GDB:" in the fixture, in order; "@BREAK@" stands for the marked line.
std::vector<std::string> gdb_commands(const std::string& source, int break_line) {
    std::vector<std::string> commands;
    std::stringstream ss(read_file(source));
    std::string line;
    const std::string tag = "// GDB: ";
    while (std::getline(ss, line)) {
        auto at = line.find(tag);
        if (at == std::string::npos) continue;
        std::string command = line.substr(at + tag.size());
        for (auto p = command.find("@BREAK@"); p != std::string::npos; p = command.find("@BREAK@"))
            command.replace(p, 7, std::to_string(break_line));
        commands.push_back(command);
    }
    return commands;
}

/// Runs the linked program under qemu-arm's debugger stub, drives gdb-multiarch in batch mode
/// against it with the fixture's "// GDB:" commands, and matches gdb's output with the
/// fixture's CHECK lines for `prefix` ("BREAK" is the number of the line marked "// BREAK").
int debug(const Case& c, const std::string& stub, const std::string& option,
          const std::string& prefix) {
    const std::string as = require_tool("arm-linux-gnueabi-as");
    const std::string ld = require_tool("arm-linux-gnueabi-ld");
    const std::string qemu = require_tool("qemu-arm");
    const std::string gdb = require_tool("gdb-multiarch");
    const std::string filecheck = require_tool("FileCheck");
    Compiled compiled = compile_case(c.compiler, c.system_source, c.program, c.dir, {option});
    const std::string executable = c.dir + "/" + fs::path(c.program).stem().string();
    link_with_stub(as, ld, absolute_path(stub.c_str()), compiled, c.dir, executable);
    const int break_line = marked_line(c.program, "// BREAK");
    const int port = free_port();

    pid_t child = fork();
    if (child < 0) fail("fork failed");
    if (child == 0) {
        // The program's own output is not checked here; keep gdb's output clean.
        freopen("/dev/null", "w", stdout);
        std::string port_text = std::to_string(port);
        execl(qemu.c_str(), qemu.c_str(), "-g", port_text.c_str(), executable.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<std::string> args{"-nx", "-batch", "-ex", "set architecture arm",
                                  "-ex", "file " + executable,
                                  "-ex", "target remote 127.0.0.1:" + std::to_string(port)};
    for (const std::string& command : gdb_commands(c.program, break_line)) {
        args.push_back("-ex");
        args.push_back(command);
    }
    // qemu-arm listens a moment after it starts; gdb retries its connection until then.
    ToolRun r;
    for (int attempt = 0; attempt < 20; ++attempt) {
        r = run_tool(gdb, args);
        if (r.output.find("Connection refused") == std::string::npos) break;
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string log = c.dir + "/gdb-" + prefix + ".txt";
    std::ofstream(log) << r.output;
    ToolRun check = run_tool(filecheck, {c.program, "--input-file=" + log, "--check-prefix=" + prefix,
                                         "-DBREAK=" + std::to_string(break_line), "--dump-input=fail"});
    if (check.exit_code != 0) fail(check.output + "\n(gdb's output is kept in " + log + ")");
    done(c);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: debuginfo_runner verify <kqcarm> <system.pas> <program.pas> <-gw|-gw3>\n"
        "       debuginfo_runner lines <kqcarm> <system.pas> <program.pas> <lines file>\n"
        "       debuginfo_runner types <kqcarm> <system.pas> <fixture.pas>\n"
        "       debuginfo_runner gdb <kqcarm> <system.pas> <fixture.pas> <start.s> <-gw|-gs> <prefix>";
    if (argc < 5) fail(usage);
    const std::string mode = argv[1];
    if (mode == "verify" && argc == 6)
        return verify(make_case(argv[2], argv[3], argv[4], "verify" + std::string(argv[5])), argv[5]);
    if (mode == "lines" && argc == 6) return lines(make_case(argv[2], argv[3], argv[4], "lines"), argv[5]);
    if (mode == "types" && argc == 5) return types(make_case(argv[2], argv[3], argv[4], "types"));
    if (mode == "gdb" && argc == 8)
        return debug(make_case(argv[2], argv[3], argv[4], "gdb" + std::string(argv[6])), argv[5],
                     argv[6], argv[7]);
    fail(usage);
}
