// Tests of the in-process link on hand-built objects: the errors of a link, archive members
// pulled in by members, commons, the removal of unreferenced sections with its ".zvk.n_links"
// rule, virtual-table slots, the stab merge that drops a removed function, a branch patched
// across objects, the section and position passes, and the link map's lines.
#include "asmout/exeoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "asmout/ararchive.h"
#include "infra/runerror.h"
#include "tests/unit/asmout/link_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using objtest::address_of;
using objtest::has_line;
using objtest::routine;

class Link : public objtest::ObjTest {
  public:
    /// Builds an object with `fill` and writes it as `name` in the scratch directory.
    std::string object(const std::string& name, const std::function<void(TPECoffObjData&)>& fill) {
        return objtest::make_object(dir_, name, fill);
    }

    /// An object holding `start`, which refers to each of `targets` by address.
    std::string start_object(const std::string& name, const std::vector<std::string>& targets) {
        return object(name, [&](TPECoffObjData& d) {
            routine(d, "start", {0xE1A0F00E});
            for (const std::string& t : targets)
                address_of(d, t);
        });
    }

    /// The object section of that full name in the exe section: the one read last (every
    /// object data read starts with empty sections of the same names).
    /// An object declaring the common "cblock" of `size` bytes and referring to it, after
    /// `start` when `with_start`.
    std::string common_user(const std::string& name, bool with_start, int32_t size) {
        return object(name, [&](TPECoffObjData& d) {
            if (with_start) routine(d, "start", {0});
            TObjSymbol* c = d.symbol_by_name("cblock");
            c->binding = AB_COMMON;
            c->size = size;
            d.write_reloc(0, 4, c, RELOC_ABSOLUTE);
        });
    }

    static TObjSection* objsection(TExeOutput& out, const std::string& exe, const std::string& full) {
        TExeSection* e = out.find_exe_section(exe);
        if (!e) return nullptr;
        TObjSection* found = nullptr;
        for (TObjSection* s : e->object_sections)
            if (s->full_name() == full) found = s;
        return found;
    }

    static uint32_t word(TObjSection* sec, int32_t offset) {
        uint32_t w = 0;
        EXPECT_TRUE(sec && sec->read_word(offset, w));
        return w;
    }

    objtest::tlinkrun link;
};

TEST_F(Link, LinkErrors) {
    struct Case {
        const char* what;
        std::function<void(Link&)> objects;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"two definitions",
         [](Link& t) {
             t.link.objects = {t.object("a.o", [](TPECoffObjData& d) {
                                   routine(d, "start", {0});
                                   routine(d, "twice", {0});
                               }),
                               t.object("b.o", [](TPECoffObjData& d) { routine(d, "twice", {0}); })};
         },
         "Multiple defined symbol twice"},
        {"a name nobody defines",
         [](Link& t) { t.link.objects = {t.start_object("a.o", {"missing_routine"})}; },
         "Undefined symbol: missing_routine"},
        {"no entry point",
         [](Link& t) {
             t.link.objects = {t.object("a.o", [](TPECoffObjData& d) { routine(d, "main", {0}); })};
         },
         "Entrypoint start not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        status.error_count = 0;
        unittest::clear_shown();
        link.objects.clear();
        c.objects(*this);
        link.exe_file = path("out.exe");
        TPECoffexeoutput out;
        EXPECT_FALSE(link.run(out));
        EXPECT_TRUE(unittest::was_shown_exactly(c.message)) << unittest::shown.size();
        EXPECT_FALSE(fs::exists(path("out.exe")));
    }
}

TEST_F(Link, ObjectOfAnotherFormat) {
    TPECoffexeoutput out;
    out.begin_load();
    out.add_objdata(std::make_unique<TObjData>("plain.o"));
    EXPECT_TRUE(unittest::was_shown_exactly(
        "Invalid input object format for plain.o got TObjData expected TPECoffObjData"));
    EXPECT_EQ(out.objdata_list.size(), 2u);
}

