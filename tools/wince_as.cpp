// arm-wince-pe-as, the GNU assembler for ARM PE that the Windows CE target starts with the
// command line of GNU as. Debian has none, so the text is assembled in three steps:
// - each ".rva" word becomes a static-base-relative word (".word x(sbrel)"), which
//   arm-none-eabi-as keeps as its own relocation type, so the image-relative words stay marked;
// - arm-none-eabi-as assembles the text, with the options given, into an ELF object;
// - that object is written again as a PE-COFF object with the compiler's own COFF writer:
//   absolute words as type 1, the marked words as type 2, ARM branches as type 3 with the
//   branch field zero, every other addend in place (against a section of this object its
//   place holds the offset in that section).
// The object is written under a temporary name and renamed when complete; any failure is a
// message on stderr and exit code 1, with no object left.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asmout/coffobj.h"
#include "asmout/objfile.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "tools/elfobject.h"

namespace kqc {
namespace {

using bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// The text

/// Calls `visit` (position, character) for each character of `code` outside string literals,
/// until it returns false.
template <class Visit> void for_each_unquoted(std::string_view code, Visit visit) {
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (!visit(i, c)) {
            return;
        }
    }
}

/// The text of `line` up to a comment ('@' anywhere, '#' in front) outside string literals.
std::string_view code_part(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '#') return line.substr(0, first);
    size_t end = line.size();
    for_each_unquoted(line, [&](size_t i, char c) {
        if (c == '@') end = i;
        return c != '@';
    });
    return line.substr(0, end);
}

/// The code outside string literals, lower-cased: where a relocation suffix would stand.
std::string unquoted_lower(std::string_view code) {
    std::string out;
    for_each_unquoted(code, [&](size_t, char c) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        return true;
    });
    return out;
}

/// The line with a ".rva" directive turned into marked words; other lines unchanged. The
/// static-base suffix is this tool's mark, so a text that writes it itself is refused.
std::string convert_line(const std::string& line, const std::string& file, int line_number) {
    const std::string_view code = code_part(line);
    if (unquoted_lower(code).find("(sbrel)") != std::string::npos)
        throw tool_error(file + ":" + std::to_string(line_number) +
                         ": the relocation suffix (sbrel) is this assembler's mark of .rva");
    const size_t start = code.find_first_not_of(" \t");
    if (start == std::string_view::npos || code.compare(start, 4, ".rva") != 0 ||
        (code.size() > start + 4 && code[start + 4] != ' ' && code[start + 4] != '\t'))
        return line;
    std::string out(code.substr(0, start));
    out += ".word ";
    // The operands, split at the commas outside parentheses.
    std::string_view rest = code.substr(start + 4);
    int depth = 0;
    std::string operand;
    bool any = false;
    const auto flush = [&]() {
        const size_t a = operand.find_first_not_of(" \t\r");
        if (a == std::string::npos)
            throw tool_error(file + ":" + std::to_string(line_number) + ": .rva without a value");
        const size_t b = operand.find_last_not_of(" \t\r");
        if (any) out += ", ";
        out += operand.substr(a, b - a + 1) + "(sbrel)";
        any = true;
        operand.clear();
    };
    for (const char c : rest) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0)
            flush();
        else
            operand += c;
    }
    flush();
    return out;
}

bytes read_whole_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw tool_error("cannot open " + name);
    bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw tool_error("cannot read " + name);
    return b;
}

/// Every input in order, each behind a line marker naming it, so that the messages of
/// arm-none-eabi-as name the input's own file and lines.
std::string convert_text(const std::vector<std::string>& inputs) {
    std::string out;
    for (const std::string& name : inputs) {
        const bytes b = read_whole_file(name);
        std::string marker_name;
        for (const char c : name) {
            if (c == '"' || c == '\\') marker_name += '\\';
            marker_name += c;
        }
        out += "# 1 \"" + marker_name + "\"\n";
        size_t pos = 0;
        int line_number = 0;
        while (pos < b.size()) {
            size_t end = pos;
            while (end < b.size() && b[end] != '\n')
                ++end;
            ++line_number;
            out += convert_line(std::string(b.begin() + static_cast<std::ptrdiff_t>(pos),
                                            b.begin() + static_cast<std::ptrdiff_t>(end)),
                                name, line_number);
            out += '\n';
            pos = end + 1;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The run

/// Runs `args` and waits; its exit code, 127 when it could not start.
int run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw tool_error(std::string("cannot start ") + args[0] + ": " + std::strerror(errno));
    if (pid == 0) {
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "arm-wince-pe-as: cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw tool_error("lost " + args[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

/// A directory of this run's own, removed with what it holds.
class scratch_dir {
  public:
    scratch_dir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/arm-wince-pe-as.XXXXXX";
        if (!mkdtemp(pattern.data())) throw tool_error("cannot make a temporary directory");
        path = pattern;
    }
    ~scratch_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

void write_file(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw tool_error("cannot write " + name);
}

/// Writes the object as `output` through a temporary name in its directory.
void write_coff(TPECoffObjData& data, const std::string& output) {
    std::string temp = output + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw tool_error("cannot create " + output + ": " + std::strerror(errno));
    // The object gets the permissions of a file created as usual, not those of a temporary one.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    bool ok = false;
    try {
        tobjectwriter writer;
        TPECoffObjOutput out(&writer);
        out.branch_relocations = true;
        ok = out.start_objectfile(temp) && out.write_objectfile(data);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
    if (!ok || std::rename(temp.c_str(), output.c_str()) != 0) {
        std::remove(temp.c_str());
        throw tool_error("cannot write " + output);
    }
}

int assemble(int argc, char** argv) {
    std::vector<std::string> as_args{"arm-none-eabi-as"};
    std::vector<std::string> inputs;
    std::string output = "a.out";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-o" || arg == "-I") && i + 1 >= argc) throw tool_error(arg + " needs a value");
        if (arg == "-o") {
            output = argv[++i];
        } else if (arg == "-I") {
            as_args.push_back(arg);
            as_args.push_back(argv[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            as_args.push_back(arg);
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) throw tool_error("no input file");
    // Nothing of an older object stays when this run fails.
    std::remove(output.c_str());
    scratch_dir scratch;
    const std::string text = scratch.path + "/input.s";
    const std::string elf_name = scratch.path + "/elf.o";
    write_file(text, convert_text(inputs));
    as_args.push_back("-o");
    as_args.push_back(elf_name);
    as_args.push_back(text);
    const int code = run_program(as_args);
    if (code != 0) return code == 127 ? 127 : 1;

    const bytes elf = read_whole_file(elf_name);
    init_units();
    select_target(system_arm_wince);
    TPECoffObjData data(output);
    convert_elf_object(elf, data);
    write_coff(data, output);
    return 0;
}

} // namespace
} // namespace kqc

int main(int argc, char** argv) {
    try {
        return kqc::assemble(argc, argv);
    } catch (const kqc::tool_error& e) {
        std::fprintf(stderr, "arm-wince-pe-as: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "arm-wince-pe-as: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "arm-wince-pe-as: internal error while writing the object\n");
    }
    return 1;
}
