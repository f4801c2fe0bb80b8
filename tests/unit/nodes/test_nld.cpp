// Tests of loads (the type by symbol kind, self and vmt in methods, locals of an enclosing
// routine, registers or memory in the first pass), of assignments (the target's checks, the
// long-literal warning, the helper calls of managed and short-string targets, a value that did
// the work itself), of array constructors and their ranges, and of type and RTTI nodes.
#include "nodes/nld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/nodes/probe_node.h"

namespace kqc {
namespace {

using nodetest::at;
using nodetest::dump;
using nodetest::load;
using nodetest::message_line;
using nodetest::times_message_shown;

/// `text` holds every one of `parts`.
::testing::AssertionResult holds_all(const std::string& text,
                                     std::initializer_list<const char*> parts) {
    // The first part not found ends the check and is named together with the whole text. An empty
    // part is found at position 0, so a table row with nothing extra to look for can pass "".
    for (const char* part : parts)
        if (text.find(part) == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << part << "\" in\n" << text;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Loads

class Loads : public nodetest::NodeFixture {
  protected:
    /// The type `sym`'s load gets; the node is freed.
    tdef* type_of_load(tsym* sym, tnodeflags flags = {}) {
        // The flags go on before the type check because they can change the resulting type, as
        // nf_load_self_pointer does. codegen_error is cleared first, so that a caller reading it
        // afterwards sees the outcome of this load alone. Callers use the returned type after the
        // node is gone, so it must not belong to the node.
        tnode* n = load(sym);
        n->flags += flags;
        codegen_error = false;
        run_type_check(n);
        tdef* def = n->resultdef;
        delete n;
        return def;
    }
    /// `sym`'s load after both passes; owned by the caller.
    tnode* passed_load(tsym* sym) {
        // check may put another node in place of the one it is given, so what goes back to the
        // caller is the pointer as it stands after both passes.
        tnode* n = load(sym);
        check(n);
        return n;
    }
};

TEST_F(Loads, EachSymbolKindGivesItsType) {
    tstaticvarsym* g = global_var("G", predef_word);
    tlocalvarsym* l = local_var("L", predef_s64real);
    tprocdef* pd = routine_of("R", {predef_longint});
    auto* res = tconstsym::create_string("Hello", constresourcestring, "hi", 2);
    unit->insert(res);
    auto* label = new tlabelsym("L1");
    unit->insert(label);
    EXPECT_EQ(type_of_load(g), predef_word);
    EXPECT_EQ(g->refs, 1);
    EXPECT_EQ(type_of_load(l), predef_s64real);
    EXPECT_EQ(type_of_load(pd->procsym), pd);
    EXPECT_EQ(type_of_load(res), predef_ansistring);
    EXPECT_EQ(type_of_load(label), predef_void);
    // An identifier not found is reported where it was read: its load is in error, quietly.
    EXPECT_EQ(type_of_load(error_sym), error_def);
    // type_of_load cleared the flag just before its type check, so the error seen here comes from
    // loading error_sym and not from an earlier load.
    EXPECT_TRUE(codegen_error);

    // An ordinal constant or a type name has no business in a load node, so reaching one is an
    // internal error and not a message to the user. A type symbol is refused by each pass under
    // its own number, which is why first_pass is also called directly.
    auto* ord = tconstsym::create_ord("Ten", constord, 10, predef_longint);
    unit->insert(ord);
    auto* type = new ttypesym("TT", predef_longint);
    unit->insert(type);
    tnode* n = load(ord);
    unittest::expect_internal_error([n] { n->type_check(); }, 22799);
    delete n;
    n = load(type);
    unittest::expect_internal_error([n] { n->type_check(); }, 200104141);
    unittest::expect_internal_error([n] { n->first_pass(); }, 200104143);
    delete n;
}

TEST_F(Loads, SelfAndVmtInMethods) {
    auto* cls = new tobjectdef(odt_class, "TThing", nullptr);
    routine->_class = cls;
    tparavarsym* self = param("$self", cls, vs_value, {vo_is_self, vo_is_hidden_para});
    tparavarsym* vmt = param("$vmt", predef_void_pointer, vs_value, {vo_is_vmt, vo_is_hidden_para});
    EXPECT_EQ(type_of_load(self), cls);
    // The hidden parameter is declared as a plain untyped pointer. Its load takes the better type
    // from the routine's class: a class reference to TThing.
    tdef* vmt_type = type_of_load(vmt);
    ASSERT_EQ(vmt_type->typ, classrefdef);
    EXPECT_EQ(static_cast<tclassrefdef*>(vmt_type)->pointeddef, cls);
    // In these two kinds of method self is a class reference and no longer an instance. Assigning
    // the whole set drops the option of the previous round, so each option is shown to be enough
    // by itself.
    for (tprocoption option : {po_classmethod, po_staticmethod}) {
        routine->procoptions = {option};
        tdef* def = type_of_load(self);
        ASSERT_EQ(def->typ, classrefdef);
        EXPECT_EQ(static_cast<tclassrefdef*>(def)->pointeddef, cls);
    }
}

TEST_F(Loads, SelfOfAnObjectAsAPointer) {
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    routine->_class = obj;
    // Self of an object is a var parameter, so its load normally stands for the object itself.
    // With nf_load_self_pointer the same symbol gives the pointer to it, typed as a pointer to
    // TObj.
    tparavarsym* self = param("$self", obj, vs_var, {vo_is_self, vo_is_hidden_para});
    EXPECT_EQ(type_of_load(self), obj);
    tdef* def = type_of_load(self, {nf_load_self_pointer});
    ASSERT_EQ(def->typ, pointerdef);
    EXPECT_EQ(static_cast<tpointerdef*>(def)->pointeddef, obj);
}

TEST_F(Loads, ALocalOfTheEnclosingRoutineIsReachedThroughItsFrame) {
    tlocalvarsym* outer = local_var("Outer", predef_longint);
    // Both settings are made so that their loss can be seen: the load has to take away the
    // register of Outer and the inline option of the routine that owns it.
    outer->varregable = vr_intreg;
    routine->procoptions.include(po_inline);
    auto* nested = new tprocdef(3);
    nested->proctypeoption = potype_procedure;
    // From here the nested routine is the one being compiled, while Outer still belongs to
    // `routine`. That difference is what makes the load go through a parent frame.
    procinfo->procdef = nested;
    tnode* n = load(outer);
    check(n);
    EXPECT_FALSE(failed);
    auto* l = static_cast<tloadnode*>(n);
    // The assertion guards the casts that follow. The type check itself adds the frame expression,
    // and it names the routine that owns the variable, not the nested one that reads it.
    ASSERT_NE(l->left, nullptr);
    EXPECT_EQ(l->left->nodetype, loadparentfpn);
    EXPECT_EQ(static_cast<tloadparentfpnode*>(l->left)->parentpd, routine);
    EXPECT_FALSE(routine->procoptions.contains(po_inline));
    // A nested routine finds the variable through the frame of its owner, so the variable needs a
    // place in memory and cannot live in a register.
    EXPECT_EQ(outer->varregable, vr_none);
    delete n;

    // A load that already has a frame expression is damage.
    tnode* framed = load(outer);
    static_cast<tloadnode*>(framed)->left = tloadparentfpnode::create(routine);
    unittest::expect_internal_error([&] { framed->type_check(); }, 200309289);
    delete framed;
}

TEST_F(Loads, AStaticVariableOfAnotherLevelStaysInMemory) {
    auto* statics = new tstaticsymtable("U", 0);
    symtable_stack->push(statics);
    auto* s = new tstaticvarsym("S", vs_value, predef_longint, {});
    statics->insert(s);
    s->varregable = vr_intreg;
    // The type itself is of no interest here. The call is made for its side effect: the type check
    // alone, with no first pass, already withdraws the register.
    type_of_load(s);
    EXPECT_EQ(s->varregable, vr_none);
    // The table leaves the stack before it is freed, so that no later symbol lookup can walk into
    // freed memory.
    symtable_stack->pop(statics);
    TSymtable::free_table(statics);
}

TEST_F(Loads, LocalRoutinesCannotBeTakenAsValues) {
    tprocdef* pd = routine_of("R", {});
    pd->procoptions.include(po_kylixlocal);
    tnode* n = tloadnode::create_procvar(pd->procsym, pd, pd->procsym->owner);
    // The node was built before the position was set, so it gets the position by hand; the message
    // is expected where the node stands.
    at(4);
    n->fileinfo = current_filepos;
    check(n);
    EXPECT_EQ(message_line(msgid::type_e_canttakeaddressofa), 4);
    EXPECT_TRUE(failed);
    delete n;

    tprocdef* local = routine_of("Q", {});
    local->procoptions.include(po_local);
    auto* q = tloadnode::create(local->procsym, local->procsym->owner);
    // The first half of the test has shown the same message already. Without clearing it, the
    // count of one below would include that one too.
    unittest::clear_shown();
    codegen_error = false;
    // set_procdef reports the local routine at once, without waiting for a pass, and still takes
    // it as the type of the load, so the node stays usable after the message.
    q->set_procdef(local);
    EXPECT_EQ(q->resultdef, local);
    EXPECT_EQ(times_message_shown(msgid::type_e_canttakeaddressofa), 1);
    delete q;
    auto* fp = tloadnode::create(local->procsym, local->procsym->owner);
    tnode* type = ttypenode::create(predef_longint);
    // Something other than a frame expression is refused as the parent frame. The load has not
    // taken the type node over at that point, so both are freed separately.
    unittest::expect_internal_error([fp, type] { fp->set_parent_frame(type); }, 200301042);
    delete fp;
    delete type;
}

TEST_F(Loads, TheFirstPassChoosesRegisterOrMemory) {
    // varregable tells which kind of register would suit a variable; this switch is what the
    // optimizer settings contribute. The table then pairs each kind with the location the first
    // pass should expect.
    current_settings.optimizer_switches.include(cs_opt_regvar);
    struct Case {
        const char* what;
        tabstractvarsym* var;
        tvarregable regable;
        TCGLoc loc;
        int32_t registers_int;
    };
    // The last two rows need one integer register, to hold the address through which the variable
    // is reached. V stays a memory reference although it is marked vr_intreg, because what it
    // refers to lies elsewhere. A const parameter differs from ordinary memory in being a
    // reference that may not be written.
    const Case cases[] = {
        {"integer register", local_var("I", predef_longint), vr_intreg, LOC_CREGISTER, 0},
        {"address-only register", local_var("A", predef_longint), vr_addr, LOC_CREGISTER, 0},
        {"FPU register", local_var("D", predef_s64real), vr_fpureg, LOC_CFPUREGISTER, 0},
        {"memory", local_var("M", predef_longint), vr_none, LOC_REFERENCE, 0},
        {"const parameter", param("C", predef_longint, vs_const), vr_none, LOC_CREFERENCE, 0},
        {"var parameter", param("V", predef_longint, vs_var), vr_intreg, LOC_REFERENCE, 1},
        {"DLL variable", global_var("E", predef_longint, {vo_is_dll_var}), vr_none, LOC_REFERENCE,
         1},
    };
    for (const Case& c : cases) {
        // The kind is set after the symbol was created and before the passes run, since the first
        // pass reads it to choose the location.
        c.var->varregable = c.regable;
        tnode* n = passed_load(c.var);
        EXPECT_EQ(n->expectloc, c.loc) << c.what;
        EXPECT_EQ(n->registers_int, c.registers_int) << c.what;
        delete n;
    }
}

TEST_F(Loads, TheFirstPassCountsUsesAndNotifies) {
    tlocalvarsym* v = local_var("V", predef_longint);
    std::vector<Tnotification_flag> seen;
    // The handler keeps a reference to `seen`, so the vector has to live as long as the loads of
    // this variable are being checked.
    v->add_notification({vn_onread, vn_onwrite},
                        [&seen](Tnotification_flag flag, tsym*) { seen.push_back(flag); });
    // A use counts with the weight of the place it stands in, so a single load at weight 8 raises
    // the count from 0 to 8, not to 1.
    code_generator->execution_weight = 8;
    delete passed_load(v);
    EXPECT_EQ(v->refs, 8);
    tnode* written = load(v);
    // The mark has to be set before the passes: it turns the notification from a read into a
    // write. Two loads therefore give two notifications, vn_onread for the first and vn_onwrite
    // for the second.
    written->mark_written();
    check(written);
    delete written;
    EXPECT_EQ(seen, (std::vector<Tnotification_flag>{vn_onread, vn_onwrite}));
}

TEST_F(Loads, ThreadVariablesCallAndPicCodeNeedsTheGot) {
    tstaticvarsym* t = global_var("T", predef_longint, {vo_is_thread_var});
    tnode* n = passed_load(t);
    EXPECT_EQ(n->registers_int, 1);
    // The address of a thread variable is obtained by a call, so the routine has to be known as
    // one that calls. The GOT stays out of it as long as position-independent code is off.
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));
    EXPECT_FALSE(procinfo->flags.contains(pi_needs_got));
    delete n;
    current_settings.module_switches.include(cs_create_pic);
    // The local variable must be tried before the global one. The flags gather in procinfo and are
    // not reset between loads, so once G has set pi_needs_got the check for L could no longer tell
    // anything.
    delete passed_load(local_var("L", predef_longint));
    EXPECT_FALSE(procinfo->flags.contains(pi_needs_got));
    delete passed_load(global_var("G", predef_longint));
    EXPECT_TRUE(procinfo->flags.contains(pi_needs_got));
}

TEST_F(Loads, AddressParameters) {
    struct Case {
        const char* what;
        tnode* node;
        bool by_address;
    };
    tparavarsym* v = param("V", predef_longint, vs_var);
    // Once a var parameter has a local copy, its load means the copy, so it no longer counts as
    // reached by address.
    tparavarsym* copied = param("Copied", predef_longint, vs_var, {vo_has_local_copy});
    tnode* self_pointer = load(v);
    self_pointer->flags.include(nf_load_self_pointer);
    const Case cases[] = {
        {"var parameter", load(v), true},
        {"value parameter", load(param("P", predef_longint)), false},
        {"with a local copy", load(copied), false},
        {"loaded as self pointer", self_pointer, false},
        {"local", load(local_var("L", predef_longint)), false},
        {"no load", nodetest::int_const(1), false},
    };
    // The nodes go in as they were built, with neither pass run, so the answer has to come from
    // the symbol and the node's flags. A node that is no load at all gives false.
    for (const Case& c : cases) {
        EXPECT_EQ(is_addr_param_load(c.node), c.by_address) << c.what;
        delete c.node;
    }
}

// ---------------------------------------------------------------------------------------------
// Assignments

class Assignments : public nodetest::NodeFixture {
  protected:
    /// Both passes over `target := value`; the dump. The node is kept in `result`.
    std::string assigned(tnode* target, tnode* value) {
        // The tree of the previous call is freed here, so pointers into an earlier `result` are
        // dead after the next call. check may replace the assignment, for example by a helper
        // call, and `result` then holds the replacement.
        delete result;
        result = nodetest::assign(target, value);
        return check(result);
    }
    void TearDown() override {
        // The tree refers to symbols and types of the fixture, so it is freed before the base
        // class takes those down.
        delete result;
        result = nullptr;
        nodetest::NodeFixture::TearDown();
    }

