// A stand-in for windres of ARM Windows CE, as the compiler starts it:
// `arm-wince-pe-windres --include DIR -O coff -o OBJ RES` turns the compiled resources of RES
// (a 32-bit .res file) into a PE-COFF object for ARM with one section ".rsrc": the resource
// directory tree (types, names, languages), its data entries and the resource data. Each data
// entry's address is an image-relative relocation against the section, so the linker that puts
// the section in the image fills it in. The object is written with the compiler's COFF writer.
// Exit code 0 on success, 1 on bad arguments or a file that cannot be read, holds no valid
// resources or cannot be written (no half-written object is left).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/resfile.h"

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "arm-wince-pe-windres: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string output;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--include" || arg == "-O" || arg == "-o") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "-O" && value != "coff") return fail("only the coff output is written");
            if (arg == "-o") output = value;
        } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
            input = arg;
        } else {
            return fail("usage: --include DIR -O coff -o OBJECT RESOURCES");
        }
    }
    if (output.empty() || input.empty()) return fail("usage: --include DIR -O coff -o OBJECT RESOURCES");

    std::ifstream in(input, std::ios::binary);
    if (!in) return fail("cannot read " + input);
    const std::vector<uint8_t> res((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail("cannot read " + input);
    std::vector<uint8_t> object;
    if (const std::optional<std::string> error = kqc::res_to_coff(res, object))
        return fail(input + ": " + *error);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(object.data()), static_cast<std::streamsize>(object.size()));
    out.close();
    if (!out) {
        std::remove(output.c_str());
        return fail("cannot write " + output);
    }
    return 0;
}
