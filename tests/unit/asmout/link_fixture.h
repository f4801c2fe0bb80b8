// The in-process link as the tests drive it: hand-built objects written as COFF files, and the
// steps the Windows CE linker takes for its link script (load, resolve, imports, the section
// pass with the removal of unreferenced sections and the stab merge, the position pass, the
// map and the file), with the closing all-zero import directory entry the script places.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asmout/ararchive.h"
#include "asmout/coffinput.h"
#include "asmout/linkmap.h"
#include "asmout/objfile.h"
#include "asmout/peexe.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "tests/unit/asmout/obj_fixture.h"

namespace kqc::objtest {

/// Writes `data` as a PE-COFF object file at `file`, its sections padded as the internal
/// assembler leaves them.
inline void write_object(TObjData& data, const std::string& file) {
    data.after_write();
    tobjectwriter w;
    TPECoffObjOutput out(&w);
    out.start_objectfile(file);
    EXPECT_TRUE(out.write_objectfile(data));
}

/// The lines of `text`, without their line ends.
inline std::vector<std::string> text_lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/// The lines of the text file `file` (a map).
inline std::vector<std::string> file_lines(const std::string& file) {
    return text_lines(asmtest::read_text_file(file));
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/// Writes the PE-COFF object `name` that `fill` makes (with the code section current first)
/// into `dir`; its path.
inline std::string make_object(const std::string& dir, const std::string& name,
                               const std::function<void(TPECoffObjData&)>& fill) {
    TPECoffObjData d(name);
    d.set_section(d.find_section(".text"));
    fill(d);
    const std::string file = dir + "/" + name;
    write_object(d, file);
    return file;
}

/// A global routine `name` of `words` in the current section.
inline TObjSymbol* routine(TObjData& d, const std::string& name, const std::vector<uint32_t>& words) {
    TObjSymbol* s = d.define_symbol(name, AB_GLOBAL, AT_FUNCTION);
    for (uint32_t w : words) {
        uint8_t b[4];
        put_le32(b, w);
        d.write_bytes(b, 4);
    }
    return s;
}

/// A 4-byte absolute address of `target` in the current section.
inline void address_of(TObjData& d, const std::string& target) {
    TObjSymbol* s = d.ref_symbol(target);
    d.write_reloc(0, 4, s, RELOC_ABSOLUTE);
}

/// Writes the archive `file` of the objects `members`, each listed in the index under its
/// symbol.
inline void write_archive(const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& members) {
    tarobjectwriter ar(file);
    for (const auto& [object, sym] : members) {
        ASSERT_TRUE(ar.create_file(object));
        ar.write_sym(sym);
        const bytes b = read_file(object);
        ar.write(b.data(), static_cast<int32_t>(b.size()));
        ar.close_file();
    }
    ASSERT_TRUE(ar.write_archive());
}

/// What a test links and how.
struct tlinkrun {
    std::vector<std::string> objects;
    std::vector<std::string> libraries;
    TFPHashObjectList imports{true}; ///< of `TImportLibrary`
    bool shared_library = false;
    std::string image_base = "$10000";
    std::string map_file; ///< empty: no map
    std::string exe_file;

    /// The steps of the link on `out`; false when it stopped after errors.
    bool run(TExeOutput& out) {
        // The link's globals end with it, also when an abort ends it.
        struct link_globals {
            link_globals(TExeOutput& out, const std::string& map) {
                current_exe_output = &out;
                if (!map.empty()) exe_map_writer = std::make_unique<texemap>(map);
            }
            ~link_globals() {
                exe_map_writer.reset();
                current_exe_output = nullptr;
            }
        } globals(out, map_file);
        return steps(out);
    }

  private:
    bool steps(TExeOutput& out) {
        out.begin_load();
        if (shared_library) out.set_shared_library();
        out.set_image_base(image_base);
        for (const std::string& o : objects) {
            tobjectreader r;
            if (!r.open_file(o)) continue;
            TPECoffObjInput input;
            std::unique_ptr<TObjData> data = input.new_objdata(o);
            if (input.read_objectfile(r, *data)) out.add_objdata(std::move(data));
        }
        TFPHashObjectList libs{true};
        for (const std::string& l : libraries)
            new TStaticLibrary(&libs, l, std::make_unique<tarobjectreader>(l), &create_pecoff_objinput);
        out.resolve_symbols(libs);
        out.generate_imports(imports);
        out.fix_symbol_addresses();
        if (error_count() != 0) return false;

        out.begin_section_pass();
        const auto section = [&](const std::string& name, const std::vector<std::string>& patterns) {
            out.exe_section_start(name);
            for (const std::string& p : patterns) {
                if (p == "ZEROS") {
                    // The closing import directory entry, when there is a directory.
                    if (imports.count() > 0) out.exe_section_zeros("20");
                } else {
                    out.add_objsections(p);
                }
            }
            out.exe_section_end();
        };
        section(".text", {".text*"});
        section(".data", {".data*"});
        section(".bss", {".bss*"});
        section(".idata", {".idata$2*", "ZEROS", ".idata$4*", ".idata$5*", ".idata$6*", ".idata$7*"});
        section(".edata", {".edata*"});
        section(".pdata", {".pdata*"});
        section(".zvk", {".zvk*"});
        section(".stab", {".stab"});
        section(".stabstr", {".stabstr"});
        section(".reloc", {".reloc"});
        out.end_section_pass();
        out.remove_unreferenced_sections();
        out.merge_stabs();
        out.remove_empty_sections();
        if (error_count() != 0) return false;

        out.begin_pos_pass();
        out.calc_header();
        for (const char* name : {".text", ".data", ".bss", ".idata", ".edata", ".pdata", ".zvk",
                                 ".stab", ".stabstr", ".reloc"}) {
            out.calc_exe_section_pos(name);
            out.end_exe_section_pos();
        }
        out.calc_symbols();
        out.fixup_relocations();
        out.write_map();
        if (exe_map_writer) exe_map_writer->close();
        if (error_count() != 0) return false;
        return exe_file.empty() || out.write_exe_file(exe_file);
    }
};

} // namespace kqc::objtest