// A member that needs a further member of the same archive gets it in the same pass; the map
// names the archive-member header once.
TEST_F(Link, MembersPullInMembers) {
    const std::string m1 = object("m1.o", [](TPECoffObjData& d) {
        routine(d, "first_helper", {0xE1A0F00E});
        address_of(d, "second_helper");
    });
    const std::string m2 = object("m2.o", [](TPECoffObjData& d) { routine(d, "second_helper", {1}); });
    const std::string unused = object("m3.o", [](TPECoffObjData& d) { routine(d, "unneeded", {2}); });
    objtest::write_archive(path("libh.a"),
                           {{m1, "first_helper"}, {m2, "second_helper"}, {unused, "unneeded"}});
    link.objects = {start_object("main.o", {"first_helper"})};
    link.libraries = {path("libh.a")};
    link.map_file = path("link.map");
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    EXPECT_EQ(out.objdata_list.size(), 4u); // "*Internal*", main.o and two members
    const auto lines = objtest::file_lines(path("link.map"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Archive member included because of file (symbol)"),
              1);
    EXPECT_TRUE(has_line(lines, path("libh.a") + "(m1.o) - (first_helper)"));
    EXPECT_TRUE(has_line(lines, path("libh.a") + "(m2.o) - (second_helper)"));
    EXPECT_TRUE(has_line(lines, "Entry symbol start"));
    // The main object's word holds the helper's final address.
    TObjSection* text = objsection(out, ".text", "main.o(.text)");
    TObjSection* helper = objsection(out, ".text", "libh.a(m1.o)(.text)");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(word(text, 4), 0x10000u + static_cast<uint32_t>(helper->mem_pos));
}

// A map the disk cannot take ends the link with the run-time I/O error when it is closed, before
// the executable is written.
TEST_F(Link, MapCutShortIsARunError) {
    link.objects = {start_object("main.o", {})};
    link.map_file = path("cut.map");
    link.exe_file = path("out.exe");
    TPECoffexeoutput out;
    int code = 0;
    objtest::with_file_size_limit(20, [&] {
        try {
            link.run(out);
        } catch (const ERunError& e) {
            code = e.code();
        }
    });
    EXPECT_EQ(code, EFBIG); // the host's error for a file grown beyond its limit
    EXPECT_FALSE(fs::exists(path("out.exe")));
}

TEST_F(Link, CommonsAreAllocatedOnce) {
    link.objects = {common_user("a.o", true, 16),
                    common_user("b.o", false, 32)};
    link.map_file = path("c.map");
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    TObjSymbol* def = objtest::ObjTest::symbol(*out.internal_objdata, "cblock");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->section, out.common_section);
    EXPECT_EQ(def->size, 16);
    EXPECT_EQ(out.common_section->size, 16);
    EXPECT_TRUE(unittest::was_shown_exactly("Size of common symbol cblock is different, expected 32 got 16"));
    const uint32_t address = 0x10000u + static_cast<uint32_t>(def->address());
    EXPECT_EQ(word(objsection(out, ".text", "a.o(.text)"), 4), address);
    const auto lines = objtest::file_lines(path("c.map"));
    EXPECT_TRUE(has_line(lines, "Allocating common symbols"));
    EXPECT_TRUE(has_line(lines, pad_right("cblock", 20) + "0x" + pad_right("10", 16) + "*Internal*"));
}

// A common's alignment comes from its whole size: 256 and 200 bytes (0 and -56 in their low
// byte) still get the largest variable alignment.
TEST_F(Link, CommonsAreAlignedFromTheirFullSize) {
    current_settings.alignment.var_align_min = 1;
    current_settings.alignment.var_align_max = 16;
    link.objects = {object("a.o", [](TPECoffObjData& d) {
        routine(d, "start", {0});
        for (const auto& [name, size] : {std::pair{"one_byte", 1}, std::pair{"big", 256},
                                         std::pair{"odd_byte", 1}, std::pair{"low_byte_negative", 200}}) {
            TObjSymbol* c = d.symbol_by_name(name);
            c->binding = AB_COMMON;
            c->size = size;
            d.write_reloc(0, 4, c, RELOC_ABSOLUTE);
        }
    })};
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    const auto offset = [&](const char* name) {
        TObjSymbol* def = objtest::ObjTest::symbol(*out.internal_objdata, name);
        return def ? def->offset : -1;
    };
    EXPECT_EQ(offset("one_byte"), 0);
    EXPECT_EQ(offset("big"), 16);
    EXPECT_EQ(offset("odd_byte"), 16 + 256);
    EXPECT_EQ(offset("low_byte_negative"), 16 + 256 + 16);
}

