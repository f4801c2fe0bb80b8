// Tests of the location helpers and the second pass as the ARM code generator emits them:
// forcing values into registers and memory, boolean jumps, releasing locations (both registers
// of a pair), and the second pass's error marking and per-node position and switches.
#include "codegen/ncgutil.h"

#include <gtest/gtest.h>

#include "asmout/aasmtai.h"
#include "codegen/ncgbas.h"
#include "codegen/ncgcon.h"
#include "codegen/pass_2.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "nodes/node.h"
#include "symbols/symdef.h"
#include "tests/unit/codegen/routine_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using codegentest::cpu_reg;

// Calls the location helpers and the second pass directly and checks both of their results: the
// location record, which the helpers rewrite in place, and the items they append to the routine's
// code list. Registers are not allocated here, so values sit in imaginary registers, printed as
// ireg, while fixed operands use machine registers to keep the expected text predictable. The
// compiler-temp tests extend the fixture with create, read and delete nodes that communicate
// through one shared record. The second-pass tests use probe nodes that emit nothing and record
// the position, switches and errors they meet.
class LocationHelpers : public codegentest::RoutineTest {
  protected:
    void SetUp() override {
        RoutineTest::SetUp();
        // Turning a jump into a value and emitting boolean jumps both work with the routine's
        // current true and false labels, so these must exist before a test calls either.
        procinfo->true_label = new_label();
        procinfo->false_label = new_label();
    }
    static tlocation constant(int64_t value, TCgSize size) {
        tlocation l;
        reset_location(l, LOC_CONSTANT, size);
        l.value64 = value;
        return l;
    }
    static tlocation memory(TCgSize size, int32_t offset) {
        tlocation l;
        reset_location(l, LOC_REFERENCE, size);
        // The base is machine register r4, so an offset of 8 appears in the text as [r4, #8]
        // without any allocation.
        reset_reference_base(l.reference, cpu_reg(4), offset);
        return l;
    }
    /// The registers of the deallocation markers in the code, in order.
    std::vector<TRegister> deallocated() {
        std::vector<TRegister> regs;
        for (auto* p = code().first(); p != nullptr; p = p->next) {
            auto* item = static_cast<tai*>(p);
            // The item type is tested before the cast, since the list also holds labels and
            // instructions that have no ratype field.
            if (item->typ == ait_regalloc && static_cast<tai_regalloc*>(item)->ratype == ra_dealloc)
                regs.push_back(static_cast<tai_regalloc*>(item)->reg);
        }
        return regs;
    }
};

TEST_F(LocationHelpers, ReleaseEndsBothRegistersOfAPair) {
    tlocation pair;
    reset_location(pair, LOC_REGISTER, OS_64);
    pair.register64 = {cpu_reg(0), cpu_reg(1)};
    release_location(code(), pair);
    EXPECT_EQ(deallocated(), (std::vector<TRegister>{cpu_reg(0), cpu_reg(1)}));
}

// Three locations are released into the same list and checked together. The machine integer
// register and the floating-point register leave a marker, in that order, while the imaginary pair
// between them leaves none. A location kind that holds no register to release, here flags, is an
// internal error.
TEST_F(LocationHelpers, ReleaseMarksOnlyCpuRegisters) {
    tlocation single;
    reset_location(single, LOC_CREGISTER, OS_32);
    single.register_() = cpu_reg(2);
    release_location(code(), single);
    tlocation imaginary;
    reset_location(imaginary, LOC_REGISTER, OS_64);
    imaginary.register64 = {new_reg(), new_reg()};
    release_location(code(), imaginary);
    tlocation fpu;
    reset_location(fpu, LOC_FPUREGISTER, OS_F64);
    fpu.register_() = make_register(R_FPUREGISTER, R_SUBNONE, 0);
    release_location(code(), fpu);
    EXPECT_EQ(deallocated(),
              (std::vector<TRegister>{cpu_reg(2), make_register(R_FPUREGISTER, R_SUBNONE, 0)}));
    tlocation flags;
    reset_location(flags, LOC_FLAGS, OS_32);
    unittest::expect_internal_error([&] { release_location(code(), flags); }, 2004110211);
}

