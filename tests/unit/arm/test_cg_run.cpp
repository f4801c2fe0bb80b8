// Routines built through the ARM code generator, register-allocated, given their entry and exit
// code and literal pools, written as text, assembled, linked with a small start stub of the
// test's own and run under qemu-arm: the exit code or the output shows the code is right.
#include "tests/unit/arm/run_fixture.h"

#include <gtest/gtest-spi.h>

namespace kqc {
namespace {

using armtest::Body;
using armtest::CodeGenRun;

TEST_F(CodeGenRun, ArithmeticOnConstantsThatNeedEveryLoadForm) {
    KQC_REQUIRE_RUN_TOOLS();
    // 0x12345678 needs the pool, -2 fits MVN, 255 MOV; the result folds to a small number.
    routine("test_main", 0, [](Body& b) {
        const TRegister big = b.constant(0x12345678);
        const TRegister x = b.reg();
        b.cg.op_const_reg_reg(b.list, OP_SUB, OS_32, 0x12345600, big, x); // 0x78 = 120
        const TRegister m = b.constant(-2);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, m, x);     // 118
        b.cg.op_const_reg(b.list, OP_IMUL, OS_32, 3, x);  // 354
        b.cg.op_const_reg(b.list, OP_AND, OS_32, 255, x); // 98
        b.cg.op_const_reg(b.list, OP_SHR, OS_32, 1, x);   // 49
        b.cg.op_const_reg(b.list, OP_OR, OS_32, 0x80, x); // 177
        b.result(x);
    });
    EXPECT_EQ(run(), 177) << last_text_;
}

TEST_F(CodeGenRun, CountedLoopSumsItsIndex) {
    KQC_REQUIRE_RUN_TOOLS();
    // sum of 1..20 = 210
    routine("test_main", 0, [](Body& b) {
        const TRegister i = b.constant(20);
        const TRegister sum = b.constant(0);
        TAsmLabel* again = current_asmdata->new_jump_label();
        b.cg.place_label(b.list, again);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, i, sum);
        b.cg.op_const_reg(b.list, OP_SUB, OS_32, 1, i);
        b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_NE, 0, i, again);
        b.result(sum);
    });
    EXPECT_EQ(run(), 210) << last_text_;
}

TEST_F(CodeGenRun, CallWithSixParameters) {
    KQC_REQUIRE_RUN_TOOLS();
    // f(a..f) = a + 2b + 3c + 4d + 5e + 6f; f(1, 2, 3, 4, 5, 6) = 91
    routine("weigh6", 6, [](Body& b) {
        const TRegister acc = b.constant(0);
        for (int k = 0; k < 6; ++k) {
            const TRegister t = b.reg();
            b.cg.op_const_reg_reg(b.list, OP_IMUL, OS_32, k + 1, b.params[k], t);
            b.cg.op_reg_reg(b.list, OP_ADD, OS_32, t, acc);
        }
        b.result(acc);
    });
    routine("test_main", 0, [this](Body& b) {
        std::vector<TRegister> args;
        for (int k = 1; k <= 6; ++k)
            args.push_back(b.constant(k));
        b.result(call(b, "weigh6", args));
    });
    EXPECT_EQ(run(), 91) << last_text_;
}

/// 24 values live at once: more than r0-r10, r12 and r14 hold, so some are spilled. With a
/// large block of temps first, the spill slots lie beyond what one load or store reaches.
class SpillRun : public CodeGenRun, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SpillRun, SpillHeavyExpressionKeepsEveryValue) {
    KQC_REQUIRE_RUN_TOOLS();
    const int32_t block = GetParam();
    routine("test_main", 0, [block](Body& b) {
        treference far;
        if (block > 0) {
            temp_generator->get_temp(b.list, block, tt_normal, far);
            // The block's first word is used, so it is really addressed.
            b.cg.store_reg_to_ref(b.list, OS_32, OS_32, b.constant(5), far);
        }
        std::vector<TRegister> v;
        for (int k = 1; k <= 24; ++k)
            v.push_back(b.constant(k * 3));
        const TRegister acc = b.constant(0);
        for (int k = 0; k < 24; ++k) {
            b.cg.op_reg_reg(b.list, OP_ADD, OS_32, v[k], acc);
            b.cg.op_reg_reg(b.list, OP_XOR, OS_32, v[(k + 7) % 24], acc);
        }
        if (block > 0) {
            const TRegister w = b.reg();
            b.cg.load_ref_to_reg(b.list, OS_32, OS_32, far, w);
            b.cg.op_reg_reg(b.list, OP_ADD, OS_32, w, acc);
        }
        b.cg.op_const_reg(b.list, OP_AND, OS_32, 255, acc);
        b.result(acc);
    });
    int expected = 0;
    for (int k = 0; k < 24; ++k) {
        expected += (k + 1) * 3;
        expected ^= ((k + 7) % 24 + 1) * 3;
    }
    if (block > 0) expected += 5;
    EXPECT_EQ(run(), expected & 255) << last_text_;
}

INSTANTIATE_TEST_SUITE_P(NearAndFarSlots, SpillRun, ::testing::Values(0, 5000, 70000));

