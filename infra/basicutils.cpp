// Basic string, case, number, alignment and memory helpers, and the early internal-error hook.
#include "infra/basicutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "infra/runerror.h"

namespace kqc {

namespace {

using CaseTable = std::array<unsigned char, 256>;

// Starts from the identity, so bytes that are not one of the 26 ASCII letters map to themselves,
// then redirects the letters by their distance from `from`: in the upper-case table 'c' (99)
// becomes 99 - 97 + 65 = 67, 'C'.
constexpr CaseTable make_case_table(char from, char to) {
    CaseTable t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int c = from; c < from + 26; ++c)
        t[c] = static_cast<unsigned char>(c - from + to);
    return t;
}

// Plain `char` may be signed; without this conversion a byte from 128 up could become a negative
// table index or sort before the ASCII characters.
unsigned char uc(char c) {
    return static_cast<unsigned char>(c);
}

/// Appends to a short-string result, keeping at most 255 characters.
void append_cut(std::string& out, const std::string& piece) {
    // Also protects the subtraction below, which is unsigned and would wrap for a text already
    // over the limit. With 250 characters present, a piece of 10 contributes 5.
    if (out.size() >= shortstring_max) return;
    out.append(piece, 0, shortstring_max - out.size());
}

} // namespace

// Constant-initialised, so the hook and the tables are in place before any static constructor
// of another unit could need them; `basic_helpers_init` sets them again.
tinternalerrorproc internal_error_hook = default_internal_error;
CaseTable upper_case_table = make_case_table('a', 'A');
CaseTable lower_case_table = make_case_table('A', 'a');

void default_internal_error(int32_t number) {
    // `std::endl` flushes, so the number is written out before `run_error` takes over.
    std::cout << "Internal error " << number << std::endl;
    run_error(255);
}

void basic_helpers_init() {
    internal_error_hook = default_internal_error;
    build_case_tables();
}

void build_case_tables() {
    upper_case_table = make_case_table('a', 'A');
    lower_case_table = make_case_table('A', 'a');
}

// ---------------------------------------------------------------------------------------------
// Case

std::string upper_string(const std::string& s) {
    std::string r = s;
    upper_in_place(r);
    return r;
}

// Goes through the table and so changes ASCII letters only; `lower_char` maps some higher bytes as
// well.
std::string lower_string(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(lower_case_table[uc(c)]);
    return r;
}

void upper_in_place(std::string& s) {
    for (char& c : s)
        c = static_cast<char>(upper_case_table[uc(c)]);
}

char lower_char(char c) {
    unsigned char b = uc(c);
    if (b >= 'A' && b <= 'Z') return static_cast<char>(b - 'A' + 'a');
    // Ten byte values from 128 up have their own lower-case partner, for example 142 becomes 132.
    // Other bytes come back unchanged.
    switch (b) {
    case 128: b = 135; break;
    case 142: b = 132; break;
    case 143: b = 134; break;
    case 144: b = 130; break;
    case 153: b = 148; break;
    case 154: b = 129; break;
    case 165: b = 164; break;
    case 226: b = 231; break;
    case 228: b = 229; break;
    case 232: b = 227; break;
    default: break;
    }
    return static_cast<char>(b);
}