    tnode* result = nullptr;
};

TEST_F(Assignments, TheValueIsConvertedAndBothSidesMarked) {
    tlocalvarsym* l = local_var("L", predef_longint);
    tlocalvarsym* b = local_var("B", predef_byte);
    // The position is set before the loads are built, so they carry it and the warning about B can
    // be found there.
    at(6);
    const std::string text = assigned(load(l), load(b));
    EXPECT_FALSE(failed) << text;
    EXPECT_TRUE(holds_all(text, {"(assignn", "(typeconvn", "symbol = B", "symbol = L"}));
    // B is read without ever having been given a value and is warned about. L is the target, and
    // writing to it is no use of an unset value, so it stays quiet.
    EXPECT_EQ(message_line(msgid::sym_w_localvariabledoesnot, {"B"}), 6);
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"L"}), 0);
    EXPECT_EQ(l->varstate, vs_written);
    EXPECT_EQ(result->expectloc, LOC_VOID);
}

TEST_F(Assignments, ANarrowerTargetHints) {
    tlocalvarsym* b = local_var("B", predef_byte);
    // A parameter arrives with a value, so in contrast to a local variable it brings no warning
    // about being unset. The LongInt may not fit into the Byte, which earns a hint and no error.
    tparavarsym* l = param("L", predef_longint);
    at(3);
    assigned(load(b), load(l));
    EXPECT_EQ(message_line(msgid::type_h_typesizemismatchpossible), 3);
}

