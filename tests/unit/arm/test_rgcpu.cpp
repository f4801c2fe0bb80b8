// Tests of the ARM register allocators: spill slots beyond 4095 bytes, the help register of FPA
// spills, and the interference edges of multiplies and write-back addressing.

#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "arm/rgcpu.h"
#include "codegen/tgobj.h"
#include "tests/unit/arm/cg_fixture.h"

namespace kqc {
namespace {

/// Runs straight-line code made of mov, add, ldr and str (frame slots, literal loads) and gives
/// the word stored at [r11, #result_slot]: what the allocated code computes.
int32_t run_straight_line(const std::string& text, int32_t result_slot) {
    std::map<std::string, int32_t> literal;
    std::istringstream in(text);
    std::vector<std::string> lines;
    std::string pending_label;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == ':')
            pending_label = line.substr(0, line.size() - 1);
        else if (!pending_label.empty() && line.find(".long") != std::string::npos) {
            literal[pending_label] = std::stoi(line.substr(line.find(".long") + 5));
            pending_label.clear();
        } else
            lines.push_back(line);
    }
    std::array<int32_t, 16> r{};
    r.fill(0x5a5a5a5a);
    std::map<int64_t, int32_t> memory;
    const std::regex ins(R"(\t(\w+)\t(r\d+),(.*))");
    const auto reg = [&](const std::string& s) -> int32_t& { return r.at(std::stoi(s.substr(1))); };
    const auto value = [&](const std::string& s) {
        return s[0] == '#' ? std::stoi(s.substr(1)) : reg(s);
    };
    const auto address = [&](const std::string& s) -> int64_t {
        // [rB] or [rB, #n] or [rB, rX]
        const std::string inner = s.substr(1, s.size() - 2);
        const size_t comma = inner.find(',');
        if (comma == std::string::npos) return reg(inner);
        return int64_t{reg(inner.substr(0, comma))} + value(inner.substr(comma + 2));
    };
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, ins)) continue;
        const std::string op = m[1], rest = m[3];
        if (op == "mov")
            reg(m[2]) = value(rest);
        else if (op == "add") {
            const size_t c = rest.find(',');
            reg(m[2]) = value(rest.substr(0, c)) + value(rest.substr(c + 1));
        } else if (op == "ldr")
            reg(m[2]) = rest[0] == '[' ? memory[address(rest)] : literal.at(rest);
        else if (op == "str")
            memory[address(rest)] = reg(m[2]);
    }
    return memory[int64_t{r[11]} + result_slot];
}

class RgCpuTest : public armtest::CodeGenTest {
  protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        temp_generator = std::make_unique<ttgobj>();
    }
    void TearDown() override {
        temp_generator.reset();
        CodeGenTest::TearDown();
    }

    trgobj& int_rg() { return *cg->allocators[R_INTREGISTER]; }
    trgobj& fpu_rg() { return *cg->allocators[R_FPUREGISTER]; }
    static TRegister cpu(unsigned n) { return make_register(R_INTREGISTER, R_SUBNONE, n); }

    static treference frame_slot(int32_t offset) {
        treference ref;
        reset_reference_base(ref, cpu(11), offset);
        return ref;
    }
};

// A slot within reach is one access; one byte further it goes through a literal offset.
TEST_F(RgCpuTest, IntegerSpillReach) {
    const TRegister a = new_reg();
    int_rg().insert_spill_load(code(), nullptr, frame_slot(-4095), a);
    EXPECT_EQ(check("CHECK: ldr ireg{{[0-9]+}},[r11, #-4095]\nCHECK-NOT: ldr\n"), "");
    code().clear();

    int_rg().insert_spill_store(code(), nullptr, frame_slot(-4096), a);
    EXPECT_EQ(check(R"(
CHECK: ldr [[H:ireg[0-9]+]],[[L:\.L[a-z]*[0-9]+]]
CHECK-NEXT: str ireg{{[0-9]+}},[r11, [[H]]]
CHECK: [[L]]:
CHECK-NEXT: .long -4096
)"),
              "");
}

