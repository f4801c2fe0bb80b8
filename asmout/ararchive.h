// ar archives of object files: a writer that collects members in memory and writes the archive
// with its symbol index and long-name table at the end, and a reader that finds the member
// defining a symbol and reads it as if it were a file of its own, never past its end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "asmout/objfile.h"
#include "infra/cclasses.h"

namespace kqc {

/// Bytes of a member header.
constexpr int32_t ar_header_size = 60;
/// The archive's first bytes.
inline constexpr std::string_view ar_magic = "!<arch>\n";

/// Seconds since 1970-01-01 00:00 of the platform layer's local time, without a time-zone
/// correction, as the date field shows it.
int64_t ar_unix_time();

/// An object writer whose files are members of one archive. Members are written one after
/// another into memory; `write_archive` writes the archive file.
class tarobjectwriter : public tobjectwriter {
  public:
    /// Keeps the name and takes the date; no file is opened yet.
    explicit tarobjectwriter(const std::string& archive_name);
    /// Frees the members; an archive not written by then is not written at all.
    ~tarobjectwriter() override;

    /// Starts a member (`create_member`).
    bool create_file(const std::string& member_name) override;
    /// Ends the member (`close_member`); always true.
    bool close_file() override;
    /// Records `name` in the index as defined by the current member.
    void write_sym(const std::string& name) override;
    void write(const void* buffer, int32_t length) override;

    bool create_member(const std::string& member_name);
    bool close_member();
    /// Writes the archive unless errors were counted (then false, nothing written): the
    /// magic, the index when symbols were recorded, the long names when any, the members. An
    /// archive that cannot be created or written completely is error 9004 with its name (a
    /// partial file is removed) and false.
    bool write_archive();
    /// The 60-byte header of a member `name` (long names go to the long-name member).
    std::array<uint8_t, ar_header_size> make_member_header(const std::string& name, int64_t size,
                                                           const std::string& mode,
                                                           const std::string& owner,
                                                           const std::string& group);

    std::string archive_name;
    std::vector<uint8_t> member_buffer;  ///< every member with its header
    std::vector<uint8_t> symbol_offsets; ///< 4 bytes per symbol: its member's header position
    std::vector<uint8_t> symbol_names;   ///< NUL-terminated
    std::vector<uint8_t> long_names;     ///< "name/" LF each
    int32_t member_start = 0;
    std::string member_name;
    std::string archive_date;
};

/// A symbol of an archive's index and the header position of the member that defines it.
class TArSymbol : public TFPHashObject {
  public:
    TArSymbol(TFPHashObjectList* list, std::string_view name, int32_t member_offset)
        : TFPHashObject(list, name), member_offset(member_offset) {}
    int32_t member_offset;
};

/// Reads an archive's index at creation; a member opened by a symbol it defines then reads
/// like a file, positions counting from the member's start.
class tarobjectreader : public tobjectreader {
  public:
    /// Opens the archive (a failure is reported by the base) and reads its index.
    explicit tarobjectreader(const std::string& archive_name);
    ~tarobjectreader() override;

    /// The archive's name, then "(" + member + ")" while a member is open.
    std::string file_name() const override;
    /// Opens the member defining `symbol` (`open_member`).
    bool open_file(const std::string& symbol) override;
    /// Closes the member (`close_member`); the archive stays open.
    void close_file() override;
    /// Positions inside the open member.
    void seek(int32_t position) override;
    /// While a member is open, a read reaching past its end fails.
    bool read(void* buffer, int32_t length) override;

    /// False without a message when no member defines `symbol`.
    bool open_member(const std::string& symbol);
    void close_member();
    /// The member name of a header's name field ("" after an error).
    std::string decode_member_name(const uint8_t* header);
    /// The size field's value; a value of 0 or less (or none) is an error, returned anyway.
    int32_t decode_member_size(const uint8_t* header);

    TFPHashObjectList archive_symbols{true};
    std::vector<uint8_t> long_name_table;
    int32_t long_name_size = 0;
    int32_t member_data_pos = 0;
    int32_t member_size = 0;
    std::string member_name;

  private:
    void read_archive_index();
    /// Reads the long-name table when `header` is the "//" member.
    void read_long_names(const uint8_t* header);
    void ar_error(const std::string& text);

    std::string archive_file_;
    bool member_open_ = false;
    int32_t member_pos_ = 0;
};

} // namespace kqc
