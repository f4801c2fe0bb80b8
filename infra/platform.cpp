// POSIX implementation of the host services.
#include "infra/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <fenv.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Wraps POSIX and glibc calls behind plain functions for files, processes, time, floating-point
// control, heap and stack. The run functions all go through spawn_and_wait, which records its
// start error in a variable that the next start overwrites, so last_start_error must be read
// before another program is run. File times pass through local_time_of and pack_date_time, so they
// are local time in two-second steps. The parameter functions read a copy of argv that
// set_program_arguments has to store first. Stack bounds are cached per thread, while the
// arguments, start error and fixed clock are shared by the whole process without locking.
extern char** environ;

namespace kqc::host {

namespace {

// Element 0 is the program name. Empty until set_program_arguments runs, a state its readers check
// for.
std::vector<std::string> g_args;
// Holds errno of a failed open or pipe, or else the return value of posix_spawnp, which is 0 on
// success.
int g_last_start_error = 0;

// struct tm counts years from 1900 and months from 0, hence the two corrections. The millisecond
// stays 0 because time_t holds whole seconds.
LocalTime local_time_of(time_t t) {
    struct tm tmv;
    localtime_r(&t, &tmv);
    LocalTime lt;
    lt.year = tmv.tm_year + 1900;
    lt.month = tmv.tm_mon + 1;
    lt.day = tmv.tm_mday;
    lt.hour = tmv.tm_hour;
    lt.minute = tmv.tm_min;
    lt.second = tmv.tm_sec;
    return lt;
}

int32_t pack_time_t(time_t t) {
    return pack_date_time(local_time_of(t));
}

uint32_t attributes_of(const std::string& name, const struct stat& st) {
    uint32_t attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= fa_directory;
    else
        attr |= fa_archive;
    // Both conditions must hold: a file of mode 0444 is not marked while access still grants
    // writing, as it does for root, nor is a 0644 file that belongs to another user.
    if (access(name.c_str(), W_OK) != 0 && (st.st_mode & S_IWUSR) == 0) attr |= fa_readonly;
    const char* base = strrchr(name.c_str(), '/');
    base = base ? base + 1 : name.c_str();
    // Only the last path component counts, so "/a/.b/c" is not hidden but "/a/.b" is; the
    // directory entries "." and ".." are excepted.
    if (base[0] == '.' && strcmp(base, ".") != 0 && strcmp(base, "..") != 0) attr |= fa_hidden;
    return attr;
}

} // namespace

// Entries are appended, so what the caller already has in the vector stays. An empty name means
// the current directory.
bool list_directory(const std::string& dir, std::vector<DirEntry>& out) {
    std::string d = dir.empty() ? std::string(".") : dir;
    DIR* h = opendir(d.c_str());
    if (!h) return false;
    std::string prefix = d;
    if (prefix.back() != '/') prefix += '/';
    while (struct dirent* e = readdir(h)) {
        DirEntry entry;
        entry.name = e->d_name;
        struct stat st;
        std::string full = prefix + entry.name;
        if (stat(full.c_str(), &st) == 0) {
            entry.attr = attributes_of(full, st);
            entry.time = pack_time_t(st.st_mtime);
            entry.size = static_cast<int64_t>(st.st_size);
        } else {
            // stat follows symbolic links, so a dangling link ends up here. It is still listed,
            // with time -1 and size 0 from the defaults of DirEntry.
            entry.attr = fa_archive;
        }
        out.push_back(std::move(entry));
    }
    closedir(h);
    return true;
}

int32_t file_time(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return pack_time_t(st.st_mtime);
}

bool file_attributes(const std::string& path, uint32_t& attr) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    attr = attributes_of(path, st);
    return true;
}

