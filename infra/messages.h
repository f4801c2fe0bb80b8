// The numbered message table: the built-in texts, message files that replace them line by line,
// and the substitution of the $1..$9 placeholders. Diagnostics own the one table of a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "infra/basicutils.h"

namespace kqc {

/// Message number = class * 1000 + index; the class selects an index array, the index its entry.
constexpr int32_t message_class_count = 20;
/// Entries of classes 1..20 (valid indices 0 .. size - 1).
constexpr std::array<int32_t, message_class_count> message_class_sizes = {
    24, 82, 230, 79, 62, 47, 102, 23, 136, 64, 41, 1, 1, 1, 1, 1, 1, 1, 1, 1};

/// The built-in block, generated at build time from infra/data/messages.msg: the stored messages
/// "NNNNN_body" in file order, each 0-terminated; the size counts every terminator.
extern const char builtin_message_text[];
extern const int32_t builtin_message_text_size;
/// Number of stored messages in the built-in block.
extern const int32_t builtin_message_count;

/// Length of the level part of a body ("E_" of "E_text"): up to and including its first
/// underscore when that is among the first five characters, else 0.
std::size_t message_level_length(const char* body);

/// One message of a message file, in the form the table stores it.
struct TMessageFileEntry {
    int32_t line = 0;   ///< line of the file where the message starts
    std::string name;   ///< the identifier in front of '='
    int32_t number = 0; ///< value of the five digits
    std::string head;   ///< the five digits and the separator (absent when the line ends there)
    std::string body;   ///< everything after the separator; lines joined by line feeds
};

/// Reports a format error: (line number, text such as "no = found").
using message_error_report = std::function<void(int32_t, const std::string&)>;

/// Bytes a message file may hold: many times the built-in texts, and a bound for a device
/// that never ends.
constexpr std::size_t max_message_file_size = 1 << 20;

/// Splits a message file into lines (line feed ends a line, a CR before it is dropped, text after
/// an embedded 0 is dropped). Not ok, with `lines` unchanged, when the file cannot be read or
/// holds more than `max_message_file_size` bytes.
tbounded_read read_message_file_lines(const std::string& file_name,
                                      std::vector<std::string>& lines);

/// Reads the messages of a message file's lines (each cut to 255 characters), skipping empty
/// lines and lines that start with '#', '%' or ';'. Every format error is reported; the result
/// is complete only when there was none.
std::vector<TMessageFileEntry> parse_message_lines(const std::vector<std::string>& lines,
                                                   const message_error_report& report);

/// The message table. It shows either a block it does not own (the built-in one, `intern`) or
/// a block it allocated from a message file.
class TMessage {
  public:
    /// A table of `n` classes with the given sizes and an empty index; none when `n` differs
    /// from the number of sizes.
    static std::unique_ptr<TMessage> init(int32_t n, std::span<const int32_t> sizes);
    ~TMessage() { done(); }
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;

    /// Frees the class arrays and an allocated block; afterwards no number has a body.
    void done();
    /// Shows `text` (not owned, `size` bytes of stored messages) and indexes it. Result true.
    bool use_builtin_text(const char* text, int32_t size);
    /// Replaces the texts of the messages in a message file. Over the built-in block, messages
    /// the file lacks keep their texts; over an earlier file's block they have none. A built-in
    /// error or fatal message keeps its level letters in front of the file's text. Errors are
    /// printed on standard output; on any error the result is false and the table is as it was.
    bool load_file(const std::string& file_name);
    /// Every number loses its body.
    void zero_index();
    /// Indexes the current block; a later message with the same number wins, numbers outside
    /// the table are ignored.
    void build_index();

    /// The body of message `nr`, or none (also for numbers outside the table).
    const char* get_raw(int32_t nr) const;
    /// The body of `nr` with $1..$9 replaced from `args`, at most 255 characters; "msg nr "
    /// and the number when it has no body.
    std::string get(int32_t nr, std::span<const std::string> args) const;

    bool intern() const { return intern_; }
    int32_t allocated_size() const { return allocated_size_; }
    int32_t text_size() const { return text_size_; }
    int32_t class_count() const { return class_count_; }
    const char* text_block() const { return text_block_; }
    /// Entries of class `cls` (1-based); 0 outside the table.
    int32_t class_size(int32_t cls) const;

  private:
    using class_arrays = std::vector<std::vector<const char*>>;

    TMessage() = default;
    /// The arrays of this table's shape with every entry none.
    class_arrays empty_index() const;
    /// Files the stored messages of `text` into `index`.
    static void index_text(const char* text, int32_t size, class_arrays& index);
    static const char* lookup(const class_arrays& index, int32_t nr);
    /// The stored form of `entries`, with the levels of built-in errors kept.
    std::vector<char> build_block(const std::vector<TMessageFileEntry>& entries) const;

    bool intern_ = false;
    int32_t allocated_size_ = 0;
    int32_t text_size_ = 0;
    int32_t class_count_ = 0;
    const char* text_block_ = nullptr;
    class_arrays class_index_;
    std::vector<int32_t> class_size_;
    std::unique_ptr<char[]> owned_text_; ///< the allocated block, when not intern
    // The block last given as built-in: message files keep its error levels.
    const char* builtin_text_ = nullptr;
    int32_t builtin_size_ = 0;
};

/// `text` with each "$d" (d = 1..9) replaced by argument d (empty when not given); any other
/// '$' stays. At most 255 characters.
std::string replace_message_arguments(const std::string& text, std::span<const std::string> args);

/// Copies the line at `cursor` (at most 255 characters) into `dest` and moves past its line feed;
/// `cursor` becomes none when it then stands on the terminating 0.
void copy_text_line(const char*& cursor, std::string& dest);

} // namespace kqc