TEST_F(Assignments, AnIndexedTargetIsMadeUniqueFirst) {
    tlocalvarsym* s = local_var("S", predef_ansistring);
    tparavarsym* c = param("C", predef_char);
    auto* element = tvecnode::create(load(s), nodetest::int_const(1));
    const std::string text = assigned(element, load(c));
    // The index node's first pass makes the string unique before the element is addressed.
    EXPECT_TRUE(holds_all(text, {"(vecn", "zvk_ansistr_unique"})) << text;
}

TEST_F(Assignments, TargetsThatCannotBeAssigned) {
    struct Case {
        const char* what;
        tnode* target;
        int32_t nr;
        std::vector<std::string> args;
    };
    // The range 0 to -1 without ado_IsDynamicArray makes this an open array. The dynamic array in
    // the test of nil below has the same range and differs by that option.
    auto* open_array = new tarraydef(0, -1, predef_longint);
    open_array->set_element_def(predef_longint);
    tparavarsym* v = param("V", predef_longint);
    // Where arguments are listed, they are the operator, the type of the target and the type of
    // the value, in that order. The message numbers differ because a const parameter, a target of
    // unsuitable type and something that is no variable are refused by separate checks.
    const Case cases[] = {
        {"const parameter", load(param("C", predef_longint, vs_const)), 4032, {}},
        {"untyped parameter",
         load(param("U", predef_formal, vs_var)),
         4051,
         {":=", predef_formal->type_name(), predef_longint->type_name()}},
        {"open array",
         load(param("O", open_array, vs_var)),
         4051,
         {":=", open_array->type_name(), predef_longint->type_name()}},
        {"constant", nodetest::int_const(3), 4004, {}},
    };
    for (const Case& c : cases) {
        unittest::clear_shown();
        at(8);
        // The targets were all built with the table, before at(8) was called, so their position
        // has to be set here for the message to be found.
        c.target->fileinfo = current_filepos;
        const std::string text = assigned(c.target, load(v));
        EXPECT_TRUE(failed) << c.what;
        EXPECT_EQ(message_line(c.nr, c.args), 8) << c.what << "\n" << text;
    }
}

