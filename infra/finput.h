// The scanner's view of source text: input files read through one 32 KB buffer with a line
// index, suspended while other units compile; the per-module numbering of input files; and the
// module base with every file name derived from the main source name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "infra/cclasses.h"

namespace kqc {

/// Size of the buffer through which a source file is read.
constexpr int32_t input_buffer_size = 0x8000;
/// Bytes a source file may hold; beyond that (a device that never ends) it is not read on.
constexpr int32_t max_source_file_size = 64 << 20;
/// Entries added to a line index at a time.
constexpr int32_t line_index_step = 512;

// ---------------------------------------------------------------------------------------------
// Input files

/// A source file or an in-memory macro text. The byte after the valid data of the buffer is
/// always 0, so the scanner tests for the buffer's end only at a 0 byte.
class tinputfile {
  public:
    /// Splits `file_name` into path (up to and including the last '/', '\' or ':') and name; the
    /// file stays closed.
    explicit tinputfile(const std::string& file_name);
    virtual ~tinputfile();
    tinputfile(const tinputfile&) = delete;
    tinputfile& operator=(const tinputfile&) = delete;

    /// Opens the file (closing it first when open) with a fresh, empty buffer. False, with
    /// nothing changed, when it cannot be opened.
    bool open();
    /// Reads the next block after the current one; a macro text only reaches its end. A block
    /// that would start beyond `max_source_file_size` ends the file with `too_large` set.
    void fill_buffer();
    /// Moves an open file to `position`; the buffer becomes empty there.
    void seek_buffer(int32_t position);
    /// The file offset the next `resume` reads from.
    void set_buffer_start(int32_t position);
    /// Closes the file and frees the buffer.
    void close();
    /// Closes the host file of an open file, keeping its buffer start, so that deep unit
    /// nesting holds no host file per level.
    void suspend();
    /// Reopens a suspended file and fills the buffer from its buffer start; a macro text moves
    /// its unread part to the front. False when the file cannot be opened again.
    bool resume();
    /// The buffer becomes a copy of `text` (length bytes) and a 0 byte; end of file at once.
    void use_macro_text(const char* text, int32_t length);
    /// Stores where `line` starts; lines below 1 are ignored. The index grows by 512 entries.
    void record_line_start(int32_t line, int32_t position);
    /// The text of `line` for display: up to CR, LF or 255 characters; empty for a line the
    /// index does not hold.
    std::string line_text(int32_t line);
    /// The file's time through the file-time hook, read on first use.
    int32_t file_time();
    /// Entries allocated in the line index.
    int32_t line_starts_capacity() const { return static_cast<int32_t>(line_starts.size()); }

    std::string path;
    std::string name;
    tinputfile* next = nullptr; ///< next file of the scanner's include stack
    bool is_macro = false;
    bool end_of_file = false;
    /// The file holds more than `max_source_file_size` bytes; reading stopped there.
    bool too_large = false;
    /// Include files this text lies inside, counted however they ended (0: a main file).
    int32_t include_level = 0;
    /// Macro expansions this text lies inside (0: a disk file).
    int32_t macro_level = 0;
    bool closed = true;
    std::unique_ptr<char[]> buffer;
    int32_t buffer_start = 0; ///< file offset of the buffer's first byte
    int32_t buffer_size = 0;  ///< valid bytes in the buffer
    int32_t max_buffer_size = input_buffer_size;
    // Kept by the scanner while it reads another file (an include or another unit).
    char* saved_input_pointer = nullptr;
    int32_t saved_last_line_pos = 0;
    int32_t saved_line_no = 0;
    /// File positions indexed by line number; entry 0 is not used. A negative entry p stands
    /// for the position -p + 1.
    std::vector<int32_t> line_starts;
    int32_t file_index = 0; ///< given by the input-file manager; 0 until added
    tinputfile* manager_next = nullptr;
    int32_t cached_file_time = -1;

