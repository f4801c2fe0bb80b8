// A program module built by hand as the code generator would fill its lists: "hello" in a
// directory with a blank in its name, whose main routine writes a text, calls a helper with two
// typed constants, adds a doubled double constant and exits with the sum through a variable. The
// assembler-output tests assemble it; the linking tests link it through the linker driver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "arm/aasmcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "asmout/assemble.h"
#include "asmout/dbgbase.h"
#include "infra/compiler.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "parser/parser.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
#include "targets/script.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::hello {

namespace fs = std::filesystem;

inline const std::string hello_text = "Hello from kqcarm\n";
/// HELPER(7, 6) = 7 * 6 + 5; plus 2 * fix(1.5 + 1.5).
constexpr int hello_exit_code = 53;

constexpr int32_t oabi_sys_exit = 0x900001;
constexpr int32_t oabi_sys_write = 0x900004;

inline TRegister r(const char* name) {
    return arm_register_by_std_name(name);
}

inline treference based(TRegister base, int32_t offset = 0) {
    treference ref;
    reset_reference(ref);
    ref.base = base;
    ref.offset = offset;
    return ref;
}

/// A pc-relative load of the word at `label`.
inline treference at_label(TAsmSymbol* label) {
    treference ref;
    reset_reference(ref);
    ref.symbol = label;
    return ref;
}

/// A system call of the old ABI: the number is the swi operand. There is no constructor for a
/// lone constant, so it is loaded as the inline assembler does.
inline taicpu* swi(int32_t number) {
    taicpu* i = taicpu::create_op_none(A_SWI);
    i->ops = 1;
    i->load_const(0, number);
    return i;
}

