// Tests of the declaration parsers: label, const, resource-string, type and var sections,
// generic parameter lists, forward types resolved at the end of a type section, record layout
// with variant parts, object and class bodies with their members, properties, and typed
// constants of every kind written as data items.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "asmout/aasmtai.h"
#include "nodes/ninl.h"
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
        EXPECT_EQ(positions_of(msgid::sym_e_gotoandlabelarenot),
                  goto_on ? std::vector<std::string>{} : std::vector<std::string>{"1:7"})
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
    EXPECT_EQ(positions_of(msgid::sym_e_forwardtypenotresolved), std::vector<std::string>{"3:3"})
        << all_lines();
    EXPECT_TRUE(shown("Forward type not resolved \"PNone\"")) << all_lines();
    EXPECT_EQ(positions_of(msgid::type_e_classtypeexpectedbut).size(), 1u) << all_lines();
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
    EXPECT_EQ(positions_of(msgid::parser_f_youneedobjzvks2ordelphi).size(), 1u) << all_lines();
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
    EXPECT_EQ(positions_of(msgid::parser_e_localclassdefinitions).size(), 1u) << all_lines();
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
    EXPECT_EQ(positions_of(msgid::type_e_constantpackedarrays).size(), 1u) << all_lines();
    EXPECT_EQ(token, _RKLAMMER);

    ASSERT_TRUE(begin("(1, (2)); x"));
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, error_def); }));
    EXPECT_EQ(token, _RKLAMMER);

    ASSERT_TRUE(begin("x; y"));
    set_compile_mode_by_name("DEFAULT", true);
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    obj->insert_vmt_field();
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, obj); }));
    EXPECT_EQ(positions_of(msgid::parser_e_typedconstantsofclasses).size(), 1u) << all_lines();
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
    EXPECT_EQ(positions_of(msgid::parser_e_typedconstantsofclasses),
              std::vector<std::string>{"1:6"})
        << all_lines();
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

