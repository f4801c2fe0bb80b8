// The compiled-unit (KQU) file container: a 40-byte header and numbered entries read and written
// through a 16 KB buffer, with byte-order conversion, the basic value encodings and the two
// running checksums by which dependent units decide whether they must be recompiled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"
#include "infra/cstreams.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Format constants

constexpr int32_t kqu_header_size = 40;
constexpr int32_t kqu_entry_header_size = 6;
constexpr int32_t kqu_buffer_size = 16384;
constexpr int32_t kqu_version = 70;
constexpr uint16_t kqu_compiler_id = 0x8081;

/// Entry kinds (the `id` byte of an entry header).
constexpr uint8_t kqu_main_entry = 1;
constexpr uint8_t kqu_sub_entry = 2;

/// Module flags, kept in the header's `flags` word and in the module.
constexpr uint32_t modflag_init = 0x1;
constexpr uint32_t modflag_finalize = 0x2;
constexpr uint32_t modflag_big_endian = 0x4;
constexpr uint32_t modflag_library = 0x20;
constexpr uint32_t modflag_smartlink_lib = 0x40;
constexpr uint32_t modflag_object_file = 0x80;
constexpr uint32_t modflag_shared_lib = 0x100;
constexpr uint32_t modflag_no_code = 0x400;
constexpr uint32_t modflag_resourcestrings = 0x800;
constexpr uint32_t modflag_little_endian = 0x1000;
constexpr uint32_t modflag_release = 0x2000;
constexpr uint32_t modflag_threadvars = 0x4000;
constexpr uint32_t modflag_fpu_emulation = 0x8000;
constexpr uint32_t modflag_debuginfo = 0x10000;
constexpr uint32_t modflag_static_symtable = 0x20000;
constexpr uint32_t modflag_uses_variants = 0x40000;
constexpr uint32_t modflag_resource_files = 0x80000;
constexpr uint32_t modflag_exports = 0x100000;

/// Entry numbers.
constexpr uint8_t entry_module_name = 1;
constexpr uint8_t entry_source_files = 2;
constexpr uint8_t entry_used_units = 3;
constexpr uint8_t entry_link_unit_objects = 5;
constexpr uint8_t entry_link_unit_static_libs = 6;
constexpr uint8_t entry_link_unit_shared_libs = 7;
constexpr uint8_t entry_link_other_objects = 8;
constexpr uint8_t entry_link_other_static_libs = 9;
constexpr uint8_t entry_link_other_shared_libs = 10;
constexpr uint8_t entry_import_libs = 11;
constexpr uint8_t entry_deref_data = 17;
constexpr uint8_t entry_macro_table_flag = 18;
constexpr uint8_t entry_deref_map = 19;
// Symbol entries 20..35 and definition entries 40..58 are defined with their classes.
constexpr uint8_t entry_node_tree = 80;
constexpr uint8_t entry_skipped_81 = 81;
constexpr uint8_t entry_start_defs = 248;
constexpr uint8_t entry_end_defs = 249;
constexpr uint8_t entry_start_syms = 250;
constexpr uint8_t entry_end_syms = 251;
constexpr uint8_t entry_end_interface = 252;
constexpr uint8_t entry_end_implementation = 253;
constexpr uint8_t entry_end = 255;

// ---------------------------------------------------------------------------------------------
// Records

/// The 40-byte file header. It is stored little-endian field by field and never byte-swapped.
struct tkquheader {
    std::array<char, 3> id{};
    std::array<char, 3> version{};
    uint16_t compiler = 0;
    uint16_t cpu = 0;
    uint16_t target = 0;
    uint32_t flags = 0;
    uint32_t size = 0;
    uint32_t checksum = 0;
    uint32_t interface_checksum = 0;
    uint32_t def_count = 0;
    uint32_t sym_count = 0;
    /// CRC of every byte after the header, entry headers included: a damaged file is told
    /// from a good one before anything in it is used.
    uint32_t payload_crc = 0;

    /// The 40 bytes as stored at file offset 0.
    std::array<uint8_t, kqu_header_size> to_bytes() const;
    /// The header those 40 bytes hold.
    static tkquheader from_bytes(const uint8_t* bytes);
};

/// An entry header: payload size, kind (1 main, 2 sub) and entry number.
struct tkquentry {
    int32_t size = 0;
    uint8_t id = 0;
    uint8_t nr = 0;
};

/// A normal (32-byte) set value: element n in bit n mod 8 of byte n div 8.
using tkqunormalset = std::array<uint8_t, 32>;

// ---------------------------------------------------------------------------------------------
// The 10-byte extended real codec (x87 layout: 64-bit mantissa with explicit integer bit, then
// sign and a 15-bit exponent biased by 16383, little-endian)

/// The extended value that equals `value` exactly (every double is representable); NaNs keep
/// their sign and quiet bit, infinities stay infinities.
std::array<uint8_t, 10> double_to_extended(double value);
/// The double nearest to the extended value in `bytes` (round to nearest even); values out of
/// range become infinities or zeros with the right sign. Unnormal and pseudo encodings, which an
/// x87 would reject, give a quiet NaN.
double extended_to_double(const uint8_t* bytes);

// ---------------------------------------------------------------------------------------------
// The file

/// A KQU file being read or written. The typed readers never read past the current entry: a
/// value that does not fit sets `error` and yields zero, so corrupt input never crashes.
class tkqufile : public TObject {
  public:
    explicit tkqufile(const std::string& file_name);
    /// Closes the file.
    ~tkqufile() override;
    tkqufile(const tkqufile&) = delete;
    tkqufile& operator=(const tkqufile&) = delete;

