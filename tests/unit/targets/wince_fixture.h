// A Windows CE module as the import and export writers meet it: the target with its internal
// PE-COFF assembler, every message captured, and a module of the scratch directory as the
// current module with its assembler data; and a module that exports routines and variables
// through the Windows CE export writer and is linked in-process into a DLL.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "targets/t_winexp.h"
#include "tests/unit/asmout/link_fixture.h"

namespace kqc::wincetest {

class WinCEModule : public objtest::ObjTest {
  protected:
    void SetUp() override {
        ObjTest::SetUp();
        loaded_modules = std::make_unique<TLinkedList>();
        module_ = new tmodule(nullptr, path(module_name() + ".pas"), false);
        add_loaded_module(module_);
        module_->set_module_name(module_name());
        module_->localsymtable =
            new tstaticsymtable(module_->module_name, static_cast<uint16_t>(module_->loaded_index));
        current_module = module_;
        main_module = module_;
        current_asmdata = module_->asmdata;
    }
    void TearDown() override {
        import_section_flag = false;
        current_asmdata = nullptr;
        current_module = nullptr;
        main_module = nullptr;
        loaded_modules.reset();
        ObjTest::TearDown();
    }

    virtual std::string module_name() const { return "prog"; }

    tmodule* module_ = nullptr;
};

/// One entry of an exports clause: `index` -1 for none; `export_name` null for the
/// identifier's own.
struct export_entry {
    const char* identifier;
    int32_t index = -1;
    bool variable = false;
    const char* export_name = nullptr;
};

/// A module whose routines and variables are one word each under the assembler name "CODE_" or
/// "VAR_" + identifier, with "start" as the DLL's entry point.
class ExportingModule : public WinCEModule {
  protected:
    void SetUp() override {
        WinCEModule::SetUp();
        define("start", false);
    }

    /// Hands the entry to the writer, its routine or variable defined on first use.
    void add(const export_entry& e) {
        auto item = std::make_unique<texported_item>();
        item->name = e.export_name ? e.export_name : e.identifier;
        item->export_options = eo_name;
        if (e.index >= 0) {
            item->index = e.index;
            item->export_options |= eo_index;
        }
        item->is_variable = e.variable;
        const std::string asm_name = (e.variable ? "VAR_" : "CODE_") + std::string(e.identifier);
        if (!asm_names_.contains(asm_name)) define(asm_name, e.variable);
        if (e.variable) {
            variables_.emplace_back(
                tstaticvarsym::create_with_mangled_name(e.identifier, asm_name, vs_value, nullptr));
            item->sym = variables_.back().get();
            writer_.export_variable(std::move(item));
        } else {
            routines_.push_back(std::make_unique<tprocsym>(e.identifier));
            definitions_.push_back(std::make_unique<tprocdef>(1));
            definitions_.back()->procsym = routines_.back().get();
            definitions_.back()->set_mangled_name(asm_name);
            routines_.back()->add_procdef(definitions_.back().get());
            item->sym = routines_.back().get();
            writer_.export_procedure(std::move(item));
        }
    }

    /// Assembles the module and links it in-process into the DLL `file`; false when the link
    /// stopped.
    bool link_dll(TExeOutput& out, const std::string& file) {
        // Entries the writer refused were counted; what remains must still assemble and link.
        status.error_count = 0;
        assemble_lists(path(module_name() + ".o"));
        objtest::tlinkrun link;
        link.shared_library = true;
        link.objects = {path(module_name() + ".o")};
        link.exe_file = path(file);
        return link.run(out);
    }

    TExportLibWin writer_;
    std::set<std::string> asm_names_;

  private:
    /// One word in the code or data section under `asm_name`.
    void define(const std::string& asm_name, bool variable) {
        TAsmList& list = *current_asmdata->asm_lists[variable ? al_globals : al_procedures];
        new_section(list, variable ? sec_data : sec_code, "", 4);
        list.append(
            tai_symbol::create_global_by_name(asm_name, variable ? AT_DATA : AT_FUNCTION, 0));
        list.append(tai_const::create_32bit(static_cast<int32_t>(asm_names_.size()) + 1));
        asm_names_.insert(asm_name);
    }

    std::vector<std::unique_ptr<tprocsym>> routines_;
    std::vector<std::unique_ptr<tprocdef>> definitions_;
    std::vector<std::unique_ptr<tstaticvarsym>> variables_;
};

} // namespace kqc::wincetest
