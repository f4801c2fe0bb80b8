// Tests of hidden arguments and argument conversion: self and the VMT argument of constructors,
// destructors and class methods called every way, the frame of an enclosing routine, the
// function result received through a hidden parameter, the high bounds of open parameters, an
// object expression evaluated once for self, and the strict var-string check.
#include "nodes/ncalargs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "tests/unit/nodes/call_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using namespace calltest;

// Shared setup for the hidden-argument tests: a class with a constructor, a destructor and a class
// method, so that one call on it can need self, a VMT argument or both.
class HiddenArguments : public CallFixture {
  protected:
    tobjectdef* cls = nullptr;
    tprocdef* create_ = nullptr;
    tprocdef* destroy_ = nullptr;
    tprocdef* count_ = nullptr;

    // The base SetUp has to run first, because the class and its methods are declared through the
    // helpers of CallFixture.
    void SetUp() override {
        CallFixture::SetUp();
        cls = class_type("TThing");
        create_ = method(cls, "Create", potype_constructor, {});
        destroy_ = method(cls, "Destroy", potype_destructor, {});
        // po_classmethod is what turns self from an instance into a class reference; the T2 case
        // below expects exactly that argument.
        count_ = method(cls, "Count", potype_function, {}, predef_longint, {po_classmethod});
    }

    /// The routine being compiled becomes a constructor of the class with its self and vmt.
    tparavarsym* compile_constructor() {
        // The returned symbol is what a test loads as self. The change to routine is not undone
        // here, so in a table of cases the ones after this call are also compiled inside a
        // constructor of TThing.
        tparavarsym* self = param("$self", cls, vs_value, hidden(vo_is_self));
        param("$vmt", predef_void_pointer, vs_value, hidden(vo_is_vmt));
        routine->proctypeoption = potype_constructor;
        routine->_class = cls;
        return self;
    }

    /// A constant string typed as the constant-string array it is.
    static tnode* typed_string_const(const std::string& s) {
        tnode* n = string_const(s);
        // The bounds run from 0 to length minus one: "abc" gives 0..2. Empty text gives 0..0 and
        // not 0..-1, since 0..-1 is how these tests declare an open array. The size is cast to a
        // signed type before the subtraction.
        auto* def = new tarraydef(0, s.empty() ? 0 : static_cast<int32_t>(s.size()) - 1,
                                  predef_longint);
        def->set_element_def(predef_char);
        def->arrayoptions.include(ado_IsConstString);
        // The type is set by hand, so the node carries its array type before the call around it is
        // checked.
        n->resultdef = def;
        return n;
    }
};

