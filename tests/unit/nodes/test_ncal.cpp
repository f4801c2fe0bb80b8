// Tests of call and parameter nodes and of the call type check: parameter chains, default
// values, the argument counts of procedure-variable calls, routine values and dropped inherited
// calls, calls of built-in routines, recursion, variable arguments, abstract classes
// constructed, copies and comparisons, the result node, the method-pointer code, the checks of
// typed and temp helper calls, and calls stored in unit files and read back.
#include "nodes/ncal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codegen/procinfo.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "tests/unit/nodes/call_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using namespace calltest;
using unittest::bytes;

// Collects the pieces that several tests share: a procedure type, a method call whose object is
// itself a call, and a round trip through the stored form of a node tree.
class Calls : public CallFixture {
  protected:
    /// A procedure type of the unit taking `params`.
    tprocvardef* procedure_type(const std::vector<para>& params) {
        tprocvardef* pv = nullptr;
        declare_in(unit, [&] {
            pv = new tprocvardef(1);
            // Raised before use, so the parameters are numbered from 1 and called p1, p2 and so
            // on.
            uint16_t nr = 0;
            for (const para& p : params) {
                ++nr;
                auto* sym = new tparavarsym("p" + std::to_string(nr), nr, p.spez, p.def, {});
                sym->defaultconstsym = p.default_value;
                pv->parast->insert(sym);
            }
            // The parameter list is derived from the symbols in parast, so it is rebuilt after the
            // last insert; done earlier, it would lack the later parameters.
            pv->rebuild_para_list();
        });
        return pv;
    }

    /// A method call on the result of a function: its object is evaluated once into a temp.
    tcallnode* call_on_function_result() {
        // Naming the object twice in the generated code would call Make twice. The check therefore
        // adds init code that stores the object in a temp and done code that releases it, and the
        // tests on copying, taking and storing a call need both.
        tobjectdef* cls = class_type("TThing");
        tprocdef* go = method(cls, "Go", potype_procedure, {{predef_longint}});
        tprocdef* make = unit_routine("Make", {}, cls);
        return tcallnode::create(tcallparanode::create(load(local_var("N", predef_longint)), nullptr),
                                 go->procsym, cls->member_table, call(make->procsym, {}), {});
    }

    /// `root` written into a node-tree entry and read back in the same run.
    static std::unique_ptr<tnode> stored_and_loaded(tnode* root) {
        // References to symbols and definitions are prepared here for writing, and resolve_deref
        // turns them back into pointers after loading. Without the second step the loaded tree
        // could not be compared or followed.
        root->build_deref();
        const bytes image =
            unittest::kqu_image([&](Tcompilerkqufile& f) { node_tree_write(f, root); });
        Tcompilerkqufile f("memory.kqu");
        EXPECT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        std::unique_ptr<tnode> loaded(node_tree_load(f));
        if (loaded) loaded->resolve_deref();
        return loaded;
    }
};

// Arguments are given in source order, but each is put in front of the one before, so a walk from
// the head meets them last to first. Code that needs source order has to reverse the chain.
TEST_F(Calls, ParameterChainsRunBackwards) {
    tnode* a = load(local_var("A", predef_longint));
    tnode* b = load(local_var("B", predef_longint));
    tnode* c = load(local_var("C", predef_longint));
    tcallnode* n = call(routine_sym, {a, b, c});
    // The head is the last argument written.
    ASSERT_EQ(n->params()->left, c);
    EXPECT_EQ(n->params()->next()->left, b);
    tcallparanode* reversed = reverse_parameters(n->params());
    EXPECT_EQ(reversed->left, a);
    EXPECT_EQ(reversed->next()->left, b);
    EXPECT_EQ(reversed->next()->next()->left, c);
    EXPECT_EQ(reversed->next()->next()->next(), nullptr);
    // The call still points to C's node, which is now the tail. It has to get the new head, or A
    // and B would no longer be reached from the call and freed with it.
    n->left = reversed;
    delete n;
}

