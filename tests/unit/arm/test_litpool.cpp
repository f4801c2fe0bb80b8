// Tests of literal-pool placement over hand-built routines: sharing of identical constants,
// pools at the end of short routines and behind a branch in long ones, the return-address move
// and case-jump tables that a pool must not split, data and wide entries counted by their size,
// and every pc-relative load within reach and on a word (checked by byte distance and by
// assembling the result).
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "arm/aasmcpu.h"
#include "asmout/aasmtai.h"
#include "tests/unit/arm/cg_fixture.h"

namespace kqc {
namespace {

using armtest::ireg;

class LiteralPools : public armtest::CodeGenTest {
  protected:
    /// A literal entry holding `data` made as the code generator makes it; the reference that
    /// names it, with `offset`.
    treference entry(tai_const* data, int32_t offset = 0) {
        treference ref = arm_new_literal(data, 0);
        ref.offset = offset;
        return ref;
    }
    /// An entry whose data is not a constant word (a real, a string).
    treference entry(std::nullptr_t, tai* data) {
        TAsmLabel* label = current_asmdata->new_jump_label();
        literals().append(new tai_label(label));
        treference ref;
        reset_reference(ref);
        ref.symbol = label;
        ref.literal_item = literals().last();
        literals().append(data);
        return ref;
    }
    taicpu* load(uint32_t reg, const treference& ref) {
        auto* p = taicpu::create_op_reg_ref(A_LDR, ireg(reg), ref);
        code().append(p);
        return p;
    }
    taicpu* load_value(uint32_t reg, int32_t value) {
        return load(reg, entry(tai_const::create_32bit(value)));
    }
    void filler(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            code().append(taicpu::create_op_reg_reg_const(A_ADD, ireg(1), ireg(1), 1));
    }
    void mov(uint32_t to, uint32_t from) {
        code().append(taicpu::create_op_reg_reg(A_MOV, ireg(to), ireg(from)));
    }
    void ret() { mov(15, 14); }
    /// `items` in the code behind a branch around them, as inline data sits in a routine.
    void data_in_code(const std::vector<tai*>& items) {
        TAsmLabel* over = current_asmdata->new_jump_label();
        code().append(taicpu::create_op_sym(A_B, over));
        for (tai* item : items)
            code().append(item);
        code().append(new tai_label(over));
    }

    /// A fresh routine: a load, `body`, more than a pool's reach of code, the return; then the
    /// pass.
    void long_routine(const std::function<void()>& body) {
        code().clear();
        literals().clear();
        load_value(0, 0x101);
        body();
        filler(1100);
        ret();
        arm_insert_literal_pools(code(), literals());
    }

    /// Every load that names an entry names a label placed in the code, as its symbol too,
    /// within 4095 bytes of the load's pc; the first violation, or "".
    std::string reach_violation() {
        std::unordered_map<const TLinkedListItem*, int64_t> at;
        int64_t pos = 0;
        for (auto* p = code().first(); p; p = p->next) {
            auto* item = static_cast<tai*>(p);
            if (item->typ == ait_align) {
                const int64_t a = static_cast<tai_align*>(item)->aligntype;
                pos = (pos + a - 1) / a * a;
            }
            at[p] = pos;
            if (item->typ == ait_instruction) pos += 4;
            if (item->typ == ait_const) pos += static_cast<tai_const*>(item)->size();
            if (item->typ == ait_string) pos += static_cast<tai_string*>(item)->len();
            if (item->typ == ait_real_64bit) pos += 8;
        }
        for (auto* p = code().first(); p; p = p->next) {
            if (static_cast<tai*>(p)->typ != ait_instruction) continue;
            auto* instr = static_cast<taicpu*>(p);
            for (int32_t i = 0; i < instr->ops; ++i) {
                const toper& o = instr->oper[i];
                if (o.typ != top_ref || !o.ref->literal_item) continue;
                auto it = at.find(o.ref->literal_item);
                if (it == at.end()) return "entry not in the code at " + std::to_string(at[p]);
                if (static_cast<tai_label*>(o.ref->literal_item)->labsym != o.ref->symbol)
                    return "symbol and entry differ at " + std::to_string(at[p]);
                if (it->second % 4 != 0)
                    return "entry of the load at " + std::to_string(at[p]) + " is not on a word";
                const int64_t distance = it->second - (at[p] + 8);
                if (distance < -4095 || distance > 4095)
                    return "load at " + std::to_string(at[p]) + " is " + std::to_string(distance) +
                           " bytes from its entry";
            }
        }
        return {};
    }

