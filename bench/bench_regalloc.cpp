// Times the register allocator: generates one routine with many imaginary integer registers
// (chains of short-lived values, copies to coalesce, and bursts of more live values than there
// are registers, so spilling runs too), allocates it and prints the time for a series of sizes
// so that growth beyond linear shows. Argument: the largest number of values (default 16000; the
// spill registers of much larger routines pass the limit of 65534 register numbers).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "arm/cpupi.h"
#include "arm/rgcpu.h"
#include "asmout/aasmdata.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace {

using namespace kqc;

/// The ARM integer allocator, counting its spill passes and the registers they spill, so the
/// time per register can be told apart from the number of passes.
class counting_allocator : public trgintcpu {
  public:
    using trgintcpu::trgintcpu;
    bool spill_registers(TAsmList& list, tai* headertai) override {
        ++passes;
        spilled += spilled_nodes.length;
        return trgintcpu::spill_registers(list, headertai);
    }
    uint32_t passes = 0;
    uint32_t spilled = 0;
};

treference frame_slot(int32_t offset) {
    treference ref;
    reset_reference_base(ref, make_register(R_INTREGISTER, R_SUBNONE, 11), offset);
    return ref;
}

/// A routine of about `values` imaginary registers: every group of 32 values starts with a
/// burst of 16 values alive at once, then a chain where each value is a copy or a sum of the
/// value before it.
void build_routine(tcgarm& cg, TAsmList& code, int values) {
    TRegister previous = cg.get_int_register(code, OS_32);
    code.append(taicpu::create_op_reg_const(A_MOV, previous, 1));
    for (int made = 0; made < values; made += 32) {
        TRegister burst[16];
        for (int k = 0; k < 16; ++k) {
            burst[k] = cg.get_int_register(code, OS_32);
            code.append(taicpu::create_op_reg_const(A_MOV, burst[k], k));
        }
        for (const TRegister r : burst)
            code.append(taicpu::create_op_reg_reg_reg(A_ADD, previous, previous, r));
        for (int k = 0; k < 16; ++k) {
            const TRegister next = cg.get_int_register(code, OS_32);
            if (k % 2 == 0) {
                taicpu* copy = taicpu::create_op_reg_reg(A_MOV, next, previous);
                code.append(copy);
                cg.add_move_instruction(copy);
            } else {
                code.append(taicpu::create_op_reg_reg_const(A_ADD, next, previous, k));
            }
            previous = next;
        }
    }
    code.append(taicpu::create_op_reg_ref(A_STR, previous, frame_slot(-4)));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Builds and allocates one routine; prints its size and time. False on a failure.
bool run(int values) {
    auto asmdata = std::make_unique<TAsmData>("bench");
    current_asmdata = asmdata.get();
    auto procinfo = std::make_unique<tarmprocinfo>(nullptr);
    current_procinfo = procinfo.get();
    temp_generator = std::make_unique<ttgobj>();
    tcgarm& cg = *arm_code_generator();
    cg.init_register_allocators();
    // The integer allocator of tcgarm, with the same registers in the same preference order.
    auto counting = std::make_unique<counting_allocator>(
        R_INTREGISTER, R_SUBNONE,
        std::vector<TSuperRegister>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14}, 16, tregnumberset{});
    counting_allocator& rg = *counting;
    cg.allocators[R_INTREGISTER] = std::move(counting);

    TAsmList& code = *procinfo->code;
    build_routine(cg, code, values);
    const uint32_t registers = cg.allocators[R_INTREGISTER]->next_register;
    const auto start = std::chrono::steady_clock::now();
    cg.do_register_allocation(code, static_cast<tai*>(code.first()));
    const double seconds = seconds_since(start);
    const uint32_t after = cg.allocators[R_INTREGISTER]->next_register;
    std::printf("%6d values, %6u registers (%6u after %2u spill passes of %6u spilled), %7d "
                "items: allocated in %.3f s (%.2f us per register)\n",
                values, registers, after, rg.passes, rg.spilled, code.count(), seconds,
                seconds * 1e6 / after);

    cg.done_register_allocators();
    temp_generator.reset();
    current_procinfo = nullptr;
    procinfo.reset();
    current_asmdata = nullptr;
    asmdata.reset();
    return error_count() == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::stoi(argv[1]) : 16000;
    init_units();
    startup_diagnostics();
    compiler_hooks.comment_hook = [](uint32_t, const std::string&) { return false; };
    if (!select_target(system_arm_linux)) {
        std::printf("the ARM Linux target is not available\n");
        return 1;
    }
    current_settings = tsettings{};
    aasmcpu_init();
    cgcpu_init();
    bool ok = true;
    try {
        for (int values = largest / 8; values <= largest && ok; values *= 2)
            ok = run(values);
    } catch (const ECompilerAbort&) {
        std::printf("the allocation was aborted\n");
        ok = false;
    }
    cgcpu_done();
    shutdown_diagnostics();
    final_units();
    return ok ? 0 : 1;
}
