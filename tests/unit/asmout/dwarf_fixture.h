// The debug unit with a TVARDATA record in its system unit and the DWARF writers at hand, for
// the tests of the DWARF entries, type entries and line programs: items rendered one per line,
// the module written as GNU assembler text and assembled, the object read with llvm-dwarfdump.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../asm_check.h"
#include "arm/aasmcpu.h"
#include "arm/agarmgas.h"
#include "asmout/dbgdwarf.h"
#include "symbols/mangling.h"
#include "tests/unit/asmout/debug_fixture.h"

namespace kqc::dwarftest {

using lines = std::vector<std::string>;

/// One line per item: constants by kind ("byte 4", "uleb 5", "long SYM", "uleb B-A"), strings
/// with their zero shown as "\0", labels, symbols, comments and sections in short forms.
inline lines render(const TAsmList& list) {
    lines out;
    for (auto* p = list.first(); p; p = p->next) {
        auto* item = static_cast<tai*>(p);
        if (item->typ == ait_marker) continue;
        if (item->typ == ait_const) {
            auto* c = static_cast<tai_const*>(item);
            static const char* const kinds[] = {"quad128", "quad", "long", "short",   "byte",
                                                "sleb",    "uleb", "rva",  "indirect"};
            std::string text = std::string(kinds[c->consttype]) + " ";
            if (c->endsym)
                text += c->endsym->name() + "-" + c->sym->name();
            else if (c->sym)
                text += c->sym->name();
            else
                text += std::to_string(c->value);
            out.push_back(text);
        } else if (item->typ == ait_string) {
            std::string s;
            for (char ch : static_cast<tai_string*>(item)->str)
                s += ch == '\0' ? std::string("\\0") : std::string(1, ch);
            out.push_back("string " + s);
        } else if (item->typ == ait_label) {
            out.push_back(static_cast<tai_label*>(item)->labsym->name() + ":");
        } else if (item->typ == ait_comment) {
            out.push_back("# " + static_cast<tai_comment*>(item)->str);
        } else if (item->typ == ait_section) {
            out.push_back("section " + std::to_string(static_cast<tai_section*>(item)->sectype));
        } else if (item->typ == ait_align) {
            out.push_back("align");
        } else if (item->typ == ait_symbol) {
            auto* s = static_cast<tai_symbol*>(item);
            out.push_back((s->is_global ? "global " : "local ") + s->sym->name());
        } else if (item->typ == ait_instruction) {
            out.push_back("instr " +
                          std::to_string(static_cast<tai_cpu_abstract*>(item)->fileinfo.line));
        } else if (item->typ == ait_real_32bit) {
            out.push_back("real32");
        } else if (item->typ == ait_real_64bit) {
            out.push_back("real64");
        } else {
            out.push_back("item " + std::to_string(item->typ));
        }
    }
    return out;
}

/// The debug unit, its system unit with a TVARDATA record, and a DWARF writer when a test asks
/// for one.
class Dwarf : public debugtest::DebugUnit {
  protected:
    void SetUp() override {
        DebugUnit::SetUp();
        target_asm.comment = "# ";
        add_variant_record();
    }
    void TearDown() override {
        DebugUnit::TearDown();
        std::error_code ec;
        if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_, ec);
    }

    /// The system unit's TVARDATA: the tag word VTYPE, then every value field at offset 8.
    void add_variant_record() {
        symtable_stack->push(system_unit_symtable);
        auto* table = new trecordsymtable(0);
        auto* vtype = new tfieldvarsym("VTYPE", vs_value, predef_word, {});
        table->add_field(vtype);
        for (const char* name :
             {"VSMALLINT", "VINTEGER", "VSINGLE", "VDOUBLE", "VCURRENCY", "VDATE", "VOLESTR",
              "VDISPATCH", "VERROR", "VBOOLEAN", "VUNKNOWN", "VSHORTINT", "VBYTE", "VWORD",
              "VLONGWORD", "VINT64", "VQWORD", "VRECORD", "VSTRING", "VANY", "VARRAY",
              "VPOINTER"}) {
            auto* f = new tfieldvarsym(name, vs_value, predef_longint, {});
            table->insert(f);
            f->fieldoffset = 8;
        }
        table->set_data_size(16);
        vardata = new trecorddef(table);
        system_unit_symtable->insert(new ttypesym("TVarData", vardata));
        symtable_stack->pop(system_unit_symtable);
    }

