// The numbered message table: indexing stored messages, reading message files and replacing
// the $1..$9 placeholders of a message body.
#include "infra/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "infra/basicutils.h"

namespace kqc {

namespace {

// Turns message texts into a table of body pointers addressed by class and index, and formats
// bodies on request. A message file passes through line splitting, parsing into entries and
// serialising into one block of 0-terminated texts, which the same indexer reads as the built-in
// block. The index holds pointers into those blocks and not copies, so a block must outlive the
// index that refers to it. Loading prepares block and index on the side and swaps them in last,
// which leaves the table untouched when a file is rejected.
bool is_comment_line(const std::string& line) {
    return line.empty() || line[0] == '#' || line[0] == '%' || line[0] == ';';
}

/// True when the level letters of `body` make it an error or a fatal message.
bool has_error_level(const char* body) {
    const std::size_t n = message_level_length(body);
    // The length n counts the underscore, so i + 1 < n visits the letters only: for "E_text" n is
    // 2 and just 'E' is tested. With no level part n is 0 and the loop does not run.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const char c = body[i];
        if (c == 'E' || c == 'e' || c == 'F' || c == 'f') return true;
    }
    return false;
}

// The line names a file given by the user: shown escaped, like every message line.
void print_line(const std::string& line) {
    std::printf("%s\n", displayable_text(line).c_str());
}

} // namespace

std::size_t message_level_length(const char* body) {
    for (std::size_t i = 0; i < 5 && body[i] != 0; ++i)
        if (body[i] == '_') return i + 1;
    return 0;
}

tbounded_read read_message_file_lines(const std::string& file_name,
                                      std::vector<std::string>& lines) {
    std::string content;
    const tbounded_read result = read_file_bounded(file_name, max_message_file_size, content);
    if (result != bounded_read_ok) return result;

    // Cleared only after a successful read, so a failure leaves the caller's lines as they were.
    lines.clear();
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The table stores 0-terminated texts; a 0 inside a line would split a message.
        const std::size_t zero = line.find('\0');
        if (zero != std::string::npos) line.resize(zero);
        lines.push_back(std::move(line));
        // A line feed at the very end of the content puts start at its size, so no extra empty
        // line follows.
        start = end + 1;
    }
    return bounded_read_ok;
}

std::vector<TMessageFileEntry> parse_message_lines(const std::vector<std::string>& lines,
                                                   const message_error_report& report) {
    std::vector<TMessageFileEntry> entries;
    bool multiline = false;
    bool first_body_line = false;
    int32_t line_nr = 0;
    for (const std::string& raw : lines) {
        ++line_nr;
        const std::string line = cut_string(raw);
        // Checked before the comment test, so inside a multi-line body empty lines and lines
        // starting with '#', '%' or ';' are kept as text. Only a line that is exactly "]" ends the
        // body.
        if (multiline) {
            if (line == "]") {
                multiline = false;
                continue;
            }
            std::string& body = entries.back().body;
            // A flag is used instead of testing for an empty body, so that an empty first line
            // still counts: the lines "" and "a" give "\na".
            if (!first_body_line) body += '\n';
            body += line;
            first_body_line = false;
            continue;
        }
        if (is_comment_line(line)) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            report(line_nr, "no = found");
            continue;
        }
        std::size_t p = eq + 1;
        while (p < line.size() && is_digit(line[p]))
            ++p;
        const std::size_t digits = p - eq - 1;
        if (digits == 0) report(line_nr, "no number found");
        // Parsing continues after a report, so one pass finds further errors and still recognises
        // a multi-line opening. A line without digits gets both reports.
        if (digits != 5) report(line_nr, "number length is not 5");

        // The character at p is the separator; a '[' after it opens a multi-line message.
        TMessageFileEntry entry;
        entry.line = line_nr;
        entry.name = line.substr(0, eq);
        // Exactly five digits reach stoi, so it can neither throw nor overflow.
        entry.number = digits == 5 ? std::stoi(line.substr(eq + 1, 5)) : 0;
        // For "name=02005_E_text" eq is 4 and p is 10, which gives the head "02005_" and the body
        // "E_text". When the line ends after the digits, substr stops there and the head has five
        // characters.
        entry.head = line.substr(eq + 1, digits + 1);
        if (p + 1 < line.size() && line[p + 1] == '[') {
            multiline = true;
            first_body_line = true;
        } else if (p + 1 < line.size()) {
            entry.body = line.substr(p + 1);
        }
        entries.push_back(std::move(entry));
    }
    // The closing "]" was still expected after the last line, hence the number one past it.
    if (multiline) report(line_nr + 1, "still in multiline mode");
    return entries;
}

