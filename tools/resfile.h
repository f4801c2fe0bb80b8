// The compiled resources of a 32-bit .res file, read from memory and written as a PE-COFF object
// for ARM with one section ".rsrc": the resource directory tree (types, names, languages), its
// data entries and the resource data. Each data entry's address is an image-relative relocation
// against the section. arm-wince-pe-windres uses it on the file it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kqc {

/// The object of the resources in `res`, put in `object`; the error text when `res` holds no
/// valid resources or more than a directory can count.
std::optional<std::string> res_to_coff(const std::vector<uint8_t>& res, std::vector<uint8_t>& object);

} // namespace kqc