// Orders by unsigned byte value, so byte 200 follows 'z'. When one text is the beginning of the
// other, the shorter comes first: "ab" before "abc".
int compare_strings(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return uc(a[i]) < uc(b[i]) ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compare_strings_ignore_case(const std::string& a, const std::string& b) {
    // Folding to upper case affects the order of characters between the two letter ranges: '_'
    // (95) sorts after all letters, whereas it would precede lower-case ones.
    return compare_strings(upper_string(a), upper_string(b));
}

// ---------------------------------------------------------------------------------------------
// Numbers and text

std::string thousands_string(int64_t n) {
    std::string digits = int64_to_string(n);
    std::size_t first_digit = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    // Works from the right so that positions still to be visited do not shift: "1234567" becomes
    // "1234.567", then "1.234.567". The sign is not counted as a digit, so "-123" gets no dot.
    for (std::size_t i = digits.size(); i > first_digit + 3;) {
        i -= 3;
        digits.insert(i, 1, '.');
    }
    return digits;
}

std::string longint_to_string(int32_t v) {
    return std::to_string(v);
}
std::string int64_to_string(int64_t v) {
    return std::to_string(v);
}
std::string qword_to_string(uint64_t v) {
    return std::to_string(v);
}

std::string signed_int64_string(int64_t v) {
    // Zero counts as non-negative and becomes "+0".
    return v >= 0 ? "+" + int64_to_string(v) : int64_to_string(v);
}

std::string float_to_string(double x) {
    if (std::isnan(x)) return "Nan";
    if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", x);
    std::string s = buf;
    // C prints at least two exponent digits, the Pascal form at least three.
    std::size_t e = s.find('E');
    // Skips the 'E' and the exponent's sign, leaving the digits: for 1.5 these are "00", padded to
    // "000". An exponent of three digits stays as it is.
    std::string exponent = s.substr(e + 2);
    while (exponent.size() < 3)
        exponent.insert(0, 1, '0');
    s = s.substr(0, e + 2) + exponent;
    // A blank takes the place of the minus sign, so 1.5 gives " 1.50000000000000E+000". `signbit`
    // is used because negative zero already prints with a minus, which a comparison with 0 would
    // miss.
    return std::signbit(x) ? s : " " + s;
}

// Accepts one optional sign followed by decimal digits only; blanks, an empty text or a lone sign
// fail. `value` is written only on success.
bool try_string_to_longint(const std::string& s, int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Allows one more than the largest positive value, because -2147483648 has that magnitude;
        // the range test after the sign is applied rejects it when positive. Stopping at this
        // point also keeps the 64-bit sum from overflowing on long digit strings.
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool is_number(const std::string& s) {
    int32_t v;
    return try_string_to_longint(s, v);
}

std::string space_string(int32_t n) {
    // A negative count gives an empty string, and one above 255 gives 255 blanks.
    return std::string(static_cast<std::size_t>(std::clamp<int32_t>(n, 0, shortstring_max)), ' ');
}

std::string pad_right(const std::string& s, int32_t width) {
    std::string r = cut_string(s);
    int32_t w = std::min<int32_t>(width, shortstring_max);
    // Text longer than `width` is not shortened to it. The size is compared as a signed number, so
    // a negative width adds nothing instead of turning into a huge unsigned one.
    if (static_cast<int32_t>(r.size()) < w) r.append(static_cast<std::size_t>(w) - r.size(), ' ');
    return r;
}

namespace {
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

std::string trim_blanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string trim_leading_blanks(const std::string& s) {
    std::size_t b = 0;
    // Stops before the last character, which is kept even when blank: three blanks become one.
    while (b + 1 < s.size() && is_blank(s[b]))
        ++b;
    return s.substr(b);
}

// Takes the token off the front of `s` and leaves the rest there for the next call. An empty token
// does not by itself mean the end: ",b" yields an empty token and leaves "b", so the caller has to
// look at `s`.
std::string get_next_token(std::string& s, char separator) {
    s = trim_blanks(s);
    if (s.empty()) return std::string();
    if (s[0] == '"' || s[0] == '\'') {
        char quote = s[0];
        std::size_t i = 1;
        while (i < s.size()) {
            if (s[i] == quote) {
                // A quote followed by a different character, or by nothing, closes the token.
                // Starting with 'a''b',c the doubled quote shrinks to one, the token becomes a'b,
                // and c remains once the separator is removed.
                if (i + 1 == s.size() || s[i + 1] != quote) {
                    std::string token = s.substr(1, i - 1);
                    s.erase(0, i + 1);
                    // The separator after a quoted token belongs to it; otherwise the next
                    // call would return an empty token in its place.
                    std::size_t next = s.find_first_not_of(' ');
                    if (next != std::string::npos && s[next] == separator) s.erase(0, next + 1);
                    return token;
                }
                // After the erase, `i` stands on the remaining quote, and the increment below
                // steps over it so that it is not taken for the closing one.
                s.erase(i, 1); // a doubled quote stands for one
            }
            ++i;
        }
        // Without a closing quote the whole rest is the token, including its opening quote.
        std::string token = s;
        s.clear();
        return token;
    }
    std::size_t p = s.find(separator);
    if (p == std::string::npos) {
        std::string token = s;
        s.clear();
        return token;
    }
    // Blanks before the separator stay in the token: "a ,b" gives "a " with its blank.
    std::string token = s.substr(0, p);
    s.erase(0, p + 1);
    return token;
}

// Changes `s` only when a closing quote is found; otherwise it returns false and leaves the text
// untouched. Whatever follows the closing quote is discarded: 'it''s'x becomes it's.
bool unquote_string(std::string& s) {
    if (s.empty() || s[0] != '\'') return false;
    std::string text;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] != '\'') {
            text += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '\'') {
            text += '\'';
            ++i;
        } else {
            s = text;
            return true;
        }
    }
    return false;
}