// The check adds self to the chain, so a method call with two written arguments holds more nodes
// than two. Counting must skip the ones the user did not write.
TEST_F(Calls, HiddenArgumentsAreNotCounted) {
    tobjectdef* cls = class_type("TThing");
    tprocdef* m = method(cls, "Two", potype_procedure, {{predef_longint}, {predef_longint}});
    tnode* c = tcallnode::create(nullptr, m->procsym, cls->member_table,
                                 load(local_var("T", cls)), {});
    auto* call = static_cast<tcallnode*>(c);
    // Built by hand in the chain's order: 2 is the last argument and stands at the head, with 1
    // behind it.
    call->left = tcallparanode::create(int_const(2), tcallparanode::create(int_const(1), nullptr));
    check(c);
    ASSERT_FALSE(failed) << dump(c);
    // Proves that a hidden argument is present; the count of 2 would mean little otherwise.
    EXPECT_NE(hidden_argument(call, vo_is_self), nullptr);
    EXPECT_EQ(count_visible_parameters(call), 2);
    delete c;
}

TEST_F(Calls, MissingArgumentsGetTheirDefaultValues) {
    // The second parameter defaults to the constant Five. The call gives only the first, so the
    // check has to add a parameter node for the second, which lands at the head of the chain.
    tprocdef* p = unit_routine(
        "P", {{predef_longint}, {predef_longint, vs_value, {}, int_constant("Five", 5)}});
    tnode* c = call(p->procsym, {int_const(1)});
    check(c);
    EXPECT_FALSE(failed);
    // The head is the parameter b, with the constant 5.
    expect_outline(outline(c), R"((calln, resultdef = "untyped"
   proc = P(LongInt, LongInt="5")
   left =
   (callparan, resultdef = "LongInt"
      (ordconstn, resultdef = "LongInt"
         value = 5
      )
   )
   (callparan, resultdef = "LongInt"
      (ordconstn, resultdef = "LongInt"
         value = 1
      )
   )
)
)");
    delete c;
}

// Too many arguments are reported at the first one that has no parameter, too few at the call
// itself. Since a procedure variable has no routine name, the message carries a fixed text
// instead.
TEST_F(Calls, ProcedureVariableCallsCheckTheirArgumentCount) {
    tprocvardef* one = procedure_type({{predef_longint}});
    tprocvardef* defaulted =
        procedure_type({{predef_longint}, {predef_longint, vs_value, {}, int_constant("D", 3)}});
    struct Case {
        const char* what;
        tprocvardef* type;
        int arguments;
        int32_t error_line; ///< where 3026 stands; 0: no error
    };
    const Case cases[] = {
        {"one for one", one, 1, 0},
        {"two for one: at the surplus argument", one, 2, 12},
        {"none for one", one, 0, 9},
        {"the missing one has a default", defaulted, 1, 0},
        {"three for two", defaulted, 3, 13},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        tnode* args = nullptr;
        for (int i = 1; i <= c.arguments; ++i) {
            at(10 + i);
            // The new node goes in front, so the head ends up as the last argument written, as the
            // call expects.
            args = tcallparanode::create(int_const(i), args);
        }
        // Set after the arguments were made, so that the call gets a position different from
        // theirs.
        at(9);
        tnode* n = tcallnode::create_procvar(
            args, load(global_var("PV" + std::to_string(++number), c.type)));
        check(n);
        EXPECT_EQ(failed, c.error_line != 0);
        if (c.error_line) {
            EXPECT_EQ(
                message_line(msgid::parser_e_wrongnumberofparameters, {"<Procedure Variable>"}),
                c.error_line);
        }
        delete n;
    }
}

