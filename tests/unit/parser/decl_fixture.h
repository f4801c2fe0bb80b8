// Test support for the declaration parsers: a source read through the scanner in a unit being
// compiled whose interface table is innermost on the symbol-table stack, over a system unit
// with the built-in types; the module's assembler data is current, and message lines carry
// their positions for checks by number, line and column.
#pragma once

#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "infra/messages.h"
#include "parser/scanner.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/parser/directive_scan.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::test {

class DeclFixture : public DirectiveScan {
  protected:
    void TearDown() override {
        close_tables();
        DirectiveScan::TearDown();
    }

    /// Starts `source` in a new unit: the system types exist, the unit's interface table is on
    /// top of the stack. False when reading the first token aborted.
    bool begin(const std::string& source) {
        close_tables();
        if (!start(source)) return false;
        current_module->is_unit = true;
        symtable_stack = new TSymtablestack();
        system_unit_symtable = new tglobalsymtable("System", 0);
        symtable_stack->push(system_unit_symtable);
        register_builtin_routines();
        create_base_types();
        unit = new tglobalsymtable("T", static_cast<uint16_t>(current_module->loaded_index));
        current_module->globalsymtable = unit;
        current_module->update_unit_map();
        symtable_stack->push(unit);
        current_asmdata = current_module->asmdata;
        unittest::clear_shown();
        return true;
    }

    /// A symbol of the unit's table by its name as written.
    tsym* find(const std::string& name) const {
        return static_cast<tsym*>(unit->find(upper_string(name)));
    }

    /// Where message `nr` was shown: "line:column" of each showing, in order.
    static std::vector<std::string> positions_of(int32_t nr) {
        const std::string body = message_table->get(nr, {});
        const std::string prefix = body.substr(body.find('_') + 1, 12);
        std::vector<std::string> at;
        for (const unittest::shown_line& l : unittest::shown_lines)
            if (l.text.compare(0, prefix.size(), prefix) == 0)
                at.push_back(std::to_string(l.line) + ":" + std::to_string(l.column));
        return at;
    }

    tglobalsymtable* unit = nullptr;

  private:
    void close_tables() {
        if (!symtable_stack) return;
        current_asmdata = nullptr;
        delete symtable_stack;
        symtable_stack = nullptr;
        if (current_module) current_module->globalsymtable = nullptr;
        TSymtable::free_table(unit);
        unit = nullptr;
        TSymtable::free_table(system_unit_symtable);
        system_unit_symtable = nullptr;
        rec_tguid_def = nullptr;
        class_tobject_def = nullptr;
        intf_iunknown_def = nullptr;
        unittest::clear_predefined_types();
    }
};

} // namespace kqc::test