// Each case builds one call, checks it and compares the whole tree. Arguments are listed last
// first: where both hidden ones are present, the VMT argument stands above self, although self is
// the earlier parameter.
TEST_F(HiddenArguments, SelfAndVmtOfMethodCalls) {
    struct Case {
        const char* what;
        // A function rather than a ready node, because building a case may declare variables or
        // change routine, and that must not happen before its turn in the loop.
        std::function<tnode*()> build;
        const char* tree;
    };
    const Case cases[] = {
        {"a constructor called on the class: no instance yet, the class's VMT",
         [&] {
             // The object expression is the class type itself. The call therefore yields a new
             // instance, and its result is TThing, where the inherited constructor call below is
             // untyped.
             auto* type = ttypenode::create(new tclassrefdef(cls));
             type->allowed = true;
             return tcallnode::create(nullptr, create_->procsym, cls->member_table, type, {});
         },
         R"((calln, resultdef = "TThing"
   proc = constructor TThing.Create
   methodpointer =
   (typen, resultdef = "Class Of TThing"
   )
   left =
   (callparan, resultdef = "Class Of TThing"
      (loadvmtaddrn, resultdef = "Class Of TThing"
         (typen, resultdef = "Class Of TThing"
         )
      )
   )
   (callparan, resultdef = "Pointer"
      (pointerconstn, resultdef = "Pointer"
      )
   )
)
)"},
        {"an inherited constructor inside a constructor: this self, VMT 0",
         [&] {
             // An inherited call keeps working on the instance under construction, so the
             // parameter of the enclosing constructor is loaded and flagged as self. The same load
             // appears as the method pointer and as the self argument.
             tnode* self = load(compile_constructor());
             self->flags.include(nf_is_self);
             return tcallnode::create(nullptr, create_->procsym, cls->member_table, self,
                                      {cnf_inherited});
         },
         R"((calln, resultdef = "untyped"
   proc = constructor TThing.Create
   methodpointer =
   (loadn, resultdef = "TThing"
      symbol = $self
      nil
   )
   left =
   (callparan, resultdef = "Pointer"
      (pointerconstn, resultdef = "Pointer"
      )
   )
   (callparan, resultdef = "TThing"
      (loadn, resultdef = "TThing"
         symbol = $self
         nil
      )
   )
)
)"},
        {"a destructor called on an instance: VMT 1 frees it",
         [&] {
             return tcallnode::create(nullptr, destroy_->procsym, cls->member_table,
                                      load(set_local("T", cls)), {});
         },
         R"((calln, resultdef = "untyped"
   proc = destructor TThing.Destroy
   methodpointer =
   (loadn, resultdef = "TThing"
      symbol = T
      nil
   )
   left =
   (callparan, resultdef = "Pointer"
      (pointerconstn, resultdef = "Pointer"
      )
   )
   (callparan, resultdef = "TThing"
      (loadn, resultdef = "TThing"
         symbol = T
         nil
      )
   )
)
)"},
        {"a class method called on an instance: self is its VMT",
         [&] {
             // The variable is named T2 because the cases share one routine, where the previous
             // case has already used T.
             return tcallnode::create(nullptr, count_->procsym, cls->member_table,
                                      load(set_local("T2", cls)), {});
         },
         R"((calln, resultdef = "LongInt"
   proc = class TThing.Count:LongInt
   methodpointer =
   (loadn, resultdef = "TThing"
      symbol = T2
      nil
   )
   left =
   (callparan, resultdef = "Class Of TThing"
      (loadvmtaddrn, resultdef = "Class Of TThing"
         (loadn, resultdef = "TThing"
            symbol = T2
            nil
         )
      )
   )
)
)"},
        {"an object's constructor called on a variable: the object type's VMT",
         [&] {
             // For an object type the variable itself is self. The VMT argument is built from a
             // type node of TObj and not from the variable, as the typen under loadvmtaddrn shows.
             tobjectdef* obj = nullptr;
             declare_in(unit, [&] { obj = new tobjectdef(odt_object, "TObj", nullptr); });
             tprocdef* init = method(obj, "Init", potype_constructor, {});
             return tcallnode::create(nullptr, init->procsym, obj->member_table,
                                      load(local_var("O", obj)), {});
         },
         R"((calln, resultdef = "TObj"
   proc = constructor TObj.Init
   methodpointer =
   (loadn, resultdef = "TObj"
      symbol = O
      nil
   )
   left =
   (callparan, resultdef = "Class Of TObj"
      (loadvmtaddrn, resultdef = "Class Of TObj"
         (typen, resultdef = "TObj"
         )
      )
   )
   (callparan, resultdef = "TObj"
      (loadn, resultdef = "TObj"
         symbol = O
         nil
      )
   )
)
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages of the previous case are dropped before the build, so the emptiness check below
        // covers the building and checking of this case alone.
        unittest::clear_shown();
        tnode* n = c.build();
        check(n);
        EXPECT_FALSE(failed);
        // The streamed text is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(unittest::shown.empty()) << unittest::shown.front();
        expect_outline(outline(n), c.tree);
        delete n;
    }
}

