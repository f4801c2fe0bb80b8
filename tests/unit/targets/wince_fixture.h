// A Windows CE module as the import and export writers meet it: the target with its internal
// PE-COFF assembler, every message captured, and a module of the scratch directory as the
// current module with its assembler data.
#pragma once

#include <memory>
#include <string>

#include "infra/globals.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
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

} // namespace kqc::wincetest