TEST_F(Assignments, NilToADynamicArrayClearsIt) {
    auto* dyn = new tarraydef(0, -1, predef_longint);
    dyn->arrayoptions.include(ado_IsDynamicArray);
    dyn->set_element_def(predef_longint);
    tlocalvarsym* a = local_var("A", dyn);
    const std::string text = assigned(load(a), tnilnode::create());
    EXPECT_FALSE(failed) << text;
    // The call takes the place of the whole assignment. The variable turns up as a converted
    // argument, next to the address of the RTTI that describes the array to the helper.
    EXPECT_EQ(result->nodetype, calln) << text;
    EXPECT_TRUE(holds_all(
        text, {"proc = $zvk_dynarray_clear", "(typeconvn", "symbol = A", "(addrn", "(rttin"}));
    EXPECT_EQ(text.find("(assignn"), std::string::npos) << text;
}

TEST_F(Assignments, ManagedTargetsBecomeHelperCalls) {
    auto* intf = new tobjectdef(odt_interfacecom, "IThing", nullptr);
    // The interface needs a GUID for this case: the helper assigns by interface identifier and
    // receives it as a constant, seen as guidconstn in the dump.
    intf->iidguid = std::make_unique<tguid>();
    intf->iidguid->D1 = 0x12345678;
    struct Case {
        const char* what;
        tdef* def;
        const char* helper; ///< nil: the assignment stays
        const char* extra;
    };
    const Case cases[] = {
        {"COM interface", intf, "proc = $zvk_intf_assign_by_iid", "(guidconstn"},
        {"variant", predef_variant, "proc = $zvk_variant_copy", "(addrn"},
        {"widestring", predef_widestring, nullptr, ""},
        {"ansistring", predef_ansistring, nullptr, ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        // The symbols of all rounds go into the same routine, so they are numbered, T1 and V1 for
        // the first row, to keep their names apart.
        const std::string n = std::to_string(++number);
        tlocalvarsym* target = local_var("T" + n, c.def);
        tparavarsym* value = param("V" + n, c.def);
        const std::string text = assigned(load(target), load(value));
        EXPECT_FALSE(failed) << c.what << "\n" << text;
        if (c.helper) {
            EXPECT_EQ(result->nodetype, calln) << c.what;
            EXPECT_TRUE(holds_all(text, {c.helper, c.extra})) << c.what;
        } else {
            EXPECT_EQ(result->nodetype, assignn) << c.what << "\n" << text;
        }
    }
    // A widestring on a target with Windows-like widestrings is assigned by its helper.
    target_info.flags.include(tf_winlikewidestring);
    const std::string text =
        assigned(load(local_var("W", predef_widestring)), load(param("WV", predef_widestring)));
    // The flag is taken off as soon as the assignment is done and before anything is checked, so
    // that it does not stay set for code that runs later.
    target_info.flags.exclude(tf_winlikewidestring);
    EXPECT_TRUE(holds_all(text, {"proc = $zvk_widestr_assign"}));
}

TEST_F(Assignments, ALongLiteralForAShortStringWarns) {
    const std::string long_text(300, 'x');
    tlocalvarsym* s10 = local_var("S10", tstringdef::create_short(10));
    at(2);
    // 300 characters go into a string declared for ten. The excess is worth a warning but does not
    // fail the assignment, whereas the five characters of "short" fit and bring none.
    assigned(load(s10), nodetest::string_const(long_text));
    EXPECT_EQ(message_line(msgid::type_w_stringliteralhasmore), 2);
    EXPECT_FALSE(failed);
    unittest::clear_shown();
    assigned(load(s10), nodetest::string_const("short"));
    EXPECT_EQ(times_message_shown(msgid::type_w_stringliteralhasmore), 0);
    // An open string takes whatever its argument can hold.
    tparavarsym* open = param("O", predef_openshortstring, vs_var);
    assigned(load(open), nodetest::string_const(long_text));
    EXPECT_EQ(times_message_shown(msgid::type_w_stringliteralhasmore), 0);
}

TEST_F(Assignments, StringsIntoShortStringsGoThroughTheirHelper) {
    struct Case {
        const char* what;
        tdef* value;
        const char* helper;
    };
    const Case cases[] = {
        {"ansistring", predef_ansistring, "proc = $zvk_ansistr_to_shortstr"},
        {"widestring", predef_widestring, "proc = $zvk_widestr_to_shortstr"},
        {"shortstring", predef_shortstring, "proc = $zvk_shortstr_to_shortstr"},
    };
    tlocalvarsym* s = local_var("S", predef_shortstring);
    int number = 0;
    for (const Case& c : cases) {
        tparavarsym* v = param("V" + std::to_string(++number), c.value);
        const std::string text = assigned(load(s), load(v));
        EXPECT_FALSE(failed) << c.what << "\n" << text;
        // The cast to tcallnode below is valid for a call node alone, so the test has to stop here
        // if the assignment was kept.
        ASSERT_EQ(result->nodetype, calln) << c.what << "\n" << text;
        // The first argument is High of the target, a constant for a declared length.
        EXPECT_TRUE(holds_all(text, {c.helper, "value = 255"})) << c.what;
        // The target receives the result.
        tnode* destination = static_cast<tcallnode*>(result)->result_node;
        ASSERT_NE(destination, nullptr) << c.what;
        EXPECT_EQ(static_cast<tloadnode*>(destination)->symbol, s) << c.what;
    }
    // An empty constant and a character are copied by the assignment itself.
    EXPECT_EQ(assigned(load(s), nodetest::string_const("")).find("(calln"), std::string::npos);
    EXPECT_EQ(result->nodetype, assignn);
    assigned(load(s), load(param("Ch", predef_char)));
    EXPECT_EQ(result->nodetype, assignn);
}

TEST_F(Assignments, StringConstantsIntoADeclaredLengthAreCopiedByTheHelper) {
    // A plain constant is typed as an array of Char: it must still reach the helper.
    tlocalvarsym* s5 = local_var("S5", tstringdef::create_short(5));
    // The first value fills the string exactly and the second leaves room. The helper is told the
    // declared length, not that of the literal, so 5 is expected for "ab" as well, although it has
    // two characters.
    for (const char* value : {"hello", "ab"}) {
        const std::string text = assigned(load(s5), nodetest::string_const(value));
        EXPECT_FALSE(failed) << value << "\n" << text;
        ASSERT_EQ(result->nodetype, calln) << value << "\n" << text;
        EXPECT_TRUE(holds_all(text, {"proc = $zvk_shortstr_to_shortstr", "value = 5"})) << value;
    }
    // A character constant stays an assignment that the code generator stores itself.
    assigned(load(s5), nodetest::int_const('a', predef_char));
    EXPECT_FALSE(failed);
    ASSERT_EQ(result->nodetype, assignn);
    EXPECT_TRUE(is_char_type(static_cast<tassignmentnode*>(result)->right->resultdef));
}

TEST_F(Assignments, ManagedTargetsMakeTheRoutineCall) {
    // The record is managed because of its AnsiString field. Copying it involves calls for that
    // field, and the routine must be known to make them even though none is written in the source.
    auto* rec = new trecorddef(new trecordsymtable(0));
    rec->member_table->add_field(new tfieldvarsym("S", vs_value, predef_ansistring, {}));
    assigned(load(local_var("R", rec)), load(param("P", rec)));
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));
}

