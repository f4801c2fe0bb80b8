// Tests of assembler symbols and labels: label names and the use count their name getter
// keeps, alternative copies, the smart-linking tests over the ARM targets, and LEB128.
#include "asmout/aasmbase.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "infra/globals.h"
#include "infra/systems.h"
#include "targets/i_embedded.h"
#include "targets/i_gba.h"
#include "targets/i_linux.h"
#include "targets/i_nds.h"
#include "targets/i_palmos.h"
#include "targets/i_wince.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using unittest::expect_internal_error;

/// A dictionary of symbols with the ARM GNU assembler's label prefix and its flags selected.
class AsmSymbols : public ::testing::Test {
  protected:
    // The selected assembler, target and settings are process-wide globals, so they are copied
    // before the test changes the first of them, and TearDown puts the copies back. A test may
    // therefore overwrite them freely.
    void SetUp() override {
        unittest::start_diagnostics();
        saved_asm_ = target_asm;
        saved_target_ = target_info;
        saved_settings_ = current_settings;
        target_asm.label_prefix = ".L";
        target_asm.flags = {af_allowdirect, af_needar, af_smartlink_sections};
    }
    void TearDown() override {
        target_asm = saved_asm_;
        target_info = saved_target_;
        current_settings = saved_settings_;
        unittest::stop_diagnostics();
    }
    /// The name without counting a use.
    static std::string plain_name(const TAsmSymbol* sym) { return sym->TFPHashObject::name(); }

    // Symbols made with this dictionary register themselves in it under their names, and the tests
    // do not delete them. A label made with a null dictionary has no such holder and needs an
    // owner of its own.
    TFPHashObjectList dict{true};

  private:
    tasminfo saved_asm_;
    tsysteminfo saved_target_;
    tsettings saved_settings_;
};

// A local label's name is the target's label prefix, one letter for the type and the number in
// decimal: alt_dbgframe with 1234567 gives ".L", "c" and "1234567".
TEST_F(AsmSymbols, LocalLabelsAreNamedByPrefixLetterAndNumber) {
    struct Case {
        TAsmLabelType type;
        int32_t nr;
        const char* name;
    };
    for (const Case& c :
         {Case{alt_jump, 1, ".Lj1"}, Case{alt_addr, 1, ".La1"}, Case{alt_data, 20, ".Ld20"},
          Case{alt_dbgline, 3, ".Ll3"}, Case{alt_dbgfile, 4, ".Lf4"}, Case{alt_dbgtype, 5, ".Lt5"},
          Case{alt_dbgframe, 1234567, ".Lc1234567"}}) {
        TAsmLabel* l = TAsmLabel::create_local(&dict, c.nr, c.type);
        // The stored name is read past the label's own getter, because that getter would raise the
        // count that is expected to be 0 below.
        EXPECT_EQ(plain_name(l), c.name);
        EXPECT_EQ(dict.find(c.name), l);
        EXPECT_EQ(l->bind, AB_LOCAL);
        EXPECT_EQ(l->typ, AT_LABEL);
        EXPECT_EQ(l->labelnr, c.nr);
        EXPECT_EQ(l->labeltype, c.type);
        EXPECT_FALSE(l->is_set);
        EXPECT_EQ(l->get_refs(), 0);
    }
}

TEST_F(AsmSymbols, TakingALabelsNameCountsAUsePlainSymbolsDoNot) {
    TAsmLabel* l = TAsmLabel::create_local(&dict, 1, alt_jump);
    EXPECT_FALSE(l->is_used());
    TAsmSymbol* as_symbol = l;
    EXPECT_EQ(as_symbol->name(), ".Lj1"); // through the base: still the label's getter
    EXPECT_EQ(l->name(), ".Lj1");
    EXPECT_EQ(l->get_refs(), 2);
    EXPECT_TRUE(l->is_used());

    // The view without a copy counts alike; a label outside the dictionary is named from its
    // number each time, in the scratch text that is reused.
    std::string scratch = "old text longer than the name";
    EXPECT_EQ(as_symbol->name_view(scratch), ".Lj1");
    EXPECT_EQ(l->get_refs(), 3);
    // The null dictionary leaves the label to the unique_ptr. Its number is the largest an int32_t
    // holds, so the name has the most digits a positive number can need.
    std::unique_ptr<TAsmLabel> free_label(TAsmLabel::create_local(nullptr, 2147483647, alt_addr));
    EXPECT_EQ(free_label->name_view(scratch), ".La2147483647");
    EXPECT_EQ(free_label->name_view(scratch), free_label->name());
    // The three uses are the first view, then the view and the full name compared on the line
    // before.
    EXPECT_EQ(free_label->get_refs(), 3);

    // A plain symbol's getters leave the count alone, so it is still 0 after both reads.
    auto* s = new TAsmSymbol(&dict, "foo", AB_GLOBAL, AT_FUNCTION);
    EXPECT_EQ(s->name(), "foo");
    EXPECT_EQ(s->name_view(scratch), "foo");
    EXPECT_EQ(s->get_refs(), 0);
    EXPECT_EQ(s->altsymbol, nullptr);
    EXPECT_EQ(s->cached_objsymbol, nullptr);
}

