// The header patch of a linked Windows CE image (see the header). The image is outside input:
// every header, count and position is checked against the file before anything is written.
#include "targets/pepatch.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kqc {

namespace {

// Patches a PE32 image in place through a `tpe_image_file`. `patch_pe_image` has `read_layout`
// check the image and return a copy of its headers with the gaps to zero; `write_patch` then
// changes that copy, writes it back, rereads it for the reported stack sizes and zeroes the gaps.
// Reading comes wholly before writing, so an image refused by `read_layout` is left untouched. The
// file is closed at the end of the patch, so a file object serves for one patch.
constexpr uint32_t dos_header_size = 64;
// The four bytes at 60 to 63 end the 64-byte block, so reading that block is enough to find the PE
// signature.
constexpr uint32_t pe_header_pos_field = 60;
constexpr uint32_t file_header_size = 20;
// The least size accepted: an image declaring a smaller optional header is refused. A larger one
// passes, but just its first 224 bytes are read and rewritten.
constexpr uint32_t optional_header_size = 224;
constexpr uint32_t headers_size = file_header_size + optional_header_size;
constexpr uint32_t section_header_size = 40;
/// More sections than any loader takes.
constexpr uint32_t max_sections = 96;
// 64-bit images carry another magic and place several later fields elsewhere, so the offsets below
// hold for this one alone.
constexpr uint16_t pe32_magic = 0x10B;

// Offsets within the file header.
constexpr uint32_t fh_section_count = 2;
constexpr uint32_t fh_time_stamp = 4;
constexpr uint32_t fh_optional_size = 16;
// Offsets within the optional header.
constexpr uint32_t oh_magic = 0;
constexpr uint32_t oh_code_size = 4;
constexpr uint32_t oh_initialized_size = 8;
constexpr uint32_t oh_uninitialized_size = 12;
constexpr uint32_t oh_image_base = 28;
constexpr uint32_t oh_image_major = 44;
constexpr uint32_t oh_image_minor = 46;
constexpr uint32_t oh_subsystem = 68;
constexpr uint32_t oh_stack_reserve = 72;
constexpr uint32_t oh_stack_commit = 76;
constexpr uint32_t oh_loader_flags = 88;
// Offsets within a section header.
constexpr uint32_t sh_virtual_size = 8;
constexpr uint32_t sh_raw_size = 16;
constexpr uint32_t sh_raw_pos = 20;

// Assembles the value byte by byte, lowest first, so it works on any host byte order and at
// unaligned positions. Each byte is widened to unsigned before the shift, which keeps a top byte
// of 0x80 or more out of the sign bit of an `int`.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The inverse of `get32`: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Owns the stdio handle. Every read and write seeks first, which also meets stdio's rule that a
// positioning call must stand between reading and writing on the same stream.
class tstdio_image_file : public tpe_image_file {
  public:
    explicit tstdio_image_file(std::FILE* file) : file_(file) {}
    ~tstdio_image_file() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    tstdio_image_file(const tstdio_image_file&) = delete;
    tstdio_image_file& operator=(const tstdio_image_file&) = delete;

    bool read_at(uint32_t position, void* buffer, uint32_t count) override {
        return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0 &&
               std::fread(buffer, 1, count, file_) == count;
    }
    bool write_at(uint32_t position, const void* buffer, uint32_t count) override {
        return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0 &&
               std::fwrite(buffer, 1, count, file_) == count;
    }
    // Gives 0 when the size cannot be determined or exceeds 32 bits; `read_layout` then refuses
    // the image, as no header fits in 0 bytes. Moves the file position, which does no harm because
    // each access seeks for itself.
    uint32_t size() override {
        if (std::fseek(file_, 0, SEEK_END) != 0) return 0;
        const long end = std::ftell(file_);
        return end < 0 || end > 0xFFFFFFFFL ? 0 : static_cast<uint32_t>(end);
    }
    bool close() override {
        // The last write is still in stdio's buffer: only closing tells whether it arrived.
        const bool closed = std::fclose(file_) == 0;
        // The handle is gone even when closing failed; clearing it stops the destructor from
        // closing it a second time. No other call may follow.
        file_ = nullptr;
        return closed;
    }