TEST_F(Link, GlobalDefinitionWinsOverCommon) {
    link.objects = {common_user("a.o", true, 16),
                    object("c.o", [](TPECoffObjData& d) {
                        d.set_section(d.find_section(".data"));
                        routine(d, "cblock", {7, 7, 7, 7});
                    })};
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    EXPECT_EQ(objtest::ObjTest::symbol(*out.internal_objdata, "cblock"), nullptr);
    EXPECT_EQ(out.common_section->size, 0);
    TObjSection* data = objsection(out, ".data", "c.o(.data)");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(word(objsection(out, ".text", "a.o(.text)"), 4),
              0x10000u + static_cast<uint32_t>(data->mem_pos));
}

// Only what the entry point and kept sections reach stays; ".zvk.n_links" stays only when
// something refers to it, but what it refers to stays.
TEST_F(Link, UnreferencedSectionsAreRemoved) {
    link.objects = {object("a.o", [](TPECoffObjData& d) {
        routine(d, "start", {0});
        address_of(d, "used_data");
        const TObjSectionOptions data_options = d.section_type_options(sec_data);
        d.create_section(".data$used", 4, data_options, false);
        routine(d, "used_data", {1});
        d.create_section(".data$unused", 4, data_options, false);
        routine(d, "unused_data", {2});
        d.create_section(".data$linked", 4, data_options, false);
        routine(d, "linked_data", {3});
        d.create_section(".zvk.n_links", 4, data_options, false);
        address_of(d, "linked_data");
        d.create_section(".zvk.n_other", 4, data_options, false);
        routine(d, "kept_data", {4});
    })};
    link.map_file = path("r.map");
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    EXPECT_NE(objsection(out, ".data", "a.o(.data$used)"), nullptr);
    EXPECT_NE(objsection(out, ".data", "a.o(.data$linked)"), nullptr);
    EXPECT_EQ(objsection(out, ".data", "a.o(.data$unused)"), nullptr);
    EXPECT_EQ(objsection(out, ".zvk", "a.o(.zvk.n_links)"), nullptr);
    EXPECT_NE(objsection(out, ".zvk", "a.o(.zvk.n_other)"), nullptr);
    const auto lines = objtest::file_lines(path("r.map"));
    EXPECT_TRUE(has_line(lines, "Removing unreferenced sections"));
    EXPECT_TRUE(has_line(lines, "Removing a.o(.data$unused)"));
    EXPECT_TRUE(has_line(lines, "Removing a.o(.zvk.n_links)"));
    EXPECT_TRUE(has_line(lines, "Keeping a.o(.text) 1 references"));
    EXPECT_TRUE(has_line(lines, "  References a.o(.data$used)"));
    EXPECT_TRUE(has_line(lines, "Memory map (ImageBase=00010000)"));
}

/// A table "VMT_A" of two slots filled with `method0` and `method1`, each in a section of its
/// own; `start` uses slot 1 only.
class VirtualTables : public Link {
  protected:
    void build() {
        link.objects = {
            object("a.o",
                   [](TPECoffObjData& d) {
                       routine(d, "start", {0});
                       address_of(d, "VMT_A");
                       d.define_symbol("VTREF_VMT_A$$1", AB_LOCAL, AT_DATA);
                   }),
            object("b.o", [](TPECoffObjData& d) {
                const TObjSectionOptions code = d.section_type_options(sec_code) - oso_keep;
                d.create_section(".text$m0", 4, code, false);
                routine(d, "method0", {0xE1A0F00E});
                d.create_section(".text$m1", 4, code, false);
                routine(d, "method1", {0xE1A0F00E});
                d.set_section(d.find_section(".data"));
                d.define_symbol("VTINHERIT_VMT_A$$VMT_A", AB_LOCAL, AT_DATA);
                d.define_symbol("VTENTRY_VMT_A$$0", AB_LOCAL, AT_DATA);
                d.define_symbol("VTENTRY_VMT_A$$1", AB_LOCAL, AT_DATA);
                d.define_symbol("VMT_A", AB_GLOBAL, AT_DATA);
                address_of(d, "method0");
                address_of(d, "method1");
            })};
    }
};

