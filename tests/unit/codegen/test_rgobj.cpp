// Tests of the register allocator over hand-built routines: markers, interference, coalescing,
// colouring order, spilling rewrites, limits and determinism.

#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "tests/unit/arm/cg_fixture.h"

namespace kqc {
namespace {

class RegAllocTest : public armtest::CodeGenTest {
  protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        temp_generator = std::make_unique<ttgobj>();
    }
    void TearDown() override {
        temp_generator.reset();
        CodeGenTest::TearDown();
    }

    trgobj& rg() { return *cg->allocators[R_INTREGISTER]; }
    TRegister cpu(unsigned n) { return make_register(R_INTREGISTER, R_SUBNONE, n); }

    taicpu* emit(taicpu* p) {
        code().append(p);
        return p;
    }
    taicpu* mov_const(TRegister r, int32_t v) {
        return emit(taicpu::create_op_reg_const(A_MOV, r, v));
    }
    taicpu* mov(TRegister d, TRegister s) {
        taicpu* p = emit(taicpu::create_op_reg_reg(A_MOV, d, s));
        cg->add_move_instruction(p);
        return p;
    }
    taicpu* add(TRegister d, TRegister a, TRegister b) {
        return emit(taicpu::create_op_reg_reg_reg(A_ADD, d, a, b));
    }
    taicpu* add_const(TRegister d, TRegister a, int32_t v) {
        return emit(taicpu::create_op_reg_reg_const(A_ADD, d, a, v));
    }
    /// Keeps `r` alive to the end by using it as a store source.
    taicpu* use(TRegister r) {
        treference ref;
        reset_reference_base(ref, cpu(13), 0);
        return emit(taicpu::create_op_reg_ref(A_STR, r, ref));
    }

    /// The kinds of the list's items as a short text: "A5" / "D5" for markers of number 5,
    /// "I" for an instruction.
    std::string shape() {
        std::string s;
        for (auto* p = static_cast<tai*>(code().first()); p; p = static_cast<tai*>(p->next)) {
            if (p->typ == ait_regalloc) {
                auto* ra = static_cast<tai_regalloc*>(p);
                s += ra->ratype == ra_alloc ? "A" : ra->ratype == ra_dealloc ? "D" : "S";
                s += std::to_string(get_superregister(ra->reg)) + " ";
            } else if (p->typ == ait_instruction) {
                s += "I ";
            }
        }
        return s;
    }

