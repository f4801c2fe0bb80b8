// Tests of the unit loader with real files in a scratch directory: the recompilation decisions,
// checksums of written units, corrupt files, circular uses and the queued search messages.
#include "symbols/fkqu.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/crc32.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/kqu.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"
#include "targets/i_host.h"
#include "targets/i_linux.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

using unittest::shown;
using unittest::was_shown;

// Checks the unit loader against real files written into the fixture's directory. Most tests
// follow one path: compile_unit writes a unit, the test changes that file or its source, new_world
// starts a fresh run, and the unit is registered again, so what the loader decides comes from the
// disk. examine stops after the header checks, load_interface goes on to the used units, and
// load_unit runs the whole load; the results are read from do_compile, recompile_reason and the
// texts collected in shown. Globals such as build_all, release_unit, current_module and
// current_settings steer the loader, so they must be set before the step that depends on them.
class UnitLoaderTest : public unittest::UnitFilesFixture {
  public:
    /// Registers `unit` afresh and runs the search and the header checks of a load.
    tkqumodule* examine(const std::string& unit) {
        tkqumodule* m = register_unit(nullptr, unit, "");
        current_module = m;
        m->search_unit(false, false);
        // The entries are read only when the search settled on the unit file. With do_compile set
        // there may be no usable file behind the module, and the tests then look only at the
        // search's decision.
        if (!m->do_compile) m->read_interface_entries();
        return m;
    }