TEST_F(Calls, ARoutineNamedWithoutArgumentsIsItsValueInTpMode) {
    tprocdef* q = unit_routine("Q", {{predef_longint}});
    // The default mode has to come first, because the switch is only added in this loop and never
    // taken back.
    for (bool tp : {false, true}) {
        SCOPED_TRACE(tp ? "tp mode" : "default mode");
        if (tp) current_settings.mode_switches.include(m_tp_procvar);
        unittest::clear_shown();
        tnode* n = call(q->procsym, {});
        check(n);
        if (tp) {
            EXPECT_FALSE(failed);
            // The check has replaced the call by a load that names the routine, which is how a
            // routine stands for its value.
            ASSERT_EQ(n->nodetype, loadn);
            EXPECT_EQ(static_cast<tloadnode*>(n)->procdef, q);
        } else {
            EXPECT_EQ(n->nodetype, calln);
            // Outside that mode a name without arguments is a call with too few of them: one
            // error, and one hint that shows the declaration.
            EXPECT_EQ(times_message_shown(msgid::parser_e_wrongnumberofparameters, {"Q"}), 1);
            EXPECT_EQ(times_message_shown(msgid::sym_h_founddeclaration, {"Q(LongInt)"}), 1);
        }
        delete n;
    }
}

// The overloads take one and two LongInts, so neither fits a call without arguments. Normally that
// would be an error, but an inherited call written without a name is replaced by a nothing node
// here, and nothing at all is reported.
TEST_F(Calls, AnAnonymousInheritedCallWithoutMatchIsDroppedInDelphiMode) {
    tprocsym* d = proc_symbol("D");
    declare(d, {{predef_longint}}, nullptr, {po_overload});
    declare(d, {{predef_longint}, {predef_longint}}, nullptr, {po_overload});
    current_settings.mode_switches.include(m_delphi);
    tnode* n = tcallnode::create(nullptr, d, unit, nullptr, {cnf_inherited, cnf_anon_inherited});
    check(n);
    EXPECT_FALSE(failed);
    EXPECT_EQ(n->nodetype, nothingn);
    EXPECT_TRUE(unittest::shown.empty());
    delete n;
}

// Two kinds of built-in routine are compared. One with po_internconst becomes an intrinsic only
// where a constant is wanted or given; one with the calling convention pocall_internproc becomes
// one in any case. In both, extnumber is the number of the intrinsic.
TEST_F(Calls, ConstantCallsOfBuiltinRoutinesBecomeIntrinsics) {
    tprocdef* ord = unit_routine("Ord", {{predef_longint}}, predef_longint, {po_internconst});
    ord->extnumber = inl_ord;
    tprocdef* intern = unit_routine("Lo", {{predef_longint}}, predef_longint);
    intern->proccalloption = pocall_internproc;
    intern->extnumber = inl_low_word_of_longint;
    tsym* v = local_var("V", predef_longint);
    struct Case {
        const char* what;
        tprocdef* pd;
        tblock_type block;
        bool constant_argument;
        bool intrinsic;
        bool constant;
    };
    const Case cases[] = {
        {"constant argument", ord, bt_body, true, true, true},
        {"inside a constant declaration", ord, bt_const, false, true, true},
        {"variable argument: a call", ord, bt_body, false, false, false},
        {"an internal routine always", intern, bt_body, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check reads this global to tell a constant declaration from a routine body, so it is
        // set per case and put back to bt_body after the loop.
        block_type = c.block;
        tnode* n = call(c.pd->procsym, {c.constant_argument ? static_cast<tnode*>(int_const(7))
                                                            : load(v)});
        // Only the call's own check: the intrinsic's check would fold or rewrite it.
        if (tnode* replacement = n->type_check()) {
            // A replacement is returned and not put in the old node's place, so the old call is
            // deleted by the caller here.
            delete n;
            n = replacement;
        }
        ASSERT_EQ(n->nodetype, c.intrinsic ? inlinen : calln) << dump(n);
        if (c.intrinsic) {
            auto* in = static_cast<tinlinenode*>(n);
            EXPECT_EQ(in->inlinenumber, c.pd->extnumber);
            // The flag marks an intrinsic that came from the constant rule. The second row has it
            // even with a variable as argument, while the internal routine in the last row does
            // not.
            EXPECT_EQ(in->flags.contains(nf_inlineconst), c.constant);
            // The single argument's value itself, not a parameter node.
            EXPECT_EQ(in->left->nodetype, c.constant_argument ? ordconstn : loadn);
        }
        delete n;
    }
    block_type = bt_body;
}

// The number has to be checked at its full width before it is stored in the node's single byte.
// Otherwise a number that is too large would quietly turn into some other intrinsic.
TEST_F(Calls, ABuiltinRoutineOfAnUnknownNumberIsAnInternalErrorBeforeItBecomesAnIntrinsic) {
    tprocdef* intern = unit_routine("Lo", {{predef_longint}}, predef_longint);
    intern->proccalloption = pocall_internproc;
    tprocdef* folded = unit_routine("Odd", {{predef_longint}}, predef_boolean, {po_internconst});
    struct Case {
        tprocdef* pd;
        uint16_t number;
        int32_t error;
    };
    // 8 lies between the intrinsics' numbers; the node keeps one byte, so 261 would be Ord.
    const Case cases[] = {{intern, 8, 8}, {intern, 264, 8}, {folded, 8, 88}};
    // The number 264 is 256 + 8 and would shrink to 8 in one byte; it is refused with the same
    // error as 8 itself. The routine of the constant rule reports a different error, which shows
    // that both paths have their own check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        c.pd->extnumber = c.number;
        tnode* n = call(c.pd->procsym, {int_const(7)});
        unittest::expect_internal_error([&] { n->type_check(); }, c.error);
        delete n;
    }
}

