// The fixture the tests of the type units share: a system unit compiled from scratch (its
// built-in types and routines in `system_unit_symtable`) and a unit table on the symbol-table
// stack that takes the types a test declares and frees them with itself.
#pragma once

#include <gtest/gtest.h>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

class BuiltinTypes : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_hooks_ = compiler_hooks;
        startup_globals();
        current_settings = initial_settings;
        startup_diagnostics();
        // Keep the expected messages out of the test log; the counters still see them.
        compiler_hooks.comment_hook = [](uint32_t, const std::string&) { return false; };
        symtable_init();
        current_module = nullptr;
        symtable_stack = new TSymtablestack();
        system_unit_symtable = new tglobalsymtable("System", 0);
        register_builtin_routines();
        create_base_types();
        unit_table = new tstaticsymtable("Test", 0);
        symtable_stack->push(unit_table);
    }
    void TearDown() override {
        current_module = nullptr;
        rec_tguid_def = nullptr;
        symtable_stack->pop(unit_table);
        TSymtable::free_table(unit_table);
        TSymtable::free_table(system_unit_symtable);
        system_unit_symtable = nullptr;
        clear_predefined_types();
        delete symtable_stack;
        symtable_stack = nullptr;
        symtable_done();
        shutdown_diagnostics();
        shutdown_globals();
        compiler_hooks = saved_hooks_;
    }

    /// An array low..high indexed by LongInt.
    static tarraydef* array_of(int32_t low, int32_t high, tdef* element,
                               tarraydefoptions options = {}) {
        auto* a = new tarraydef(low, high, predef_longint);
        a->arrayoptions = options;
        a->set_element_def(element);
        return a;
    }
    /// An enumeration of the values min..max, without members.
    static tenumdef* enum_of(int32_t min, int32_t max) {
        auto* e = new tenumdef();
        e->set_min(min);
        e->set_max(max);
        return e;
    }

    TSymtable* unit_table = nullptr;

  private:
    /// The definitions went with the system unit's table; later tests must not meet them.
    static void clear_predefined_types() {
        predef_undefined = nullptr;
        predef_formal = nullptr;
        predef_void = nullptr;
        predef_byte = nullptr;
        predef_shortint = nullptr;
        predef_word = nullptr;
        predef_smallint = nullptr;
        predef_ulong = nullptr;
        predef_longint = nullptr;
        predef_qword = nullptr;
        predef_int64 = nullptr;
        predef_boolean = nullptr;
        predef_boolean16 = nullptr;
        predef_boolean32 = nullptr;
        predef_boolean64 = nullptr;
        predef_char = nullptr;
        predef_widechar = nullptr;
        predef_shortstring = nullptr;
        predef_longstring = nullptr;
        predef_ansistring = nullptr;
        predef_widestring = nullptr;
        predef_openshortstring = nullptr;
        predef_openchararray = nullptr;
        predef_s32real = nullptr;
        predef_s64real = nullptr;
        predef_s80real = nullptr;
        predef_s64currency = nullptr;
        predef_native_int = nullptr;
        predef_native_uint = nullptr;
        predef_ptr_uint = nullptr;
        predef_void_pointer = nullptr;
        predef_char_pointer = nullptr;
        predef_widechar_pointer = nullptr;
        predef_void_farpointer = nullptr;
        predef_file = nullptr;
        predef_variant = nullptr;
        predef_olevariant = nullptr;
        predef_vmt_record = nullptr;
        predef_pvmt = nullptr;
        predef_vtblarray = nullptr;
        predef_methodpointer = nullptr;
        predef_hresult = nullptr;
    }

    TCompilerHooks saved_hooks_{};
};

} // namespace kqc
