// A harness for runnable code-generator checks: routines are built through the ARM code
// generator as the per-routine driver would build them (body, register allocation, entry and
// exit code, literal pools), written as text, assembled with a start stub of the test's own,
// linked and run under qemu-arm.
#pragma once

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

namespace kqc::armtest {

using asmtest::find_tool;
using asmtest::run_tool;

/// `_start` calls `test_main` and exits with its result; `put_char` writes the byte in r0 to
/// standard output (old-ABI system calls, as qemu-arm runs them).
inline const char* const start_stub = R"(	.text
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
        // The argument registers stay reserved as volatile ones across the call.
        for (size_t i = 0; i < args.size() && i < 4; ++i)
            b.cg.dealloc_cpu_register(b.list, ireg(static_cast<uint32_t>(i)));
        b.cg.call_by_name(b.list, callee);
        b.cg.dealloc_cpu_registers(b.list, R_INTREGISTER,
                                   param_manager->volatile_int_registers(pocall_stdcall));
        return result_of_call(b);
    }

    /// Calls through `target` with the argument the caller put (and allocated) in r0; the
    /// result comes back in r0.
    static TRegister call_through(Body& b, TRegister target) {
        const tregnumberset volatiles = param_manager->volatile_int_registers(pocall_stdcall);
        b.cg.alloc_cpu_registers(b.list, R_INTREGISTER, volatiles);
        b.cg.call_via_register(b.list, target);
        b.cg.dealloc_cpu_registers(b.list, R_INTREGISTER, volatiles);
        return result_of_call(b);
    }

    /// A fresh register holding the result a call left in r0.
    static TRegister result_of_call(Body& b) {
        const TRegister res = b.reg();
        b.cg.alloc_cpu_register(b.list, ireg(0));
        b.cg.move_reg_to_reg(b.list, OS_32, OS_32, ireg(0), res);
        b.cg.dealloc_cpu_register(b.list, ireg(0));
        return res;
    }

    /// Assembles the routines with the start stub, links and runs them: the exit code (and
    /// the output in `output`). A run past `time_limit` seconds is stopped and fails the test.
    int run(std::string* output = nullptr, int time_limit = asmtest::qemu_time_limit_seconds) {
        const std::string dir = asmtest::scratch_dir();
        const std::string text = std::string(start_stub) + extra_asm_ + "\t.text\n" + program_;
        const asmtest::ToolRun as = asmtest::assemble_arm(text, dir + "/prog.o");
        EXPECT_EQ(as.exit_code, 0) << as.output << "\n--- text ---\n" << text;
        const asmtest::ToolRun ld =
            run_tool(find_tool("arm-linux-gnueabi-ld"), {"-o", dir + "/prog", dir + "/prog.o"});
        EXPECT_EQ(ld.exit_code, 0) << ld.output;
        const asmtest::ToolRun exe = asmtest::run_under_qemu(dir + "/prog", {}, time_limit);
        if (output) *output = exe.output;
        last_text_ = text;
        return exe.exit_code;
    }

    /// Hand-written assembler added after the start stub (stand-ins for run-time helpers).
    std::string extra_asm_;
    std::string program_;
    std::string last_text_;
};

#define KQC_REQUIRE_RUN_TOOLS()                                                                    \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");                                                      \
    KQC_REQUIRE_TOOL("qemu-arm")

} // namespace kqc::armtest
