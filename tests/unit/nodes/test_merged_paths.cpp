// Tests of paths through the operator, set, flow-control and intrinsic nodes together: the one
// soft-float rule seen from sizes, parameter locations and every node that computes reals, and
// trees whose rewrites go through the add node.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arm/cpupara.h"
#include "codegen/paramgr.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/nset.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

class MergedPaths : public NodeFixture {
  protected:
    tnode* var(tdef* def) { return load(set_local("V" + std::to_string(++vars_), def)); }
    /// The checked tree's dump; the tree is freed.
    std::string checked(tnode* n) {
        const std::string text = check(n);
        EXPECT_FALSE(failed) << text;
        delete n;
        return text;
    }

  private:
    int vars_ = 0;
};

TEST_F(MergedPaths, ASoftFpuWithoutEmulationGetsNoFpuLocations) {
    current_settings.fpu_type = fpu_soft;
    current_settings.module_switches.exclude(cs_fp_emulation);
    ASSERT_TRUE(use_soft_float_helpers());
    // Sizes and register variables.
    EXPECT_EQ(type_to_cgsize(predef_s64real), OS_64);
    EXPECT_EQ(type_to_cgsize(predef_s32real), OS_32);
    EXPECT_FALSE(def_is_fpu_regable(predef_s64real));
    // Parameters and results.
    EXPECT_EQ(arm_param_location_kind(pocall_register, predef_s64real), LOC_REGISTER);
    tprocdef* f = routine_of("F", {predef_s64real}, predef_s64real);
    param_manager->create_param_locations(f, callerside);
    EXPECT_EQ(f->funcretloc[callerside].loc, LOC_REGISTER);
    EXPECT_EQ(f->funcretloc[callerside].size, OS_64);

    struct Case {
        const char* what;
        std::function<tnode*()> tree;
    };
    const Case cases[] = {
        {"a product", [&] { return taddnode::create(muln, var(predef_s64real), var(predef_s64real)); }},
        {"a comparison",
         [&] { return taddnode::create(gtn, var(predef_s32real), var(predef_s32real)); }},
        {"a negation", [&] { return tunaryminusnode::create(var(predef_s64real)); }},
        {"a widening conversion",
         [&] { return ttypeconvnode::create(var(predef_s32real), predef_s64real); }},
        {"a call returning a double",
         [&] {
             tcallnode* c = call(f->procsym, {var(predef_s64real)});
             c->call_flags.include(cnf_return_value_used);
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = checked(c.tree());
        EXPECT_EQ(text.find("FPUREG"), std::string::npos) << text;
    }
}

TEST_F(MergedPaths, AWideCharKeepsItsSixteenBitsInAWideString) {
    const std::string text = checked(ttypeconvnode::create(var(predef_widechar), predef_widestring));
    EXPECT_NE(text.find("zvk_char_to_widestr(WideChar)"), std::string::npos) << text;
    EXPECT_EQ(text.find("tc_char_2_char"), std::string::npos) << text;
}

} // namespace
} // namespace kqc