/// A program module "hello" in a directory with a blank in its name, compiled for ARM Linux
/// with the FPA unit and the registered GNU assembler found on PATH under its binutils prefix.
class HelloProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        init_units();
        select_default_target();
        current_settings = tsettings{};
        current_settings.fpu_type = fpu_fpa;
        unittest::start_diagnostics();
        apply_verbosity_letters("a");
        smartlink_object_list = std::make_unique<TStringList>(true);
        saved_utilities_dir_ = utilities_dir;
        saved_prefix_ = binutils_prefix;
        utilities_dir.clear();
        binutils_prefix = "arm-linux-gnueabi-";
        assembler_init();
        dir_ = asmtest::scratch_dir();
        fs::create_directories(src_dir());
        loaded_modules = std::make_unique<TLinkedList>();
        module_ = new tmodule(nullptr, src_dir() + "/hello.pas", false);
        add_loaded_module(module_);
        module_->set_module_name("hello");
        module_->localsymtable =
            new tstaticsymtable("HELLO", static_cast<uint16_t>(module_->loaded_index));
        module_->source_files->add_file(new tdosinputfile(src_dir() + "/hello.pas"));
        current_module = module_;
        main_module = module_;
        current_asmdata = module_->asmdata;
    }
    void TearDown() override {
        debuginfo_done();
        current_asmdata = nullptr;
        current_module = nullptr;
        main_module = nullptr;
        loaded_modules.reset();
        asm_script.reset();
        smartlink_object_list.reset();
        utilities_dir = saved_utilities_dir_;
        binutils_prefix = saved_prefix_;
        current_settings = tsettings{};
        current_filepos = tfileposinfo{};
        assembler_init();
        unittest::stop_diagnostics();
        final_units();
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir_, ec);
    }

    /// The directory of the module's source, below the test's own directory.
    virtual std::string source_dir_name() const { return "src dir"; }
    std::string src_dir() const { return dir_ + "/" + source_dir_name(); }
    std::string asm_file() const { return module_->assembler_file_name; }
    std::string obj_file() const { return module_->object_file_name; }
    TAsmList& list(TAsmListType t) { return *current_asmdata->asm_lists[t]; }

    /// The routine's code as the routine driver hands it over: with line stabs when debug
    /// information is on, then moved into the module's procedure list.
    void finish_routine(TAsmList& code) {
        if (current_settings.module_switches.contains(cs_debuginfo))
            current_debuginfo->insert_line_info(code);
        delete code.take_first(); // the list's own block-start marker
        list(al_procedures).append_list(code);
    }

    /// Positions the next items at `line` of the module's source.
    void at_line(int32_t line) const { current_filepos = {line, 1, 1, module_->unit_index}; }

    /// The lists of the program: HELPER (multiply, then add 1 five times in a loop) and the
    /// global `_start`, which writes the text, calls HELPER with two typed constants, adds twice
    /// the doubled double constant and exits with the sum through a variable; its literal words
    /// follow its code. Smart linking cuts before each routine and before the constant data.
    void build_program(const std::string& entry = "_start") {
        TAsmData& data = *current_asmdata;
        TAsmLabel* text_label = data.new_data_label();
        TAsmLabel* length_label = data.new_data_label();

        TAsmList helper;
        new_section_with_symbol(helper, "HELPER", AT_FUNCTION, false, sec_code, 4);
        helper.append(new tai_function_name("HELPER"));
        TAsmLabel* loop = data.new_jump_label();
        at_line(3);
        helper.append(taicpu::create_op_reg_reg_reg(A_MUL, r("r2"), r("r0"), r("r1")));
        helper.append(taicpu::create_op_reg_reg(A_MOV, r("r0"), r("r2")));
        at_line(4);
        helper.append(taicpu::create_op_reg_const(A_MOV, r("r3"), 5));
        helper.append(new tai_label(loop));
        at_line(5);
        helper.append(taicpu::create_op_reg_reg_const(A_ADD, r("r0"), r("r0"), 1));
        helper.append(
            taicpu::create_op_reg_reg_const(A_SUB, r("r3"), r("r3"), 1)->with_postfix(PF_S));
        helper.append(taicpu::create_op_sym(A_B, loop)->with_condition(C_NE));
        at_line(6);
        helper.append(taicpu::create_op_reg_reg(A_MOV, r("r15"), r("r14")));
        append_symbol_end(helper, "HELPER");
        finish_routine(helper);

        TAsmList main;
        new_section_with_symbol(main, entry, AT_FUNCTION, true, sec_code, 4);
        main.append(new tai_function_name(entry));
        TAsmLabel* text_word = data.new_addr_label();
        TAsmLabel* length_word = data.new_addr_label();
        TAsmLabel* table_word = data.new_addr_label();
        TAsmLabel* buf_word = data.new_addr_label();
        at_line(9);
        main.append(taicpu::create_op_reg_const(A_MOV, r("r0"), 1));
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r1"), at_label(text_word)));
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r2"), at_label(length_word)));
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r2"), based(r("r2"))));
        main.append(swi(oabi_sys_write));
        at_line(10);
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r4"), at_label(table_word)));
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r0"), based(r("r4"))));
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r1"), based(r("r4"), 4)));
        main.append(taicpu::create_op_sym(A_BL, data.ref_asm_symbol("HELPER")));
        at_line(11);
        main.append(
            taicpu::create_op_reg_ref(A_LDF, r("f0"), based(r("r4"), 8))->with_postfix(PF_D));
        main.append(
            taicpu::create_op_reg_reg_reg(A_ADF, r("f0"), r("f0"), r("f0"))->with_postfix(PF_D));
        main.append(taicpu::create_op_reg_reg(A_FIX, r("r5"), r("f0")));
        at_line(12);
        tshifterop times_two;
        arm_reset_shifterop(times_two);
        times_two.shift_mode = SM_LSL;
        times_two.shift_amount = 1;
        main.append(
            taicpu::create_op_reg_reg_reg_shifterop(A_ADD, r("r0"), r("r0"), r("r5"), times_two));
        at_line(13);
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r4"), at_label(buf_word)));
        main.append(taicpu::create_op_reg_ref(A_STR, r("r0"), based(r("r4"))));
        at_line(14);
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r0"), based(r("r4"))));
        main.append(swi(oabi_sys_exit));
        const std::vector<std::pair<TAsmLabel*, TAsmSymbol*>> literals = {
            {text_word, text_label},
            {length_word, length_label},
            {table_word, data.ref_asm_symbol("TC_TABLE")},
            {buf_word, data.ref_asm_symbol("BUF")}};
        for (const auto& [word, target] : literals) {
            main.append(new tai_label(word));
            main.append(tai_const::create_sym(target));
        }
        append_symbol_end(main, entry);
        finish_routine(main);

        new_section(list(al_globals), sec_bss, "", 4);
        list(al_globals).append(tai_datablock::create_global("BUF", 4));

        TAsmList& consts = list(al_const);
        maybe_new_object_piece(consts);
        new_section(consts, sec_rodata, "", 4);
        consts.append(new tai_label(text_label));
        consts.append(new tai_string(hello_text));
        TAsmLabel* text_end = data.new_addr_label();
        consts.append(new tai_label(text_end));
        consts.append(cpu_align_class->create(4));
        consts.append(new tai_label(length_label));
        consts.append(tai_const::create_sym_diff(aitconst_32bit, text_label, text_end));

        TAsmList& typed = list(al_typedconsts);
        new_section(typed, sec_data, "", 4);
        typed.append(tai_symbol::create_global_by_name("TC_TABLE", AT_DATA, 0));
        typed.append(tai_const::create_32bit(7));
        typed.append(tai_const::create_32bit(6));
        typed.append(tai_real_64bit::create_swapped(1.5));
        append_symbol_end(typed, "TC_TABLE");
        current_filepos = tfileposinfo{};
    }

    /// Links `objects` into an executable; the linker's exit code and output on failure.
    std::string link(const std::vector<std::string>& objects, const std::string& exe) {
        std::vector<std::string> args = {"-o", exe};
        args.insert(args.end(), objects.begin(), objects.end());
        const asmtest::ToolRun ld =
            asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-ld"), args);
        if (ld.exit_code == 0) return {};
        return "ld exit code " + std::to_string(ld.exit_code) + ": " + ld.output;
    }

    /// Runs `exe` under qemu: it must write the text and exit with the computed code.
    void expect_hello(const std::string& exe) {
        const asmtest::ToolRun run = asmtest::run_under_qemu(exe);
        EXPECT_EQ(run.output, hello_text);
        EXPECT_EQ(run.exit_code, hello_exit_code);
    }

    /// The smart-link objects, oldest first.
    static std::vector<std::string> piece_objects() {
        std::vector<std::string> objects;
        for (auto* p = smartlink_object_list->first(); p; p = p->next)
            objects.insert(objects.begin(), static_cast<TStringListItem*>(p)->text());
        return objects;
    }

    std::string dir_;
    tmodule* module_ = nullptr;

  private:
    std::string saved_utilities_dir_;
    std::string saved_prefix_;
};

} // namespace kqc::hello
