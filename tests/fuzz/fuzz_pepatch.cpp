// Fuzz target for the header patch of a linked Windows CE image: the bytes are the image, patched
// in memory with every field given. A refusal is an expected end; a crash, a hang, a read or
// write outside the image, or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "targets/pepatch.h"

using namespace kqc;

namespace {

/// The image in memory; reads and writes outside it fail, as a file's past its end would.
class tmemory_image : public tpe_image_file {
  public:
    tmemory_image(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    bool read_at(uint32_t position, void* buffer, uint32_t count) override {
        if (position > bytes_.size() || count > bytes_.size() - position) return false;
        std::memcpy(buffer, bytes_.data() + position, count);
        return true;
    }
    bool write_at(uint32_t position, const void* buffer, uint32_t count) override {
        if (position > bytes_.size() || count > bytes_.size() - position) return false;
        std::memcpy(bytes_.data() + position, buffer, count);
        return true;
    }
    uint32_t size() override { return static_cast<uint32_t>(bytes_.size()); }
    bool close() override { return true; }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    tpe_patch patch;
    patch.stack_reserve = 0x40000;
    patch.loader_flags = 0x11;
    patch.image_base = 0x20000;
    patch.stack_commit = 0x2000;
    patch.max_stack_reserve = 0x80000;
    patch.major_version = 3;
    patch.minor_version = 7;
    tmemory_image image(data, size);
    (void)patch_pe_image(image, patch);
    return 0;
}
