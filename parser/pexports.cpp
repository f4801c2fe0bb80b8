// The exports clause: each entry's symbol, the assembler name it is exported from, its index,
// name and resident clauses, the module-definition line it gives with -WD, and the hand-over to
// the target's export writer.
#include "parser/pexports.h"

#include <memory>

#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecvar.h"
#include "parser/pexpr.h"
#include "parser/scanner.h"
#include "parser/tokens.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "targets/deffile.h"
#include "targets/export.h"

namespace kqc {

namespace {

/// The assembler name `sym` is exported from; empty (after error 3056) when it cannot be.
std::string internal_export_name(tsym* sym) {
    if (sym->typ == staticvarsym) return sym->mangled_name();
    if (sym->typ == procsym) {
        auto* ps = static_cast<tprocsym*>(sym);
        if (ps->procdef_count() == 1) {
            auto* pd = static_cast<tprocdef*>(ps->procdef_list.get(0));
            if (!pd->procoptions.contains(po_kylixlocal) &&
                (!target_info.flags.contains(tf_need_export) ||
                 pd->procoptions.contains(po_exports)))
                return pd->mangled_name();
        }
    }
    emit_message(msgid::parser_e_thesymbolcantbeexported);
    return {};
}

/// Reads a value expression; calls `take` with it and frees it, also when `take` ends with a
/// fatal syntax error.
template <typename Take> void read_clause_value(const Take& take) {
    const std::unique_ptr<tnode> value(parse_value_expression(false));
    take(value.get());
}

} // namespace

void parse_exports_clause() {
    current_module->flags |= modflag_exports;
    consume_token(_EXPORTS);
    for (;;) {
        auto item = std::make_unique<texported_item>();
        if (token != _ID) consume_token(_ID);
        tsym* sym = nullptr;
        TSymtable* table = nullptr;
        std::string written_name;
        read_identifier_symbol_and_name(sym, table, written_name);
        item->sym = sym;

        // An unknown identifier was reported already; its entry is read but not exported.
        std::string internal = sym != nullptr ? internal_export_name(sym) : std::string();
        std::string def_line;
        if (!internal.empty()) {
            if (internal[0] == '_') {
                internal.erase(0, 1);
            } else if (target_info.system == system_arm_wince && use_def_file &&
                       sym->typ == staticvarsym) {
                // Only variables lack a .def entry: a routine's line names its assembler name.
                emit_message(msgid::parser_e_nodeffileentrycanbe);
                emit_message(msgid::parser_e_compilewithoutwdoption);
            }
            if (internal.size() < 2) emit_message(msgid::parser_e_procedurenametooshort);
            def_line = written_name + "=" + internal;
        }

        if (try_consume_token(_INDEX)) {
            read_clause_value([&](tnode* value) {
                if (value != nullptr && value->nodetype == ordconstn) {
                    item->index = static_cast<int32_t>(static_cast<tordconstnode*>(value)->value);
                } else {
                    item->index = 0;
                    consume_token(_INTCONST);
                }
            });
            item->export_options |= eo_index;
            def_line = written_name + "=" + internal;
            if (target_info.system == system_arm_wince)
                def_line += " @ " + std::to_string(item->index);
        }
        if (try_consume_token(_NAME)) {
            read_clause_value([&](tnode* value) {
                if (value != nullptr && value->nodetype == stringconstn) {
                    // The export writer defines a symbol of this name in the assembler text.
                    item->name =
                        checked_assembler_name(static_cast<tstringconstnode*>(value)->value_str);
                } else {
                    item->name.clear();
                    consume_token(_CSTRING);
                }
            });
            item->export_options |= eo_name;
            def_line = item->name + "=" + internal;
        }
        if (try_consume_token(_RESIDENT)) {
            item->export_options |= eo_resident;
            def_line = written_name + "=" + internal;
        }
        if (!def_line.empty() && use_def_file && def_file) def_file->add_export(def_line);
        if (item->name.empty()) {
            item->name = written_name;
            item->export_options |= eo_name;
        }
        const bool is_routine = sym != nullptr && sym->typ == procsym;
        item->is_variable = !is_routine;
        if (export_lib && sym != nullptr) {
            if (is_routine)
                export_lib->export_procedure(std::move(item));
            else
                export_lib->export_variable(std::move(item));
        }
        if (!try_consume_token(_COMMA)) break;
    }
    consume_token(_SEMICOLON);
    if (def_file && !def_file->is_empty()) def_file->write_file();
}

} // namespace kqc
