// Tests of the interface wrappers: one routine per method of each interface entry with a method
// table of its own, named after its position, adjusting self by the entry's offset before it
// goes on to the implementing method; nothing for shared tables or tables without classes.
#include <gtest/gtest.h>

#include <string>

#include "arm/cgcpu.h"
#include "codegen/cgobj.h"
#include "codegen/ncgwrap.h"
#include "symbols/symdef.h"
#include "tests/unit/codegen/rtti_fixture.h"

namespace kqc {
namespace {

class InterfaceWrappers : public rttitest::RttiFixture {
  protected:
    void SetUp() override {
        RttiFixture::SetUp();
        current_settings.interface_type = it_interfacecorba;
        cgcpu_init();
        code_generator->execution_weight = 1;
    }

    /// The wrappers of the unit's table as the ARM writer prints them.
    std::string wrappers() {
        TAsmList list;
        write_interface_wrappers(list, unit);
        module_code_hook(list);
        return list.is_empty() ? std::string() : render(list);
    }

    /// The offset of the method table of `intf` in instances of `cls`.
    int32_t table_offset(const std::string& cls, const std::string& intf) {
        auto* def = static_cast<tobjectdef*>(type_of(cls));
        return def->find_implemented_interface(static_cast<tobjectdef*>(type_of(intf)))->ioffset;
    }
};

TEST_F(InterfaceWrappers, OneWrapperPerMethodIndexedFromZero) {
    ASSERT_TRUE(declare("type IFoo = interface procedure A; procedure B; function C: LongInt; end;\n"
                        "  TFoo = class(IFoo) X: LongInt;\n"
                        "    procedure A; procedure B; function C: LongInt; end;\n"))
        << all_lines();
    const std::string offset = std::to_string(table_offset("TFoo", "IFoo"));
    const std::string patterns =
        "CHECK: WRPR_U_TFOO_$_IFOO_$_0_$_U_TFOO_$__A:\n"
        "CHECK-NEXT: sub r0,r0,#" + offset + "\n"
        "CHECK-NEXT: b U_TFOO_$__A\n"
        "CHECK: WRPR_U_TFOO_$_IFOO_$_1_$_U_TFOO_$__B:\n"
        "CHECK-NEXT: sub r0,r0,#" + offset + "\n"
        "CHECK-NEXT: b U_TFOO_$__B\n"
        "CHECK: WRPR_U_TFOO_$_IFOO_$_2_$_U_TFOO_$__C$$LONGINT:\n"
        "CHECK-NEXT: sub r0,r0,#" + offset + "\n"
        "CHECK-NEXT: b U_TFOO_$__C$$LONGINT\n"
        "CHECK-NOT: {{^}}WRPR\n";
    const std::string text = wrappers();
    EXPECT_EQ(asmtest::file_check(text, patterns), "") << text;
}

// IA's methods are the start of IB's table, so the class gives both one table: its entry for IA
// has no wrappers of its own.
TEST_F(InterfaceWrappers, AnEntrySharingAnotherTableHasNone) {
    ASSERT_TRUE(declare("type IA = interface procedure A; end;\n"
                        "  IB = interface(IA) procedure B; end;\n"
                        "  TFoo = class(IA, IB) procedure A; procedure B; end;\n"))
        << all_lines();
    const std::string patterns = "CHECK: WRPR_U_TFOO_$_IB_$_0_$_U_TFOO_$__A:\n"
                                 "CHECK: WRPR_U_TFOO_$_IB_$_1_$_U_TFOO_$__B:\n"
                                 "CHECK-NOT: _$_IA_$_\n";
    const std::string text = wrappers();
    EXPECT_EQ(asmtest::file_check(text, patterns), "") << text;
}

TEST_F(InterfaceWrappers, ATableWithoutClassesOrWithoutInterfacesGivesNothing) {
    ASSERT_TRUE(declare("type IA = interface procedure A; end;\n"
                        "  TRec = record A: LongInt; end;\n"
                        "  TPlain = class procedure A; end;\n"))
        << all_lines();
    EXPECT_EQ(wrappers(), "");
}

} // namespace
} // namespace kqc