TEST_F(AsmSymbols, GlobalDataLabelsCarryTheModuleNameAndStartUsed) {
    // The name is built from the module name and number, "_$" + "MYUNIT" + "$_Ld" + "1", and the
    // target's ".L" prefix has no part in it. The label starts with one use, which plain_name does
    // not add to.
    TAsmLabel* l = TAsmLabel::create_global(&dict, "MYUNIT", 1, alt_data);
    EXPECT_EQ(plain_name(l), "_$MYUNIT$_Ld1");
    EXPECT_EQ(l->bind, AB_GLOBAL);
    EXPECT_EQ(l->typ, AT_DATA);
    EXPECT_EQ(l->labelnr, 1);
    EXPECT_EQ(l->get_refs(), 1);
}

TEST_F(AsmSymbols, ReferenceCountNeverDropsBelowZero) {
    auto* s = new TAsmSymbol(&dict, "x", AB_EXTERNAL, AT_NONE);
    s->inc_refs();
    s->dec_refs();
    EXPECT_EQ(s->get_refs(), 0);
    // The count has gone from 0 to 1 and back. One more decrement raises the internal error and
    // leaves the count at 0, not at -1.
    expect_internal_error([&] { s->dec_refs(); }, 200211121);
    EXPECT_EQ(s->get_refs(), 0);
}

TEST_F(AsmSymbols, AlternativeCopyOfALocalLabel) {
    TAsmLabel* l = TAsmLabel::create_local(&dict, 7, alt_jump);
    // The flag is set on the original so that the check on the copy can show that it is not
    // carried over.
    l->is_set = true;
    TAsmSymbol* copy = l->alt_copy(&dict, 1);
    auto* label_copy = dynamic_cast<TAsmLabel*>(copy);
    ASSERT_NE(label_copy, nullptr);
    EXPECT_EQ(plain_name(copy), ".Lj7_1");
    EXPECT_EQ(dict.find(".Lj7_1"), copy);
    EXPECT_EQ(copy->bind, AB_LOCAL);
    EXPECT_EQ(copy->typ, AT_LABEL);
    EXPECT_EQ(label_copy->labelnr, 7);
    EXPECT_EQ(label_copy->labeltype, alt_jump);
    EXPECT_FALSE(label_copy->is_set);
    EXPECT_EQ(copy->get_refs(), 0);
    EXPECT_EQ(l->get_refs(), 1); // its name was taken for the copy
}

TEST_F(AsmSymbols, AlternativeCopyOfAGlobalLabelStartsUsed) {
    TAsmLabel* l = TAsmLabel::create_global(&dict, "M", 2, alt_data);
    // The suffix is the copy number passed in, here 3. The copy begins with one use of its own, as
    // a newly created global label does.
    TAsmSymbol* copy = l->alt_copy(&dict, 3);
    EXPECT_EQ(plain_name(copy), "_$M$_Ld2_3");
    EXPECT_EQ(copy->bind, AB_GLOBAL);
    EXPECT_EQ(copy->get_refs(), 1);
}

TEST_F(AsmSymbols, AlternativeCopyOfALabelNeitherLocalNorGlobalIsAnInternalError) {
    for (TAsmsymbind bind : {AB_NONE, AB_EXTERNAL, AB_COMMON}) {
        TAsmLabel* l = TAsmLabel::create_local(&dict, 1, alt_addr);
        // create_local gives AB_LOCAL, so the binding under test has to be forced onto the
        // finished label.
        l->bind = bind;
        // The count is taken after the label itself was entered, so an unchanged value means that
        // the failed copy left nothing in the dictionary.
        const int32_t before = dict.count();
        expect_internal_error([&] { l->alt_copy(&dict, 1); }, 2006053101);
        EXPECT_EQ(dict.count(), before);
    }
}

