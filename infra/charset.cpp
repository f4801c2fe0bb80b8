// Code-page maps: the built-in tables of ISO 8859-1 and IBM code pages 850 and 437, the registry
// that the code-page option and directive consult, and the reader of Unicode mapping files.
#include "infra/charset.h"

#include <array>
#include <fstream>

#include "infra/basicutils.h"

namespace kqc {

namespace {

using tcodepagetable = std::array<tunicodecharmapping, 256>;
using thighhalf = std::array<uint16_t, 128>;

// Bytes 0x80..0xFF of IBM code page 437 (the original PC character set).
constexpr thighhalf cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes 0x80..0xFF of IBM code page 850 (multilingual Latin 1).
constexpr thighhalf cp850_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// All three built-in pages keep ASCII (controls included) as it is.
constexpr tcodepagetable make_table(const thighhalf* high) {
    tcodepagetable t{};
    // With a null high half every byte maps to its own value, which is exactly ISO 8859-1: byte
    // 0xE9 gives U+00E9. With cp437_high, byte 0x80 reads element 0 and gives U+00C7.
    for (unsigned b = 0; b < 256; ++b)
        t[b].unicode = static_cast<uint16_t>(b < 128 || high == nullptr ? b : (*high)[b - 128]);
    return t;
}

constexpr tcodepagetable cp8859_1_table = make_table(nullptr);
constexpr tcodepagetable cp850_table = make_table(&cp850_high);
constexpr tcodepagetable cp437_table = make_table(&cp437_high);

// These maps live for the whole run and have the internal mark set, so charset_final unlinks them
// without deleting them. They are not const because registration writes their next link.
tunicodemap cp8859_1_map{"8859-1", cp8859_1_table.data(), 255, nullptr, true, {}};
tunicodemap cp850_map{"cp850", cp850_table.data(), 255, nullptr, true, {}};
tunicodemap cp437_map{"cp437", cp437_table.data(), 255, nullptr, true, {}};

punicodemap mappings = nullptr;
// Points into the list and owns nothing, so it has to be cleared whenever the list is emptied;
// otherwise find_code_page could read a deleted map.
punicodemap cached_map = nullptr;
// The registry is filled on first use, so lookups work whatever the start-up order.
bool registry_ready = false;

void ensure_registry() {
    if (!registry_ready) charset_init();
}

// Reads hexadecimal digits at s[pos...]; false when there are none or the value leaves 16 bits
// (mapping files describe single- and double-byte codes and 16-bit characters only).
bool read_hex16(const std::string& s, std::size_t& pos, uint32_t& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < s.size()) {
        char c = s[pos];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else
            break;
        value = value * 16 + d;
        // Tested after each digit, so the 32-bit value cannot wrap however long the number is.
        // "1FFFF" passes 0x1FFF and is refused at 0x1FFFF, while leading zeros do no harm.
        if (value > 0xFFFF) return false;
        ++pos;
    }
    // On success pos stands on the first character that is not a hexadecimal digit, where the
    // caller goes on reading.
    return pos > start;
}

} // namespace

// Drops the links without deleting anything, so maps read from files have to go through
// charset_final first if the registry still owns them.
void charset_init() {
    mappings = nullptr;
    cached_map = nullptr;
    // Must be set before the three registrations: register_code_page calls ensure_registry, which
    // would otherwise call charset_init again without end.
    registry_ready = true;
    register_cp8859_1();
    register_cp850();
    register_cp437();
}

void charset_final() {
    punicodemap p = mappings;
    while (p != nullptr) {
        // The link is read before the delete, because it is stored in the map being freed.
        punicodemap next = p->next;
        if (!p->internal) delete p;
        p = next;
    }
    mappings = nullptr;
    cached_map = nullptr;
    // The next lookup or registration fills the registry with the built-in maps again.
    registry_ready = false;
}

void register_cp8859_1() {
    register_code_page(&cp8859_1_map);
}
void register_cp850() {
    register_code_page(&cp850_map);
}
void register_cp437() {
    register_code_page(&cp437_map);
}

void register_code_page(punicodemap map) {
    ensure_registry();
    // The link is part of the map itself, so a map may be in the list only once: linking the head
    // a second time would make it its own successor and a search for a missing name would never
    // end.
    map->next = mappings;
    mappings = map;
}