TEST_F(Calls, ARoutineCallingItselfIsRecursive) {
    // The other routine goes first: once the flag is set for the current procedure, a later call
    // could not show that it leaves the flag alone.
    tnode* other = call(unit_routine("Other", {})->procsym, {});
    check(other);
    EXPECT_FALSE(current_procinfo->flags.contains(pi_is_recursive));
    tnode* self = call(routine_sym, {});
    check(self);
    EXPECT_TRUE(current_procinfo->flags.contains(pi_is_recursive));
    delete other;
    delete self;
}

// Arguments beyond the declared parameters have no parameter symbol to bind to, so the check makes
// one for each, typed after the argument. They belong to the call and not to the routine, since
// another call may pass other types.
TEST_F(Calls, VariableArgumentsGetSymbolsOfTheirOwn) {
    tprocdef* printf = unit_routine("Printf", {{predef_char_pointer}}, nullptr, {po_varargs});
    printf->proccalloption = pocall_cdecl;
    // The nil pointer fills the declared parameter, so only the 1 and the char are left as
    // variable arguments.
    tnode* n = call(printf->procsym,
                    {tnilnode::create(), int_const(1), int_const('c', predef_char)});
    check(n);
    ASSERT_FALSE(failed) << dump(n);
    auto* c = static_cast<tcallnode*>(n);
    EXPECT_TRUE(c->call_flags.contains(cnf_uses_varargs));
    ASSERT_NE(c->varargs_symbols, nullptr);
    ASSERT_EQ(c->varargs_symbols->count(), 2);
    // The first one written is number 1.
    auto* va1 = static_cast<tparavarsym*>(c->varargs_symbols->get(0));
    auto* va2 = static_cast<tparavarsym*>(c->varargs_symbols->get(1));
    EXPECT_EQ(va1->real_name(), "va1");
    EXPECT_EQ(va1->paranr, 1);
    EXPECT_EQ(va1->vardef, predef_longint);
    EXPECT_EQ(va2->real_name(), "va2");
    EXPECT_EQ(va2->vardef, predef_char);
    // The head of the chain is the last argument, so it is bound to the second symbol and not to
    // the first.
    EXPECT_EQ(c->params()->formal_param, va2);
    EXPECT_TRUE(c->params()->para_flags.contains(cpf_varargs_para));
    // A copy has symbols of its own, bound to its own arguments.
    std::unique_ptr<tnode> copy(tnode::copy_tree(n));
    auto* cc = static_cast<tcallnode*>(copy.get());
    ASSERT_EQ(cc->varargs_symbols->count(), 2);
    EXPECT_NE(cc->varargs_symbols->get(0), va1);
    // Sharing the symbols would leave the copy bound to objects owned by the original call, which
    // is deleted at the end while the copy still exists.
    EXPECT_EQ(cc->params()->formal_param, cc->varargs_symbols->get(1));
    EXPECT_EQ(static_cast<tparavarsym*>(cc->varargs_symbols->get(1))->real_name(), "va2");
    delete n;
}