// The location's size decides the high word, not the sign of the stored int64 alone. As OS_S32, -5
// is extended with ones, which mvn of 0 produces. As OS_32 the same bits mean 4294967291, so the
// high word is 0, just as for 5.
TEST_F(LocationHelpers, ConstantsWidenToPairsByTheirSign) {
    struct Case {
        int64_t value;
        TCgSize size;
        const char* high;
    };
    const Case cases[] = {
        {-5, OS_S32, "mvn [[H:ireg[0-9]+]],#0"},
        {5, OS_S32, "mov [[H:ireg[0-9]+]],#0"},
        {-5, OS_32, "mov [[H:ireg[0-9]+]],#0"},
    };
    for (const Case& c : cases) {
        // The second and third cases expect the same pattern, so code left from one would let the
        // next pass by itself.
        code().clear();
        tlocation l = constant(c.value, c.size);
        force_location_into_register(code(), l, OS_64, false);
        EXPECT_EQ(l.loc, LOC_REGISTER);
        EXPECT_EQ(l.size, OS_64);
        EXPECT_NE(l.register64.high, 0u);
        EXPECT_EQ(check(std::string("CHECK: ") + c.high + "\n"), "")
            << c.value << " of size " << int(c.size);
    }
}

TEST_F(LocationHelpers, SignedRegistersWidenWithTheirSignBit) {
    tlocation l;
    reset_location(l, LOC_REGISTER, OS_S32);
    l.register_() = new_reg();
    force_location_into_register(code(), l, OS_64, false);
    // Shifting right arithmetically by 31 fills the word with copies of the sign bit: -5 gives all
    // ones and 5 gives 0, which is the high half of the 64-bit value.
    EXPECT_EQ(check("CHECK: mov {{ireg[0-9]+}},{{ireg[0-9]+}},asr #31\n"), "");
}

TEST_F(LocationHelpers, AConstantRegisterIsKeptOnlyWhenAllowed) {
    tlocation kept;
    reset_location(kept, LOC_CREGISTER, OS_32);
    const TRegister var = new_reg();
    kept.register_() = var;
    const int32_t before = code().count();
    // The last argument allows a constant register to stay. The location already has the wanted
    // size, so nothing is emitted and the variable's own register is used.
    force_location_into_register(code(), kept, OS_32, true);
    EXPECT_EQ(kept.loc, LOC_CREGISTER);
    EXPECT_EQ(kept.register_(), var);
    EXPECT_EQ(code().count(), before);

    // Starts from the same constant-register location, but without the permission. The value must
    // move to a different register, so that a caller changing the result does not change the
    // variable.
    tlocation copied = kept;
    force_location_into_register(code(), copied, OS_32, false);
    EXPECT_EQ(copied.loc, LOC_REGISTER);
    EXPECT_NE(copied.register_(), var);
}

// The low byte of a 16-bit value at offset 8 is at 8 on a little-endian target and at 9 on a
// big-endian one: 0x1234 is stored there as 12 34. The helper therefore has to adjust the address
// before it loads a single byte.
TEST_F(LocationHelpers, NarrowingAMemoryValueReadsItsLowByte) {
    for (const tendian endian : {endian_little, endian_big}) {
        code().clear();
        const tendian saved = target_info.endian;
        target_info.endian = endian;
        tlocation l = memory(OS_16, 8);
        force_location_into_register(code(), l, OS_8, false);
        // The byte order is global state. It is put back before the expectation, so neither the
        // rendering of the text nor a later test sees the changed value.
        target_info.endian = saved;
        EXPECT_EQ(check(endian == endian_big ? "CHECK: ldrb {{ireg[0-9]+}},[r4, #9]\n"
                                             : "CHECK: ldrb {{ireg[0-9]+}},[r4, #8]\n"),
                  "");
    }
}

TEST_F(LocationHelpers, AJumpBecomesOneAtTheTrueLabelAndZeroAtTheFalseLabel) {
    tlocation l;
    reset_location(l, LOC_JUMP, OS_8);
    force_location_into_register(code(), l, OS_8, false);
    EXPECT_EQ(l.loc, LOC_REGISTER);
    // The writer leaves out labels nothing jumps to: the list shows where they are placed.
    std::vector<std::string> items;
    for (auto* p = code().first(); p != nullptr; p = p->next) {
        auto* item = static_cast<tai*>(p);
        if (item->typ == ait_label) {
            const TAsmLabel* label = static_cast<tai_label*>(item)->labsym;
            // A label that is neither of the routine's two is taken for the one the helper makes
            // to skip the false branch.
            items.push_back(label == procinfo->true_label    ? "true"
                            : label == procinfo->false_label ? "false"
                                                             : "done");
        } else if (item->typ == ait_instruction) {
            items.push_back("instruction");
        }
    }
    // The order carries the logic: code arriving at the true label loads 1 and jumps over the load
    // of 0, while code arriving at the false label loads 0 and falls through to the end.
    EXPECT_EQ(items, (std::vector<std::string>{"true", "instruction", "instruction", "false",
                                               "instruction", "done"}));
    // Both loads must name the same register R, since the code after the last label reads one
    // result whichever way it came.
    EXPECT_EQ(check("CHECK: mov [[R:ireg[0-9]+]],#1\n"
                    "CHECK-NEXT: b [[DONE:.Lj[0-9]+]]\n"
                    "CHECK-NEXT: mov [[R]],#0\n"
                    "CHECK-NEXT: [[DONE]]:\n"),
              "");
}

