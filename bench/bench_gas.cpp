// Times the GNU assembler text writer: fills a module's assembler lists with generated routines
// (instructions, labels, branches) and their data (constants, strings, reals), writes them with
// the ARM GNU writer into a temporary file without running the assembler, frees the module's
// assembler data, and prints the time of each phase with items and megabytes per second. Arguments:
// the number of routines (default 20000), and optionally a file name under which the text is kept.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "arm/aasmcpu.h"
#include "arm/agarmgas.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace {

using namespace kqc;

constexpr TRegister reg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}

/// [base, #offset]
treference frame_ref(uint32_t base, int32_t offset) {
    treference ref;
    reset_reference(ref);
    ref.base = reg(base);
    ref.offset = offset;
    return ref;
}

/// The stmfd/ldmfd of a routine's frame: sp with write-back and {r4, r5, r11, lr or pc}.
taicpu* frame_transfer(TAsmOp op, bool with_pc) {
    treference ref;
    reset_reference(ref);
    ref.index = reg(13);
    ref.address_mode = AM_PREINDEXED;
    tcpuregisterset set{};
    for (unsigned r : {4U, 5U, 11U, with_pc ? 15U : 14U})
        regset_include(set, r);
    return taicpu::create_op_ref_regset(op, ref, set)->with_postfix(PF_FD);
}

/// Routine `i`: a global symbol, a frame, a loop of loads, arithmetic, compares and branches
/// around two labels, a call of the routine before it, register markers as the code generator
/// leaves them, and the symbol's end.
void add_routine(TAsmList& code, int i) {
    const std::string name = "P$BENCH_$$_ROUTINE" + std::to_string(i);
    new_section(code, sec_code, name, 4);
    code.append(tai_symbol::create_global_by_name(name, AT_FUNCTION, 0));
    code.append(frame_transfer(A_STM, false));
    code.append(taicpu::create_op_reg_reg(A_MOV, reg(11), reg(13)));
    code.append(taicpu::create_op_reg_reg_const(A_SUB, reg(13), reg(13), 16));
    TAsmLabel* loop = current_asmdata->new_jump_label();
    TAsmLabel* done = current_asmdata->new_jump_label();
    code.append(new tai_label(loop));
    for (int k = 0; k < 6; ++k) {
        code.append(tai_regalloc::alloc(reg(0), nullptr));
        code.append(taicpu::create_op_reg_ref(A_LDR, reg(0), frame_ref(11, -4 - 4 * (k % 4))));
        code.append(taicpu::create_op_reg_reg_reg(A_ADD, reg(1), reg(0), reg(4)));
        code.append(taicpu::create_op_reg_const(A_CMP, reg(1), 100 + k));
        code.append(taicpu::create_op_sym(A_B, done)->with_condition(C_EQ));
        code.append(taicpu::create_op_reg_ref(A_STR, reg(1), frame_ref(11, -8)));
        code.append(tai_regalloc::dealloc(reg(0), nullptr));
    }
    code.append(taicpu::create_op_sym(A_B, loop));
    code.append(new tai_label(done));
    if (i > 0)
        code.append(taicpu::create_op_sym(
            A_BL, current_asmdata->ref_asm_symbol("P$BENCH_$$_ROUTINE" + std::to_string(i - 1))));
    code.append(taicpu::create_op_reg_reg(A_MOV, reg(13), reg(11)));
    code.append(frame_transfer(A_LDM, true));
    append_symbol_end(code, name);
}

/// The data of routine `i`: a table of merged constants with the routine's address, a string,
/// a double in both word orders and a single.
void add_data(TAsmList& data, int i) {
    const std::string name = "TC_$BENCH_$$_TABLE" + std::to_string(i);
    new_section(data, sec_data, name, 4);
    data.append(tai_symbol::create_global_by_name(name, AT_DATA, 0));
    for (int k = 0; k < 8; ++k)
        data.append(tai_const::create_32bit(i * 8 + k));
    data.append(tai_const::create_sym(
        current_asmdata->ref_asm_symbol("P$BENCH_$$_ROUTINE" + std::to_string(i))));
    data.append(new tai_string("Routine " + std::to_string(i) +
                               " says \"hello\" to the benchmark, and then some more text\n"));
    data.append(tai_real_64bit::create_swapped(i * 0.5));
    data.append(new tai_real_64bit(i * 0.25));
    data.append(new tai_real_32bit(static_cast<float>(i) * 1.5F));
    append_symbol_end(data, name);
}

int32_t count_items(const TAsmData& asmdata) {
    int32_t n = 0;
    for (const auto& list : asmdata.asm_lists)
        for (const TLinkedListItem* item = list->first(); item != nullptr; item = item->next)
            ++n;
    return n;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::stoi(argv[1]) : 20000;
    const std::string keep_as = argc > 2 ? argv[2] : "";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kqc_bench_gas_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);

    init_units();
    startup_diagnostics();
    compiler_hooks.comment_hook = [](uint32_t, const std::string&) { return false; };
    if (!select_target(system_arm_linux)) {
        std::printf("the ARM Linux target is not available\n");
        return 1;
    }
    current_settings = tsettings{};
    input_file_name = "bench.pas";

    const auto build_start = std::chrono::steady_clock::now();
    auto asmdata = std::make_unique<TAsmData>("bench");
    current_asmdata = asmdata.get();
    for (int i = 0; i < count; ++i) {
        add_routine(*asmdata->asm_lists[al_procedures], i);
        add_data(*asmdata->asm_lists[al_typedconsts], i);
    }
    const double build_seconds = seconds_since(build_start);
    const int32_t items = count_items(*asmdata);

    const auto write_start = std::chrono::steady_clock::now();
    TARMGNUAssembler writer(false);
    writer.asm_file_name = (dir / "bench.s").string();
    writer.open_asm_file(cut_normal);
    writer.write_asm_list();
    writer.close_asm_file();
    const double write_seconds = seconds_since(write_start);
    const bool ok = !writer.io_failed && error_count() == 0;
    const double megabytes = static_cast<double>(writer.written_size) / (1024.0 * 1024.0);

    // Freeing the lists and the symbol dictionary is part of every module's cost.
    const auto free_start = std::chrono::steady_clock::now();
    current_asmdata = nullptr;
    asmdata.reset();
    const double free_seconds = seconds_since(free_start);

    if (ok)
        std::printf("%d routines, %d items: built in %.3f s; written in %.3f s, %.2f MB "
                    "(%.0f items/s, %.1f MB/s); freed in %.3f s\n",
                    count, items, build_seconds, write_seconds, megabytes, items / write_seconds,
                    megabytes / write_seconds, free_seconds);
    else
        std::printf("the assembler file could not be written\n");

    shutdown_diagnostics();
    final_units();
    std::error_code ec;
    if (ok && !keep_as.empty())
        std::filesystem::copy_file(dir / "bench.s", keep_as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