TEST_F(Assignments, AConcatenationThatWroteTheTargetReplacesTheAssignment) {
    tlocalvarsym* l = local_var("L", predef_longint);
    l->varstate = vs_written;
    // The probe stands in for an operand and lets the test act in the middle of a pass. Returning
    // nullptr from a handler means that the node stays and is not replaced.
    auto* operand = nodetest::tprobenode::create();
    operand->on_type_check = [](nodetest::tprobenode* p) -> tnode* {
        p->resultdef = predef_longint;
        return nullptr;
    };
    tnode* sum = taddnode::create(addn, operand, nodetest::int_const(1));
    auto* a = nodetest::assign(load(l), sum);
    const tassignmentnode* seen = nullptr;
    // The assignment has to be built before this handler, which captures its address. The probe
    // lies below the sum, so it runs while the first pass of the assignment is still working on
    // its right side.
    operand->on_first_pass = [&seen, a](nodetest::tprobenode* p) -> tnode* {
        // The concatenation's operands learn which assignment it serves, and take it over.
        seen = current_assignment_node;
        a->flags.include(nf_assign_done_in_right);
        p->expectloc = LOC_REGISTER;
        return nullptr;
    };
    result = a;
    check(result);
    // The assignment is no longer part of `result`, so `a` serves here as an address to compare
    // and must not be read through. What remains is the very node of the sum.
    EXPECT_EQ(seen, a);
    EXPECT_EQ(result, sum);
    EXPECT_EQ(current_assignment_node, nullptr);

    // Any other value is told of no assignment.
    auto* other = nodetest::tprobenode::create();
    // The handler is copied while `operand` is still alive. It belongs to the tree in `result`,
    // which the next call of assigned deletes.
    other->on_type_check = operand->on_type_check;
    // Starting from a value that is not null gives the check below its meaning: finding nullptr
    // proves that the handler ran and saw no current assignment.
    seen = a;
    other->on_first_pass = [&seen](nodetest::tprobenode* p) -> tnode* {
        seen = current_assignment_node;
        p->expectloc = LOC_REGISTER;
        return nullptr;
    };
    assigned(load(l), other);
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(result->nodetype, assignn);
}

