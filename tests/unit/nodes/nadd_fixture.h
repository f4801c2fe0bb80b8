// What the binary-operator tests share: global variables of every operand class, a set element
// class standing in for the set unit's own (whose passes are not this unit's), and row tables
// whose trees are checked by their outline and the numbers of the messages they gave.
#pragma once

#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/nadd.h"
#include "infra/basicutils.h"
#include "nodes/nset.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::nodetest {

/// A set element whose passes only check its bounds: its type is the element's.
class tstandinsetelementnode : public tsetelementnode {
  public:
    tnode* type_check() override {
        run_type_check(left);
        run_type_check(right);
        if (!codegen_error) resultdef = left->resultdef;
        return nullptr;
    }
    tnode* first_pass() override {
        run_first_pass(left);
        run_first_pass(right);
        expectloc = LOC_REGISTER;
        return nullptr;
    }
};

/// One tree: how it is made, the outline it ends in and the messages (by number, all at the
/// row's line) it gives.
struct trow {
    const char* what;
    std::function<void()> setup;
    std::function<tnode*()> tree;
    const char* expected;
    std::vector<int32_t> messages;
};

class BinaryOperatorFixture : public NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        setelementnode_class = &node_class_of<tstandinsetelementnode>;
        plongint = named("PLongInt", new tpointerdef(predef_longint));
        declare_common_types();
        method_pointer = named("TMethod", new tprocvardef(1));
        method_pointer->procoptions.include(po_methodpointer);
        auto* dyn = new tarraydef(0, -1, predef_longint);
        dyn->set_element_def(predef_longint);
        dyn->arrayoptions.include(ado_IsDynamicArray);
        dynarray = named("TDynLongInts", dyn);
        chars0_9 = new tarraydef(0, 9, predef_longint);
        chars0_9->set_element_def(predef_char);
        named("TChars0_9", chars0_9);
        short10 = named("TString10", tstringdef::create_short(10));
        unittest::clear_shown();
    }

    /// A load of a new global variable of type `def` (globals give no "not set" warnings).
    tnode* var(tdef* def) { return load(global_var("V" + std::to_string(++var_count_), def)); }
    /// A load of the global variable `name` of type `def`, declared at its first use: rows
    /// where the order of operands matters name them.
    tnode* named_var(const std::string& name, tdef* def) {
        auto* sym = dynamic_cast<tstaticvarsym*>(unit->find(upper_string(name)));
        return load(sym ? sym : global_var(name, def));
    }
    static tnode* op(tnodetype kind, tnode* l, tnode* r) { return taddnode::create(kind, l, r); }

    /// Runs each row: `pass` takes the tree and answers its outline. Variables are numbered in
    /// row order; the rows name them all "V".
    void run_rows(std::initializer_list<trow> rows, std::initializer_list<int32_t> candidates,
                  const std::function<std::string(tnode*&)>& pass) {
        int32_t line = 100;
        for (const trow& r : rows) {
            SCOPED_TRACE(r.what);
            const tsettings saved = current_settings;
            const tsystemtarget_saver target;
            unittest::clear_shown();
            if (r.setup) r.setup();
            at(++line);
            tnode* n = r.tree();
            static const std::regex numbered(R"(symbol = V\d+)");
            const std::string got = std::regex_replace(pass(n), numbered, "symbol = V");
            delete n;
            expect_outline("\n" + got, r.expected);
            std::vector<int32_t> numbers;
            for (const shown_message& m : shown_numbers(candidates)) {
                numbers.push_back(m.nr);
                EXPECT_EQ(m.line, line) << m.nr;
            }
            EXPECT_EQ(numbers, r.messages);
            current_settings = saved;
            codegen_error = false;
        }
    }
    /// The outline after the type check alone.
    static std::string typed(tnode*& n) {
        codegen_error = false;
        run_type_check(n);
        return outline(n);
    }
    /// The outline after the type check and the first pass.
    std::string passed(tnode*& n) {
        check(n);
        return outline(n);
    }

    /// Restores the target's system and byte order.
    struct tsystemtarget_saver {
        tsystem system = target_info.system;
        tendian endian = target_info.endian;
        ~tsystemtarget_saver() {
            target_info.system = system;
            target_info.endian = endian;
        }
    };

    tdef* plongint = nullptr;
    tprocvardef* method_pointer = nullptr;
    tdef* dynarray = nullptr;
    tarraydef* chars0_9 = nullptr;
    tdef* short10 = nullptr;

  private:
    int var_count_ = 0;
};

} // namespace kqc::nodetest
