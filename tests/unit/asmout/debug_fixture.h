// A unit being compiled on ARM Linux with the built-in types of a system unit, for the tests of
// the debug-information writers: modules, named types, records, fields, routines and variables
// in memory or in registers, made as the parser and the code generator would leave them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../symbols/unit_fixture.h"
#include "arm/cpubase.h"
#include "arm/cpupara.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/paramgr.h"
#include "parser/scanner.h"

namespace kqc::debugtest {

/// A unit U being compiled on an ARM Linux target from a Linux host, with the built-in types of
/// a system unit: its interface table takes the definitions a test makes.
class DebugUnit : public BuiltinTypes {
  protected:
    void SetUp() override {
        BuiltinTypes::SetUp();
        saved_target_ = target_info;
        saved_asm_ = target_asm;
        saved_host_ = source_info;
        target_info = system_arm_linux_info;
        target_asm.label_prefix = ".L";
        source_info = system_x86_64_linux_info;
        if (!param_manager) {
            cpupara_init();
            own_param_manager_ = true;
        }
        loaded_modules = std::make_unique<TLinkedList>();
        if (!cpu_align_class) aasmtai_init();
        token_filepos = {7, 1, 1, 0};
        current_filepos = token_filepos;
        module = add_module("U");
        current_module = module;
        current_asmdata = module->asmdata;
        symtable_stack->push(module->globalsymtable);
    }
    void TearDown() override {
        symtable_stack->pop(module->globalsymtable);
        current_module = nullptr;
        loaded_modules.reset();
        current_asmdata = nullptr;
        token_filepos = {};
        current_filepos = {};
        if (own_param_manager_) paramgr_done();
        target_info = saved_target_;
        target_asm = saved_asm_;
        source_info = saved_host_;
        BuiltinTypes::TearDown();
    }

    /// A registered unit with its interface and implementation tables.
    static tmodule* add_module(const std::string& name) {
        auto* m = new tmodule(nullptr, name + ".pas", true);
        add_loaded_module(m);
        m->set_module_name(name);
        m->globalsymtable = new tglobalsymtable(name, static_cast<uint16_t>(m->loaded_index));
        m->localsymtable = new tstaticsymtable(name, static_cast<uint16_t>(m->loaded_index));
        for (auto* p = loaded_modules->first(); p; p = p->next)
            static_cast<tmodule*>(p)->update_unit_map();
        return m;
    }

    template <typename T> T* declare(const std::string& name, T* def) {
        module->globalsymtable->insert(new ttypesym(name, def));
        return def;
    }
    static tfieldvarsym* field(tabstractrecordsymtable* table, const std::string& name, tdef* def,
                               tsymoption visibility = sp_public) {
        current_symbol_visibility = {visibility};
        auto* f = new tfieldvarsym(name, vs_value, def, {});
        current_symbol_visibility = {sp_public};
        table->add_field(f);
        return f;
    }
    trecorddef* record_of(const std::string& name,
                          const std::vector<std::pair<std::string, tdef*>>& fields,
                          int32_t packing = 0) {
        auto* table = new trecordsymtable(packing);
        for (const auto& [fname, def] : fields)
            field(table, fname, def);
        return declare(name, new trecorddef(table));
    }
    /// A routine `name` of `table`: its definition made while `table` is innermost.
    static tprocdef* routine(TSymtable* table, const std::string& name, uint8_t level = 1) {
        symtable_stack->push(table);
        auto* pd = new tprocdef(level);
        symtable_stack->pop(table);
        auto* ps = new tprocsym(name);
        ps->add_procdef(pd);
        pd->procsym = ps;
        table->insert(ps);
        return pd;
    }
    static tprocdef* method(tobjectdef* od, const std::string& name) {
        tprocdef* pd = routine(od->member_table, name);
        pd->_class = od;
        return pd;
    }
    static tsym* at_reference(tsym* sym, int32_t offset) {
        auto* v = static_cast<tabstractnormalvarsym*>(sym);
        v->localloc.loc = LOC_REFERENCE;
        v->localloc.reference.offset = offset;
        return sym;
    }
    static tsym* in_register(tsym* sym, const char* reg) {
        auto* v = static_cast<tabstractnormalvarsym*>(sym);
        v->localloc.loc = LOC_CREGISTER;
        v->localloc.register_() = arm_register_by_std_name(reg);
        return sym;
    }

    tmodule* module = nullptr;

  private:
    tsysteminfo saved_target_, saved_host_;
    tasminfo saved_asm_;
    bool own_param_manager_ = false;
};

} // namespace kqc::debugtest