namespace {

bool in_quoting_set(char c) {
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '@':
    case '^':
    case '`':
    case '{':
    case '}':
    case '~': return true;
    default: return false;
    }
}

// Builds the quoted form while watching for a character that requires it, and returns the input
// itself if there was none. An embedded double quote gets a backslash and forces quoting; an empty
// text stays empty, without quotes.
std::string quote_text(const std::string& s) {
    std::string out = "\"";
    bool quote = false;
    for (char c : s) {
        if (c == ' ') {
            quote = true;
            out += c;
        } else if (c == '"') {
            quote = true;
            out += "\\\"";
        } else {
            if (uc(c) >= 128 || in_quoting_set(c)) quote = true;
            out += c;
        }
    }
    return quote ? out + "\"" : s;
}

} // namespace

std::string quote_if_needed(const std::string& s) {
    return cut_string(quote_text(s));
}

std::string quote_if_needed_ansi(const std::string& s) {
    return quote_text(s);
}

std::string escape_string_chars(const std::string& s, const tcharset& set) {
    std::string out;
    for (char c : s) {
        // Line ends are tested before the general case, which would put a backslash in front of
        // the raw control character instead of the letter n or r. Those not in `set` are copied as
        // they are.
        if (c == '\n' && set.contains('\n'))
            append_cut(out, "\\n");
        else if (c == '\r' && set.contains('\r'))
            append_cut(out, "\\r");
        else if (set.contains(uc(c)))
            append_cut(out, std::string{'\\', c});
        else
            append_cut(out, std::string(1, c));
    }
    return out;
}

std::string escape_string_octal(const std::string& s, const tcharset& set) {
    std::string out;
    for (char c : s) {
        if (set.contains(uc(c))) {
            char buf[8];
            // Three digits are written in every case, so a digit that follows in the text is not
            // read as part of the escape: a line feed before '1' becomes \0121.
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(uc(c)));
            append_cut(out, buf);
        } else {
            append_cut(out, std::string(1, c));
        }
    }
    return out;
}

namespace {

/// The replace loop shared by the three forms; `limit` is how much of s each search sees and
/// `cut` whether s is a short string.
void replace_loop(std::string& s, const std::string& find, const std::string& replacement,
                  bool ignore_case, std::size_t limit, bool cut) {
    std::string f = ignore_case ? upper_string(find) : cut_string(find);
    if (cut) s = cut_string(s);
    // An empty search text is found at the very start of any string, so the replacement would be
    // inserted where nothing matched.
    if (f.empty()) return;
    std::size_t last = 0; // 1-based position of the last replacement, 0 for none
    for (;;) {
        // Searches the updated text from its start after each replacement, but only its first
        // `limit` characters. Case folding is applied to this copy, so `s` keeps its own letters.
        std::string hay = s.substr(0, limit);
        if (ignore_case) upper_in_place(hay);
        std::size_t found = hay.find(f);
        std::size_t p = found == std::string::npos ? 0 : found + 1;
        // A match at the position just replaced ends the loop, which would otherwise run forever
        // when the replacement contains the search text: "a" to "aa" turns "ba" into "baa", finds
        // position 2 again and stops.
        if (p == last) p = 0;
        if (p == 0) return;
        s.replace(p - 1, f.size(), replacement);
        if (cut) s = cut_string(s);
        last = p;
    }
}

} // namespace

