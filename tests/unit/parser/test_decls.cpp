// Tests of the declaration parsers on paths that need no expression or type parser: label
// sections, generic parameter lists, forward types resolved at the end of a type section,
// object bodies without members that need types, typed constants that take nil, and the check
// of names bound for the assembler text.
#include <gtest/gtest.h>

#include <functional>

#include "asmout/aasmtai.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecobj.h"
#include "parser/pdecvar.h"
#include "parser/ptconst.h"
#include "parser/ptype.h"
#include "parser/modes.h"
#include "tests/unit/parser/decl_fixture.h"

namespace kqc {
namespace {

using test::DeclFixture;

class Declarations : public DeclFixture {
  protected:
    /// The items of `list` after its start marker, by kind.
    static std::vector<taitype> kinds(TAsmList& list) {
        std::vector<taitype> r;
        for (auto* i = static_cast<tai*>(list.first()); i; i = static_cast<tai*>(i->next))
            if (i->typ != ait_marker) r.push_back(i->typ);
        return r;
    }
    /// The 32-bit constant items of `list`, in order.
    static std::vector<int64_t> const_values(TAsmList& list) {
        std::vector<int64_t> r;
        for (auto* i = static_cast<tai*>(list.first()); i; i = static_cast<tai*>(i->next))
            if (i->typ == ait_const) r.push_back(static_cast<tai_const*>(i)->value);
        return r;
    }
};

TEST_F(Declarations, LabelsByNameAndNumberAreMadeAlsoWithoutGotoSupport) {
    for (bool goto_on : {false, true}) {
        ASSERT_TRUE(begin("label Start, 10, done;\nx"));
        if (goto_on)
            current_settings.module_switches.include(cs_support_goto);
        else
            current_settings.module_switches.exclude(cs_support_goto);
        ASSERT_TRUE(guarded([] { parse_label_section(); })) << all_lines();
        EXPECT_EQ(pattern, "X");
        for (const char* name : {"Start", "10", "done"}) {
            tsym* s = find(name);
            ASSERT_NE(s, nullptr) << name;
            EXPECT_EQ(s->typ, labelsym);
            EXPECT_EQ(s->real_name(), name);
        }
        EXPECT_EQ(positions_of(5017), goto_on ? std::vector<std::string>{}
                                              : std::vector<std::string>{"1:7"})
            << all_lines();
    }
}

TEST_F(Declarations, LabelSectionNeedsSeparators) {
    ASSERT_TRUE(begin("label a b;"));
    current_settings.module_switches.include(cs_support_goto);
    EXPECT_FALSE(guarded([] { parse_label_section(); }));
    EXPECT_TRUE(shown("\",\" expected but \"identifier B\" found")) << all_lines();
}

TEST_F(Declarations, GenericParametersShareTheUndefinedType) {
    ASSERT_TRUE(begin("T, Key> = x"));
    // The closing bracket is a generic's only inside type declarations.
    block_type = bt_type;
    tsym* const undefined_name = predef_undefined->typesym;
    tgeneric_parameter_list list;
    ASSERT_TRUE(guarded([&] { list = parse_generic_parameter_list(); }));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->real_name(), "T");
    EXPECT_EQ(list[1]->real_name(), "Key");
    for (ttypesym* p : list) {
        EXPECT_EQ(p->typedef_, predef_undefined);
        EXPECT_EQ(p->owner, nullptr);
    }
    EXPECT_EQ(predef_undefined->typesym, undefined_name);
    EXPECT_EQ(token, _RSHARPBRACKET);
    for (ttypesym* p : list)
        delete p;
}

// A pointer to a type declared later is resolved; one to a name never declared reports the
// pointer type's own symbol at its declaration; a class reference needs a class.
TEST_F(Declarations, ForwardTargetsAreResolvedAtTheEndOfTheSection) {
    ASSERT_TRUE(begin("x"));
    auto make_pointer = [&](const std::string& name, const std::string& target, int32_t line,
                            bool classref) {
        current_filepos = token_filepos = {line, 3, 0, 0};
        auto* fwd = new tforwarddef(target, token_filepos);
        tabstractpointerdef* def = classref ? static_cast<tabstractpointerdef*>(new tclassrefdef(fwd))
                                            : new tpointerdef(fwd);
        auto* sym = new ttypesym(name, def);
        unit->insert(sym);
        return std::pair{sym, def};
    };
    std::pair<ttypesym*, tabstractpointerdef*> made[3];
    ASSERT_TRUE(guarded([&] {
        made[0] = make_pointer("PRec", "TRec", 2, false);
        made[1] = make_pointer("PNone", "TNone", 3, false);
        made[2] = make_pointer("CRec", "TRec", 4, true);
    })) << all_lines();
    auto [pfound, found_ptr] = made[0];
    auto [pmissing, missing_ptr] = made[1];
    auto [cref, cref_def] = made[2];
    auto* rec = new torddef(s32bit, 0, 10);
    unit->insert(new ttypesym("TRec", rec));
    unittest::clear_shown();

    ASSERT_TRUE(guarded([&] {
        for (tsym* s : {static_cast<tsym*>(pfound), static_cast<tsym*>(pmissing),
                        static_cast<tsym*>(cref)})
            resolve_forward_types(s);
    })) << all_lines();
    EXPECT_EQ(found_ptr->pointeddef, rec);
    EXPECT_EQ(missing_ptr->pointeddef, error_def);
    EXPECT_EQ(cref_def->pointeddef, rec);
    EXPECT_EQ(positions_of(5009), std::vector<std::string>{"3:3"}) << all_lines();
    EXPECT_TRUE(shown("Forward type not resolved \"PNone\"")) << all_lines();
    EXPECT_EQ(positions_of(4009).size(), 1u) << all_lines();
}

class ObjectBodies : public Declarations {
  protected:
    /// Reads an object body named `name` from `source` (after the `=`); nil when it aborted.
    tdef* body(const std::string& source, const std::string& name = "TFoo") {
        if (!begin(source)) return nullptr;
        if (with_tobject) class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
        set_compile_mode_by_name("OBJZVK", true);
        prepare();
        unittest::clear_shown();
        tdef* result = nullptr;
        if (!guarded([&] { result = parse_object_body(name, nullptr, nullptr, nullptr); }))
            return nullptr;
        return result;
    }
    std::function<void()> prepare = [] {};
    bool with_tobject = true;
};

TEST_F(ObjectBodies, ForwardClassReservesItsVmtAndStaysForward) {
    tdef* d = body("class;");
    ASSERT_NE(d, nullptr) << all_lines();
    auto* obj = static_cast<tobjectdef*>(d);
    EXPECT_EQ(obj->objecttype, odt_class);
    EXPECT_TRUE(obj->objectoptions.contains(oo_is_forward));
    EXPECT_TRUE(obj->objectoptions.contains(oo_has_vmt));
    EXPECT_EQ(obj->childof, nullptr);
    EXPECT_EQ(token, _SEMICOLON);
}

TEST_F(ObjectBodies, ForwardTObjectOfTheSystemUnitBecomesTheRootClass) {
    with_tobject = false;
    prepare = [] { current_settings.module_switches.include(cs_compilesystem); };
    tdef* d = body("class;", "TObject");
    ASSERT_NE(d, nullptr) << all_lines();
    EXPECT_EQ(class_tobject_def, d);
}

// Every class gets a VMT pointer even without virtual methods, and TObject as its parent; an
// old-style object without virtual methods has none.
TEST_F(ObjectBodies, VmtFieldAndParentOfAnEmptyClassAndObject) {
    tdef* c = body("class end;");
    ASSERT_NE(c, nullptr) << all_lines();
    auto* cls = static_cast<tobjectdef*>(c);
    EXPECT_EQ(cls->childof, class_tobject_def);
    EXPECT_TRUE(cls->objectoptions.contains(oo_has_vmt));
    EXPECT_FALSE(cls->objectoptions.contains(oo_is_forward));
    EXPECT_EQ(token, _SEMICOLON);
    EXPECT_EQ(current_parsed_objectdef, nullptr);
    EXPECT_EQ(self_type_reference_level, 0);

    tdef* o = body("object end;");
    ASSERT_NE(o, nullptr) << all_lines();
    auto* obj = static_cast<tobjectdef*>(o);
    EXPECT_EQ(obj->objecttype, odt_object);
    EXPECT_FALSE(obj->objectoptions.contains(oo_has_vmt));
    EXPECT_EQ(obj->childof, nullptr);
}

TEST_F(ObjectBodies, ClassWithAncestorListAndNoMembersEndsAtTheSemicolon) {
    // Without members nothing after the kind word is read but the parents.
    tdef* c = body("class;x", "TBar");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(static_cast<tobjectdef*>(c)->objectoptions.contains(oo_is_forward));
}

TEST_F(ObjectBodies, ClassesDerivedFromPublishableOnesStartPublished) {
    class_tobject_def = nullptr;
    with_tobject = false;
    prepare = [] {
        class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
        class_tobject_def->objectoptions.include(oo_can_have_published);
    };
    tdef* c = body("class end;");
    ASSERT_NE(c, nullptr) << all_lines();
    EXPECT_TRUE(static_cast<tobjectdef*>(c)->objectoptions.contains(oo_can_have_published));
}

// Members that object kinds do not allow, each with its message at its word.
TEST_F(ObjectBodies, MemberErrors) {
    struct Case {
        const char* source;
        const char* mode;
        int32_t nr;
        const char* at;
    };
    for (const Case& c : {
             Case{"class var end;", "OBJZVK", 3224, "1:7"},
             Case{"class\n type end;", "OBJZVK", 3224, "2:2"},
             Case{"class strict end;", "DELPHI", 3214, "1:14"},
             Case{"interface public end;", "OBJZVK", 3172, "1:11"},
             Case{"dispinterface end;", "DELPHI", 3217, "1:15"},
         }) {
        prepare = [&c] { set_compile_mode_by_name(c.mode, true); };
        body(c.source);
        EXPECT_EQ(positions_of(c.nr), std::vector<std::string>{c.at})
            << c.source << "\n" << all_lines();
    }
}

TEST_F(ObjectBodies, InterfacesNeedAnObjectMode) {
    prepare = [] { set_compile_mode_by_name("TP", true); };
    EXPECT_EQ(body("interface end;"), nullptr);
    EXPECT_EQ(positions_of(3162).size(), 1u) << all_lines();
}

TEST_F(ObjectBodies, InterfaceMembersAreVirtualAndItsKindFollowsTheSetting) {
    prepare = [] {
        set_compile_mode_by_name("OBJZVK", true);
        current_settings.interface_type = it_interfacecorba;
    };
    tdef* d = body("interface end;", "IFoo");
    ASSERT_NE(d, nullptr) << all_lines();
    auto* intf = static_cast<tobjectdef*>(d);
    EXPECT_EQ(intf->objecttype, odt_interfacecorba);
    EXPECT_TRUE(intf->objectoptions.contains(oo_has_virtual));
    EXPECT_FALSE(intf->objectoptions.contains(oo_has_vmt));
}

TEST_F(ObjectBodies, LocalClassesAreReportedAndStillRead) {
    tlocalsymtable* locals = nullptr;
    prepare = [&] {
        locals = new tlocalsymtable(nullptr, 2);
        symtable_stack->push(locals);
    };
    tdef* d = body("class end;");
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(positions_of(3021).size(), 1u) << all_lines();
    symtable_stack->pop(locals);
    TSymtable::free_table(locals);
}

class TypedConstants : public Declarations {
  protected:
    TAsmList list;
};

TEST_F(TypedConstants, NilValues) {
    ASSERT_TRUE(begin("nil; nil; nil;"));
    auto* method = new tprocvardef(2);
    method->procoptions.include(po_methodpointer);
    auto* plain = new tprocvardef(2);
    auto* dynamic = new tarraydef(0, -1, predef_longint);
    dynamic->arrayoptions.include(ado_IsDynamicArray);
    dynamic->set_element_def(predef_longint);
    const tblock_type outside = block_type;
    for (tdef* d : std::initializer_list<tdef*>{method, plain, dynamic}) {
        ASSERT_TRUE(guarded([&] { write_typed_constant(&list, d); })) << all_lines();
        consume_token(_SEMICOLON);
    }
    // A method pointer is two words.
    EXPECT_EQ(const_values(list), (std::vector<int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(block_type, outside);
    EXPECT_EQ(status.error_count, 0);
}

TEST_F(TypedConstants, KindsWithoutConstantsAreReportedAndSkipped) {
    ASSERT_TRUE(begin("(1, 2); x"));
    auto* packed = new tarraydef(0, 1, predef_longint);
    packed->arrayoptions.include(ado_IsBitPacked);
    packed->set_element_def(predef_boolean);
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, packed); }));
    EXPECT_EQ(positions_of(4061).size(), 1u) << all_lines();
    EXPECT_EQ(token, _RKLAMMER);

    ASSERT_TRUE(begin("(1, (2)); x"));
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, error_def); }));
    EXPECT_EQ(token, _RKLAMMER);

    ASSERT_TRUE(begin("x; y"));
    set_compile_mode_by_name("DEFAULT", true);
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    obj->insert_vmt_field();
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, obj); }));
    EXPECT_EQ(positions_of(3039).size(), 1u) << all_lines();
    EXPECT_TRUE(list.is_empty());
}

