// What the tests of the binary object code share: a run's start-up for Windows CE with the
// internal PE-COFF assembler selected and every message captured, a scratch directory, a fixed
// clock, file bytes and little-endian fields, and the internal assembler run over hand-built
// lists.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../asm_check.h"
#include "asmout/aasmdata.h"
#include "asmout/coffinput.h"
#include "asmout/coffobj.h"
#include "asmout/objfile.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::objtest {

using bytes = std::vector<uint8_t>;

inline bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline uint32_t le32(const bytes& b, size_t at) {
    return uint32_t{b.at(at)} | (uint32_t{b.at(at + 1)} << 8) | (uint32_t{b.at(at + 2)} << 16) |
           (uint32_t{b.at(at + 3)} << 24);
}

inline uint16_t le16(const bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::string text_at(const bytes& b, size_t at, size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

/// Runs `action` while a file may grow to `limit` bytes only: a write beyond fails.
inline void with_file_size_limit(rlim_t limit, const std::function<void()>& action) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = limit;
    auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    action();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
}

/// 2024-03-05 06:07:08: 1709618828 seconds by the archive date rule.
inline const host::LocalTime fixed_time = {2024, 3, 5, 6, 7, 8, 0};
constexpr int64_t fixed_time_seconds = 1709618828;

/// Windows CE with the internal assembler, all messages visible and captured, a module's
/// assembler data as the current one, a scratch directory and a fixed clock.
class ObjTest : public ::testing::Test {
  protected:
    void SetUp() override {
        init_units();
        select_target(system_arm_wince);
        select_assembler(as_arm_pecoffwince);
        current_settings = tsettings{};
        unittest::start_diagnostics();
        apply_verbosity_letters("a");
        host::set_fixed_local_time(&fixed_time);
        asmdata_ = std::make_unique<TAsmData>("test");
        current_asmdata = asmdata_.get();
        dir_ = asmtest::scratch_dir();
    }
    void TearDown() override {
        current_asmdata = nullptr;
        asmdata_.reset();
        host::set_fixed_local_time(nullptr);
        current_settings = tsettings{};
        current_filepos = tfileposinfo{};
        unittest::stop_diagnostics();
        final_units();
        std::error_code ec;
        if (!HasFailure()) std::filesystem::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    TAsmList& list(TAsmListType t) { return *current_asmdata->asm_lists[t]; }

    /// Assembles the current lists into `obj` with the internal assembler.
    void assemble_lists(const std::string& obj) {
        TPECoffassembler a(false);
        a.obj_file_name = obj;
        a.generate_object();
    }

    /// Reads the COFF object `file` (a path); the reader's result goes to `ok`.
    static std::unique_ptr<TObjData> read_object(const std::string& file, bool* ok = nullptr) {
        tobjectreader r;
        EXPECT_TRUE(r.open_file(file));
        TPECoffObjInput input;
        std::unique_ptr<TObjData> data = input.new_objdata(file);
        const bool result = input.read_objectfile(r, *data);
        if (ok) *ok = result;
        return data;
    }

    /// The section of that name (the one read last, after the three every COFF object data
    /// starts with).
    static TObjSection& section(TObjData& d, const std::string& name) {
        TObjSection* s = d.find_section(name);
        EXPECT_NE(s, nullptr) << name;
        return *s;
    }

    static TObjSymbol* symbol(TObjData& d, const std::string& name) {
        return static_cast<TObjSymbol*>(d.symbols.find(name));
    }

    std::unique_ptr<TAsmData> asmdata_;
    std::string dir_;
};

} // namespace kqc::objtest
