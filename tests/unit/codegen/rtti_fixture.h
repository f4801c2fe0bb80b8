// What the RTTI writer's tests need: types declared through the type parser in a unit being
// compiled, the module's RTTI list written as ARM assembler text and assembled, and the bytes,
// symbols and relocations of the object read back, so that a record can be compared with its
// layout written as a list of fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arm/aasmcpu.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/rttiwrite.h"
#include "infra/systems.h"
#include "parser/modes.h"
#include "parser/pdecl.h"
#include "tests/unit/arm/cg_fixture.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/parser/decl_fixture.h"

namespace kqc::rttitest {

/// One field of an expected record: bytes, a 32-bit address of a symbol, or the fill up to the
/// next multiple of 4 (whose bytes are not compared).
struct tpiece {
    enum tkind : uint8_t { bytes, address, align } kind = bytes;
    std::vector<uint8_t> data;
    std::string symbol;
};
using tlayout = std::vector<tpiece>;

inline tpiece u8(uint8_t v) {
    return {tpiece::bytes, {v}, {}};
}
inline tpiece u16(uint16_t v) {
    return {tpiece::bytes, {uint8_t(v), uint8_t(v >> 8)}, {}};
}
inline tpiece u32(uint32_t v) {
    return {tpiece::bytes, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}, {}};
}
inline tpiece u64(uint64_t v) {
    tpiece p{tpiece::bytes, {}, {}};
    for (int i = 0; i < 8; ++i)
        p.data.push_back(uint8_t(v >> (8 * i)));
    return p;
}
/// A length byte and the characters.
inline tpiece str(const std::string& s) {
    // Byte by byte: g++ -O2 misreads a range insert after the length byte as an overflow.
    tpiece p{tpiece::bytes, {uint8_t(s.size())}, {}};
    for (char c : s)
        p.data.push_back(uint8_t(c));
    return p;
}
inline tpiece addr(const std::string& symbol) {
    return {tpiece::address, {}, symbol};
}
inline const tpiece align4{tpiece::align, {}, {}};

/// The assembled RTTI list: the .rodata bytes, each defined symbol's offset and size, and the
/// symbol each 32-bit relocation of .rodata names, by offset.
struct tobjectimage {
    struct tsymbolinfo {
        uint32_t offset;
        uint32_t size;
    };
    std::vector<uint8_t> rodata;
    std::map<std::string, tsymbolinfo> symbols;
    std::map<uint32_t, std::string> relocations;
    std::string text; ///< the assembler text, for failure output
};

/// The record of `symbol` compared with `layout`: "" when they agree, else what differs.
inline std::string compare_record(const tobjectimage& image, const std::string& symbol,
                                  const tlayout& layout) {
    auto found = image.symbols.find(symbol);
    if (found == image.symbols.end()) return symbol + " is not defined";
    uint32_t at = found->second.offset;
    const uint32_t start = at;
    std::ostringstream diff;
    for (size_t i = 0; i < layout.size(); ++i) {
        const tpiece& p = layout[i];
        switch (p.kind) {
        case tpiece::align:
            at = (at + 3) & ~3u;
            break;
        case tpiece::bytes:
            for (uint8_t b : p.data) {
                if (at >= image.rodata.size()) return diff.str() + "record runs past the section";
                if (image.rodata[at] != b)
                    diff << "field " << i << ": byte at +" << at - start << " is "
                         << int(image.rodata[at]) << ", expected " << int(b) << "\n";
                ++at;
            }
            break;
        case tpiece::address: {
            auto r = image.relocations.find(at);
            const std::string got = r == image.relocations.end() ? "no relocation" : r->second;
            if (got != p.symbol)
                diff << "field " << i << ": address at +" << at - start << " names " << got
                     << ", expected " << p.symbol << "\n";
            // The relocation adds the symbol's address to what the field holds.
            for (uint32_t k = at; k < at + 4 && k < image.rodata.size(); ++k)
                if (image.rodata[k] != 0) diff << "field " << i << ": address has an offset\n";
            at += 4;
            break;
        }
        }
    }
    if (at - start != found->second.size)
        diff << "record is " << found->second.size << " bytes, layout " << at - start << "\n";
    return diff.str();
}

/// Types declared in the unit's interface, in an object mode with published members allowed.
class RttiFixture : public test::DeclFixture {
  protected:
    void SetUp() override {
        DeclFixture::SetUp();
        aasmcpu_init();
        saved_target_ = target_info;
        saved_asm_ = target_asm;
        // The records get their ELF types and sizes, which the comparison checks.
        target_info.system = system_arm_linux;
        target_info.flags.include(tf_needs_symbol_type);
        target_info.flags.include(tf_needs_symbol_size);
        target_asm.label_prefix = ".L";
    }
    void TearDown() override {
        target_asm = saved_asm_;
        target_info = saved_target_;
        DeclFixture::TearDown();
    }