    void allocate() { cg->do_register_allocation(code(), static_cast<tai*>(code().first())); }
};

bool has_self_move(const std::string& text) {
    static const std::regex self(R"(mov\s+(r\d+),\1\s*$)", std::regex::multiline);
    return std::regex_search(text, self);
}

TEST(Tinterferencebitmap, SparseBitsAcrossBlocks) {
    Tinterferencebitmap bm;
    EXPECT_FALSE(bm.get(70, 3));
    bm.set(70, 3, true);
    bm.set(40000, 65000, true);
    bm.set(255, 256, true);
    EXPECT_TRUE(bm.get(70, 3));
    EXPECT_FALSE(bm.get(3, 70)); // not symmetric by itself
    EXPECT_TRUE(bm.get(40000, 65000));
    EXPECT_TRUE(bm.get(255, 256));
    EXPECT_FALSE(bm.get(256, 255));
    EXPECT_FALSE(bm.get(40001, 65000));
    EXPECT_EQ(bm.maxx1, 40000 >> 8);
    EXPECT_EQ(bm.maxy1, 65000 >> 8);
    bm.set(70, 3, false);
    EXPECT_FALSE(bm.get(70, 3));
}

TEST(Tinterferencebitmap, ClearForgetsEveryBit) {
    Tinterferencebitmap bm;
    bm.set(70, 3, true);
    bm.set(300, 511, true);
    bm.set(5, 65000, true); // a kept row's block in the highest column
    bm.set(40000, 65000, true);
    bm.clear();
    EXPECT_FALSE(bm.get(70, 3));
    EXPECT_FALSE(bm.get(300, 511));
    EXPECT_FALSE(bm.get(5, 65000));
    EXPECT_FALSE(bm.get(40000, 65000));
    EXPECT_EQ(bm.maxx1, 1);
    bm.set(40000, 65000, true);
    EXPECT_TRUE(bm.get(40000, 65000));
    EXPECT_FALSE(bm.get(70, 3));
}

TEST(Tinterferencebitmap, AddPairOnAndOffTheFirstBlock) {
    Tinterferencebitmap bm;
    // Pairs below 256 before and after the first block exists, and pairs beyond it.
    for (const auto& [u, v] :
         {std::pair{3u, 200u}, std::pair{255u, 0u}, std::pair{17u, 300u}, std::pair{40000u, 2u}}) {
        EXPECT_TRUE(bm.add_pair(u, v));
        EXPECT_TRUE(bm.get(u, v));
        EXPECT_TRUE(bm.get(v, u));
        EXPECT_FALSE(bm.add_pair(u, v));
        EXPECT_FALSE(bm.add_pair(v, u));
    }
    EXPECT_FALSE(bm.get(3, 201));
    // Only bit (v, u) counts as the edge being there.
    bm.set(8, 9, true);
    EXPECT_FALSE(bm.add_pair(9, 8));
    EXPECT_FALSE(bm.get(9, 8));
    EXPECT_TRUE(bm.add_pair(8, 9));
    EXPECT_TRUE(bm.get(9, 8));
}

TEST(Tinterferencebitmap, ClearBelowANumberOfRegisters) {
    Tinterferencebitmap bm;
    for (const auto& [u, v] :
         {std::pair{0u, 299u}, std::pair{299u, 1u}, std::pair{256u, 257u}, std::pair{10u, 255u}})
        bm.set_pair(u, v);
    bm.clear(300);
    for (uint32_t u = 0; u < 300; ++u)
        for (uint32_t v : {0u, 1u, 255u, 257u, 299u})
            ASSERT_FALSE(bm.get(u, v)) << u << "," << v;
    EXPECT_TRUE(bm.add_pair(10, 255));
}

// The indexed worklist must give exactly the order the plain worklist gives.
TEST(tindexedworklist, SameOrderAsPlainWorklist) {
    std::mt19937 gen(7);
    tindexedworklist fast;
    Tsuperregisterworklist plain;
    for (int step = 0; step < 20000; ++step) {
        const auto n = static_cast<TSuperRegister>(gen() % 64);
        switch (gen() % 4) {
        case 0:
        case 1:
            fast.add(n);
            plain.add(n);
            break;
        case 2: EXPECT_EQ(fast.delete_value(n), plain.delete_value(n)); break;
        case 3:
            if (plain.length > 0) {
                EXPECT_EQ(fast.take_first(), plain.take_first());
            }
            break;
        }
        ASSERT_EQ(fast.length(), plain.length);
        for (uint32_t i = 0; i < plain.length; ++i)
            ASSERT_EQ(fast.get(i), plain.get(i));
    }
}

TEST_F(RegAllocTest, SingleUseMarkersAndTranslationKeepsBoth) {
    const TRegister a = new_reg();
    mov_const(a, 1);
    rg().insert_all_live_range_markers(code());
    const std::string n = std::to_string(get_superregister(a));
    EXPECT_EQ(shape(), "A" + n + " D" + n + " I ");
}

TEST_F(RegAllocTest, LastUseAndFirstDefinitionShareAColour) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    mov_const(a, 1);
    add_const(b, a, 2);
    use(b);
    rg().insert_all_live_range_markers(code());
    const std::string na = std::to_string(get_superregister(a));
    const std::string nb = std::to_string(get_superregister(b));
    EXPECT_EQ(shape(), "A" + na + " I D" + na + " A" + nb + " I D" + nb + " I ");
    code().clear();
}

// After allocation a's deallocation and b's allocation name the same CPU register: both go.
TEST_F(RegAllocTest, DeallocFollowedByAllocOfTheSameColourIsDropped) {
    current_settings.global_switches.include(cs_asm_regalloc);
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    mov_const(a, 1);
    add_const(b, a, 2);
    use(b);
    allocate();
    EXPECT_EQ(shape(), "A0 I I D0 I ");
}

// Only -ar prints markers: without it none is left after allocation (of any class, CPU
// registers' included), and the frame code made later adds none.
TEST_F(RegAllocTest, MarkersLeaveWithAllocationWithoutAsmRegalloc) {
    const TRegister a = new_reg();
    cg->alloc_cpu_register(code(), cpu(0));
    mov_const(a, 1);
    cg->alloc_cpu_register(code(), make_register(R_FPUREGISTER, R_SUBNONE, 1));
    use(a);
    cg->dealloc_cpu_register(code(), cpu(0));
    allocate();
    EXPECT_EQ(shape(), "I I ");
    cg->emit_register_alloc_marker(code(), cpu(12));
    cg->alloc_cpu_register(code(), cpu(1));
    cg->emit_register_dealloc_marker(code(), cpu(12));
    EXPECT_EQ(shape(), "I I ");
}