// ---------------------------------------------------------------------------------------------
// Array constructors

class ArrayConstructors : public nodetest::NodeFixture {
  protected:
    void SetUp() override {
        nodetest::NodeFixture::SetUp();
        // This is a global switch, not part of the fixture's state. It is set after the base class
        // has set up, and TearDown clears it again before the base class finishes.
        allow_array_constructor = true;
    }
    void TearDown() override {
        allow_array_constructor = false;
        nodetest::NodeFixture::TearDown();
    }
    /// A constructor of `elements` in order.
    static tarrayconstructornode* constructor(std::initializer_list<tnode*> elements) {
        return nodetest::array_constructor(elements);
    }
    /// The array type the type check gives `n`.
    tarraydef* array_type(tnode* n) {
        // Clearing the flag first makes the check after it speak for this constructor alone. The
        // type is then cast to an array, which the expectation on typ confirms.
        codegen_error = false;
        run_type_check(n);
        EXPECT_FALSE(codegen_error);
        EXPECT_EQ(n->resultdef->typ, arraydef);
        return static_cast<tarraydef*>(n->resultdef);
    }
};

TEST_F(ArrayConstructors, TheElementTypeWidensToTheLargerInteger) {
    // The first element alone would give Byte, but the LongInt after it widens the type. Two
    // elements number from 0, so the high bound is 1.
    tnode* n = constructor({nodetest::int_const(1, predef_byte), nodetest::int_const(100000)});
    tarraydef* def = array_type(n);
    EXPECT_EQ(def->elementdef, predef_longint);
    EXPECT_EQ(def->lowrange, 0);
    EXPECT_EQ(def->highrange, 1);
    EXPECT_TRUE(def->arrayoptions.contains(ado_IsConstructor));
    EXPECT_FALSE(def->arrayoptions.contains(ado_IsVariant));
    delete n;
    // A narrower later element keeps the first type.
    n = constructor({nodetest::int_const(1), nodetest::int_const(2, predef_byte),
                     nodetest::int_const(3, predef_word)});
    EXPECT_EQ(array_type(n)->elementdef, predef_longint);
    EXPECT_EQ(array_type(n)->highrange, 2);
    delete n;
}

