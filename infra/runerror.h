// Run-time errors of the compiler itself, as the exit handler reports them: an exception that
// carries the run-time error number and ends the process with it.
#pragma once

#include <exception>

namespace kqc {

/// A run-time error (100 read error, 101 write error, 202 stack overflow, 203 out of memory,
/// 211 abstract operation called, ...). Caught only by the program body.
class ERunError : public std::exception {
  public:
    explicit ERunError(int code) : code_(code) {}
    int code() const { return code_; }
    const char* what() const noexcept override { return "run-time error"; }

  private:
    int code_;
};

/// Raises run-time error `code`.
[[noreturn]] void run_error(int code);

/// An abstract operation that a subclass does not provide ends the program this way.
[[noreturn]] inline void abstract_error() {
    run_error(211);
}

} // namespace kqc
