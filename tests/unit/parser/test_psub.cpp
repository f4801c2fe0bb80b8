// Tests of the routine body driver on hand-built routines: the top statement block with its
// markers, constructor and destructor code and the implicit try/finally; the tables pushed for a
// method; which routines may be inlined; the parse-tree log.
#include "parser/psub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::nodetest {
namespace {

// Wraps hand-made routine bodies in the generated top statement block and checks the resulting
// tree, flags and symbol table stack. A test first shapes the fixture's routine (kind, class,
// result, switches); wrap() then hands a body to add_entry_exit_code(), and top_statements() and
// top_statement() read the finished block back by position. The shaping must come before wrap(),
// because the entry and exit code is generated there from the routine's state. The later tests
// call the symbol table, inlining and tree log functions directly. The routine and procinfo are
// shared, so a test that wraps twice frees the first tree in between.
class RoutineBodyDriver : public NodeFixture {
  protected:
    /// A class `name` below `parent` with the parameterless methods `methods`.
    tobjectdef* class_type(const std::string& name, tobjectdef* parent,
                           std::initializer_list<const char*> methods,
                           tobjecttyp kind = odt_class) {
        auto* cls = new tobjectdef(kind, name, parent);
        // Clears the forward mark so that the class counts as fully declared, whether or not the
        // constructor set it.
        cls->objectoptions.exclude(oo_is_forward);
        for (const char* m : methods) {
            auto* sym = new tprocsym(m);
            cls->member_table->insert(sym);
            // Gives the symbol one definition without parameters, which a test can fetch again as
            // procdef_list.get(0).
            add_overload(sym, {});
        }
        return cls;
    }
    /// The routine becomes `kind` of `cls`, with its hidden self and vmt parameters.
    void make_method(tobjectdef* cls, tproctypeoption kind) {
        routine->_class = cls;
        routine->proctypeoption = kind;
        // Each call adds another pair of hidden parameters, so a test that needs a second routine
        // kind changes proctypeoption directly instead of calling this again.
        param("$self", cls, vs_value, {vo_is_self, vo_is_hidden_para});
        param("$vmt", predef_void_pointer, vs_value, {vo_is_vmt, vo_is_hidden_para});
    }

    /// The kinds of the statements of the top block, after the empty statement it starts with.
    static std::vector<tnodetype> top_statements(tnode* tree) {
        std::vector<tnodetype> kinds;
        // Not an ASSERT_EQ, which only compiles in a function returning void.
        EXPECT_EQ(tree->nodetype, blockn);
        auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(tree)->left);
        for (s = s ? s->next() : nullptr; s != nullptr; s = s->next())
            kinds.push_back(s->left->nodetype);
        return kinds;
    }
    /// The statement at `index` of the top block (0 is the first after the empty one).
    static tnode* top_statement(tnode* tree, int index) {
        // The index must lie within the list top_statements() returns, as the walk does not look
        // for the end.
        auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(tree)->left)->next();
        for (; index > 0; --index)
            s = s->next();
        return s->left;
    }

    void wrap(tnode* body) {
        procinfo->entry_pos = {3, 1, 0, 0};
        procinfo->exit_pos = {9, 1, 0, 0};
        procinfo->code_tree = body;
        // Before this call code_tree is the bare body, afterwards the whole top block, so tests
        // read the tree from procinfo again.
        procinfo->add_entry_exit_code();
    }
};