  private:
    std::FILE* file_;
};

/// A run of bytes to zero.
struct tfill {
    uint32_t position;
    uint32_t length;
};

/// The headers of the image as read, with the slack to zero; empty when `file` holds no PE32
/// image whose headers and sections lie inside it.
struct timage_layout {
    uint32_t headers_pos = 0; ///< the file header, behind the signature
    std::array<uint8_t, headers_size> headers{};
    std::optional<tfill> header_slack;
    std::vector<tfill> section_fills; ///< in section order
};

std::optional<timage_layout> read_layout(tpe_image_file& file) {
    const uint64_t file_size = file.size();
    std::array<uint8_t, dos_header_size> dos{};
    if (!file.read_at(0, dos.data(), dos_header_size)) return std::nullopt;
    timage_layout layout;
    const uint64_t signature_pos = get32(dos.data() + pe_header_pos_field);
    // The sum is made in 64 bits, so a header position near 0xFFFFFFFF cannot wrap round and pass.
    if (signature_pos + 4 + headers_size > file_size) return std::nullopt;
    std::array<uint8_t, 4> signature{};
    if (!file.read_at(static_cast<uint32_t>(signature_pos), signature.data(), 4) ||
        signature != std::array<uint8_t, 4>{'P', 'E', 0, 0})
        return std::nullopt;
    layout.headers_pos = static_cast<uint32_t>(signature_pos + 4);
    if (!file.read_at(layout.headers_pos, layout.headers.data(), headers_size)) return std::nullopt;
    const uint8_t* optional = layout.headers.data() + file_header_size;
    const uint32_t optional_size = get16(layout.headers.data() + fh_optional_size);
    if (get16(optional + oh_magic) != pe32_magic || optional_size < optional_header_size)
        return std::nullopt;

    const uint32_t count = get16(layout.headers.data() + fh_section_count);
    // The section table follows the optional header at its declared size, not at the fixed 224.
    // With the signature at 128, the file header is at 132 and, for a size of 224, the table at
    // 376; three sections end it at 496.
    const uint64_t table_pos = uint64_t{layout.headers_pos} + file_header_size + optional_size;
    const uint64_t table_end = table_pos + uint64_t{count} * section_header_size;
    // Checked before the table is allocated, so a false count cannot ask for more than 96 entries.
    if (count > max_sections || table_end > file_size) return std::nullopt;
    std::vector<uint8_t> table(static_cast<size_t>(table_end - table_pos));
    if (!table.empty() &&
        !file.read_at(static_cast<uint32_t>(table_pos), table.data(),
                      static_cast<uint32_t>(table.size())))
        return std::nullopt;
    std::optional<uint64_t> data_start;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* header = table.data() + i * section_header_size;
        const uint64_t raw_pos = get32(header + sh_raw_pos);
        // A section without data in the file, such as uninitialized data, has nothing to zero. It
        // must not set `data_start` either, since a start of 0 would suppress the header slack.
        if (raw_pos == 0) continue;
        const uint64_t raw_size = get32(header + sh_raw_size);
        const uint64_t virtual_size = get32(header + sh_virtual_size);
        // Also makes the narrowing casts below lossless, as `file_size` itself fits in 32 bits.
        if (raw_pos + raw_size > file_size) return std::nullopt;
        if (!data_start) data_start = raw_pos;
        // A section whose memory is larger than its data has no slack.
        if (raw_size > virtual_size)
            layout.section_fills.push_back({static_cast<uint32_t>(raw_pos + virtual_size),
                                            static_cast<uint32_t>(raw_size - virtual_size)});
    }
    // With the table ending at 496 and the first data at 1024, 528 bytes from 496 on are zeroed.
    // No gap, no fill.
    if (data_start && *data_start > table_end)
        layout.header_slack = tfill{static_cast<uint32_t>(table_end),
                                    static_cast<uint32_t>(*data_start - table_end)};
    return layout;
}

