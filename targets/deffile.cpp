// The module-definition file writer: export (and import) lines gathered while the exports
// clauses are parsed, written once, and removed again at the end unless a script needs them.
#include "targets/deffile.h"

#include <fstream>

#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/systems.h"

namespace kqc {

std::unique_ptr<tdeffile> def_file;

namespace {

/// An empty line, the section keyword, then each entry after a tab, taken from the front.
void write_section(std::ofstream& out, const char* keyword, TStringList& entries) {
    if (entries.is_empty()) return;
    const std::string& newline = source_info.newline;
    out << newline << keyword << newline;
    while (!entries.is_empty())
        out << '\t' << entries.take_first_string() << newline;
}

} // namespace

tdeffile::tdeffile(const std::string& name) : file_name(name) {}

tdeffile::~tdeffile() {
    if (written && !current_settings.global_switches.contains(cs_link_nolink))
        host::delete_file(file_name);
}

void tdeffile::add_export(const std::string& line) {
    export_lines.insert(line);
    is_empty_flag = false;
}

void tdeffile::add_import(const std::string& line) {
    import_lines.insert(line);
    is_empty_flag = false;
}

bool tdeffile::is_empty() const {
    return is_empty_flag || description_set;
}

void tdeffile::write_file() {
    if (written) return;
    // Binary mode: the line end is the host record's, byte for byte.
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    if (!out) run_error(101);
    write_section(out, "IMPORTS", import_lines);
    write_section(out, "EXPORTS", export_lines);
    out.close();
    if (!out) {
        // A half-written file must not be taken for the real one.
        host::delete_file(file_name);
        run_error(101);
    }
    written = true;
}

} // namespace kqc
