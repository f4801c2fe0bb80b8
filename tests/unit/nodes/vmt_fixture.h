// Object types declared the way the parser declares them, without a parser: classes, objects
// and interfaces in the unit's table, their methods in their member tables, and the VMT built.
#pragma once

#include <initializer_list>
#include <string>

#include "infra/basicutils.h"
#include "nodes/nobj.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::nodetest {

class VmtFixture : public NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        // Types are declared at unit level, outside the test routine.
        symtable_stack->pop(routine->localst);
        symtable_stack->pop(routine->parast);
    }

    /// An object type named `name` of kind `kind` below `parent`, declared in the unit; a root
    /// class or object gets its VMT pointer as the parser gives it one.
    tobjectdef* object_type(const std::string& name, tobjectdef* parent,
                            tobjecttyp kind = odt_class) {
        auto* def = new tobjectdef(kind, name, parent);
        def->objectoptions.exclude(oo_is_forward);
        unit->insert(new ttypesym(name, def));
        if (!parent && (kind == odt_class || kind == odt_object)) def->insert_vmt_field();
        return def;
    }

    /// A method of `def` with `params`, `options` and result `result` (nil: procedure), of
    /// kind `kind` (procedure or function by the result when none), at line `line`.
    tprocdef* method(tobjectdef* def, const std::string& name, std::initializer_list<tdef*> params,
                     tprocoptions options = {}, tdef* result = nullptr, int32_t line = 1,
                     tproctypeoption kind = potype_none) {
        at(line);
        symtable_stack->push(def->member_table);
        auto* sym = static_cast<tprocsym*>(def->member_table->find(upper_string(name)));
        if (!sym) {
            sym = new tprocsym(name);
            def->member_table->insert(sym);
        }
        tprocdef* pd = add_overload(sym, params, result);
        pd->_class = def;
        pd->procoptions = options;
        if (kind != potype_none) pd->proctypeoption = kind;
        symtable_stack->pop(def->member_table);
        if (options.contains(po_virtualmethod)) def->objectoptions.include(oo_has_virtual);
        return pd;
    }

    tprocdef* virtual_method(tobjectdef* def, const std::string& name,
                             std::initializer_list<tdef*> params = {}, tprocoptions extra = {},
                             int32_t line = 1) {
        extra.include(po_virtualmethod);
        return method(def, name, params, extra, nullptr, line);
    }

    tprocdef* constructor(tobjectdef* def) {
        return method(def, "Create", {}, {}, nullptr, 1, potype_constructor);
    }

    /// Builds the VMT of `def`.
    void build(tobjectdef* def) {
        TVMTBuilder builder(def);
        builder.generate_vmt();
    }

    /// The VMT slots of `def` as "Owner.Name" in slot order, checking each slot number.
    std::string slots(tobjectdef* def) {
        std::string s;
        if (!def->vmt_entries) return s;
        for (int32_t i = 0; i < def->vmt_entries->count(); ++i) {
            auto* pd = static_cast<tprocdef*>(def->vmt_entries->get(i));
            EXPECT_EQ(pd->extnumber, i);
            if (!s.empty()) s += " ";
            s += pd->_class->objrealname + "." + pd->procsym->real_name();
        }
        return s;
    }

    /// `intf` as an implemented interface of `def`.
    TImplementedInterface* implement(tobjectdef* def, tobjectdef* intf) {
        auto* entry = new TImplementedInterface(intf);
        def->implemented_interfaces->add(entry);
        return entry;
    }
};

} // namespace kqc::nodetest