    /// Reads the type sections of `source`; false when it aborted or reported an error.
    bool declare(const std::string& source) {
        // The mode first: switching it resets the switches the source sets.
        set_compile_mode_by_name("OBJZVK", true);
        current_settings.enum_packing = enum_packing;
        if (!begin(source)) return false;
        const bool read = guarded([] {
            while (token == _TYPE)
                parse_type_section();
        });
        return read && status.error_count == 0;
    }

    tdef* type_of(const std::string& name) {
        tsym* s = find(name);
        EXPECT_TRUE(s && s->typ == typesym) << name << "\n" << all_lines();
        return s && s->typ == typesym ? static_cast<ttypesym*>(s)->typedef_ : nullptr;
    }

    /// Bytes of the smallest enumeration, for the types `declare` reads.
    int8_t enum_packing = 1;

    static std::string full_name(tdef* def) { return def->rtti_mangled_name(fullrtti); }
    static std::string init_name(tdef* def) { return def->rtti_mangled_name(initrtti); }

    static TAsmList& rtti_list() { return *current_asmdata->asm_lists[al_rtti]; }

    /// The symbols the RTTI list defines, in list order.
    static std::vector<std::string> defined_symbols() {
        std::vector<std::string> names;
        for (auto* i = static_cast<tai*>(rtti_list().first()); i; i = static_cast<tai*>(i->next))
            if (i->typ == ait_symbol) names.push_back(static_cast<tai_symbol*>(i)->sym->name());
        return names;
    }

    /// The RTTI list as the ARM writer prints it.
    static std::string rtti_text() { return render(rtti_list()); }

    /// `list` as the ARM writer prints it.
    static std::string render(TAsmList& list) { return armtest::render(list); }

    /// The RTTI list assembled and read back; a failure of the assembler fails the test.
    static tobjectimage assemble() {
        tobjectimage image;
        image.text = rtti_text();
        const std::string dir = asmtest::scratch_dir();
        const std::string obj = dir + "/rtti.o";
        const asmtest::ToolRun as = asmtest::assemble_arm(image.text, obj);
        EXPECT_EQ(as.exit_code, 0) << as.output << image.text;
        if (as.exit_code != 0) return image;
        image.rodata = section_bytes(obj, ".rodata");
        read_symbols(asmtest::readelf(obj, {"-s", "-W"}), image);
        read_relocations(asmtest::readelf(obj, {"-r", "-W"}), image);
        std::filesystem::remove_all(dir);
        return image;
    }

  private:
    static std::vector<uint8_t> section_bytes(const std::string& obj, const std::string& name) {
        const std::string dump = asmtest::readelf(obj, {"-x", name});
        std::vector<uint8_t> bytes;
        std::istringstream in(dump);
        for (std::string line; std::getline(in, line);) {
            // "  0xADDRESS " then up to four groups of eight hex digits, then the characters.
            if (line.rfind("  0x", 0) != 0 || line.size() < 13) continue;
            const std::string hex = line.substr(13, 35);
            std::string digits;
            for (char c : hex)
                if (c != ' ') digits += c;
            for (size_t i = 0; i + 1 < digits.size(); i += 2)
                bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }

    /// "Num: Value Size Type Bind Vis Ndx Name" rows of defined symbols.
    static void read_symbols(const std::string& table, tobjectimage& image) {
        std::istringstream in(table);
        for (std::string line; std::getline(in, line);) {
            std::istringstream row(line);
            std::string num, value, size, type, bind, vis, ndx, name;
            if (!(row >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
            if (num.back() != ':' || ndx == "UND" || ndx == "Ndx") continue;
            image.symbols[name] = {uint32_t(std::stoul(value, nullptr, 16)),
                                   uint32_t(std::stoul(size, nullptr, 0))};
        }
    }

    /// "Offset Info Type Sym.Value Sym.Name" rows of the .rodata relocation section.
    static void read_relocations(const std::string& listing, tobjectimage& image) {
        std::istringstream in(listing);
        bool in_rodata = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Relocation section", 0) == 0) {
                in_rodata = line.find("'.rel.rodata'") != std::string::npos;
                continue;
            }
            if (!in_rodata) continue;
            std::istringstream row(line);
            std::string offset, info, type, value, name;
            if (!(row >> offset >> info >> type >> value >> name) || type != "R_ARM_ABS32") continue;
            image.relocations[uint32_t(std::stoul(offset, nullptr, 16))] = name;
        }
    }

    tsysteminfo saved_target_{};
    tasminfo saved_asm_{};
};

} // namespace kqc::rttitest