    // Replaces the whole file. Truncating matters when the new content is shorter, as in the
    // cut-off unit file; the stream closes on return, so a following search sees all the bytes.
    void put_bytes(const std::string& name, const std::vector<uint8_t>& b) const {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

// Each case writes a valid unit, disturbs one thing and runs the search again. An unusable file
// counts as no file: a wrong version, processor, target or signature gives the same rr_nokqu as a
// deleted one.
TEST_F(UnitLoaderTest, RecompilationDecisions) {
    struct Case {
        const char* what;
        std::function<void(UnitLoaderTest&)> prepare;
        bool compile;
        // Compared only when compile is true, so the rr_unknown of the up-to-date case is just a
        // filler.
        trecompile_reason reason;
    };
    // Moves the source an hour past its own time stamp instead of reading the clock. The distance
    // is large enough to show on file systems that store coarse times.
    auto newer_source = [](UnitLoaderTest& t) {
        fs::last_write_time(t.file("dec.pas"),
                            fs::last_write_time(t.file("dec.pas")) + std::chrono::hours(1));
    };
    // Builds a prepare step that overwrites bytes without changing the file's size: patch(3, {'0',
    // '6', '9'}) replaces bytes 3 to 5. The inner function copies `at` and `values` because it
    // runs long after this call has returned. The offsets used here lie in the header, which the
    // payload CRC does not cover, so the header check itself must reject the file.
    auto patch = [](size_t at, std::vector<uint8_t> values) {
        return [at, values](UnitLoaderTest& t) {
            std::vector<uint8_t> b = t.bytes_of("dec.kqu");
            std::copy(values.begin(), values.end(), b.begin() + static_cast<ptrdiff_t>(at));
            t.put_bytes("dec.kqu", b);
        };
    };
    const Case cases[] = {
        {"no unit file", [](UnitLoaderTest& t) { fs::remove(t.file("dec.kqu")); }, true, rr_nokqu},
        {"up to date", [](UnitLoaderTest&) {}, false, rr_unknown},
        {"source newer", newer_source, true, rr_sourcenewer},
        {"build all", [](UnitLoaderTest&) { build_all = true; }, true, rr_build},
        {"version 69", patch(3, {'0', '6', '9'}), true, rr_nokqu},
        {"other processor", patch(8, {0x7F}), true, rr_nokqu},
        {"other target", patch(10, {0x7F}), true, rr_nokqu},
        {"not a unit file", patch(0, {'X'}), true, rr_nokqu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before the unit is written, so the "build all" case does not decide the cases
        // after it.
        build_all = false;
        new_world();
        compile_unit("dec", {});
        c.prepare(*this);
        // A second fresh run drops the module that compile_unit left behind. Otherwise
        // register_unit would return that one, since a name is registered only once, and the file
        // would not be judged.
        new_world();
        tkqumodule* m = examine("dec");
        EXPECT_EQ(m->do_compile, c.compile);
        // Holds in each case because dec.pas is never removed: the source counts as available even
        // when the unit file is the one used.
        EXPECT_TRUE(m->sources_avail);
        if (c.compile) {
            EXPECT_EQ(m->recompile_reason, c.reason);
        }
    }
}

TEST_F(UnitLoaderTest, ReleaseUnitsAreNotCheckedAgainstTheirSources) {
    release_unit = true;
    compile_unit("rel", {});
    // The flag is on only while the unit is written. The later search must therefore learn from
    // the file that this is a release unit.
    release_unit = false;
    fs::last_write_time(file("rel.pas"),
                        fs::last_write_time(file("rel.pas")) + std::chrono::hours(1));
    new_world();
    tkqumodule* m = examine("rel");
    EXPECT_FALSE(m->do_compile);
    // The source does exist and is an hour newer, which would give rr_sourcenewer for a normal
    // unit; for a release unit it is not even reported as available.
    EXPECT_FALSE(m->sources_avail);
    EXPECT_NE(m->flags & static_cast<int32_t>(modflag_release), 0);
}

TEST_F(UnitLoaderTest, NewerSourceIsReported) {
    compile_unit("newer", {});
    fs::last_write_time(file("newer.pas"),
                        fs::last_write_time(file("newer.pas")) + std::chrono::hours(1));
    new_world();
    examine("newer");
    EXPECT_TRUE(was_shown("is newer than KQU file"));
    EXPECT_TRUE(was_shown("KQU Source: newer.pas time"));
}

// The third argument of compile_unit holds the interface uses and the second list the
// implementation uses, so "ua" uses "ub" in its interface and "uc" in its implementation. A
// changed interface in either one must make "ua" stale.
TEST_F(UnitLoaderTest, UsedUnitWithChangedChecksumForcesRecompilation) {
    tkqumodule* b = compile_unit("ub", {});
    tkqumodule* c = compile_unit("uc", {});
    compile_unit("ua", {b}, {c});
    struct Case {
        const char* what;
        const char* rewritten; // unit written again with another declared name
        bool compile;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, false},
        {"interface unit changed", "ub", true},
        {"implementation unit changed", "uc", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        new_world();
        // The rewritten unit's declared name differs in case: a different interface.
        compile_unit("ub", {}, {}, [&](tkqumodule& m) {
            // The null test comes first because a std::string may not be built from a null
            // pointer. With null both units are written again under their old names, which shows
            // that rewriting a unit with equal content does not force its users to be compiled.
            m.set_module_name(k.rewritten && std::string(k.rewritten) == "ub" ? "UB" : "ub");
        });
        compile_unit("uc", {}, {}, [&](tkqumodule& m) {
            m.set_module_name(k.rewritten && std::string(k.rewritten) == "uc" ? "UC" : "uc");
        });
        // A's file still records the checksums of the first B and C.
        new_world();
        tkqumodule* a = examine("ua");
        // The used units are loaded and their checksums compared here, after the unit's own header
        // checks have passed, so this is where do_compile can still change.
        if (!a->do_compile) a->load_interface();
        EXPECT_EQ(a->do_compile, k.compile);
        if (k.compile) {
            EXPECT_EQ(a->recompile_reason, rr_crcchanged);
        }
        // Loading the used units works on other modules in between; the current module must be
        // back at "ua" afterwards, whichever way the decision went.
        EXPECT_EQ(current_module, a);
    }
}

// Tests the comparison by itself: the used module is made in memory with checksums 1 and 2, and
// each case supplies the values recorded for it.
TEST_F(UnitLoaderTest, UsedUnitChecksumComparison) {
    tkqumodule* m = compile_unit("cmp", {});
    auto* other = new tkqumodule(nullptr, "other", "", true);
    add_loaded_module(other);
    other->crc = 1;
    other->interface_crc = 2;
    struct Case {
        bool in_interface;
        uint32_t recorded_crc, recorded_interface_crc;
        bool changed;
    };
    // For an interface use both values must match, so a recorded 9 and 2 against the module's 1
    // and 2 is a change. The same 9 and 2 on an implementation use is not, because the interface
    // checksum still agrees.
    const Case cases[] = {
        {true, 1, 2, false},  {true, 9, 2, true}, {true, 1, 9, true},
        {false, 9, 2, false}, // only the interface checksum counts for implementation units
        {false, 1, 9, true},
    };
    for (const Case& c : cases) {
        // Leaves exactly one record per case; an earlier mismatch would otherwise keep the result
        // true.
        m->used_units.clear();
        tused_unit* u = m->add_used_unit(other, false, nullptr);
        u->in_interface = c.in_interface;
        u->checksum = c.recorded_crc;
        u->interface_checksum = c.recorded_interface_crc;
        EXPECT_EQ(m->used_unit_crc_changed(), c.changed)
            << c.in_interface << " " << c.recorded_crc << " " << c.recorded_interface_crc;
    }
}

// Compares each adjusted unit with an unadjusted base. What belongs to the implementation or to
// linking must leave both checksums alone, so that units using this one need not be compiled
// again.
TEST_F(UnitLoaderTest, WrittenChecksumsCoverOnlyTheInterface) {
    tkqumodule* used = compile_unit("dep", {});
    // Writes "sum" with the adjustment and returns its two checksums, after checking that the
    // module, a separate computation and the file header agree on them.
    auto checksums_of = [&](const std::function<void(tkqumodule&)>& adjust) {
        tkqumodule* m = compile_unit("sum", {}, {}, adjust);
        // Saved first, because compute_unit_crc stores its own results in the same two fields.
        uint32_t written_crc = m->crc, written_icrc = m->interface_crc;
        // The early pass after the interface must agree with the file.
        current_module = m;
        m->compute_unit_crc();
        current_module = nullptr;
        EXPECT_EQ(m->crc, written_crc);
        EXPECT_EQ(m->interface_crc, written_icrc);
        std::vector<uint8_t> b = bytes_of("sum.kqu");
        // Puts the little-endian field at bytes 20 to 23 together: 78 56 34 12 gives 0x12345678.
        // The top byte is widened to unsigned before the shift, since as an int a value of 0x80 or
        // more would be shifted into the sign bit.
        uint32_t header_crc = b[20] | (b[21] << 8) | (b[22] << 16) | (uint32_t{b[23]} << 24);
        EXPECT_EQ(header_crc, written_crc);
        // Taken off the list before it is deleted, so the list keeps no pointer to freed memory
        // and the next case can write "sum" again. There is no new_world here on purpose: it would
        // also drop "dep", which two of the cases still use.
        loaded_modules->remove(m);
        delete m;
        return std::make_pair(written_crc, written_icrc);
    };
    const auto base = checksums_of({});
    struct Case {
        const char* what;
        std::function<void(tkqumodule&)> adjust;
        bool changes;
    };
    const Case cases[] = {
        {"link files", [](tkqumodule& m) { m.link_unit_objects.add("dir/x.o", 1); }, false},
        {"imports", [](tkqumodule& m) { m.add_external_import("libc", "puts", 0, false); }, false},
        {"implementation unit",
         [&](tkqumodule& m) {
             // The module is put into its implementation before the use is added, so the record
             // counts as an implementation use.
             m.in_interface = false;
             m.add_used_unit(used, false, nullptr);
         },
         false},
        {"deref data beyond the interface",
         [](tkqumodule& m) { m.deref_data->write("\x05\x03\0\0\0\x01", 6); }, false},
        {"interface unit",
         [&](tkqumodule& m) {
             // The counterpart of the implementation case: the same unit is added with the
             // interface flag on, and the record is marked as well. The module's flag is off again
             // before the unit is written.
             m.in_interface = true;
             m.add_used_unit(used, false, nullptr)->in_interface = true;
             m.in_interface = false;
         },
         true},
        {"declared name", [](tkqumodule& m) { m.set_module_name("SUM"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = checksums_of(c.adjust);
        // Both checksums are held to the same expectation: the full one must not react to
        // implementation data either, and an interface change must show in both.
        EXPECT_EQ(got.first != base.first, c.changes);
        EXPECT_EQ(got.second != base.second, c.changes);
    }
}

// Writes one entry of several kinds into a header and reads them back in a fresh run, including
// what the reader changes on the way, such as directories cut from file names.
TEST_F(UnitLoaderTest, HeaderEntriesRoundTrip) {
    tkqumodule* dep = compile_unit("rtdep", {});
    compile_unit("rt", {dep}, {}, [](tkqumodule& m) {
        m.link_unit_objects.add("objs/a.o", 3);
        m.link_other_objects.add("objs/b.o", 4);
        m.link_other_shared_libs.add("/usr/lib/libz.so", 5);
        m.add_external_import("libc", "puts", 7, false);
        m.add_external_import("libc", "errno", 0, true);
    });
    // Copied now because new_world discards the module that `dep` points to.
    const uint32_t dep_crc = dep->crc, dep_interface_crc = dep->interface_crc;
    new_world();
    tkqumodule* m = examine("rt");
    ASSERT_FALSE(m->do_compile);
    EXPECT_EQ(m->real_module_name, "rt");
    EXPECT_EQ(m->link_unit_objects.take_first(), "a.o"); // directory removed
    // Other objects keep the path they were added with, unlike the unit's own objects and the
    // shared libraries, which come back as bare file names.
    EXPECT_EQ(m->link_other_objects.take_first(), "objs/b.o");
    EXPECT_EQ(m->link_other_shared_libs.take_first(), "libz.so");
    auto* libc = static_cast<TImportLibrary*>(m->import_libraries.find("libc"));
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(static_cast<TImportSymbol*>(libc->import_symbol_list.find("puts"))->ordinal, 7);
    EXPECT_TRUE(static_cast<TImportSymbol*>(libc->import_symbol_list.find("errno"))->is_var);
    ASSERT_EQ(m->used_units.count(), 1);
    auto* u = static_cast<tused_unit*>(m->used_units.first());
    // module_name is the upper-case key used for lookups, while real_module_name keeps the
    // spelling that was declared, as "rt" above.
    EXPECT_EQ(u->module->module_name, "RTDEP");
    EXPECT_EQ(u->checksum, dep_crc);
    EXPECT_EQ(u->interface_checksum, dep_interface_crc);
    EXPECT_EQ(m->source_files->last_index, 1);
}

TEST_F(UnitLoaderTest, CorruptFilesGiveUnitFileMessages) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The offsets fall within one entry: byte 44 is its id, byte 45 its number, which comes back
    // in the message as 99, and byte 46 the length of its string. A length of 250 reaches past the
    // entry's end, and cutting the file to 48 bytes ends it in the middle of the data.
    const Case cases[] = {
        {"unknown entry", [](std::vector<uint8_t>& b) { b[45] = 99; },
         "Invalid KQU-File entry: 99"},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(48); }, "Error reading KQU-File"},
        {"bad entry id", [](std::vector<uint8_t>& b) { b[44] = 7; }, "Error reading KQU-File"},
        {"string longer than its entry", [](std::vector<uint8_t>& b) { b[46] = 250; },
         "Error reading KQU-File"},
    };
    compile_unit("bad", {});
    const std::vector<uint8_t> good = bytes_of("bad.kqu");
    // The unit searched for in a fresh run, its file holding `b`.
    auto searched_with = [&](const std::vector<uint8_t>& b) {
        // The file has to be in place before the fresh run searches for it. The messages are
        // cleared too, so the texts checked later come from this search alone.
        put_bytes("bad.kqu", b);
        new_world();
        shown.clear();
        tkqumodule* m = register_unit(nullptr, "bad", "");
        current_module = m;
        EXPECT_TRUE(m->search_unit(false, false));
        return m;
    };
    // As damaged, the file fails its payload CRC and is not used: the source is compiled.
    {
        std::vector<uint8_t> b = good;
        b[45] = 99;
        tkqumodule* m = searched_with(b);
        EXPECT_TRUE(m->do_compile);
        EXPECT_EQ(m->unusable_file_message, 10060);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        c.damage(b);
        // With a CRC that fits, the damage reaches the entry readers.
        tkquheader h = tkquheader::from_bytes(b.data());
        h.size = static_cast<uint32_t>(b.size() - kqu_header_size);
        h.payload_crc = crc32_update(0xFFFFFFFF, b.data() + kqu_header_size,
                                     static_cast<int32_t>(h.size));
        const auto head = h.to_bytes();
        std::copy(head.begin(), head.end(), b.begin());
        tkqumodule* m = searched_with(b);
        ASSERT_FALSE(m->do_compile);
        // The search has accepted the file, so the abort can come only from reading its entries.
        EXPECT_THROW(m->read_interface_entries(), ECompilerAbort);
        EXPECT_TRUE(was_shown(c.message));
    }
}

// Both halves read the same file, found as "named" but declaring "Other"; only the switch differs.
// With the check off the declared name is taken over, with it on the load aborts.
TEST_F(UnitLoaderTest, WrongUnitNameIsFatalOnlyWhenChecked) {
    compile_unit("named", {}, {}, [](tkqumodule& m) { m.set_module_name("Other"); });
    current_settings.global_switches -= tglobalswitches{cs_check_unit_name};
    new_world();
    tkqumodule* m = examine("named");
    EXPECT_EQ(m->real_module_name, "Other");
    current_settings.global_switches += tglobalswitches{cs_check_unit_name};
    new_world();
    EXPECT_THROW(examine("named"), ECompilerAbort);
    EXPECT_TRUE(was_shown("Unit named searched but Other found"));
}

TEST_F(UnitLoaderTest, CircularInterfaceUseIsFatal) {
    // The first argument is the module that asks for the unit, and null means there is none. These
    // two calls build the chain in which CircA loads CircB.
    tkqumodule* a = register_unit(nullptr, "CircA", "");
    tkqumodule* b = register_unit(a, "CircB", "");
    EXPECT_TRUE(was_shown("Registering new unit CIRCB"));
    // Both in their interfaces: B, loaded by A, uses A.
    ASSERT_TRUE(a->in_interface && b->in_interface);
    EXPECT_THROW(register_unit(b, "CircA", ""), ECompilerAbort);
    EXPECT_TRUE(was_shown("Circular unit reference between CircB and CircA"));
    // Once A has passed its interface, the use is allowed; the name matches in any case.
    a->in_interface = false;
    EXPECT_EQ(register_unit(b, "circa", ""), a);
    // Reloads can link modules in a ring (each load records its latest caller); the check
    // still comes to an end.
    tkqumodule* c = register_unit(b, "CircC", "");
    a->in_interface = true;
    // CircB was loaded from CircA, so this closes a ring. A walk from CircC along loaded_from goes
    // to CircB, CircA, CircB and so on without meeting null or CircD, so the check needs an end of
    // its own.
    a->loaded_from = b;
    tkqumodule* d = register_unit(nullptr, "CircD", "");
    EXPECT_EQ(register_unit(c, "CircD", ""), d);
}

TEST_F(UnitLoaderTest, UnitsAreRegisteredOnceUnderTheirKey) {
    // 200 characters, well past the 127 that the key keeps. Two names that differ only after that
    // point are therefore one unit.
    const std::string long_name = "U" + std::string(199, 'x');
    struct Case {
        std::string first, again;
        bool same;
    };
    const Case cases[] = {
        {"Once", "ONCE", true},
        {long_name, upper_string(long_name), true},
        {long_name, long_name.substr(0, 127) + "other", true}, // the same 127-character key
        {"Once", "Twice", false},
    };
    for (const Case& c : cases) {
        // Each case starts with nothing registered; "Once" appears in two of them and must be new
        // both times.
        new_world();
        tkqumodule* m = register_unit(nullptr, c.first, "");
        EXPECT_EQ(register_unit(nullptr, c.again, "") == m, c.same) << c.again;
    }
}

TEST_F(UnitLoaderTest, SearchMessagesAreShownOnlyWhenTheUnitCannotBeFound) {
    compile_unit("gone", {});
    std::vector<uint8_t> b = bytes_of("gone.kqu");
    // Changes the last two of the three version characters at bytes 3 to 5, so the file is found
    // but cannot be used.
    b[4] = '6', b[5] = '9'; // version 69
    put_bytes("gone.kqu", b);
    // Without its source the unit cannot be compiled instead, so the load has to fail and bring
    // out the queued reasons.
    fs::remove(file("gone.pas"));
    new_world();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "gone", "");
    shown.clear();
    EXPECT_THROW(m->load_unit(), ECompilerAbort);
    EXPECT_TRUE(was_shown("KQU Loading " + file("gone.kqu")));
    EXPECT_TRUE(was_shown("KQU Invalid Version 69"));
    EXPECT_TRUE(was_shown("Unitsearch: " + file("gone.kqu")));
    EXPECT_TRUE(was_shown("Can't find unit gone"));
    // The queued texts come out after the search, oldest first, before the fatal message.
    auto pos = [](const std::string& part) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].find(part) != std::string::npos) return i;
        return shown.size();
    };
    // The source is looked for only after the unit file was rejected, yet its search text comes
    // first. This shows that the texts about the rejected file were held back, while the search
    // texts were shown at once.
    EXPECT_LT(pos("Unitsearch: " + file("gone.pas")), pos("KQU Loading"));
    EXPECT_LT(pos("KQU Loading"), pos("KQU Invalid Version"));
    EXPECT_LT(pos("KQU Invalid Version"), pos("Can't find unit"));
}