// The warning names the class being constructed, and a hint follows for each abstract method that
// it still has. TShape lacks both Area and Name; TSquare overrides Name and lacks only Area.
TEST_F(Calls, ConstructingAClassWithAbstractMethodsWarns) {
    tobjectdef* base = class_type("TShape");
    tprocdef* ctor = method(base, "Create", potype_constructor, {});
    method(base, "Area", potype_function, {}, predef_longint,
           {po_virtualmethod, po_abstractmethod});
    method(base, "Name", potype_function, {}, predef_longint,
           {po_virtualmethod, po_abstractmethod});
    tobjectdef* derived = class_type("TSquare", base);
    // The descendant overrides one of the two.
    method(derived, "Name", potype_function, {}, predef_longint, {po_virtualmethod});
    for (tobjectdef* cls : {base, derived}) {
        SCOPED_TRACE(cls->objrealname);
        unittest::clear_shown();
        auto* type = ttypenode::create(new tclassrefdef(cls));
        type->allowed = true;
        // Both rounds use the constructor symbol of the base class, which TSquare inherits. The
        // class to construct is known only from the type node, and so must be the type of the
        // result.
        tnode* n = tcallnode::create(nullptr, ctor->procsym, base->member_table, type, {});
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(times_message_shown(msgid::type_w_constructingaclass, {cls->objrealname}), 1);
        EXPECT_EQ(times_message_shown(msgid::sym_h_founddeclaration, {"Area"}), 1);
        EXPECT_EQ(times_message_shown(msgid::sym_h_founddeclaration, {"Name"}),
                  cls == base ? 1 : 0);
        // Constructed through its class reference: the instance is of that class.
        EXPECT_EQ(n->resultdef, cls);
        delete n;
    }
}

// An inherited call is bound to the named method itself and not to an override in the object's
// class, so an abstract method leaves it without any code to run.
TEST_F(Calls, AnAbstractMethodCannotBeCalledDirectly) {
    tobjectdef* cls = class_type("TShape");
    tprocdef* area = method(cls, "Area", potype_function, {}, predef_longint,
                            {po_virtualmethod, po_abstractmethod});
    tparavarsym* self = param("$self", cls, vs_value, hidden(vo_is_self));
    tnode* n = tcallnode::create(nullptr, area->procsym, cls->member_table, load(self),
                                 {cnf_inherited});
    check(n);
    EXPECT_TRUE(failed);
    EXPECT_EQ(times_message_shown(msgid::cg_e_abstractmethodscant), 1);
    delete n;
}

// Two misplaced constructor calls with different weight: the inherited one only draws a warning
// and still compiles, while the one reached through a with statement fails.
TEST_F(Calls, ConstructorsCalledWhereTheyShouldNotBe) {
    // inherited Init of an object from a routine that constructs nothing: a warning.
    tobjectdef* obj = nullptr;
    declare_in(unit, [&] { obj = new tobjectdef(odt_object, "TObj", nullptr); });
    tprocdef* init = method(obj, "Init", potype_constructor, {});
    tparavarsym* self = param("$self", obj, vs_var, hidden(vo_is_self));
    // The object is the current routine's own self. The routine is no constructor, which is what
    // makes this call doubtful.
    tnode* n = tcallnode::create(nullptr, init->procsym, obj->member_table, load(self),
                                 {cnf_inherited});
    check(n);
    EXPECT_FALSE(failed);
    EXPECT_EQ(times_message_shown(msgid::cg_w_possibleillegalcall), 1);
    delete n;
    // A constructor reached through a with statement over a temp: an error.
    tobjectdef* cls = class_type("TThing");
    tprocdef* create = method(cls, "Create", potype_constructor, {});
    std::unique_ptr<ttempcreatenode> temp(ttempcreatenode::create(cls, 4, tt_persistent, false));
    auto* with = new twithsymtable(cls, cls->member_table->sym_list.get(),
                                   ttemprefnode::create(temp.get()));
    // The symbol is given together with the with table rather than the class's member table, and
    // that is how the check learns the way it was found.
    tnode* m = tcallnode::create(nullptr, create->procsym, with, load(local_var("T", cls)), {});
    check(m);
    EXPECT_TRUE(failed);
    EXPECT_EQ(times_message_shown(msgid::cg_e_constructorsordestructors), 1);
    delete m;
    // The table is freed after the call, because the call node refers to it.
    TSymtable::free_table(with);
}

