// Program entry, exit handling and the compile driver: the unit start-up, one compilation run
// with its banner and statistics lines, and the start-up and shut-down of every subsystem in
// their fixed order.
#pragma once

#include <cstdint>
#include <string>

namespace kqc {

class TSearchPathList;

/// The base group (target registry, directory cache, globals, diagnostics, keyword index,
/// symbol tables) is started and not yet shut down.
extern bool compiler_started;
/// The whole start-up sequence, options and the later subsystems included, has completed.
extern bool compiler_fully_started;

/// The program body: starts every unit, masks the host's floating-point exceptions and runs
/// one compilation of the process parameters. Returns the process exit code: 0, 1, 3, or the
/// number of a run-time error (after the exit handler's lines).
int main_program(int argc, char** argv);

/// Every unit's start-up, folder by folder (each folder's `<folder>_units_init` lists its units
/// in order), the folders in the order they depend on each other; the debug-information writers
/// last.
void init_units();
/// The units' finalisations, in reverse start-up order.
void final_units();

/// The exit handler's report of run-time error `code` on standard output: the text of a known
/// code (100, 101, 202, 203) or the run time's own "Runtime error <code>" line, and the line
/// "Compilation aborted <compiling_file_name>:<line>".
void program_exit_handler(int code);

/// Frames from `stack_check_floor` up to `stack_check_top` are on the stack last checked and
/// leave enough room on it. The two start out empty, so the first check on a thread, and the
/// first after a change of thread, works them out.
extern std::uintptr_t stack_check_floor;
extern std::uintptr_t stack_check_top;
/// Works the bounds out for the running thread; the run-time error 202 when the stack is used up.
void check_stack_room_slow();

/// Ends the compilation with the stack-overflow run-time error when the stack is nearly used
/// up; the recursive passes call it so that a too deep tree is reported, not a crash. Called on
/// every level of every tree walk: two compares with plain globals.
inline void check_stack_room() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < stack_check_floor || here > stack_check_top) check_stack_room_slow();
}

/// One whole compilation run of `command` (empty: the process parameters). Result: 1 when
/// errors were counted, else 0. Exceptions other than the compiler's aborts propagate.
int run_compilation(const std::string& command);
/// Starts every subsystem and processes all options (a started compiler is shut down first).
void startup_compiler(const std::string& command);
/// Stops what `startup_compiler` started, in the fixed order; diagnostics stay up.
void shutdown_compiler();

/// The local time of day in seconds.
double wall_clock_seconds();
/// Seconds from `start` to `stop`, two times of day; a run that passed midnight stays positive.
double elapsed_seconds(double start, double stop);
/// The seconds text of the statistics line: whole seconds, '.', one tenth digit (2.37 -> "2.3").
std::string seconds_text(double elapsed);

/// Reports each directory of `list`, first to last, with message `nr` (its $1).
void show_search_path(int32_t nr, const TSearchPathList& list);

} // namespace kqc
