// Code-page maps: the byte-to-Unicode tables through which source bytes become wide characters,
// a registry of maps (8859-1, cp850 and cp437 built in) and a reader for mapping files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kqc {

enum tunicodecharmappingflag : uint8_t {
    umf_noinfo,   ///< a plain mapping
    umf_leadbyte, ///< first byte of a double-byte character
    umf_undefined,
    umf_unused, ///< the byte has no character
};

/// The Unicode value of one byte of a code page.
struct tunicodecharmapping {
    uint16_t unicode = 0;
    tunicodecharmappingflag flag = umf_noinfo;
    uint8_t reserved = 0;
};
/// An array of mappings indexed by the byte value.
using punicodecharmapping = const tunicodecharmapping*;

/// One code page of the registry.
struct tunicodemap {
    std::string name;                  ///< at most 20 characters
    punicodecharmapping map = nullptr; ///< entries 0 .. last_char
    int32_t last_char = -1;            ///< highest byte value present; -1 for none
    tunicodemap* next = nullptr;
    bool internal = false; ///< built in: static data, never freed
    /// The entries of a map read from a file (`map` points into it); empty for built-in maps.
    std::vector<tunicodecharmapping> storage;
};
using punicodemap = tunicodemap*;

/// Conversion classes of the code-page model; they carry nothing of their own.
class tcsconvert {};
class tcp2unicode : public tcsconvert {};

/// Empties the registry and registers the built-in maps "8859-1", "cp850", "cp437" in that
/// order, so the list reads cp437, cp850, 8859-1 from its head. The registry holds that state
/// already when the program starts.
void charset_init();
/// Frees every registered map that is not built in and empties the registry.
void charset_final();

void register_cp8859_1();
void register_cp850();
void register_cp437();

/// Puts `map` at the head of the registry. The registry takes ownership of a map that is not
/// internal (freed by `charset_final`).
void register_code_page(punicodemap map);
/// The map whose name equals `name` byte for byte ("cp437" is found, "CP437" is not); nullptr
/// when none. The map found last is cached.
punicodemap find_code_page(const std::string& name);
bool code_page_exists(const std::string& name);
/// What the code-page option and directive ask: whether a map of that name is registered.
bool code_page_available(const std::string& name);

/// The Unicode value of byte `c`; 0 above the map's last character.
uint16_t char_to_unicode(uint8_t c, const tunicodemap* p);
/// The first byte code (from 0 upwards) that maps to `c`: one character below 256, else two
/// (code div 256, code mod 256); a single blank when none does.
std::string unicode_to_chars(uint16_t c, const tunicodemap* p);

/// Reads a mapping file (lines "0xBB<tab>0xUUUU<tab>#NAME"); nullptr when the file cannot be
/// opened or a number is malformed. The caller registers the map.
std::unique_ptr<tunicodemap> load_code_page_file(const std::string& name,
                                                 const std::string& file_name);

} // namespace kqc