// The check sets current_call_node while it works on a call. One argument takes the successful way
// out and two take the one with an error; after both the variable must be back to the null it had
// before.
TEST_F(Calls, TheCurrentCallIsRestoredOnEveryExit) {
    tprocdef* p = unit_routine("P", {{predef_longint}});
    for (int arguments : {1, 2}) {
        tnode* n = call(p->procsym, {int_const(1)});
        // A second argument is put in front of the valid one, which makes the call fail on its
        // argument count.
        if (arguments == 2)
            static_cast<tcallnode*>(n)->left = tcallparanode::create(int_const(2), static_cast<tcallnode*>(n)->left);
        check(n);
        EXPECT_EQ(failed, arguments == 2);
        EXPECT_EQ(current_call_node, nullptr);
        delete n;
    }
}

TEST_F(Calls, CopiesKeepTheirCodeAndShareSymbols) {
    tnode* n = call_on_function_result();
    check(n);
    ASSERT_FALSE(failed) << dump(n);
    auto* c = static_cast<tcallnode*>(n);
    // Without init code the rest of the test would compare nothing, so it stops here if the check
    // made none.
    ASSERT_NE(c->methodpointerinit, nullptr);
    std::unique_ptr<tnode> copy(tnode::copy_tree(n));
    auto* cc = static_cast<tcallnode*>(copy.get());
    // Equal dumps show that the copy has the same structure; the lines after this tell which parts
    // are duplicated and which are shared.
    EXPECT_EQ(dump(copy.get()), dump(n));
    EXPECT_NE(cc->methodpointerinit, c->methodpointerinit);
    EXPECT_NE(cc->methodpointerdone, c->methodpointerdone);
    // Symbols, definitions and formal parameters belong to the symbol tables, so the copy points
    // to the same ones.
    EXPECT_EQ(cc->routine_symbol, c->routine_symbol);
    EXPECT_EQ(cc->routine_def, c->routine_def);
    EXPECT_EQ(cc->params()->formal_param, c->params()->formal_param);
    // The copied references use the copied temp, not the original one.
    auto* temp = static_cast<ttempcreatenode*>(
        static_cast<tstatementnode*>(static_cast<tblocknode*>(cc->methodpointerinit)->left)
            ->next()
            ->left);
    // The create node is the second statement of the init block, behind the nothing node. If the
    // copied reference kept the old descriptor, it would name a temp that the copied code never
    // creates.
    EXPECT_EQ(static_cast<ttemprefnode*>(cc->methodpointer)->tempinfo, temp->tempinfo);
    delete n;
}

TEST_F(Calls, CopiesAreEqualWithTheSameForcedResultType) {
    tnode* n = call(unit_routine("P", {{predef_longint}})->procsym,
                    {load(local_var("N", predef_longint))});
    check(n);
    std::unique_ptr<tnode> copy(tnode::copy_tree(n));
    EXPECT_TRUE(nodes_equal(copy.get(), n));
    auto* c = static_cast<tcallnode*>(n);
    auto* cc = static_cast<tcallnode*>(copy.get());
    // The flag and the forced type belong together: the flag says that the type was set at all.
    // With it on one side only, the calls differ although routine and arguments are the same.
    cc->call_flags.include(cnf_typedefset);
    cc->forced_result_type = predef_longint;
    EXPECT_FALSE(nodes_equal(copy.get(), n));
    c->call_flags.include(cnf_typedefset);
    c->forced_result_type = predef_longint;
    EXPECT_TRUE(nodes_equal(copy.get(), n));
    // Both calls now have a forced type, but the types themselves differ.
    c->forced_result_type = predef_shortstring;
    EXPECT_FALSE(nodes_equal(copy.get(), n));
    delete n;
}

