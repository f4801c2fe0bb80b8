// The compiler wide string: a growable array of UTF-16 characters that holds wide string
// constants, with the conversions between source bytes and characters through the source code
// page.
#pragma once

#include <cstdint>
#include <memory>

namespace kqc {

using tcompilerwidechar = uint16_t;
using pcompilerwidechar = tcompilerwidechar*;
using tcompilerwidecharptr = tcompilerwidechar*;

/// Characters without a terminator, indexed from 0.
struct _tcompilerwidestring {
    std::unique_ptr<tcompilerwidechar[]> data; ///< null while the capacity is 0
    int32_t maxlen = 0;                        ///< capacity in characters
    int32_t len = 0;                           ///< characters in use
};
using pcompilerwidestring = _tcompilerwidestring*;

/// A new empty string with capacity 0.
void widestring_init(pcompilerwidestring& p);
/// Frees the string and sets p to nullptr.
void widestring_free(pcompilerwidestring& p);

int32_t widestring_length(const _tcompilerwidestring* p);
/// The character at a 0-based index; the index is not checked.
tcompilerwidechar widestring_get_char(const _tcompilerwidestring* p, int32_t index);
/// Grows the capacity to exactly n characters when it is smaller; never shrinks.
void widestring_set_capacity(pcompilerwidestring p, int32_t n);
/// Appends one character; a full string grows by 16 characters.
void widestring_append_char(pcompilerwidestring p, tcompilerwidechar c);
/// Appends the characters of q (q may be p itself).
void widestring_append(pcompilerwidestring p, const _tcompilerwidestring* q);
/// Makes `destination` a copy of `source`.
void widestring_copy(const _tcompilerwidestring* source, pcompilerwidestring destination);
/// 0 for the same handle; else the first difference of the characters as unsigned values
/// (a's minus b's), or the difference of the lengths when one is a prefix of the other.
int32_t widestring_compare(const _tcompilerwidestring* a, const _tcompilerwidestring* b);

/// The character of a source byte: the byte itself under "utf8", else through the map of the
/// current source code page.
tcompilerwidechar source_char_to_unicode(uint8_t c);
/// Makes `destination` exactly `length` characters, each byte converted as by
/// `source_char_to_unicode` (no multi-byte decoding).
void ansi_to_widestring(const char* bytes, int32_t length, pcompilerwidestring destination);
/// Writes len bytes to `buffer`: characters below 128 as themselves, all others as a blank.
/// No terminator is written.
void widestring_to_ansi(const _tcompilerwidestring* source, char* buffer);
/// The source character of a Unicode value: the lowest byte that `source_char_to_unicode` turns
/// into `c` (under "utf8" the bytes 0..255 stand for themselves); character 0 when the source
/// code page has no byte for it.
char unicode_to_source_char(tcompilerwidechar c);

} // namespace kqc
