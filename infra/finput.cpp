// Source input files with their line index, the per-module input-file manager and the module
// base that derives every output file name from the main source name.
#include "infra/finput.h"

#include <algorithm>
#include <cstring>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/systems.h"

namespace kqc {

// Reads source text block by block into a 0-terminated buffer, numbers a module's input files and
// works out its output file names. The base class keeps the buffer and position bookkeeping and
// reaches the host through virtual calls, which the disk subclass implements with stdio. A file is
// opened, filled repeatedly and may be suspended and resumed in between; buffer_start and
// buffer_size carry the position across these calls. Macro text shares the buffer but has no host
// file, so several steps test is_macro first.
std::optional<std::string> output_prefix;
std::optional<std::string> output_suffix;
uint16_t module_counter = 0;

// ---------------------------------------------------------------------------------------------
// tinputfile

tinputfile::tinputfile(const std::string& file_name)
    : path(extract_file_path(file_name)), name(extract_file_name(file_name)) {}

// The host file is closed by the subclass that opened it (a base destructor cannot reach the
// subclass's close operation).
tinputfile::~tinputfile() = default;

// Filling, closing, suspending and resuming a macro text reach none of these host operations, so a
// plain tinputfile can hold one; a class that reads real files has to override all six.
bool tinputfile::open_file(const std::string&) {
    abstract_error();
}
bool tinputfile::seek_file(int32_t) {
    abstract_error();
}
int32_t tinputfile::read_file(char*, int32_t) {
    abstract_error();
}
bool tinputfile::at_end_of_file() {
    abstract_error();
}
bool tinputfile::close_file() {
    abstract_error();
}
void tinputfile::read_file_time() {
    abstract_error();
}

// The array comes zeroed, so a freshly opened file has its 0 sentinel at buffer[0] before the
// first fill. The earlier buffer is freed, which invalidates pointers into it.
void tinputfile::allocate_buffer() {
    buffer = std::make_unique<char[]>(static_cast<std::size_t>(max_buffer_size));
}

bool tinputfile::open() {
    if (!closed) close();
    if (!open_file(path + name)) return false;
    end_of_file = false;
    too_large = false;
    closed = false;
    allocate_buffer();
    buffer_start = 0;
    buffer_size = 0;
    return true;
}

// The previous block's size is added to buffer_start before reading, so the host position must
// already stand at that sum. With the default 32,768-byte buffer a full block holds 32,767 bytes,
// and the second one starts at offset 32,767.
void tinputfile::fill_buffer() {
    if (is_macro) {
        end_of_file = true;
        return;
    }
    if (closed) return;
    buffer_start += buffer_size;
    if (buffer_start >= max_source_file_size) {
        // Before the 32-bit file offsets could overflow; the reader reports it.
        too_large = true;
        buffer_size = 0;
        buffer[0] = 0;
        end_of_file = true;
        return;
    }
    // One byte stays free for the 0 sentinel.
    buffer_size = read_file(buffer.get(), max_buffer_size - 1);
    buffer[buffer_size] = 0;
    // This can become true while the buffer still holds unread text, so a reader has to use up the
    // buffer before it stops.
    end_of_file = at_end_of_file();
}

void tinputfile::seek_buffer(int32_t position) {
    if (closed) return;
    seek_file(position);
    buffer_start = position;
    // An empty buffer makes the next fill_buffer start exactly at `position`; a leftover size
    // would be added to it.
    buffer_size = 0;
    buffer[0] = 0;
}

void tinputfile::set_buffer_start(int32_t position) {
    buffer_start = position;
}

void tinputfile::close() {
    if (is_macro) {
        buffer.reset();
        closed = true;
        return;
    }
    if (!closed) close_file();
    closed = true;
    buffer.reset();
    buffer_start = 0;
}

// Unlike close, this leaves buffer_start alone, and resume continues from there.
void tinputfile::suspend() {
    if (closed || is_macro) return;
    close_file();
    buffer.reset();
    closed = true;
}

bool tinputfile::resume() {
    if (is_macro) {
        // For a macro text buffer_start counts the characters already consumed. With size 10 and
        // start 4, seven bytes move (six characters and the 0), leaving size 6 and start 0.
        if (buffer_start > 0 && buffer) {
            // The unread text and its terminating 0 move to the front.
            const int32_t from = std::min(buffer_start, buffer_size);
            std::memmove(buffer.get(), buffer.get() + from,
                         static_cast<std::size_t>(buffer_size - from + 1));
            buffer_size -= from;
            buffer_start = 0;
        }
        return true;
    }
    // Reopening a file that is still open would leak its host file.
    suspend();
    if (!open_file(path + name)) return false;
    closed = false;
    allocate_buffer();
    seek_file(buffer_start);
    // Cleared before filling, because suspend leaves the old size behind and fill_buffer would add
    // it to the offset just sought.
    buffer_size = 0;
    fill_buffer();
    return true;
}

// `closed` is true because no host file stands behind the text; is_macro tells the other methods
// that the buffer is valid all the same.
void tinputfile::use_macro_text(const char* text, int32_t length) {
    max_buffer_size = length + 1;
    allocate_buffer();
    if (length > 0) std::memcpy(buffer.get(), text, static_cast<std::size_t>(length));
    buffer[length] = 0;
    buffer_start = 0;
    buffer_size = length;
    is_macro = true;
    end_of_file = true;
    closed = true;
}

void tinputfile::record_line_start(int32_t line, int32_t position) {
    if (line < 1) return;
    while (line >= line_starts_capacity())
        line_starts.resize(line_starts.size() + line_index_step, 0);
    line_starts[static_cast<std::size_t>(line)] = position;
}

// Works through the same buffer as normal reading, so a call can move buffer_start and replace the
// contents; pointers into the buffer must not be kept across it.
std::string tinputfile::line_text(int32_t line) {
    if (line < 0 || line >= line_starts_capacity()) return "";
    int32_t p = line_starts[static_cast<std::size_t>(line)];
    // An entry of -120 stands for position 121.
    if (p < 0) p = -p + 1;
    if (closed && !is_macro && !open()) return "";
    if (p < buffer_start || p > buffer_start + buffer_size) {
        seek_buffer(p);
        fill_buffer();
    }
    // A macro text cannot be repositioned: a line outside its buffer has no text.
    if (!buffer || p < buffer_start || p > buffer_start + buffer_size) return "";
    std::string text;
    int32_t pos = p - buffer_start;
    while (text.size() < shortstring_max) {
        // A line can cross a block boundary; after the refill its next byte is at index 0.
        if (pos >= buffer_size) {
            if (end_of_file) break;
            fill_buffer();
            pos = 0;
            if (buffer_size == 0) break;
            continue;
        }
        const char c = buffer[pos];
        if (c == '\r' || c == '\n' || c == 0) break;
        text += c;
        ++pos;
    }
    return text;
}

int32_t tinputfile::file_time() {
    // -1 doubles as the mark for "not read yet", so a file whose time came back as -1 is looked up
    // again on the next call.
    if (cached_file_time == -1) read_file_time();
    return cached_file_time;
}

// ---------------------------------------------------------------------------------------------
// tdosinputfile

tdosinputfile::~tdosinputfile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool tdosinputfile::open_file(const std::string& full_name) {
    if (file_ != nullptr) close_file();
    if (!file_exists_traced(full_name, false)) return false;
    const std::string host_name = host_file_name(full_name);
    // A FIFO or device would block the scanner on a writer that may never come, and cannot be
    // read again from a position as suspended units and messages need.
    if (!host::is_regular_file(host_name)) return false;
    file_ = std::fopen(host_name.c_str(), "rb");
    return file_ != nullptr;
}

bool tdosinputfile::seek_file(int32_t position) {
    // fseek also clears the end-of-file mark that at_end_of_file may have left, so reading can go
    // on from an earlier position.
    return file_ != nullptr && std::fseek(file_, position, SEEK_SET) == 0;
}

int32_t tdosinputfile::read_file(char* buf, int32_t count) {
    if (file_ == nullptr || count <= 0) return 0;
    return static_cast<int32_t>(std::fread(buf, 1, static_cast<std::size_t>(count), file_));
}

bool tdosinputfile::at_end_of_file() {
    if (file_ == nullptr) return true;
    // stdio notices the end only when a read goes past the last byte, so a file of exactly 32,767
    // bytes would look unfinished after its first block. One byte is read ahead and pushed back to
    // find out.
    const int c = std::getc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

bool tdosinputfile::close_file() {
    if (file_ == nullptr) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

void tdosinputfile::read_file_time() {
    cached_file_time = get_file_time(path + name);
}

int32_t get_file_time(const std::string& name) {
    // The hook receives the name as given, the host call the converted one.
    if (compiler_hooks.file_time_hook) return compiler_hooks.file_time_hook(name);
    return host::file_time(host_file_name(name));
}

// ---------------------------------------------------------------------------------------------
// tinputfilemanager

tinputfilemanager::~tinputfilemanager() {
    while (files != nullptr) {
        tinputfile* next = files->manager_next;
        delete files;
        files = next;
    }
}

// The file must be heap-allocated, since the destructor deletes it, and added only once: a second
// add would rewrite manager_next and break the list.
void tinputfilemanager::add_file(tinputfile* file) {
    if (file->is_macro) return;
    ++last_index;
    file->file_index = last_index;
    file->manager_next = files;
    files = file;
    cached_index = last_index;
    cached_file = file;
}

tinputfile* tinputfilemanager::file_by_index(int32_t index) {
    if (cached_file != nullptr && index == cached_index) return cached_file;
    for (tinputfile* f = files; f != nullptr; f = f->manager_next) {
        if (f->file_index == index) {
            cached_index = index;
            cached_file = f;
            return f;
        }
    }
    return nullptr;
}

std::string tinputfilemanager::name_by_index(int32_t index) {
    const tinputfile* f = file_by_index(index);
    return f ? f->name : std::string();
}

std::string tinputfilemanager::path_by_index(int32_t index) {
    const tinputfile* f = file_by_index(index);
    return f ? f->path : std::string();
}

// With three files the indexes 1, 2, 3 become 3, 2, 1. last_index stays, so files added later
// still get unused numbers.
void tinputfilemanager::invert_indexes() {
    for (tinputfile* f = files; f != nullptr; f = f->manager_next)
        f->file_index = last_index - f->file_index + 1;
    // The cached pair holds an old number and could return the wrong file.
    cached_index = 0;
    cached_file = nullptr;
}

// ---------------------------------------------------------------------------------------------
// tmodulebase

tmodulebase::tmodulebase(const std::string& name)
    : unit_index(++module_counter), source_files(std::make_unique<tinputfilemanager>()),
      module_name(upper_string(name)), real_module_name(name) {}

tmodulebase::~tmodulebase() = default;

// Directories and names are joined by plain concatenation, so the configured output paths must
// already end in a separator.
void tmodulebase::set_file_names(const std::string& file_name, bool apply_output_options) {
    main_source = file_name;
    output_options_applied = apply_output_options;

    const std::string p = normalize_path(extract_file_path(file_name), false);
    std::string n = normalize_file_name(change_file_ext(extract_file_name(file_name), ""));

    path = p;
    std::string d = p;
    if (apply_output_options) {
        if (!unit_output_path.empty())
            d = unit_output_path;
        else if (!exe_output_path.empty())
            d = exe_output_path;
    }
    output_path = d;

    // Formed before -o can replace n, so these three names keep the base name of the source.
    assembler_file_name = d + n + target_info.asm_ext;
    object_file_name = d + n + target_info.obj_ext;
    unit_file_name = d + n + target_info.unit_ext;

    std::string prefix = target_info.shared_lib_prefix;
    std::string suffix;
    std::string extension = target_info.shared_lib_ext;
    if (apply_output_options && compile_level == 1) {
        // The -o name stands for the base name here; its extension, if any, replaces the
        // library extension (so "-o foo.so" gives libfoo.so, not libfoo.so.so).
        if (!output_file_name.empty()) n = change_file_ext(output_file_name, "");
        // A prefix that is set but empty still replaces the target's default, which is why the
        // test is for presence and not for text.
        if (output_prefix) prefix = *output_prefix;
        if (output_suffix) suffix = *output_suffix;
        if (const std::string ext = extract_file_ext(output_file_name); !ext.empty())
            extension = ext;
    }

    import_library_file_name =
        d + target_info.static_c_lib_prefix + "imp" + n + target_info.static_lib_ext;
    static_library_file_name = d + target_info.static_lib_prefix + n + target_info.static_lib_ext;

    // The shared library, executable and map file ignore -FU: with only -FU given, object files go
    // to that directory while these stay beside the source.
    const std::string e = apply_output_options && !exe_output_path.empty() ? exe_output_path : path;
    shared_library_file_name = e + prefix + n + suffix + extension;
    // The -o name keeps its extension here: for a main module, tool.bin gives the executable
    // tool.bin but the map file tool.map, since n was stripped above.
    executable_file_name =
        !output_file_name.empty() ? e + output_file_name : e + n + target_info.exe_ext;
    map_file_name = e + n + ".map";
}

} // namespace kqc
