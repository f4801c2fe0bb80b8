// What call tests need beyond the node fixture: routines declared at unit level (not inside the
// routine being compiled) with parameter kinds, hidden parameters and default values, a unit of
// another module whose routines are seen from outside, classes with methods, and readers of the
// arguments of a bound call.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "nodes/ncal.h"
#include "tests/unit/nodes/expected_outline.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::calltest {

/// One formal parameter of a declared routine.
struct para {
    tdef* def;
    tvarspez spez = vs_value;
    tvaroptions options = {};
    /// The default value; nil for none.
    tsym* default_value = nullptr;
    /// Empty: "p" and the number.
    std::string name = {};
};

/// The tree dump without positions, locations and register counts: what the type check
/// decided.
inline std::string outline(const tnode* n) {
    static const std::regex details(
        R"(, pos = \([0-9]+,[0-9]+\), loc = [A-Z_]+, expectloc = [A-Z_]+, intregs = -?[0-9]+, )"
        R"(fpuregs = -?[0-9]+)");
    return std::regex_replace(nodetest::dump(n), details, "");
}

/// Options of a hidden parameter.
inline tvaroptions hidden(tvaroption what) {
    return {what, vo_is_hidden_para};
}

class CallFixture : public nodetest::NodeFixture {
  protected:
    /// Runs `make` with `table` innermost on the table stack, so the definitions it creates
    /// belong to that table rather than to the routine being compiled.
    void declare_in(TSymtable* table, const std::function<void()>& make) {
        symtable_stack->pop(routine->localst);
        symtable_stack->pop(routine->parast);
        symtable_stack->push(table);
        make();
        symtable_stack->pop(table);
        symtable_stack->push(routine->parast);
        symtable_stack->push(routine->localst);
    }

    /// A routine symbol of `table` (the unit when nil).
    tprocsym* proc_symbol(const std::string& name, TSymtable* table = nullptr) {
        auto* sym = new tprocsym(name);
        (table ? table : unit)->insert(sym);
        return sym;
    }

    /// One more overload of `sym`, declared in the table that holds `sym`, at line `line` (0:
    /// the current position).
    tprocdef* declare(tprocsym* sym, const std::vector<para>& params, tdef* result = nullptr,
                      tprocoptions options = {}, int32_t line = 0) {
        tprocdef* pd = nullptr;
        const tfileposinfo saved = current_filepos;
        if (line) current_filepos = {line, 1, 0, 0};
        declare_in(sym->owner, [&] {
            pd = new tprocdef(1);
            pd->procsym = sym;
            pd->proctypeoption = result ? potype_function : potype_procedure;
            if (result) pd->returndef = result;
            pd->procoptions = options;
            uint16_t nr = 0;
            for (const para& p : params) {
                ++nr;
                auto* sym_para = new tparavarsym(p.name.empty() ? "p" + std::to_string(nr) : p.name,
                                                 nr, p.spez, p.def, p.options);
                sym_para->defaultconstsym = p.default_value;
                pd->parast->insert(sym_para);
            }
            pd->rebuild_para_list();
            sym->add_procdef(pd);
        });
        current_filepos = saved;
        return pd;
    }

    /// A new routine of the unit with one overload.
    tprocdef* unit_routine(const std::string& name, const std::vector<para>& params,
                           tdef* result = nullptr, tprocoptions options = {}) {
        return declare(proc_symbol(name), params, result, options);
    }

    /// An integer constant of the unit, usable as a default value.
    tconstsym* int_constant(const std::string& name, int64_t value) {
        auto* sym = tconstsym::create_ord(name, constord, value, predef_longint);
        unit->insert(sym);
        return sym;
    }

    /// The global table of another unit, on the table stack below this unit.
    tglobalsymtable* other_unit() {
        if (!other_) {
            // Module index 99 is no loaded module: the table is never the current unit.
            other_ = new tglobalsymtable("Other", 99);
            owned_tables_.push_back(other_);
            rebuild_stack_with_other();
        }
        return other_;
    }

