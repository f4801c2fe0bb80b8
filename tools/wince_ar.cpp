// arm-wince-pe-ar, the scripted archiver of the Windows CE target: "-M" reads the script of
// GNU ar's MRI mode on standard input (CREATE, ADDMOD, SAVE, END; '*' and ';' begin comments)
// and writes the archive with the compiler's own archive writer. arm-none-eabi-ar cannot read
// PE-COFF objects, so its archives would lack the symbol index the in-process linker finds its
// members by; here every global symbol a COFF member defines goes into the index. A name is
// the rest of its line, blanks included. Any failure is a message on stderr and exit code 1,
// with no archive left.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "asmout/ararchive.h"
#include "asmout/coffobj.h"
#include "infra/compiler.h"
#include "infra/systems.h"

namespace kqc {
namespace {

using bytes = std::vector<uint8_t>;

struct tool_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The global symbols a PE-COFF object defines; none for any other file.
std::vector<std::string> defined_symbols(const bytes& file) {
    std::vector<std::string> names;
    if (file.size() < coff_header_size) return names;
    const tcoffheader header = tcoffheader::from_bytes(file.data());
    if (header.machine != coff_machine_arm || header.symbol_table_pos < 0 || header.symbol_count < 0)
        return names;
    const uint64_t table = static_cast<uint32_t>(header.symbol_table_pos);
    const uint64_t strings = table + uint64_t{coff_symbol_size} * static_cast<uint32_t>(header.symbol_count);
    if (strings > file.size()) throw tool_error("its symbol table is cut short");
    for (int32_t i = 0; i < header.symbol_count; ++i) {
        const uint8_t* raw = file.data() + table + static_cast<uint64_t>(i) * coff_symbol_size;
        const coffsymbol s = coffsymbol::from_bytes(raw);
        if (s.storage_class == coff_class_external && s.section > 0) {
            std::string name;
            if (get_le32(raw) != 0) {
                for (int k = 0; k < 8 && raw[k] != 0; ++k)
                    name += static_cast<char>(raw[k]);
            } else {
                for (uint64_t at = strings + get_le32(raw + 4); at < file.size() && file[at] != 0; ++at)
                    name += static_cast<char>(file[at]);
            }
            if (name.empty()) throw tool_error("a symbol has no name");
            names.push_back(name);
        }
        i += s.aux_count;
    }
    return names;
}

bytes read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw tool_error("cannot open " + name);
    bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw tool_error("cannot read " + name);
    return b;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

/// Runs the script; the archive is written at SAVE.
void run_script(std::istream& in) {
    std::unique_ptr<tarobjectwriter> archive;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line[0] == '*' || line[0] == ';') continue;
        const size_t blank = line.find_first_of(" \t");
        const std::string command = upper(line.substr(0, blank));
        const std::string argument = blank == std::string::npos ? "" : trimmed(line.substr(blank));
        const std::string where = "line " + std::to_string(number) + ": ";
        if (command == "CREATE") {
            if (argument.empty()) throw tool_error(where + "CREATE names no archive");
            archive = std::make_unique<tarobjectwriter>(argument);
        } else if (command == "ADDMOD") {
            if (!archive) throw tool_error(where + "ADDMOD before CREATE");
            if (argument.empty()) throw tool_error(where + "ADDMOD names no file");
            const bytes member = read_file(argument);
            std::vector<std::string> symbols;
            try {
                symbols = defined_symbols(member);
            } catch (const tool_error& e) {
                throw tool_error(argument + ": " + e.what());
            }
            archive->create_member(argument);
            for (const std::string& s : symbols)
                archive->write_sym(s);
            archive->write(member.data(), static_cast<int32_t>(member.size()));
            archive->close_member();
        } else if (command == "SAVE") {
            if (!archive) throw tool_error(where + "SAVE before CREATE");
            if (!archive->write_archive()) throw tool_error("cannot write " + archive->archive_name);
            archive.reset();
        } else if (command == "END") {
            break;
        } else {
            throw tool_error(where + "unknown command " + command);
        }
    }
    if (archive) throw tool_error("the script ends before SAVE");
}

int archive(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "-M")
        throw tool_error("only the script mode -M is supported");
    init_units();
    select_target(system_arm_wince);
    run_script(std::cin);
    return 0;
}

} // namespace
} // namespace kqc

int main(int argc, char** argv) {
    try {
        return kqc::archive(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "arm-wince-pe-ar: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "arm-wince-pe-ar: the archive cannot be written\n");
    }
    return 1;
}
