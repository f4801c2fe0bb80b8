// Set-ups the symbol and code-generator tests share: diagnostics whose texts are captured, a
// unit being compiled (its module, its interface table on the table stack and the predefined
// types new definitions need), a system unit built from scratch, and KQU images in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/tokens.h"
#include "symbols/fkqu.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"
#include "targets/i_host.h"
#include "targets/i_linux.h"
#include "tests/unit/message_capture.h"

namespace kqc::unittest {

// ---------------------------------------------------------------------------------------------
// Diagnostics

inline MessageCapture& diagnostics_capture() {
    static MessageCapture capture;
    return capture;
}

/// Starts the diagnostics with every shown text captured in `shown` and kept out of the log.
inline void start_diagnostics() {
    startup_diagnostics();
    diagnostics_capture().start();
}

inline void stop_diagnostics() {
    shutdown_diagnostics();
    diagnostics_capture().stop();
}

/// `action` aborts the compilation and the last message shown is `text`.
inline void expect_abort(const std::function<void()>& action, const std::string& text) {
    clear_shown();
    EXPECT_THROW(action(), ECompilerAbort);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), text);
}

inline void expect_internal_error(const std::function<void()>& action, int32_t nr) {
    expect_abort(action, "Internal error " + std::to_string(nr));
}

inline const std::string read_error_text = "Error reading KQU-File";

// ---------------------------------------------------------------------------------------------
// KQU images

using bytes = std::vector<uint8_t>;

/// The bytes of a KQU file that `body` writes (it closes its own entries).
inline bytes kqu_image(const std::function<void(Tcompilerkqufile&)>& body) {
    static const std::string tag = std::to_string(std::random_device{}());
    const auto p = std::filesystem::temp_directory_path() / ("kqc_unittest_" + tag + ".kqu");
    {
        Tcompilerkqufile f(p.string());
        EXPECT_TRUE(f.create_file());
        body(f);
        f.write_entry(entry_end);
        f.write_header();
        f.close_file();
    }
    std::ifstream in(p, std::ios::binary);
    bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(p);
    return image;
}

/// Where the first entry's payload begins in an image: after the 40-byte file header and the
/// 6-byte entry header (size first).
inline constexpr std::size_t first_entry_payload = 46;

/// `image` cut right after its first entry, whose size field then claims far more than the file
/// holds: the damage a count check must not be fooled by.
inline bytes claim_beyond_file(bytes image) {
    constexpr std::size_t size_at = first_entry_payload - 6;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | image[size_at + i];
    image.resize(first_entry_payload + size);
    for (int i = 0; i < 4; ++i)
        image[size_at + i] = static_cast<uint8_t>(0x40000000u >> (8 * i));
    return image;
}

// ---------------------------------------------------------------------------------------------
// A unit being compiled

/// One unit being compiled, also for fixtures with another base: while it lives it is the
/// current module, its interface table is on a new table stack and `predef_void`/
/// `predef_longint` are its own; its end frees the module with everything registered there.
class CompilingUnit {
  public:
    explicit CompilingUnit(const std::string& file_name = "u.pas",
                           const std::string& table_name = "U")
        : saved_void_(predef_void), saved_longint_(predef_longint) {
        module = new tmodule(nullptr, file_name, true);
        add_loaded_module(module);
        current_module = module;
        module->update_unit_map();
        unit = new tglobalsymtable(table_name, static_cast<uint16_t>(module->loaded_index));
        module->globalsymtable = unit;
        symtable_stack = new TSymtablestack();
        symtable_stack->push(unit);
        predef_void = new torddef(uvoid, 0, 0);
        predef_longint = new torddef(s32bit, -2147483648LL, 2147483647);
    }
    ~CompilingUnit() {
        delete symtable_stack;
        symtable_stack = nullptr;
        current_module = nullptr;
        loaded_modules.reset();
        predef_void = saved_void_;
        predef_longint = saved_longint_;
    }
    CompilingUnit(const CompilingUnit&) = delete;
    CompilingUnit& operator=(const CompilingUnit&) = delete;

    tmodule* module = nullptr;
    tglobalsymtable* unit = nullptr;

  private:
    torddef* saved_void_;
    torddef* saved_longint_;
};

/// A `CompilingUnit` for the whole test, so every definition and symbol a test creates is
/// registered there and freed with the module; diagnostics are captured and the settings restored.
class UnitFixture : public ::testing::Test {
  protected:
    explicit UnitFixture(std::string file_name = "u.pas", std::string table_name = "U")
        : file_name_(std::move(file_name)), table_name_(std::move(table_name)) {}

