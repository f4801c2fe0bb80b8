// A test base for driving the ARM code generator directly: a module's assembler data, a routine
// (`current_procinfo`) with its code and literal lists, `code_generator` with its register
// allocators, and the emitted lists written as GNU assembler text by the ARM writer.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../asm_check.h"
#include "arm/aasmcpu.h"
#include "arm/agarmgas.h"
#include "arm/cgcpu.h"
#include "arm/cpupi.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "tests/unit/arm/arm_fixture.h"

namespace kqc::armtest {

/// The text of `list` as the ARM GNU writer prints it (instructions, labels, data).
inline std::string render(TAsmList& list) {
    const std::string path = asmtest::scratch_dir() + "/render.s";
    {
        TARMGNUAssembler writer(false);
        writer.asm_file_name = path;
        writer.open_asm_file(cut_normal);
        writer.write_tree(&list);
        writer.close_asm_file();
    }
    std::string text = asmtest::read_text_file(path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    return text;
}

/// One routine being generated: `cg` is the ARM code generator with the routine's allocators,
/// `code()` the routine's code list and `literals()` its literal list. Diagnostics are
/// captured (`unittest::expect_internal_error` works); settings are restored afterwards.
class CodeGenTest : public DiagnosticsTest {
  protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        saved_settings_ = current_settings;
        saved_asm_ = target_asm;
        target_asm.label_prefix = ".L";
        aasmtai_init();
        aasmdata_init();
        aasmcpu_init();
        asmdata_ = std::make_unique<TAsmData>("cgtest");
        current_asmdata = asmdata_.get();
        procinfo = std::make_unique<tarmprocinfo>(nullptr);
        current_procinfo = procinfo.get();
        cgcpu_init();
        cg = arm_code_generator();
        cg->init_register_allocators();
    }

    void TearDown() override {
        cg->done_register_allocators();
        cgcpu_done();
        cg = nullptr;
        current_procinfo = nullptr;
        procinfo.reset();
        current_asmdata = nullptr;
        asmdata_.reset();
        target_asm = saved_asm_;
        current_settings = saved_settings_;
        DiagnosticsTest::TearDown();
    }

    TAsmList& code() { return *procinfo->code; }
    TAsmList& literals() { return *procinfo->local_data; }

    /// A fresh imaginary integer register (its text is "ireg<n>" until allocation).
    TRegister new_reg(TCgSize size = OS_32) { return cg->get_int_register(code(), size); }
    TRegister new_fpu_reg(TCgSize size = OS_F64) { return cg->get_fpu_register(code(), size); }
    TAsmLabel* new_label() { return current_asmdata->new_jump_label(); }

    /// The routine's code, then its literal list, as assembler text.
    std::string text() { return render(code()) + render(literals()); }

    /// `text()` matched against FileCheck patterns; "" on a match, else the report and the
    /// text. Empty code can be checked too (with CHECK-NOT patterns).
    std::string check(const std::string& patterns) {
        const std::string t = text();
        // FileCheck refuses an empty input file.
        const std::string r = asmtest::file_check(t.empty() ? "\n" : t, patterns);
        return r.empty() ? r : r + "\n--- text ---\n" + t;
    }

    /// Assembles `text()` in a text section (after register allocation the text is complete
    /// code); "" when the assembler accepts it, else its output and the text.
    std::string assembles() {
        const std::string t = "\t.text\n" + text();
        const std::string obj = asmtest::scratch_dir() + "/code.o";
        const asmtest::ToolRun run = asmtest::assemble_arm(t, obj);
        return run.exit_code == 0 ? std::string() : run.output + "\n--- text ---\n" + t;
    }

    /// Runs the routine's register allocators over the code list: afterwards every register
    /// is a CPU register.
    void allocate_registers() {
        cg->do_register_allocation(code(), static_cast<tai*>(code().first()));
    }

    tcgarm* cg = nullptr;
    std::unique_ptr<tarmprocinfo> procinfo;

  private:
    std::unique_ptr<TAsmData> asmdata_;
    tsettings saved_settings_;
    tasminfo saved_asm_;
};

} // namespace kqc::armtest
