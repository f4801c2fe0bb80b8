// A stand-in for the PE post-processing tool of a Windows CE script link:
// `arm-wince-pe-peseal [--subsystem gui|console|native] [--version MAJOR[.MINOR]] --input IMAGE
// --stack BYTES` applies the header patch the compiler applies after an external link that it
// runs itself (targets/pepatch): the stack reserve, the Windows CE subsystem, the image version,
// a cleared time stamp and zeroed slack. Exit code 0 on success, 1 on bad arguments or an image
// that cannot be opened or patched (it is then removed, as the compiler removes it).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "targets/pepatch.h"

namespace {

/// Removes an image that was not patched; only a plain file goes.
void remove_image(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "arm-wince-pe-peseal: %s\n", text.c_str());
    return 1;
}

/// A decimal number up to `limit`.
std::optional<uint32_t> number(const std::string& text, uint32_t limit) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > limit) return std::nullopt;
    return static_cast<uint32_t>(value);
}

} // namespace

int main(int argc, char** argv) {
    kqc::tpe_patch patch;
    std::string input;
    std::optional<uint32_t> stack;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return fail("missing value of " + option);
        const std::string value = argv[++i];
        if (option == "--subsystem") {
            // Every Windows CE image gets the CE subsystem, as the in-process patch writes it.
            if (value != "gui" && value != "console" && value != "native")
                return fail("unknown subsystem " + value);
        } else if (option == "--version") {
            const size_t dot = value.find('.');
            const std::optional<uint32_t> major = number(value.substr(0, dot), 0xFFFF);
            const std::optional<uint32_t> minor =
                dot == std::string::npos ? std::optional<uint32_t>(0) : number(value.substr(dot + 1), 0xFFFF);
            if (!major || !minor) return fail("bad version " + value);
            patch.major_version = static_cast<uint16_t>(*major);
            patch.minor_version = static_cast<uint16_t>(*minor);
        } else if (option == "--input") {
            input = value;
        } else if (option == "--stack") {
            stack = number(value, 0xFFFFFFFFu);
            if (!stack) return fail("bad stack size " + value);
        } else {
            return fail("unknown option " + option);
        }
    }
    if (input.empty() || !stack) return fail("--input and --stack are needed");
    patch.stack_reserve = *stack;

    std::unique_ptr<kqc::tpe_image_file> file = kqc::open_pe_image_file(input);
    if (!file) {
        remove_image(input);
        return fail("cannot open " + input);
    }
    if (kqc::patch_pe_image(*file, patch).status != kqc::tpe_patch_status::done) {
        remove_image(input);
        return fail("cannot patch " + input);
    }
    return 0;
}
