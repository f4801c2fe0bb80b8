// Tests of literal-pool placement over hand-built routines: sharing of identical constants,
// pools at the end of short routines and behind a branch in long ones, the return-address move
// and case-jump tables that a pool must not split, and every pc-relative load within reach
// (checked by byte distance and by assembling the result).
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

    /// Every load that names an entry names a label placed in the code, as its symbol too,
    /// within 4095 bytes of the load's pc; the first violation, or "".
    std::string reach_violation() {
        std::unordered_map<const TLinkedListItem*, int64_t> at;
        int64_t pos = 0;
        for (auto* p = code().first(); p; p = p->next) {
            auto* item = static_cast<tai*>(p);
            at[p] = pos;
            if (item->typ == ait_instruction) pos += 4;
            if (item->typ == ait_const) pos += static_cast<tai_const*>(item)->size();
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
    for (int32_t before : {1010, 1015, 1016, 1030}) {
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
        for (int32_t i = 0; i < 20; ++i)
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