void replace_ignore_case(std::string& s, const std::string& find, const std::string& replacement) {
    replace_loop(s, find, replacement, true, shortstring_max, true);
}

void replace_ignore_case_ansi(std::string& s, const std::string& find,
                              const std::string& replacement) {
    // The result may grow past 255 characters, yet the search still covers only the first 255.
    replace_loop(s, find, replacement, true, shortstring_max, false);
}

void replace_case_sensitive(std::string& s, const std::string& find,
                            const std::string& replacement) {
    replace_loop(s, find, replacement, false, shortstring_max, true);
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    // 1-based indexes as in the classic matcher; P(k) and S(k) read the texts.
    const int32_t lp = static_cast<int32_t>(pattern.size());
    const int32_t ls = static_cast<int32_t>(name.size());
    if (lp == 0) return ls == 0;
    // Positions outside the text read as a zero character, so looking one past the star needs no
    // bounds test of its own.
    auto P = [&](int32_t k) { return k >= 1 && k <= lp ? pattern[k - 1] : '\0'; };
    auto S = [&](int32_t k) { return k >= 1 && k <= ls ? name[k - 1] : '\0'; };
    int32_t i = 0, j = 0;
    bool ok = true;
    for (;;) {
        ++i;
        if (i > lp) break;
        ++j;
        if (j > ls) break;
        switch (P(i)) {
        case '?': ok = true; break;
        case '*':
            ok = true;
            if (i == lp) {
                j = ls;
            } else if (P(i + 1) != S(j)) {
                if (j < ls) --i;
            } else if (j > 1) {
                --j;
            }
            break;
        // A '?' in the name also matches, whatever the pattern has at that place.
        default: ok = P(i) == S(j) || S(j) == '?'; break;
        }
        if (!ok) break;
    }
    // The name must be used up, and the pattern too, except that a star in last place may stand
    // for nothing: "ab*" matches "ab".
    return ok && j >= ls && (i > lp || (i == lp && P(i) == '*'));
}

// ---------------------------------------------------------------------------------------------
// Alignment and sizes

int64_t align_value(int64_t v, int64_t a) {
    if (a < 2) return v;
    // Integer division truncates toward zero, so adding or subtracting a - 1 first rounds away
    // from it: with 4, 5 becomes 8 and -5 becomes -8. The alignment need not be a power of two,
    // and below 2 the value is returned unchanged.
    return v >= 0 ? (v + a - 1) / a * a : (v - a + 1) / a * a;
}

// Rounds the size up to a power of two, with 32 as the ceiling: 3 gives 4, 100 gives 32. Zero and
// negative sizes give 1.
int32_t size_to_alignment(int64_t size) {
    if (size <= 1) return 1;
    if (size <= 2) return 2;
    if (size <= 4) return 4;
    if (size <= 8) return 8;
    if (size <= 16) return 16;
    return 32;
}

int32_t clamp_alignment(int32_t value, int32_t min, int32_t max) {
    // A bound of 0 or less means no bound. The lower one is tested first and wins if the two
    // contradict each other.
    if (min > 0 && value < min) return min;
    if (max > 0 && value > max) return max;
    return value;
}

bool is_better_aligned(int64_t a, int64_t b, uint32_t limit) {
    // The first power of two that leaves different remainders decides, and the smaller remainder
    // wins. For 8 against 4, 2 and 4 leave none on either side, but 8 leaves 0 and 4, so 8 is
    // better, provided the limit reaches 8. The divisor is 64 bits wide so that doubling cannot
    // wrap for a large 32-bit limit.
    for (uint64_t d = 2; d <= limit; d *= 2) {
        int64_t ra = a % static_cast<int64_t>(d);
        int64_t rb = b % static_cast<int64_t>(d);
        if (ra != rb) return ra < rb;
    }
    return false;
}