    void SetUp() override {
        start_diagnostics();
        saved_settings = current_settings;
        unit_ = std::make_unique<CompilingUnit>(file_name_, table_name_);
        module = unit_->module;
        unit = unit_->unit;
    }
    void TearDown() override {
        unit_.reset();
        current_settings = saved_settings;
        stop_diagnostics();
    }

    tmodule* module = nullptr;
    tglobalsymtable* unit = nullptr;
    tsettings saved_settings;

  private:
    std::string file_name_, table_name_;
    std::unique_ptr<CompilingUnit> unit_;
};

/// Units written to and loaded from real files: a Linux host and an ARM Linux target, every
/// message level visible and captured, a scratch directory on the unit search path and an empty
/// module list.
class UnitFilesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_host_ = source_info;
        saved_target_ = target_info;
        saved_settings_ = current_settings;
        saved_initial_settings_ = initial_settings;
        set_source_system(system_x86_64_linux_info);
        target_info = system_arm_linux_info;
        current_dir_cache.clear();
        start_diagnostics();
        apply_verbosity_letters("a");
        symtable_init();
        root_ = "kqc_units_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directory(root_);
        saved_unit_path_ = std::move(unit_search_path);
        new_world();
        clear_shown();
    }
    void TearDown() override {
        current_module = nullptr;
        loaded_modules.reset();
        used_units_in_load_order.reset();
        unit_search_path = std::move(saved_unit_path_);
        build_all = false;
        release_unit = false;
        compile_level = 0;
        if (own_keyword_index_) keyword_index_done();
        free_directory_cache();
        symtable_done();
        stop_diagnostics();
        source_info = saved_host_;
        target_info = saved_target_;
        current_settings = saved_settings_;
        initial_settings = saved_initial_settings_;
        current_dir_cache.clear();
        std::filesystem::remove_all(root_);
    }

    /// Forgets every module and every cached directory listing, as a new run would.
    void new_world() {
        current_module = nullptr;
        loaded_modules = std::make_unique<TLinkedList>();
        used_units_in_load_order.reset();
        free_directory_cache();
        create_directory_cache();
        unit_search_path = std::make_unique<TSearchPathList>();
        unit_search_path->add_path(root_, false);
        // A unit compiled from source loads the system unit.
        unit_search_path->add_path(KQC_TEST_SYSTEM_DIR, false);
    }

  public:
    std::string file(const std::string& name) const { return root_ + "/" + name; }

    /// The source of an empty unit, which a load may compile. It is dated in an earlier
    /// 2-second step than a unit file written now, which would otherwise count as stale.
    void write_source(const std::string& unit) const {
        const std::string name = file(unit + ".pas");
        std::ofstream(name) << "unit " << unit << ";\ninterface\nimplementation\nend.\n";
        std::filesystem::last_write_time(
            name, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    }

    /// A unit "compiled" from its source and written, using the given units in its interface
    /// and implementation; `adjust` declares its contents while it is the current module. It
    /// stays registered and compiled.
    tkqumodule* compile_unit(const std::string& unit, const std::vector<tmodule*>& interface_uses,
                             const std::vector<tmodule*>& impl_uses = {},
                             const std::function<void(tkqumodule&)>& adjust = {}) {
        write_source(unit);
        auto* m = new tkqumodule(nullptr, file(unit + ".pas"), "", true);
        add_loaded_module(m);
        m->set_file_names(file(unit + ".pas"), false);
        m->source_files->add_file(new tdosinputfile(file(unit + ".pas")));
        for (tmodule* u : interface_uses)
            m->add_used_unit(u, true, nullptr);
        m->in_interface = false;
        for (tmodule* u : impl_uses)
            m->add_used_unit(u, true, nullptr);
        m->globalsymtable =
            new tglobalsymtable(m->module_name, static_cast<uint16_t>(m->loaded_index));
        m->update_unit_map();
        current_module = m;
        if (adjust) adjust(*m);
        // As the parser does: the early checksums after the interface build its derefs, except
        // for the system unit, whose file writer builds them itself.
        if (!current_settings.module_switches.contains(cs_compilesystem)) m->compute_unit_crc();
        m->write_unit_file();
        current_module = nullptr;
        m->state = ms_compiled;
        return m;
    }

    /// Lets loads compile units from source as inside a compilation: the module compiler runs
    /// below level 1, and a unit counts as past its interface once its compilation starts
    /// (message 3104).
    void allow_compiling() {
        compile_level = 1;
        // The module compiler starts from the initial settings: the default mode's keywords.
        initial_settings.mode_switches = default_mode_switches;
        if (!keyword_index) {
            keyword_index_init();
            own_keyword_index_ = true;
        }
        on_shown_line = [](const shown_line& l) {
            if (l.text.rfind("Compiling ", 0) == 0 && current_module)
                current_module->in_interface = false;
        };
        compiler_hooks.status_hook = [] { return false; }; // no progress lines in the test log
    }

    /// The bytes of the scratch file `name`.
    std::vector<uint8_t> bytes_of(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    /// A program module being compiled, as the caller of unit loads.
    tkqumodule* start_program() {
        auto* program = new tkqumodule(nullptr, file("main.pas"), "", false);
        add_loaded_module(program);
        current_module = program;
        return program;
    }

  protected:
    std::string root_;
    tsysteminfo saved_host_, saved_target_;
    tsettings saved_settings_;
    tsettings saved_initial_settings_;
    std::unique_ptr<TSearchPathList> saved_unit_path_;
    bool own_keyword_index_ = false;
};

/// Forgets the predefined types; their definitions went with the table that owned them.
inline void clear_predefined_types() {
    for (torddef** d :
         {&predef_void, &predef_byte, &predef_shortint, &predef_word, &predef_smallint,
          &predef_ulong, &predef_longint, &predef_qword, &predef_int64, &predef_boolean,
          &predef_boolean16, &predef_boolean32, &predef_boolean64, &predef_char, &predef_widechar,
          &predef_native_int, &predef_native_uint, &predef_ptr_uint})
        *d = nullptr;
    predef_hresult = nullptr;
    predef_undefined = nullptr;
    predef_formal = nullptr;
    predef_shortstring = nullptr;
    predef_longstring = nullptr;
    predef_ansistring = nullptr;
    predef_widestring = nullptr;
    predef_openshortstring = nullptr;
    predef_openchararray = nullptr;
    predef_s32real = nullptr;
    predef_s64real = nullptr;
    predef_s80real = nullptr;
    predef_s64currency = nullptr;
    predef_void_pointer = nullptr;
    predef_char_pointer = nullptr;
    predef_widechar_pointer = nullptr;
    predef_void_farpointer = nullptr;
    predef_file = nullptr;
    predef_variant = nullptr;
    predef_olevariant = nullptr;
    predef_vmt_record = nullptr;
    predef_pvmt = nullptr;
    predef_vtblarray = nullptr;
    predef_methodpointer = nullptr;
}

} // namespace kqc::unittest