// Anything but a directory counts, devices and FIFOs included; is_regular_file is the stricter
// test.
bool file_exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directory_exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool delete_file(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool rename_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The umask reduces the mode. The parent must exist, and a directory that is already there gives
// false.
bool create_directory(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

bool remove_directory(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

std::string current_directory() {
    std::vector<char> buf(PATH_MAX);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // Only a buffer that is too small is worth another try; other errors, such as a current
        // directory that was removed, give the relative name ".".
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

// Works on the text alone: the path need not exist and symbolic links are not resolved. With the
// current directory "/work", "src/../lib/" becomes "/work/src/../lib/", the parts work and lib
// remain, and the result is "/work/lib/".
std::string expand_file_name(const std::string& path) {
    std::string full = (!path.empty() && path[0] == '/') ? path : current_directory() + "/" + path;
    // Remembered here because the split drops empty parts and with them the final separator.
    bool trailing = full.size() > 1 && full.back() == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes full.size() so that a path ending in '/' yields one last empty part; i
    // then moves past the end and the loop stops.
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../x" gives "/x".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const auto& p : parts)
        result += "/" + p;
    if (result.empty()) result = "/";
    if (trailing && result.back() != '/') result += '/';
    return result;
}

std::vector<std::string> environment_block() {
    std::vector<std::string> out;
    // environ itself can be null, for instance after clearenv.
    for (char** e = environ; e && *e; ++e)
        out.emplace_back(*e);
    return out;
}

// A variable set to the empty string gives true; on false, value is left unchanged.
bool get_env(const std::string& name, std::string& value) {
    const char* v = getenv(name.c_str());
    if (!v) return false;
    value = v;
    return true;
}

void set_program_arguments(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
}

int param_count() {
    return g_args.empty() ? 0 : static_cast<int>(g_args.size()) - 1;
}

std::string param_str(int index) {
    // program_path does not call back into param_str, so this fallback cannot recurse.
    if (index == 0) return g_args.empty() ? program_path() : g_args[0];
    if (index < 0 || index >= static_cast<int>(g_args.size())) return std::string();
    return g_args[static_cast<size_t>(index)];
}

std::string program_path() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    if (n > 0) return std::string(buf.data(), static_cast<size_t>(n));
    return g_args.empty() ? std::string() : g_args[0];
}

namespace {

// The monotonic clock keeps a deadline valid when the system time is changed during a run.
int64_t monotonic_milliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// Milliseconds from now until `deadline` (a `monotonic_milliseconds` value), at least 0.
int64_t milliseconds_left(int64_t deadline) {
    const int64_t left = deadline - monotonic_milliseconds();
    return left > 0 ? left : 0;
}

// Spawns the program and waits; with `output` its standard output and error go through a pipe
// into that string. With a time limit (seconds above 0) a program still running at the limit is
// killed.
int spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                   std::string* output, int time_limit_seconds = 0,
                   const std::string* input_path = nullptr) {
    std::vector<char*> argv;
    // argv takes writable pointers into these strings, so the copy must be complete before the
    // pointers are collected and must not change until the start.
    std::vector<std::string> storage = args;
    if (storage.empty()) storage.push_back(path);
    for (auto& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int input_fd = -1;
    if (input_path != nullptr) {
        // Opened here, not by the child, so that a missing file is a failed start.
        input_fd = open(input_path->c_str(), O_RDONLY | O_CLOEXEC);
        if (input_fd < 0) {
            g_last_start_error = errno;
            return -1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 0 does not inherit close-on-exec, so the child keeps it while
    // the original closes at exec.
    if (input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    int read_fd = -1;
    int write_fd = -1;
    if (output != nullptr) {
        int fds[2];
        if (pipe(fds) != 0) {
            g_last_start_error = errno;
            posix_spawn_file_actions_destroy(&actions);
            if (input_fd >= 0) close(input_fd);
            return -1;
        }
        read_fd = fds[0];
        // The child performs these actions in the order they are added: the write end must be
        // duplicated onto 1 and 2 before it is closed.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        write_fd = fds[1];
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (time_limit_seconds > 0) {
        // A process group of its own, so that the time limit stops everything it started.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid the group id, which kill(-pid) below relies on.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid;
    // posix_spawnp searches PATH only for names without '/', which is what callers that pass a
    // bare tool name expect; callers that found the tool themselves pass its full path.
    int rc = posix_spawnp(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent has to give up its write end, or the read loop would never see end of file.
    if (write_fd >= 0) close(write_fd);
    if (input_fd >= 0) close(input_fd);
    // posix_spawnp returns the error number instead of setting errno; a 0 also clears the error of
    // an earlier start.
    g_last_start_error = rc;
    if (rc != 0) {
        if (read_fd >= 0) close(read_fd);
        return -1;
    }
    const bool limited = time_limit_seconds > 0;
    // Counted from after the start: a limit of 5 seconds at clock value 12000 gives 17000.
    const int64_t deadline =
        limited ? monotonic_milliseconds() + int64_t{time_limit_seconds} * 1000 : 0;
    bool killed = false;
    auto kill_at_deadline = [&] {
        if (!killed && limited && milliseconds_left(deadline) == 0) {
            // The whole group: a child the program started could keep the output pipe open.
            kill(-pid, SIGKILL);
            killed = true;
        }
    };
    if (read_fd >= 0) {
        char buf[4096];
        for (;;) {
            // Once the program is killed the poll is skipped, and plain reads collect what is left
            // in the pipe until it closes.
            if (limited && !killed) {
                // Wait for output no longer than the time left, then stop the program.
                struct pollfd pfd {
                    read_fd, POLLIN, 0
                };
                const int ready = poll(&pfd, 1, static_cast<int>(milliseconds_left(deadline)));
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0) {
                    // If poll woke slightly early, some time is still left; nothing is killed then
                    // and the loop polls again for the rest.
                    kill_at_deadline();
                    continue;
                }
            }
            ssize_t n = read(read_fd, buf, sizeof buf);
            if (n > 0) {
                output->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        close(read_fd);
    }
    int status = 0;
    for (;;) {
        // A limited wait polls, so that a program that closed its output can still be stopped.
        const pid_t done = waitpid(pid, &status, limited && !killed ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        // Only WNOHANG gives 0, meaning the program still runs. After the kill the next waitpid
        // blocks and reaps the child, so no zombie stays.
        if (done == 0) {
            kill_at_deadline();
            if (!killed) {
                struct timespec pause {
                    0, 10 * 1000 * 1000
                };
                nanosleep(&pause, nullptr);
            }
        }
    }
    // Tested before the status, otherwise the SIGKILL would be reported as 128 + 9 = 137.
    if (killed) return exit_code_time_limit;
    // posix_spawn reports a failed exec as exit code 127 of the child.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int32_t process_id() {
    return static_cast<int32_t>(getpid());
}

int last_start_error() {
    return g_last_start_error;
}

int run_program(const std::string& path, const std::vector<std::string>& args) {
    return spawn_and_wait(path, args, nullptr);
}

int run_program_capture(const std::string& path, const std::vector<std::string>& args,
                        std::string& output) {
    // spawn_and_wait only appends, so old text has to go first; a failed start therefore leaves
    // output empty.
    output.clear();
    return spawn_and_wait(path, args, &output);
}

int run_program_capture(const std::string& path, const std::vector<std::string>& args,
                        std::string& output, int time_limit_seconds) {
    output.clear();
    return spawn_and_wait(path, args, &output, time_limit_seconds);
}

int run_program_capture_input(const std::string& path, const std::vector<std::string>& args,
                              const std::string& input_path, std::string& output) {
    output.clear();
    // The 0 means no time limit.
    return spawn_and_wait(path, args, &output, 0, &input_path);
}

namespace {
// Replaces the clock for local_time only; file times are still converted from the values the file
// system gives. It is a copy, so the caller's object need not outlive the call.
std::optional<LocalTime> fixed_local_time;
} // namespace

void set_fixed_local_time(const LocalTime* t) {
    if (t)
        fixed_local_time = *t;
    else
        fixed_local_time.reset();
}

LocalTime local_time() {
    if (fixed_local_time) return *fixed_local_time;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    LocalTime lt = local_time_of(tv.tv_sec);
    lt.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return lt;
}

// Example: 2024-03-15 10:30:45 packs the fields 44, 3, 15, 10, 30 and 22 into 0x586F53D6, which
// unpacks with second 44, since odd seconds are rounded down.
int32_t pack_date_time(const LocalTime& t) {
    // Earlier years count as 1980, and seven bits reach up to 2107. From 2044 on the year sets bit
    // 31, so the signed result is negative.
    uint32_t year = t.year < 1980 ? 0u : static_cast<uint32_t>(t.year - 1980);
    uint32_t v = ((year & 0x7F) << 25) | ((static_cast<uint32_t>(t.month) & 0x0F) << 21) |
                 ((static_cast<uint32_t>(t.day) & 0x1F) << 16) |
                 ((static_cast<uint32_t>(t.hour) & 0x1F) << 11) |
                 ((static_cast<uint32_t>(t.minute) & 0x3F) << 5) |
                 ((static_cast<uint32_t>(t.second) / 2) & 0x1F);
    return static_cast<int32_t>(v);
}

bool set_file_time(const std::string& path, int32_t packed) {
    LocalTime lt = unpack_date_time(packed);
    struct tm tmv {};
    tmv.tm_year = lt.year - 1900;
    tmv.tm_mon = lt.month - 1;
    tmv.tm_mday = lt.day;
    tmv.tm_hour = lt.hour;
    tmv.tm_min = lt.minute;
    tmv.tm_sec = lt.second;
    // Lets mktime work out whether daylight saving applies, since the packed value does not record
    // it.
    tmv.tm_isdst = -1;
    time_t t = mktime(&tmv);
    if (t == static_cast<time_t>(-1)) return false;
    struct timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    // Access time and modification time are both set to the same moment.
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Fields are not validated: a packed 0 gives 1980 with month 0 and day 0.
LocalTime unpack_date_time(int32_t packed) {
    uint32_t v = static_cast<uint32_t>(packed);
    LocalTime t;
    t.year = static_cast<int>((v >> 25) & 0x7F) + 1980;
    t.month = static_cast<int>((v >> 21) & 0x0F);
    t.day = static_cast<int>((v >> 16) & 0x1F);
    t.hour = static_cast<int>((v >> 11) & 0x1F);
    t.minute = static_cast<int>((v >> 5) & 0x3F);
    t.second = static_cast<int>(v & 0x1F) * 2;
    return t;
}

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) == 1;
}

void heap_status(uint64_t& in_use, uint64_t& obtained) {
    struct mallinfo2 info = mallinfo2();
    // hblkhd counts blocks mapped directly with mmap, which neither uordblks nor arena includes,
    // so it is added to both sums.
    in_use = info.uordblks + info.hblkhd;
    obtained = info.arena + info.hblkhd;
}

uint16_t get_fpu_control_word() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
#else
    return 0x3F;
#endif
}

void set_fpu_control_word(uint16_t cw) {
#if defined(__x86_64__) || defined(__i386__)
    // A pending exception that the new word unmasks would otherwise fire at a following x87
    // instruction.
    __asm__ volatile("fnclex");
    __asm__ volatile("fldcw %0" : : "m"(cw));
    // Scalar double arithmetic runs on SSE here: give it the same masks (MXCSR bits 7-12).
    uint32_t mxcsr;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~0x3Fu; // clear pending flags
    // Both registers keep the six masks in the same order, so a shift by 7 suffices: mask bits
    // 0x3F become 0x1F80. Precision and rounding bits of cw are not carried over.
    mxcsr = (mxcsr & ~(0x3Fu << 7)) | ((cw & 0x3Fu) << 7);
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#else
    (void)cw;
#endif
}

void tune_heap_for_one_worker() {
#ifdef __GLIBC__
    // The limit affects arenas yet to be created, so this belongs before other threads start
    // allocating.
    mallopt(M_ARENA_MAX, 1);
    // Each growth of the heap asks for 64 MiB beyond the immediate need.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

namespace {

// Carries the call and its result through the single pointer a thread function receives. It lives
// in the frame of run_with_stack, which stays valid because that function joins the thread.
struct StackJob {
    int (*body)(void*);
    void* data;
    int result;
};

void* run_stack_job(void* arg) {
    auto* job = static_cast<StackJob*>(arg);
    job->result = job->body(job->data);
    return nullptr;
}

/// The lowest usable address of this thread's stack, looked up once per thread.
thread_local uintptr_t stack_low = 0;
thread_local uintptr_t stack_high = 0;
thread_local bool stack_low_known = false;

} // namespace

int run_with_stack(std::size_t bytes, int (*body)(void*), void* data) {
    StackJob job{body, data, 0};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return body(data);
    pthread_t thread;
    // A size the system rejects skips the creation, so body runs exactly once, either on the new
    // thread or on the caller's below.
    const bool made = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                      pthread_create(&thread, &attr, run_stack_job, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!made) return body(data);
    // The result may be read only after the join.
    pthread_join(thread, nullptr);
    return job.result;
}

bool stack_bounds(uintptr_t& low, uintptr_t& high) {
    if (!stack_low_known) {
        // Set before the lookup so that a failed one is not repeated; the bounds then stay 0 and
        // later calls return false too.
        stack_low_known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                // pthread_attr_getstack gives the lowest address and the size, so the upper bound
                // is their sum.
                stack_low = reinterpret_cast<uintptr_t>(addr);
                stack_high = stack_low + size;
            }
            pthread_attr_destroy(&attr);
        }
    }
    low = stack_low;
    high = stack_high;
    return stack_low != 0;
}

std::size_t stack_room_left() {
    uintptr_t low = 0, high = 0;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The largest value keeps a caller's test for too little room from triggering when the bounds
    // are unknown.
    if (!stack_bounds(low, high)) return SIZE_MAX;
    // The stack grows downward, so the room is the distance to its low end: a frame at 0x9000 over
    // a low bound of 0x7000 leaves 0x2000 bytes. The comparison prevents unsigned wrap-around.
    return here > low ? here - low : 0;
}

} // namespace kqc::host
