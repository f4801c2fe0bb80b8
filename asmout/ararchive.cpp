// The ar archive writer and reader.
#include "asmout/ararchive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "infra/cfileutils.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

/// Field positions and widths of a member header.
constexpr int32_t name_field = 0, name_width = 16;
// Each field starts where the one before it ends (16 + 12 = 28, 28 + 6 = 34), so changing one
// width moves every later position.
constexpr int32_t date_field = 16, date_width = 12;
constexpr int32_t owner_field = 28, owner_width = 6;
constexpr int32_t group_field = 34, group_width = 6;
constexpr int32_t mode_field = 40, mode_width = 8;
constexpr int32_t size_field = 48, size_width = 10;
constexpr int32_t end_field = 58;

// Copies `text` without a terminator and cuts it at `width`, so it cannot spill into the next
// field. It does not pad: the caller must have filled the header with blanks beforehand.
void put_field(std::array<uint8_t, ar_header_size>& h, int32_t at, int32_t width,
               const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(width));
    std::memcpy(h.data() + at, text.data(), n);
}

// The index stores its numbers with the high byte first whatever the host's byte order, so they
// are split up by hand; `get_be32` is the inverse.
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t get_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Headers in an archive start on even positions. The filler becomes part of the buffer and is
// therefore counted in any size taken afterwards.
void pad_even(std::vector<uint8_t>& v) {
    if (v.size() % 2 != 0) v.push_back(0);
}

/// The raw name field of the index member: "/" and blanks.
bool is_index_name_field(const uint8_t* header) {
    if (header[name_field] != '/') return false;
    return std::all_of(header + name_field + 1, header + name_field + name_width,
                       [](uint8_t c) { return c == ' '; });
}

} // namespace

