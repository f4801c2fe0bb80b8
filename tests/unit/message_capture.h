// The one message capture of the unit tests: while it is started, the comment hook keeps every
// line the diagnostics give it (text, level, the line as the default hook would write it, and
// the position current then) instead of writing it, and the hooks come back when it stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"

namespace kqc::unittest {

/// One line the comment hook received.
struct shown_line {
    uint32_t level;
    std::string text;
    /// The line as the default hook would write it at that moment (file, position, prefix).
    std::string formatted;
    /// The verbosity let the default hook write it.
    bool visible;
    /// `current_filepos` when it came.
    int32_t line;
    int32_t column;
};

/// The texts of the captured lines, in order.
inline std::vector<std::string> shown;
/// The same lines with everything the hook knew about them.
inline std::vector<shown_line> shown_lines;
/// Called after each captured line (a test that reacts to a message); nil for none.
inline void (*on_shown_line)(const shown_line&) = nullptr;

/// Empties both `shown` and `shown_lines`.
inline void clear_shown() {
    shown.clear();
    shown_lines.clear();
}

/// The comment hook of the capture: keeps the line and lets the compilation go on.
inline bool capture_comment_hook(uint32_t level, const std::string& text) {
    const bool visible =
        (level & level_visibility_mask & ~static_cast<uint32_t>(status.verbosity)) == 0;
    shown.push_back(text);
    shown_lines.push_back({level, text, format_message_line(level, text), visible,
                           current_filepos.line, current_filepos.column});
    if (on_shown_line) on_shown_line(shown_lines.back());
    return false;
}

/// Captures message lines between `start` and `stop`; owned by the fixture that uses it.
class MessageCapture {
  public:
    /// Saves every hook, installs the capturing comment hook and empties the capture.
    void start() {
        saved_ = compiler_hooks;
        compiler_hooks.comment_hook = capture_comment_hook;
        on_shown_line = nullptr;
        clear_shown();
    }
    /// Puts back the hooks `start` saved.
    void stop() {
        compiler_hooks = saved_;
        on_shown_line = nullptr;
    }

  private:
    TCompilerHooks saved_{};
};

/// Some shown text contains `part`.
inline bool was_shown(const std::string& part) {
    for (const std::string& s : shown)
        if (s.find(part) != std::string::npos) return true;
    return false;
}

/// Some shown text is `text`.
inline bool was_shown_exactly(const std::string& text) {
    for (const std::string& s : shown)
        if (s == text) return true;
    return false;
}

/// How many shown texts contain `part` (a message reported once, not twice).
inline int times_shown(const std::string& part) {
    int n = 0;
    for (const std::string& s : shown)
        if (s.find(part) != std::string::npos) ++n;
    return n;
}

/// Each of `parts` is contained in a shown text, in this order (later texts for later parts).
/// The first part missing from the rest, or "" when all were seen in order.
inline std::string first_missing_in_order(const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        while (at < shown.size() && shown[at].find(part) == std::string::npos)
            ++at;
        if (at == shown.size()) return part;
        ++at;
    }
    return {};
}

} // namespace kqc::unittest