    // Life cycle -------------------------------------------------------------------------------

    /// All 40 header bytes zero, then id "KQU" and version "070".
    void new_header();
    /// The header begins with "KQU".
    bool check_id() const;
    /// The numeric value of the three version characters; 0 when they are not a number.
    int32_t version() const;

    /// Opens `file_name` read-only; false when it cannot be opened, is not a regular file (a
    /// FIFO is never waited on) or is shorter than 40 bytes. Reads the header, chooses byte
    /// swapping, empties the buffer and the current entry.
    bool open_file();
    /// The file just opened holds exactly the payload its header counts, with the header's
    /// payload CRC; reading starts again after the header.
    bool payload_intact();
    /// The same over a copy of `size` bytes in memory (for tools that hold a file image).
    bool open_memory(const uint8_t* data, int32_t size);
    /// Creates the file (unless CRC-only) with a placeholder header and begins the first entry;
    /// false when the file cannot be created.
    bool create_file();
    /// Writes the filled header at offset 0 with `size` and `modflag_little_endian` set (nothing
    /// when CRC-only).
    void write_header();
    /// Writes the buffer when writing.
    void flush();
    /// Flushes and closes; nothing when already closed.
    void close_file();
    /// Closes the host file keeping the read position / reopens it there (reading only).
    void temp_close();
    void temp_open();

    // Reading entries --------------------------------------------------------------------------

    /// Skips the rest of the current entry and reads the next entry header; the entry number,
    /// or 0 with `error` set when the header is short, its size negative or its id not 1 or 2.
    uint8_t read_entry();
    bool end_of_entry() const;
    int32_t entry_size() const { return entry.size; }
    /// Payload bytes not yet read in the current entry.
    int32_t entry_left() const;
    /// Of those, the bytes the file really holds: what a count read from the entry may be
    /// checked against, since a corrupt size can claim more than the file has.
    int32_t entry_data_left() const;
    /// Reads entries until a main entry `nr`, an entry number 0 or 255; true when `nr` was found.
    bool skip_until_entry(uint8_t nr);

    /// Reads `n` bytes, or nothing (with `error` set) when fewer are left in the entry.
    void get_data(void* buffer, int32_t n);
    /// Reads up to `n` bytes (what is left in the entry); the count read.
    int32_t get_data_partial(void* buffer, int32_t n);

    uint8_t get_byte();
    uint16_t get_word();
    int32_t get_longint();
    int64_t get_int64();
    /// A pointer-sized value: 32 bits on every target.
    uint32_t get_pointer();
    /// 10-byte extended (8-byte double for the Win64 target), never swapped.
    double get_real();
    /// Length byte and characters; empty with `error` set when they do not fit.
    std::string get_string();
    uint32_t get_small_set();
    tkqunormalset get_normal_set();

    // Writing entries --------------------------------------------------------------------------

    /// Begins an entry: a placeholder header (kind `entry_kind`, number 255, size 0).
    void new_entry();
    /// Closes the current entry under `nr` with size `entry_pos`, then begins the next one.
    void write_entry(uint8_t nr);

    /// Adds the bytes to the checksums as the switches say and writes them.
    void put_data(const void* buffer, int32_t n);
    void put_byte(uint8_t b);
    void put_word(uint16_t w);
    void put_longint(int32_t l);
    void put_int64(int64_t v);
    void put_pointer(uint32_t p);
    void put_real(double d);
    /// Length byte and characters (a longer text is cut to 255 characters).
    void put_string(const std::string& s);
    void put_small_set(uint32_t s);
    void put_normal_set(const tkqunormalset& s);

    // State --------------------------------------------------------------------------------------

    int32_t mode = 0; ///< 0 closed, 1 reading, 2 writing
    std::string file_name;
    int32_t file_size = 0;
    bool swap_bytes = false;
    int32_t buffer_start = 0;
    int32_t buffer_size = 0;
    int32_t buffer_index = 0;
    int32_t entry_buffer_start = 0;
    int32_t entry_offset = 0;
    int32_t entry_pos = 0;
    tkquentry entry;
    bool closed = true;
    bool temp_closed = false;
    int32_t temp_close_pos = 0;
    uint8_t entry_kind = kqu_main_entry;
    tkquheader header;
    uint32_t crc = 0;
    uint32_t interface_crc = 0;
    bool error = false;
    bool do_crc = false;
    bool do_interface_crc = false;
    bool crc_only = false;
    /// Set when the host refused bytes while writing: the file on disk is incomplete.
    bool write_failed = false;

  private:
    bool open_stream(std::unique_ptr<TCStream> stream);
    /// The CRC of the host file's bytes after the header, read from offset 40 to its end.
    uint32_t crc_after_header();
    void reset_read_state();
    /// Buffered copy from the file; the count copied (short only at the end of the file).
    int32_t read_data(void* buffer, int32_t n);
    /// `n` payload bytes of the current entry (zeros and `error` past the file's end); the
    /// count the file held.
    int32_t read_payload(void* buffer, int32_t n);
    /// Buffered skip; the count skipped.
    int32_t skip_data(int32_t n);
    bool refill();
    void write_data(const void* buffer, int32_t n);
    void write_buffer_out();
    void patch_entry_header(const uint8_t* bytes);
    /// An unsigned value of sizeof(T) bytes in the file's byte order.
    template <class T> T get_ordinal();
    template <class T> void put_ordinal(T v);

    std::unique_ptr<TCStream> file_;
    std::unique_ptr<uint8_t[]> buffer_;
    /// Where the host file was before a temporary close, to reopen the same kind of stream.
    bool memory_image_ = false;
};

} // namespace kqc