// Eight upper-case digits with leading zeros, so 0x1A2B becomes "00001A2B"; the ninth character is
// the terminating zero.
std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

TEST_F(UnitLoaderTest, LoadTraceComesInOrder) {
    tkqumodule* written = compile_unit("ld", {});
    // Copied before new_world, which discards the written module.
    const uint32_t crc = written->crc, interface_crc = written->interface_crc;
    new_world();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "ld", "");
    shown.clear();
    m->load_unit();
    // An empty result means that each text was found in the given order; otherwise it names the
    // first one that was not, which makes a failure readable. Other messages may stand in between.
    // The current directory is tried with all three file names before the program's directory.
    EXPECT_EQ(unittest::first_missing_in_order({
                  "Load from PROGRAM (interface) unit LD",
                  "Loading unit LD",
                  "Unitsearch: ./ld.kqu",
                  "Unitsearch: ./ld.pp",
                  "Unitsearch: ./ld.pas",
                  // the program's own directory comes next
                  "Unitsearch: " + file("ld.kqu"),
                  "KQU Name: " + file("ld.kqu"),
                  "KQU Time: ",
                  "KQU Flags: 4096",
                  "KQU Crc: " + hex8(crc),
                  "KQU Crc: " + hex8(interface_crc) + " (intfc)",
                  "Number of definitions: 0",
                  "Number of symbols: 0",
                  "KQU Source: ld.pas time ",
                  "Finished loading unit LD",
              }),
              "");
}