// Taking the code moves init code, object and done code out of the call and into one block, in
// that order, since the temp must be filled before it is read and may be released only afterwards.
TEST_F(Calls, TheMethodPointerCodeComesOffWhole) {
    tnode* n = call_on_function_result();
    check(n);
    auto* c = static_cast<tcallnode*>(n);
    std::unique_ptr<tnode> code(c->take_methodpointer_code());
    ASSERT_EQ(code->nodetype, blockn);
    auto* first = static_cast<tstatementnode*>(static_cast<tblocknode*>(code.get())->left);
    EXPECT_EQ(first->left->nodetype, blockn);
    EXPECT_EQ(first->next()->left->nodetype, temprefn);
    EXPECT_EQ(first->next()->next()->left->nodetype, blockn);
    // All three fields are emptied, because the returned block now owns the nodes and the call
    // must not free them again.
    EXPECT_EQ(c->methodpointer, nullptr);
    EXPECT_EQ(c->methodpointerinit, nullptr);
    EXPECT_EQ(c->methodpointerdone, nullptr);
    // Without init code the method pointer alone.
    tnode* load_t = load(local_var("T", predef_longint));
    c->methodpointer = load_t;
    std::unique_ptr<tnode> plain(c->take_methodpointer_code());
    // With nothing to run before or after, the very same node comes back, without a block round
    // it.
    EXPECT_EQ(plain.get(), load_t);
    delete n;
}

// A record comes back through a hidden parameter that holds the address of the result. The caller
// may name a target for it, which spares the temp that the check would otherwise leave there.
TEST_F(Calls, TheResultNodeReplacesTheHiddenResultArgument) {
    trecorddef* rec = pair_record();
    // The hidden parameter is declared here by hand and marked with vo_is_funcret, the mark by
    // which hidden_argument finds it.
    tprocdef* f = unit_routine("F", {{rec, vs_var, hidden(vo_is_funcret), nullptr, "result"}}, rec);
    tnode* n = call(f->procsym, {});
    check(n);
    auto* c = static_cast<tcallnode*>(n);
    tcallparanode* result = hidden_argument(c, vo_is_funcret);
    ASSERT_NE(result, nullptr);
    // Without a result node, a temp the call leaves as a normal temp.
    EXPECT_EQ(result->left->nodetype, blockn);
    tsym* target = local_var("Target", rec);
    c->set_result_node(load(target));
    ASSERT_EQ(result->left->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(result->left)->symbol, target);
    // The argument holds a copy of the result node and not the node itself, so that each has one
    // owner and is freed once.
    EXPECT_NE(result->left, c->result_node);
    // A copy has a result node of its own.
    std::unique_ptr<tnode> copy(tnode::copy_tree(n));
    auto* cc = static_cast<tcallnode*>(copy.get());
    ASSERT_NE(cc->result_node, nullptr);
    EXPECT_NE(cc->result_node, c->result_node);
    EXPECT_EQ(dump(cc->result_node), dump(c->result_node));
    delete n;
    // A function whose result comes back in a register has no such argument.
    tnode* g = call(unit_routine("G", {}, predef_longint)->procsym, {});
    check(g);
    tnode* value = load(target);
    // There is no argument to put the target into, so the request is an internal error rather than
    // being ignored.
    unittest::expect_internal_error([&] { static_cast<tcallnode*>(g)->set_result_node(value); },
                                    200306087);
    delete g;
}