TEST_F(TypedConstants, ClassConstantsTakeOnlyNil) {
    ASSERT_TRUE(begin("nil; Other; x"));
    auto* cls = new tobjectdef(odt_class, "TC", nullptr);
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, cls); }));
    consume_token(_SEMICOLON);
    EXPECT_EQ(status.error_count, 0);
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, cls); }));
    EXPECT_EQ(token, _SEMICOLON);
    EXPECT_EQ(positions_of(3039), std::vector<std::string>{"1:6"}) << all_lines();
    EXPECT_EQ(const_values(list), std::vector<int64_t>{0});
}

// The definition: section, symbol, value, end; `public` makes it visible under its declared
// name.
TEST_F(TypedConstants, InitialisedDataWithPublicName) {
    ASSERT_TRUE(begin("nil public;"));
    auto* dynamic = new tarraydef(0, -1, predef_longint);
    dynamic->arrayoptions.include(ado_IsDynamicArray);
    dynamic->set_element_def(predef_longint);
    auto* sym = new tstaticvarsym("Table", vs_const, dynamic, {});
    unit->insert(sym);
    ASSERT_TRUE(guarded([&] { write_initialised_data(&list, sym); })) << all_lines();
    EXPECT_TRUE(sym->varoptions.contains(vo_is_typed_const));
    EXPECT_TRUE(sym->varoptions.contains(vo_is_public));
    EXPECT_EQ(sym->varstate, vs_initialised);
    EXPECT_EQ(sym->mangled_name(), "Table");
    const std::vector<taitype> expected = {ait_section, ait_align, ait_symbol, ait_const,
                                           ait_symbol_end};
    EXPECT_EQ(kinds(list), expected);
    EXPECT_EQ(token, _SEMICOLON);
}

TEST(AssemblerNames, CharactersThatWouldBreakTheAssemblerTextAreReplaced) {
    unittest::MessageCapture capture;
    capture.start();
    startup_globals();
    startup_diagnostics();
    unittest::clear_shown();
    EXPECT_EQ(checked_assembler_name("zvk_Init$1.a"), "zvk_Init$1.a");
    EXPECT_EQ(unittest::shown_lines.size(), 0u);
    EXPECT_EQ(checked_assembler_name("x@y \"z\"\n"), "x_y__z__");
    EXPECT_EQ(checked_assembler_name(""), "_");
    EXPECT_EQ(status.error_count, 2);
    shutdown_diagnostics();
    shutdown_globals();
    capture.stop();
}

} // namespace
} // namespace kqc
