// The .res reader and its resource section writer (see resfile.h).
#include "tools/resfile.h"

#include <algorithm>
#include <map>

#include "asmout/coffobj.h"
#include "asmout/objfile.h"

namespace kqc {
namespace {

/// A type, name or language key: a name (sorted first, by its UTF-16 units) or a number.
struct tres_key {
    bool named = false;
    std::u16string name;
    uint16_t id = 0;

    bool operator<(const tres_key& other) const {
        if (named != other.named) return named;
        return named ? name < other.name : id < other.id;
    }
};

using tlanguages = std::map<uint16_t, std::vector<uint8_t>>;
using tnames = std::map<tres_key, tlanguages>;
using ttypes = std::map<tres_key, tnames>;

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

/// Reads a type or name field at `at` (inside a header that ends at `end`): 0xFFFF and a number,
/// or a NUL-terminated UTF-16 name. `at` moves past it.
bool read_key(const std::vector<uint8_t>& b, size_t& at, size_t end, tres_key& key) {
    if (at + 2 > end) return false;
    if (get16(b, at) == 0xFFFF) {
        if (at + 4 > end) return false;
        key.id = get16(b, at + 2);
        at += 4;
        return true;
    }
    key.named = true;
    while (true) {
        if (at + 2 > end) return false;
        const char16_t unit = get16(b, at);
        at += 2;
        if (unit == 0) return !key.name.empty();
        key.name.push_back(unit);
    }
}

/// The entries of a .res file; an error text when it is none.
std::optional<std::string> read_res(const std::vector<uint8_t>& b, ttypes& types) {
    size_t at = 0;
    while (at < b.size()) {
        if (at + 8 > b.size()) return "truncated resource header";
        const uint64_t data_size = get32(b, at);
        const uint64_t header_size = get32(b, at + 4);
        const uint64_t header_end = at + header_size;
        const uint64_t data_end = header_end + data_size;
        if (header_size < 8 || header_end > b.size() || data_end > b.size())
            return "resource entry outside the file";
        size_t p = at + 8;
        tres_key type;
        tres_key name;
        if (!read_key(b, p, header_end, type) || !read_key(b, p, header_end, name))
            return "bad resource type or name";
        p = (p + 3) & ~size_t{3};
        // Data version, memory flags, language, version and characteristics follow.
        if (p + 16 > header_end) return "truncated resource header";
        const uint16_t language = get16(b, p + 6);
        // The empty entry that opens a 32-bit .res file carries nothing.
        const bool opening = data_size == 0 && !type.named && type.id == 0 && !name.named &&
                             name.id == 0;
        if (!opening) {
            std::vector<uint8_t> data(b.begin() + static_cast<std::ptrdiff_t>(header_end),
                                      b.begin() + static_cast<std::ptrdiff_t>(data_end));
            if (!types[type][name].emplace(language, std::move(data)).second)
                return "resource given twice";
        }
        at = static_cast<size_t>((data_end + 3) & ~uint64_t{3});
    }
    return std::nullopt;
}

constexpr uint32_t directory_size = 16;
constexpr uint32_t entry_size = 8;
constexpr uint32_t data_entry_size = 16;
constexpr uint32_t subdirectory_flag = 0x80000000u;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

/// The bytes of the section, built in the order the offsets are handed out: the root, the type
/// directories, the name directories, the data entries, the name strings, the data.
class tres_section {
  public:
    explicit tres_section(const ttypes& types) : types_(types) {}

    /// The section bytes; `data_entry_places` receives where each data entry's address lies.
    std::vector<uint8_t> build(std::vector<uint32_t>& data_entry_places) {
        // First the sizes of every part, so each offset is known before it is written.
        uint32_t directories = directory_size + entry_size * static_cast<uint32_t>(types_.size());
        uint32_t data_entries = 0;
        for (const auto& [type, names] : types_) {
            directories += directory_size + entry_size * static_cast<uint32_t>(names.size());
            for (const auto& [name, languages] : names) {
                directories += directory_size + entry_size * static_cast<uint32_t>(languages.size());
                data_entries += data_entry_size * static_cast<uint32_t>(languages.size());
            }
        }
        uint32_t strings = 0;
        for (const auto& [type, names] : types_) {
            strings += string_size(type);
            for (const auto& [name, languages] : names)
                strings += string_size(name);
        }
        next_directory_ = directory_size + entry_size * static_cast<uint32_t>(types_.size());
        next_data_entry_ = directories;
        next_string_ = directories + data_entries;
        next_data_ = (next_string_ + strings + 3) & ~3u;

        std::vector<uint8_t> out;
        // Root, then each type's directory, then each name's, in the same order.
        write_directory(out, types_, [&](const tnames& names) { return reserve_directory(names); });
        for (const auto& [type, names] : types_)
            write_directory(out, names,
                            [&](const tlanguages& languages) { return reserve_directory(languages); });
        std::vector<const std::vector<uint8_t>*> data;
        for (const auto& [type, names] : types_)
            for (const auto& [name, languages] : names)
                write_directory(out, languages, [&](const std::vector<uint8_t>& bytes) {
                    data.push_back(&bytes);
                    const uint32_t entry = next_data_entry_;
                    next_data_entry_ += data_entry_size;
                    return entry;
                });
        uint32_t data_pos = next_data_;
        for (const std::vector<uint8_t>* bytes : data) {
            data_entry_places.push_back(static_cast<uint32_t>(out.size()));
            put32(out, data_pos); // the image-relative address once relocated
            put32(out, static_cast<uint32_t>(bytes->size()));
            put32(out, 0);        // code page
            put32(out, 0);
            data_pos = (data_pos + static_cast<uint32_t>(bytes->size()) + 3) & ~3u;
        }
        for (const std::u16string* text : string_order_) {
            put16(out, static_cast<uint16_t>(text->size()));
            for (char16_t unit : *text)
                put16(out, unit);
        }
        out.resize(next_data_, 0);
        for (const std::vector<uint8_t>* bytes : data) {
            out.insert(out.end(), bytes->begin(), bytes->end());
            out.resize((out.size() + 3) & ~size_t{3}, 0);
        }
        return out;
    }