  protected:
    virtual bool open_file(const std::string& full_name);
    virtual bool seek_file(int32_t position);
    virtual int32_t read_file(char* buf, int32_t count);
    virtual bool at_end_of_file();
    virtual bool close_file();
    virtual void read_file_time();

  private:
    void allocate_buffer();
};

/// An input file read from the host.
class tdosinputfile : public tinputfile {
  public:
    using tinputfile::tinputfile;
    ~tdosinputfile() override;

  protected:
    /// Opens read-only when `file_exists_traced` (without the cache) finds the file.
    bool open_file(const std::string& full_name) override;
    bool seek_file(int32_t position) override;
    int32_t read_file(char* buf, int32_t count) override;
    bool at_end_of_file() override;
    bool close_file() override;
    void read_file_time() override;

  private:
    std::FILE* file_ = nullptr;
};

/// The host file time of `name` through the file-time hook; -1 when absent.
int32_t get_file_time(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Input-file manager

/// Numbers the input files of one module from 1, so that positions name their file by index.
class tinputfilemanager {
  public:
    tinputfilemanager() = default;
    /// Frees every file added.
    ~tinputfilemanager();
    tinputfilemanager(const tinputfilemanager&) = delete;
    tinputfilemanager& operator=(const tinputfilemanager&) = delete;

    /// Takes `file` over and gives it the next index. A macro text is not added (and stays
    /// with the caller).
    void add_file(tinputfile* file);
    /// The file of that index; nullptr when absent.
    tinputfile* file_by_index(int32_t index);
    /// The file's name / path; empty when absent.
    std::string name_by_index(int32_t index);
    std::string path_by_index(int32_t index);
    /// Renumbers every file to last index - index + 1.
    void invert_indexes();

    tinputfile* files = nullptr; ///< newest first, linked through manager_next
    int32_t last_index = 0;
    int32_t cached_index = 0;
    tinputfile* cached_file = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Module base

/// Where a module is in its life (the later loader moves it along these states).
enum tmodulestate : uint8_t {
    ms_unknown,
    ms_registered,
    ms_load,
    ms_compile,
    ms_second_load,
    ms_second_compile,
    ms_compiled,
};
constexpr unsigned tmodulestate_count = 7;
static_assert(ms_compiled + 1 == tmodulestate_count);

/// The LIBPREFIX and LIBSUFFIX texts of the source directives; applied to the library file
/// names of the main module. None until a directive gives one.
extern std::optional<std::string> output_prefix;
extern std::optional<std::string> output_suffix;

/// The module's names, state, source files and the file names derived from its main source.
/// Names are empty while not set.
class tmodulebase : public TLinkedListItem {
  public:
    /// Module name := upper case of `name`, real module name := `name`, state ms_registered,
    /// unit index := the next value of the module counter (the first module gets 1).
    explicit tmodulebase(const std::string& name);
    ~tmodulebase() override;
    tmodulebase(const tmodulebase&) = delete;
    tmodulebase& operator=(const tmodulebase&) = delete;

    /// Derives every output file name from `file_name`; with `apply_output_options` the -FU,
    /// -FE, -o, LIBPREFIX and LIBSUFFIX settings take part.
    void set_file_names(const std::string& file_name, bool apply_output_options);

    uint16_t unit_index;
    tmodulestate state = ms_registered;
    std::unique_ptr<tinputfilemanager> source_files;
    bool output_options_applied = false;
    std::string main_source;
    std::string path;
    std::string output_path;
    std::string module_name; ///< upper case
    std::string real_module_name;
    std::string object_file_name;
    std::string assembler_file_name;
    std::string unit_file_name; ///< the compiled-unit (KQU) file
    std::string import_library_file_name;
    std::string static_library_file_name;
    std::string shared_library_file_name;
    std::string map_file_name;
    std::string executable_file_name;
    std::string source_name; ///< set by the module class
};

/// The unit index the last created module received (0 before the first).
extern uint16_t module_counter;

} // namespace kqc