// The object comes from calling Make, and both the method pointer and the self argument need it.
// Evaluating it in each place would call Make twice and could free a different object from the one
// selected.
TEST_F(HiddenArguments, AMethodOfAComputedObjectUsesItOnce) {
    tprocdef* make = unit_routine("Make", {}, cls);
    tnode* n = tcallnode::create(nullptr, destroy_->procsym, cls->member_table,
                                 call(make->procsym, {}), {});
    check(n);
    ASSERT_FALSE(failed);
    auto* c = static_cast<tcallnode*>(n);
    // The init block evaluates the call into a temp, the done block lets the temp go.
    ASSERT_NE(c->methodpointerinit, nullptr);
    ASSERT_NE(c->methodpointerdone, nullptr);
    const std::string init = outline(c->methodpointerinit);
    EXPECT_NE(init.find("(tempcreaten"), std::string::npos) << init;
    EXPECT_NE(init.find("proc = Make:TThing"), std::string::npos) << init;
    EXPECT_NE(outline(c->methodpointerdone).find("release_to_normal: TRUE"), std::string::npos);
    ASSERT_EQ(c->methodpointer->nodetype, temprefn);
    // This is a reference into the tree, so n must stay alive until the comparison below. Equal
    // tempinfo, and not merely two temprefn nodes, proves that both places read the same temp.
    const auto& temp = static_cast<ttemprefnode*>(c->methodpointer)->tempinfo;
    tcallparanode* self = hidden_argument(c, vo_is_self);
    ASSERT_EQ(self->left->nodetype, temprefn);
    EXPECT_EQ(static_cast<ttemprefnode*>(self->left)->tempinfo, temp);
    delete n;
}

TEST_F(HiddenArguments, ANestedRoutineGetsTheFrameOfItsParent) {
    auto* sym = new tprocsym("Inner");
    // Inserting the symbol into the local table of routine is what makes routine the parent whose
    // frame is expected below.
    routine->localst->insert(sym);
    auto* inner = new tprocdef(3);
    inner->procsym = sym;
    inner->proctypeoption = potype_procedure;
    inner->parast->insert(
        new tparavarsym("parentfp", 1, vs_value, predef_void_pointer, hidden(vo_is_parentfp)));
    // The list is rebuilt after the parameter is inserted, so that the hidden frame parameter is
    // part of it when the call binds its arguments.
    inner->rebuild_para_list();
    sym->add_procdef(inner);
    tnode* n = call(sym, {});
    check(n);
    ASSERT_FALSE(failed);
    tcallparanode* frame = hidden_argument(static_cast<tcallnode*>(n), vo_is_parentfp);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->left->nodetype, loadparentfpn);
    // The call is made directly from routine, so the frame passed on is that of routine itself.
    EXPECT_EQ(static_cast<tloadparentfpnode*>(frame->left)->parentpd, routine);
    delete n;
}