// A loaded unit with do_reload set is not simply read again. If its used units still match, its
// references are only resolved anew; if it is still loading them, even that is skipped; a full
// second load happens only when a recorded checksum differs.
TEST_F(UnitLoaderTest, ReloadingAFlaggedUnit) {
    struct Case {
        const char* what;
        std::function<void(tkqumodule&)> prepare;
        std::vector<std::string> trace;
        bool loaded_again;
    };
    const Case cases[] = {
        {"checksums unchanged",
         [](tkqumodule&) {},
         {"Load from PROGRAM (interface) unit RL", "Forced reloading", "Re-resolving unit RL"},
         false},
        {"still loading its used units",
         [](tkqumodule& m) { m.interface_compiled = false; },
         {"Forced reloading", "Skipping re-resolving unit RL, still loading used units"},
         false},
        {"a used unit's checksum changed",
         [](tkqumodule& m) { static_cast<tused_unit*>(m.used_units.first())->checksum ^= 1; },
         {"Forced reloading", "Second load for unit RL", "Previous state of RL: Compiled",
          "Loading unit RL", "Finished loading unit RL"},
         true},
    };
    // The inner call runs first, so "rldep" is written and its checksums are known when "rl"
    // records them.
    compile_unit("rl", {compile_unit("rldep", {})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        new_world();
        tkqumodule* program = start_program();
        tkqumodule* m = register_unit(program, "rl", "");
        m->load_unit();
        ASSERT_EQ(m->state, ms_compiled);
        c.prepare(*m);
        // Without this flag the second load_unit would find the unit compiled and return without
        // doing anything.
        m->do_reload = true;
        shown.clear();
        m->load_unit();
        EXPECT_EQ(unittest::first_missing_in_order(c.trace), "");
        // "Loading unit" appears only in the trace of a real load; the reload messages do not
        // contain it, so this separates reading again from resolving again.
        EXPECT_EQ(was_shown("Loading unit"), c.loaded_again);
        EXPECT_FALSE(m->do_reload);
        EXPECT_EQ(m->state, ms_compiled);
        EXPECT_NE(m->globalsymtable, nullptr);
        EXPECT_EQ(current_module, program);
    }
}

TEST_F(UnitLoaderTest, SourcesAreFoundByExplicitNameAndByShortName) {
    struct Case {
        const char* what;
        const char* unit;
        const char* explicit_name; // "" when the uses clause names no file
        const char* existing;      // the only source present
        bool mac_mode, p_target;
        bool found;
    };
    // An explicit name is tried with other source extensions, and .p counts only in mac mode or on
    // a target that supports it. Without one, a name is also tried by its first 8 characters:
    // "longunitname" finds longunit.pas, but not longunitn.pas, which has 9.
    const Case cases[] = {
        {"explicit name as .pp", "exa", "sub/other.inc", "sub/other.pp", false, false, true},
        {"explicit name as .pas", "exa", "sub/other.inc", "sub/other.pas", false, false, true},
        {"explicit .p needs mac mode", "exa", "sub/other.inc", "sub/other.p", false, false, false},
        {"explicit .p in mac mode", "exa", "sub/other.inc", "sub/other.p", true, false, true},
        {"explicit .p on a target that takes it", "exa", "sub/other.inc", "sub/other.p", false,
         true, true},
        {"long name under its first 8 characters", "longunitname", "", "longunit.pas", false, false,
         true},
        {"short name under itself", "shortnm", "", "shortnm.pas", false, false, true},
        {"long name found under neither", "longunitname", "", "longunitn.pas", false, false, false},
    };
    fs::create_directory(file("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is closed at the end of the statement, so the source is complete
        // before the search.
        std::ofstream(file(c.existing)) << "unit x;\n";
        // Mode and target flags are cleared before they are set, so each case sees only its own
        // choice and not what the case before it left on.
        current_settings.mode_switches -= tmodeswitches{m_mac};
        if (c.mac_mode) current_settings.mode_switches += tmodeswitches{m_mac};
        target_info.flags -= tsystemflagset{tf_p_ext_support};
        if (c.p_target) target_info.flags += tsystemflagset{tf_p_ext_support};
        new_world();
        // An empty name stays empty, meaning that no file was named. Passing it through file()
        // would turn it into a path.
        const std::string explicit_name = *c.explicit_name ? file(c.explicit_name) : "";
        tkqumodule* m = register_unit(nullptr, c.unit, explicit_name);
        EXPECT_EQ(m->search_unit(true, false), c.found);
        EXPECT_EQ(m->sources_avail, c.found);
        if (c.found) {
            // Normalised on both sides because the search may build the same path with redundant
            // parts; only the text is compared, without touching the disk.
            EXPECT_EQ(fs::path(m->source_name).lexically_normal(),
                      fs::path(file(c.existing)).lexically_normal());
            EXPECT_TRUE(m->do_compile);
            EXPECT_EQ(m->recompile_reason, rr_nokqu);
        }
        // The next case must find only its own source, and several cases share the same file name.
        fs::remove(file(c.existing));
    }
}

// A release unit ignores a change in the full checksum of a unit it uses and reacts only to the
// interface checksum, while a normal unit reacts to both.
TEST_F(UnitLoaderTest, ReleaseUnitsCompareOnlyTheInterfaceChecksumOfUsedUnits) {
    struct Case {
        const char* what;
        bool release;
        size_t patched_at; // header field of the used unit's file changed; 0: none
        bool compile;
    };
    const Case cases[] = {
        {"checksum, normal unit", false, 20, true},
        {"checksum, release unit", true, 20, false},
        {"interface checksum, release unit", true, 24, true},
        {"interface checksum, normal unit", false, 24, true},
        {"nothing, release unit", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        new_world();
        tkqumodule* used = compile_unit("rca", {});
        // Only the using unit is written as a release unit; "rca" stays a normal one in each case.
        release_unit = c.release;
        compile_unit("rcb", {used});
        release_unit = false;
        if (c.patched_at != 0) {
            std::vector<uint8_t> b = bytes_of("rca.kqu");
            // Flipping one bit makes sure that the value differs from the recorded one. The field
            // is in the header, outside the payload CRC, so "rca" stays readable and only the
            // comparison notices the change.
            b[c.patched_at] ^= 1;
            put_bytes("rca.kqu", b);
        }
        new_world();
        tkqumodule* m = examine("rcb");
        // The file of "rcb" itself is in order; the decision must come from load_interface, where
        // its used unit is read.
        ASSERT_FALSE(m->do_compile);
        m->load_interface();
        EXPECT_EQ(m->do_compile, c.compile);
    }
}

TEST_F(UnitLoaderTest, AStaleUnitWithoutSourcesCannotBeCompiled) {
    compile_unit("nsb", {compile_unit("nsa", {})});
    std::vector<uint8_t> b = bytes_of("nsa.kqu");
    b[24] ^= 1; // another interface checksum than nsb recorded
    put_bytes("nsa.kqu", b);
    // The stale unit loses its source, so the compilation that the checksum change calls for is
    // impossible. The source of "nsa" stays in place.
    fs::remove(file("nsb.pas"));
    new_world();
    tkqumodule* m = register_unit(start_program(), "nsb", "");
    shown.clear();
    EXPECT_THROW(m->load_unit(), ECompilerAbort);
    // The unit file was found: the sources are what is missing.
    EXPECT_EQ(unittest::first_missing_in_order({"Recompiling nsb, checksum changed for nsa",
                                                "Can't compile unit nsb, no sources available"}),
              "");
    EXPECT_FALSE(was_shown("Can't find unit"));
}

TEST_F(UnitLoaderTest, AUnitFinishedByANestedLoadIsNotCompiledAgain) {
    // A uses B in its interface, B uses A in its implementation, and B changed after A was
    // written. Loading A loads B, whose implementation loads A a second time; that nested load
    // finds B changed and compiles A, then B is compiled against the new A. The outer load of A
    // must then leave A as it is.
    tkqumodule* first_a = compile_unit("nla", {});
    // The two units use each other, so neither can be written first with its final uses. A
    // provisional "nla" lets "nlb" be written, and then "nla" is written again with "nlb" in its
    // interface.
    tkqumodule* b = compile_unit("nlb", {}, {first_a});
    tkqumodule* a = compile_unit("nla", {b});
    // Declaring another name changes the interface of "nlb", so its checksums no longer match
    // those in the file of "nla". This is the change that the nested load has to find.
    compile_unit("nlb", {}, {a}, [](tkqumodule& m) { m.set_module_name("NLB"); });
    new_world();
    allow_compiling();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "nla", "");
    shown.clear();
    m->load_unit();
    EXPECT_EQ(m->state, ms_compiled);
    EXPECT_EQ(current_module, program);
    // Compares whole messages, unlike was_shown, and demands exactly one: a second compilation by
    // the outer load would give 2.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Compiling " + file("nla.pas")), 1);
    EXPECT_EQ(unittest::first_missing_in_order(
                  {"Second load for unit NLA", "Previous state of NLA: Load",
                   "Compiling " + file("nla.pas"), "Compiling " + file("nlb.pas"),
                   "Finished loading unit NLA"}),
              "");
    // Why a unit is compiled stays queued, and is dropped once it compiles.
    EXPECT_FALSE(was_shown("Recompiling"));
}

TEST_F(UnitLoaderTest, AUnitFileThatUsesItselfIsCorrupt) {
    compile_unit("selfuse", {}, {}, [](tkqumodule& m) {
        // The module is put into its own interface uses just before it is written, a file that the
        // source language could not give. Reading it must end in the read error and not in a load
        // that calls itself.
        m.in_interface = true;
        m.add_used_unit(&m, false, nullptr);
        m.in_interface = false;
    });
    new_world();
    EXPECT_THROW(examine("selfuse"), ECompilerAbort);
    EXPECT_EQ(shown.back(), unittest::read_error_text);
}

TEST_F(UnitLoaderTest, AFileNamingAnotherUnitCannotUseItsOwnName) {
    // Without the name check a file found as "selfname" but naming "Other" that uses
    // "selfname" (directly, or through a unit it uses) would load itself again at every use.
    struct Case {
        const char* what;
        bool through_other;
    };
    for (const Case& c : {Case{"used directly", false}, Case{"used through another unit", true}}) {
        SCOPED_TRACE(c.what);
        new_world();
        // An ordinary "selfname" is needed first, so that there is a module to be used. The file
        // is then written again under the name "Other" with that use in it, directly or by way of
        // "selfmid".
        tkqumodule* first = compile_unit("selfname", {});
        tkqumodule* used = c.through_other ? compile_unit("selfmid", {first}) : first;
        compile_unit("selfname", {used}, {}, [](tkqumodule& m) { m.set_module_name("Other"); });
        // With the check on, the differing name alone would already be fatal, and the case of a
        // unit using itself would not be reached.
        current_settings.global_switches -= tglobalswitches{cs_check_unit_name};
        new_world();
        tkqumodule* m = register_unit(start_program(), "selfname", "");
        shown.clear();
        EXPECT_THROW(m->load_unit(), ECompilerAbort);
        // back() on an empty vector is undefined, so the test stops here if nothing was shown.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), unittest::read_error_text);
    }
}

TEST_F(UnitLoaderTest, LoadedUnitIsAvailableAndCurrentModuleRestored) {
    compile_unit("ld", {});
    new_world();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "ld", "");
    m->load_unit();
    EXPECT_EQ(current_module, program);
    EXPECT_EQ(m->state, ms_compiled);
    EXPECT_TRUE(m->interface_compiled);
    EXPECT_NE(m->globalsymtable, nullptr);
    ASSERT_NE(used_units_in_load_order, nullptr);
    // The unit just loaded stands at the end of the load order.
    EXPECT_EQ(static_cast<tused_unit*>(used_units_in_load_order->last())->module, m);
    EXPECT_TRUE(was_shown("Finished loading unit LD"));
    // The queued search texts stay unseen when the unit loads.
    EXPECT_FALSE(was_shown("KQU Loading"));
    // A second request finds it loaded.
    shown.clear();
    m->load_unit();
    EXPECT_FALSE(was_shown("Loading unit"));
}

// Positions are stored with symbols but must not count as interface: moving both declarations
// keeps the checksums, while changing the constant from 42 to 43 alters both.
TEST_F(UnitLoaderTest, MovingDeclarationsKeepsTheChecksums) {
    torddef* saved_void = predef_void;
    symsym_init();
    auto checksums = [&](int32_t line, int64_t value) {
        new_world();
        tkqumodule* m = compile_unit("pos", {}, {}, [&](tkqumodule& u) {
            // The unit's table is pushed before any definition is made, so that the new
            // definitions belong to this unit. The void type is replaced for the same reason.
            symtable_stack = new TSymtablestack();
            symtable_stack->push(u.globalsymtable);
            predef_void = new torddef(uvoid, 0, 0);
            auto* type = new torddef(s32bit, 0, 99);
            auto* sym = new ttypesym("TNum", type);
            sym->fileinfo.line = line;
            u.globalsymtable->insert(sym);
            auto* c = tconstsym::create_ord("Limit", constord, value, type);
            c->fileinfo.line = line + 1;
            c->fileinfo.column = static_cast<uint16_t>(line % 300);
            u.globalsymtable->insert(c);
            delete symtable_stack;
            symtable_stack = nullptr;
        });
        auto result = std::make_pair(m->crc, m->interface_crc);
        // The void type made for the unit goes away with its table, so the global pointer must not
        // keep pointing to it.
        predef_void = saved_void;
        return result;
    };
    const auto base = checksums(3, 42);
    EXPECT_EQ(checksums(70000, 42), base);
    const auto changed = checksums(3, 43);
    EXPECT_NE(changed.first, base.first);
    EXPECT_NE(changed.second, base.second);
}

// Writes one symbol for each of several kinds of type, constant and variable, loads them in a
// fresh run and checks values as well as links between them.
TEST_F(UnitLoaderTest, InterfaceTablesRoundTrip) {
    torddef* saved_void = predef_void;
    symsym_init();
    compile_unit("tbl", {}, {}, [](tkqumodule& m) {
        symtable_stack = new TSymtablestack();
        symtable_stack->push(m.globalsymtable);
        predef_void = new torddef(uvoid, 0, 0);
        auto* small = new torddef(s32bit, -5, 1000);
        m.globalsymtable->insert(new ttypesym("TSmall", small));
        auto* byte = new torddef(u8bit, 0, 255);
        m.globalsymtable->insert(new ttypesym("TReal", new tfloatdef(s64real)));
        m.globalsymtable->insert(new ttypesym("PSmall", new tpointerdef(small)));
        m.globalsymtable->insert(new ttypesym("TBytes", new tsetdef(byte, 255)));
        m.globalsymtable->insert(tconstsym::create_ord("Answer", constord, 42, small));
        m.globalsymtable->insert(tconstsym::create_string("Greeting", conststring, "hi", 2));
        // 3.25 has an exact binary form, so the loaded value can be compared with == and needs no
        // tolerance.
        const double pi = 3.25;
        m.globalsymtable->insert(tconstsym::create_ptr("Pi", constreal, &pi, nullptr));
        m.globalsymtable->insert(new tstaticvarsym("Counter", vs_value, small, {}));
        m.globalsymtable->insert(new tsyssym("MyIntrinsic", 17));
        delete symtable_stack;
        symtable_stack = nullptr;
    });
    predef_void = saved_void; // the written unit's table owned its void type
    new_world();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "tbl", "");
    m->load_unit();
    ASSERT_EQ(m->state, ms_compiled);
    ASSERT_NE(m->globalsymtable, nullptr);
    // Symbols are found by their upper-case names, whatever spelling they were declared with.
    auto find = [&](const char* key) { return m->globalsymtable->find(key); };

    // The cast gives null both for a missing symbol and for one of another class, so the assertion
    // after it covers both.
    auto* small_sym = dynamic_cast<ttypesym*>(find("TSMALL"));
    ASSERT_NE(small_sym, nullptr);
    auto* small = dynamic_cast<torddef*>(small_sym->typedef_);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->low, -5);
    EXPECT_EQ(small->high, 1000);
    // The link back from the type to its symbol must be restored as well, and must point to this
    // very object.
    EXPECT_EQ(small->typesym, small_sym);

    auto* real_sym = dynamic_cast<ttypesym*>(find("TREAL"));
    ASSERT_NE(real_sym, nullptr);
    ASSERT_NE(dynamic_cast<tfloatdef*>(real_sym->typedef_), nullptr);

    auto* ptr_sym = dynamic_cast<ttypesym*>(find("PSMALL"));
    ASSERT_NE(ptr_sym, nullptr);
    auto* ptr = dynamic_cast<tpointerdef*>(ptr_sym->typedef_);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(ptr->pointeddef, small); // references inside the unit resolve to the loaded defs

    auto* set_sym = dynamic_cast<ttypesym*>(find("TBYTES"));
    ASSERT_NE(set_sym, nullptr);
    auto* set = dynamic_cast<tsetdef*>(set_sym->typedef_);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->setmax, 255);

    auto* answer = dynamic_cast<tconstsym*>(find("ANSWER"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->valueord, 42);
    // Compares addresses: the constant, like the pointer type and the variable, must refer to the
    // one loaded "TSmall" and not to a copy with equal bounds.
    EXPECT_EQ(answer->constdef, small);
    auto* greeting = dynamic_cast<tconstsym*>(find("GREETING"));
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->valuestr, "hi");
    auto* pi = dynamic_cast<tconstsym*>(find("PI"));
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->valuereal, 3.25);
    auto* counter = dynamic_cast<tstaticvarsym*>(find("COUNTER"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->vardef, small);
    auto* intrinsic = dynamic_cast<tsyssym*>(find("MYINTRINSIC"));
    ASSERT_NE(intrinsic, nullptr);
    EXPECT_EQ(intrinsic->number, 17);
}

} // namespace
} // namespace kqc
