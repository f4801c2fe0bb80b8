// VMT building: slots of overriding, hiding and overloading methods with their messages, and
// the interface method tables of classes with their sharing and instance offsets.
#include <gtest/gtest.h>

#include "nodes/nobj.h"
#include "tests/unit/nodes/vmt_fixture.h"

namespace kqc::nodetest {
namespace {

// TBase is left unbuilt here: a test first adds its methods, then calls build(base), and only then
// builds descendants that are to take over its slots. TBase has a constructor, so classes below it
// inherit one.
class VmtBuilding : public VmtFixture {
  protected:
    void SetUp() override {
        VmtFixture::SetUp();
        base = object_type("TBase", nullptr);
        constructor(base);
    }
    tobjectdef* base = nullptr;
};

TEST_F(VmtBuilding, OverridesTakeTheSlotOfTheMethodTheyOverride) {
    virtual_method(base, "A");
    virtual_method(base, "B");
    build(base);
    auto* child = object_type("TChild", base);
    // TBase.A has slot 0 and TBase.B slot 1. The override takes over slot 1, which is the
    // extnumber checked below, and the new C is appended as slot 2.
    tprocdef* b = virtual_method(child, "B", {}, {po_overridingmethod});
    virtual_method(child, "C");
    build(child);
    EXPECT_EQ(slots(base), "TBase.A TBase.B");
    EXPECT_EQ(slots(child), "TBase.A TChild.B TChild.C");
    EXPECT_EQ(b->extnumber, 1);
    EXPECT_EQ(unittest::shown.size(), 0u);
}

TEST_F(VmtBuilding, ANewVirtualMethodOfTheSameNameHidesTheInheritedOneUnlessReintroduced) {
    struct row {
        tprocoptions extra;
        int warnings;
    };
    // The expected count also ends the class names, giving TP1 and TC1, then TP0 and TC0, so the
    // two rounds don't declare the same class twice below TBase.
    for (const row& r : {row{{}, 1}, row{{po_reintroduce}, 0}}) {
        SCOPED_TRACE(r.warnings);
        unittest::clear_shown();
        auto* parent = object_type("TP" + std::to_string(r.warnings), base);
        virtual_method(parent, "Foo");
        build(parent);
        auto* child = object_type("TC" + std::to_string(r.warnings), parent);
        // The last argument is the source line of the declaration, and the warning must carry it.
        tprocdef* foo = virtual_method(child, "Foo", {}, r.extra, 7);
        build(child);
        const std::string parent_name = parent->objrealname;
        // Both rows end with two slots: without po_overridingmethod the child's Foo never takes
        // the parent's slot. po_reintroduce changes only whether the warning appears.
        EXPECT_EQ(slots(child), parent_name + ".Foo " + child->objrealname + ".Foo");
        EXPECT_EQ(times_message_shown(msgid::parser_w_aninheritedmethodis, {foo->full_name(false)}),
                  r.warnings);
        if (r.warnings) {
            EXPECT_EQ(message_line(msgid::parser_w_aninheritedmethodis, {foo->full_name(false)}),
                      7);
        }
    }
}

TEST_F(VmtBuilding, AnOverloadWithOtherParametersGetsItsOwnSlotSilently) {
    virtual_method(base, "Foo", {}, {po_overload});
    build(base);
    auto* child = object_type("TChild", base);
    // The parameter lists differ and both declarations carry po_overload, so this Foo neither
    // overrides nor hides the inherited one. It gets slot 1 and no message.
    virtual_method(child, "Foo", {predef_longint}, {po_overload});
    build(child);
    EXPECT_EQ(slots(child), "TBase.Foo TChild.Foo");
    EXPECT_EQ(unittest::shown.size(), 0u);
}

TEST_F(VmtBuilding, OverridingAStrictPrivateMethodFindsNothingToOverride) {
    tprocdef* hidden = virtual_method(base, "Foo");
    // The option must be set before the builds, because the search for an overridden method
    // happens while TChild is built.
    hidden->symoptions.include(sp_strictprivate);
    build(base);
    auto* child = object_type("TChild", base);
    tprocdef* foo = virtual_method(child, "Foo", {}, {po_overridingmethod}, 9);
    build(child);
    // The inherited Foo has the same name and parameters, yet the result is the same error as when
    // no such method exists at all.
    EXPECT_EQ(message_line(msgid::parser_e_thereisnomethodinan, {foo->full_name(false)}), 9);
}

TEST_F(VmtBuilding, OverrideWithoutAnInheritedMethodIsReported) {
    auto* child = object_type("TChild", base);
    tprocdef* foo = virtual_method(child, "Foo", {}, {po_overridingmethod}, 4);
    build(child);
    EXPECT_EQ(message_line(msgid::parser_e_thereisnomethodinan, {foo->full_name(false)}), 4);
    // The error doesn't stop the build: the method still gets a slot, as a new virtual method
    // would.
    EXPECT_EQ(slots(child), "TChild.Foo");
}

TEST_F(VmtBuilding, AnOverrideMustReturnTheSameOrARelatedType) {
    auto* animal = object_type("TAnimal", nullptr);
    auto* dog = object_type("TDog", animal);
    struct row {
        tdef* parent_result;
        tdef* child_result;
        int errors;
    };
    int n = 0;
    // Longint and boolean are unrelated, so the first row fails. An override may return a
    // descendant, as TDog for TAnimal, but not an ancestor, as TAnimal for TDog.
    for (const row& r : {row{predef_longint, predef_boolean, 1}, row{animal, dog, 0},
                         row{dog, animal, 1}}) {
        SCOPED_TRACE(n);
        unittest::clear_shown();
        auto* parent = object_type("TP" + std::to_string(n), base);
        tprocdef* get = method(parent, "Get", {}, {po_virtualmethod}, r.parent_result);
        build(parent);
        auto* child = object_type("TC" + std::to_string(n), parent);
        tprocdef* over =
            method(child, "Get", {}, {po_virtualmethod, po_overridingmethod}, r.child_result);
        build(child);
        // The message names the overriding method first and the overridden one second.
        EXPECT_EQ(times_message_shown(msgid::parser_e_overriddenmethodsmust,
                                      {over->full_name(false), get->full_name(false)}),
                  r.errors);
        // This holds for the failing rows too: a wrong result type is reported, but the override
        // still takes the inherited slot.
        EXPECT_EQ(over->extnumber, get->extnumber);
        ++n;
    }
}

TEST_F(VmtBuilding, AnOverrideTakesTheExplicitCallingConventionOrMustMatchIt) {
    // The option only records that a convention was written in the source. The convention itself
    // is set separately on the next line, and both must be in place before the build.
    tprocdef* foo = virtual_method(base, "Foo", {}, {po_hascallingconvention});
    foo->proccalloption = pocall_cdecl;
    tprocdef* other = virtual_method(base, "Foo", {predef_longint}, {po_overload});
    build(base);

    auto* quiet = object_type("TQuiet", base);
    // Without po_hascallingconvention the override silently adopts cdecl from the method it
    // overrides.
    tprocdef* inherits = virtual_method(quiet, "Foo", {}, {po_overridingmethod});
    build(quiet);
    EXPECT_EQ(inherits->proccalloption, pocall_cdecl);
    EXPECT_EQ(unittest::shown.size(), 0u);

    auto* loud = object_type("TLoud", base);
    tprocdef* differs =
        virtual_method(loud, "Foo", {}, {po_overridingmethod, po_hascallingconvention}, 5);
    differs->proccalloption = pocall_stdcall;
    build(loud);
    EXPECT_EQ(message_line(msgid::parser_e_functionheaderdoesnt, {differs->full_name(false)}), 5);
    // Along with the error, a hint points to the other inherited Foo, the one with a longint
    // parameter.
    EXPECT_EQ(times_message_shown(msgid::sym_h_founddeclaration, {other->full_name(false)}), 1);
}

TEST_F(VmtBuilding, VirtualMethodsWithoutAnyConstructorAreWarnedAbout) {
    auto* root = object_type("TRoot", nullptr, odt_object);
    virtual_method(root, "Foo");
    build(root);
    EXPECT_EQ(times_message_shown(msgid::parser_w_virtualmethodsareused, {"TRoot"}), 1);

    unittest::clear_shown();
    auto* made = object_type("TMade", nullptr, odt_object);
    constructor(made);
    build(made);
    // TBelow declares no constructor itself. The one inherited from TMade is enough to keep the
    // warning away.
    auto* below = object_type("TBelow", made, odt_object);
    virtual_method(below, "Foo");
    build(below);
    EXPECT_EQ(times_message_shown(msgid::parser_w_virtualmethodsareused, {"TBelow"}), 0);
}

TEST_F(VmtBuilding, APresetSlotOtherThanTheNextOneIsAnInternalError) {
    tprocdef* foo = virtual_method(base, "Foo");
    // Slots count from 0 and the constructor takes none, so the first virtual method of TBase
    // should get 0. A preset 3 contradicts that.
    foo->extnumber = 3;
    unittest::expect_internal_error([&] { build(base); }, 200611081);
}

TEST_F(VmtBuilding, OverloadMustBeOnEveryDeclarationOutsideTheDefaultMode) {
    // The assignment replaces the whole set of mode switches, so m_delphi is the only one left on.
    current_settings.mode_switches = {m_delphi};
    tprocdef* plain = method(base, "Foo", {});
    tprocdef* marked = method(base, "Foo", {predef_longint}, {po_overload}, nullptr, 3);
    build(base);
    EXPECT_EQ(message_line(msgid::parser_e_notalldeclarations, {"Foo"}), 3);
    // After the report the unmarked declaration has been given po_overload as well, so both now
    // count as overloads.
    EXPECT_TRUE(plain->procoptions.contains(po_overload));
    EXPECT_TRUE(marked->procoptions.contains(po_overload));
}

// ---------------------------------------------------------------------------------------------
// Interfaces

class InterfaceTables : public VmtFixture {
  protected:
    // Tests add methods and interfaces to TImpl first and call build(cls) last, since the tables
    // and instance offsets are worked out from the complete list.
    void SetUp() override {
        VmtFixture::SetUp();
        cls = object_type("TImpl", nullptr);
        constructor(cls);
    }
    /// An interface with methods `names` (procedures without parameters) below `parent`.
    tobjectdef* intf(const std::string& name, std::initializer_list<std::string> names,
                     tobjectdef* parent = nullptr) {
        auto* def = object_type(name, parent, odt_interfacecom);
        for (const std::string& m : names)
            virtual_method(def, m);
        return def;
    }
    /// The implementing routines of `entry` as names.
    static std::string impls(const TImplementedInterface* entry) {
        std::string s;
        // A missing list and an empty one both give an empty string, so callers can't tell them
        // apart by this result.
        if (entry->procdefs)
            for (int32_t i = 0; i < entry->procdefs->count(); ++i) {
                if (!s.empty()) s += " ";
                s += static_cast<tprocdef*>(entry->procdefs->get(i))->procsym->real_name();
            }
        return s;
    }
    tobjectdef* cls = nullptr;
};

TEST_F(InterfaceTables, APrefixListSharesTheLongerTableAndItsSlot) {
    for (const char* m : {"A", "B", "C"})
        method(cls, m, {});
    TImplementedInterface* shorter = implement(cls, intf("IShort", {"A"}));
    TImplementedInterface* longer = implement(cls, intf("ILong", {"A", "B"}));
    build(cls);
    EXPECT_EQ(impls(shorter), "A");
    EXPECT_EQ(impls(longer), "A B");
    // The list A is a prefix of A B, so IShort can use the table of ILong, although ILong was
    // added later. A table that serves itself points to its own entry.
    EXPECT_EQ(shorter->vtbl_impl_intf, longer);
    EXPECT_EQ(longer->vtbl_impl_intf, longer);
    EXPECT_EQ(longer->ioffset, 4);
    EXPECT_EQ(shorter->ioffset, 4);
    // One 4-byte field at offset 4 serves both interfaces, so the instance ends at 8. Separate
    // tables would have made it 12.
    EXPECT_EQ(cls->member_table->data_size, 8);
}

TEST_F(InterfaceTables, EqualListsUseTheFirstTableAndAnEmptyOneFollowsItsTarget) {
    for (const char* m : {"A", "B"})
        method(cls, m, {});
    TImplementedInterface* first = implement(cls, intf("I1", {"A", "B"}));
    TImplementedInterface* empty = implement(cls, intf("IEmpty", {}));
    TImplementedInterface* second = implement(cls, intf("I2", {"A", "B"}));
    TImplementedInterface* third = implement(cls, intf("I3", {"A", "B"}));
    TImplementedInterface* other = implement(cls, intf("IOther", {"B"}));
    build(cls);
    EXPECT_EQ(second->vtbl_impl_intf, first);
    EXPECT_EQ(third->vtbl_impl_intf, first);
    EXPECT_EQ(empty->vtbl_impl_intf, first);
    // B occurs in the list A B but isn't a prefix of it. Calls go by position in the table, so
    // IOther needs its own.
    EXPECT_EQ(other->vtbl_impl_intf, other);
    EXPECT_EQ(first->ioffset, 4);
    EXPECT_EQ(empty->ioffset, 4);
    EXPECT_EQ(other->ioffset, 8);
    // Five interfaces need only two fields, at offsets 4 and 8, which gives 8 + 4 = 12.
    EXPECT_EQ(cls->member_table->data_size, 12);
}

TEST_F(InterfaceTables, AncestorMethodsComeFirstAndMappingsNameOtherMethods) {
    method(cls, "Root", {});
    method(cls, "Renamed", {});
    tobjectdef* root = intf("IRoot", {"Root"});
    TImplementedInterface* entry = implement(cls, intf("IChild", {"Leaf"}, root));
    // The key is the interface and method name in upper case, joined by a dot; the value names the
    // implementing method. The mapping must be added before the build that looks it up.
    entry->add_name_mapping("ICHILD.LEAF", "Renamed");
    build(cls);
    // The inherited Root fills the first position, then Leaf follows, implemented by Renamed.
    EXPECT_EQ(impls(entry), "Root Renamed");
}

TEST_F(InterfaceTables, AnImplementationMustMatchTheParameters) {
    method(cls, "Foo", {predef_longint});
    tobjectdef* i = object_type("IFoo", nullptr, odt_interfacecom);
    tprocdef* wanted = virtual_method(i, "Foo", {predef_boolean});
    TImplementedInterface* entry = implement(cls, i);
    build(cls);
    EXPECT_EQ(
        times_message_shown(msgid::sym_e_nomatchingimplementation, {wanted->full_name(false)}), 1);
    // The unmatched method adds no entry to the list; the Foo with a longint parameter isn't taken
    // in its place.
    EXPECT_EQ(impls(entry), "");

    // A delegated interface is implemented by the field's object: nothing is missing.
    unittest::clear_shown();
    auto* delegating = object_type("TDelegating", nullptr);
    constructor(delegating);
    // The kind must be set before the build. TDelegating has no Foo at all, yet nothing is
    // reported.
    implement(delegating, i)->implements_kind = etFieldValue;
    build(delegating);
    EXPECT_EQ(
        times_message_shown(msgid::sym_e_nomatchingimplementation, {wanted->full_name(false)}), 0);
}

} // namespace
} // namespace kqc::nodetest