// A value already in memory keeps its reference and costs no code. The constant 7 has no address,
// so it is given a temp and its location becomes a reference to that. Flags are refused with an
// internal error.
TEST_F(LocationHelpers, MemoryStaysAndJumpsAndFlagsCannotBeStored) {
    tlocation l = memory(OS_32, 4);
    const tlocation before = l;
    const int32_t items = code().count();
    force_location_into_memory(code(), l);
    EXPECT_EQ(l.reference, before.reference);
    EXPECT_EQ(code().count(), items);
    tlocation c = constant(7, OS_32);
    force_location_into_memory(code(), c);
    EXPECT_EQ(c.loc, LOC_REFERENCE);
    EXPECT_TRUE(temp_generator->is_temp(c.reference));
    tlocation flags;
    reset_location(flags, LOC_FLAGS, OS_32);
    unittest::expect_internal_error([&] { force_location_into_memory(code(), flags); }, 200203219);
}

// The outcome is known at compile time, so there is no comparison and no second jump: 1 gives a
// single branch to the true label and 0 a single branch to the false one.
TEST_F(LocationHelpers, ABooleanConstantIsOneJump) {
    auto booldef = torddef::create_unlisted(bool8bit, 0, 1);
    for (const int64_t value : {int64_t{1}, int64_t{0}}) {
        code().clear();
        tcgordconstnode node;
        node.nodetype = ordconstn;
        node.resultdef = booldef.get();
        node.value = value;
        emit_boolean_jumps(code(), &node);
        const TAsmLabel* target = value ? procinfo->true_label : procinfo->false_label;
        EXPECT_EQ(check("CHECK: b " + target->name() + "\nCHECK-NOT: b\n"), "") << value;
    }
}

// ---- Compiler temps -------------------------------------------------------------------------

class CompilerTemps : public LocationHelpers {
  protected:
    // The create node dies on return, so what later nodes know of the temp lives in the shared
    // record alone. The record points at the fixture's type definition without owning it; that is
    // fine because the records are locals of a test body and go before the fixture does.
    std::shared_ptr<ttempinfo> temp(ttemptype kind, bool in_register) {
        auto info = std::make_shared<ttempinfo>();
        info->temptypedef = int_def_.get();
        info->temptype = kind;
        info->may_be_in_reg = in_register;
        tcgtempcreatenode create;
        create.nodetype = tempcreaten;
        create.size = 4;
        create.tempinfo = info;
        create.generate_code();
        return info;
    }
    // Every call generates a new reference node and returns a copy of its location, so two calls
    // count as two reads of the temp.
    static tlocation read(const std::shared_ptr<ttempinfo>& info) {
        tcgtemprefnode ref;
        ref.nodetype = temprefn;
        ref.tempinfo = info;
        ref.generate_code();
        return ref.location;
    }
    // With release_to_normal set, the temp stays valid and can be read again afterwards; without
    // it, the temp is over and its record is marked invalid.
    static void end(const std::shared_ptr<ttempinfo>& info, bool release_to_normal) {
        tcgtempdeletenode del;
        del.nodetype = tempdeleten;
        del.tempinfo = info;
        del.release_to_normal = release_to_normal;
        del.generate_code();
    }
    // The lower bound is written as a subtraction because 2147483648 does not fit a 32-bit int, so
    // the literal with a minus sign would have a wider type.
    std::unique_ptr<torddef> int_def_ = torddef::create_unlisted(s32bit, -2147483647 - 1, 2147483647);
};