std::unique_ptr<TMessage> TMessage::init(int32_t n, std::span<const int32_t> sizes) {
    if (n < 0 || static_cast<std::size_t>(n) != sizes.size()) return nullptr;
    // A negative size would turn into a huge unsigned count when the arrays are allocated.
    if (std::any_of(sizes.begin(), sizes.end(), [](int32_t s) { return s < 0; })) return nullptr;
    std::unique_ptr<TMessage> table(new TMessage);
    table->class_count_ = n;
    table->class_size_.assign(sizes.begin(), sizes.end());
    // empty_index reads class_size_, so the sizes must be assigned first.
    table->class_index_ = table->empty_index();
    return table;
}

void TMessage::done() {
    // The entries point into the text block released below, so they go with it. With no arrays
    // left, lookup finds every number out of range.
    class_index_.clear();
    class_size_.clear();
    owned_text_.reset();
    text_block_ = nullptr;
    builtin_text_ = nullptr;
    builtin_size_ = 0;
    intern_ = false;
    allocated_size_ = 0;
    text_size_ = 0;
    class_count_ = 0;
}

TMessage::class_arrays TMessage::empty_index() const {
    class_arrays index(class_size_.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i].assign(static_cast<std::size_t>(class_size_[i]), nullptr);
    return index;
}

void TMessage::zero_index() {
    for (auto& entries : class_index_)
        std::fill(entries.begin(), entries.end(), nullptr);
}

void TMessage::index_text(const char* text, int32_t size, class_arrays& index) {
    if (!text || size <= 0) return;
    const char* p = text;
    const char* const end = text + size;
    while (p < end) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, end - p));
        // An unterminated rest of the block is no message.
        if (!zero) break;
        const std::size_t len = zero - p;
        // A stored text that does not start with five digits is skipped, and the scan resumes
        // after its terminator.
        if (len >= 5 && std::all_of(p, p + 5, is_digit)) {
            const int32_t nr = (p[0] - '0') * 10000 + (p[1] - '0') * 1000 + (p[2] - '0') * 100 +
                               (p[3] - '0') * 10 + (p[4] - '0');
            // "02005_E_text" is number 2005: class 2, index 5, stored at index[1][5] because
            // classes count from 1.
            const std::size_t cls = nr / 1000;
            const std::size_t idx = nr % 1000;
            // The body follows the digits and the separator; a message that ends after its
            // digits has an empty body.
            if (cls >= 1 && cls <= index.size() && idx < index[cls - 1].size())
                index[cls - 1][idx] = p + std::min<std::size_t>(len, 6);
        }
        p = zero + 1;
    }
}

void TMessage::build_index() {
    index_text(text_block_, text_size_, class_index_);
}

bool TMessage::use_builtin_text(const char* text, int32_t size) {
    owned_text_.reset();
    text_block_ = text;
    text_size_ = size;
    allocated_size_ = 0;
    intern_ = true;
    // Remembered apart from text_block_, because build_block still needs the built-in levels after
    // a file's block has replaced the shown one.
    builtin_text_ = text;
    builtin_size_ = size;
    // Indexing only sets the entries it finds, so leftovers from an earlier block must be removed
    // first.
    zero_index();
    build_index();
    return true;
}

std::vector<char> TMessage::build_block(const std::vector<TMessageFileEntry>& entries) const {
    // Levels come from a fresh index of the built-in block. class_index_ may already show an
    // earlier file's texts.
    class_arrays builtin = empty_index();
    index_text(builtin_text_, builtin_size_, builtin);
    std::vector<char> block;
    for (const TMessageFileEntry& e : entries) {
        block.insert(block.end(), e.head.begin(), e.head.end());
        const char* body = e.body.c_str();
        // A message file changes texts, not levels, of built-in errors and fatal messages:
        // otherwise a file could make errors uncounted and a failed run end with exit code 0.
        const char* old = lookup(builtin, e.number);
        if (old && has_error_level(old)) {
            // A head of five digits lacks its separator. Without one, index_text would skip the
            // first level letter, as it drops six characters.
            if (e.head.size() < 6) block.push_back('_');
            // The file's own level is replaced, not kept behind the old one: built-in "E_Old" and
            // file "W_New" are stored as "E_New".
            block.insert(block.end(), old, old + message_level_length(old));
            body += message_level_length(body);
        }
        block.insert(block.end(), body, body + std::strlen(body));
        block.push_back(0);
    }
    return block;
}

