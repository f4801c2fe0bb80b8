// The header patch of a linked Windows CE image: stack sizes, subsystem, image version and the
// fields the directives set go into the optional header, the time stamp is cleared, and the
// slack after the headers and after each section's data is zeroed. The external linker applies
// it in-process and the peseal stand-in from its script line; this unit needs nothing of the
// compiler, so the tool links it alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kqc {

/// The values the patch writes; an empty optional leaves its field as the linker wrote it.
struct tpe_patch {
    uint32_t stack_reserve = 0;
    std::optional<uint32_t> loader_flags;
    std::optional<uint32_t> image_base;
    std::optional<uint32_t> stack_commit;
    /// Written over `stack_reserve` when given.
    std::optional<uint32_t> max_stack_reserve;
    std::optional<uint16_t> major_version;
    std::optional<uint16_t> minor_version;
};

/// The subsystem the patch writes: Windows CE GUI.
constexpr uint16_t pe_subsystem_wince_gui = 9;

/// The image being patched. The patch reads and writes at positions; what it wrote must reach
/// the file by `close`.
class tpe_image_file {
  public:
    virtual ~tpe_image_file() = default;
    virtual bool read_at(uint32_t position, void* buffer, uint32_t count) = 0;
    virtual bool write_at(uint32_t position, const void* buffer, uint32_t count) = 0;
    virtual uint32_t size() = 0;
    /// False when the file system reported a fault, also of a write it had kept back.
    virtual bool close() = 0;
};

/// The image `host_name` opened for reading and writing; null when it cannot be.
std::unique_ptr<tpe_image_file> open_pe_image_file(const std::string& host_name);

enum class tpe_patch_status {
    done,
    /// No PE32 image, or its headers or sections lie outside the file; nothing was written.
    not_an_image,
    /// A read or write failed once writing had begun.
    write_failed,
    close_failed,
};

/// What the patch did, with the header values its messages show.
struct tpe_patch_result {
    tpe_patch_status status = tpe_patch_status::not_an_image;
    /// As the linker wrote them; set once the headers were read.
    std::optional<uint32_t> code_size, initialized_data_size, uninitialized_data_size;
    /// As read back after the write; set once the headers were written.
    std::optional<uint32_t> stack_reserved, stack_committed;
};

/// Patches `file` and closes it (also after a fault).
tpe_patch_result patch_pe_image(tpe_image_file& file, const tpe_patch& patch);

} // namespace kqc