TEST_F(RoutineBodyDriver, APlainRoutineHasItsMarkersAroundTheBody) {
    wrap(block({}));
    // Nine statements: four markers, the entry code at 4, the body at 5, the exit marker at 6, the
    // exit code at 7 and the final marker at 8. Other tests depend on these indexes.
    tnode* tree = procinfo->code_tree;
    EXPECT_EQ(top_statements(tree),
              (std::vector<tnodetype>{asmn, asmn, asmn, asmn, blockn, blockn, asmn, blockn, asmn}));
    // The order the code generator inserts its pieces at.
    EXPECT_EQ(top_statement(tree, 0), procinfo->parameter_copy_marker);
    // Every marker is an asmn, so the list of kinds cannot tell them apart; comparing the pointers
    // pins each one to its place.
    EXPECT_EQ(top_statement(tree, 1), procinfo->stack_check_marker);
    EXPECT_EQ(top_statement(tree, 2), procinfo->entry_marker);
    EXPECT_EQ(top_statement(tree, 3), procinfo->init_marker);
    EXPECT_EQ(top_statement(tree, 6), procinfo->exit_marker);
    EXPECT_EQ(top_statement(tree, 8), procinfo->final_marker);
    EXPECT_EQ(procinfo->entry_marker->fileinfo.line, 3);
    EXPECT_EQ(procinfo->exit_marker->fileinfo.line, 9);
    EXPECT_TRUE(procinfo->entry_marker->flags.contains(nf_get_asm_position));
    EXPECT_TRUE(tree->flags.contains(nf_pass1_done));
    EXPECT_FALSE(procinfo->flags.contains(pi_has_implicit_finally));
}

TEST_F(RoutineBodyDriver, AManagedResultIsFinalisedWhenAnExceptionLeavesTheBody) {
    routine->proctypeoption = potype_function;
    routine->returndef = predef_ansistring;
    local_var("result", predef_ansistring, {vo_is_funcret});
    // The module switch and the routine's own need are both set by hand. The class constructor
    // test sets only the switch and still gets its try/finally.
    current_settings.module_switches.include(cs_implicit_exceptions);
    procinfo->flags.include(pi_needs_implicit_finally);
    wrap(block({}));
    // The try/finally takes index 5 and a single marker follows it, which leaves seven statements
    // instead of the plain nine.
    tnode* tree = procinfo->code_tree;
    EXPECT_EQ(top_statements(tree),
              (std::vector<tnodetype>{asmn, asmn, asmn, asmn, blockn, tryfinallyn, asmn}));
    EXPECT_TRUE(procinfo->flags.contains(pi_has_implicit_finally));
    // The node keeps the finally part in right and a separate part for the exception case in
    // third.
    auto* tf = static_cast<ttryfinallynode*>(top_statement(tree, 5));
    EXPECT_TRUE(tf->implicitframe);
    EXPECT_EQ(tf->fileinfo.line, 3);
    // The exception part finalises the result.
    ASSERT_NE(tf->third, nullptr);
    const std::string text = dump(tf->third);
    EXPECT_NE(text.find("zvk_ansistr_decr_ref"), std::string::npos) << text;
}

TEST_F(RoutineBodyDriver, UnitInitialisationNeverGetsTheImplicitFinally) {
    // The switch and the flag are the same as for the managed result, so the routine kind alone
    // makes the difference.
    routine->proctypeoption = potype_unitinit;
    current_settings.module_switches.include(cs_implicit_exceptions);
    procinfo->flags.include(pi_needs_implicit_finally);
    wrap(block({}));
    // Nine is the plain layout; a try/finally at the top would have left seven.
    EXPECT_EQ(top_statements(procinfo->code_tree).size(), 9U);
    EXPECT_FALSE(procinfo->flags.contains(pi_has_implicit_finally));
}

TEST_F(RoutineBodyDriver, AClassConstructorGetsItsInstanceAndAfterConstruction) {
    tobjectdef* cls = class_type("TThing", nullptr,
                                 {"NewInstance", "AfterConstruction", "FreeInstance", "Destroy"});
    // The table is searched in upper case although the method was made as "Destroy", the spelling
    // the dump still shows. The kind is set here because class_type() sets none.
    static_cast<tprocdef*>(
        static_cast<tprocsym*>(cls->member_table->find("DESTROY"))->procdef_list.get(0))
        ->proctypeoption = potype_destructor;
    make_method(cls, potype_constructor);
    current_settings.module_switches.include(cs_implicit_exceptions);
    wrap(block({}));
    tnode* tree = procinfo->code_tree;
    // A class constructor always needs the try/finally: a failing body frees the instance.
    EXPECT_TRUE(procinfo->flags.contains(pi_has_implicit_finally));
    // Index 4 is the entry code. The fragments are searched one by one, so their order in the dump
    // is not checked.
    const std::string entry = dump(top_statement(tree, 4));
    for (const char* part : {"(gtn", "NewInstance", "(exitn", "(niln"})
        EXPECT_NE(entry.find(part), std::string::npos) << part << "\n" << entry;
    auto* tf = static_cast<ttryfinallynode*>(top_statement(tree, 5));
    // The two parts are dumped apart, because a dump of the whole node could not show which of
    // them holds which call.
    const std::string finally_part = dump(tf->right);
    EXPECT_NE(finally_part.find("AfterConstruction"), std::string::npos) << finally_part;
    const std::string on_exception = dump(tf->third);
    EXPECT_NE(on_exception.find("Destroy"), std::string::npos) << on_exception;
}

