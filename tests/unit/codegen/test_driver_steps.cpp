// Tests of the per-routine driver's named steps on programs compiled from source: the code a
// routine has after a step a test stops at, and an internal error raised inside a step, reported
// with the step and the routine.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "arm/cpupi.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

/// The ARM integer allocator hands out imaginary registers from 16 on.
constexpr TSuperRegister first_virtual_int_register = 16;

/// Register operands and reference base and index registers of `code` that are still virtual.
int virtual_registers(TAsmList& code) {
    int count = 0;
    auto is_virtual = [](TRegister r) {
        return r != 0 && get_register_type(r) == R_INTREGISTER &&
               get_superregister(r) >= first_virtual_int_register;
    };
    for (auto* item = static_cast<tai*>(code.first()); item != nullptr;
         item = static_cast<tai*>(item->next)) {
        if (item->typ != ait_instruction) continue;
        auto* instr = static_cast<tai_cpu_abstract*>(item);
        for (int32_t i = 0; i < instr->ops; ++i) {
            const toper& o = instr->oper[i];
            if (o.typ == top_reg) count += is_virtual(o.reg);
            if (o.typ == top_ref) count += is_virtual(o.ref->base) + is_virtual(o.ref->index);
        }
    }
    return count;
}

/// Some constant item of `code` holds `value`: a literal pool entry placed in the code.
bool holds_constant(TAsmList& code, int64_t value) {
    for (auto* item = static_cast<tai*>(code.first()); item != nullptr;
         item = static_cast<tai*>(item->next))
        if (item->typ == ait_const && static_cast<tai_const*>(item)->value == value) return true;
    return false;
}

bool is_routine(const tcgprocinfo& pi, const char* name) {
    return pi.procdef->procsym != nullptr && pi.procdef->procsym->real_name() == name;
}

constexpr int32_t pooled = 305419896; // 0x12345678: no ARM immediate, so a pool entry

const std::string program = "program p;\n"
                            "function Work(a: longint): longint;\n"
                            "begin\n"
                            "  Work := a * 3 + " +
                            std::to_string(pooled) +
                            ";\n"
                            "end;\n"
                            "var r: longint;\n"
                            "begin\n"
                            "  r := Work(2);\n"
                            "end.\n";

class DriverSteps : public test::DirectiveScan {
  protected:
    void TearDown() override {
        driver_stop = {};
        DirectiveScan::TearDown();
    }
    /// The assembler text the compilation wrote.
    std::string read_assembler() const {
        std::ifstream in(dir_ / "p.s");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool compile(const std::string& source) {
        unittest::clear_shown();
        const std::string file = write_file("p.pas", source);
        return guarded([&] { compile_source_file(file); });
    }
};

/// A step to stop after and what the routine's code holds then.
struct tstopcase {
    tdriverstep after;
    bool virtual_registers;
    bool pool_in_code;
};

void PrintTo(const tstopcase& c, std::ostream* os) {
    *os << tcgprocinfo::code_steps()[c.after].name;
}

/// One compilation each: a module compiles once per run.
class DriverStop : public DriverSteps, public ::testing::WithParamInterface<tstopcase> {};

TEST_P(DriverStop, ShowsTheCodeAsTheStepLeftIt) {
    const tstopcase& c = GetParam();
    int looks = 0;
    int seen_virtual = -1;
    bool seen_pool = false;
    driver_stop.after = c.after;
    driver_stop.look = [&](tcgprocinfo& pi) {
        // Each routine stops once, with the code generator still set up.
        EXPECT_NE(temp_generator, nullptr);
        if (!is_routine(pi, "Work")) return;
        ++looks;
        seen_virtual = virtual_registers(*pi.code);
        seen_pool = holds_constant(*pi.code, pooled);
    };
    EXPECT_TRUE(compile(program)) << all_lines();
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(seen_virtual > 0, c.virtual_registers) << seen_virtual;
    EXPECT_EQ(seen_pool, c.pool_in_code);
    // The steps after the stop that release the code generator and leave the routine ran;
    // no routine reached the module's code.
    EXPECT_EQ(temp_generator, nullptr);
    EXPECT_EQ(current_procinfo, nullptr);
    const std::string text = read_assembler();
    EXPECT_NE(text.find("# Begin asmlist al_procedures\n# End asmlist al_procedures"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DriverStop,
    ::testing::Values(tstopcase{ds_second_pass, true, false},
                      tstopcase{ds_entry_exit_pieces, true, false},
                      tstopcase{ds_register_allocation, false, false},
                      tstopcase{ds_frame_code, false, false},
                      tstopcase{ds_literal_pools, false, true}),
    [](const ::testing::TestParamInfo<tstopcase>& info) {
        std::string name;
        for (const char* p = tcgprocinfo::code_steps()[info.param.after].name; *p; ++p)
            if (*p != ' ') name += *p;
        return name;
    });

TEST_F(DriverSteps, AStopBeforeTheCodeStepsReleasesNothingItDidNotSetUp) {
    bool looked = false;
    driver_stop.after = ds_first_pass;
    driver_stop.look = [&](tcgprocinfo& pi) {
        if (!is_routine(pi, "Work")) return;
        looked = true;
        EXPECT_EQ(temp_generator, nullptr);
        EXPECT_TRUE(pi.code->is_empty());
    };
    EXPECT_TRUE(compile(program)) << all_lines();
    EXPECT_TRUE(looked);
    EXPECT_EQ(current_procinfo, nullptr);
}

/// The ARM record, but its temp start (in the step that places the variables) raises an
/// internal error in the routine Work.
class tfaultyprocinfo : public tarmprocinfo {
  public:
    using tarmprocinfo::tarmprocinfo;
    void init_temp_start() override {
        if (is_routine(*this, "Work")) raise_internal_error(2026122801);
        tarmprocinfo::init_temp_start();
    }
};

TEST_F(DriverSteps, AnInternalErrorInsideAStepNamesTheStepAndTheRoutine) {
    const tprocinfoclass saved = procinfo_class;
    procinfo_class = [](tprocinfo* parent) -> std::unique_ptr<tcgprocinfo> {
        return std::make_unique<tfaultyprocinfo>(parent);
    };
    EXPECT_FALSE(compile(program));
    procinfo_class = saved;
    // The abort left the routine's state behind, as it does for a run that ends.
    temp_generator.reset();
    current_procinfo = nullptr;
    const std::vector<std::string> lines = test::captured_lines();
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find("Internal error 2026122801") == std::string::npos)
        ++at;
    ASSERT_LT(at + 1, lines.size()) << all_lines();
    EXPECT_EQ(lines[at + 1], "Fatal: in step allocators and locations of Work(LongInt):LongInt");

    // The step's context ended with it: a later internal error stands alone.
    unittest::clear_shown();
    EXPECT_THROW(raise_internal_error(2026122802), ECompilerAbort);
    EXPECT_EQ(test::captured_lines().size(), 1u) << all_lines();
}

} // namespace
} // namespace kqc