TEST_F(HiddenArguments, AResultReturnedThroughAParameterGoesToATemp) {
    trecorddef* rec = pair_record();
    // The formal list is the hidden result followed by one LongInt, while the call supplies just
    // the value 1. The argument for the result has to be created by the check.
    tprocdef* f = unit_routine(
        "F", {{rec, vs_var, hidden(vo_is_funcret), nullptr, "result"}, {predef_longint}}, rec);
    tnode* n = call(f->procsym, {int_const(1)});
    check(n);
    ASSERT_FALSE(failed);
    tcallparanode* result = hidden_argument(static_cast<tcallnode*>(n), vo_is_funcret);
    ASSERT_NE(result, nullptr);
    // A persistent temp of the result type, released to a normal temp, whose reference is the
    // value the callee writes.
    expect_outline(outline(result->left), R"((blockn, resultdef = "<record type>"
   (statementn, resultdef = <nil>
      (nothingn, resultdef = "untyped"
      )

   )
   (statementn, resultdef = <nil>
      (tempcreaten, resultdef = "untyped"
         size = 8, temptypedef = "<record type>", tempinfo = $ADDRESS
      )

   )
   (statementn, resultdef = <nil>
      (tempdeleten, resultdef = "untyped"
         release_to_normal: TRUE, temptypedef = "<record type>", tempinfo = $ADDRESS
      )

   )
   (statementn, resultdef = <nil>
      (temprefn, resultdef = "<record type>"
         temptypedef = "<record type>", tempinfo = $ADDRESS
      )

   )
)
)");
    // Hidden parameters keep their place in the formal list: the result is bound first.
    EXPECT_EQ(static_cast<tcallnode*>(n)->params()->next(), result);
    delete n;
    // A result node the caller chose goes there instead.
    tsym* target = local_var("Target", rec);
    tnode* m = call(f->procsym, {int_const(1)});
    // The node is set before the check, because the check is where the hidden result argument is
    // created. With it set, the argument is a plain load of Target and not a block with a temp.
    static_cast<tcallnode*>(m)->result_node = load(target);
    check(m);
    result = hidden_argument(static_cast<tcallnode*>(m), vo_is_funcret);
    ASSERT_EQ(result->left->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(result->left)->symbol, target);
    delete m;
}

TEST_F(HiddenArguments, HighBoundsOfOpenArrays) {
    auto* open_chars = new tarraydef(0, -1, predef_longint);
    open_chars->set_element_def(predef_char);
    // The high bound is an ordinary hidden LongInt right after the array. Callers pass the array
    // alone, and the check fills in the bound.
    tprocdef* o = unit_routine("O", {{open_chars, vs_const, {}, nullptr, "a"},
                                     {predef_longint, vs_value, hidden(vo_is_high_para), nullptr,
                                      "higha"}});
    // Bounds that do not start at 0 show that the low bound is subtracted: 10 - 1 = 9 is passed,
    // because the open parameter counts from 0.
    auto* ten = new tarraydef(1, 10, predef_longint);
    ten->set_element_def(predef_char);
    tsym* chars = local_var("Chars", ten);
    struct Case {
        const char* what;
        std::function<tnode*()> argument;
        const char* high;
    };
    const Case cases[] = {
        {"three characters: 2", [] { return typed_string_const("abc"); },
         R"((ordconstn, resultdef = "LongInt"
   value = 2
)
)"},
        {"no characters: 0", [] { return typed_string_const(""); },
         R"((ordconstn, resultdef = "LongInt"
   value = 0
)
)"},
        {"one element: 0", [] { return int_const('x', predef_char); },
         R"((ordconstn, resultdef = "LongInt"
   value = 0
)
)"},
        {"an array: its High minus its Low, folded", [&] { return load(chars); },
         R"((ordconstn, resultdef = "LongInt"
   value = 9
)
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = call(o->procsym, {c.argument()});
        check(n);
        ASSERT_FALSE(failed) << dump(n);
        auto* call_node = static_cast<tcallnode*>(n);
        tcallparanode* high = hidden_argument(call_node, vo_is_high_para);
        ASSERT_NE(high, nullptr);
        expect_outline(outline(high->left), c.high);
        // The array keeps its own type under the conversion to the open array.
        tcallparanode* array = visible_argument(call_node, 1);
        EXPECT_EQ(array->resultdef, open_chars);
        delete n;
    }
}