TEST_F(CodeGenRun, PairArithmeticCarriesAcrossTheWordBoundary) {
    KQC_REQUIRE_RUN_TOOLS();
    // a = 0x1_FFFFFFFF, b = 1; s = a + b = 0x2_00000000 (carry); d = s - 0x1_00000001 =
    // 0xFFFFFFFF (borrow); n = -d = 0xFFFFFFFF_00000001; the exit code mixes the halves.
    routine("test_main", 0, [](Body& b) {
        tcg64& cg64 = *code_generator_64;
        const tregister64 a = make_register_pair(b.reg(), b.reg());
        const tregister64 one = make_register_pair(b.reg(), b.reg());
        cg64.load_const64_to_reg64(b.list, 0x1FFFFFFFFLL, a);
        cg64.load_const64_to_reg64(b.list, 1, one);
        const tregister64 sum = make_register_pair(b.reg(), b.reg());
        cg64.op64_reg_reg_reg(b.list, OP_ADD, OS_64, one, a, sum);
        cg64.op64_const_reg(b.list, OP_SUB, OS_64, 0x100000001LL, sum);
        const tregister64 neg = make_register_pair(b.reg(), b.reg());
        cg64.op64_reg_reg(b.list, OP_NEG, OS_64, sum, neg);
        // low 1, high 0xFFFFFFFF: (high and 0x70) + low * 5 = 0x75
        const TRegister x = b.reg();
        b.cg.op_const_reg_reg(b.list, OP_AND, OS_32, 0x70, neg.high, x);
        const TRegister y = b.reg();
        b.cg.op_const_reg_reg(b.list, OP_IMUL, OS_32, 5, neg.low, y);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, y, x);
        b.result(x);
    });
    EXPECT_EQ(run(), 0x75) << last_text_;
}

TEST_F(CodeGenRun, FpaValuesSpilledUnderPressureKeepTheirValues) {
    KQC_REQUIRE_RUN_TOOLS();
    // Twelve doubles live at once, more than f0-f7 hold: the spilled ones go to 12-byte slots
    // through SFM/LFM and come back exact. Sum twice over 1..12 = 156.
    routine("test_main", 0, [](Body& b) {
        std::vector<TRegister> v;
        for (int k = 1; k <= 12; ++k) {
            const TRegister f = b.cg.get_fpu_register(b.list, OS_F64);
            b.list.append(taicpu::create_op_reg_reg(A_FLT, f, b.constant(k))->with_postfix(PF_D));
            v.push_back(f);
        }
        const TRegister acc = b.cg.get_fpu_register(b.list, OS_F64);
        b.cg.move_fpu_reg_to_reg(b.list, OS_F64, v[0], acc);
        for (int round = 0; round < 2; ++round)
            for (int k = round == 0 ? 1 : 0; k < 12; ++k)
                b.list.append(
                    taicpu::create_op_reg_reg_reg(A_ADF, acc, acc, v[k])->with_postfix(PF_D));
        const TRegister x = b.reg();
        b.list.append(taicpu::create_op_reg_reg(A_FIX, x, acc));
        b.result(x);
    });
    EXPECT_EQ(run(), 156) << last_text_;
    EXPECT_NE(last_text_.find("sfm"), std::string::npos) << last_text_;
}

TEST_F(CodeGenRun, CallThroughASpilledRegisterReturnsBehindTheCall) {
    KQC_REQUIRE_RUN_TOOLS();
    // The call target stays live across groups of fourteen values that need every register at
    // once: it interferes with the most values, so it is the one spilled, and the call reloads
    // it. A reload between `mov r14,r15` and the jump would make the callee return to the jump
    // and call it again for ever. twice(sum of 0..55) = 3080; the exit code is its low byte.
    routine("twice", 1, [](Body& b) {
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, b.params[0], b.params[0]);
        b.result(b.params[0]);
    });
    routine("test_main", 0, [](Body& b) {
        const TRegister target = b.reg();
        treference callee;
        reset_reference_symbol(callee, current_asmdata->ref_asm_symbol("twice"), 0);
        b.cg.load_address_to_reg(b.list, callee, target);
        treference sum;
        temp_generator->get_temp(b.list, 4, tt_normal, sum);
        b.cg.store_reg_to_ref(b.list, OS_32, OS_32, b.constant(0), sum);
        for (int group = 0; group < 4; ++group) {
            std::vector<TRegister> v;
            for (int k = 0; k < 14; ++k)
                v.push_back(b.constant(group * 14 + k));
            const TRegister acc = b.reg();
            b.cg.load_ref_to_reg(b.list, OS_32, OS_32, sum, acc);
            for (const TRegister r : v)
                b.cg.op_reg_reg(b.list, OP_ADD, OS_32, r, acc);
            b.cg.store_reg_to_ref(b.list, OS_32, OS_32, acc, sum);
        }
        const TRegister r0 = armtest::ireg(0);
        b.cg.alloc_cpu_register(b.list, r0);
        b.cg.load_ref_to_reg(b.list, OS_32, OS_32, sum, r0);
        const TRegister res = call_through(b, target);
        b.cg.op_const_reg(b.list, OP_AND, OS_32, 255, res);
        b.result(res);
    });
    EXPECT_EQ(run(), 3080 & 255) << last_text_;
}

TEST_F(CodeGenRun, AnEndlessLoopIsStoppedAtTheTimeLimitAndFails) {
    KQC_REQUIRE_RUN_TOOLS();
    routine("test_main", 0, [](Body& b) {
        TAsmLabel* again = current_asmdata->new_jump_label();
        b.cg.place_label(b.list, again);
        b.cg.jump_to_label(b.list, again);
        b.result(b.constant(0));
    });
    ::testing::TestPartResultArray failures;
    int code = 0;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        code = run(nullptr, 1);
    }
    EXPECT_EQ(code, host::exit_code_time_limit);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("stopped after 1 s"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
}

TEST_F(CodeGenRun, OutputThroughACallByName) {
    KQC_REQUIRE_RUN_TOOLS();
    routine("test_main", 0, [this](Body& b) {
        for (char c : std::string("ok\n"))
            call(b, "put_char", {b.constant(c)});
        b.result(b.constant(0));
    });
    std::string out;
    EXPECT_EQ(run(&out), 0) << last_text_;
    EXPECT_EQ(out, "ok\n");
}

} // namespace
} // namespace kqc
