// What building and checking node trees needs without a parser: a unit being compiled with a
// routine being compiled (its parameter and local tables on the symbol-table stack,
// `current_procinfo`), the system unit's built-in types and every run-time helper of the helper
// table declared there, the node classes started (the code generator's own ones stood in for by
// their front-end classes), the ARM parameter manager and a code generator for the execution
// weight, the default settings, and every message captured. Small
// builders make declarations and trees; `check` runs the type check and the first pass and
// answers the tree dump with descriptor addresses masked.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arm/cpupara.h"
#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/messages.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/nmem.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nhelpers.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/pass_1.h"
#include "nodes/units.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/message_capture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::nodetest {

// ---------------------------------------------------------------------------------------------
// Messages

/// The text message `nr` shows with `args` (its level part left out), as the capture holds it.
inline std::string message_text(int32_t nr, const std::vector<std::string>& args = {}) {
    std::string body = message_table->get(nr, args);
    const std::size_t underscore = body.find('_');
    return underscore == std::string::npos ? body : body.substr(underscore + 1);
}

/// How often message `nr` with `args` was shown.
inline int times_message_shown(int32_t nr, const std::vector<std::string>& args = {}) {
    const std::string text = message_text(nr, args);
    int n = 0;
    for (const std::string& s : unittest::shown)
        if (s == text) ++n;
    return n;
}