namespace kqc {
namespace {

using test::DeclFixture;

// ---- Constant and resource-string sections -------------------------------------------------

class ConstSections : public DeclFixture {
  protected:
    tconstsym* constant(const std::string& name) {
        tsym* s = find(name);
        EXPECT_NE(s, nullptr) << name << "\n" << all_lines();
        EXPECT_EQ(s ? s->typ : abstractsym, constsym) << name;
        return s && s->typ == constsym ? static_cast<tconstsym*>(s) : nullptr;
    }
};

TEST_F(ConstSections, EachValueKindMakesItsConstant) {
    global_var("A", predef_longint);
    ASSERT_TRUE(begin("const N = nil; R = 2.5; S = 'ab'; I = 7 deprecated;\n"
                      "  Bad = A;\nbegin"));
    ASSERT_TRUE(guarded([] { parse_const_section(); })) << all_lines();
    EXPECT_EQ(token, _BEGIN);
    EXPECT_EQ(constant("N")->consttyp, constnil);
    EXPECT_EQ(constant("R")->consttyp, constreal);
    EXPECT_EQ(constant("R")->valuereal, 2.5);
    EXPECT_EQ(constant("S")->consttyp, conststring);
    EXPECT_EQ(constant("S")->valuestr.substr(0, 2), "ab");
    EXPECT_EQ(constant("S")->value_len(), 2);
    tconstsym* i = constant("I");
    EXPECT_EQ(i->valueord, 7);
    EXPECT_TRUE(i->symoptions.contains(sp_hint_deprecated));
    EXPECT_EQ(find("Bad"), nullptr);
    EXPECT_EQ(positions_of(msgid::parser_e_illegalexpression).size(), 1u) << all_lines();
}

// A routine of the system unit that the compiler evaluates folds in a constant section; a
// plain routine named there is still no constant.
TEST_F(ConstSections, BuiltInRoutinesAreCalledInConstantExpressions) {
    tprocdef* chr = routine_of("Chr", {predef_byte}, predef_char);
    chr->proccalloption = pocall_internproc;
    chr->extnumber = inl_chr;
    routine_of("Plain", {predef_byte}, predef_char);
    ASSERT_TRUE(begin("const C = Chr(65);\n  D = Plain(66);\nbegin"));
    ASSERT_TRUE(guarded([] { parse_const_section(); })) << all_lines();
    tconstsym* c = constant("C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->consttyp, constord);
    EXPECT_EQ(c->valueord, 65);
    EXPECT_EQ(c->constdef, predef_char);
    EXPECT_EQ(find("D"), nullptr);
    EXPECT_EQ(positions_of(msgid::parser_e_illegalexpression).size(), 1u) << all_lines();
}

TEST_F(ConstSections, ResourceStringsTakeStringsAndCharacters) {
    ASSERT_TRUE(begin("resourcestring Hello = 'hello'; One = 'x'; Num = 3;\nbegin"));
    ASSERT_TRUE(guarded([] { parse_resourcestring_section(); })) << all_lines();
    EXPECT_EQ(constant("Hello")->consttyp, constresourcestring);
    EXPECT_EQ(constant("Hello")->value_len(), 5);
    EXPECT_EQ(constant("One")->consttyp, constresourcestring);
    EXPECT_EQ(constant("One")->value_len(), 1);
    EXPECT_EQ(find("Num"), nullptr);
    // Reported at the name of the entry.
    EXPECT_EQ(positions_of(msgid::parser_e_illegalexpression), std::vector<std::string>{"1:44"})
        << all_lines();
}

// Sections that belong to units are reported inside a routine and still read.
TEST_F(ConstSections, UnitLevelSectionsInsideARoutine) {
    struct Case {
        const char* source;
        void (*section)();
        int32_t nr;
    };
    for (const Case& c : {Case{"resourcestring S = 'a'; begin", parse_resourcestring_section, 3152},
                          Case{"threadvar end", parse_threadvar_section, 3147}}) {
        symtable_stack->push(routine->localst);
        ASSERT_TRUE(begin(c.source));
        EXPECT_TRUE(guarded(c.section)) << c.source << "\n" << all_lines();
        symtable_stack->pop(routine->localst);
        EXPECT_EQ(positions_of(c.nr).size(), 1u) << c.source << "\n" << all_lines();
    }
}

// ---- Typed constants of hand-made types -----------------------------------------------------

class TypedValues : public DeclFixture {
  protected:
    /// The items `write_typed_constant` makes for `source` of `def`, after the source's end.
    std::vector<std::string> items(tdef* def, const std::string& source) {
        TAsmList list;
        out_.clear();
        if (!begin(source) || !guarded([&] { write_typed_constant(&list, def); })) {
            out_.push_back("aborted");
            return out_;
        }
        describe(list, out_);
        return out_;
    }
    /// One text per item: "c8 97", "c32 -1", "sym L..+0", "str 'ab'", "align 4", "r64", ...
    static void describe(TAsmList& list, std::vector<std::string>& out) {
        for (auto* i = static_cast<tai*>(list.first()); i; i = static_cast<tai*>(i->next)) {
            switch (i->typ) {
                case ait_const: {
                    auto* c = static_cast<tai_const*>(i);
                    if (c->sym)
                        out.push_back("sym+" + std::to_string(c->value));
                    else
                        out.push_back("c" + std::to_string(c->size() * 8) + " " +
                                      std::to_string(c->value));
                    break;
                }
                case ait_string:
                    out.push_back("str '" + static_cast<tai_string*>(i)->str + "'");
                    break;
                case ait_real_64bit:
                    out.push_back("r64");
                    break;
                case ait_comp_64bit:
                    out.push_back("comp " + std::to_string(static_cast<tai_comp_64bit*>(i)->value));
                    break;
                case ait_marker:
                    break;
                default:
                    out.push_back("item " + std::to_string(i->typ));
                    break;
            }
        }
    }
    /// The items of the module's list `which`.
    static std::vector<std::string> list_items(TAsmListType which) {
        std::vector<std::string> out;
        describe(*current_asmdata->asm_lists[which], out);
        return out;
    }
    tarraydef* array_of(int32_t low, int32_t high, tdef* element) {
        auto* a = new tarraydef(low, high, predef_longint);
        a->set_element_def(element);
        return a;
    }
    /// A record of LongInt fields named as given.
    trecorddef* record_of(std::initializer_list<const char*> names) {
        auto* fields = new trecordsymtable(0);
        for (const char* n : names)
            fields->add_field(new tfieldvarsym(n, vs_value, predef_longint, {}));
        return new trecorddef(fields);
    }
    std::vector<std::string> out_;
};

TEST_F(TypedValues, ShortStringsFillTheirDeclaredLength) {
    auto* s5 = tstringdef::create_short(5);
    EXPECT_EQ(items(s5, "'ab'"), (std::vector<std::string>{"c8 2", "str 'ab'", "str '   '"}));
    EXPECT_TRUE(positions_of(msgid::parser_w_stringislongerthan).empty());
    EXPECT_EQ(items(s5, "'abcdefg'"), (std::vector<std::string>{"c8 5", "str 'abcde'"}));
    EXPECT_EQ(positions_of(msgid::parser_w_stringislongerthan).size(), 1u) << all_lines();
}

TEST_F(TypedValues, AnsiStringsPointAtTheirCountedData) {
    EXPECT_EQ(items(predef_ansistring, "''"), std::vector<std::string>{"c32 0"});
    EXPECT_EQ(items(predef_ansistring, "'abc'"), std::vector<std::string>{"sym+0"});
    const std::vector<std::string> data = list_items(al_const);
    ASSERT_GE(data.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(data.end() - 4, data.end()),
              (std::vector<std::string>{"c32 -1", "c32 3", "item " + std::to_string(ait_label),
                                        std::string("str 'abc") + '\0' + "'"}));
}

TEST_F(TypedValues, CharArraysFromStrings) {
    auto* chars = array_of(1, 3, predef_char);
    EXPECT_EQ(items(chars, "'ab'"), (std::vector<std::string>{"c8 97", "c8 98", "c8 0"}));
    EXPECT_TRUE(positions_of(msgid::parser_e_stringlengthislarger).empty());
    items(chars, "'abcd'");
    EXPECT_EQ(positions_of(msgid::parser_e_stringlengthislarger).size(), 1u) << all_lines();
    EXPECT_EQ(items(array_of(0, 1, predef_longint), "(1, 2)"),
              (std::vector<std::string>{"c32 1", "c32 2"}));
}

TEST_F(TypedValues, OrdinalsByKind) {
    EXPECT_EQ(items(predef_word, "65535"), std::vector<std::string>{"c16 65535"});
    EXPECT_EQ(items(predef_boolean, "true"), std::vector<std::string>{"c8 1"});
    EXPECT_EQ(items(predef_char, "'z'"), std::vector<std::string>{"c8 122"});
    EXPECT_EQ(items(predef_widechar, "'z'"), std::vector<std::string>{"c16 122"});
    EXPECT_EQ(items(predef_int64, "-2"), std::vector<std::string>{"c64 -2"});
    EXPECT_EQ(items(predef_byte, "'a'"), std::vector<std::string>{});
    EXPECT_EQ(positions_of(msgid::parser_e_illegalexpression).size(), 1u) << all_lines();
}

TEST_F(TypedValues, CurrencyIsScaledByTenThousand) {
    tdef* currency = predef_s64currency;
    const std::string kind = currency->typ == floatdef ? "comp " : "c64 ";
    EXPECT_EQ(items(currency, "1.5"), std::vector<std::string>{kind + "15000"});
    EXPECT_EQ(items(currency, "5"), std::vector<std::string>{kind + "50000"});
}

TEST_F(TypedValues, DoublesSwapTheirWordsForFpa) {
    for (bool emulated : {false, true}) {
        current_settings.fpu_type = fpu_fpa;
        if (emulated)
            current_settings.module_switches.include(cs_fp_emulation);
        else
            current_settings.module_switches.exclude(cs_fp_emulation);
        TAsmList list;
        ASSERT_TRUE(begin("1.0"));
        ASSERT_TRUE(guarded([&] { write_typed_constant(&list, predef_s64real); }));
        auto* item = static_cast<tai*>(list.first()->next);
        ASSERT_EQ(item->typ, ait_real_64bit);
        const tai_real_64bit expected_plain(1.0);
        auto* got = static_cast<tai_real_64bit*>(item);
        std::unique_ptr<tai_real_64bit> swapped(tai_real_64bit::create_swapped(1.0));
        EXPECT_EQ(std::memcmp(&got->value, emulated ? &expected_plain.value : &swapped->value,
                              sizeof got->value),
                  0)
            << emulated;
    }
}

// Fields named out of order, skipped or left out; the gaps are zero bytes.
TEST_F(TypedValues, RecordFieldOrder) {
    trecorddef* rec = record_of({"A", "B", "C"});
    EXPECT_EQ(items(rec, "(A: 1; B: 2; C: 3)"),
              (std::vector<std::string>{"c32 1", "c32 2", "c32 3"}));
    EXPECT_EQ(status.error_count, 0) << all_lines();

    items(rec, "(A: 1; B: 2; A: 3)");
    EXPECT_EQ(positions_of(msgid::parser_e_illegalorderofrecord).size(), 1u) << all_lines();

    struct Case {
        const char* mode;
        int32_t nr;
    };
    for (const Case& c : {Case{"OBJZVK", 3176}, Case{"DELPHI", 3175}}) {
        set_compile_mode_by_name(c.mode, true);
        const std::vector<std::string> got = items(rec, "(A: 1; C: 3)");
        EXPECT_EQ(positions_of(c.nr), std::vector<std::string>{"1:11"}) << c.mode << all_lines();
        if (c.nr == 3175) {
            EXPECT_EQ(got, (std::vector<std::string>{"c32 1", "c8 0", "c8 0", "c8 0", "c8 0",
                                                     "c32 3"}));
        }
    }
    set_compile_mode_by_name("DEFAULT", true);
    EXPECT_EQ(items(rec, "(A: 1)"),
              (std::vector<std::string>{"c32 1", "c8 0", "c8 0", "c8 0", "c8 0", "c8 0", "c8 0",
                                        "c8 0", "c8 0"}));
    EXPECT_EQ(positions_of(msgid::parser_w_somefieldscomingafter).size(), 1u) << all_lines();
    items(rec, "(Z: 1)");
    EXPECT_EQ(positions_of(msgid::sym_e_unknownrecordfield).size(), 1u) << all_lines();
}

TEST_F(TypedValues, GuidsFromTheirText) {
    rec_tguid_def = record_of({"D1", "D2", "D3", "D4"});
    const std::vector<std::string> got =
        items(rec_tguid_def, "'{01234567-89AB-CDEF-0123-456789ABCDEF}'");
    ASSERT_EQ(got.size(), 11u) << all_lines();
    EXPECT_EQ(got[0], "c32 19088743");
    EXPECT_EQ(got[1], "c16 35243");
    EXPECT_EQ(got[10], "c8 239");
    items(rec_tguid_def, "'{0123}'");
    EXPECT_EQ(positions_of(msgid::parser_e_improperguidsyntax).size(), 1u) << all_lines();
}

TEST_F(TypedValues, SetsKeepTheirBytesOrReverseEachWord) {
    auto* small = new tsetdef(predef_byte, 31);
    ASSERT_EQ(small->size(), 4);
    EXPECT_EQ(items(small, "[0, 9]"),
              (std::vector<std::string>{"c8 1", "c8 2", "c8 0", "c8 0"}));
    const tendian saved = target_info.endian;
    target_info.endian = source_info.endian == endian_little ? endian_big : endian_little;
    EXPECT_EQ(items(small, "[0, 9]"),
              (std::vector<std::string>{"c8 0", "c8 0", "c8 2", "c8 1"}));
    target_info.endian = saved;
}

TEST_F(TypedValues, AddressesAddFieldAndElementOffsets) {
    trecorddef* rec = record_of({"A", "B"});
    auto* arr = array_of(2, 5, rec);
    global_var("T", arr);
    auto* pointer = new tpointerdef(predef_longint);
    // Element 3 starts one record (8 bytes) after element 2; field B 4 bytes into it.
    EXPECT_EQ(items(pointer, "@T[3].B"), std::vector<std::string>{"sym+12"}) << all_lines();
    EXPECT_EQ(items(pointer, "nil"), std::vector<std::string>{"c32 0"});
}

TEST_F(TypedValues, PCharDataLivesInTheConstantsList) {
    EXPECT_EQ(items(predef_char_pointer, "'hi'"), std::vector<std::string>{"sym+0"});
    const std::vector<std::string> data = list_items(al_const);
    ASSERT_GE(data.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(data.end() - 2, data.end()),
              (std::vector<std::string>{"item " + std::to_string(ait_label),
                                        std::string("str 'hi") + '\0' + "'"}));
}

TEST_F(TypedValues, RoutineAddresses) {
    tprocdef* single = routine_of("Proc0", {});
    single->procsym->change_owner(unit);
    auto* procvar = new tprocvardef(2);
    EXPECT_EQ(items(procvar, "@Proc0"), std::vector<std::string>{"sym+0"}) << all_lines();
    EXPECT_EQ(items(predef_void_pointer, "@Proc0"), std::vector<std::string>{"sym+0"})
        << all_lines();
    tprocdef* first = routine_of("Twice", {});
    add_overload(first->procsym, {predef_longint});
    first->procsym->change_owner(unit);
    items(predef_void_pointer, "@Twice");
    EXPECT_EQ(positions_of(msgid::parser_e_functionsvariables).size(), 1u) << all_lines();
}

TEST_F(TypedValues, PublicNamesAreChecked) {
    struct Case {
        const char* source;
        const char* mangled;
        int errors;
    };
    for (const Case& c : {Case{"nil public name 'shared_table';", "shared_table", 0},
                          Case{"nil public name 'a b@c';", "a_b_c", 1}}) {
        ASSERT_TRUE(begin(c.source));
        auto* sym = new tstaticvarsym("Table", vs_const, new tpointerdef(predef_longint), {});
        unit->insert(sym);
        TAsmList out;
        ASSERT_TRUE(guarded([&] { write_initialised_data(&out, sym); })) << all_lines();
        EXPECT_EQ(sym->mangled_name(), c.mangled);
        EXPECT_EQ(positions_of(msgid::parser_e_illegalassemblername).size(),
                  static_cast<std::size_t>(c.errors))
            << all_lines();
    }
}

// ---- Properties named again in a derived object type ----------------------------------------

class InheritedProperties : public DeclFixture {
  protected:
    void SetUp() override {
        DeclFixture::SetUp();
        set_compile_mode_by_name("OBJZVK", true);
        base = new tobjectdef(odt_class, "TBase", nullptr);
        derived = new tobjectdef(odt_class, "TDerived", base);
        for (auto [name, def] : {std::pair<const char*, tdef*>{"Count", predef_longint},
                                 {"Big", predef_int64},
                                 {"Name", predef_ansistring}}) {
            auto* p = new tpropertysym(name);
            p->propdef = def;
            p->default_ = 42;
            base->member_table->insert(p);
        }
        derived->member_table->add_field(new tfieldvarsym("FCount", vs_value, predef_longint, {}));
        derived->member_table->add_field(new tfieldvarsym("FName", vs_value, predef_ansistring, {}));
        derived->member_table->add_field(new tfieldvarsym("FOn", vs_value, predef_boolean, {}));
    }
    /// The property declared by `source` (after `property`) in TDerived.
    tpropertysym* declare(const std::string& source) {
        tpropertysym* p = nullptr;
        if (!begin(source)) return nullptr;
        symtable_stack->push(derived->member_table);
        guarded([&] { p = parse_property_declaration(derived); });
        symtable_stack->pop(derived->member_table);
        return p;
    }
    /// Takes the property out again, so that the next case may declare it anew.
    void forget(tpropertysym* p) {
        if (p) derived->member_table->delete_sym(p);
    }
    tobjectdef* base = nullptr;
    tobjectdef* derived = nullptr;
};

TEST_F(InheritedProperties, TheAncestorsPropertyIsTakenOver) {
    tpropertysym* p = declare("Count read FCount stored FOn;");
    ASSERT_NE(p, nullptr) << all_lines();
    EXPECT_EQ(status.error_count, 0) << all_lines();
    EXPECT_EQ(p->propdef, predef_longint);
    EXPECT_EQ(p->default_, 42);
    EXPECT_NE(p->overriddenpropsym, nullptr);
    ASSERT_FALSE(p->propaccesslist[palt_read]->is_empty());
    EXPECT_EQ(p->propaccesslist[palt_read]->first->sltype, sl_load);
    EXPECT_TRUE(p->propoptions.contains(ppo_stored));
    EXPECT_EQ(token, _SEMICOLON);
}

TEST_F(InheritedProperties, ClauseErrors) {
    struct Case {
        const char* source;
        int32_t nr;
    };
    for (const Case& c : {Case{"Missing;", 3109},
                          Case{"Count read FName;", 4001},
                          Case{"Count read Nothing;", 3181},
                          Case{"Count stored FCount;", 3154},
                          Case{"Name default 'x';", 3131},
                          Case{"Big default 5000000000;", 3227}}) {
        tpropertysym* p = declare(c.source);
        EXPECT_EQ(positions_of(c.nr).size(), 1u) << c.source << "\n" << all_lines();
        EXPECT_TRUE(positions_of(msgid::sym_e_duplicateidentifier).empty()) << c.source;
        forget(p);
    }
}

TEST_F(InheritedProperties, StoredAndDefaultWords) {
    tpropertysym* p = declare("Count stored false default 7;");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->propoptions.contains(ppo_stored));
    EXPECT_EQ(p->default_, 7);
    forget(p);
    p = declare("Count stored true;");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->propoptions.contains(ppo_stored));
    EXPECT_EQ(p->default_, static_cast<int32_t>(0x80000000u));
    forget(p);
    p = declare("Count nodefault;");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->default_, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(status.error_count, 0) << all_lines();
}

} // namespace
} // namespace kqc