TEST_F(VirtualTables, UnusedSlotsLoseTheirRoutines) {
    current_settings.global_switches.include(cs_link_opt_vtable);
    build();
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    EXPECT_EQ(objsection(out, ".text", "b.o(.text$m0)"), nullptr);
    TObjSection* m1 = objsection(out, ".text", "b.o(.text$m1)");
    ASSERT_NE(m1, nullptr);
    TObjSection* table = objsection(out, ".data", "b.o(.data)");
    EXPECT_EQ(word(table, 0), 0u); // the unused slot is cleared
    EXPECT_EQ(word(table, 4), 0x10000u + static_cast<uint32_t>(m1->mem_pos));
}

TEST_F(VirtualTables, WithoutTheSwitchEverySlotKeepsItsRoutine) {
    build();
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    TObjSection* m0 = objsection(out, ".text", "b.o(.text$m0)");
    ASSERT_NE(m0, nullptr);
    EXPECT_EQ(word(objsection(out, ".data", "b.o(.data)"), 0), 0x10000u + static_cast<uint32_t>(m0->mem_pos));
}

// A slot of a table that got no inheritance record is ignored with a debug line: the table keeps
// every routine.
TEST_F(VirtualTables, EntryOfATableWithoutInheritanceIsIgnored) {
    current_settings.global_switches.include(cs_link_opt_vtable);
    link.objects = {object("a.o", [](TPECoffObjData& d) {
        routine(d, "start", {0});
        address_of(d, "VMT_B");
        const TObjSectionOptions code = d.section_type_options(sec_code) - oso_keep;
        d.create_section(".text$m0", 4, code, false);
        routine(d, "method0", {0xE1A0F00E});
        d.set_section(d.find_section(".data"));
        d.define_symbol("VTENTRY_VMT_B$$0", AB_LOCAL, AT_DATA);
        d.define_symbol("VMT_B", AB_GLOBAL, AT_DATA);
        address_of(d, "method0");
    })};
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    EXPECT_TRUE(unittest::was_shown_exactly("No VTINHERIT for virtual table VMT_B, its VTENTRY ignored"));
    TObjSection* m0 = objsection(out, ".text", "a.o(.text$m0)");
    ASSERT_NE(m0, nullptr);
    EXPECT_EQ(word(objsection(out, ".data", "a.o(.data)"), 0), 0x10000u + static_cast<uint32_t>(m0->mem_pos));
}