TEST_F(ArrayConstructors, MixedElementsWhereNoVariantIsAllowed) {
    // Every use needs a fresh tree, because the type check writes its result into the nodes and
    // the test deletes them after each look.
    auto mixed = [] {
        return constructor({nodetest::int_const(1), nodetest::int_const('a', predef_char)});
    };
    tnode* n = mixed();
    // With this flag a number beside a character makes an ado_IsVariant array whose element type
    // is void. Without it, as in the next step, the type of the first element, LongInt, is used
    // for the array.
    n->flags.include(nf_novariaallowed);
    tarraydef* def = array_type(n);
    EXPECT_TRUE(def->arrayoptions.contains(ado_IsVariant));
    EXPECT_EQ(def->elementdef, predef_void);
    delete n;
    n = mixed();
    EXPECT_EQ(array_type(n)->elementdef, predef_longint);
    delete n;
    n = constructor({});
    def = array_type(n);
    EXPECT_EQ(def->elementdef, predef_void);
    // The high bound is the number of elements less one, so an empty constructor ends at -1, and
    // with no element to take a type from it gets void.
    EXPECT_EQ(def->highrange, -1);
    delete n;
}

TEST_F(ArrayConstructors, TheFirstPassAndTheElementType) {
    tnode* n = constructor({nodetest::int_const(1), nodetest::int_const(2)});
    std::string text = check(n);
    EXPECT_FALSE(failed) << text;
    EXPECT_EQ(n->expectloc, LOC_CREFERENCE);
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));
    // The element type is changed after both passes have run, so the function has to bring the
    // array type and the elements that already have a type into line with each other.
    arrayconstructor_set_element_type(static_cast<tarrayconstructornode*>(n), predef_int64);
    EXPECT_EQ(static_cast<tarraydef*>(n->resultdef)->elementdef, predef_int64);
    // Each element is converted; constants fold to constants of the element type.
    text = dump(n);
    EXPECT_EQ(text.find("\"LongInt\""), std::string::npos) << text;
    EXPECT_TRUE(holds_all(text, {"(ordconstn, resultdef = \"Int64\""})) << text;
    delete n;

    // The first constructor left pi_do_call set. The flags are emptied so that their state
    // afterwards shows what a constructor with nf_forcevaria does by itself: it asks for no call.
    procinfo->flags = {};
    n = constructor({nodetest::int_const(1)});
    n->flags.include(nf_forcevaria);
    check(n);
    EXPECT_FALSE(procinfo->flags.contains(pi_do_call));
    delete n;
}

