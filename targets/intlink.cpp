// The in-process linker: the script's three passes and the steps of a link.
#include "targets/intlink.h"

#include "asmout/ararchive.h"
#include "asmout/linkmap.h"
#include "asmout/objfile.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

namespace {

// Links in one process by running the target's script over a single executable output. A subclass
// supplies the output class and fills linker_script; run_link then reads the script three times,
// in load_pass, section_pass and position_pass, which act on their own commands and ignore the
// rest. Between the passes the output resolves symbols against the archives, adds imports, drops
// unused sections and applies relocations. Later stages build on earlier ones, so the error count
// is tested between them. Libraries and import symbols are gathered in lists on the linker.
std::unique_ptr<TObjInput> create_plain_objinput() {
    return std::make_unique<TObjInput>();
}

/// The size of the exe section `name`; 0 without it.
int32_t exe_section_size(const TExeOutput& out, std::string_view name) {
    const TExeSection* exe = out.find_exe_section(name);
    return exe ? exe->size : 0;
}

/// The link's globals (the output in progress and the map) live as long as one link, also
/// when an abort ends it.
struct tlink_globals {
    explicit tlink_globals(TExeOutput* out) { current_exe_output = out; }
    ~tlink_globals() {
        exe_map_writer.reset();
        current_exe_output = nullptr;
    }
    // A copy's destructor would drop the map and clear current_exe_output while the link is still
    // running, so copying is ruled out.
    tlink_globals(const tlink_globals&) = delete;
    tlink_globals& operator=(const tlink_globals&) = delete;
};

} // namespace

tscriptline parse_script_line(const std::string& line) {
    std::string rest = trim_blanks(line);
    if (rest.empty() || rest[0] == '#') return {};
    tscriptline parsed;
    // get_next_token takes a word off `rest`, so the order of the two calls matters: "exesection
    // .text" gives the command "EXESECTION" and the argument ".text". Only the command is
    // upper-cased, since an argument may be a case-sensitive name.
    parsed.command = upper_string(get_next_token(rest, ' '));
    parsed.argument = get_next_token(rest, ' ');
    return parsed;
}

std::string script_argument(const std::string& name) {
    // quote_if_needed_ansi serves only as the test whether quotes are needed; its text is not
    // used. A name such as a b"c is written below as "a b""c".
    const std::string quoted = quote_if_needed_ansi(name);
    if (quoted == name) return name;
    // Written so that the script's reader, which doubles quotes, reads the name back.
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"') text += c;
    }
    return text + "\"";
}

// ---------------------------------------------------------------------------------------------
// TInternalLinker

TInternalLinker::TInternalLinker() : object_input_class(&create_plain_objinput) {
    current_exe_output = nullptr;
    exe_map_writer.reset();
}

TInternalLinker::~TInternalLinker() {
    static_library_list.clear();
    import_library_list.clear();
    exe_map_writer.reset();
    // Tested before the reset, while the two pointers can still be compared, so that an output
    // belonging to another linker stays current.
    if (current_exe_output == exe_output_.get()) current_exe_output = nullptr;
    exe_output_.reset();
}

void TInternalLinker::add_import_symbol(const std::string& dll_name, const std::string& symbol_name,
                                        int32_t ordinal, bool is_variable) {
    auto* lib = static_cast<TImportLibrary*>(import_library_list.find(dll_name));
    if (!lib) lib = new TImportLibrary(&import_library_list, dll_name);
    if (!lib->import_symbol_list.find(symbol_name))
        new TImportSymbol(&lib->import_symbol_list, symbol_name, ordinal, is_variable);
}

bool TInternalLinker::link_program() {
    is_shared_library = false;
    return run_link(current_module->executable_file_name);
}

bool TInternalLinker::link_library() {
    is_shared_library = true;
    return run_link(current_module->shared_library_file_name);
}

void TInternalLinker::write_internal_link_script() {
    abstract_error();
}

void TInternalLinker::load_object_file(const std::string& name) {
    const std::string found = find_object_file(name, "", false);
    emit_comment(level_tried, "Reading object " + found);
    std::unique_ptr<TObjInput> input = object_input_class();
    // The object data carries the name from the script, while the file is opened under the path
    // the search found. When opening or reading fails, `data` is freed here and the output never
    // sees it.
    std::unique_ptr<TObjData> data = input->new_objdata(name);
    tobjectreader reader;
    if (reader.open_file(found) && input->read_objectfile(reader, *data))
        exe_output_->add_objdata(std::move(data));
}

void TInternalLinker::load_library(const std::string& name) {
    // Only the file name counts, not its directory: "lib/libimpfoo.a" is passed over,
    // "libimp/libfoo.a" is opened.
    if (extract_file_name(name).starts_with("libimp")) return;
    emit_comment(level_tried, "Opening library " + name);
    new TStaticLibrary(&static_library_list, name, std::make_unique<tarobjectreader>(name),
                       object_input_class);
}