// Turns the local clock's fields into seconds counted from 1970 by way of a day number. January
// and February count as months 13 and 14 of the year before, so a leap day falls at the end of the
// counted year. For 1 January 1970, y is 1969 and m ends as 10: 693960 + 25202 + 306 + 1 + 1721119
// = 2440588, which gives day 0.
int64_t ar_unix_time() {
    const host::LocalTime t = host::local_time();
    int64_t m = t.month;
    int64_t y = t.year;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // March becomes 0 and February 11. (153 * m + 2) / 5 is then the number of days before the
    // month, for example 31 for April (m = 1).
    m -= 3;
    const int64_t day_number = (146097 * (y / 100)) / 4 + (1461 * (y % 100)) / 4 +
                               (153 * m + 2) / 5 + t.day + 1721119;
    return (day_number - 2440588) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// ---------------------------------------------------------------------------------------------
// tarobjectwriter

tarobjectwriter::tarobjectwriter(const std::string& name)
    : archive_name(name), archive_date(std::to_string(ar_unix_time())) {}

tarobjectwriter::~tarobjectwriter() = default;

// To code that writes object files, a "file" is one archive member: the data only gathers in
// memory until `write_archive` puts it on disk.
bool tarobjectwriter::create_file(const std::string& name) {
    return create_member(name);
}

bool tarobjectwriter::close_file() {
    return close_member();
}

// Reserves a blank header, because the size is known only at the end; `close_member` fills it in
// at `member_start`. Close each member before creating the next, since `member_start` moves on and
// the earlier header would stay blank.
bool tarobjectwriter::create_member(const std::string& name) {
    member_name = name;
    file_name_ = archive_name + "(" + name + ")";
    member_start = static_cast<int32_t>(member_buffer.size());
    member_buffer.resize(member_buffer.size() + ar_header_size, ' ');
    object_size = 0;
    is_open = true;
    return true;
}

void tarobjectwriter::write(const void* buffer, int32_t length) {
    if (length <= 0) return;
    // `total_size` runs on across members, while `object_size` starts again at 0 for each one.
    total_size += length;
    object_size += length;
    const auto* p = static_cast<const uint8_t*>(buffer);
    member_buffer.insert(member_buffer.end(), p, p + length);
}

// Pads first, so the recorded size includes the filler byte: 5 bytes of data are stored as a
// member of size 6. This also puts the next member's header on an even position.
bool tarobjectwriter::close_member() {
    pad_even(member_buffer);
    const int64_t size = static_cast<int64_t>(member_buffer.size()) - member_start - ar_header_size;
    const auto header = make_member_header(member_name, size, "644", "42", "42");
    std::copy(header.begin(), header.end(), member_buffer.begin() + member_start);
    object_size = 0;
    is_open = false;
    return true;
}

// Notes that the current member defines `name`, so it belongs after that member's `create_member`
// and before the next one. The offset is relative to `member_buffer` for now; `write_archive`
// turns it into a file position. Offsets and NUL-terminated names stay paired only by their order.
void tarobjectwriter::write_sym(const std::string& name) {
    uint8_t offset[4];
    put_be32(offset, static_cast<uint32_t>(member_start));
    symbol_offsets.insert(symbol_offsets.end(), offset, offset + 4);
    symbol_names.insert(symbol_names.end(), name.begin(), name.end());
    symbol_names.push_back(0);
}

// Builds a complete header and, for a long name, also appends to `long_names`, so a call can have
// a lasting effect. The stored name loses its directory and gains a closing "/". An empty `name`
// thus gives "/", the index member, and "/" gives "//", the long name table.
std::array<uint8_t, ar_header_size>
tarobjectwriter::make_member_header(const std::string& name, int64_t size, const std::string& mode,
                                    const std::string& owner, const std::string& group) {
    std::array<uint8_t, ar_header_size> h;
    h.fill(' ');
    const size_t cut = name.find_last_of("/\\:");
    std::string part = cut == std::string::npos ? name : name.substr(cut + 1);
    if (part.empty()) part = name;
    part += '/';
    // The closing "/" counts: a name of 15 characters just fits the 16 wide field, one of 16 goes
    // to the table. The field then holds "/" and the entry's offset, taken before the entry is
    // appended, so the first long name gets "/0".
    if (part.size() > static_cast<size_t>(name_width)) {
        put_field(h, name_field, name_width, "/" + std::to_string(long_names.size()));
        long_names.insert(long_names.end(), part.begin(), part.end());
        long_names.push_back('\n');
    } else {
        put_field(h, name_field, name_width, part);
    }
    // An empty group marks the long name table, whose date stays blank like its owner, group and
    // mode.
    if (!group.empty()) put_field(h, date_field, date_width, archive_date);
    put_field(h, size_field, size_width, std::to_string(size));
    put_field(h, owner_field, owner_width, owner);
    put_field(h, group_field, group_width, group);
    put_field(h, mode_field, mode_width, mode);
    h[end_field] = '`';
    h[end_field + 1] = '\n';
    return h;
}

// Lays the file out as magic, symbol index, long names, members; the index and the long names are
// left out when empty. Nothing is written once errors have been counted. Call it once, after the
// last `close_member`: the symbol offsets are moved in place, and a second call would move them
// again.
bool tarobjectwriter::write_archive() {
    if (error_count() != 0) return false;
    // The whole file is put together first, so the only steps that can fail are one write and
    // the close.
    std::vector<uint8_t> image(ar_magic.begin(), ar_magic.end());
    // The padding must come before `members_start` is worked out, because the table's final length
    // is part of it.
    pad_even(long_names);
    if (!symbol_offsets.empty()) {
        pad_even(symbol_names);
        // Everything that precedes the first member: magic, index header, count, offsets and
        // names, then the long name table if there is one. With the single symbol "main" and no
        // long names this is 8 + 60 + 4 + 4 + 6 = 82, so a symbol of the first member moves from
        // offset 0 to 82.
        int64_t members_start = 8 + ar_header_size + 4 + static_cast<int64_t>(symbol_offsets.size()) +
                                static_cast<int64_t>(symbol_names.size());
        if (!long_names.empty())
            members_start += ar_header_size + static_cast<int64_t>(long_names.size());
        for (size_t i = 0; i + 4 <= symbol_offsets.size(); i += 4)
            put_be32(symbol_offsets.data() + i,
                     static_cast<uint32_t>(get_be32(symbol_offsets.data() + i) + members_start));
        const int64_t table_size = 4 + static_cast<int64_t>(symbol_offsets.size()) +
                                   static_cast<int64_t>(symbol_names.size());
        // The empty name becomes "/", which is short, so this call cannot lengthen `long_names`
        // after its length was counted above.
        const auto header = make_member_header("", table_size, "0", "0", "0");
        image.insert(image.end(), header.begin(), header.end());
        uint8_t count[4];
        put_be32(count, static_cast<uint32_t>(symbol_offsets.size() / 4));
        image.insert(image.end(), count, count + 4);
        image.insert(image.end(), symbol_offsets.begin(), symbol_offsets.end());
        image.insert(image.end(), symbol_names.begin(), symbol_names.end());
    }
    if (!long_names.empty()) {
        // Taken before the header is made: a long name never goes into its own table.
        const std::vector<uint8_t> names = long_names;
        const auto header = make_member_header("/", static_cast<int64_t>(names.size()), "", "", "");
        image.insert(image.end(), header.begin(), header.end());
        image.insert(image.end(), names.begin(), names.end());
    }
    image.insert(image.end(), member_buffer.begin(), member_buffer.end());

    file_name_ = archive_name;
    auto stream = std::make_unique<TCFileStream>(host_file_name(archive_name), file_mode_create);
    if (stream_error != 0 || !stream->is_open()) {
        emit_message1(msgid::exec_e_cantcreatearchivefile, archive_name);
        return false;
    }
    bool ok = true;
    try {
        stream->write_buffer(image.data(), static_cast<int32_t>(image.size()));
        ok = stream_error == 0;
    } catch (const ERunError&) {
        ok = false;
    }
    // Closing can itself set `stream_error`, so the stream goes before the last check. It also has
    // to be closed before the removal below.
    stream.reset();
    if (stream_error != 0) ok = false;
    if (!ok) {
        std::error_code ec;
        // Only a regular file is removed after a failure, so an output name that refers to a
        // device is left alone. The `ec` overloads keep a failed removal from throwing.
        if (std::filesystem::is_regular_file(host_file_name(archive_name), ec))
            std::filesystem::remove(host_file_name(archive_name), ec);
        emit_message1(msgid::exec_e_cantcreatearchivefile, archive_name);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// tarobjectreader

tarobjectreader::tarobjectreader(const std::string& name) : archive_file_(name) {
    // The qualified call opens the archive itself; this class's own `open_file` looks up a symbol
    // instead.
    if (tobjectreader::open_file(name)) read_archive_index();
}

tarobjectreader::~tarobjectreader() = default;

void tarobjectreader::ar_error(const std::string& text) {
    emit_comment(level_error, text + file_name());
}

// Gives "lib.a(unit.o)" while a member is open and the plain archive name otherwise. If the base
// has no name, the one passed to the constructor is used, so messages can still name the archive.
std::string tarobjectreader::file_name() const {
    std::string name = tobjectreader::file_name();
    if (name.empty()) name = archive_file_;
    if (!member_name.empty()) name += "(" + member_name + ")";
    return name;
}

// The argument is a symbol name, not a file name: it opens the member that the index gives for
// that symbol.
bool tarobjectreader::open_file(const std::string& symbol) {
    return open_member(symbol);
}

void tarobjectreader::close_file() {
    close_member();
}

// With a member open, positions count from the start of its data. One that is negative or lands
// beyond the int32 range is handed to the base as -1. `member_pos_` keeps the requested value, so
// a later `read` refuses a negative position or one past the member's end.
void tarobjectreader::seek(int32_t position) {
    if (!member_open_) {
        tobjectreader::seek(position);
        return;
    }
    member_pos_ = position;
    const int64_t at = int64_t{member_data_pos} + position;
    tobjectreader::seek(position < 0 || at > std::numeric_limits<int32_t>::max()
                            ? -1
                            : static_cast<int32_t>(at));
}

bool tarobjectreader::read(void* buffer, int32_t length) {
    if (!member_open_) return tobjectreader::read(buffer, length);
    // What follows a member belongs to the next one: a read never reaches it.
    if (length < 0 || member_pos_ < 0 || length > member_size - member_pos_) return false;
    if (!tobjectreader::read(buffer, length)) return false;
    member_pos_ += length;
    return true;
}

// An unknown symbol returns false and leaves the current member open. Once the symbol is found,
// the old member is closed first, so its name does not show up in messages about the new one.
bool tarobjectreader::open_member(const std::string& symbol) {
    auto* sym = static_cast<TArSymbol*>(archive_symbols.find(symbol));
    if (!sym) return false;
    close_member();
    tobjectreader::seek(sym->member_offset);
    uint8_t header[ar_header_size];
    if (!tobjectreader::read(header, ar_header_size)) {
        // The index names a place that holds no member.
        ar_error("Invalid ar member size in ");
        return false;
    }
    // The name is set before the size is decoded, so a size error names this member. A bad size
    // becomes 0: the member still opens, but no data can be read from it. The base already stands
    // at the first data byte, right after the header.
    member_name = decode_member_name(header);
    member_size = std::max(decode_member_size(header), 0);
    member_data_pos = sym->member_offset + ar_header_size;
    member_pos_ = 0;
    member_open_ = true;
    return true;
}

void tarobjectreader::close_member() {
    member_open_ = false;
    member_pos_ = 0;
    member_data_pos = 0;
    member_size = 0;
    member_name.clear();
}

// A field of "/" and digits is an offset into the long name table, where the entry runs to the
// line feed. If the first entry is "averylongname01.o/" and its line feed, 19 bytes in all, "/19"
// selects the second. An offset outside the table is reported and gives an empty name. The closing
// "/" is dropped in both forms.
std::string tarobjectreader::decode_member_name(const uint8_t* header) {
    std::string field;
    for (int32_t i = 0; i < name_width && header[name_field + i] != ' '; ++i)
        field += static_cast<char>(header[name_field + i]);
    std::string name = field;
    if (field.size() >= 2 && field[0] == '/' && field[1] >= '0' && field[1] <= '9') {
        int64_t offset = 0;
        for (size_t i = 1; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            offset = std::min<int64_t>(offset * 10 + (field[i] - '0'), int64_t{1} << 40);
        if (offset < 0 || offset >= long_name_size) {
            ar_error("Invalid ar member lfn name index in ");
            return {};
        }
        name.clear();
        for (auto i = static_cast<size_t>(offset);
             i < static_cast<size_t>(long_name_size) && long_name_table[i] != '\n'; ++i)
            name += static_cast<char>(long_name_table[i]);
    }
    if (!name.empty() && name.back() == '/') name.pop_back();
    return cut_string(name, 255);
}

// Reads decimal digits up to the first blank. No digits, a foreign character as in "12x", or a
// value beyond int32 gives 0. A result of 0 is reported even when the field really says "0".
int32_t tarobjectreader::decode_member_size(const uint8_t* header) {
    int64_t value = 0;
    bool digits = false;
    for (int32_t i = 0; i < size_width; ++i) {
        const uint8_t c = header[size_field + i];
        if (c == ' ') break;
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        digits = true;
        value = value * 10 + (c - '0');
    }
    if (!digits || value > std::numeric_limits<int32_t>::max()) value = 0;
    if (value <= 0) ar_error("Invalid ar member size in ");
    return static_cast<int32_t>(value);
}

// Runs once from the constructor, with the base at the start of the file. It checks the magic,
// loads the index if there is one, then passes the following header to `read_long_names`. Symbols
// added before an error stay in `archive_symbols`.
void tarobjectreader::read_archive_index() {
    uint8_t magic[8];
    if (!tobjectreader::read(magic, 8) || std::memcmp(magic, ar_magic.data(), 8) != 0) {
        ar_error("Not a ar file, illegal magic: ");
        return;
    }
    uint8_t header[ar_header_size];
    // An archive of nothing but its magic has no members and no index.
    if (!tobjectreader::read(header, ar_header_size)) return;
    // Only a header named "/" is the index; an archive without one starts with its long
    // names or its first member.
    if (is_index_name_field(header)) {
        const int32_t size = decode_member_size(header);
        uint8_t count_bytes[4];
        if (size < 4 || !tobjectreader::read(count_bytes, 4)) {
            ar_error("Illegal symtable in ar file ");
            return;
        }
        const int64_t count = get_be32(count_bytes);
        // What remains after the count and the offsets is names: size 14 with one symbol leaves 14
        // - 4 - 4 = 6 bytes. The 64-bit arithmetic makes an oversized count come out negative
        // instead of wrapping round.
        const int64_t names_length = int64_t{size} - 4 * count - 4;
        if (names_length < 0) {
            ar_error("Illegal symtable in ar file ");
            return;
        }
        std::vector<uint8_t> offsets;
        std::vector<uint8_t> names;
        if (!read_bytes(offsets, 4 * count) || !read_bytes(names, names_length)) {
            ar_error("Illegal symtable in ar file ");
            return;
        }
        names.push_back(0);
        size_t at = 0;
        for (int64_t i = 0; i < count; ++i) {
            if (at >= static_cast<size_t>(names_length)) {
                ar_error("Illegal symtable in ar file ");
                break;
            }
            // The search stops before the NUL added above, so `end` equals `names_length` when the
            // table has no terminator left. The name kept is cut at 255 characters, but `at` still
            // moves past the whole stored name.
            const size_t end = std::find(names.begin() + static_cast<std::ptrdiff_t>(at),
                                         names.end() - 1, 0) -
                               names.begin();
            const std::string name(names.begin() + static_cast<std::ptrdiff_t>(at),
                                   names.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(end, at + 255)));
            const auto offset = static_cast<int32_t>(get_be32(offsets.data() + 4 * i));
            // The entry is reached later through `archive_symbols`, where `open_member` looks it
            // up by name. Its offset is the file position of the member's header, not of its data.
            new TArSymbol(&archive_symbols, name, offset);
            at = end + 1;
            if (end >= static_cast<size_t>(names_length)) {
                // The name ran into the end of the table without its NUL.
                ar_error("Illegal symtable in ar file ");
                break;
            }
        }
        // The next header follows the index on an even position.
        const int64_t next = 8 + ar_header_size + int64_t{size} + (size & 1);
        if (next > std::numeric_limits<int32_t>::max()) return;
        // The position comes from the index's size, not from how far the names were read, so a
        // damaged name list does not disturb this step. Sizes 13 and 14 both lead to 82.
        tobjectreader::seek(static_cast<int32_t>(next));
        if (!tobjectreader::read(header, ar_header_size)) return;
    }
    // `header` is now the one after the index, or the archive's first if it has no index; the base
    // stands just behind it.
    read_long_names(header);
}

// Any header other than "//" and blanks means that there is no long name table, and nothing is
// changed. `open_member` seeks for itself, so the bytes already read are not missed.
void tarobjectreader::read_long_names(const uint8_t* header) {
    const bool long_names = header[name_field] == '/' && header[name_field + 1] == '/' &&
                            std::all_of(header + name_field + 2, header + name_field + name_width,
                                        [](uint8_t c) { return c == ' '; });
    if (!long_names) return;
    const int32_t size = decode_member_size(header);
    if (size <= 0) return;
    std::vector<uint8_t> table;
    // The bytes go into a local table first, so a short read leaves `long_name_table` and
    // `long_name_size` as they were and in agreement.
    if (!read_bytes(table, size)) {
        ar_error("Invalid ar member size in ");
        return;
    }
    long_name_table = std::move(table);
    long_name_size = size;
}

} // namespace kqc
