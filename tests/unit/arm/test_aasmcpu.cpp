// Tests of the ARM instruction item: what each constructor loads, the register-use reports of
// the ARM operand kinds, copies, the register allocator's queries, the encoding state and the
// installed item classes.
#include "arm/aasmcpu.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "asmout/aasmdata.h"
#include "symbols/psystem.h"
#include "tests/unit/arm/arm_fixture.h"

namespace kqc {

namespace {

using armtest::freg;
using armtest::ireg;
using armtest::regs;

/// Records what the operand setters report while it is installed.
class ArmInstruction : public armtest::DiagnosticsTest {
  protected:
    // The hook is a plain function pointer plus a `self` pointer, so the lambda captures nothing
    // and gets the fixture back through its first argument. Every register an operand setter
    // reports from here on is appended to `reported`, in the order of the calls.
    void SetUp() override {
        armtest::DiagnosticsTest::SetUp();
        register_use_hook = {[](void* self, tai*, TRegister r) {
                                 static_cast<ArmInstruction*>(self)->reported.push_back(r);
                             },
                             this};
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, which gtest destroys after the test. If it
        // stayed installed, the next operand load elsewhere would write into a dead object.
        register_use_hook = {};
        armtest::DiagnosticsTest::TearDown();
    }

    // Grows over the whole test body and is not cleared between steps. It starts empty because
    // gtest makes a new fixture object for each test.
    std::vector<TRegister> reported;
    // Holds the symbols a test creates. As a member it outlives the instructions local to a test
    // body, whose operands point at those symbols.
    TFPHashObjectList dict{true};
};

// Builds one instruction per factory, compares the operand kinds in loading order, then looks into
// the operands of a few of them for the values themselves.
TEST_F(ArmInstruction, ConstructorsLoadOperandsInOrder) {
    auto* sym = new TAsmSymbol(&dict, "target", AB_EXTERNAL, AT_FUNCTION);
    treference ref;
    reset_reference(ref);
    ref.base = ireg(11);
    ref.offset = -40;
    tshifterop so{SM_LSL, 0, 2};

    // `kinds` gives both the expected operand count and, position by position, the expected kind
    // of each operand.
    struct Case {
        std::unique_ptr<taicpu> instr;
        std::vector<toptype> kinds;
    };
    std::vector<Case> cases;
    // Takes ownership of the raw pointer a factory returns. The order of the calls matters: the
    // checks after the loop pick instructions by index, with 2 for the move of -1, 3 for the store
    // multiple, 8 for the SFM and 9 for the shifted move.
    auto add = [&](taicpu* p, std::vector<toptype> kinds) {
        cases.push_back({std::unique_ptr<taicpu>(p), std::move(kinds)});
    };
    add(taicpu::create_op_none(A_NONE), {});
    add(taicpu::create_op_reg_reg(A_MOV, ireg(0), ireg(1)), {top_reg, top_reg});
    add(taicpu::create_op_reg_const(A_MOV, ireg(0), -1), {top_reg, top_const});
    add(taicpu::create_op_ref_regset(A_STM, ref, regs({4, 5})), {top_ref, top_regset});
    add(taicpu::create_op_reg_ref(A_LDR, ireg(0), ref), {top_reg, top_ref});
    add(taicpu::create_op_reg_reg_reg(A_ADD, ireg(0), ireg(1), ireg(2)),
        {top_reg, top_reg, top_reg});
    add(taicpu::create_op_reg_reg_reg_reg(A_UMULL, ireg(0), ireg(1), ireg(2), ireg(3)),
        {top_reg, top_reg, top_reg, top_reg});
    add(taicpu::create_op_reg_reg_const(A_SUB, ireg(0), ireg(1), 7), {top_reg, top_reg, top_const});
    // The register count travels as a constant between the first register and the reference, so
    // this form has three operands although only one register is named.
    add(taicpu::create_op_reg_const_ref(A_SFM, freg(4), 4, ref), {top_reg, top_const, top_ref});
    add(taicpu::create_op_reg_reg_shifterop(A_MOV, ireg(0), ireg(1), so),
        {top_reg, top_reg, top_shifterop});
    add(taicpu::create_op_reg_reg_reg_shifterop(A_ADD, ireg(0), ireg(1), ireg(2), so),
        {top_reg, top_reg, top_reg, top_shifterop});
    // A symbol has no operand kind of its own: it is wrapped in a reference. This entry must stay
    // last, because the checks below reach it through `cases.back()`.
    add(taicpu::create_op_sym(A_BL, sym), {top_ref});

    for (const Case& c : cases) {
        const taicpu& p = *c.instr;
        SCOPED_TRACE(arm_mnemonics[p.op()]);
        EXPECT_EQ(p.typ, ait_instruction);
        // Stops the test on a wrong count, since the loop below walks `oper` by the expected
        // number of kinds.
        ASSERT_EQ(p.ops, c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(p.oper[i].typ, c.kinds[i]) << i;
        // From here to the jump flag the loop checks the state of a new instruction:
        // unconditional, no postfix or rounding mode, and nothing yet matched or sized by the
        // encoder.
        EXPECT_EQ(p.cond(), C_None);
        EXPECT_EQ(p.postfix, PF_None);
        EXPECT_EQ(p.rounding_mode, RM_None);
        EXPECT_EQ(p.code_size, 0);
        EXPECT_EQ(p.template_entry, nullptr);
        EXPECT_FALSE(p.is_jmp);
    }
    const taicpu& branch = *cases.back().instr;
    EXPECT_EQ(branch.oper[0].ref->symbol, sym);
    EXPECT_EQ(branch.oper[0].ref->offset, 0);
    // `addr_full` marks the operand as the address of the symbol itself, with offset 0 and no
    // register part expected.
    EXPECT_EQ(branch.oper[0].ref->address_kind, addr_full);
    // Making the branch counts as exactly one use of the symbol; looking at the operand afterwards
    // must not add to that.
    EXPECT_EQ(sym->get_refs(), 1);
    EXPECT_EQ(cases[2].instr->oper[1].val, -1);
    // Shifter operands, register sets and references are reached through pointers in the operand,
    // so these checks compare the contents with the values passed in.
    EXPECT_EQ(*cases[9].instr->oper[2].shifterop, so);
    EXPECT_EQ(*cases[3].instr->oper[1].regset, regs({4, 5}));
    EXPECT_EQ(cases[8].instr->oper[2].ref->offset, -40);
}

TEST_F(ArmInstruction, PostfixAndConditionWrapAConstructor) {
    // Both wrappers hand the instruction on, so they can be chained onto a factory call, and the
    // pointer that comes out at the end is the one to own.
    std::unique_ptr<taicpu> p(taicpu::create_op_reg_reg(A_MOV, ireg(1), ireg(2))
                                  ->with_postfix(PF_S)
                                  ->with_condition(C_EQ));
    EXPECT_EQ(p->postfix, PF_S);
    EXPECT_EQ(p->cond(), C_EQ);
}

// The mark needs three things together: opcode MOV, destination operand 0, and integer register
// 15. Each row expected to be false breaks one of them; for example, `add pc, r0, r1` writes the
// program counter but is no MOV.
TEST_F(ArmInstruction, MovIntoPcIsAJump) {
    // Only the destination decides; the source loaded after it must not undo the mark.
    struct Case {
        const char* what;
        taicpu* instr;
        bool jump;
    };
    // The table holds raw pointers until the loop wraps each one. The FPA row has register number
    // 15 but another register type, so a comparison of the number alone would fail it.
    const std::vector<Case> cases = {
        {"mov pc, lr", taicpu::create_op_reg_reg(A_MOV, ireg(15), ireg(14)), true},
        {"movs pc, lr", taicpu::create_op_reg_reg(A_MOV, ireg(15), ireg(14))->with_postfix(PF_S),
         true},
        {"mov pc, #0", taicpu::create_op_reg_const(A_MOV, ireg(15), 0), true},
        {"mov lr, pc", taicpu::create_op_reg_reg(A_MOV, ireg(14), ireg(15)), false},
        {"add pc, r0, r1", taicpu::create_op_reg_reg_reg(A_ADD, ireg(15), ireg(0), ireg(1)), false},
        {"FPA register 15 as destination", taicpu::create_op_reg_reg(A_MOV, freg(15), freg(0)),
         false}};
    for (const Case& c : cases) {
        std::unique_ptr<taicpu> p(c.instr);
        EXPECT_EQ(p->is_jmp, c.jump) << c.what;
    }
    // The mark follows later changes too. Putting r0 into operand 0 clears it, and putting r15
    // into operand 1 does not bring it back, because that operand is the source.
    std::unique_ptr<taicpu> ret(taicpu::create_op_reg_reg(A_MOV, ireg(15), ireg(14)));
    ret->load_reg(0, ireg(0));
    EXPECT_FALSE(ret->is_jmp);
    ret->load_reg(1, ireg(15));
    EXPECT_FALSE(ret->is_jmp);
}

TEST_F(ArmInstruction, RegisterSetReportsEachIntegerRegisterAscending) {
    // Made without operands, so operand 0 stays `top_none` after only operand 1 has been loaded.
    // The setters do not need the operands filled in order.
    std::unique_ptr<taicpu> p(taicpu::create_op_none(A_LDM));
    // Bits above r15 are carried but not reported.
    p->load_regset(1, regs({14, 4, 5, 20}));
    // Checked before the later loads, which report registers of their own. The set was given as
    // 14, 4, 5, 20 and the reports come as r4, r5, r14.
    EXPECT_EQ(reported, (std::vector<TRegister>{ireg(4), ireg(5), ireg(14)}));
    EXPECT_EQ(p->oper[1].typ, top_regset);
    EXPECT_EQ(p->oper[0].typ, top_none);
    // Loading over another kind replaces it; loading over a set reuses it.
    p->load_const(1, 3);
    p->load_regset(1, regs({0}));
    p->load_regset(1, regs({1}));
    EXPECT_EQ(*p->oper[1].regset, regs({1}));
}

// The hook is called once per load, even when the shift is by a constant and there is no register
// to name. A listener must therefore expect register 0.
TEST_F(ArmInstruction, ShifterOperandReportsItsRegisterEvenWhenNone) {
    std::unique_ptr<taicpu> p(taicpu::create_op_none(A_MOV));
    p->load_shifterop(2, {SM_ASR, 0, 31});
    // Loads a second shifter operand over the first: the new contents replace the old ones, and r3
    // is reported after the 0 of the first load.
    p->load_shifterop(2, {SM_LSL, ireg(3), 0});
    // Has to come before the `load_reg` below, which reports a register as well and would lengthen
    // the list.
    EXPECT_EQ(reported, (std::vector<TRegister>{0, ireg(3)}));
    EXPECT_EQ(p->oper[2].shifterop->shift_register, ireg(3));
    p->load_reg(2, ireg(1)); // frees the shifter operand
    EXPECT_EQ(p->oper[2].typ, top_reg);
    // An instruction has operands 0 to 3, so -1 and 4 are the nearest indexes outside on either
    // side. Both setters refuse them with the same internal error number.
    for (int32_t n : {-1, 4}) {
        unittest::expect_internal_error([&] { p->load_shifterop(n, {SM_LSL, 0, 1}); }, 200404092);
        unittest::expect_internal_error([&] { p->load_regset(n, {}); }, 200404092);
    }
}

// A reference, a register set and a shifter operand live outside the operand record. A copy that
// took over only the pointers would share them with its source, and both would free them.
TEST_F(ArmInstruction, CopiesOwnTheirOperands) {
    treference ref;
    reset_reference(ref);
    ref.index = ireg(13);
    auto original = std::make_unique<taicpu>(A_STM);
    // Fills the instruction by hand instead of through a factory, so the operand count has to be
    // set here as well.
    original->ops = 2;
    original->load_ref(0, ref);
    original->load_regset(1, regs({4, 11}));
    original->postfix = PF_FD;
    std::unique_ptr<taicpu> copy(original->clone());
    // Destroys the source before the copy is read. With shared operands the checks below would
    // read freed memory instead of passing by luck.
    original.reset();
    ASSERT_EQ(copy->ops, 2);
    EXPECT_EQ(copy->postfix, PF_FD);
    EXPECT_EQ(copy->oper[0].ref->index, ireg(13));
    EXPECT_EQ(*copy->oper[1].regset, regs({4, 11}));

    std::unique_ptr<taicpu> shifted(
        taicpu::create_op_reg_reg_shifterop(A_MOV, ireg(0), ireg(1), {SM_ROR, 0, 8}));
    // Held through the base class here, so the copy is also destroyed through a `tai` pointer.
    std::unique_ptr<tai> copy2(shifted->clone());
    shifted.reset();
    EXPECT_EQ(static_cast<taicpu&>(*copy2).oper[2].shifterop->shift_amount, 8);
}

// A move is redundant only with exactly two operands, the same register in both, no condition, and
// the move opcode of the register type asked about: MOV for integer, MVF for FPA. A postfix S does
// not prevent it, but a condition does.
TEST_F(ArmInstruction, SameRegisterMoves) {
    struct Case {
        taicpu* instr;
        uint8_t regtype;
        bool same;
    };
    const std::vector<Case> cases = {
        {taicpu::create_op_reg_reg(A_MOV, ireg(3), ireg(3)), R_INTREGISTER, true},
        {taicpu::create_op_reg_reg(A_MOV, ireg(3), ireg(3))->with_postfix(PF_S), R_INTREGISTER,
         true},
        {taicpu::create_op_reg_reg(A_MOV, ireg(3), ireg(3))->with_condition(C_EQ), R_INTREGISTER,
         false},
        {taicpu::create_op_reg_reg(A_MOV, ireg(3), ireg(4)), R_INTREGISTER, false},
        {taicpu::create_op_reg_reg(A_MOV, ireg(3), ireg(3)), R_FPUREGISTER, false},
        {taicpu::create_op_reg_reg(A_MVF, freg(0), freg(0)), R_FPUREGISTER, true},
        {taicpu::create_op_reg_reg(A_MVF, freg(0), freg(0)), R_INTREGISTER, false},
        {taicpu::create_op_reg_const(A_MOV, ireg(3), 3), R_INTREGISTER, false},
        {taicpu::create_op_reg_reg_reg(A_MOV, ireg(3), ireg(3), ireg(3)), R_INTREGISTER, false},
        {taicpu::create_op_reg_reg(A_ADD, ireg(3), ireg(3)), R_INTREGISTER, false}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::unique_ptr<taicpu> p(cases[i].instr);
        // The register type is an argument of the query, so the same `mov r3, r3` gives true for
        // integer registers and false for FPA ones. The row index is printed on failure because
        // several rows share an opcode.
        EXPECT_EQ(p->is_same_register_move(cases[i].regtype), cases[i].same) << i;
    }
}

// Tells the register allocator whether a spilled operand must be loaded before the instruction,
// stored after it, or both. A wrong answer loses a value without any message.
TEST_F(ArmInstruction, SpillOperandUsageByOpcode) {
    struct Case {
        TAsmOp op;
        std::vector<topertype> usage; // operands 0, 1, 2
    };
    // Compares and stores only read, even in operand 0. The long multiplies have two result
    // registers, operands 0 and 1; the accumulating forms also read them, hence read-write, while
    // the plain forms just write them.
    const std::vector<Case> cases = {
        {A_BIC, {operand_write, operand_read, operand_read}},
        {A_LDR, {operand_write, operand_read, operand_read}},
        {A_LFM, {operand_write, operand_read, operand_read}},
        {A_SWPB, {operand_write, operand_read, operand_read}},
        {A_CMP, {operand_read, operand_read, operand_read}},
        {A_BX, {operand_read, operand_read, operand_read}},
        {A_STR, {operand_read, operand_read, operand_read}},
        {A_SFM, {operand_read, operand_read, operand_read}},
        {A_SMLAL, {operand_readwrite, operand_readwrite, operand_read}},
        {A_UMLAL, {operand_readwrite, operand_readwrite, operand_read}},
        {A_SMULL, {operand_write, operand_write, operand_read}},
        {A_UMULL, {operand_write, operand_write, operand_read}}};
    for (const Case& c : cases) {
        // No operands are loaded: the answer comes from the opcode and the operand index alone.
        taicpu p(c.op);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(p.spill_operand_usage(i), c.usage[i]) << arm_mnemonics[c.op] << " " << i;
    }
    // For these opcodes there is no usage to report, so the query ends in an internal error
    // instead of guessing one.
    for (TAsmOp op : {A_NONE, A_CDP, A_LDC, A_LDM, A_MCR, A_STM, A_SWI}) {
        taicpu p(op);
        unittest::expect_internal_error([&] { (void)p.spill_operand_usage(0); }, 200403151);
    }
}

TEST_F(ArmInstruction, SpillInstructionsByRegisterType) {
    treference slot;
    // The offset is beyond the 4095 bytes an LDR can reach with an immediate. The slot must still
    // arrive unchanged in the operand: these two functions do not split or adjust it.
    reset_reference_base(slot, ireg(11), -5000);
    struct Case {
        TRegister reg;
        TAsmOp load, store;
        uint8_t ops;
    };
    // Integer registers use register and reference, two operands. FPA registers need the count in
    // between, three operands. The reference is last in both, so `ops - 1` finds it at index 1 or
    // 2.
    for (const Case& c : {Case{ireg(4), A_LDR, A_STR, 2}, Case{freg(2), A_LFM, A_SFM, 3}}) {
        std::unique_ptr<taicpu> l(arm_spill_load_instruction(slot, c.reg));
        std::unique_ptr<taicpu> s(arm_spill_store_instruction(c.reg, slot));
        for (taicpu* p : {l.get(), s.get()}) {
            EXPECT_EQ(p->ops, c.ops);
            EXPECT_EQ(p->oper[0].reg, c.reg);
            ASSERT_EQ(p->oper[c.ops - 1].typ, top_ref);
            EXPECT_EQ(*p->oper[c.ops - 1].ref, slot);
            if (c.ops == 3) {
                EXPECT_EQ(p->oper[1].val, 1); // one FPA register
            }
        }
        EXPECT_EQ(l->opcode, c.load);
        EXPECT_EQ(s->opcode, c.store);
    }
    // There is no spill instruction for this register type, so load and store both end in the same
    // internal error. The `delete` only matters if a call should return after all.
    const TRegister mm = make_register(R_MMREGISTER, R_SUBNONE, 1);
    unittest::expect_internal_error([&] { delete arm_spill_load_instruction(slot, mm); },
                                    200401041);
    unittest::expect_internal_error([&] { delete arm_spill_store_instruction(mm, slot); },
                                    200401041);
}

// Runs the prologue twice: first on a start list with its marker, then on one that has been
// emptied. The items are compared by kind first, so that the casts further down are justified.
TEST_F(ArmInstruction, ExceptionHandlerPrologueGoesFirstAndItsRecordLast) {
    aasmtai_init();
    aasmdata_init();
    aasmcpu_init();
    TAsmData data("ehtest");
    // Points the global at a local object, so it is set back to null at the end, before `data`
    // goes out of scope.
    current_asmdata = &data;
    TAsmList& start = *data.asm_lists[al_start];
    // Puts a section in the list before the prologue is emitted. Only then does the test show that
    // the prologue is inserted right after the marker and not appended at the end.
    start.append(new tai_section(sec_code, "later", 4, secorder_default));
    arm_emit_eh_prolog();
    std::vector<taitype> kinds;
    for (auto* p = start.first()->next; p; p = p->next)
        kinds.push_back(static_cast<tai*>(p)->typ);
    // The prologue is the first five items: section, two words, symbol and instruction. The last
    // section in the list is the one named "later", pushed back behind them.
    EXPECT_EQ(kinds, (std::vector<taitype>{ait_section, ait_const, ait_const, ait_symbol,
                                           ait_instruction, ait_section}));
    auto* sec = static_cast<tai_section*>(start.first()->next);
    EXPECT_EQ(sec->secorder, secorder_begin);
    auto* handler = static_cast<tai_const*>(sec->next);
    ASSERT_NE(handler->sym, nullptr);
    EXPECT_EQ(handler->sym->name(), "_ARM_ExceptionHandler");
    // Four steps from the section: over the two words and the symbol to the instruction, which is
    // `mov pc, lr`. The kinds compared above make the cast valid.
    auto* mov = static_cast<taicpu*>(sec->next->next->next->next);
    EXPECT_EQ(mov->opcode, A_MOV);
    EXPECT_EQ(mov->oper[0].reg, ireg(15));
    EXPECT_EQ(mov->oper[1].reg, ireg(14));

    TAsmList& end = *data.asm_lists[al_end];
    // The end list has a marker in front too, so the record starts at the second item. Its section
    // is followed by a word naming the start symbol and then by the plain value -255.
    auto* pdata = static_cast<tai*>(end.first()->next);
    ASSERT_EQ(pdata->typ, ait_section);
    EXPECT_EQ(static_cast<tai_section*>(pdata)->sectype, sec_pdata);
    auto* start_word = static_cast<tai_const*>(pdata->next);
    EXPECT_EQ(start_word->sym->name(), "ZVK_EH_CODE_START");
    EXPECT_EQ(static_cast<tai_const*>(start_word->next)->value, -255);

    // A start list without its marker gets the prologue at its very front.
    start.clear();
    start.append(new tai_section(sec_code, "later", 4, secorder_default));
    arm_emit_eh_prolog();
    ASSERT_EQ(static_cast<tai*>(start.first())->typ, ait_section);
    // The order tells the two sections apart: the one added by hand has `secorder_default`, so
    // `secorder_begin` in first place must be the prologue's.
    EXPECT_EQ(static_cast<tai_section*>(start.first())->secorder, secorder_begin);
    current_asmdata = nullptr;
}

TEST_F(ArmInstruction, EncodingStateIsForgotten) {
    // The two entries differ just in the last field, whose top bit decides whether
    // `drop_stale_template` lets go of the entry. They are static so that the pointers stay valid
    // for the whole test.
    static const tinsentry stale{A_MOV, 2, {}, {}, 0x80000000u};
    static const tinsentry lasting{A_MOV, 2, {}, {}, 0};
    taicpu p(A_MOV);
    p.template_entry = &lasting;
    p.code_size = 4;
    p.last_section_offset = 16;
    // With the lasting entry, the match and the size 4 survive, but the remembered section offset
    // always goes back to -1, its unset value.
    p.drop_stale_template();
    EXPECT_EQ(p.template_entry, &lasting);
    EXPECT_EQ(p.code_size, 4);
    EXPECT_EQ(p.last_section_offset, -1);
    p.template_entry = &stale;
    p.drop_stale_template();
    EXPECT_EQ(p.template_entry, nullptr);
    EXPECT_EQ(p.code_size, 0);
    p.template_entry = &lasting;
    // -1 is the size `pass1` leaves on an instruction it has refused. `reset_encoding` clears that
    // too, along with an entry `drop_stale_template` would keep, so the instruction can be matched
    // afresh.
    p.code_size = -1;
    p.last_section_offset = 8;
    p.reset_encoding();
    EXPECT_EQ(p.template_entry, nullptr);
    EXPECT_EQ(p.code_size, 0);
    EXPECT_EQ(p.last_section_offset, -1);
}

TEST_F(ArmInstruction, InstalledClassesMakeArmItems) {
    aasmtai_init();
    // Comes after the generic initialisation, so that the ARM classes are the ones left in the
    // slots the checks at the end compare.
    aasmcpu_init();
    std::unique_ptr<tai_cpu_abstract> i(cpu_instruction_class->create(A_MOV));
    // The factories return abstract item types; the dynamic cast shows that the object behind them
    // is really the ARM one.
    ASSERT_NE(dynamic_cast<taicpu*>(i.get()), nullptr);
    EXPECT_EQ(i->opcode, A_MOV);
    std::unique_ptr<tai_align_abstract> a(cpu_align_class->create(3));
    ASSERT_NE(dynamic_cast<tai_align*>(a.get()), nullptr);
    // An alignment of 3 comes back as 1, whereas 16 below is kept. With `create_op` the fill
    // opcode is also marked as in use.
    EXPECT_EQ(a->aligntype, 1);
    std::unique_ptr<tai_align_abstract> b(cpu_align_class->create_op(16, 0x90));
    EXPECT_EQ(b->aligntype, 16);
    EXPECT_TRUE(b->use_op);
    EXPECT_EQ(asm_item_class_slots[ait_instruction], &taicpu_class);
    EXPECT_EQ(asm_item_class_slots[ait_align], &tai_align_class);
    aasmtai_init();
}

TEST_F(ArmInstruction, UnitFileInstructionOutsideTheTextTablesIsRefused) {
    // Opcode and condition index the writer's tables: a damaged file must not reach them.
    aasmtai_init();
    aasmcpu_init();
    fill_asm_item_class_table();
    struct Case {
        const char* what;
        uint8_t condition;
        uint8_t opcode;
        bool loads;
    };
    // A_WFS and C_NV are the last valid values, and the two counts are the first invalid ones, so
    // both limits are tested from either side. 255 is the largest value the low opcode byte can
    // hold.
    const std::vector<Case> cases = {
        {"last condition and opcode", C_NV, A_WFS, true},
        {"opcode past the table", C_None, static_cast<uint8_t>(tasmop_count), false},
        {"opcode 255", C_None, 255, false},
        {"condition past the table", static_cast<uint8_t>(tasmcond_count), A_MOV, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Item mark, kind, position (width byte and three zero fields), condition, no operands,
        // opcode word, jump flag.
        const unittest::bytes raw = {254, ait_instruction, 0, 0, 0, 0, c.condition,
                                     0,   c.opcode,        0, 0};
        // Wraps the eleven raw bytes in a unit file of their own for each case, so a refused item
        // leaves no half-read file for the next one. The opcode word is written low byte first,
        // with the high byte 0.
        const unittest::bytes image = unittest::kqu_image([&](Tcompilerkqufile& f) {
            f.put_data(raw.data(), static_cast<int32_t>(raw.size()));
            f.write_entry(entry_node_tree);
        });
        Tcompilerkqufile f("instruction");
        ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        ASSERT_EQ(f.read_entry(), entry_node_tree);
        if (c.loads) {
            std::unique_ptr<tai> item(load_asm_item(f));
            auto* instr = dynamic_cast<taicpu*>(item.get());
            ASSERT_NE(instr, nullptr);
            EXPECT_EQ(instr->op(), c.opcode);
            EXPECT_EQ(instr->cond(), c.condition);
        } else {
            // The bad value has to surface as a unit read error while the item is loading, before
            // anything can use it to index a mnemonic or condition table.
            unittest::expect_abort([&] { delete load_asm_item(f); }, unittest::read_error_text);
        }
    }
    aasmtai_init();
    fill_asm_item_class_table();
}

TEST(ArmInstructionIndex, BuiltOnceAndFreed) {
    arm_ensure_instruction_index();
    ASSERT_TRUE(instruction_table_index);
    // Keeps the address of the first index: the second call must return without building, which
    // shows as the same pointer.
    auto* first = instruction_table_index.get();
    arm_ensure_instruction_index();
    EXPECT_EQ(instruction_table_index.get(), first);
    // Freeing also empties the owner, so a later `arm_ensure_instruction_index` builds a new index
    // instead of using a dead one.
    arm_free_instruction_index();
    EXPECT_FALSE(instruction_table_index);
}

} // namespace

} // namespace kqc
