// The host services the compiler needs: file system, processes, environment, clock and the
// floating-point control word. This is the only unit that talks to POSIX; everything else asks
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kqc::host {

// Attribute bits of a directory entry, in the classic DOS layout the compiler reasons with.
constexpr uint32_t fa_readonly = 0x01;
constexpr uint32_t fa_hidden = 0x02;
constexpr uint32_t fa_sysfile = 0x04;
constexpr uint32_t fa_volumeid = 0x08;
constexpr uint32_t fa_directory = 0x10;
constexpr uint32_t fa_archive = 0x20;

struct DirEntry {
    std::string name;
    uint32_t attr = 0;
    int32_t time = -1; ///< packed date-and-time value
    int64_t size = 0;
};

/// Lists every entry of a directory ("." and ".." included, as find-first/find-next would).
/// False when the directory cannot be read.
bool list_directory(const std::string& dir, std::vector<DirEntry>& out);

/// Packed date-and-time of a file's modification time; -1 when the file does not exist or is a
/// directory.
int32_t file_time(const std::string& path);
/// Sets a file's modification time from a packed date-and-time value (local time, as
/// `file_time` reads it); false when the file cannot be changed.
bool set_file_time(const std::string& path, int32_t packed);
/// Attribute bits of an existing path; false when it does not exist.
bool file_attributes(const std::string& path, uint32_t& attr);
bool file_exists(const std::string& path); ///< a regular (non-directory) file
/// The path is a regular file: not a directory, FIFO, socket or device, which a reader could
/// wait on without end or read differently each time.
bool is_regular_file(const std::string& path);
bool directory_exists(const std::string& path);
bool delete_file(const std::string& path);
/// Renames `from` to `to`, replacing a file `to` in one step (a reader sees the old file or the
/// new one, never a part).
bool rename_file(const std::string& from, const std::string& to);
bool create_directory(const std::string& path);
bool remove_directory(const std::string& path);
/// The current directory, without a trailing separator.
std::string current_directory();
/// Absolute form of a path relative to the current directory ("." and ".." folded).
std::string expand_file_name(const std::string& path);

/// The process environment as "NAME=value" entries, in the host's order.
std::vector<std::string> environment_block();
/// Value of an environment variable; false when it is not set. Case-sensitive, as the host is.
bool get_env(const std::string& name, std::string& value);

/// Remembers the process parameters so later code can ask for them.
void set_program_arguments(int argc, char** argv);
int param_count();                ///< number of parameters after the program name
std::string param_str(int index); ///< 0 is the program itself
/// The running process's id (for names that must not collide between parallel runs).
int32_t process_id();
/// Full path of the running program.
std::string program_path();

/// Starts a program from an argument vector (args[0] is passed as the program's name) and waits
/// for it. Returns its exit code, or -1 when it could not be started. A program ended by a
/// signal gives 128 + the signal number.
int run_program(const std::string& path, const std::vector<std::string>& args);
/// As `run_program`, and collects what the program writes to standard output and standard
/// error (interleaved as written) into `output`.
int run_program_capture(const std::string& path, const std::vector<std::string>& args,
                        std::string& output);
/// What `run_program_capture` with a time limit returns for a program it had to kill.
constexpr int exit_code_time_limit = -2;
/// As `run_program_capture`, but a program still running after `time_limit_seconds` is killed
/// and gives `exit_code_time_limit`; its output up to then stays in `output`.
int run_program_capture(const std::string& path, const std::vector<std::string>& args,
                        std::string& output, int time_limit_seconds);
/// As `run_program_capture`, with the file `input_path` as the program's standard input (what a
/// shell's "< file" does). A file that cannot be opened is a program that could not be started.
int run_program_capture_input(const std::string& path, const std::vector<std::string>& args,
                              const std::string& input_path, std::string& output);
/// The operating system's error code of the last program that could not be started by
/// `run_program` or `run_program_capture`; 0 when the last one started.
int last_start_error();

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime local_time();
/// Makes `local_time` answer `*t` from now on; nullptr goes back to the host's clock. Tests fix
/// the clock this way where a date ends up in a file.
void set_fixed_local_time(const LocalTime* t);

/// Packs a date and time the way file times are compared: bits 25-31 year-1980, 21-24 month,
/// 16-20 day, 11-15 hour, 5-10 minute, 0-4 seconds/2.
int32_t pack_date_time(const LocalTime& t);
LocalTime unpack_date_time(int32_t packed);

bool stdin_is_terminal();

/// Heap bytes the allocator has handed out and bytes it has obtained from the system.
void heap_status(uint64_t& in_use, uint64_t& obtained);

/// The host floating-point control word in the x87 layout: bits 0-5 are the exception masks.
uint16_t get_fpu_control_word();
/// Writes the control word (pending exception flags are cleared first) and mirrors the masks
/// into the SSE control register.
void set_fpu_control_word(uint16_t cw);

/// Sets the heap up for a program that allocates from one thread at a time: one arena shared by
/// every thread (a second thread's arena grows by many small `mprotect` calls), grown in large
/// steps and never trimmed (the compiler's heap use only grows within a run).
void tune_heap_for_one_worker();

/// Runs `body(data)` on a thread of its own with a stack of `bytes` and returns its result; when
/// no such thread can be made, runs it on the calling thread.
int run_with_stack(std::size_t bytes, int (*body)(void*), void* data);

/// Bytes left on the calling thread's stack below the current frame (a large value when the
/// bounds are unknown).
std::size_t stack_room_left();
/// The lowest usable address of the calling thread's stack and the address just above it;
/// false when they are not known.
bool stack_bounds(uintptr_t& low, uintptr_t& high);

} // namespace kqc::host