TEST_F(RegAllocTest, ColoursFollowLiveRanges) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    const TRegister c = new_reg();
    mov_const(a, 1);
    add_const(b, a, 2); // a dies here: b may take its colour
    mov_const(c, 3);    // b is live: c must differ
    add(b, b, c);
    use(b);
    allocate();
    EXPECT_EQ(check(R"(
CHECK: mov r0,#1
CHECK-NEXT: add r0,r0,#2
CHECK-NEXT: mov r1,#3
CHECK-NEXT: add r0,r0,r1
CHECK-NEXT: str r0,[r13]
)"),
              "");
    EXPECT_EQ(rg().used_registers, (tregnumberset{0x03}));
}

// Edges come from allocations, and from a deallocation only where nothing allocated the
// register before: a CPU register released without an allocation still meets what is live.
TEST_F(RegAllocTest, DeallocationWithoutAllocationInterferes) {
    const TRegister a = new_reg();
    mov_const(a, 1);
    cg->dealloc_cpu_register(code(), cpu(0));
    use(a);
    const TRegister b = new_reg();
    cg->alloc_cpu_register(code(), cpu(1));
    mov_const(b, 2);
    use(b);
    cg->dealloc_cpu_register(code(), cpu(1));
    allocate();
    EXPECT_EQ(check(R"(
CHECK: mov r1,#1
CHECK-NEXT: str r1,[r13]
CHECK-NEXT: mov r0,#2
CHECK-NEXT: str r0,[r13]
)"),
              "");
}

TEST_F(RegAllocTest, CoalescedMovesDisappear) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    const TRegister c = new_reg();
    mov_const(a, 5);
    mov(b, a);
    mov(c, b); // a chain: c into b into a
    add_const(c, c, 1);
    use(c);
    allocate();
    const std::string t = text();
    EXPECT_FALSE(has_self_move(t)) << t;
    EXPECT_EQ(t.find("ireg"), std::string::npos) << t;
    EXPECT_EQ(check("CHECK: mov r0,#5\nCHECK-NEXT: add r0,r0,#1\nCHECK-NEXT: str r0\n"), "");
}

TEST_F(RegAllocTest, MoveIntoCpuRegisterTakesItsNumber) {
    const TRegister a = new_reg();
    mov_const(a, 7);
    rg().alloc_cpu_register(code(), cpu(4));
    mov(cpu(4), a);
    use(cpu(4));
    rg().dealloc_cpu_register(code(), cpu(4));
    allocate();
    EXPECT_EQ(check("CHECK: mov r4,#7\nCHECK-NEXT: str r4,[r13]\n"), "");
}

TEST_F(RegAllocTest, InterferingMoveIsNotCoalesced) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    mov_const(a, 1);
    mov(b, a);
    add_const(a, a, 1); // a stays live while b is: the move is constrained
    use(a);
    use(b);
    allocate();
    EXPECT_EQ(check("CHECK: mov [[A:r[0-9]+]],#1\nCHECK-NEXT: mov {{r[0-9]+}},[[A]]\n"), "");
    EXPECT_FALSE(has_self_move(text()));
}

// A hand-made graph over K = 2 colours (r5 preferred to r3): a-b, a-c and the move d -> c.
TEST_F(RegAllocTest, WorklistsCoalescingAndColourPreference) {
    trgobj own(R_INTREGISTER, R_SUBNONE, {5, 3}, 16, tregnumberset{});
    const TSuperRegister a = own.new_register_number(R_SUBNONE);
    const TSuperRegister b = own.new_register_number(R_SUBNONE);
    const TSuperRegister c = own.new_register_number(R_SUBNONE);
    const TSuperRegister d = own.new_register_number(R_SUBNONE);
    own.add_edge(a, b);
    own.add_edge(a, c);
    std::unique_ptr<taicpu> move(taicpu::create_op_reg_reg(A_MOV, cpu(c), cpu(d)));
    own.add_move_instruction(move.get());

    own.prepare_colouring();
    EXPECT_TRUE(own.spill_worklist.contains(a)); // exactly K neighbours
    EXPECT_TRUE(own.simplify_worklist.contains(b));
    EXPECT_TRUE(own.freeze_worklist.contains(c)); // K - 1 neighbours, move-related
    EXPECT_TRUE(own.freeze_worklist.contains(d));
    own.colour_registers();
    own.finish_colouring();

    EXPECT_EQ(own.spilled_nodes.length, 0u);
    EXPECT_EQ(own.get_alias(c), d);
    EXPECT_EQ(own.info(d).colour, 5); // no coloured neighbour: the first preference
    EXPECT_EQ(own.info(c).colour, 5);
    EXPECT_EQ(own.info(a).colour, 3);
    EXPECT_EQ(own.info(b).colour, 5);
    tregnumberset used{};
    regset_include(used, 3);
    regset_include(used, 5);
    EXPECT_EQ(own.used_registers, used);
}