punicodemap find_code_page(const std::string& name) {
    ensure_registry();
    // Repeated questions for the same name skip the list walk. A failed search leaves the cached
    // map as it was.
    if (cached_map != nullptr && cached_map->name == name) return cached_map;
    for (punicodemap p = mappings; p != nullptr; p = p->next) {
        if (p->name == name) {
            cached_map = p;
            return p;
        }
    }
    return nullptr;
}

bool code_page_exists(const std::string& name) {
    return find_code_page(name) != nullptr;
}

bool code_page_available(const std::string& name) {
    return code_page_exists(name);
}

uint16_t char_to_unicode(uint8_t c, const tunicodemap* p) {
    // An empty map has last_char -1, so every byte gives 0 and the table is not touched. In a map
    // read from a file, a lead byte or unused byte gives 0xFFFF instead.
    if (static_cast<int32_t>(c) > p->last_char) return 0;
    return p->map[c].unicode;
}

std::string unicode_to_chars(uint16_t c, const tunicodemap* p) {
    for (int32_t code = 0; code <= p->last_char; ++code) {
        if (p->map[code].unicode != c) continue;
        if (code < 256) return std::string(1, static_cast<char>(code));
        // Code 0x8140 becomes the two characters 0x81 and 0x40, high byte first.
        return {static_cast<char>(code / 256), static_cast<char>(code % 256)};
    }
    return " ";
}

// The result is not internal, so once its pointer is released to register_code_page the registry
// deletes it. On a malformed number the partly filled map is freed with the unique_ptr.
std::unique_ptr<tunicodemap> load_code_page_file(const std::string& name,
                                                 const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return nullptr;
    auto result = std::make_unique<tunicodemap>();
    std::vector<tunicodecharmapping>& entries = result->storage;
    // All single-byte codes fit from the start. A code the file leaves out keeps the default
    // entry, character 0 with umf_noinfo.
    entries.resize(256);
    int32_t last_char = -1;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a CR LF line end is still
        // there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = cut_string(line);
        // Only lines that start with a lower-case "0x" carry a mapping; comment lines, blank lines
        // and anything else are passed over.
        if (line.size() < 2 || line[0] != '0' || line[1] != 'x') continue;
        std::size_t pos = 2;
        uint32_t code;
        if (!read_hex16(line, pos, code)) return nullptr;
        tunicodecharmapping m;
        // The code's digits end at pos, so the next '0' starts the second number and a '#' before
        // it means there is none. In "0x41<tab>0x0041" pos is 4 and mark is 5, so the second
        // number's digits start at 7.
        std::size_t mark = line.find_first_of("#0", pos);
        if (mark == std::string::npos || line[mark] == '#') {
            // A byte with only a comment (or nothing at all) has no character.
            m.unicode = 0xFFFF;
            // The npos test comes first because compare throws when its start lies beyond the
            // string. The rest of the line must equal the marker exactly to count as a lead byte.
            m.flag = mark != std::string::npos &&
                             line.compare(mark, std::string::npos, "#DBCS LEAD BYTE") == 0
                         ? umf_leadbyte
                         : umf_unused;
        } else {
            uint32_t unicode;
            pos = mark + 2;
            // The length test guards the read of the 'x', and a "0x" with no digits after it fails
            // in read_hex16.
            if (mark + 1 >= line.size() || line[mark + 1] != 'x' || !read_hex16(line, pos, unicode))
                return nullptr;
            m.unicode = static_cast<uint16_t>(unicode);
            m.flag = umf_noinfo;
        }
        // Growing 1024 past the code saves a resize for each following line: code 0x8140 (33088)
        // makes the table 34112 entries long.
        if (code >= entries.size()) entries.resize(code + 1024);
        entries[code] = m;
        // Lines may come in any order, so the highest code is tracked here; when a code appears
        // twice, the later line wins.
        if (static_cast<int32_t>(code) > last_char) last_char = static_cast<int32_t>(code);
    }
    result->name = cut_string(name, 20);
    // Taken only after the last resize, which may move the entries. A plain copy of the map would
    // still point into the storage of the original.
    result->map = entries.data();
    result->last_char = last_char;
    return result;
}

} // namespace kqc
