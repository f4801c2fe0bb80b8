// The fixed pages of the option reader: the logo, the help pages, the information page and the
// quick-information line. Their texts come from the message table (11023 logo, 11024
// information page, 11025 help text); the `TOption` members that print them live in optinfo.cpp.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace kqc {

/// `text` followed by blanks up to `width` characters (unchanged when not shorter).
std::string pad_with_blanks(const std::string& text, std::size_t width);
/// Appends `item` to the quick-information line, one blank after what is already there.
void append_quick_info(std::string& line, const std::string& item);

/// True when a help line is shown on this system: first filter character '*' or 'A' (ARM),
/// second '*' or 'g' (debug information).
bool help_line_shown(const std::string& line);

/// The usage line and the help text (the logo is the caller's), then the option stop. The
/// pause after each screenful reads its answer from `answers` ("q" in either case stops);
/// without a stream there is no pause.
[[noreturn]] void write_help_pages(std::istream* answers);

/// The answer to the quick-information letters `letters` (D, SO, SP, TO, TP, V, W, '_'), one
/// item per letter group. False on a letter it does not know; `line` then holds what was read.
bool quick_info_line(const std::string& letters, std::string& line);

} // namespace kqc