void TInternalLinker::load_pass() {
    TExeOutput& out = *exe_output_;
    out.begin_load();
    for (const std::string& line : linker_script) {
        const tscriptline l = parse_script_line(line);
        if (l.command == "READOBJECT")
            load_object_file(l.argument);
        else if (l.command == "READSTATICLIBRARY")
            load_library(l.argument);
        else if (l.command == "ISSHAREDLIBRARY")
            out.set_shared_library();
        else if (l.command == "ENTRYNAME")
            out.set_entry_name(l.argument);
        else if (l.command == "IMAGEBASE")
            out.set_image_base(l.argument);
        else if (l.command == "SYMBOL")
            out.load_symbol(l.argument);
    }
}

void TInternalLinker::section_pass() {
    TExeOutput& out = *exe_output_;
    out.begin_section_pass();
    for (const std::string& line : linker_script) {
        const tscriptline l = parse_script_line(line);
        // load_pass has already acted on the same SYMBOL line to load the symbol; here it gets its
        // place in the section order.
        if (l.command == "SYMBOL")
            out.add_symbol_section(l.argument);
        else if (l.command == "EXESECTION")
            out.exe_section_start(l.argument);
        else if (l.command == "ENDEXESECTION")
            out.exe_section_end();
        else if (l.command == "OBJSECTION")
            out.add_objsections(l.argument);
        else if (l.command == "ZEROS")
            out.exe_section_zeros(l.argument);
    }
    out.end_section_pass();
}

void TInternalLinker::position_pass() {
    TExeOutput& out = *exe_output_;
    out.begin_pos_pass();
    for (const std::string& line : linker_script) {
        const tscriptline l = parse_script_line(line);
        // The section commands come round again after unreferenced and empty sections have been
        // removed, so positions are worked out on what is left.
        if (l.command == "EXESECTION")
            out.calc_exe_section_pos(l.argument);
        else if (l.command == "ENDEXESECTION")
            out.end_exe_section_pos();
        else if (l.command == "HEADER")
            out.calc_header();
        else if (l.command == "SYMBOLS")
            out.calc_symbols();
    }
}

void TInternalLinker::write_image(const std::string& file_name) {
    TExeOutput& out = *exe_output_;
    out.write_exe_file(file_name);
    // write_exe_file returns nothing, so a failed write shows only in the error count; no sizes
    // are reported then.
    if (error_count() != 0) return;
    status.code_size = exe_section_size(out, ".text");
    status.data_size = exe_section_size(out, ".data");
    const int32_t bss_size = exe_section_size(out, ".bss");
    // A stack_size of 0 means that none was given, and the target's default is reported, for
    // example 8192 for the PalmOS record.
    const int32_t stack = stack_size != 0 ? stack_size : target_info.default_stack_size;
    emit_message1(msgid::exec_x_sizeofcodebytes, std::to_string(status.code_size));
    emit_message1(msgid::exec_x_sizeofinitializeddata, std::to_string(status.data_size));
    emit_message1(msgid::exec_x_sizeofuninitialized, std::to_string(bss_size));
    emit_message1(msgid::exec_x_stackspacereserved, std::to_string(stack));
}

bool TInternalLinker::run_link(const std::string& file_name) {
    emit_message1(msgid::exec_i_linking, file_name);
    // Comes first because the map copies the script and all three passes read it.
    write_internal_link_script();
    // exe_output_class starts null, so the subclass must have set it before a link begins.
    exe_output_ = exe_output_class();
    const tlink_globals globals(exe_output_.get());
    TExeOutput& out = *exe_output_;
    if (global_switch(cs_link_map)) exe_map_writer = std::make_unique<texemap>(current_module->map_file_name);
    if (exe_map_writer) {
        exe_map_writer->add("Used linker script");
        exe_map_writer->add("");
        for (const std::string& line : linker_script)
            exe_map_writer->add(line);
    }

    load_pass();
    // The archives are searched before imports are generated, and symbol addresses are fixed once
    // both have contributed.
    out.resolve_symbols(static_library_list);
    out.generate_imports(import_library_list);
    out.fix_symbol_addresses();
    if (error_count() == 0) {
        section_pass();
        // Sections can be dropped only after section_pass has collected them, and must go before
        // position_pass, or they would still be given room.
        out.remove_unreferenced_sections();
        out.merge_stabs();
        out.remove_empty_sections();
    }
    if (error_count() == 0) {
        position_pass();
        out.fixup_relocations();
        out.write_map();
    }
    // Closed on the error path too, so a failed link still leaves a map with the script in it.
    if (exe_map_writer) exe_map_writer->close();
    if (error_count() == 0) write_image(file_name);
    exe_output_.reset();
    return true;
}

} // namespace kqc