bool TMessage::load_file(const std::string& file_name) {
    std::vector<std::string> lines;
    switch (read_message_file_lines(file_name, lines)) {
    case bounded_read_ok: break;
    case bounded_read_unopenable:
        print_line("*** KQC, can not open message file " + file_name);
        return false;
    case bounded_read_too_large:
        print_line("*** KQC, message file " + file_name + " is larger than " +
                   std::to_string(max_message_file_size) + " bytes");
        return false;
    }
    bool failed = false;
    const std::vector<TMessageFileEntry> entries =
        parse_message_lines(lines, [&](int32_t line, const std::string& text) {
            print_line("*** KQC, file " + file_name + ", error in line " + std::to_string(line) +
                       ": " + text);
            failed = true;
        });
    // Nothing in the table has been changed yet, so the texts shown before stay in use.
    if (failed) return false;

    const std::vector<char> block = build_block(entries);
    const auto size = static_cast<int32_t>(block.size());
    auto text = std::make_unique<char[]>(block.size());
    std::copy(block.begin(), block.end(), text.get());
    // Over the built-in block, messages the file lacks keep their built-in texts; over an
    // earlier file's block they have none. The new index is complete before it replaces the
    // old one, so the table never shows a half-loaded file.
    class_arrays index = intern_ ? class_index_ : empty_index();
    index_text(text.get(), size, index);

    // This frees an earlier file's block, so body pointers obtained from get_raw for that block
    // become invalid. Moving the unique_ptr does not move the characters, so the pointers in the
    // new index stay good.
    owned_text_ = std::move(text);
    text_block_ = owned_text_.get();
    allocated_size_ = size;
    text_size_ = size;
    class_index_ = std::move(index);
    // From now on the shown block is a file's, so the next load starts from an empty index.
    intern_ = false;
    return true;
}

const char* TMessage::lookup(const class_arrays& index, int32_t nr) {
    // Negative numbers must go before the casts, which would turn a negative remainder into a huge
    // index. Numbers 0 to 999 fall into class 0 and have no body either.
    if (nr < 0) return nullptr;
    const auto cls = static_cast<std::size_t>(nr / 1000);
    const auto idx = static_cast<std::size_t>(nr % 1000);
    if (cls < 1 || cls > index.size() || idx >= index[cls - 1].size()) return nullptr;
    return index[cls - 1][idx];
}

const char* TMessage::get_raw(int32_t nr) const {
    return lookup(class_index_, nr);
}

std::string TMessage::get(int32_t nr, std::span<const std::string> args) const {
    const char* body = get_raw(nr);
    if (!body) return "msg nr " + std::to_string(nr);
    return replace_message_arguments(body, args);
}

int32_t TMessage::class_size(int32_t cls) const {
    if (cls < 1 || cls > class_count_) return 0;
    return class_size_[cls - 1];
}

// Scans the template and never the result, so a "$2" inside an argument stays as it is. With the
// single argument "x", "$1 of $2" becomes "x of ".
std::string replace_message_arguments(const std::string& text, std::span<const std::string> args) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '$' || text[i + 1] < '1' || text[i + 1] > '9') continue;
        result.append(text, copied, i - copied);
        // A placeholder beyond the arguments given stands for an empty argument.
        const auto arg = static_cast<std::size_t>(text[i + 1] - '1');
        if (arg < args.size()) result += cut_string(args[arg]);
        // Steps over the digit, and copied then marks where the next literal stretch begins.
        ++i;
        copied = i + 1;
    }
    result.append(text, copied);
    return cut_string(result);
}

void copy_text_line(const char*& cursor, std::string& dest) {
    dest.clear();
    if (!cursor) return;
    const char* p = cursor;
    // Characters beyond the limit are skipped, not left for the next call, so each call consumes
    // one whole line.
    for (; *p != 0 && *p != '\n'; ++p)
        if (dest.size() < shortstring_max) dest += *p;
    if (*p == '\n') ++p;
    // After "a\n" the cursor stands on the terminator and becomes null, so a final line feed
    // yields no extra empty line. A caller can loop until the cursor is null.
    cursor = *p != 0 ? p : nullptr;
}

} // namespace kqc
