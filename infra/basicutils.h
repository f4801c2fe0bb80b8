// Basic string, case, number, alignment and memory helpers shared by the whole compiler, and the
// internal-error hook that works before the diagnostics are started.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "infra/enumset.h"

namespace kqc {

/// Short strings hold at most 255 characters; longer results are cut.
constexpr std::size_t shortstring_max = 255;

/// The one place where a text is cut to a maximum length (255, 127, 20 characters, ...).
inline std::string cut_string(const std::string& s, std::size_t max_len = shortstring_max) {
    return s.size() <= max_len ? s : s.substr(0, max_len);
}

/// A set of byte characters (member c is the character with code c).
using tcharset = tset<unsigned char, 256>;

// ---------------------------------------------------------------------------------------------
// Internal errors

/// Receives an internal-error number; never returns (it raises or ends the run).
using tinternalerrorproc = void (*)(int32_t number);

/// Where low layers report internal errors. Starts as `default_internal_error`; the diagnostics
/// replace it once they are running.
extern tinternalerrorproc internal_error_hook;

/// Writes "Internal error <number>" to standard output and ends the run with run-time error 255.
[[noreturn]] void default_internal_error(int32_t number);

/// Unit start: installs `default_internal_error` as the hook and builds the case tables.
void basic_helpers_init();

// ---------------------------------------------------------------------------------------------
// Case

/// Byte-indexed case maps: only 'a'..'z' and 'A'..'Z' change; nothing above 127 does.
extern std::array<unsigned char, 256> upper_case_table;
extern std::array<unsigned char, 256> lower_case_table;

/// Fills both case tables.
void build_case_tables();

std::string upper_string(const std::string& s);
std::string lower_string(const std::string& s);
void upper_in_place(std::string& s);

/// 'A'..'Z' to lower case, and the eight-bit letters of the old DOS code page to their
/// lower-case forms (128->135, 142->132, 143->134, 144->130, 153->148, 154->129, 165->164,
/// 226->231, 228->229, 232->227).
char lower_char(char c);

/// Negative, zero or positive: bytes (unsigned) over the shorter length, then the lengths.
int compare_strings(const std::string& a, const std::string& b);
/// As `compare_strings` on upper-cased copies.
int compare_strings_ignore_case(const std::string& a, const std::string& b);

// ---------------------------------------------------------------------------------------------
// Numbers and text

/// Decimal text with '.' between groups of three digits (1234567 -> "1.234.567", -1234 ->
/// "-1.234").
std::string thousands_string(int64_t n);
std::string longint_to_string(int32_t v);
std::string int64_to_string(int64_t v);
std::string qword_to_string(uint64_t v);
/// Decimal text with '+' in front of values >= 0 ("+0").
std::string signed_int64_string(int64_t v);
/// The run time's default text of a real: a blank or '-', one digit, '.', 14 digits, 'E', the
/// exponent's sign and at least three exponent digits (" 1.00000000000000E+000").
std::string float_to_string(double x);

/// Decimal text (an optional sign, then digits, nothing else) that fits a signed 32-bit value.
bool try_string_to_longint(const std::string& s, int32_t& value);
/// True when s is a signed 32-bit decimal number with nothing left over.
bool is_number(const std::string& s);

std::string space_string(int32_t n);
/// s followed by blanks up to `width` characters (unchanged when not shorter).
std::string pad_right(const std::string& s, int32_t width);
/// s without leading and trailing blanks and tabs.
std::string trim_blanks(const std::string& s);
/// s without leading blanks and tabs, but its last character is always kept.
std::string trim_leading_blanks(const std::string& s);

/// Takes the next token from s: a quoted token ('...' or "...", a doubled quote stands for one,
/// the quotes are dropped, and a separator that follows it after blanks is removed too), or the
/// text before the first separator (the separator is removed too), or the rest of s. s is
/// trimmed first; the rest is left untrimmed.
std::string get_next_token(std::string& s, char separator);

/// When s starts with a single quote and has its closing quote: s becomes the text between them
/// with doubled quotes reduced, and the result is true. Otherwise s is unchanged and false.
bool unquote_string(std::string& s);

/// s in double quotes (inner double quotes escaped with a backslash) when it holds a blank, a
/// double quote, a character of 128 or above, or one of !#$%&'()*@^`{}~; else s unchanged.
std::string quote_if_needed(const std::string& s);
/// `quote_if_needed` for a text of any length.
std::string quote_if_needed_ansi(const std::string& s);

/// Assembler string escaping: LF -> "\n" and CR -> "\r" when in `set`, other members of `set`
/// get a backslash in front.
std::string escape_string_chars(const std::string& s, const tcharset& set);
/// Members of `set` become a backslash and three octal digits.
std::string escape_string_octal(const std::string& s, const tcharset& set);

/// Replaces `find` by `replacement` in s (letter case ignored), restarting each search at the
/// start; stops when nothing is found or the find text turns up where the last replacement went.
void replace_ignore_case(std::string& s, const std::string& find, const std::string& replacement);
/// As `replace_ignore_case` on a text of any length; each search looks at its first 255
/// characters only.
void replace_ignore_case_ansi(std::string& s, const std::string& find,
                              const std::string& replacement);
/// As `replace_ignore_case`, with exact comparison.
void replace_case_sensitive(std::string& s, const std::string& find,
                            const std::string& replacement);

/// File-pattern match: '?' matches one character (and a '?' in the name matches any pattern
/// character), '*' skips name characters without backtracking or takes the rest at the end.
bool wildcard_match(const std::string& pattern, const std::string& name);

// ---------------------------------------------------------------------------------------------
// Alignment and sizes

/// v when a < 2; else v rounded away from zero to a multiple of a.
int64_t align_value(int64_t v, int64_t a);
/// 1, 2, 4, 8, 16 for sizes up to 1, 2, 4, 8, 16; 32 above.
int32_t size_to_alignment(int64_t size);
/// value raised to `min` / lowered to `max`; a bound of 0 or less is no bound.
int32_t clamp_alignment(int32_t value, int32_t min, int32_t max);
/// True when, at the first d = 2, 4, 8 ... <= limit where a mod d and b mod d differ, a's
/// remainder is the smaller.
bool is_better_aligned(int64_t a, int64_t b, uint32_t limit);
/// Bytes to access for a bit-packed element of n bits (1, 2 or 4).
int32_t bitpacked_access_size(int64_t n);
/// True when v (as a 64-bit pattern) is 2^i; `exponent` is set to i only then.
bool is_power_of_two(int64_t v, int32_t& exponent);
/// The smallest power of two >= v for 1 <= v < 2^62, with its exponent; else 0 and -1.
int64_t next_power_of_two(int64_t v, int32_t& exponent);

/// '0' .. '9' (whatever the locale).
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Byte order and extremes

uint16_t swap_bytes16(uint16_t v);
uint32_t swap_bytes32(uint32_t v);
int64_t swap_bytes64(int64_t v);
uint64_t swap_bytes64_unsigned(uint64_t v);

int32_t min_longint(int32_t a, int32_t b);
int32_t max_longint(int32_t a, int32_t b);
int64_t min_int64(int64_t a, int64_t b);
int64_t max_int64(int64_t a, int64_t b);

// ---------------------------------------------------------------------------------------------
// Memory blocks and heap strings. Every block here comes from std::malloc, so any of them can be
// given back with `free_mem_and_nil`.

/// A heap short string: a length byte followed by the characters (exactly length + 1 bytes).
unsigned char* new_string(const std::string& s);
/// The text of a heap short string ("" for nil).
std::string heap_string_text(const unsigned char* p);
/// Frees a heap short string when not nil and sets the pointer to nil.
void free_string(unsigned char*& p);
/// Frees any block of this unit when not nil and sets the pointer to nil.
template <typename T> void free_mem_and_nil(T*& p) {
    std::free(const_cast<void*>(static_cast<const void*>(p)));
    p = nullptr;
}

/// A zero-terminated heap copy of s (length + 1 bytes).
char* new_pchar_from_string(const std::string& s);
/// Turns the zero-terminated text in `buffer` into a short string in place (length byte first;
/// at most 255 characters are kept).
void pchar_to_string_in_place(unsigned char* buffer);
/// Turns the short string in `buffer` into a zero-terminated text in place.
void string_to_pchar_in_place(unsigned char* buffer);

/// -1, 0 or 1: unsigned bytes over the shorter length, then the longer block is the greater.
int compare_byte_blocks(const void* p, const void* q, int32_t length_p, int32_t length_q);
/// A new block of length_p + length_q + 1 bytes: p's bytes, q's bytes and a zero byte.
uint8_t* concat_byte_blocks(const void* p, const void* q, int32_t length_p, int32_t length_q);

// ---------------------------------------------------------------------------------------------
// Outside text

/// `s` as a message line may show it: each control character (below 32, 127, and the C1 range
/// 128-159) and each byte that is no part of a valid UTF-8 sequence becomes '#' and its decimal
/// code, so that a file name cannot start a line of its own or a terminal command; valid UTF-8
/// stays as it is.
std::string displayable_text(const std::string& s);

/// How a whole-file read with a size bound ended.
enum tbounded_read : uint8_t {
    bounded_read_ok,
    bounded_read_unopenable, ///< not opened, or not readable (a directory)
    bounded_read_too_large,  ///< more bytes than the bound (a device that never ends, say)
};
constexpr unsigned tbounded_read_count = 3;
static_assert(bounded_read_too_large + 1 == tbounded_read_count);

/// Reads the host file `name` whole into `content`, reading no more than `limit` + 1 bytes:
/// pipes and ordinary files up to the bound are read, anything longer is refused.
tbounded_read read_file_bounded(const std::string& name, std::size_t limit, std::string& content);

// ---------------------------------------------------------------------------------------------
// Short-string compression (characters below 128; codes 128..255 name dictionary entries)

std::string compress_string(const std::string& s);
std::string decompress_string(const std::string& s);

} // namespace kqc