// The stabs of all objects become one pair of sections; the entries of a removed function,
// and the line, local and block entries after it, are dropped until an entry of another kind.
TEST_F(Link, StabsAreMergedWithoutRemovedCode) {
    struct Stab {
        const char* text; ///< nullptr: no string
        uint8_t type;
        const char* symbol; ///< relocated value; nullptr: none
    };
    const auto with_stabs = [&](const std::string& name, const std::vector<Stab>& stabs,
                                const std::function<void(TPECoffObjData&)>& code) {
        return object(name, [&](TPECoffObjData& d) {
            code(d);
            TObjSection* stab = d.create_section_for_type(sec_stab, "", secorder_default);
            TObjSection* str = d.create_section_for_type(sec_stabstr, "", secorder_default);
            stab->write_zeros(12);
            str->write_zeros(1);
            for (const Stab& s : stabs) {
                TObjStabEntry e;
                e.stab_type = s.type;
                if (s.text) {
                    e.string_offset = str->size;
                    str->write(s.text, static_cast<int32_t>(std::strlen(s.text)) + 1);
                }
                const auto bytes = e.to_bytes();
                d.set_section(stab);
                d.write_bytes(bytes.data(), 8);
                if (s.symbol)
                    d.write_reloc(0, 4, d.symbol_by_name(s.symbol), RELOC_ABSOLUTE);
                else
                    d.write_bytes(bytes.data() + 8, 4);
            }
        });
    };
    link.objects = {
        with_stabs("a.o", {{"a.pas", 0x64, nullptr}, {"start:F1", 0x24, "start"}, {nullptr, 0x44, "start"}},
                   [](TPECoffObjData& d) { routine(d, "start", {0}); }),
        with_stabs("b.o",
                   {{"unused:F1", 0x24, "unused"},
                    {nullptr, 0x44, "unused"},
                    {"i:1", 0x80, nullptr},
                    {nullptr, 0xc0, "unused"},
                    {"b.pas", 0x64, nullptr},
                    {"gone:G1", 0x24, "unused"},
                    {nullptr, 0x44, nullptr}},
                   [](TPECoffObjData& d) {
                       d.create_section(".text$u", 4, d.section_type_options(sec_code) - oso_keep,
                                        false);
                       routine(d, "unused", {0});
                   })};
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    TExeSection* stab = out.find_exe_section(".stab");
    TExeSection* str = out.find_exe_section(".stabstr");
    ASSERT_TRUE(stab && str);
    ASSERT_EQ(stab->object_sections.size(), 1u);
    TObjSection* merged = stab->object_sections[0];
    TObjSection* strings = str->object_sections[0];
    EXPECT_EQ(merged->owner_data, out.internal_objdata);
    // Kept: a.pas, start:F1, its line, b.pas (which ends the dropping) and the line after the
    // removed "gone" (a global variable entry, not a function, so nothing is dropped after it).
    const std::vector<std::pair<uint8_t, std::string>> expected = {
        {0x64, "a.pas"}, {0x24, "start:F1"}, {0x44, ""}, {0x64, "b.pas"}, {0x44, ""}};
    ASSERT_EQ(merged->size, 12 * static_cast<int32_t>(expected.size() + 1));
    uint8_t raw[12];
    merged->data->seek(0);
    merged->data->read(raw, 12);
    const TObjStabEntry header = TObjStabEntry::from_bytes(raw);
    EXPECT_EQ(header.string_offset, 1);
    EXPECT_EQ(header.stab_desc, expected.size());
    EXPECT_EQ(header.stab_value, strings->size);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        merged->data->seek(static_cast<int32_t>(12 * (i + 1)));
        merged->data->read(raw, 12);
        const TObjStabEntry e = TObjStabEntry::from_bytes(raw);
        EXPECT_EQ(e.stab_type, expected[i].first);
        std::string text;
        if (e.string_offset != 0) {
            strings->data->seek(e.string_offset);
            for (uint8_t c = 0; strings->data->read(&c, 1) == 1 && c != 0;)
                text += static_cast<char>(c);
        }
        EXPECT_EQ(text, expected[i].second);
    }
    // The relocations of the kept entries moved with them and were patched.
    ASSERT_EQ(merged->relocations.size(), 2u);
    EXPECT_EQ(merged->relocations[0]->data_offset, 2 * 12 + 8);
    EXPECT_EQ(merged->relocations[1]->data_offset, 3 * 12 + 8);
    TObjSection* start_text = objsection(out, ".text", "a.o(.text)");
    EXPECT_EQ(word(merged, 2 * 12 + 8), 0x10000u + static_cast<uint32_t>(start_text->mem_pos));
}

// A branch read from a file (type 3) is patched with the distance to its target in another
// object.
TEST_F(Link, BranchAcrossObjects) {
    const std::string a = object("a.o", [](TPECoffObjData& d) {
        routine(d, "start", {});
        d.write_reloc(static_cast<int32_t>(0xEB000000), 4, d.ref_symbol("far_routine"), RELOC_ABSOLUTE);
    });
    objtest::bytes raw = objtest::read_file(a);
    const uint32_t relocs = objtest::le32(raw, 20 + 24);
    raw[relocs + 8] = 3; // the ARM branch type the writer never writes
    objtest::write_file(a, raw);
    link.objects = {a, object("b.o", [](TPECoffObjData& d) { routine(d, "far_routine", {0}); })};
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    TObjSection* sa = objsection(out, ".text", "a.o(.text)");
    TObjSection* sb = objsection(out, ".text", "b.o(.text)");
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(word(sa, 0), 0xEB000000u | static_cast<uint32_t>((sb->mem_pos - sa->mem_pos - 8) >> 2));
}