TEST_F(RoutineBodyDriver, MethodsTheDriverNeedsMustExist) {
    struct Case {
        tproctypeoption kind;
        std::initializer_list<const char*> methods;
        int32_t internal_error;
    };
    // Each row leaves out one required method. A missing NewInstance or FreeInstance gives
    // 200305108, a missing AfterConstruction 200305106 and a missing BeforeDestruction 200305104.
    const Case cases[] = {
        {potype_constructor, {"AfterConstruction"}, 200305108},
        {potype_constructor, {"NewInstance"}, 200305106},
        {potype_destructor, {"FreeInstance"}, 200305104},
        {potype_destructor, {"BeforeDestruction"}, 200305108},
    };
    for (const Case& c : cases) {
        tobjectdef* cls = class_type("TThing", nullptr, c.methods);
        // Set directly, because make_method() would add another $self and $vmt to the shared
        // routine on each pass.
        routine->_class = cls;
        routine->proctypeoption = c.kind;
        unittest::expect_internal_error([&] { wrap(block({})); }, c.internal_error);
        // The error leaves wrap() early, so whatever tree procinfo still holds is freed here.
        // Clearing the pointer lets the next row start empty and keeps the tree from being freed
        // twice.
        delete procinfo->code_tree;
        procinfo->code_tree = nullptr;
        routine->_class = nullptr;
    }
}

TEST_F(RoutineBodyDriver, AnObjectConstructorAndDestructorCallTheHelpers) {
    // The object type needs no methods at all: its entry and exit code calls runtime helpers where
    // a class would need NewInstance or FreeInstance.
    tobjectdef* obj = class_type("TObj", nullptr, {}, odt_object);
    make_method(obj, potype_constructor);
    wrap(block({}));
    const std::string entry = dump(top_statement(procinfo->code_tree, 4));
    EXPECT_NE(entry.find("zvk_help_constructor"), std::string::npos) << entry;
    // The first tree must go before the next wrap() overwrites code_tree; the call also has to
    // reset the pointer.
    procinfo->free_code_tree();
    EXPECT_EQ(procinfo->code_tree, nullptr);
    routine->proctypeoption = potype_destructor;
    wrap(block({}));
    // Index 7 is the exit code only in the nine-statement layout, that is, without the implicit
    // try/finally.
    const std::string exit = dump(top_statement(procinfo->code_tree, 7));
    EXPECT_NE(exit.find("zvk_help_destructor"), std::string::npos) << exit;
}