  private:
    static uint32_t string_size(const tres_key& key) {
        return key.named ? 2 + 2 * static_cast<uint32_t>(key.name.size()) : 0;
    }

    template <class Children> uint32_t reserve_directory(const Children& children) {
        const uint32_t at = next_directory_;
        next_directory_ += directory_size + entry_size * static_cast<uint32_t>(children.size());
        return at | subdirectory_flag;
    }

    /// One directory of `table`; `place` gives each child's offset field.
    template <class Table, class Place>
    void write_directory(std::vector<uint8_t>& out, const Table& table, Place place) {
        uint16_t named = 0;
        for (const auto& entry : table)
            named = static_cast<uint16_t>(named + (key_of(entry.first).named ? 1 : 0));
        put32(out, 0); // characteristics
        put32(out, 0); // time stamp
        put32(out, 0); // version
        put16(out, named);
        put16(out, static_cast<uint16_t>(table.size() - named));
        for (const auto& [key, child] : table) {
            const tres_key k = key_of(key);
            if (k.named) {
                put32(out, next_string_ | subdirectory_flag);
                string_order_.push_back(&key_text(key));
                next_string_ += string_size(k);
            } else {
                put32(out, k.id);
            }
            put32(out, place(child));
        }
    }

    static tres_key key_of(const tres_key& key) { return key; }
    static tres_key key_of(uint16_t language) { return tres_key{false, {}, language}; }
    static const std::u16string& key_text(const tres_key& key) { return key.name; }
    static const std::u16string& key_text(uint16_t) {
        static const std::u16string none;
        return none;
    }

    const ttypes& types_;
    uint32_t next_directory_ = 0;
    uint32_t next_data_entry_ = 0;
    uint32_t next_string_ = 0;
    uint32_t next_data_ = 0;
    std::vector<const std::u16string*> string_order_;
};

/// Collects the object in memory; the tool writes the file itself.
class tmemory_writer : public tobjectwriter {
  public:
    bool create_file(const std::string&) override { return true; }
    bool close_file() override { return true; }
    void write(const void* buffer, int32_t length) override {
        if (length <= 0) return;
        total_size += length;
        object_size += length;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + length);
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> coff_object(const ttypes& types) {
    std::vector<uint32_t> places;
    const std::vector<uint8_t> section_bytes = tres_section(types).build(places);
    TPECoffObjData data("resources");
    // The object holds the resources alone.
    data.current_section = nullptr;
    data.sections.clear();
    TObjSection* rsrc =
        data.create_section(".rsrc", 4, {oso_Data, oso_load, oso_readonly}, false);
    rsrc->write(section_bytes.data(), static_cast<int32_t>(section_bytes.size()));
    for (uint32_t place : places)
        rsrc->add_section_reloc(static_cast<int32_t>(place), rsrc, RELOC_RVA);
    tmemory_writer writer;
    TPECoffObjOutput output(&writer);
    output.write_objdata(data);
    return writer.bytes;
}

} // namespace

std::optional<std::string> res_to_coff(const std::vector<uint8_t>& res, std::vector<uint8_t>& object) {
    ttypes types;
    if (std::optional<std::string> error = read_res(res, types)) return error;
    if (types.empty()) return "no resources";
    // A directory counts its entries in 16 bits.
    bool fits = types.size() <= 0xFFFF;
    for (const auto& [type, names] : types) {
        fits = fits && names.size() <= 0xFFFF;
        for (const auto& [name, languages] : names)
            fits = fits && languages.size() <= 0xFFFF;
    }
    if (!fits || res.size() > 0x10000000) return "too many resources";
    object = coff_object(types);
    return std::nullopt;
}

} // namespace kqc
