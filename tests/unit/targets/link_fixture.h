// The hello program linked by the linker driver of a target: the output directory (-FE) and
// the run-time library's unit directory (with the stub start-up objects) lie beside the source.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "infra/globals.h"
#include "targets/link.h"
#include "tests/unit/hello_program.h"

namespace kqc::linktest {

/// `L` is the linker class the target's record must give the run.
template <class L> class LinkedHello : public hello::HelloProgram {
  protected:
    void SetUp() override {
        HelloProgram::SetUp();
        startup_globals();
        symtable_init();
        select_link_target();
        current_settings.global_switches += {cs_link_extern, cs_link_static};
        exe_output_path = out_dir();
        std::filesystem::create_directories(out_dir());
        module_->set_file_names(src_dir() + "/hello.pas", true);
        std::filesystem::create_directories(unit_dir());
        unit_search_path->add_path(unit_dir(), false);
        create_assemble_link_script(out_dir() + "kqas");
    }
    void TearDown() override {
        done_linker();
        linker_options.clear(); // outlives the option values startup_globals resets
        symtable_done();
        shutdown_globals();
        HelloProgram::TearDown();
    }

    /// Selects the target and its tools (after `startup_globals`, which clears the prefix):
    /// here ARM Linux, the default target.
    virtual void select_link_target() { binutils_prefix = "arm-linux-gnueabi-"; }
    /// The output directory (-FE), below the test's own directory.
    virtual std::string out_dir_name() const { return "out dir"; }
    virtual std::string unit_dir_name() const { return "arm-linux"; }
    std::string out_dir() const { return dir_ + "/" + out_dir_name() + "/"; }
    std::string unit_dir() const { return dir_ + "/units/" + unit_dir_name() + "/"; }
    std::string exe() const { return module_->executable_file_name; }
    /// The response file of the run's linker (a name of this run unless in script mode).
    std::string response_file() const {
        return out_dir() + static_cast<TExternalLinker*>(linker.get())->linker_info.response_file;
    }

    /// The program with PASCALMAIN as its main routine, assembled and entered in its link lists
    /// as the end of a module does.
    void add_program_object() {
        build_program("PASCALMAIN");
        assemble_module(false);
        module_->link_unit_objects.add(obj_file(), link_static);
        module_->flags |= static_cast<int32_t>(modflag_object_file);
    }

    /// Creates the run's linker and gives it every loaded module, as the program parser does.
    void feed_linker() {
        init_linker();
        ASSERT_NE(dynamic_cast<L*>(linker.get()), nullptr);
        linker->choose_startup_unit();
        for (TLinkedListItem* p = loaded_modules->first(); p != nullptr; p = p->next)
            linker->add_module_files(*static_cast<tmodule*>(p));
    }
};

} // namespace kqc::linktest