// Changes just the copy in memory. Optional values that are not set leave the linker's own fields
// as they were.
void apply_changes(uint8_t* headers, const tpe_patch& patch) {
    uint8_t* optional = headers + file_header_size;
    put32(optional + oh_stack_reserve, patch.stack_reserve);
    if (patch.loader_flags) put32(optional + oh_loader_flags, *patch.loader_flags);
    if (patch.image_base) put32(optional + oh_image_base, *patch.image_base);
    if (patch.stack_commit) put32(optional + oh_stack_commit, *patch.stack_commit);
    // Must come after `stack_reserve` is stored: both go to the same field, and this one wins when
    // given.
    if (patch.max_stack_reserve) put32(optional + oh_stack_reserve, *patch.max_stack_reserve);
    put16(optional + oh_subsystem, pe_subsystem_wince_gui);
    if (patch.major_version) put16(optional + oh_image_major, *patch.major_version);
    if (patch.minor_version) put16(optional + oh_image_minor, *patch.minor_version);
    // Zeroed in every patched image, so the field no longer depends on when it was linked.
    put32(headers + fh_time_stamp, 0);
}

// Stops at the first failure, which can leave the file partly patched.
tpe_patch_status write_patch(tpe_image_file& file, timage_layout& layout, const tpe_patch& patch,
                             tpe_patch_result& result) {
    apply_changes(layout.headers.data(), patch);
    if (!file.write_at(layout.headers_pos, layout.headers.data(), headers_size))
        return tpe_patch_status::write_failed;
    std::array<uint8_t, headers_size> again{};
    if (!file.read_at(layout.headers_pos, again.data(), headers_size))
        return tpe_patch_status::write_failed;
    // Taken from the reread bytes, so the result reports what the file gives back rather than what
    // was requested.
    result.stack_reserved = get32(again.data() + file_header_size + oh_stack_reserve);
    result.stack_committed = get32(again.data() + file_header_size + oh_stack_commit);

    std::vector<tfill> fills;
    if (layout.header_slack) fills.push_back(*layout.header_slack);
    fills.insert(fills.end(), layout.section_fills.rbegin(), layout.section_fills.rend());
    uint32_t longest = 0;
    for (const tfill& fill : fills)
        longest = std::max(longest, fill.length);
    // One zero buffer of the longest length serves all fills; without fills it is empty and the
    // loop does nothing.
    const std::vector<uint8_t> zeros(longest);
    for (const tfill& fill : fills)
        if (!file.write_at(fill.position, zeros.data(), fill.length))
            return tpe_patch_status::write_failed;
    return tpe_patch_status::done;
}

} // namespace

// The mode requires an existing file, keeps its contents and does no newline translation. Gives
// null when it cannot be opened for both reading and writing.
std::unique_ptr<tpe_image_file> open_pe_image_file(const std::string& host_name) {
    std::FILE* file = std::fopen(host_name.c_str(), "r+b");
    if (file == nullptr) return nullptr;
    return std::make_unique<tstdio_image_file>(file);
}

// Without a layout the status keeps its initial value and the sizes are not filled in. The file is
// closed in either case, and a failed close replaces only `done`, so an earlier failure stays
// visible.
tpe_patch_result patch_pe_image(tpe_image_file& file, const tpe_patch& patch) {
    tpe_patch_result result;
    std::optional<timage_layout> layout = read_layout(file);
    if (layout) {
        const uint8_t* optional = layout->headers.data() + file_header_size;
        result.code_size = get32(optional + oh_code_size);
        result.initialized_data_size = get32(optional + oh_initialized_size);
        result.uninitialized_data_size = get32(optional + oh_uninitialized_size);
        result.status = write_patch(file, *layout, patch, result);
    }
    // An image whose last bytes never reached the disk is no patched image.
    if (!file.close() && result.status == tpe_patch_status::done)
        result.status = tpe_patch_status::close_failed;
    return result;
}

} // namespace kqc
