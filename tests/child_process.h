// Test support for the runners that start the compiler: one child process started from an
// argument vector in a directory, its standard streams redirected to files, killed with its
// children when it outlives its time limit.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kqc::test {

struct child_result {
    /// The exit code, or 128 + the signal that ended the child.
    int code = 0;
    bool timed_out = false;
    /// False when the process could not be started at all.
    bool started = true;
};

/// A clean environment for the compiler: only what a shell and the sanitizers need.
inline std::vector<std::string> test_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("PATH=", 0) == 0 || v.rfind("HOME=", 0) == 0 || v.rfind("ASAN_", 0) == 0 ||
            v.rfind("UBSAN_", 0) == 0 || v.rfind("LSAN_", 0) == 0)
            env.push_back(v);
    }
    return env;
}

/// Runs `args` (args[0] is the program) with `env` in `dir`: standard input from `stdin_file`,
/// standard error into `out_file`, standard output there too unless `stdout_file` names
/// another file. A child still running after `timeout_seconds` is killed with its group.
inline child_result run_child(const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& dir,
                              const std::string& stdin_file, const std::string& out_file,
                              const std::string& stdout_file, int timeout_seconds) {
    std::vector<std::string> arg_copy = args, env_copy = env;
    std::vector<char*> argvp, envp;
    for (auto& a : arg_copy)
        argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto& e : env_copy)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    child_result result;
    const pid_t pid = fork();
    if (pid < 0) {
        result.started = false;
        return result;
    }
    if (pid == 0) {
        // A group of its own, so that a run past its time limit is killed with its children.
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open(stdin_file.c_str(), O_RDONLY);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int std_out = stdout_file.empty() ? out : open(stdout_file.c_str(), O_WRONLY);
        if (in < 0 || out < 0 || std_out < 0) _exit(126);
        dup2(in, 0);
        dup2(std_out, 1);
        dup2(out, 2);
        execve(argvp[0], argvp.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            result.started = false;
            return result;
        }
        if (!result.timed_out && std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace kqc::test