TEST_F(ArrayConstructors, RangesTakeTheirLowBoundsType) {
    tlocalvarsym* h = local_var("H", predef_longint);
    // Unlike separate elements, the two bounds are not widened to a common type: Byte and LongInt
    // give Byte. The high bound is read as a value, so H, which was never set, is warned about.
    tnode* n = tarrayconstructorrangenode::create(nodetest::int_const(1, predef_byte), load(h));
    check(n);
    EXPECT_EQ(n->resultdef, predef_byte);
    EXPECT_EQ(n->expectloc, LOC_CREFERENCE);
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"H"}), 1);
    delete n;
}

// ---------------------------------------------------------------------------------------------
// Type and RTTI nodes

class TypeNodes : public nodetest::NodeFixture {};

TEST_F(TypeNodes, ATypeWhereAValueIsWantedIsReportedWithoutMarkingTheTree) {
    tnode* n = ttypenode::create(predef_longint);
    at(5);
    n->fileinfo = current_filepos;
    check(n);
    // The message is shown, yet the node keeps its type and is not put in error, so whatever
    // contains it can still be checked.
    EXPECT_FALSE(failed);
    EXPECT_EQ(message_line(msgid::parser_e_typeidentifiernotallowed), 5);
    EXPECT_EQ(n->resultdef, predef_longint);
    delete n;
    unittest::clear_shown();
    auto* allowed = ttypenode::create(predef_longint);
    allowed->allowed = true;
    // `allowed` is a member of ttypenode, so it is set through a pointer of that type, while the
    // passes work on the general node pointer.
    n = allowed;
    check(n);
    EXPECT_TRUE(unittest::shown.empty());
    delete n;
    // A type that is itself in error is treated more severely than a misplaced one: the node
    // fails, and the message is about the expression.
    n = ttypenode::create(error_def);
    check(n);
    EXPECT_TRUE(failed);
    EXPECT_EQ(times_message_shown(msgid::parser_e_illegalexpression), 1);
    delete n;
}

TEST_F(TypeNodes, RttiIsAnAddressComparedByTypeAndKind) {
    tnode* n = trttinode::create(predef_ansistring, initrtti);
    check(n);
    EXPECT_EQ(n->resultdef, predef_void_pointer);
    EXPECT_EQ(n->expectloc, LOC_CREFERENCE);
    // Neither of these two goes through a pass, while `n` has gone through both. The comparison
    // thus rests on the type and the RTTI kind given at creation, and a different kind for the
    // same type is enough to make two nodes unequal.
    tnode* same = trttinode::create(predef_ansistring, initrtti);
    tnode* full = trttinode::create(predef_ansistring, fullrtti);
    EXPECT_TRUE(nodes_equal(n, same));
    EXPECT_FALSE(nodes_equal(n, full));
    delete n;
    delete same;
    delete full;
}

} // namespace
} // namespace kqc