// Both ways of creating a helper call depend on a result passed through a hidden parameter. For a
// helper that returns none, a record type or a temp is refused at creation and not later in the
// check.
TEST_F(Calls, TypedAndTempHelperCallsCheckHowTheResultComesBack) {
    trecorddef* rec = pair_record();
    // zvk_initialize is a procedure: nothing comes back through a hidden parameter.
    unittest::expect_internal_error(
        [&] { tcallnode::create_compilerproc_typed("zvk_initialize", nullptr, rec); },
        200108291);
    unittest::expect_internal_error(
        [&] { tcallnode::create_compilerproc_temp("zvk_initialize", nullptr, nullptr); },
        200204247);
    // A type that needs no hidden parameter is accepted for the same helper; it is kept as the
    // forced result type together with its flag.
    tcallnode* typed = tcallnode::create_compilerproc_typed("zvk_initialize", nullptr, predef_void);
    EXPECT_TRUE(typed->call_flags.contains(cnf_typedefset));
    EXPECT_EQ(typed->forced_result_type, predef_void);
    delete typed;
}

TEST_F(Calls, AStoredCallComesBackBoundToItsParameters) {
    tnode* n = call_on_function_result();
    codegen_error = false;
    // Only the type check is run, so the tree is stored as it stands before the first pass.
    run_type_check(n);
    ASSERT_FALSE(codegen_error) << dump(n);
    // A copy is stored, which leaves the original n as it was for the comparison of the routine
    // definition below.
    std::unique_ptr<tnode> stored(tnode::copy_tree(n));
    std::unique_ptr<tnode> loaded = stored_and_loaded(stored.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(dump(loaded.get()), dump(stored.get()));
    auto* c = static_cast<tcallnode*>(loaded.get());
    EXPECT_EQ(c->routine_symtable, c->routine_symbol->owner);
    // Writing and reading happen in the same run, so the definition must resolve to the very same
    // object and not to an equal one.
    EXPECT_EQ(c->routine_def, static_cast<tcallnode*>(n)->routine_def);
    // Head first, from the last formal parameter: the LongInt, then self.
    EXPECT_EQ(c->params()->formal_param, formal_parameter_at(c->routine_def, 1));
    EXPECT_EQ(c->params()->next()->formal_param, formal_parameter_at(c->routine_def, 0));
    // The stored reference has to find the descriptor of the create node that was loaded with it;
    // a descriptor of its own would name a temp that no code sets up.
    EXPECT_EQ(static_cast<ttemprefnode*>(c->methodpointer)->tempinfo,
              static_cast<ttempcreatenode*>(static_cast<tstatementnode*>(
                                                static_cast<tblocknode*>(c->methodpointerinit)->left)
                                                ->next()
                                                ->left)
                  ->tempinfo);
    delete n;
}

// On reading, the arguments are bound again to the routine's parameters, so their numbers must
// agree. Too few and too many are told apart by their error numbers.
TEST_F(Calls, AStoredCallWhoseArgumentsDoNotFitItsRoutineIsRefused) {
    tprocdef* one = unit_routine("One", {{predef_longint}});
    struct Case {
        int arguments;
        int32_t error;
    };
    for (const Case& c : {Case{0, 200311077}, Case{2, 200311078}}) {
        SCOPED_TRACE(c.arguments);
        tnode* args = nullptr;
        // The names contain the case's argument count and the index, such as A20 and A21 for two
        // arguments, so that no local is declared twice.
        for (int i = 0; i < c.arguments; ++i)
            args = tcallparanode::create(load(local_var("A" + std::to_string(c.arguments) +
                                                            std::to_string(i),
                                                        predef_longint)),
                                         args);
        auto* n = tcallnode::create(args, one->procsym, unit, nullptr, {});
        // The call is not type-checked, as the check would already reject the argument count. The
        // routine and the result type that it would have filled in are therefore set by hand.
        n->routine_def = one;
        n->resultdef = predef_void;
        std::unique_ptr<tnode> stored(tnode::copy_tree(n));
        delete n;
        unittest::expect_internal_error([&] { stored_and_loaded(stored.get()); }, c.error);
    }
}

} // namespace
} // namespace kqc