    /// `sym` in memory at `offset` from `base`.
    static tsym* in_frame(tsym* sym, const char* base, int32_t offset) {
        auto* v = static_cast<tabstractnormalvarsym*>(sym);
        v->localloc.loc = LOC_REFERENCE;
        v->localloc.reference.base = arm_register_by_std_name(base);
        v->localloc.reference.offset = offset;
        return sym;
    }
    tstaticvarsym* global_var(const std::string& name, tdef* def) {
        auto* v = new tstaticvarsym(name, vs_value, def, {});
        module->globalsymtable->insert(v);
        return v;
    }

    TAsmList& list(TAsmListType t) { return *current_asmdata->asm_lists[t]; }
    lines info() { return render(list(al_dwarf_info)); }
    lines abbrev() { return render(list(al_dwarf_abbrev)); }

    /// The routine's code in the procedure list: its start symbol, one instruction per line of
    /// `lines_of_code`, its end.
    void generate_code(tprocdef* pd, const std::vector<int32_t>& lines_of_code = {7}) {
        TAsmList code;
        new_section(code, sec_code, "", 4);
        const std::string name = pd->mangled_name();
        code.append(new tai_function_name(name));
        auto* start = tai_symbol::create_global_by_name(name, AT_FUNCTION, 0);
        code.append(start);
        const TRegister r0 = arm_register_by_std_name("r0");
        for (int32_t line : lines_of_code) {
            auto* instr = taicpu::create_op_reg_reg(A_MOV, r0, r0);
            instr->fileinfo = {line, 1, 1, 0};
            code.append(instr);
        }
        auto* end = tai_symbol_end::create_by_name(name);
        code.append(end);
        pd->dbg_start_marker = start;
        pd->dbg_end_marker = end;
        if (writer) writer->insert_line_info(code);
        delete code.take_first();
        list(al_procedures).append_list(code);
    }

    /// A fresh writer of `version` (2 or 3) as the run's writer would be.
    void use_version(int version) {
        if (version == 3)
            writer = std::make_unique<TDebugInfoDwarf3>();
        else
            writer = std::make_unique<TDebugInfoDwarf2>();
    }

    /// The whole module: debug information, module information, written and assembled into
    /// "u.o" in the test's directory. The assembler's report on failure, else "".
    std::string write_and_assemble(bool with_debug_info = true) {
        if (with_debug_info) writer->insert_debug_info();
        writer->insert_module_info();
        if (dir_.empty()) dir_ = asmtest::scratch_dir();
        module->assembler_file_name = dir_ + "/u.s";
        module->object_file_name = dir_ + "/u.o";
        {
            TARMGNUAssembler gas(false);
            gas.open_asm_file(cut_normal);
            gas.write_asm_list();
            gas.close_asm_file();
            if (gas.io_failed) return "writing failed";
        }
        const asmtest::ToolRun run =
            asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-as"),
                              {"-mfpu=fpa", "-meabi=gnu", "-o", object(), dir_ + "/u.s"});
        if (run.exit_code != 0) return run.output + asmtest::read_text_file(dir_ + "/u.s");
        return {};
    }
    std::string object() const { return dir_ + "/u.o"; }
    std::string assembler_text() const { return asmtest::read_text_file(dir_ + "/u.s"); }

    /// llvm-dwarfdump's output for `args` on `file`, standard error included.
    static asmtest::ToolRun dwarfdump(const std::string& file, std::vector<std::string> args) {
        args.push_back(file);
        return asmtest::run_tool(asmtest::find_tool("llvm-dwarfdump-14"), args);
    }

    trecorddef* vardata = nullptr;
    std::unique_ptr<TDebugInfoDwarf> writer;
    std::string dir_;
};

#define KQC_REQUIRE_DWARF_TOOLS()                                                                  \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("llvm-dwarfdump-14");                                                         \
    KQC_REQUIRE_TOOL("FileCheck")

} // namespace kqc::dwarftest