    /// A record of the unit with two LongInt fields: a function returns it through a hidden
    /// parameter.
    trecorddef* pair_record() {
        trecorddef* rec = nullptr;
        declare_in(unit, [&] {
            rec = new trecorddef(new trecordsymtable(0));
            rec->member_table->add_field(new tfieldvarsym("a", vs_value, predef_longint, {}));
            rec->member_table->add_field(new tfieldvarsym("b", vs_value, predef_longint, {}));
            rec->savesize = 8;
        });
        return rec;
    }

    /// A class of the unit (with a VMT), derived from `parent`.
    tobjectdef* class_type(const std::string& name, tobjectdef* parent = nullptr) {
        tobjectdef* cls = nullptr;
        declare_in(unit, [&] {
            cls = new tobjectdef(odt_class, name, parent);
            cls->objectoptions.include(oo_has_vmt);
            unit->insert(new ttypesym(name, cls));
        });
        return cls;
    }

    /// A method of `cls`: a hidden self (and for constructors and destructors a hidden vmt)
    /// before `params`. The routine's symbol is that of the class's earlier overloads, if any.
    tprocdef* method(tobjectdef* cls, const std::string& name, tproctypeoption kind,
                     const std::vector<para>& params, tdef* result = nullptr,
                     tprocoptions options = {}) {
        auto* sym = dynamic_cast<tprocsym*>(cls->member_table->find(symbol_key(name)));
        if (!sym) {
            sym = new tprocsym(name);
            cls->member_table->insert(sym);
        }
        // An old-style object travels by reference, an instance of a class is a reference.
        const tvarspez self_spez = cls->objecttype == odt_object ? vs_var : vs_value;
        std::vector<para> all{{cls, self_spez, hidden(vo_is_self), nullptr, "$self"}};
        if (kind == potype_constructor || kind == potype_destructor)
            all.push_back({predef_void_pointer, vs_value, hidden(vo_is_vmt), nullptr, "$vmt"});
        all.insert(all.end(), params.begin(), params.end());
        tprocdef* pd = declare(sym, all, result, options);
        pd->proctypeoption = kind;
        pd->_class = cls;
        if (kind == potype_constructor) pd->returndef = cls;
        return pd;
    }

    /// Type-checks `code` as the body of `pd`, with `pd` the routine being compiled, as the
    /// parser checks a body while it reads it: its own locals are not an outer routine's.
    static void check_as_body_of(tprocdef* pd, tnode*& code) {
        tcgprocinfo info(nullptr);
        info.procdef = pd;
        tprocinfo* const caller = current_procinfo;
        current_procinfo = &info;
        run_type_check(code);
        current_procinfo = caller;
    }

    /// The argument written `nr`-th in the source (from 1), counting the visible ones.
    static tcallparanode* visible_argument(tcallnode* call, int32_t nr) {
        std::vector<tcallparanode*> visible;
        for (tcallparanode* p = call->params(); p; p = p->next())
            if (!p->formal_param || !p->formal_param->varoptions.contains(vo_is_hidden_para))
                visible.insert(visible.begin(), p);
        return nr >= 1 && nr <= static_cast<int32_t>(visible.size())
                   ? visible[static_cast<std::size_t>(nr - 1)]
                   : nullptr;
    }

    /// The argument bound to the hidden parameter marked `what`; nil when there is none.
    static tcallparanode* hidden_argument(tcallnode* call, tvaroption what) {
        for (tcallparanode* p = call->params(); p; p = p->next())
            if (p->formal_param && p->formal_param->varoptions.contains(what)) return p;
        return nullptr;
    }

    void TearDown() override {
        for (TSymtable* t : owned_tables_)
            TSymtable::free_table(t);
        NodeFixture::TearDown();
    }

  private:
    void rebuild_stack_with_other() {
        // System, Other, U, parameters, locals: the other unit lies outside this one.
        symtable_stack->pop(routine->localst);
        symtable_stack->pop(routine->parast);
        symtable_stack->pop(unit);
        symtable_stack->push(other_);
        symtable_stack->push(unit);
        symtable_stack->push(routine->parast);
        symtable_stack->push(routine->localst);
    }

    tglobalsymtable* other_ = nullptr;
    std::vector<TSymtable*> owned_tables_;
};

} // namespace kqc::calltest