int32_t bitpacked_access_size(int64_t n) {
    // Packed from a byte boundary, elements of 1, 2, 4 or 8 bits stay inside one byte, while a
    // 3-bit element starting at bit 6 reaches into the next. An 11-bit element starting at bit 7
    // touches three bytes and so gets 4.
    switch (n) {
    case 1:
    case 2:
    case 4:
    case 8: return 1;
    case 3:
    case 5:
    case 7:
    case 9:
    case 10:
    case 12:
    case 16: return 2;
    default: return 4;
    }
}

bool is_power_of_two(int64_t v, int32_t& exponent) {
    uint64_t u = static_cast<uint64_t>(v);
    // Subtracting 1 flips the lowest set bit and those below it, so the AND is zero only if there
    // was a single one: 8 & 7 is 0, 12 & 11 is 8. `exponent` is left untouched on failure.
    if (u == 0 || (u & (u - 1)) != 0) return false;
    int32_t e = 0;
    while ((u >> e) != 1)
        ++e;
    exponent = e;
    return true;
}

int64_t next_power_of_two(int64_t v, int32_t& exponent) {
    // Reports 0 with exponent -1 outside the supported range; the upper limit also keeps the shift
    // below within a signed 64-bit value. Inside the range 5 gives 8 with exponent 3, and 8 gives
    // itself.
    if (v < 1 || v >= (int64_t{1} << 62)) {
        exponent = -1;
        return 0;
    }
    int64_t p = 1;
    int32_t e = 0;
    while (p < v) {
        p <<= 1;
        ++e;
    }
    exponent = e;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Byte order and extremes

uint16_t swap_bytes16(uint16_t v) {
    // The shifts are done in `int`, so the cast is what removes the bits above 16: 0x1234 becomes
    // 0x3412.
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t swap_bytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint64_t swap_bytes64_unsigned(uint64_t v) {
    // The low half is reversed and becomes the high half, and the other way round, which together
    // reverses all eight bytes.
    return (static_cast<uint64_t>(swap_bytes32(static_cast<uint32_t>(v))) << 32) |
           swap_bytes32(static_cast<uint32_t>(v >> 32));
}

int64_t swap_bytes64(int64_t v) {
    return static_cast<int64_t>(swap_bytes64_unsigned(static_cast<uint64_t>(v)));
}

int32_t min_longint(int32_t a, int32_t b) {
    return a < b ? a : b;
}
int32_t max_longint(int32_t a, int32_t b) {
    return a > b ? a : b;
}
int64_t min_int64(int64_t a, int64_t b) {
    return a < b ? a : b;
}
int64_t max_int64(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// ---------------------------------------------------------------------------------------------
// Memory blocks and heap strings

namespace {
void* checked_malloc(std::size_t n) {
    // `malloc(0)` may return null, which would be mistaken for exhausted memory, so at least one
    // byte is requested.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) run_error(203);
    return p;
}
} // namespace

// Lays the text out as a length byte followed by the characters, without a terminator: "abc" takes
// four bytes. Cutting first guarantees that the length fits in its byte. The block belongs to the
// caller, who releases it with `free_string`.
unsigned char* new_string(const std::string& s) {
    std::string t = cut_string(s);
    auto* p = static_cast<unsigned char*>(checked_malloc(t.size() + 1));
    p[0] = static_cast<unsigned char>(t.size());
    std::memcpy(p + 1, t.data(), t.size());
    return p;
}

std::string heap_string_text(const unsigned char* p) {
    if (!p) return std::string();
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void free_string(unsigned char*& p) {
    free_mem_and_nil(p);
}

// Copies the full length, without the 255 limit of `new_string`. A zero byte inside the text is
// copied too and ends it early for C functions.
char* new_pchar_from_string(const std::string& s) {
    auto* p = static_cast<char*>(checked_malloc(s.size() + 1));
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

void pchar_to_string_in_place(unsigned char* buffer) {
    std::size_t n = std::strlen(reinterpret_cast<const char*>(buffer));
    if (n > shortstring_max) n = shortstring_max;
    // The ranges overlap, hence `memmove`, and the shift comes before the length is stored because
    // that byte still holds the first character. The length byte takes the room of the terminator,
    // so the buffer need not be larger.
    std::memmove(buffer + 1, buffer, n);
    buffer[0] = static_cast<unsigned char>(n);
}

void string_to_pchar_in_place(unsigned char* buffer) {
    // The length is read before the move overwrites it; the freed last byte then takes the
    // terminator.
    std::size_t n = buffer[0];
    std::memmove(buffer, buffer + 1, n);
    buffer[n] = 0;
}

int compare_byte_blocks(const void* p, const void* q, int32_t length_p, int32_t length_q) {
    int32_t n = std::min(length_p, length_q);
    if (n > 0) {
        int c = std::memcmp(p, q, static_cast<std::size_t>(n));
        // `memcmp` promises only a sign, so the result is reduced to -1 or 1. When the common part
        // is equal, the shorter block comes first.
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (length_p == length_q) return 0;
    return length_p < length_q ? -1 : 1;
}

uint8_t* concat_byte_blocks(const void* p, const void* q, int32_t length_p, int32_t length_q) {
    std::size_t lp = static_cast<std::size_t>(std::max(length_p, 0));
    std::size_t lq = static_cast<std::size_t>(std::max(length_q, 0));
    auto* r = static_cast<uint8_t*>(checked_malloc(lp + lq + 1));
    // Negative lengths count as 0, and an empty block is not passed to `memcpy`, so its pointer
    // may be null. The result is a heap block owned by the caller.
    if (lp) std::memcpy(r, p, lp);
    if (lq) std::memcpy(r + lp, q, lq);
    // The terminator is written, not copied from behind q: q need not have one.
    r[lp + lq] = 0;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Short-string compression: an LZW-like scheme whose dictionary holds codes 128..255, each a
// previous code followed by one character.

namespace {

// Used by both directions of the compression, which must perform the same sequence of `add` calls
// so that a code means the same on both sides. `next_code` is the last code given out, 127 when
// there is none. `begins_entry` tells the encoder whether any entry starts with a given code,
// sparing it a search that would find nothing.
struct Dictionary {
    int next_code = 127;
    unsigned char prefix[256] = {};
    unsigned char last_char[256] = {};
    bool begins_entry[256] = {};

    void reset() {
        // The old prefixes and characters may stay, because entries above `next_code` are not
        // consulted.
        next_code = 127;
        std::memset(begins_entry, 0, sizeof begins_entry);
    }
    /// Records (prefix, c) under the next code, or empties the dictionary when it is full.
    void add(unsigned char p, unsigned char c) {
        // The pair that meets a full dictionary is not stored; the next one gets code 128 again.
        if (next_code == 255) {
            reset();
            return;
        }
        ++next_code;
        prefix[next_code] = p;
        last_char[next_code] = c;
        begins_entry[p] = true;
    }
    /// The characters a code stands for; codes not (yet) defined stand for themselves.
    std::string expand(unsigned char code) const {
        std::string r;
        // Follows the prefixes backwards, putting each character in front, until a code stands for
        // itself. The size test ends the walk even if a chain leads back to its own code.
        while (code >= 128 && code <= next_code && r.size() < 256) {
            r.insert(r.begin(), static_cast<char>(last_char[code]));
            code = prefix[code];
        }
        r.insert(r.begin(), static_cast<char>(code));
        return r;
    }
};

} // namespace

// Extends the pending prefix as long as the dictionary knows the longer sequence, and emits it
// when it does not. "aaaa" emits 97 and defines 128 as "aa", then emits 128 for the next two and
// finally 97. Each emitted byte covers at least one character, so the result is no longer than the
// cut input.
std::string compress_string(const std::string& s) {
    std::string t = cut_string(s);
    if (t.empty()) return t;
    Dictionary d;
    std::string out;
    unsigned char prefix = uc(t[0]);
    for (std::size_t k = 1; k < t.size(); ++k) {
        unsigned char c = uc(t[k]);
        if (d.begins_entry[prefix]) {
            int found = 0;
            for (int code = 128; code <= d.next_code; ++code)
                if (d.prefix[code] == prefix && d.last_char[code] == c) {
                    found = code;
                    break;
                }
            if (found) {
                prefix = static_cast<unsigned char>(found);
                continue;
            }
        }
        out += static_cast<char>(prefix);
        d.add(prefix, c);
        prefix = c;
    }
    // The last prefix is still pending when the input ends, so without this the tail would be
    // lost.
    out += static_cast<char>(prefix);
    return out;
}

std::string decompress_string(const std::string& s) {
    std::string out;
    if (s.empty()) return out;
    Dictionary d;
    unsigned char prev = uc(s[0]);
    append_cut(out, d.expand(prev));
    for (std::size_t k = 1; k < s.size(); ++k) {
        unsigned char code = uc(s[k]);
        // Mirror what the encoder did right after emitting prev: store (prev, first character
        // of this code), or empty a full dictionary. A code being defined by this very step
        // starts like prev.
        unsigned char first = 0;
        // A full dictionary is emptied without storing the pair, so its character is not needed
        // then.
        if (d.next_code != 255) {
            bool defining = code >= 128 && code == d.next_code + 1;
            first = uc((defining ? d.expand(prev) : d.expand(code))[0]);
        }
        // Must come before the expansion of `code`, which may be the entry defined here. For 97,
        // 128, 97 the second byte first defines 128 as "aa" and then expands to it, giving "aaaa"
        // in the end.
        d.add(prev, first);
        append_cut(out, d.expand(code));
        prev = code;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Outside text

namespace {

/// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogate, at most U+10FFFF);
/// 0 when the bytes there are none.
std::size_t utf8_sequence_length(const std::string& s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    uint32_t cp;
    if (b0 < 0x80) return 1;
    // 0xC0 and 0xC1 could only start a longer form of an ASCII character and bytes above 0xF4 only
    // values past the Unicode range, so neither is accepted as a first byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; testing here also keeps the loop
    // inside the string.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 gives 3 * 64 + 41 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    // C1 controls act on terminals like the ASCII ones.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return n;
}

} // namespace

std::string displayable_text(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // ASCII controls, tabs and line ends included, are sorted out here because the UTF-8 check
        // would accept them as single bytes.
        const std::size_t n = c < 32 || c == 127 ? 0 : utf8_sequence_length(s, i);
        if (n == 0) {
            // A rejected byte is written as '#' and its decimal value, so a line feed shows as
            // #10. Only this one byte is skipped and the next is judged afresh: 0xC3 before '('
            // gives "#195(". A '#' in the text itself is copied unchanged.
            out += '#';
            out += std::to_string(c);
            ++i;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    return out;
}

tbounded_read read_file_bounded(const std::string& name, std::size_t limit, std::string& content) {
    content.clear();
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return bounded_read_unopenable;
    char buf[8192];
    tbounded_read result = bounded_read_ok;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        content.append(buf, n);
        // Checked after every chunk, so reading stops at most one buffer past the limit however
        // large the file is. A file of exactly `limit` bytes is accepted.
        if (content.size() > limit) {
            result = bounded_read_too_large;
            break;
        }
    }
    // A directory opens but does not read.
    if (result == bounded_read_ok && std::ferror(f) != 0) result = bounded_read_unopenable;
    std::fclose(f);
    // Partial data is not handed out: any result other than ok leaves `content` empty.
    if (result != bounded_read_ok) content.clear();
    return result;
}

} // namespace kqc