TEST_F(Link, SectionAndPositionPasses) {
    TPECoffexeoutput out;
    out.begin_load();
    const std::string zeros_name = "*zeros1";
    out.exe_section_start(".data");
    out.exe_section_zeros("0");
    out.exe_section_zeros("20");
    EXPECT_NE(out.internal_objdata->find_section(zeros_name), nullptr);
    EXPECT_EQ(out.internal_objdata->find_section(zeros_name)->size, 20);
    unittest::expect_internal_error([&] { out.exe_section_zeros("1025"); }, 200602254);
    out.exe_section_end();
    unittest::expect_internal_error([&] { out.exe_section_end(); }, 200602184);
    unittest::expect_internal_error([&] { out.add_objsections("*"); }, 200602181);
    out.exe_section_start(".bss");
    TObjSection* bss = out.internal_objdata->create_section("big", 4, {oso_load, oso_write}, false);
    bss->alloc(5000);
    out.add_objsections("big");
    // A second pattern for what is taken already adds nothing.
    out.add_objsections("big");
    EXPECT_EQ(out.find_exe_section(".bss")->object_sections.size(), 1u);
    out.exe_section_end();
    out.begin_pos_pass();
    out.calc_exe_section_pos(".data");
    out.calc_exe_section_pos(".bss");
    out.calc_exe_section_pos(".gone"); // removed sections are skipped
    EXPECT_EQ(out.find_exe_section(".data")->mem_pos, 0);
    EXPECT_EQ(out.find_exe_section(".bss")->mem_pos, 4096);
    EXPECT_EQ(out.find_exe_section(".bss")->size, 5000);
    EXPECT_EQ(out.current_data_pos, 20); // bss takes no room in the file
}

class LinkMap : public objtest::ObjTest {};

TEST_F(LinkMap, LineFormats) {
    const std::string file = path("m.map");
    {
        texemap map(file);
        TObjData data("unit.o");
        TObjSection* text = data.create_section(".text", 4, {}, false);
        text->mem_pos = 0x1000;
        text->size = 0x12345;
        TObjSection* longer = data.create_section(".a_twenty_char_name_", 4, {}, false);
        longer->mem_pos = 0x2000;
        TObjSymbol* sym = data.symbol_by_name("the_symbol");
        sym->section = text;
        sym->offset = 0x10;
        TFPHashObjectList sections{true};
        auto* exe = new TExeSection(&sections, ".text");
        exe->mem_pos = 0x1000;
        exe->size = 0x234;
        map.add_memory_map_header(0);
        map.add_memory_map_header(0x10000);
        map.add_exe_section(*exe);
        map.add_obj_section(*text);
        map.add_obj_section(*longer);
        map.add_symbol(*sym);
        TObjSymbol* common = data.symbol_by_name("a_common_symbol_named_long");
        common->size = 0x12345;
        map.add_common_symbols_header();
        map.add_common_symbol(*common);
    }
    const auto lines = objtest::file_lines(file);
    const std::vector<std::string> expected = {
        "",
        "Memory map",
        "",
        "",
        "Memory map (ImageBase=00010000)",
        "",
        pad_right(".text", 19) + " 0x00011000 " + " 0x0234",
        " " + pad_right(".text", 18) + " 0x00011000 " + " 0x2345 unit.o", // the low four digits
        " .a_twenty_char_name_",
        std::string(19, ' ') + " 0x00012000 " + " 0x0000 unit.o",
        std::string(20, ' ') + pad_right("0x00011010", 25) + " the_symbol",
        "",
        "Allocating common symbols",
        "Common symbol       size              file",
        "",
        "a_common_symbol_named_long",
        std::string(20, ' ') + "0x" + pad_right("12345", 16), // every digit of a common's size
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace kqc