// LFM/SFM reach 1020 bytes and take no index register: a farther FPA slot is addressed
// through an integer help register that holds frame pointer + offset.
TEST_F(RgCpuTest, FarFpaSpillTakesAnIntegerHelpRegister) {
    const TRegister f = new_fpu_reg();
    const TRegister first_int = new_reg();
    fpu_rg().insert_spill_store(code(), nullptr, frame_slot(-1020), f);
    fpu_rg().insert_spill_load(code(), static_cast<tai*>(code().last()), frame_slot(-1024), f);
    EXPECT_EQ(check(R"(
CHECK: sfm freg{{[0-9]+}},1,[r11, #-1020]
CHECK-NEXT: ldr [[H:ireg[0-9]+]],{{\.L}}
CHECK-NEXT: add [[H]],r11,[[H]]
CHECK-NEXT: lfm freg{{[0-9]+}},1,{{\[}}[[H]]]
CHECK: .long -1024
)"),
              "");
    EXPECT_GT(int_rg().next_register, get_superregister(first_int) + 1);
    allocate_registers();
    EXPECT_EQ(assembles(), ""); // the old [r11, rH] form is no FPA instruction
}

TEST_F(RgCpuTest, FpaSpillSlotHoldsTwelveBytes) {
    const TRegister f = new_fpu_reg(OS_F32);
    EXPECT_EQ(fpu_rg().spill_temp_size(get_superregister(f)), 12);
    EXPECT_EQ(int_rg().spill_temp_size(get_superregister(new_reg())), 4);
}

TEST_F(RgCpuTest, FarSlotWithIndexIsAnInternalError) {
    treference ref = frame_slot(-5000);
    ref.index = cpu(2);
    const TRegister a = new_reg();
    unittest::expect_internal_error([&] { int_rg().insert_spill_load(code(), nullptr, ref, a); },
                                    200401263);
}

TEST_F(RgCpuTest, MultiplyOperandsInterfere) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    const TRegister c = new_reg();
    code().append(taicpu::create_op_reg_const(A_MOV, b, 3));
    code().append(taicpu::create_op_reg_const(A_MOV, c, 5));
    code().append(taicpu::create_op_reg_reg_reg(A_MUL, a, b, c)); // b and c die here
    code().append(taicpu::create_op_reg_ref(A_STR, a, frame_slot(-4)));
    allocate_registers();
    EXPECT_EQ(check("CHECK: mul [[D:r[0-9]+]],[[B:r[0-9]+]],{{r[0-9]+}}\n"
                    "CHECK-NOT: mul [[B]],[[B]]\n"),
              "");
    const std::string t = text();
    EXPECT_EQ(t.find("mul\tr0,r0"), std::string::npos) << t;
    EXPECT_EQ(t.find("mul\tr1,r1"), std::string::npos) << t;
    EXPECT_EQ(assembles(), "");
}

TEST_F(RgCpuTest, WriteBackBaseInterferesWithFrameAndStackPointer) {
    struct Case {
        TRegister frame_pointer;
        bool edge_r11;
    };
    for (const Case c : {Case{cpu(11), true}, Case{cpu(13), false}}) {
        procinfo->frame_pointer = c.frame_pointer;
        const TRegister base = new_reg();
        const TRegister v = new_reg();
        treference ref;
        reset_reference_base(ref, base, 1);
        ref.address_mode = AM_POSTINDEXED;
        taicpu* p = taicpu::create_op_reg_ref(A_LDR, v, ref);
        code().append(p);
        int_rg().add_operand_conflicts(p);
        const TSuperRegister nb = get_superregister(base);
        EXPECT_EQ(int_rg().ibitmap->get(nb, 11), c.edge_r11);
        EXPECT_TRUE(int_rg().ibitmap->get(nb, 13));
        EXPECT_FALSE(int_rg().ibitmap->get(get_superregister(v), 11));
    }
}

// More live values than r0-r10, r12 and r14 hold, with the spill slots behind a temp area
// that pushes them beyond 4095 bytes from the frame pointer.
TEST_F(RgCpuTest, SpillsBeyondReachUnderPressure) {
    treference big;
    temp_generator->get_temp(code(), 5000, tt_persistent, big);
    std::vector<TRegister> regs;
    for (int i = 0; i < 18; ++i) {
        regs.push_back(new_reg());
        code().append(taicpu::create_op_reg_const(A_MOV, regs.back(), i + 1));
    }
    const TRegister sum = new_reg();
    code().append(taicpu::create_op_reg_const(A_MOV, sum, 0));
    for (const TRegister r : regs)
        code().append(taicpu::create_op_reg_reg_reg(A_ADD, sum, sum, r));
    code().append(taicpu::create_op_reg_ref(A_STR, sum, frame_slot(-4)));
    allocate_registers();
    const std::string t = text();
    EXPECT_EQ(t.find("ireg"), std::string::npos) << t;
    // Far slots: the offset comes from the literal list into a help register.
    for (const char* access : {"str", "ldr"}) {
        const std::regex far(std::string(R"(ldr\t(r\d+),\.Lj\d+\n\t)") + access +
                             R"(\tr\d+,\[r11, \1\])");
        EXPECT_TRUE(std::regex_search(t, far)) << access;
    }
    EXPECT_EQ(run_straight_line(t, -4), 171) << t;
    EXPECT_EQ(assembles(), "");
}

} // namespace
} // namespace kqc
