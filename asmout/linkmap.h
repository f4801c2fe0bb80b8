// The link map: a text file telling how the in-process linker put an executable together (the
// script it ran, the archive members and common symbols it took, the imports, the sections it
// dropped, and the memory map of every section and global symbol).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kqc {

class TCFileStream;
class TExeSection;
class TObjSection;
class TObjSymbol;

/// The writer of one map file. A file that cannot be created or written ends the compiler
/// with the run-time I/O error, as every text file of the run time does.
class texemap {
  public:
    /// Creates (or overwrites) the file, its name in host form.
    explicit texemap(const std::string& file_name);
    /// Only frees: a map still open (an abort cut the link short) is closed without a check.
    ~texemap();
    texemap(const texemap&) = delete;
    texemap& operator=(const texemap&) = delete;

    /// One line.
    void add(const std::string& text);
    /// An empty line, then the text.
    void add_header(const std::string& text);
    void add_common_symbols_header();
    /// Name, size and the file of an allocated common symbol.
    void add_common_symbol(TObjSymbol& symbol);
    /// Keeps the image base for every later address; the "Memory map" header.
    void add_memory_map_header(int32_t image_base);
    void add_exe_section(TExeSection& section);
    void add_obj_section(TObjSection& section);
    void add_symbol(TObjSymbol& symbol);
    /// Finishes the map: the file is closed, and the bytes the close could not write end the
    /// compiler with the run-time I/O error. Nothing may be added after it.
    void close();

    int32_t map_image_base = 0;

  private:
    std::unique_ptr<TCFileStream> map_file_;
};

/// The map of the link in progress; empty when no map is written.
extern std::unique_ptr<texemap> exe_map_writer;

} // namespace kqc