TEST_F(RoutineBodyDriver, AMethodSeesItsClassHierarchyRootFirst) {
    tobjectdef* base = class_type("TBase", nullptr, {});
    tobjectdef* derived = class_type("TDerived", base, {});
    // The routine's tables are on the stack already. They come off innermost first, so that
    // push_symtables() starts from the state outside the routine.
    symtable_stack->pop(routine->localst);
    symtable_stack->pop(routine->parast);
    TSymtable* const outside = symtable_stack->top();
    routine->_class = derived;
    procinfo->push_symtables();
    std::vector<TSymtable*> order;
    // The list runs from the innermost table outwards, so the base class, pushed first, shows up
    // behind the derived one.
    for (auto* item = symtable_stack->stack; item != nullptr; item = item->next)
        order.push_back(item->symtable);
    ASSERT_GE(order.size(), 4U);
    EXPECT_EQ(order[0], routine->localst);
    EXPECT_EQ(order[1], routine->parast);
    EXPECT_EQ(order[2], derived->member_table);
    EXPECT_EQ(order[3], base->member_table);
    procinfo->pop_symtables();
    EXPECT_EQ(symtable_stack->top(), outside);

    // Nested in a method, the classes are on the stack already; a level-1 routine's parameters
    // are not pushed.
    tcgprocinfo outer(nullptr);
    // The outer procinfo belongs to a method of TDerived, which is how the inner one can know that
    // the classes need no second push.
    outer.procdef = routine;
    tcgprocinfo inner(&outer);
    auto* nested = new tprocdef(1);
    nested->_class = derived;
    inner.procdef = nested;
    inner.push_symtables();
    EXPECT_EQ(symtable_stack->top(), nested->localst);
    // The outer procinfo pushed nothing in this test, so finding the outside table directly below
    // the locals proves that the inner one added neither classes nor parameters.
    EXPECT_EQ(symtable_stack->stack->next->symtable, outside);
    inner.pop_symtables();
    EXPECT_EQ(symtable_stack->top(), outside);
    // Puts back what was popped at the start, parameters below locals, so that the fixture finds
    // its stack as it left it.
    symtable_stack->push(routine->parast);
    symtable_stack->push(routine->localst);
}

TEST_F(RoutineBodyDriver, RoutinesWithOpenOrUntypedParametersAreNotInlined) {
    // The range 0..-1 holds no elements; it describes an open array, whose length is known only at
    // run time.
    auto* open = new tarraydef(0, -1, predef_longint);
    open->set_element_def(predef_longint);
    struct Case {
        const char* what;
        tdef* def;
        tvarspez spez;
        bool allowed;
    };
    const Case cases[] = {
        {"value longint", predef_longint, vs_value, true},
        {"var longint", predef_longint, vs_var, true},
        {"untyped var", new tformaldef(), vs_var, false},
        {"untyped const", new tformaldef(), vs_const, false},
        {"open array", open, vs_const, false},
    };
    EXPECT_TRUE(inline_allowed(routine));
    for (const Case& c : cases) {
        tprocdef* pd = routine_of(c.what, {});
        pd->parast->insert(new tparavarsym("x", 10, c.spez, c.def, {}));
        // The parameter was inserted into the table by hand, so the list has to be rebuilt before
        // inline_allowed() is asked.
        pd->rebuild_para_list();
        EXPECT_EQ(inline_allowed(pd), c.allowed) << c.what;
    }
    // The same routine was accepted above, so the flag on its procinfo alone turns the answer
    // around.
    procinfo->flags.include(pi_has_assembler_block);
    EXPECT_FALSE(inline_allowed(routine));
}

TEST_F(RoutineBodyDriver, TheTreeLogHoldsEachRoutineUnderItsHeading) {
    const std::filesystem::path saved = std::filesystem::current_path();
    // The log has a relative name, so the test works in a directory of its own; the process id
    // keeps parallel runs apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kqc_psub_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    { std::ofstream("tree.log") << "old run\n"; }
    // The file holds the eight bytes of "old run" and its line end, so a size of zero shows that
    // the reset empties an existing log.
    reset_tree_log();
    EXPECT_EQ(std::filesystem::file_size("tree.log"), 0U);
    procinfo->code_tree = block({});
    procinfo->dump_tree();
    // The second dump must append: the expected text holds heading and tree twice.
    procinfo->dump_tree();
    std::ifstream in("tree.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string stars(79, '*');
    const std::string head = stars + "\n" + routine->full_name(false) + "\n" + stars + "\n";
    const std::string expected_tree = dump(procinfo->code_tree);
    EXPECT_EQ(text.str(), head + expected_tree + head + expected_tree);
    // Leaves the directory before removing it, as some platforms refuse to delete the current one,
    // and later tests need a valid working directory.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kqc::nodetest