// Potential spills: longest adjacency list first, the earlier place on equal lengths, where a
// taken entry's place is filled by the last one.
TEST_F(RegAllocTest, SpillChoiceOrder) {
    trgobj own(R_INTREGISTER, R_SUBNONE, {0, 1}, 16, tregnumberset{});
    std::array<TSuperRegister, 5> n{}; // a b c d e; lengths 3 3 3 2 3
    for (auto& x : n)
        x = own.new_register_number(R_SUBNONE);
    const std::pair<int, int> edges[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {3, 4}, {4, 1}, {4, 2}};
    for (const auto& [u, v] : edges)
        own.add_edge(n[u], n[v]);
    own.prepare_colouring();
    ASSERT_EQ(own.spill_worklist.length(), 5u);
    std::vector<TSuperRegister> chosen;
    while (!own.spill_worklist.empty()) {
        own.select_spill();
        chosen.push_back(own.simplify_worklist.get(own.simplify_worklist.length() - 1));
    }
    EXPECT_EQ(chosen, (std::vector<TSuperRegister>{n[0], n[4], n[1], n[2], n[3]}));
    own.finish_colouring();
}

TEST_F(RegAllocTest, NoRegallocSwitchKeepsImaginaryNames) {
    current_settings.global_switches.include(cs_no_regalloc);
    const TRegister a = new_reg();
    mov_const(a, 1);
    use(a);
    allocate();
    EXPECT_EQ(check("CHECK: mov ireg{{[0-9]+}},#1\n"), "");
}

TEST_F(RegAllocTest, RoutineWithoutImaginaryRegistersIsUnchanged) {
    mov_const(cpu(2), 1);
    use(cpu(2));
    allocate();
    EXPECT_EQ(shape(), "I I ");
    EXPECT_EQ(check("CHECK: mov r2,#1\nCHECK-NEXT: str r2,[r13]\n"), "");
}

TEST_F(RegAllocTest, InternalErrors) {
    const TRegister a = new_reg();
    unittest::expect_internal_error([&] { rg().alloc_cpu_register(code(), a); }, 2003121503);
    unittest::expect_internal_error([&] { rg().dealloc_cpu_register(code(), a); }, 2004020901);
    TRegister f = make_register(R_FPUREGISTER, R_SUBNONE, 1);
    unittest::expect_internal_error([&] { rg().register_colour(f); }, 200602021);
    unittest::expect_internal_error(
        [] { trgobj(R_INTREGISTER, R_SUBNONE, {}, 16, tregnumberset{}); }, 200210181);
}

TEST_F(RegAllocTest, RegisterNumberLimit) {
    trgobj own(R_INTREGISTER, R_SUBNONE, {0, 1}, 16, tregnumberset{});
    TSuperRegister last = 0;
    for (uint32_t i = 16; i <= 65532; ++i)
        last = own.new_register_number(R_SUBNONE);
    EXPECT_EQ(last, 65532);
    unittest::expect_abort([&] { own.new_register_number(R_SUBNONE); },
                           "Procedure too complex, it requires too much registers");
}

// ---- Spill rewriting -----------------------------------------------------------------------

class SpillRewriteTest : public RegAllocTest {
  protected:
    /// Rewrites `instr` with `spilled` in the spill set, its temp at [r11, #-8].
    bool rewrite(taicpu* instr, TRegister spilled) {
        tsuperregisterbitset set;
        set.set(get_superregister(spilled));
        std::vector<treference> temps(rg().next_register);
        reset_reference_base(temps[get_superregister(spilled)], cpu(11), -8);
        return rg().rewrite_spilled_instruction(code(), instr, set, temps);
    }
};

