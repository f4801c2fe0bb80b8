// Routines built through the ARM code generator, register-allocated, given their entry and exit
// code and literal pools, written as text, assembled, linked with a small start stub of the
// test's own and run under qemu-arm: the exit code or the output shows the code is right.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../asm_check.h"
#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "arm/cpubase.h"
#include "arm/cpupara.h"
#include "arm/cpupi.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "tests/unit/arm/arm_fixture.h"
#include "tests/unit/arm/cg_fixture.h"

namespace kqc {
namespace {

using armtest::ireg;
using asmtest::find_tool;
using asmtest::run_tool;

/// `_start` calls `test_main` and exits with its result; `put_char` writes the byte in r0 to
/// standard output (old-ABI system calls, as qemu-arm runs them).
const char* const start_stub = R"(	.text
	.globl	_start
_start:
	bl	test_main
	swi	0x900001
	.globl	put_char
put_char:
	stmfd	r13!,{r0,r1,r2,r7,r14}
	mov	r1,r13
	mov	r0,#1
	mov	r2,#1
	swi	0x900004
	ldmfd	r13!,{r0,r1,r2,r7,r15}
)";

/// What a body gets: the code generator, the routine's code list and its incoming parameters
/// copied into fresh registers.
struct Body {
    tcgarm& cg;
    TAsmList& list;
    std::vector<TRegister> params;
    /// Ends the routine with `value` as its integer result (in r0).
    void result(TRegister value) {
        const TRegister r0 = ireg(0);
        cg.alloc_cpu_register(list, r0);
        cg.move_reg_to_reg(list, OS_32, OS_32, value, r0);
        cg.dealloc_cpu_register(list, r0);
    }
    TRegister reg() { return cg.get_int_register(list, OS_32); }
    TRegister constant(int32_t v) {
        const TRegister r = reg();
        cg.load_const_to_reg(list, OS_32, v, r);
        return r;
    }
};

/// The fixture's own routine stays aside; each `routine` call is a routine of its own with its
/// record, temps and allocators, as the per-routine driver makes them.
class CodeGenRun : public armtest::CodeGenTest {
  protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        cpupara_init();
        cpupi_init();
        cg->done_register_allocators();
    }

    void TearDown() override {
        current_procinfo = procinfo.get();
        cg->init_register_allocators();
        CodeGenTest::TearDown();
    }

    /// Generates one global routine with `nparams` integer parameters in r0-r3 and on the
    /// stack, as the per-routine driver would: body, register allocation, entry and exit code,
    /// literal pools; appends its text to the program.
    void routine(const std::string& name, int nparams, const std::function<void(Body&)>& body,
                 bool frame = true) {
        auto pi = std::make_unique<tarmprocinfo>(nullptr);
        current_procinfo = pi.get();
        if (!frame) pi->frame_pointer = ireg(13);
        temp_generator = std::make_unique<ttgobj>();
        pi->init_temp_start();
        cg->init_register_allocators();
        TAsmList& code = *pi->code;
        Body b{*cg, code, {}};
        for (int i = 0; i < nparams; ++i) {
            const TRegister v = b.reg();
            if (i < 4) {
                cg->alloc_cpu_register(code, ireg(i));
                cg->move_reg_to_reg(code, OS_32, OS_32, ireg(i), v);
                cg->dealloc_cpu_register(code, ireg(i));
            } else {
                // Stack parameters lie above the saved registers: r11 + 4 is the first.
                treference ref;
                reset_reference_base(ref, pi->frame_pointer, 4 + 4 * (i - 4));
                cg->load_ref_to_reg(code, OS_32, OS_32, ref, v);
            }
            b.params.push_back(v);
        }
        body(b);
        cg->do_register_allocation(code, static_cast<tai*>(code.first()));
        TAsmList entry;
        cg->emit_procedure_entry(entry, pi->compute_frame_size(), false);
        code.insert_list_after(code.first(), entry);
        cg->emit_procedure_exit(code, 0, false);
        arm_insert_literal_pools(code, *pi->local_data);
        program_ += "\t.globl\t" + name + "\n" + name + ":\n" + armtest::render(code) +
                    armtest::render(*pi->local_data);
        cg->done_register_allocators();
        temp_generator.reset();
        current_procinfo = nullptr;
    }

    /// Calls `callee` with integer constants: the first four in r0-r3, the rest stored into
    /// the outgoing area at r13 + 0, + 4 ...; the result comes back in r0.
    TRegister call(Body& b, const std::string& callee, const std::vector<TRegister>& args) {
        for (size_t i = args.size(); i-- > 0;) {
            if (i < 4) {
                b.cg.alloc_cpu_register(b.list, ireg(static_cast<uint32_t>(i)));
                b.cg.move_reg_to_reg(b.list, OS_32, OS_32, args[i], ireg(static_cast<uint32_t>(i)));
            } else {
                treference ref;
                reset_reference_base(ref, ireg(13), static_cast<int32_t>(4 * (i - 4)));
                b.cg.store_reg_to_ref(b.list, OS_32, OS_32, args[i], ref);
                current_procinfo->raise_max_pushed_size(static_cast<int32_t>(4 * (i - 3)));
            }
        }
        b.cg.alloc_cpu_registers(b.list, R_INTREGISTER,
                                 param_manager->volatile_int_registers(pocall_stdcall));
        b.cg.call_by_name(b.list, callee);
        b.cg.dealloc_cpu_registers(b.list, R_INTREGISTER,
                                   param_manager->volatile_int_registers(pocall_stdcall));
        const TRegister res = b.reg();
        b.cg.alloc_cpu_register(b.list, ireg(0));
        b.cg.move_reg_to_reg(b.list, OS_32, OS_32, ireg(0), res);
        b.cg.dealloc_cpu_register(b.list, ireg(0));
        return res;
    }

    /// Assembles the routines with the start stub, links and runs them: the exit code (and
    /// the output in `output`).
    int run(std::string* output = nullptr) {
        const std::string dir = asmtest::scratch_dir();
        const std::string text = std::string(start_stub) + "\t.text\n" + program_;
        const asmtest::ToolRun as = asmtest::assemble_arm(text, dir + "/prog.o");
        EXPECT_EQ(as.exit_code, 0) << as.output << "\n--- text ---\n" << text;
        const asmtest::ToolRun ld =
            run_tool(find_tool("arm-linux-gnueabi-ld"), {"-o", dir + "/prog", dir + "/prog.o"});
        EXPECT_EQ(ld.exit_code, 0) << ld.output;
        const asmtest::ToolRun exe = run_tool(find_tool("qemu-arm"), {dir + "/prog"});
        if (output) *output = exe.output;
        last_text_ = text;
        return exe.exit_code;
    }

    std::string program_;
    std::string last_text_;
};

#define KQC_REQUIRE_RUN_TOOLS()                                                                    \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");                                                      \
    KQC_REQUIRE_TOOL("qemu-arm")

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
