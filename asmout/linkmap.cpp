// The link-map writer and its line formats.
#include "asmout/linkmap.h"

#include "asmout/exeoutput.h"
#include "asmout/objmodel.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/cstreams.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"

namespace kqc {

// Formats the link map as text lines in fixed columns. The adding methods build their line and
// pass it to add, which appends the newline and writes to the stream. add_memory_map_header must
// run before the section and symbol lines, since it stores the image base they add to their
// addresses. Once close has freed the stream, a further add ends in a run-time error.
std::unique_ptr<texemap> exe_map_writer;

namespace {

/// The hexadecimal digits a value needs (at least one).
std::string hex_digits_needed(uint32_t value) {
    // 0x1F needs 2 digits and 0 still gives one. The limit of 8 also keeps the shift below 32
    // bits.
    int count = 1;
    while (count < 8 && (value >> (4 * count)) != 0)
        ++count;
    return to_hex_digits(value, count);
}

std::string address_text(int32_t address, int32_t image_base) {
    // Added as unsigned so that a base in the upper half of the address space wraps correctly:
    // 0x1000 with base 0x400000 gives 00401000.
    return to_hex_digits(static_cast<uint32_t>(address) + static_cast<uint32_t>(image_base), 8);
}

} // namespace

texemap::texemap(const std::string& file_name)
    : map_file_(std::make_unique<TCFileStream>(host_file_name(normalize_file_name(file_name)),
                                               file_mode_create)) {
    // A stream that is not open but left no error code is reported as error 2.
    if (stream_error != 0 || !map_file_->is_open()) run_error(stream_error != 0 ? stream_error : 2);
}

texemap::~texemap() = default;

void texemap::close() {
    // The stream's buffer reaches the disk only here, so a full disk shows at the close.
    map_file_.reset();
    if (stream_error != 0) run_error(stream_error);
}

void texemap::add(const std::string& text) {
    std::string line = text;
    line += source_info.newline.empty() ? std::string("\n") : source_info.newline;
    if (!map_file_) run_error(103); // file not open: the map was closed
    // The stream raises the run-time I/O error when the line cannot be written.
    map_file_->write(line.data(), static_cast<int32_t>(line.size()));
}

void texemap::add_header(const std::string& text) {
    add("");
    add(text);
}

void texemap::add_common_symbols_header() {
    add_header("Allocating common symbols");
    add("Common symbol       size              file");
    add("");
}

void texemap::add_common_symbol(TObjSymbol& symbol) {
    std::string name = symbol.name();
    // A longer name gets a line of its own, and the cleared name then pads to 20 blanks, so the
    // columns still line up.
    if (name.size() > 20) {
        add(name);
        name.clear();
    }
    const std::string file =
        symbol.section && symbol.section->owner_data ? symbol.section->owner_data->name : "";
    add(pad_right(name, 20) + "0x" + pad_right(hex_digits_needed(static_cast<uint32_t>(symbol.size)), 16) +
        file);
}

void texemap::add_memory_map_header(int32_t image_base) {
    map_image_base = image_base;
    // A base of zero is left out of the header.
    std::string text = "Memory map";
    if (image_base != 0)
        text += " (ImageBase=" + to_hex_digits(static_cast<uint32_t>(image_base), 8) + ")";
    add_header(text);
    add("");
}

void texemap::add_exe_section(TExeSection& section) {
    add(pad_right(section.name(), 19) +
        pad_right(" 0x" + address_text(section.mem_pos, map_image_base), 12) + " 0x" +
        to_hex_digits(static_cast<uint32_t>(section.size), 4));
}

void texemap::add_obj_section(TObjSection& section) {
    std::string name = section.name();
    // The limit is 18 because of the leading blank: 1 + 18 matches the 19 columns of an executable
    // section's name.
    if (name.size() > 18) {
        add(" " + name);
        name.clear();
    }
    add(" " + pad_right(name, 18) +
        pad_right(" 0x" + address_text(section.mem_pos, map_image_base), 12) + " 0x" +
        to_hex_digits(static_cast<uint32_t>(section.size), 4) + " " +
        (section.owner_data ? section.owner_data->name : std::string()));
}

void texemap::add_symbol(TObjSymbol& symbol) {
    // The 20 blanks put the address under those of the sections, which follow 19 columns and a
    // blank.
    add(space_string(20) + pad_right("0x" + address_text(symbol.address(), map_image_base), 25) +
        " " + symbol.name());
}

} // namespace kqc
