// Operations on the compiler wide string and the byte-to-character conversions of string
// constants through the source code page.
#include "infra/widestring.h"

#include <algorithm>

#include "infra/charset.h"
#include "infra/globals.h"

namespace kqc {

void widestring_init(pcompilerwidestring& p) {
    p = new _tcompilerwidestring;
}

void widestring_free(pcompilerwidestring& p) {
    delete p;
    p = nullptr;
}

int32_t widestring_length(const _tcompilerwidestring* p) {
    return p->len;
}

tcompilerwidechar widestring_get_char(const _tcompilerwidestring* p, int32_t index) {
    return p->data[index];
}

void widestring_set_capacity(pcompilerwidestring p, int32_t n) {
    if (p->maxlen >= n) return;
    auto grown = std::make_unique<tcompilerwidechar[]>(static_cast<std::size_t>(n));
    if (p->len > 0) std::copy_n(p->data.get(), p->len, grown.get());
    p->data = std::move(grown);
    p->maxlen = n;
}

void widestring_append_char(pcompilerwidestring p, tcompilerwidechar c) {
    if (p->len >= p->maxlen) widestring_set_capacity(p, p->len + 16);
    p->data[p->len] = c;
    ++p->len;
}

void widestring_append(pcompilerwidestring p, const _tcompilerwidestring* q) {
    int32_t added = q->len; // read before growing: q may be p
    widestring_set_capacity(p, p->len + added);
    if (added > 0) std::copy_n(q->data.get(), added, p->data.get() + p->len);
    p->len += added;
}

void widestring_copy(const _tcompilerwidestring* source, pcompilerwidestring destination) {
    if (source == destination) return;
    widestring_set_capacity(destination, source->len);
    destination->len = source->len;
    if (source->len > 0) std::copy_n(source->data.get(), source->len, destination->data.get());
}

int32_t widestring_compare(const _tcompilerwidestring* a, const _tcompilerwidestring* b) {
    if (a == b) return 0;
    int32_t n = std::min(a->len, b->len);
    for (int32_t i = 0; i < n; ++i) {
        if (a->data[i] != b->data[i])
            return static_cast<int32_t>(a->data[i]) - static_cast<int32_t>(b->data[i]);
    }
    return a->len - b->len;
}

tcompilerwidechar source_char_to_unicode(uint8_t c) {
    const std::string& cp = current_settings.source_codepage;
    if (cp == "utf8") return c;
    const tunicodemap* map = find_code_page(cp);
    // The option and the directive admit registered pages only; a page that is still unknown
    // (settings not yet initialised) reads as 8859-1 instead of failing.
    if (map == nullptr) return c;
    return char_to_unicode(c, map);
}

void ansi_to_widestring(const char* bytes, int32_t length, pcompilerwidestring destination) {
    widestring_set_capacity(destination, length);
    for (int32_t i = 0; i < length; ++i)
        destination->data[i] = source_char_to_unicode(static_cast<uint8_t>(bytes[i]));
    destination->len = length;
}

void widestring_to_ansi(const _tcompilerwidestring* source, char* buffer) {
    for (int32_t i = 0; i < source->len; ++i) {
        tcompilerwidechar c = source->data[i];
        buffer[i] = c < 128 ? static_cast<char>(c) : ' ';
    }
}

char unicode_to_source_char(tcompilerwidechar c) {
    // The reverse of `source_char_to_unicode`, so a character survives the trip through a
    // WideChar constant and back whenever the page has a byte for it.
    const std::string& cp = current_settings.source_codepage;
    const tunicodemap* map = cp == "utf8" ? nullptr : find_code_page(cp);
    if (map == nullptr) return c < 256 ? static_cast<char>(c) : '\0';
    for (int32_t b = 0; b <= map->last_char && b < 256; ++b) {
        const tunicodecharmapping& m = map->map[b];
        if (m.unicode == c && m.flag == umf_noinfo) return static_cast<char>(b);
    }
    return '\0';
}

} // namespace kqc