TEST_F(AsmSymbols, AlternativeCopyOfAPlainSymbolKeepsBindingAndType) {
    auto* s = new TAsmSymbol(&dict, "proc", AB_GLOBAL, AT_FUNCTION);
    // With one use on the original, the copy's 0 shows that uses are not copied. The original
    // staying at 1 shows that copying a plain symbol counts none, unlike copying a label.
    s->inc_refs();
    TAsmSymbol* copy = s->alt_copy(&dict, 12);
    EXPECT_EQ(dynamic_cast<TAsmLabel*>(copy), nullptr);
    EXPECT_EQ(copy->name(), "proc_12");
    EXPECT_EQ(copy->bind, AB_GLOBAL);
    EXPECT_EQ(copy->typ, AT_FUNCTION);
    EXPECT_EQ(copy->get_refs(), 0);
    EXPECT_EQ(s->get_refs(), 1);
}

TEST_F(AsmSymbols, SectionsPerFunctionOnEveryArmTargetButLinux) {
    struct Case {
        const tsysteminfo* target;
        bool per_function;
    };
    for (const Case& c :
         {Case{&system_arm_linux_info, false}, Case{&system_arm_wince_info, true},
          Case{&system_arm_gba_info, true}, Case{&system_arm_palmos_info, true},
          Case{&system_arm_nds_info, true}, Case{&system_arm_embedded_info, true}}) {
        SCOPED_TRACE(c.target->short_name);
        target_info = *c.target;
        // The switches are cleared for each target, since the previous round ended with
        // cs_create_smart set.
        current_settings.module_switches = {};
        EXPECT_EQ(use_sections_per_function(), c.per_function);
        EXPECT_EQ(create_smartlink_output(), c.per_function);
        // The switch alone is enough for smart-linking output: Linux gets it here too, although it
        // has no sections per function.
        current_settings.module_switches = {cs_create_smart};
        EXPECT_TRUE(create_smartlink_output());
        // The assembler must allow it too.
        target_asm.flags = {af_allowdirect, af_needar};
        EXPECT_FALSE(use_sections_per_function());
        // The flag goes back in for the next target, whose first checks depend on it.
        target_asm.flags = {af_allowdirect, af_needar, af_smartlink_sections};
    }
}

// ---------------------------------------------------------------------------------------------
// LEB128

std::vector<uint8_t> uleb(uint64_t v) {
    // The encoder returns the number of bytes it wrote, which serves as the end of the range, so
    // the unused rest of the buffer is not compared.
    leb128_buffer b{};
    return {b.begin(), b.begin() + encode_uleb128(b, v)};
}

std::vector<uint8_t> sleb(int64_t v) {
    leb128_buffer b{};
    return {b.begin(), b.begin() + encode_sleb128(b, v)};
}

// Each byte holds seven bits, lowest first, with 0x80 marking that more follow. For 300 the low
// seven bits are 0x2C, stored as 0xAC, and the remaining 2 ends the number. UINT64_MAX needs nine
// full bytes for 63 bits and a tenth for the last one.
TEST(Leb128, UnsignedForms) {
    struct Case {
        uint64_t value;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c :
         {Case{0, {0x00}}, Case{127, {0x7F}}, Case{128, {0x80, 0x01}}, Case{300, {0xAC, 0x02}},
          Case{624485, {0xE5, 0x8E, 0x26}},
          Case{UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(uleb(c.value), c.bytes);
        // The size is computed by a separate function, which must agree with the length really
        // encoded.
        EXPECT_EQ(uleb128_size(c.value), static_cast<int32_t>(c.bytes.size()));
    }
}

// Bit 0x40 of the last byte is the sign. So 63 fits in 0x3F, but 64 alone would be 0x40, which
// reads as -64, and it takes a further 0x00. Likewise -65 leaves 0x3F in its low bits and needs a
// closing 0x7F to stay negative.
TEST(Leb128, SignedForms) {
    struct Case {
        int64_t value;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c :
         {Case{0, {0x00}}, Case{-1, {0x7F}}, Case{63, {0x3F}}, Case{64, {0xC0, 0x00}},
          Case{-64, {0x40}}, Case{-65, {0xBF, 0x7F}}, Case{-123456, {0xC0, 0xBB, 0x78}},
          Case{INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
          Case{INT64_MIN, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(sleb(c.value), c.bytes);
        EXPECT_EQ(sleb128_size(c.value), static_cast<int32_t>(c.bytes.size()));
    }
}

} // namespace
} // namespace kqc