TEST_F(HiddenArguments, HighBoundsOfStrings) {
    // The bound of a string is its High for an open string, else its length minus one; a
    // computed bound is converted to the native integer.
    tnode* n = call(unit_routine("S", {})->procsym, {});
    // build_high_value is called directly here, outside the check of a call, so the current call
    // is set by hand. It is cleared again before n is deleted.
    current_call_node = static_cast<tcallnode*>(n);
    tnode* s = load(local_var("Str", predef_shortstring));
    run_type_check(s);
    // The result is owned separately from s: the same s is passed again further down and deleted
    // on its own at the end.
    std::unique_ptr<tnode> open_high(build_high_value(s, predef_openshortstring));
    ASSERT_EQ(open_high->nodetype, typeconvn);
    tnode* inner = static_cast<ttypeconvnode*>(open_high.get())->left;
    ASSERT_EQ(inner->nodetype, inlinen);
    EXPECT_EQ(static_cast<tinlinenode*>(inner)->inlinenumber, inl_high);
    auto* open_chars = new tarraydef(0, -1, predef_longint);
    open_chars->set_element_def(predef_char);
    // For an open array of characters the bound is Length(s) - 1, hence a subtraction with the
    // length intrinsic on its left, all under the conversion.
    std::unique_ptr<tnode> length_high(build_high_value(s, open_chars));
    inner = static_cast<ttypeconvnode*>(length_high.get())->left;
    ASSERT_EQ(inner->nodetype, subn);
    tnode* length = static_cast<tbinarynode*>(inner)->left;
    ASSERT_EQ(length->nodetype, inlinen);
    EXPECT_EQ(static_cast<tinlinenode*>(length)->inlinenumber, inl_length);
    // A string constant: its length minus one, 0 when empty; an open string takes the High of
    // whatever short string it is given, a constant too.
    for (const char* text : {"four", ""}) {
        tnode* k = string_const(text);
        run_type_check(k);
        std::unique_ptr<tnode> high(build_high_value(k, open_chars));
        ASSERT_EQ(high->nodetype, ordconstn);
        // "four" gives 4 - 1 = 3. Empty text gives 0 and not -1, the same bound as in the open
        // array test above.
        EXPECT_EQ(static_cast<tordconstnode*>(high.get())->value, *text ? 3 : 0);
        // Still its own array of characters, it goes to an open string as a short string.
        std::unique_ptr<tnode> as_open(build_high_value(k, predef_openshortstring));
        ASSERT_EQ(as_open->nodetype, ordconstn);
        // The bound is 255 for both texts: an open string reports the highest index of the short
        // string, not the length of the text.
        EXPECT_EQ(static_cast<tordconstnode*>(as_open.get())->value, 255);
        // This must come after the two checks above, which need the constant as a character array.
        // Once it is a short string, the bound is a conversion node and no longer a folded
        // constant.
        change_string_const_type(static_cast<tstringconstnode*>(k), predef_shortstring);
        std::unique_ptr<tnode> open(build_high_value(k, predef_openshortstring));
        EXPECT_EQ(open->nodetype, typeconvn);
        delete k;
    }
    current_call_node = nullptr;
    delete s;
    delete n;
    tnode* orphan = load(local_var("X", predef_longint));
    // With no current call there is nowhere to attach the temp, so this has to follow the reset of
    // current_call_node.
    unittest::expect_internal_error([&] { load_argument_in_temp(orphan); }, 200410121);
    delete orphan;
}

// A String[10] variable is passed to a var parameter of the default short string type. The call is
// accepted or rejected depending on the switch alone.
TEST_F(HiddenArguments, StrictVarStringsWantTheSameStringType) {
    tstringdef* short10 = nullptr;
    declare_in(unit, [&] { short10 = tstringdef::create_short(10); });
    tprocdef* p = unit_routine("P", {{predef_shortstring, vs_var}});
    // The lax round must come first, because the switch is included for the strict round and not
    // taken out again.
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lax");
        unittest::clear_shown();
        if (strict) current_settings.local_switches.include(cs_strict_var_strings);
        at(7);
        tnode* n = call(p->procsym, {load(local_var(strict ? "S1" : "S2", short10))});
        check(n);
        EXPECT_EQ(failed, strict);
        EXPECT_EQ(message_line(msgid::type_e_stringtypesdoesntmatch), strict ? 7 : -1);
        delete n;
    }
}

} // namespace
} // namespace kqc