TEST_F(SpillRewriteTest, ReadWriteUseGetsOneLoadAndOneStore) {
    const TRegister a = new_reg();
    taicpu* p = add_const(a, a, 1);
    EXPECT_TRUE(rewrite(p, a));
    EXPECT_EQ(check(R"(
CHECK: ldr [[R:ireg[0-9]+]],[r11, #-8]
CHECK-NEXT: add [[R]],[[R]],#1
CHECK-NEXT: str [[R]],[r11, #-8]
CHECK-NOT: ireg
)"),
              "");
}

TEST_F(SpillRewriteTest, RegisterUsedTwiceGetsOneReplacement) {
    const TRegister a = new_reg();
    treference ref;
    reset_reference_base(ref, a, 4);
    taicpu* p = emit(taicpu::create_op_reg_ref(A_STR, a, ref));
    EXPECT_TRUE(rewrite(p, a));
    EXPECT_EQ(check(R"(
CHECK: ldr [[R:ireg[0-9]+]],[r11, #-8]
CHECK-NEXT: str [[R]],{{\[}}[[R]], #4]
CHECK-NOT: str
)"),
              "");
}

TEST_F(SpillRewriteTest, WriteOnlyUseHasNoLoadReadOnlyNoStore) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    taicpu* w = mov_const(a, 3);
    taicpu* r = use(b);
    EXPECT_TRUE(rewrite(w, a));
    EXPECT_TRUE(rewrite(r, b));
    EXPECT_EQ(check(R"(
CHECK: mov [[A:ireg[0-9]+]],#3
CHECK-NEXT: str [[A]],[r11, #-8]
CHECK-NEXT: ldr [[B:ireg[0-9]+]],[r11, #-8]
CHECK-NEXT: str [[B]],[r13]
)"),
              "");
}

TEST_F(SpillRewriteTest, UntouchedInstructionStays) {
    const TRegister a = new_reg();
    const TRegister b = new_reg();
    taicpu* p = mov_const(a, 3);
    EXPECT_FALSE(rewrite(p, b));
    EXPECT_EQ(shape(), "I ");
}

TEST_F(SpillRewriteTest, FiveDistinctRegistersIsAnInternalError) {
    std::array<TRegister, 5> r{};
    for (auto& x : r)
        x = new_reg();
    taicpu* p = add(r[0], r[1], r[2]);
    treference ref;
    reset_reference_base(ref, r[3], 0);
    ref.index = r[4];
    p->load_ref(3, ref);
    p->ops = 4;
    unittest::expect_internal_error([&] { rewrite(p, r[0]); }, 2003120301);
}

// ---- Whole allocations --------------------------------------------------------------------

/// Routines with `live` values alive at once, summed at the end.
class PressureTest : public RegAllocTest {
  protected:
    /// Fresh allocators and an empty code list, as a new routine gets them.
    void next_routine() {
        cg->done_register_allocators();
        code().clear();
        literals().clear();
        temp_generator->reset();
        cg->init_register_allocators();
    }
    void build(int live) {
        std::vector<TRegister> regs;
        for (int i = 0; i < live; ++i) {
            regs.push_back(new_reg());
            mov_const(regs.back(), i + 1);
        }
        const TRegister sum = new_reg();
        mov_const(sum, 0);
        for (const TRegister r : regs)
            add(sum, sum, r);
        use(sum);
    }
};

TEST_F(PressureTest, SpillsWhenValuesOutnumberRegisters) {
    build(20);
    allocate();
    const std::string t = text();
    EXPECT_EQ(t.find("ireg"), std::string::npos) << t;
    EXPECT_NE(t.find("[r11, #-"), std::string::npos) << t; // spill slots used
    EXPECT_EQ(assembles(), "");
    // r11 and r13 are never handed out.
    EXPECT_FALSE(regset_contains(rg().used_registers, 11));
    EXPECT_FALSE(regset_contains(rg().used_registers, 13));
}

TEST_F(PressureTest, TwoRunsGiveTheSameText) {
    build(24);
    allocate();
    const std::string first = text();
    next_routine();
    build(24);
    allocate();
    EXPECT_EQ(text(), first);
}

// The next routine's allocators reuse the storage of the last ones: a large routine with
// register numbers beyond 256 in between must leave nothing behind.
TEST_F(PressureTest, ALargerRoutineInBetweenLeavesNoTrace) {
    build(24);
    allocate();
    const std::string first = text();
    next_routine();
    build(400);
    allocate();
    next_routine();
    build(24);
    allocate();
    EXPECT_EQ(text(), first);
}

} // namespace
} // namespace kqc