    /// The counted items (instructions and data words) before `item`.
    int32_t counted_before(const TLinkedListItem* item) {
        int32_t n = 0;
        for (auto* p = code().first(); p != item; p = p->next) {
            const auto t = static_cast<tai*>(p)->typ;
            if (t == ait_instruction || t == ait_const) ++n;
        }
        return n;
    }
    /// The branches the pass inserted (the only `A_B` items in these routines).
    std::vector<taicpu*> branches() {
        std::vector<taicpu*> v;
        for (auto* p = code().first(); p; p = p->next)
            if (static_cast<tai*>(p)->typ == ait_instruction &&
                static_cast<taicpu*>(p)->opcode == A_B)
                v.push_back(static_cast<taicpu*>(p));
        return v;
    }
    int32_t data_words() {
        int32_t n = 0;
        for (auto* p = code().first(); p; p = p->next)
            n += static_cast<tai*>(p)->typ == ait_const;
        return n;
    }
};

TEST_F(LiteralPools, IdenticalConstantsShareOneEntryAfterTheReturn) {
    KQC_REQUIRE_TOOL("FileCheck");
    load_value(0, 0x12345678);
    load_value(2, 0x12345678);
    ret();
    arm_insert_literal_pools(code(), literals());
    EXPECT_TRUE(literals().is_empty());
    EXPECT_EQ(check(R"(
CHECK: ldr r0,[[L:\.L[a-z]*[0-9]+]]
CHECK-NEXT: ldr r2,[[L]]
CHECK-NEXT: mov r15,r14
CHECK-NEXT: [[L]]:
CHECK-NEXT: .long 305419896
CHECK-NOT: .long
)"),
              "");
    EXPECT_EQ(reach_violation(), "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(LiteralPools, DifferentSymbolsOrFirstWordsAreNotShared) {
    TFPHashObjectList dict{true};
    auto* a = new TAsmSymbol(&dict, "a", AB_EXTERNAL, AT_DATA);
    auto* b = new TAsmSymbol(&dict, "b", AB_EXTERNAL, AT_DATA);
    load(0, entry(tai_const::create_sym_offset(a, 4)));
    load(1, entry(tai_const::create_sym_offset(b, 4)));
    load(2, entry(tai_const::create_sym_offset(a, 8)));
    // Same later word, different first word.
    load(3, entry(tai_const::create_32bit(1)));
    literals().append(tai_const::create_32bit(7));
    load(4, entry(tai_const::create_32bit(2)));
    literals().append(tai_const::create_32bit(7));
    // A byte and a word of the same value are different literals.
    load(5, entry(tai_const::create_8bit(2)));
    ret();
    arm_insert_literal_pools(code(), literals());
    EXPECT_EQ(data_words(), 8);
    EXPECT_TRUE(literals().is_empty());
    EXPECT_EQ(reach_violation(), "");
}

TEST_F(LiteralPools, ShortRoutineKeepsItsPoolAtTheEnd) {
    load_value(0, 0x101);
    filler(1013);
    ret(); // 1015 counted items
    arm_insert_literal_pools(code(), literals());
    EXPECT_TRUE(branches().empty());
    EXPECT_EQ(counted_before(code().last()), 1015);
    EXPECT_EQ(static_cast<tai*>(code().last()->previous)->typ, ait_label);
    EXPECT_EQ(reach_violation(), "");
}

TEST_F(LiteralPools, LongRoutinePlacesThePoolBehindABranch) {
    filler(10);
    load_value(0, 0x101); // marks at count 10
    filler(2000);
    ret();
    arm_insert_literal_pools(code(), literals());
    const auto b = branches();
    ASSERT_EQ(b.size(), 1u);
    // Right after the first instruction at which the count exceeds the mark by more than 1016.
    EXPECT_EQ(counted_before(b[0]), 10 + 1017);
    auto* entry_label = static_cast<tai*>(b[0]->next);
    ASSERT_EQ(entry_label->typ, ait_label);
    EXPECT_EQ(static_cast<tai*>(entry_label->next)->typ, ait_const);
    auto* over = static_cast<tai*>(entry_label->next->next);
    ASSERT_EQ(over->typ, ait_label);
    EXPECT_EQ(static_cast<TAsmSymbol*>(static_cast<tai_label*>(over)->labsym),
              b[0]->oper[0].ref->symbol);
    EXPECT_EQ(reach_violation(), "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(LiteralPools, WithoutLiteralsAnEmptyPoolFollowsTheItemAtTheLimit) {
    filler(1100);
    arm_insert_literal_pools(code(), literals());
    const auto b = branches();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(counted_before(b[0]), 1016);
    auto* next = static_cast<tai*>(b[0]->next);
    ASSERT_EQ(next->typ, ait_label);
    EXPECT_EQ(static_cast<TAsmSymbol*>(static_cast<tai_label*>(next)->labsym),
              b[0]->oper[0].ref->symbol);
}

TEST_F(LiteralPools, NoPoolRightAfterTheReturnAddressMove) {
    load_value(0, 0x101);
    filler(1015);
    mov(14, 15); // count 1017: the pool point moves on
    mov(15, 4);
    filler(3);
    arm_insert_literal_pools(code(), literals());
    const auto b = branches();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(counted_before(b[0]), 1018);
    EXPECT_EQ(static_cast<taicpu*>(b[0]->previous)->oper[0].reg, ireg(15));
    EXPECT_EQ(reach_violation(), "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(LiteralPools, CaseJumpTableIsNeverSplitFromItsLoad) {
    // 1015: the pool falls due at the pc load itself; 1010: inside its table.
    // The last: a table longer than a pool's reach.
    for (auto [before, table_length] :
         {std::pair{1010, 20}, std::pair{1015, 20}, std::pair{1016, 20}, std::pair{1030, 20},
          std::pair{10, 1500}}) {
        SCOPED_TRACE(before);
        code().clear();
        literals().clear();
        code().append(new tai_marker(mark_BlockStart));
        literals().append(new tai_marker(mark_BlockStart));
        load_value(0, 0x101);
        filler(before);
        treference table;
        reset_reference_base(table, ireg(15), 0);
        table.index = ireg(0);
        table.shift_mode = SM_LSL;
        table.shift_amount = 2;
        taicpu* jump = load(15, table);
        TAsmLabel* target = current_asmdata->new_jump_label();
        for (int32_t i = 0; i < table_length; ++i)
            code().append(tai_const::create_sym(target));
        code().append(new tai_label(target));
        filler(1100);
        ret();
        arm_insert_literal_pools(code(), literals());
        EXPECT_EQ(static_cast<tai*>(jump->next)->typ, ait_const);
        if (before <= 1015) {
            EXPECT_EQ(static_cast<tai*>(jump->previous)->typ, ait_label); // the branch target
        }
        EXPECT_EQ(reach_violation(), "");
        EXPECT_EQ(assembles(), "");
    }
}

TEST_F(LiteralPools, DataInTheCodeCountsByItsSize) {
    // Each run is as far from the first use as a pool may be when every item is one word; the
    // extra bytes of wider data must move the pool earlier.
    struct Case {
        const char* what;
        std::function<std::vector<tai*>()> data;
    };
    const std::vector<Case> cases = {
        {"string", [] { return std::vector<tai*>{new tai_string(std::string(64, 'x'))}; }},
        {"alignment",
         [] {
             return std::vector<tai*>{new tai_string("x"), new tai_align(32), new tai_string("y"),
                                      new tai_align(32)};
         }},
        {"reals",
         [] {
             std::vector<tai*> v;
             for (int i = 0; i < 6; ++i)
                 v.push_back(new tai_real_64bit(i + 0.5));
             return v;
         }},
        {"64-bit words",
         [] {
             std::vector<tai*> v;
             for (int i = 0; i < 10; ++i)
                 v.push_back(tai_const::create_64bit(i));
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long_routine([&] {
            filler(500);
            data_in_code(c.data());
        });
        EXPECT_EQ(reach_violation(), "");
        EXPECT_EQ(assembles().substr(0, 300), ""); // the first error only
    }
}

TEST_F(LiteralPools, WideOrOddEntriesMoveThePoolEarlierAndKeepWords) {
    struct Case {
        const char* what;
        std::function<void()> loads;
    };
    const std::vector<Case> cases = {
        {"doubles push the later entries away",
         [&] {
             for (int i = 0; i < 12; ++i)
                 load(1, entry(nullptr, new tai_real_64bit(i + 0.25)));
         }},
        {"a byte and a string before a word",
         [&] {
             load(0, entry(tai_const::create_8bit(1)));
             load(1, entry(nullptr, new tai_string("abc")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long_routine([&] {
            c.loads();
            load_value(2, 0x202);
        });
        EXPECT_EQ(reach_violation(), "");
        EXPECT_EQ(assembles().substr(0, 300), ""); // the first error only
    }
}

TEST_F(LiteralPools, DenseLoadsAllStayInReach) {
    for (int32_t i = 0; i < 1500; ++i) {
        // Every third constant repeats an earlier one, so sharing and pool points mix.
        load_value(i % 8, i % 3 == 0 ? 42000 : 0x10001 * i);
        filler(i % 5);
        if (i % 97 == 0) {
            mov(14, 15);
            mov(15, 3);
        }
    }
    ret();
    arm_insert_literal_pools(code(), literals());
    EXPECT_TRUE(literals().is_empty());
    EXPECT_GT(branches().size(), 3u);
    EXPECT_EQ(reach_violation(), "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(LiteralPools, SecondUseOfAPlacedEntryGetsItsOwnCopy) {
    const treference ref = entry(tai_const::create_32bit(0x101));
    const treference duplicate = entry(tai_const::create_32bit(0x101));
    load(0, ref);
    load(2, duplicate);
    load(3, duplicate); // shares the pending entry
    filler(1500);
    load(1, ref); // the entry is placed far behind by now
    load(4, duplicate);
    ret();
    arm_insert_literal_pools(code(), literals());
    EXPECT_EQ(data_words(), 2);
    EXPECT_EQ(reach_violation(), "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(LiteralPools, OffsetIntoAnEntryLeavesItInTheLiteralList) {
    load(0, entry(tai_const::create_32bit(5), 4));
    ret();
    arm_insert_literal_pools(code(), literals());
    EXPECT_EQ(data_words(), 0);
    EXPECT_EQ(literals().count(), 3); // marker, label, word
}

} // namespace
} // namespace kqc
