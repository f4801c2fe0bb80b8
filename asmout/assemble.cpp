// The assembler registry, the module's assembling step, and the external-assembler machinery:
// file and piece names, the buffered text output, the program search, the command line and
// running the assembler (or adding its lines to the assemble-and-link script).
#include "asmout/assemble.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "asmout/aasmdata.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "parser/parser.h"
#include "symbols/fmodule.h"
#include "targets/script.h"
#include "targets/toolcommand.h"

namespace kqc {

std::array<TAssemblerClass, tasm_count> assembler_class_registry{};

uint8_t last_assembler_id = 255;
std::string last_assembler_path;

namespace {

constexpr int32_t max_smartlink_pieces = 999999;

/// GNU as names one FPU per setting; every FPA kind is plain "fpa", and the soft kinds keep
/// the FPA word order of the old ABI.
constexpr auto gas_fpu_names = std::to_array<std::string_view>({
    "softfpa", // fpu_none
    "softfpa", // fpu_soft
    "softfpa", // fpu_libgcc
    "fpa",     // fpu_fpa
    "fpa",     // fpu_fpa10
    "fpa",     // fpu_fpa11
    "vfp",     // fpu_vfp
});
static_assert(gas_fpu_names.size() == tfputype_count);

/// GNU as names the architecture the processor setting allows. The code generator uses the
/// halfword and signed-byte transfers on every processor, which GNU as refuses for armv3, so
/// ARMv3 assembles as armv4; an instruction of a later architecture is an assembler error.
constexpr auto gas_arch_names = std::to_array<std::string_view>({
    "armv4",  // cpu_none: the default processor
    "armv4",  // cpu_armv3
    "armv4",  // cpu_armv4
    "armv5t", // cpu_armv5
});
static_assert(gas_arch_names.size() == tcputype_count);

/// The values of the assembler's template: the two file names, the FPU and the architecture.
/// The template names no byte order and GNU as assumes little-endian: a big-endian target
/// gets -EB with the architecture, so its code agrees with the big-endian data written.
std::vector<tcommand_value> command_values(const std::string& asm_name,
                                           const std::string& obj_name) {
    std::string arch = gas_arch_option(current_settings.cpu_type);
    if (target_info.endian == endian_big) arch += " -EB";
    return {file_value("$ASM", asm_name), file_value("$OBJ", obj_name),
            option_value("$FPU", gas_fpu_option(current_settings.fpu_type)),
            option_value("$ARCH", arch)};
}

bool has_extension(const std::string& name, const std::string& ext) {
    if (name.size() < ext.size()) return false;
    std::string tail = name.substr(name.size() - ext.size());
    if (source_info.flags.contains(tf_files_case_sensitive)) return tail == ext;
    return lower_string(tail) == lower_string(ext);
}

/// Deletes the plain files of `dir` whose names end in `ext`. An empty extension deletes
/// nothing: it would match every file.
void delete_files_with_extension(const std::string& dir, const std::string& ext) {
    if (ext.empty()) return;
    std::vector<host::DirEntry> entries;
    if (!host::list_directory(host_file_name(dir), entries)) return;
    for (const host::DirEntry& e : entries) {
        if ((e.attr & host::fa_directory) != 0 || !has_extension(e.name, ext)) continue;
        host::delete_file(host_file_name(dir + e.name));
    }
}

} // namespace

std::string gas_fpu_option(tfputype fpu) {
    return "-mfpu=" + std::string(gas_fpu_names[fpu]);
}

std::string gas_arch_option(tcputype cpu) {
    return "-march=" + std::string(gas_arch_names[cpu]);
}

// ---------------------------------------------------------------------------------------------
// TAssembler

TAssembler::TAssembler(bool smart) : smart_link(smart) {
    if (current_module != nullptr) {
        const tmodule& m = *current_module;
        asm_file_name = m.assembler_file_name;
        obj_file_name = m.object_file_name;
        output_path = m.output_path;
        piece_prefix = m.base_name;
        module_name = lower_string(m.module_name);
        if (!m.output_path.empty()) unit_file_name = m.unit_file_name;
    }
    if (smartlink_object_list) smartlink_object_list->clear();
}

void TAssembler::generate_object() {
    abstract_error();
}

void TAssembler::begin_stream() {
    abstract_error();
}

void TAssembler::stream_items(TAsmList& /*procedures*/, tai* /*stop*/, bool /*free_written*/) {
    abstract_error();
}

void TAssembler::finish_stream() {
    abstract_error();
}

void TAssembler::next_smartlink_name(TCutPlace place) {
    ++piece_count;
    if (piece_count > max_smartlink_pieces) emit_message(msgid::asmw_f_toomanyassemblerfiles);
    std::string stem;
    switch (place) {
    case cut_normal: stem = piece_prefix + std::to_string(group_count) + "s"; break;
    case cut_begin:
        ++group_count;
        stem = piece_prefix + std::to_string(group_count) + "h";
        break;
    case cut_end: stem = piece_prefix + std::to_string(group_count) + "t"; break;
    }
    const std::string piece = stem + std::to_string(piece_count);
    asm_file_name = output_path + normalize_file_name(piece + target_info.asm_ext);
    obj_file_name = output_path + normalize_file_name(piece + target_info.obj_ext);
    if (smartlink_object_list) smartlink_object_list->insert(obj_file_name);
    piece_objects.push_back(obj_file_name);
}

// ---------------------------------------------------------------------------------------------
// TExternalAssembler: construction

TExternalAssembler::TExternalAssembler(bool smart) : TAssembler(smart) {
    if (smart_link) {
        output_path = smartlink_piece_dir(asm_file_name);
        if (path_is_directory(output_path, false)) {
            delete_files_with_extension(output_path, target_info.obj_ext);
            delete_files_with_extension(output_path, target_info.asm_ext);
        } else {
            std::string dir = output_path;
            if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
            // A directory that cannot be made shows up when its first piece is created.
            host::create_directory(host_file_name(dir));
        }
    }
    buffer_fill = 0;
    take_line_end();
}

TExternalAssembler::~TExternalAssembler() {
    if (out_file != nullptr) std::fclose(out_file);
    out_file = nullptr;
    if (streaming_) discard_stream();
}

void TExternalAssembler::write_tree(TAsmList* /*list*/) {}

void TExternalAssembler::write_asm_list() {}

void TExternalAssembler::write_module_head() {}

void TExternalAssembler::write_procedure_items(TAsmList& /*procedures*/, tai* /*stop*/,
                                               bool /*free_written*/) {}

void TExternalAssembler::write_module_rest() {}

void TExternalAssembler::generate_object() {
    if (!smart_link) use_run_file_names();
    open_asm_file(cut_normal);
    write_asm_list();
    close_asm_file();
    if (!io_failed) {
        run_assembler();
    } else if (!final_asm_name.empty()) {
        host::delete_file(host_file_name(asm_file_name));
    }
}

// ---------------------------------------------------------------------------------------------
// TExternalAssembler: streaming

void TExternalAssembler::begin_stream() {
    streaming_ = true;
    deferring_ = true;
    if (!smart_link) use_run_file_names();
    open_asm_file(cut_normal);
    write_module_head();
}

void TExternalAssembler::stream_items(TAsmList& procedures, tai* stop, bool free_written) {
    // Until an item carries a position, the writer of the whole module would see the one the
    // module's end leaves; the caller restores its own afterwards.
    if (item_pos) current_filepos = *item_pos;
    write_procedure_items(procedures, stop, free_written);
}

void TExternalAssembler::finish_stream() {
    deferring_ = false;
    replay_deferred();
    // What came after the last routine: wrappers, stubs, the module's own code.
    if (current_asmdata != nullptr)
        write_procedure_items(*current_asmdata->asm_lists[al_procedures], nullptr, false);
    write_module_rest();
    close_asm_file();
    streaming_ = false;
    if (smart_link && smartlink_object_list) {
        // Another module compiled meanwhile may have used the list: it gets this one's pieces.
        smartlink_object_list->clear();
        for (const std::string& object : piece_objects)
            smartlink_object_list->insert(object);
    }
    if (!io_failed) {
        run_assembler();
    } else if (!final_asm_name.empty()) {
        host::delete_file(host_file_name(asm_file_name));
    }
}

void TExternalAssembler::assemble_piece() {
    if (!deferring_) {
        run_assembler();
        return;
    }
    deferred_.push_back({true, asm_file_name, obj_file_name, piece_count, item_pos});
}

void TExternalAssembler::report_cant_create() {
    if (!deferring_) {
        emit_message1(msgid::exec_e_cantcreateassembler, asm_file_name);
        return;
    }
    deferred_.push_back({false, asm_file_name, {}, 0, item_pos});
}

void TExternalAssembler::replay_deferred() {
    const tfileposinfo entry_pos = current_filepos;
    for (const tdeferred& d : deferred_) {
        current_filepos = d.pos.value_or(entry_pos);
        if (!d.assemble) {
            emit_message1(msgid::exec_e_cantcreateassembler, d.asm_name);
            continue;
        }
        const std::string open_asm = asm_file_name;
        const std::string open_obj = obj_file_name;
        const int32_t open_count = piece_count;
        asm_file_name = d.asm_name;
        obj_file_name = d.obj_name;
        piece_count = d.piece;
        run_assembler();
        asm_file_name = open_asm;
        obj_file_name = open_obj;
        piece_count = open_count;
    }
    deferred_.clear();
    current_filepos = item_pos.value_or(entry_pos);
}

void TExternalAssembler::discard_stream() {
    streaming_ = false;
    host::delete_file(host_file_name(asm_file_name));
    if (!smart_link) return;
    for (const tdeferred& d : deferred_)
        if (d.assemble) host::delete_file(host_file_name(d.asm_name));
    std::string dir = output_path;
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    host::remove_directory(host_file_name(dir));
}

void TExternalAssembler::use_run_file_names() {
    if (global_switch(cs_asm_extern) || global_switch(cs_link_on_target)) return;
    final_asm_name = asm_file_name;
    final_obj_name = obj_file_name;
    asm_file_name = run_file_name(asm_file_name);
    obj_file_name = run_file_name(obj_file_name);
}

void TExternalAssembler::take_final_asm_name() {
    if (final_asm_name.empty()) return;
    if (!host::rename_file(host_file_name(asm_file_name), host_file_name(final_asm_name)))
        emit_message1(msgid::exec_e_cantcreateassembler, final_asm_name);
    asm_file_name = final_asm_name;
    obj_file_name = final_obj_name;
    final_asm_name.clear();
    final_obj_name.clear();
}

void TExternalAssembler::finish_run_files(bool assembled) {
    if (final_obj_name.empty()) return;
    const std::string object = host_file_name(obj_file_name);
    if (assembled && !host::rename_file(object, host_file_name(final_obj_name))) {
        emit_message1(msgid::exec_e_cantcreateassembler, final_obj_name);
        assembled = false;
    }
    if (!assembled) host::delete_file(object);
    // A kept file, or the one the assembler refused, stays under its own name to be read.
    if (!assembled || global_switch(cs_asm_leave)) take_final_asm_name();
}

// ---------------------------------------------------------------------------------------------
// Text output

void TExternalAssembler::append_to_buffer(std::string_view s) {
    std::memcpy(out_buffer.get() + buffer_fill, s.data(), s.size());
    buffer_fill += static_cast<int32_t>(s.size());
    written_size += static_cast<int32_t>(s.size());
}

void TExternalAssembler::open_asm_file(TCutPlace place) {
    if (smart_link) next_smartlink_name(place);
    if (out_file != nullptr) std::fclose(out_file);
    out_file = std::fopen(host_file_name(asm_file_name).c_str(), "wb");
    if (out_file == nullptr) {
        io_failed = true;
        report_cant_create();
    } else {
        // The text is buffered here already; a second buffer would only split the writes.
        std::setvbuf(out_file, nullptr, _IONBF, 0);
    }
    buffer_fill = 0;
    written_size = 0;
    piece_start_size = 0;
    take_line_end();
}

void TExternalAssembler::write_text(std::string_view s) {
    // A text longer than the buffer cannot go in at once.
    if (s.size() >= static_cast<size_t>(buffer_size)) {
        write_pchar(s);
        return;
    }
    if (static_cast<int32_t>(s.size()) + buffer_fill >= buffer_size) flush_buffer();
    append_to_buffer(s);
}

namespace {

/// The line end of the host, or of the target with `cs_link_on_target`; at most two characters.
std::string_view line_end_text() {
    std::string_view end =
        global_switch(cs_link_on_target) ? target_info.newline : source_info.newline;
    // A record without a line end (no host set up yet) must not put a NUL into the text.
    if (end.empty()) end = "\n";
    return end.substr(0, 2);
}

} // namespace

void TExternalAssembler::take_line_end() {
    const std::string_view end = line_end_text();
    line_end_ = {end[0], end.size() > 1 ? end[1] : '\0'};
    line_end_size_ = static_cast<uint8_t>(end.size());
}

void TExternalAssembler::write_line(std::string_view s) {
    // Neither the text nor the line end would flush: both go in at once.
    if (s.size() + static_cast<size_t>(buffer_fill) + 2 < static_cast<size_t>(buffer_size)) {
        char* at = out_buffer.get() + buffer_fill;
        std::memcpy(at, s.data(), s.size());
        end_text_at(put_line_end(at + s.size()));
        return;
    }
    write_text(s);
    write_line_end();
}

void TExternalAssembler::write_decimal(int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    write_text(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void TExternalAssembler::write_pchar(std::string_view p) {
    while (!p.empty()) {
        const std::string_view chunk = p.substr(0, static_cast<size_t>(buffer_size));
        if (static_cast<int32_t>(chunk.size()) + buffer_fill > buffer_size - 1) flush_buffer();
        append_to_buffer(chunk);
        p.remove_prefix(chunk.size());
    }
}

void TExternalAssembler::write_line_end() {
    if (buffer_fill >= buffer_size - 2) flush_buffer();
    end_text_at(put_line_end(out_buffer.get() + buffer_fill));
}

void TExternalAssembler::flush_buffer() {
    if (buffer_fill <= 0) return;
    const size_t n = static_cast<size_t>(buffer_fill);
    buffer_fill = 0;
    if (out_file != nullptr && std::fwrite(out_buffer.get(), 1, n, out_file) == n) return;
    // A file that could not be created was reported already; a failed write is reported once,
    // so a truncated file never passes as written.
    if (out_file != nullptr && !io_failed) report_cant_create();
    io_failed = true;
}

void TExternalAssembler::clear_buffer() {
    buffer_fill = 0;
}

void TExternalAssembler::close_asm_file() {
    flush_buffer();
    if (out_file == nullptr) return;
    const bool closed = std::fclose(out_file) == 0;
    out_file = nullptr;
    if (!closed && !io_failed) {
        io_failed = true;
        report_cant_create();
    }
    // The file carries the time stamp of the module's previous compiled-unit file. It is set
    // after closing, because the close writes what the C library still holds and that would
    // move the time again.
    if (unit_file_name.empty()) return;
    const int32_t unit_time = host::file_time(host_file_name(unit_file_name));
    if (unit_time != -1) host::set_file_time(host_file_name(asm_file_name), unit_time);
}

// ---------------------------------------------------------------------------------------------
// Running

std::string TExternalAssembler::find_assembler() {
    if (global_switch(cs_link_on_target))
        return binutils_prefix + with_exe_ext(target_asm.program, target_info.exe_ext);
    const std::string name =
        binutils_prefix + with_exe_ext(target_asm.program, source_info.exe_ext);
    if (last_assembler_id != target_asm.id) {
        last_assembler_id = target_asm.id;
        const bool found = search_tool(name, last_assembler_path);
        if (!found && !global_switch(cs_asm_extern)) {
            emit_message1(msgid::exec_e_assemblernotfoundswitching, last_assembler_path);
            current_settings.global_switches.include(cs_asm_extern);
        }
        if (found) emit_message1(msgid::exec_t_usingassembler, last_assembler_path);
    }
    return last_assembler_path;
}

std::string TExternalAssembler::make_command_line() {
    std::string asm_name = asm_file_name;
    std::string obj_name = obj_file_name;
    if (global_switch(cs_link_on_target)) {
        asm_name = script_file_name(asm_name);
        obj_name = script_file_name(obj_name);
    }
    // The line goes into the assemble-and-link script: each name in that shell's quoting, so a
    // name never becomes shell syntax there.
    return make_command({}, target_asm.command, command_values(asm_name, obj_name))
        .script_options(asm_script.get());
}

std::vector<std::string> TExternalAssembler::make_command_args() {
    std::vector<std::string> args =
        make_command({}, target_asm.command,
                     command_values(host_file_name(asm_file_name), host_file_name(obj_file_name)))
            .argv();
    args.erase(args.begin());
    return args;
}

bool TExternalAssembler::call_assembler(const std::string& program, const std::string& command_line,
                                        const std::vector<std::string>& args) {
    if (global_switch(cs_asm_extern)) {
        // Without a script the command would be lost; the caller counts that as a failure.
        if (!asm_script) return false;
        // The arguments stay whole: a command cut at a length limit would be another command.
        asm_script->add_assemble_command(program, command_line, module_name);
        return true;
    }
    flush_message_output();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const int code = host::run_program(program, argv);
    if (code == -1) {
        emit_message1(msgid::exec_e_cantcalltheassembler, std::to_string(host::last_start_error()));
        current_settings.global_switches.include(cs_asm_extern);
        return false;
    }
    if (code != 0) {
        emit_message1(msgid::exec_e_errorwhileassembling, std::to_string(code));
        return false;
    }
    return true;
}

void TExternalAssembler::remove_asm_file() {
    if (global_switch(cs_asm_leave)) return;
    if (global_switch(cs_asm_extern)) {
        if (asm_script) asm_script->add_delete_file(asm_file_name);
        return;
    }
    host::delete_file(host_file_name(asm_file_name));
}

bool TExternalAssembler::run_assembler() {
    // There is no piping of the text into the assembler: with the pipe switch the file written
    // as usual is assembled as usual, so the module still gets its object.
    if (!global_switch(cs_asm_extern)) {
        if (!smart_link)
            emit_message1(msgid::exec_i_assembling, module_name);
        else if (piece_count <= 1)
            emit_message1(msgid::exec_i_assemblingwithsmartlinking, module_name);
    }
    const std::string program = find_assembler();
    // The script assembles the file later under the name its link names.
    if (global_switch(cs_asm_extern)) take_final_asm_name();
    const std::string command_line = make_command_line();
    const std::vector<std::string> args = make_command_args();
    const int32_t errors_before = error_count();
    const bool assembled = call_assembler(program, command_line, args);
    finish_run_files(assembled);
    if (assembled) {
        remove_asm_file();
        return true;
    }
    // 9007 and 9008 have counted this failure already.
    if (error_count() == errors_before) count_error();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Registry and entry points

void register_assembler(const tasminfo& r, TAssemblerClass cls) {
    register_assembler_info(r);
    assembler_class_registry[r.id] = cls;
}

bool smart_linking_by_pieces() {
    return current_settings.module_switches.contains(cs_create_smart) &&
           !use_sections_per_function();
}

namespace {

/// Kinds whose text depends on the items after them: merged constants and register markers,
/// a symbol's type, a smart-link cut with the sections and comments it takes along.
constexpr tset<taitype, taitype_count> looking_ahead = {ait_const,     ait_regalloc, ait_symbol,
                                                        ait_cutobject, ait_section,  ait_comment};

/// The first of the items at the list's end that may still read items to come; nil when none.
tai* first_held_back(TAsmList& list) {
    tai* stop = nullptr;
    for (auto* p = static_cast<tai*>(list.last());
         p != nullptr && p != list.first() && looking_ahead.contains(p->typ);
         p = static_cast<tai*>(p->previous))
        stop = p;
    return stop;
}

/// The module's text can be written routine by routine and come out as a writer of the whole
/// module makes it.
bool module_may_stream() {
    if (current_module == nullptr || error_count() != 0) return false;
    // The debug writers and the line information add to the lists before the routines and go
    // back over the code at the module's end.
    if (current_settings.module_switches.contains(cs_debuginfo) ||
        current_settings.global_switches.contains(cs_use_lineinfo))
        return false;
    // The listing reads the source files, which the scanner still holds.
    if (current_settings.global_switches.contains(cs_asm_source)) return false;
    // Windows CE puts its exception prologue in front of everything at the module's end.
    return target_info.system != system_arm_wince;
}

/// Creates and opens the module's streaming assemblers: the module's own, then the pieces'.
bool start_module_streams(TAsmData& data) {
    if (!module_may_stream()) return false;
    std::vector<bool> smart_flags{false};
    if (smart_linking_by_pieces()) smart_flags.push_back(true);
    for (const bool smart : smart_flags) {
        const TAssemblerClass cls = assembler_class_registry[target_asm.id];
        if (cls == nullptr) return false;
        std::unique_ptr<TAssembler> a = cls(smart);
        if (!a->can_stream()) return false;
        data.streams.push_back(std::move(a));
    }
    for (const auto& a : data.streams)
        a->begin_stream();
    return true;
}

} // namespace

void stream_module_routines() {
    if (current_asmdata == nullptr || current_asmdata->stream_refused) return;
    TAsmData& data = *current_asmdata;
    // After an error the module gets no object; the unfinished streams delete their files.
    if (error_count() != 0) return;
    if (data.streams.empty() && !start_module_streams(data)) {
        data.streams.clear();
        data.stream_refused = true;
        return;
    }
    TAsmList& procedures = *data.asm_lists[al_procedures];
    tai* stop = first_held_back(procedures);
    const tfileposinfo saved_pos = current_filepos;
    // The last stream frees each item right after writing it, while it is still in the cache.
    for (size_t i = 0; i < data.streams.size(); ++i)
        data.streams[i]->stream_items(procedures, stop, i + 1 == data.streams.size());
    current_filepos = saved_pos;
    // The list keeps its block-start marker and the held-back items.
    procedures.delete_between(procedures.first(), stop);
}

bool module_streamed() {
    return current_asmdata != nullptr && !current_asmdata->streams.empty();
}

std::unique_ptr<TAssembler> create_module_assembler(bool smart) {
    const TAssemblerClass cls = assembler_class_registry[target_asm.id];
    if (cls == nullptr) {
        emit_message(msgid::asmw_f_selectedassembleroutput);
        return nullptr; // only reached when a message file made 8001 non-fatal
    }
    return cls(smart);
}

void assemble_module(bool smart) {
    if (current_asmdata != nullptr)
        if (std::unique_ptr<TAssembler> streamed = current_asmdata->take_stream(smart)) {
            streamed->finish_stream();
            return;
        }
    if (std::unique_ptr<TAssembler> a = create_module_assembler(smart)) a->generate_object();
}

void assemble_existing_file() {
    TExternalAssembler a(false);
    a.run_assembler();
}

std::string smartlink_piece_dir(const std::string& asm_name) {
    return normalize_path(change_file_ext(run_file_name(asm_name), target_info.smart_ext), true);
}

void assembler_init() {
    last_assembler_id = 255;
    last_assembler_path.clear();
}

void assembler_done() {}

} // namespace kqc