namespace kqc {

/// A system unit compiled from scratch (its built-in types and routines in
/// `system_unit_symtable`) and, outside any module, a unit table on the symbol-table stack that
/// takes the types a test declares and frees them with itself.
class BuiltinTypes : public ::testing::Test {
  protected:
    void SetUp() override {
        startup_globals();
        current_settings = initial_settings;
        // Keep the expected messages out of the test log; the counters still see them.
        unittest::start_diagnostics();
        symtable_init();
        current_module = nullptr;
        symtable_stack = new TSymtablestack();
        system_unit_symtable = new tglobalsymtable("System", 0);
        register_builtin_routines();
        create_base_types();
        unit_table = new tstaticsymtable("Test", 0);
        symtable_stack->push(unit_table);
    }
    void TearDown() override {
        current_module = nullptr;
        rec_tguid_def = nullptr;
        symtable_stack->pop(unit_table);
        TSymtable::free_table(unit_table);
        TSymtable::free_table(system_unit_symtable);
        system_unit_symtable = nullptr;
        unittest::clear_predefined_types();
        delete symtable_stack;
        symtable_stack = nullptr;
        symtable_done();
        unittest::stop_diagnostics();
        shutdown_globals();
    }

    /// An array low..high indexed by LongInt.
    static tarraydef* array_of(int32_t low, int32_t high, tdef* element,
                               tarraydefoptions options = {}) {
        auto* a = new tarraydef(low, high, predef_longint);
        a->arrayoptions = options;
        a->set_element_def(element);
        return a;
    }
    /// An enumeration of the values min..max, without members.
    static tenumdef* enum_of(int32_t min, int32_t max) {
        auto* e = new tenumdef();
        e->set_min(min);
        e->set_max(max);
        return e;
    }

    TSymtable* unit_table = nullptr;
};

} // namespace kqc