namespace kqc {
namespace {

using test::DeclFixture;

class ObjectMembers : public DeclFixture {
  protected:
    /// Reads the body `source` (after the `=`) of TFoo in `mode`.
    tobjectdef* body(const std::string& source, const char* mode) {
        if (!begin(source)) return nullptr;
        set_compile_mode_by_name(mode, true);
        tdef* d = nullptr;
        if (!guarded([&] { d = parse_object_body("TFoo", nullptr, nullptr, nullptr); }))
            return nullptr;
        return d && d->typ == objectdef ? static_cast<tobjectdef*>(d) : nullptr;
    }
};

// TP mode reserves no `property`; with the word switched on, an object still may not have one.
TEST_F(ObjectMembers, PropertiesOfOldStyleObjectsAreASyntaxErrorInTpMode) {
    if (!begin("object property Count; end;")) FAIL();
    set_compile_mode_by_name("TP", true);
    current_settings.mode_switches.include(m_property);
    guarded([] { parse_object_body("TFoo", nullptr, nullptr, nullptr); });
    EXPECT_EQ(positions_of(msgid::parser_e_parsersyntaxerror).size(), 1u) << all_lines();
    body("object property Count; end;", "OBJZVK");
    EXPECT_TRUE(positions_of(msgid::parser_e_parsersyntaxerror).empty()) << all_lines();
}

TEST_F(ObjectMembers, TheDefaultPropertyMustBeAnArrayProperty) {
    class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
    auto* count = new tpropertysym("Count");
    count->propdef = predef_longint;
    class_tobject_def->member_table->insert(count);
    tobjectdef* def = body("class property Count; default; end;", "OBJZVK");
    ASSERT_NE(def, nullptr) << all_lines();
    EXPECT_TRUE(def->objectoptions.contains(oo_has_default_property));
    EXPECT_EQ(positions_of(msgid::parser_e_thedefaultproperty).size(), 1u) << all_lines();
    auto* prop = static_cast<tpropertysym*>(def->member_table->find("COUNT"));
    ASSERT_NE(prop, nullptr);
    EXPECT_TRUE(prop->propoptions.contains(ppo_defaultproperty));
}

// The VMT pointer of an object constant is written once, at its offset between the fields.
TEST_F(ObjectMembers, ObjectConstantsWriteTheirVmtOnce) {
    ASSERT_TRUE(begin("(A: 1; B: 2; C: 3)"));
    // The default dialects refuse constants of objects with a VMT.
    set_compile_mode_by_name("TP", true);
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    obj->member_table->add_field(new tfieldvarsym("A", vs_value, predef_longint, {}));
    obj->insert_vmt_field();
    obj->member_table->add_field(new tfieldvarsym("B", vs_value, predef_longint, {}));
    obj->member_table->add_field(new tfieldvarsym("C", vs_value, predef_longint, {}));
    TAsmList list;
    ASSERT_TRUE(guarded([&] { write_typed_constant(&list, obj); })) << all_lines();
    std::vector<std::string> got;
    for (auto* i = static_cast<tai*>(list.first()); i; i = static_cast<tai*>(i->next)) {
        if (i->typ != ait_const) continue;
        auto* c = static_cast<tai_const*>(i);
        got.push_back(c->sym ? "vmt" : std::to_string(c->value));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1", "vmt", "2", "3"}));
    EXPECT_EQ(status.error_count, 0) << all_lines();
}

} // namespace
} // namespace kqc

namespace kqc {
namespace {

using test::DeclFixture;

/// Sections read with the type parser: type, var and the declarations inside them.
class TypedSections : public DeclFixture {
  protected:
    /// Reads the sections of `source` up to `begin`; false when it aborted.
    bool sections(const std::string& source, const char* mode = "OBJZVK") {
        if (!begin(source)) return false;
        set_compile_mode_by_name(mode, true);
        return guarded([] {
            while (token != _BEGIN && token != _EOF) {
                if (token == _TYPE)
                    parse_type_section();
                else if (token == _VAR)
                    parse_var_section();
                else if (token == _CONST)
                    parse_const_section();
                else
                    consume_token(_BEGIN);
            }
        });
    }
    tdef* type_of(const std::string& name) {
        tsym* s = find(name);
        EXPECT_TRUE(s && s->typ == typesym) << name << "\n" << all_lines();
        return s && s->typ == typesym ? static_cast<ttypesym*>(s)->typedef_ : nullptr;
    }
    tfieldvarsym* field(tdef* rec, const std::string& name) {
        auto* f = static_cast<tsym*>(static_cast<tabstractrecorddef*>(rec)->member_table->find(
            upper_string(name)));
        EXPECT_TRUE(f && f->typ == fieldvarsym) << name;
        return f && f->typ == fieldvarsym ? static_cast<tfieldvarsym*>(f) : nullptr;
    }
};

// Every variant starts at the record's size so far rounded up to the union's alignment; the
// record ends after the largest variant.
TEST_F(TypedSections, VariantPartsShareOneOffset) {
    ASSERT_TRUE(sections("type TR = record\n"
                         "  Tag: Byte;\n"
                         "  case Kind: Byte of\n"
                         "    0: (A: LongInt; B: LongInt);\n"
                         "    1: (C: Word);\n"
                         "end;\nbegin"))
        << all_lines();
    tdef* rec = type_of("TR");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(field(rec, "Tag")->fieldoffset, 0);
    EXPECT_EQ(field(rec, "Kind")->fieldoffset, 1);
    EXPECT_EQ(field(rec, "A")->fieldoffset, 4);
    EXPECT_EQ(field(rec, "C")->fieldoffset, 4);
    EXPECT_EQ(field(rec, "B")->fieldoffset, 8);
    EXPECT_EQ(rec->size(), 12);
    EXPECT_EQ(status.error_count, 0) << all_lines();
}

TEST_F(TypedSections, ManagedFieldsInVariantsAndBadSelectors) {
    class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
    sections("type TK = class end;\n"
             "  TR = record case LongInt of 0: (S: AnsiString); 1: (O: TK); end;\n"
             "  TQ = record case Int64 of 0: (X: Byte); end;\nbegin");
    // The string field is refused; the class field is not.
    EXPECT_EQ(positions_of(msgid::parser_e_datatypeswhichrequire), std::vector<std::string>{"2:48"})
        << all_lines();
    EXPECT_EQ(positions_of(msgid::type_e_ordinalexpressionexpected).size(), 1u) << all_lines();
    EXPECT_EQ(status.error_count, 2) << all_lines();
}

TEST_F(TypedSections, PointersToLaterTypesAndForwardClasses) {
    ASSERT_TRUE(sections("type PNode = ^TNode;\n"
                         "  TNode = record Next: PNode; end;\n"
                         "  PLost = ^TLost;\n"
                         "  TFwd = class;\n"
                         "  CFwd = class of TFwd;\n"
                         "  TFwd = class X: LongInt; end;\nbegin"))
        << all_lines();
    auto* pnode = static_cast<tpointerdef*>(type_of("PNode"));
    EXPECT_EQ(pnode->pointeddef, type_of("TNode"));
    EXPECT_EQ(static_cast<tpointerdef*>(type_of("PLost"))->pointeddef, error_def);
    EXPECT_EQ(positions_of(msgid::sym_e_forwardtypenotresolved), std::vector<std::string>{"3:3"})
        << all_lines();
    auto* fwd = static_cast<tobjectdef*>(type_of("TFwd"));
    EXPECT_FALSE(fwd->objectoptions.contains(oo_is_forward));
    EXPECT_EQ(static_cast<tclassrefdef*>(type_of("CFwd"))->pointeddef, fwd);
    EXPECT_NE(field(fwd, "X"), nullptr);
}

TEST_F(TypedSections, VariablesWithInitialValuesAndAbsolutes) {
    ASSERT_TRUE(sections("var A: LongInt = 5;\n"
                         "  B: LongInt absolute A;\n"
                         "  C, D: Byte;\n"
                         "  E, F: LongInt = 1;\nbegin"))
        << all_lines();
    auto* a = static_cast<tstaticvarsym*>(find("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->varoptions.contains(vo_is_typed_const));
    EXPECT_EQ(a->varstate, vs_initialised);
    tsym* b = find("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->typ, absolutevarsym);
    EXPECT_EQ(static_cast<tabsolutevarsym*>(b)->abstyp, tovar);
    EXPECT_EQ(find("C")->typ, staticvarsym);
    EXPECT_EQ(positions_of(msgid::parser_e_onlyonevariablecan).size(), 1u) << all_lines();
}

// In TP mode `=` after a variable's type is no initial value.
TEST_F(TypedSections, NoInitialValuesInTpMode) {
    EXPECT_FALSE(sections("var A: LongInt = 5;\nbegin", "TP"));
    EXPECT_TRUE(shown("\";\" expected but \"=\" found")) << all_lines();
}

TEST_F(TypedSections, ExternalAndPublicVariables) {
    ASSERT_TRUE(sections("var X: LongInt; cvar; external;\n"
                         "  Y: LongInt; external 'libm' name 'y_in_lib';\n"
                         "  Z: LongInt; public name 'z_out';\n"
                         "  W: LongInt; external 'libw'; export;\nbegin"))
        << all_lines();
    auto* x = static_cast<tstaticvarsym*>(find("X"));
    EXPECT_TRUE(x->varoptions.contains(vo_is_external));
    EXPECT_EQ(x->mangled_name(), target_info.c_prefix + "X");
    auto* y = static_cast<tstaticvarsym*>(find("Y"));
    EXPECT_EQ(y->mangled_name(), "y_in_lib");
    EXPECT_TRUE(y->varoptions.contains(vo_is_external));
    auto* z = static_cast<tstaticvarsym*>(find("Z"));
    EXPECT_TRUE(z->varoptions.contains(vo_is_public));
    EXPECT_EQ(z->mangled_name(), "z_out");
    EXPECT_EQ(positions_of(msgid::parser_e_cantusebothexportand).size(), 1u) << all_lines();
}

TEST_F(TypedSections, ClassesWithFieldsMethodsAndProperties) {
    class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
    ASSERT_TRUE(sections("type TC = class\n"
                         "  private FCount: LongInt;\n"
                         "  public\n"
                         "    constructor Create;\n"
                         "    destructor Destroy; virtual;\n"
                         "    procedure Step; virtual;\n"
                         "    property Count: LongInt read FCount write FCount default 3;\n"
                         "  end;\nbegin"))
        << all_lines();
    auto* tc = static_cast<tobjectdef*>(type_of("TC"));
    ASSERT_NE(tc, nullptr);
    EXPECT_TRUE(tc->objectoptions.contains(oo_has_private));
    EXPECT_TRUE(tc->objectoptions.contains(oo_has_constructor));
    EXPECT_TRUE(tc->objectoptions.contains(oo_has_destructor));
    EXPECT_TRUE(tc->objectoptions.contains(oo_has_virtual));
    EXPECT_TRUE(field(tc, "FCount")->symoptions.contains(sp_private));
    auto* count = static_cast<tpropertysym*>(tc->member_table->find("COUNT"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->propdef, predef_longint);
    EXPECT_EQ(count->default_, 3);
    EXPECT_FALSE(count->propaccesslist[palt_write]->is_empty());
    EXPECT_EQ(status.error_count, 0) << all_lines();
}

TEST_F(TypedSections, ConstructorAndDestructorRules) {
    class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
    sections("type TC = class\n"
             "  private constructor Create;\n"
             "  public destructor Done;\n"
             "  destructor Free;\n"
             "  end;\n"
             "  I = interface constructor Make; end;\nbegin");
    EXPECT_EQ(positions_of(msgid::parser_w_constructorshouldbe).size(), 1u) << all_lines();
    EXPECT_EQ(positions_of(msgid::parser_n_classshouldhaveone).size(), 1u) << all_lines();
    EXPECT_EQ(positions_of(msgid::parser_e_conanddestructorsarent).size(), 1u) << all_lines();
}

TEST_F(TypedSections, GenericsRecordTheirTokensAndRefuseOtherTypes) {
    sections("type generic TBox<T> = class Value: T; end;\n"
             "  generic TArr<T> = array[0..1] of T;\nbegin");
    tdef* box = type_of("TBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->defoptions.contains(df_generic));
    EXPECT_NE(static_cast<tstoreddef*>(box)->generic_token_buf, nullptr);
    EXPECT_EQ(positions_of(msgid::parser_e_thistypecantbeageneric).size(), 1u) << all_lines();
}

} // namespace
} // namespace kqc

namespace kqc {
namespace {

using test::DeclFixture;

class MoreSections : public DeclFixture {
  protected:
    bool sections(const std::string& source) {
        if (!begin(source)) return false;
        set_compile_mode_by_name("OBJZVK", true);
        class_tobject_def = new tobjectdef(odt_class, "TObject", nullptr);
        intf_iunknown_def = nullptr;
        return guarded([] {
            while (token == _TYPE || token == _CONST)
                if (token == _TYPE)
                    parse_type_section();
                else
                    parse_const_section();
        });
    }
    tdef* type_of(const std::string& name) {
        tsym* s = find(name);
        return s && s->typ == typesym ? static_cast<ttypesym*>(s)->typedef_ : nullptr;
    }
};

TEST_F(MoreSections, UniqueTypesAreCopies) {
    ASSERT_TRUE(sections("type TMy = type LongInt;\nbegin")) << all_lines();
    tdef* my = type_of("TMy");
    ASSERT_NE(my, nullptr);
    EXPECT_NE(my, predef_longint);
    EXPECT_TRUE(my->defoptions.contains(df_unique));
}

TEST_F(MoreSections, ClassesAndInterfacesWithTheirParents) {
    ASSERT_TRUE(sections("type IA = interface ['{01234567-89AB-CDEF-0123-456789ABCDEF}'] end;\n"
                         "  TC = class(IA) end;\n"
                         "  TD = class(IA, IA) end;\n"
                         "  IB = interface ['{bad}'] end;\n"
                         "  TR = record end;\n"
                         "  CR = class of TR;\nbegin"))
        << all_lines();
    auto* tc = static_cast<tobjectdef*>(type_of("TC"));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->childof, class_tobject_def);
    ASSERT_EQ(tc->implemented_interfaces->count(), 1);
    EXPECT_EQ(static_cast<TImplementedInterface*>(tc->implemented_interfaces->get(0))->intfdef,
              type_of("IA"));
    EXPECT_EQ(positions_of(msgid::sym_e_duplicateidentifier).size(), 1u) << all_lines();
    EXPECT_EQ(positions_of(msgid::parser_e_improperguidsyntax).size(), 1u) << all_lines();
    EXPECT_EQ(positions_of(msgid::type_e_classtypeexpectedbut).size(), 1u) << all_lines();
    EXPECT_TRUE(shown("class type expected, but got \"TR\"")) << all_lines();
}

TEST_F(MoreSections, ForwardAncestorsAndInterfaceFields) {
    sections("type TF = class;\n"
             "  TG = class(TF) end;\n"
             "  TF = class end;\n"
             "  IX = interface X: LongInt; end;\nbegin");
    EXPECT_EQ(positions_of(msgid::parser_e_forwarddeclaration).size(), 1u) << all_lines();
    EXPECT_EQ(positions_of(msgid::parser_e_aninterfacecantcontain).size(), 1u) << all_lines();
}

// A typed constant of a procedure type takes its directives after the type, with or without a
// `;` between; a `;` with no directive after it ends the entry.
TEST_F(MoreSections, ProcedureTypedConstants) {
    ASSERT_TRUE(sections("const P1: procedure = nil;\n"
                         "  P2: procedure cdecl = nil;\n"
                         "  P3: procedure; cdecl = nil;\n"
                         "  P4: procedure;\n"
                         "  P5: procedure = nil;\nbegin"))
        << all_lines();
    for (const char* name : {"P1", "P2", "P3", "P4", "P5"})
        EXPECT_NE(find(name), nullptr) << name;
    EXPECT_EQ(positions_of(msgid::parser_e_proceduredirectiveexpected).size(), 1u) << all_lines();
    EXPECT_EQ(status.error_count, 1) << all_lines();
}

// A procedure type of a type section gets its parameters and its convention whether directives
// follow it or not.
TEST_F(MoreSections, ProcedureTypesKeepTheirParameters) {
    ASSERT_TRUE(sections("type TF = function(x: LongInt): LongInt;\n"
                         "  TP = procedure(a, b: LongInt; var s: ShortString) cdecl;\n"
                         "  TQ = procedure(c: Char); cdecl;\nbegin"))
        << all_lines();
    struct Case {
        const char* name;
        int32_t parameters;
        tproccalloption convention;
    };
    const Case cases[] = {{"TF", 1, current_settings.default_calling},
                          {"TP", 3, pocall_cdecl},
                          {"TQ", 1, pocall_cdecl}};
    for (const Case& c : cases) {
        auto* pv = dynamic_cast<tprocvardef*>(type_of(c.name));
        ASSERT_NE(pv, nullptr) << c.name;
        ASSERT_NE(pv->paras, nullptr) << c.name;
        EXPECT_EQ(pv->paras->count(), c.parameters) << c.name;
        EXPECT_EQ(pv->proccalloption, c.convention) << c.name;
    }
    EXPECT_EQ(status.error_count, 0) << all_lines();
}

// A pointer type whose target is still forward owns that target until the section ends: an
// abort before then frees it with the type, and a unique copy resolves a forward of its own.
TEST_F(MoreSections, ForwardTargetsSurviveCopiesAndAborts) {
    ASSERT_TRUE(sections("type P = ^T;\n  Q = type P;\n  T = LongInt;\nbegin")) << all_lines();
    EXPECT_EQ(static_cast<tpointerdef*>(type_of("P"))->pointeddef, type_of("T"));
    EXPECT_EQ(static_cast<tpointerdef*>(type_of("Q"))->pointeddef, type_of("T"));
    // Fatal in the default dialect: interfaces need an object dialect.
    ASSERT_TRUE(begin("type PI = ^IX;\n  IX = interface end;\nbegin"));
    set_compile_mode_by_name("DEFAULT", true);
    EXPECT_FALSE(guarded([] { parse_type_section(); }));
    EXPECT_EQ(positions_of(msgid::parser_f_youneedobjzvks2ordelphi),
              std::vector<std::string>{"2:8"})
        << all_lines();
}

TEST_F(MoreSections, IndexedPropertiesInAGlobalSection) {
    tprocdef* getter = routine_of("GetItem", {predef_longint}, predef_longint);
    getter->procsym->change_owner(unit);
    ASSERT_TRUE(begin("property Items: LongInt index 3 read GetItem; Other: LongInt;\nbegin"));
    ASSERT_TRUE(guarded([] { parse_property_section(); })) << all_lines();
    auto* items = static_cast<tpropertysym*>(find("Items"));
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->propoptions.contains(ppo_indexed));
    EXPECT_EQ(items->index, 3);
    EXPECT_EQ(items->propaccesslist[palt_read]->procdef, getter) << all_lines();
    EXPECT_NE(find("Other"), nullptr);
    EXPECT_EQ(token, _BEGIN);
}

} // namespace
} // namespace kqc
