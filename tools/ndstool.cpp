// A stand-in for the Nintendo DS ROM builder: `ndstool -c image.nds -9 arm9.bin` writes a
// cartridge image of the standard 512-byte header followed by the ARM9 binary, which the header
// names by its ROM offset, load and entry address (the start of main memory, where the ARM9
// script links it) and size. There is no ARM7 binary. Exit code 0 on success, 1 on bad
// arguments or a file that cannot be read or written (a half-written image is removed).
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t header_size = 0x200;
constexpr uint32_t arm9_address = 0x02000000;
/// The header's own checksum covers the bytes before it.
constexpr uint32_t header_crc_offset = 0x15e;

void put32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

/// CRC-16 of the cartridge header (reflected polynomial 0xa001, start value 0xffff).
uint16_t crc16(const std::vector<uint8_t>& data, size_t count) {
    uint16_t crc = 0xffff;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : crc >> 1;
    }
    return crc;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "ndstool: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string image_name;
    std::string arm9_name;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-c" || arg == "-9") && i + 1 < argc)
            (arg == "-c" ? image_name : arm9_name) = argv[++i];
        else
            return fail("usage: ndstool -c image.nds -9 arm9.bin");
    }
    if (image_name.empty() || arm9_name.empty())
        return fail("usage: ndstool -c image.nds -9 arm9.bin");

    std::ifstream in(arm9_name, std::ios::binary);
    if (!in) return fail("cannot read " + arm9_name);
    std::vector<uint8_t> arm9((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail("cannot read " + arm9_name);
    if (arm9.size() > 0x400000 - 0x1000) return fail(arm9_name + " does not fit main memory");

    std::vector<uint8_t> image(header_size, 0);
    const std::string title = "KQCARM";
    std::copy(title.begin(), title.end(), image.begin());
    for (uint32_t i = 0x0c; i < 0x10; ++i)
        image[i] = '#'; // game code
    image[0x10] = '0';  // maker code
    image[0x11] = '0';
    const uint32_t arm9_size = static_cast<uint32_t>(arm9.size());
    put32(image, 0x20, header_size); // ARM9 ROM offset
    put32(image, 0x24, arm9_address); // entry address
    put32(image, 0x28, arm9_address); // load address
    put32(image, 0x2c, arm9_size);
    put32(image, 0x80, header_size + arm9_size); // used ROM size
    put32(image, 0x84, header_size);
    const uint16_t crc = crc16(image, header_crc_offset);
    image[header_crc_offset] = static_cast<uint8_t>(crc);
    image[header_crc_offset + 1] = static_cast<uint8_t>(crc >> 8);
    image.insert(image.end(), arm9.begin(), arm9.end());

    std::ofstream out(image_name, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (out) out.close();
    if (!out) {
        std::remove(image_name.c_str());
        return fail("cannot write " + image_name);
    }
    return 0;
}