TEST_F(CompilerTemps, ARegisterTempIsReadOnce) {
    auto info = temp(tt_normal, true);
    EXPECT_EQ(read(info).loc, LOC_REGISTER);
    // The first read uses the register temp up, so a second one is an internal error rather than a
    // read of a register that may already hold something else.
    unittest::expect_internal_error([&] { read(info); }, 200108231);
}

TEST_F(CompilerTemps, AReleasedToNormalTempCarriesItsValueOn) {
    auto info = temp(tt_persistent, false);
    const tlocation first = read(info);
    EXPECT_EQ(first.loc, LOC_REFERENCE);
    // The first end only turns the persistent temp into a normal one: the record stays valid and
    // the next read finds the same place in memory. The second end is the real one.
    end(info, true);
    EXPECT_TRUE(info->valid);
    EXPECT_EQ(read(info).reference, first.reference);
    end(info, false);
    EXPECT_FALSE(info->valid);
    // A temp made twice is refused.
    info->valid = true;
    // The record is marked valid by hand, as if its temp were still alive, and creating it again
    // must then be refused.
    tcgtempcreatenode again;
    again.nodetype = tempcreaten;
    again.tempinfo = info;
    unittest::expect_internal_error([&] { again.generate_code(); }, 200108222);
}

// ---- Second pass ------------------------------------------------------------------------------

/// A node whose generation records what it saw and can fail or generate children.
struct ProbeNode : tnode {
    // Position and switches are noted on entry, before a child can disturb them, and the line is
    // noted again after each child to show whether the pass restored it. Failing sets the global
    // error variable and not the node's own flag, so a flag found later was put there by the pass.
    void generate_code() override {
        ++runs;
        seen_line = current_filepos.line;
        seen_range_check = current_settings.local_switches.contains(cs_check_range);
        for (tnode*& child : children) {
            generate_node_code(child);
            line_after_child = current_filepos.line;
        }
        if (fail) codegen_error = true;
    }
    std::vector<tnode*> children;
    bool fail = false;
    int runs = 0;
    int32_t seen_line = 0;
    int32_t line_after_child = 0;
    bool seen_range_check = false;
};

// The sibling runs after the failing node and still ends unmarked, so the error state must be
// cleared for each node and merged again for the parent. Without the clearing the sibling would be
// blamed; without the merging the parent and the caller would miss the error.
TEST_F(LocationHelpers, AnErrorBelowMarksTheNodeAndStaysVisibleAbove) {
    ProbeNode failing, sibling, parent;
    failing.fail = true;
    parent.children = {&failing, &sibling};
    tnode* root = &parent;
    EXPECT_TRUE(run_second_pass(root));
    EXPECT_TRUE(failing.flags.contains(nf_error));
    EXPECT_FALSE(sibling.flags.contains(nf_error));
    EXPECT_EQ(sibling.runs, 1);
    EXPECT_TRUE(parent.flags.contains(nf_error));
    // A node already marked is skipped, and its parent sees the error.
    ProbeNode again;
    // The failing node keeps its mark from the first run. Its run count stays at 1, yet the new
    // parent still reports an error. The second run can start because the probes emit nothing and
    // the code list is still empty.
    again.children = {&failing};
    tnode* second = &again;
    EXPECT_TRUE(run_second_pass(second));
    EXPECT_EQ(failing.runs, 1);
}

TEST_F(LocationHelpers, EachNodeRunsAtItsOwnPositionAndSwitches) {
    ProbeNode child, parent;
    parent.fileinfo.line = 10;
    child.fileinfo.line = 12;
    child.localswitches.include(cs_check_range);
    parent.localswitches.exclude(cs_check_range);
    parent.children = {&child};
    tnode* root = &parent;
    EXPECT_FALSE(run_second_pass(root));
    EXPECT_EQ(child.seen_line, 12);
    EXPECT_TRUE(child.seen_range_check);
    EXPECT_EQ(parent.seen_line, 10);
    EXPECT_EQ(parent.line_after_child, 10);
    EXPECT_FALSE(parent.seen_range_check);
}

TEST_F(LocationHelpers, TheSecondPassNeedsAnEmptyListAndANode) {
    tnode* none = nullptr;
    unittest::expect_internal_error([&] { generate_node_code(none); }, 200208221);
    // A marker produces no instruction, but it is enough to make the list count as not empty.
    current_asmdata->current_asm_list->append(new tai_marker(mark_Position));
    ProbeNode node;
    tnode* root = &node;
    unittest::expect_internal_error([&] { run_second_pass(root); }, 200405201);
}

} // namespace
} // namespace kqc