/// The line message `nr` was shown at (its first showing); -1 when it was not shown.
inline int32_t message_line(int32_t nr, const std::vector<std::string>& args = {}) {
    const std::string text = message_text(nr, args);
    for (const unittest::shown_line& l : unittest::shown_lines)
        if (l.text == text) return l.line;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Dumps

/// The tree dump of `n` with every descriptor address masked as "$ADDRESS".
inline std::string dump(const tnode* n) {
    std::ostringstream out;
    print_node(out, n);
    static const std::regex address(R"(\$[0-9A-F]{8})");
    return std::regex_replace(out.str(), address, "$$ADDRESS");
}

/// The first line of the dump of `n`: its own info line.
inline std::string info_line(const tnode* n) {
    std::ostringstream out;
    n->print_info(out);
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Builders

/// Later nodes are made at this position.
inline void at(int32_t line, uint16_t column = 1) {
    current_filepos = {line, column, 0, 0};
}
/// A load of `sym` from the table it is in.
inline tloadnode* load(tsym* sym) {
    return tloadnode::create(sym, sym->owner);
}
/// An ordinal constant of `def` (LongInt when nil) without range check.
inline tordconstnode* int_const(int64_t value, tdef* def = nullptr) {
    return tordconstnode::create(value, def ? def : predef_longint, false);
}
inline trealconstnode* real_const(double value, tdef* def = nullptr) {
    return trealconstnode::create(value, def ? def : predef_s64real);
}
inline tstringconstnode* string_const(const std::string& s) {
    return tstringconstnode::create(s);
}
inline tassignmentnode* assign(tnode* target, tnode* value) {
    return tassignmentnode::create(target, value);
}
/// A chain of nodes of kind N, each made by `create(item, nil)` and linked through `right`, holding
/// `items` in order; nil for none.
template <class N> N* right_chain(std::initializer_list<tnode*> items) {
    N* head = nullptr;
    N* last = nullptr;
    for (tnode* item : items) {
        auto* n = N::create(item, nullptr);
        if (last)
            last->right = n;
        else
            head = n;
        last = n;
    }
    return head;
}
/// A chain of statement nodes holding `nodes` in order; nil for none.
inline tstatementnode* statements(std::initializer_list<tnode*> nodes) {
    return right_chain<tstatementnode>(nodes);
}
/// A block of `nodes`.
inline tblocknode* block(std::initializer_list<tnode*> nodes) {
    return tblocknode::create(statements(nodes));
}
/// An array constructor of `elements` in order (a range element is an
/// `tarrayconstructorrangenode`); the empty constructor for none.
inline tarrayconstructornode* array_constructor(std::initializer_list<tnode*> elements) {
    tarrayconstructornode* head = right_chain<tarrayconstructornode>(elements);
    return head ? head : tarrayconstructornode::create(nullptr, nullptr);
}
/// An intrinsic's parameter list whose head is `values`' first entry.
inline tnode* first_at_head(std::initializer_list<tnode*> values) {
    return right_chain<tcallparanode>(values);
}
/// A call of the routine symbol `sym` with `args` in source order.
inline tcallnode* call(tprocsym* sym, std::initializer_list<tnode*> args) {
    tnode* head = nullptr;
    for (tnode* a : args)
        head = tcallparanode::create(a, head);
    return tcallnode::create(head, sym, sym->owner, nullptr, {});
}

// ---------------------------------------------------------------------------------------------
// The fixture

/// One unit and one routine being compiled, with the system unit built in memory.
class NodeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        startup_globals();
        current_settings = initial_settings;
        unittest::start_diagnostics();
        // Hints and notes are captured too.
        apply_verbosity_letters("a");
        symtable_init();
        nodes_units_init();
        // The code generator's own classes stand in with their front-end bases.
        saved_codegen_classes_ = {breaknode_class, continuenode_class, dataconstnode_class,
                                  loadparentfpnode_class};
        breaknode_class = &node_class_of<tbreaknode>;
        continuenode_class = &node_class_of<tcontinuenode>;
        dataconstnode_class = &node_class_of<tdataconstnode>;
        loadparentfpnode_class = &node_class_of<tloadparentfpnode>;
        fill_node_class_table();
        cpupara_init();
        cgobj_init();
        code_generator->execution_weight = 1;
        block_type = bt_body;
        current_filepos = {1, 1, 0, 0};

        module = new tmodule(nullptr, "u.pas", true);
        add_loaded_module(module);
        current_module = module;
        module->update_unit_map();
        current_asmdata = module->asmdata;
        symtable_stack = new TSymtablestack();
        system_unit_symtable = new tglobalsymtable("System", 0);
        symtable_stack->push(system_unit_symtable);
        register_builtin_routines();
        create_base_types();
        declare_rtl_helpers();
        unit = new tglobalsymtable("U", static_cast<uint16_t>(module->loaded_index));
        module->globalsymtable = unit;
        symtable_stack->push(unit);

        routine_sym = new tprocsym("TestProc");
        unit->insert(routine_sym);
        routine = new tprocdef(2);
        routine->proctypeoption = potype_procedure;
        routine->procsym = routine_sym;
        routine_sym->add_procdef(routine);
        symtable_stack->push(routine->parast);
        symtable_stack->push(routine->localst);
        procinfo = std::make_unique<tcgprocinfo>(nullptr);
        procinfo->procdef = routine;
        current_procinfo = procinfo.get();
        unittest::clear_shown();
    }

    void TearDown() override {
        current_procinfo = nullptr;
        procinfo.reset();
        delete symtable_stack;
        symtable_stack = nullptr;
        current_asmdata = nullptr;
        current_module = nullptr;
        loaded_modules.reset();
        TSymtable::free_table(system_unit_symtable);
        system_unit_symtable = nullptr;
        rec_tguid_def = nullptr;
        unittest::clear_predefined_types();
        cgobj_done();
        paramgr_done();
        breaknode_class = saved_codegen_classes_[0];
        continuenode_class = saved_codegen_classes_[1];
        dataconstnode_class = saved_codegen_classes_[2];
        loadparentfpnode_class = saved_codegen_classes_[3];
        nodes_units_done();
        symtable_done();
        codegen_error = false;
        block_type = bt_none;
        unittest::stop_diagnostics();
        shutdown_globals();
    }

    // ---- Declarations ------------------------------------------------------------------------

    /// A global variable of the unit.
    tstaticvarsym* global_var(const std::string& name, tdef* def, tvaroptions options = {}) {
        auto* sym = new tstaticvarsym(name, vs_value, def, options);
        unit->insert(sym);
        return sym;
    }
    /// A local variable of the routine.
    tlocalvarsym* local_var(const std::string& name, tdef* def, tvaroptions options = {}) {
        auto* sym = new tlocalvarsym(name, vs_value, def, options);
        routine->localst->insert(sym);
        return sym;
    }
    /// A local variable of the routine that already holds a value: reading it says nothing.
    tlocalvarsym* set_local(const std::string& name, tdef* def) {
        tlocalvarsym* sym = local_var(name, def);
        sym->varstate = vs_initialised;
        return sym;
    }
    /// A parameter of the routine, numbered after the others.
    tparavarsym* param(const std::string& name, tdef* def, tvarspez spez = vs_value,
                       tvaroptions options = {}) {
        auto* sym = new tparavarsym(name, ++param_number_, spez, def, options);
        routine->parast->insert(sym);
        routine->rebuild_para_list();
        return sym;
    }
    /// A routine of the unit taking `params` and returning `result` (nil: a procedure).
    tprocdef* routine_of(const std::string& name, std::initializer_list<tdef*> params,
                         tdef* result = nullptr) {
        auto* sym = new tprocsym(name);
        unit->insert(sym);
        return add_overload(sym, params, result);
    }
    /// One more overload of `sym`.
    tprocdef* add_overload(tprocsym* sym, std::initializer_list<tdef*> params,
                           tdef* result = nullptr) {
        auto* pd = new tprocdef(2);
        pd->procsym = sym;
        pd->proctypeoption = result ? potype_function : potype_procedure;
        if (result) pd->returndef = result;
        uint16_t nr = 0;
        for (tdef* def : params) {
            ++nr;
            pd->parast->insert(new tparavarsym("p" + std::to_string(nr), nr, vs_value, def, {}));
        }
        pd->rebuild_para_list();
        sym->add_procdef(pd);
        return pd;
    }

    /// `def` under the type name `name` in the unit.
    template <class T> T* named(const std::string& name, T* def) {
        unit->insert(new ttypesym(name, def));
        return def;
    }
    /// The named types that operator and conversion rows share: PByte, the sets TSmallSet
    /// (0..31) and TNormalSet (0..255), the enumeration TE (e0..e2), and the classes TBase and
    /// TDerived (derived from TBase).
    void declare_common_types() {
        pbyte = named("PByte", new tpointerdef(predef_byte));
        small_set = named("TSmallSet", new tsetdef(predef_byte, 31));
        normal_set = named("TNormalSet", new tsetdef(predef_byte, 255));
        auto* e = new tenumdef();
        for (int32_t v = 0; v < 3; ++v)
            unit->insert(new tenumsym("e" + std::to_string(v), e, v));
        enum_e = named("TE", e);
        base_class = named("TBase", new tobjectdef(odt_class, "TBase", nullptr));
        derived_class = named("TDerived", new tobjectdef(odt_class, "TDerived", base_class));
    }

    // ---- Passes ------------------------------------------------------------------------------

    /// Runs the type check and the first pass on `n` (which a pass may replace); the dump of the
    /// result. `failed` tells whether an error was left on it.
    std::string check(tnode*& n) {
        codegen_error = false;
        run_type_check(n);
        run_first_pass(n);
        failed = codegen_error;
        return dump(n);
    }

    /// The interface the helpers take and answer; interfaces of a test derive from it, as a
    /// real program's derive from the system unit's root interface.
    tobjectdef* helper_interface() const { return interface_; }

    tmodule* module = nullptr;
    tglobalsymtable* unit = nullptr;
    tprocsym* routine_sym = nullptr;
    tprocdef* routine = nullptr;
    std::unique_ptr<tcgprocinfo> procinfo;
    bool failed = false;
    tdef* pbyte = nullptr;
    tdef* small_set = nullptr;
    tdef* normal_set = nullptr;
    tdef* enum_e = nullptr;
    tobjectdef* base_class = nullptr;
    tobjectdef* derived_class = nullptr;

  private:
    /// Every helper of the table as a routine of the system unit, filed under its name.
    void declare_rtl_helpers() {
        declare_helper_types();
        for (const trtlhelper& helper : rtl_helpers) {
            // A '$' name keeps its case: the key is the helper's name as nodes ask for it.
            auto* sym = new tprocsym("$" + std::string(helper.name));
            system_unit_symtable->insert(sym);
            auto* pd = new tprocdef(1);
            pd->procsym = sym;
            pd->procoptions.include(po_compilerproc);
            uint16_t nr = 0;
            for (const trtlhelperparam& p : rtl_helper_params(helper)) {
                ++nr;
                const tvarspez spez = p.spez == "var"     ? vs_var
                                      : p.spez == "const" ? vs_const
                                      : p.spez == "out"   ? vs_out
                                                          : vs_value;
                pd->parast->insert(new tparavarsym("p" + std::to_string(nr), nr, spez,
                                                   helper_kind_def(p.kind), {}));
            }
            pd->rebuild_para_list();
            if (!helper.result.empty()) {
                pd->returndef = helper_kind_def(helper.result);
                pd->proctypeoption = potype_function;
            } else {
                pd->proctypeoption = potype_procedure;
            }
            sym->add_procdef(pd);
        }
    }

    /// The types of the system unit's own source that helpers take and the conversions name:
    /// TGUID (16 bytes, the type of GUID constants), FLOAT64 and FLOAT32REC (records of 8 and 4
    /// bytes), the small set ZVK_SMALL_SET, the 32-byte set ZVK_NORMAL_SET, and a COM interface
    /// standing in for interface results (which come back through a hidden parameter, as a typed
    /// call of such a helper checks).
    void declare_helper_types() {
        auto record_of = [](int n, tdef* field) {
            auto* table = new trecordsymtable(1);
            for (int i = 0; i < n; ++i)
                table->add_field(new tfieldvarsym("f" + std::to_string(i), vs_value, field, {}));
            return new trecorddef(table);
        };
        rec_tguid_def = record_of(16, predef_byte);
        add_base_type("TGUID", rec_tguid_def);
        float64_ = record_of(2, predef_ulong);
        float32rec_ = record_of(1, predef_ulong);
        small_set_ = new tsetdef(predef_byte, 31);
        normal_set_ = new tsetdef(predef_byte, 255);
        interface_ = new tobjectdef(odt_interfacecom, "IHELPERRESULT", nullptr);
        add_base_type("FLOAT64", float64_);
        add_base_type("FLOAT32REC", float32rec_);
        add_base_type("ZVK_SMALL_SET", small_set_);
        add_base_type("ZVK_NORMAL_SET", normal_set_);
    }

    /// The definition of a kind word of the helper table. Class kinds, whose types the system
    /// unit declares itself, get an untyped pointer of their size as a stand-in.
    tdef* helper_kind_def(std::string_view kind) {
        struct row {
            std::string_view kind;
            tdef* def;
        };
        const row rows[] = {
            {"pointer", predef_void_pointer},   {"longint", predef_longint},
            {"longword", predef_ulong},         {"int64", predef_int64},
            {"qword", predef_qword},            {"byte", predef_byte},
            {"word", predef_word},              {"smallint", predef_smallint},
            {"shortint", predef_shortint},      {"boolean", predef_boolean},
            {"char", predef_char},              {"widechar", predef_widechar},
            {"shortstring", predef_shortstring}, {"longstring", predef_longstring},
            {"ansistring", predef_ansistring},  {"widestring", predef_widestring},
            {"single", predef_s32real},         {"double", predef_s64real},
            {"currency", predef_s64currency},   {"variant", predef_variant},
            {"pchar", predef_char_pointer},     {"pwidechar", predef_widechar_pointer},
            {"formal", predef_formal},           {"openstring", predef_openshortstring},
            {"chararray", predef_openchararray}, {"guid", rec_tguid_def},
            {"interface", interface_},           {"class", predef_void_pointer},
            {"classref", predef_void_pointer},   {"smallset", small_set_},
            {"normalset", normal_set_},          {"float32rec", float32rec_},
            {"float64", float64_},
        };
        for (const row& r : rows)
            if (r.kind == kind) return r.def;
        const row open_arrays[] = {
            {"widechararray", predef_widechar},     {"pointerarray", predef_void_pointer},
            {"longstringarray", predef_longstring}, {"ansistringarray", predef_ansistring},
            {"widestringarray", predef_widestring},
        };
        for (const row& r : open_arrays) {
            if (r.kind != kind) continue;
            // Made while the system unit is the innermost table: it owns the definition.
            tarraydef*& open = open_arrays_[std::string(kind)];
            if (!open) {
                open = new tarraydef(0, -1, predef_longint);
                open->set_element_def(r.def);
            }
            return open;
        }
        ADD_FAILURE() << "no type for helper kind " << kind;
        return predef_void_pointer;
    }

    uint16_t param_number_ = 0;
    std::map<std::string, tarraydef*> open_arrays_;
    tdef* float64_ = nullptr;
    tdef* float32rec_ = nullptr;
    tdef* small_set_ = nullptr;
    tdef* normal_set_ = nullptr;
    tobjectdef* interface_ = nullptr;
    std::array<const tnodeclass*, 4> saved_codegen_classes_{};
};

} // namespace kqc::nodetest
