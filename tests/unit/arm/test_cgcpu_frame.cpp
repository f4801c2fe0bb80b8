// Tests of the ARM routine frames (entry and exit with and without a frame pointer, FPA saves),
// interface wrappers and block copies, written by the ARM writer, matched with FileCheck and
// assembled.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arm/cpupara.h"
#include "codegen/paramgr.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/arm/cg_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using armtest::ireg;

/// A routine being generated with the ARM parameter manager and a temp generator, whose used
/// CPU registers a test sets as the allocator would after colouring.
class FrameTest : public armtest::CodeGenTest {
  protected:
    // The base fixture comes up first because the globals changed here are set on top of its
    // state. The current parameter manager is moved aside before cpupara_init runs, so the
    // previous one survives for TearDown.
    void SetUp() override {
        CodeGenTest::SetUp();
        saved_pm_ = std::move(param_manager);
        cpupara_init();
        saved_tg_ = std::move(temp_generator);
        temp_generator = std::make_unique<ttgobj>();
    }
    // Undoes SetUp in reverse: both globals get their former owners back before the base fixture
    // takes its own state down.
    void TearDown() override {
        temp_generator = std::move(saved_tg_);
        param_manager = std::move(saved_pm_);
        CodeGenTest::TearDown();
    }

    // Adds to the used set of the allocator for `rt` and clears nothing, so repeated calls
    // accumulate. The entry and exit code is expected to pick the registers it saves from these
    // sets.
    void use(TRegisterType rt, std::initializer_list<unsigned> numbers) {
        for (unsigned n : numbers)
            regset_include(cg->allocators[rt]->used_registers, n);
    }

    /// With a frame pointer: r11, temps growing down from fp - 40. Without: r13, temps growing
    /// up from the stack pointer.
    void frame(bool with_frame_pointer) {
        procinfo->frame_pointer = ireg(with_frame_pointer ? 11 : 13);
        // A new generator drops the temps handed out before an earlier call, which lets a test
        // call frame() again in a loop. The direction is set on it before init_temp_start works
        // out where the temps begin.
        temp_generator = std::make_unique<ttgobj>();
        temp_generator->direction = with_frame_pointer ? -1 : 1;
        procinfo->init_temp_start();
    }

  private:
    // Hold the objects that SetUp displaced, and own them for the length of one test.
    std::unique_ptr<tparamanager> saved_pm_;
    std::unique_ptr<ttgobj> saved_tg_;
};

// ---------------------------------------------------------------------------------------------
// Entry and exit

struct FrameCase {
    // Also becomes the test's name, after its spaces are replaced, so it has to be unique within
    // the table.
    const char* name;
    bool frame_pointer;
    std::vector<unsigned> ints; ///< used integer registers
    std::vector<unsigned> fpus; ///< used FPA registers
    bool calls;
    // Goes into max_pushed_size. With a frame pointer the expected frame adds 40 bytes to it: 216
    // gives 256 and 4060 gives 4100.
    int32_t outgoing; ///< outgoing parameter area
    // FileCheck directives for entry directly followed by exit. No body lies between them, so
    // CHECK-NEXT can run from the last entry instruction into the first exit one.
    const char* patterns;
};

// 256 fits an ARM immediate (eight bits, rotated), whereas 4100 is 0x1004, whose set bits lie too
// far apart, so it is loaded from a literal into r12. With a frame pointer, stmfd puts r15 at the
// address r11 then holds; ldmea reads below that, so the stored r12 (the old stack pointer) lands
// in r13 and the stored r14 in r15. An FPA register takes 12 bytes in the save area: f5 above an
// outgoing area of 8 makes a frame of 20.
const std::vector<FrameCase> frame_cases = {
    {"leaf without frame",
     false,
     {0, 1, 2, 3, 12},
     {0, 3},
     false,
     0,
     "CHECK-NOT: {{stm|sub|sfm|lfm|ldm|add}}\n"
     "CHECK: mov r15,r14\n"
     "CHECK-NOT: {{ldm|add}}\n"},
    {"caller without frame",
     false,
     {0},
     {},
     true,
     0,
     "CHECK: stmfd r13!,{r14}\n"
     "CHECK-NEXT: ldmfd r13!,{r15}\n"
     "CHECK-NOT: mov\n"},
    // The allocator may hand out r14 in a leaf routine: it must be kept for the return.
    {"leaf using r14",
     false,
     {0, 14},
     {},
     false,
     0,
     "CHECK: stmfd r13!,{r14}\n"
     "CHECK-NEXT: ldmfd r13!,{r15}\n"},
    {"saved registers without frame",
     false,
     {4, 7, 2},
     {},
     false,
     8,
     "CHECK: stmfd r13!,{r4,r7,r14}\n"
     "CHECK-NEXT: sub r13,r13,#8\n"
     "CHECK-NEXT: add r13,r13,#8\n"
     "CHECK-NEXT: ldmfd r13!,{r4,r7,r15}\n"},
    {"locals of 256 without frame",
     false,
     {},
     {},
     false,
     256,
     "CHECK: sub r13,r13,#256\n"
     "CHECK-NEXT: add r13,r13,#256\n"
     "CHECK-NEXT: mov r15,r14\n"},
    {"locals of 4100 without frame",
     false,
     {},
     {},
     false,
     4100,
     "CHECK: ldr r12,[[L:.L[a-z]*[0-9]+]]\n"
     "CHECK-NEXT: sub r13,r13,r12\n"
     "CHECK-NEXT: ldr r12,[[L2:.L[a-z]*[0-9]+]]\n"
     "CHECK-NEXT: add r13,r13,r12\n"
     "CHECK-NEXT: mov r15,r14\n"
     "CHECK: [[L]]:\n"
     "CHECK-NEXT: .long 4100\n"},
    {"frame with r4 and r5",
     true,
     {0, 4, 5},
     {},
     true,
     0,
     "CHECK: mov r12,r13\n"
     "CHECK-NEXT: stmfd r13!,{r4,r5,r11,r12,r14,r15}\n"
     "CHECK-NEXT: sub r11,r12,#4\n"
     "CHECK-NEXT: sub r13,r13,#40\n"
     "CHECK-NEXT: ldmea r11,{r4,r5,r11,r13,r15}\n"},
    {"frame of 256",
     true,
     {},
     {},
     false,
     216,
     "CHECK: sub r11,r12,#4\n"
     "CHECK-NEXT: sub r13,r13,#256\n"
     "CHECK-NEXT: ldmea r11,{r11,r13,r15}\n"},
    {"frame of 4100",
     true,
     {},
     {},
     false,
     4060,
     "CHECK: sub r11,r12,#4\n"
     "CHECK-NEXT: ldr r12,[[L:.L[a-z]*[0-9]+]]\n"
     "CHECK-NEXT: sub r13,r13,r12\n"
     "CHECK-NEXT: ldmea r11,{r11,r13,r15}\n"
     "CHECK: [[L]]:\n"
     "CHECK-NEXT: .long 4100\n"},
    // f4 and f6 save f4..f6 below the 40 bytes of temps: 36 bytes at fp - 76.
    {"frame saving f4 to f6",
     true,
     {},
     {0, 4, 6},
     false,
     0,
     "CHECK: sub r13,r13,#76\n"
     "CHECK-NEXT: sfm f4,3,[r11, #-76]\n"
     "CHECK-NEXT: lfm f4,3,[r11, #-76]\n"
     "CHECK-NEXT: ldmea r11,{r11,r13,r15}\n"},
    // Without a frame pointer r11 is the caller's: the save area sits at the top of the frame.
    {"FPA save without frame",
     false,
     {},
     {5},
     false,
     8,
     "CHECK: sub r13,r13,#20\n"
     "CHECK-NEXT: sfm f5,1,[r13, #8]\n"
     "CHECK-NEXT: lfm f5,1,[r13, #8]\n"
     "CHECK-NEXT: add r13,r13,#20\n"
     "CHECK-NEXT: mov r15,r14\n"
     "CHECK-NOT: r11\n"},
};

// GoogleTest finds this overload by argument type and shows the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the frame fixture to the table rows, so the setup and teardown above run around each row.
class FrameCases : public FrameTest, public ::testing::WithParamInterface<FrameCase> {};

// Register use, the call flag and the outgoing area are inputs of the frame layout, so they are in
// place before compute_frame_size is asked. The same size then goes to the entry code. Matching
// the text and assembling it are separate checks: the second catches operands that print as
// expected but cannot be encoded.
TEST_P(FrameCases, EntryAndExit) {
    const FrameCase& c = GetParam();
    frame(c.frame_pointer);
    for (unsigned n : c.ints)
        use(R_INTREGISTER, {n});
    for (unsigned n : c.fpus)
        use(R_FPUREGISTER, {n});
    // Makes the routine a non-leaf: in "caller without frame" this is why r14 is pushed although
    // r0 is the sole used register.
    if (c.calls) procinfo->flags.include(pi_do_call);
    procinfo->max_pushed_size = c.outgoing;
    const int32_t size = procinfo->compute_frame_size();
    cg->emit_procedure_entry(code(), size, false);
    cg->emit_procedure_exit(code(), 0, false);
    EXPECT_EQ(check(c.patterns), "");
    EXPECT_EQ(assembles(), "");
}

INSTANTIATE_TEST_SUITE_P(Routines, FrameCases, ::testing::ValuesIn(frame_cases),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so "leaf using r14" becomes "leaf_using_r14". The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The last argument asks for no stack frame, and it outweighs everything else: r4, r5 and f4 are
// marked used and 64 bytes are requested, yet the output holds no save, no restore and no stack
// adjustment.
TEST_F(FrameTest, WithoutStackFrameOnlyTheReturn) {
    frame(true);
    use(R_INTREGISTER, {4, 5});
    use(R_FPUREGISTER, {4});
    cg->emit_procedure_entry(code(), 64, true);
    cg->emit_procedure_exit(code(), 0, true);
    EXPECT_EQ(check("CHECK-NOT: {{stm|sub|sfm|lfm|ldm}}\n"
                    "CHECK: mov r15,r14\n"
                    "CHECK-NOT: {{ldm|mov}}\n"),
              "");
}

// 41 is rounded up to the next multiple of 4, which is 44, so r13 stays word aligned even if the
// caller passes an odd size.
TEST_F(FrameTest, LocalSizeIsRoundedToWords) {
    frame(true);
    cg->emit_procedure_entry(code(), 41, false);
    EXPECT_EQ(check("CHECK: sub r13,r13,#44\n"), "");
}

// SFM and LFM reach 1020 bytes below r11; a save area further down is addressed through r12.
TEST_F(FrameTest, FarFpaSaveAreaGoesThroughR12) {
    struct Case {
        int32_t offset;
        const char* patterns;
    };
    // The three offsets walk over the limits. -1020 is 255 words, the furthest SFM can encode.
    // -1024 is one word more, but 1024 still fits a mov immediate. 4100 does not fit one, so the
    // distance comes from a literal. r12 is built again before lfm, as the body between the two
    // may have changed it.
    const Case cases[] = {
        {-1020, "CHECK: sfm f4,1,[r11, #-1020]\n"
                "CHECK: lfm f4,1,[r11, #-1020]\n"},
        {-1024, "CHECK: mov r12,#1024\n"
                "CHECK-NEXT: sub r12,r11,r12\n"
                "CHECK-NEXT: sfm f4,1,[r12]\n"
                "CHECK-NEXT: mov r12,#1024\n"
                "CHECK-NEXT: sub r12,r11,r12\n"
                "CHECK-NEXT: lfm f4,1,[r12]\n"
                "CHECK-NEXT: ldmea r11\n"},
        {-4100, "CHECK: ldr r12,{{.L[a-z]*[0-9]+}}\n"
                "CHECK-NEXT: sub r12,r11,r12\n"
                "CHECK-NEXT: sfm f4,1,[r12]\n"},
    };
    for (const Case& c : cases) {
        // Both lists are emptied for each offset; otherwise the patterns could match instructions
        // left by the previous round, and old literals would be assembled again.
        code().clear();
        literals().clear();
        frame(true);
        use(R_FPUREGISTER, {4});
        // Set by hand, after frame() and without compute_frame_size, so that the save area sits
        // exactly at the offset under test whatever the frame size is.
        procinfo->float_save_offset = c.offset;
        cg->emit_procedure_entry(code(), 2048, false);
        cg->emit_procedure_exit(code(), 0, false);
        EXPECT_EQ(check(c.patterns), "") << c.offset;
        EXPECT_EQ(assembles(), "") << c.offset;
    }
}

// Saving and restoring r4 to r6 is left to the stmfd and ldm of the entry and exit code. If these
// two calls emitted code as well, the registers would be saved twice.
TEST_F(FrameTest, StandardRegisterSavesEmitNothing) {
    use(R_INTREGISTER, {4, 5, 6});
    TAsmList list;
    cg->save_standard_registers(list);
    cg->restore_standard_registers(list);
    EXPECT_TRUE(list.is_empty());
}

// ---------------------------------------------------------------------------------------------
// Interface wrappers

/// A unit being compiled with a class whose methods get wrappers.
class WrapperTest : public FrameTest {
  protected:
    // The unit is created once the base fixture's globals exist, and the class after the unit.
    // TearDown drops the unit before those globals are put back.
    void SetUp() override {
        FrameTest::SetUp();
        unit_ = std::make_unique<unittest::CompilingUnit>();
        cls = new tobjectdef(odt_class, "TCLS", nullptr);
    }
    void TearDown() override {
        unit_.reset();
        FrameTest::TearDown();
    }

    /// `cls` becomes a class declared in the unit's implementation.
    void class_in_implementation() {
        tmodule* m = unit_->module;
        // The static symbol table stands for the unit's implementation part. It is on the stack
        // just while the class is constructed, which ties TIMPL to it, and it is popped again so
        // that later definitions do not land there.
        m->localsymtable = new tstaticsymtable("U", static_cast<uint16_t>(m->loaded_index));
        symtable_stack->push(m->localsymtable);
        cls = new tobjectdef(odt_class, "TIMPL", nullptr);
        symtable_stack->pop(m->localsymtable);
    }

    /// A method of `cls` with its self parameter (a class instance: in r0).
    tprocdef* method(tproctypeoption kind = potype_procedure, tprocoptions options = {}) {
        // The class's member table is pushed around the constructor so that the routine is defined
        // as a member, and popped at once to leave the stack as it was.
        symtable_stack->push(cls->member_table);
        auto* pd = new tprocdef(1);
        symtable_stack->pop(cls->member_table);
        pd->proctypeoption = kind;
        pd->proccalloption = pocall_register;
        pd->procoptions = options;
        pd->_class = cls;
        // The self parameter has to be in the table before rebuild_para_list, which derives the
        // parameter list from it. Without self, the wrapper code stops with an internal error, as
        // MethodsWithoutWrappers shows.
        pd->parast->insert(
            new tparavarsym("$self", 2, vs_value, cls, {vo_is_self, vo_is_hidden_para}));
        pd->rebuild_para_list();
        // Each method made here gets this same name. It is the branch target that the wrapper of a
        // non-virtual method is expected to jump to.
        pd->set_mangled_name("TCLS_$__DRAW");
        return pd;
    }

    // The class that method() builds members for. class_in_implementation replaces it, so that
    // call has to precede method() where the implementation class is wanted.
    tobjectdef* cls = nullptr;

  private:
    std::unique_ptr<unittest::CompilingUnit> unit_;
};

// The caller passes the interface pointer as self in r0. Subtracting the offset 8 turns it back
// into the instance, and a plain branch then enters the method with r14 untouched, so the method
// returns straight to the wrapper's caller.
TEST_F(WrapperTest, StaticMethodBranchesToItsBody) {
    cg->emit_interface_wrapper(code(), method(), "WRP_TCLS_IFOO_DRAW", 8);
    EXPECT_EQ(check("CHECK: .globl WRP_TCLS_IFOO_DRAW\n"
                    "CHECK: WRP_TCLS_IFOO_DRAW:\n"
                    "CHECK-NEXT: sub r0,r0,#8\n"
                    "CHECK-NEXT: b TCLS_$__DRAW\n"
                    "CHECK-NOT: {{ldr|mov}}\n"),
              "");
    EXPECT_EQ(assembles(), "");
    // The branch is a tail jump out of the wrapper, not a jump the optimiser may follow.
    for (auto* p = code().first(); p; p = p->next) {
        // The list also holds entries that are not instructions, such as the label; the cast
        // passes over those.
        if (auto* instr = dynamic_cast<taicpu*>(p)) {
            EXPECT_FALSE(instr->is_jmp);
        }
    }
}

// r0 is adjusted first because the VMT pointer is read from the start of the instance, not from
// the interface pointer. The slot's address goes through r12, so the argument registers keep their
// values on the way to the method.
TEST_F(WrapperTest, VirtualMethodJumpsThroughTheVmt) {
    tprocdef* pd = method(potype_function, {po_virtualmethod});
    // A virtual method needs its slot number before a wrapper can be written; one left without a
    // number raises an internal error.
    pd->extnumber = 3;
    cg->emit_interface_wrapper(code(), pd, "WRP_V", 4);
    // Slot 3 of a class VMT: 3 * 4 + 48.
    EXPECT_EQ(check("CHECK: sub r0,r0,#4\n"
                    "CHECK-NEXT: ldr r12,[r0]\n"
                    "CHECK-NEXT: ldr r12,[r12, #60]\n"
                    "CHECK-NEXT: mov r15,r12\n"
                    "CHECK-NOT: {{^[[:space:]]+b[[:space:]]}}\n"),
              "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(WrapperTest, LabelScope) {
    // In a unit, a wrapper of a class from the implementation is local unless smart linking
    // puts every routine in its own object; a program's wrappers are global.
    class_in_implementation();
    struct Case {
        bool smart, unit;
        const char* patterns;
    };
    // The last row has smart linking off, like the first, so the change from local to global there
    // comes from is_unit alone.
    for (const Case& c : {Case{false, true, "CHECK-NOT: .globl\nCHECK: WRP_L:\n"},
                          Case{true, true, "CHECK: .globl WRP_L\nCHECK: WRP_L:\n"},
                          Case{false, false, "CHECK: .globl WRP_L\nCHECK: WRP_L:\n"}}) {
        code().clear();
        if (c.smart)
            current_settings.module_switches.include(cs_create_smart);
        else
            current_settings.module_switches.exclude(cs_create_smart);
        current_module->is_unit = c.unit;
        cg->emit_interface_wrapper(code(), method(), "WRP_L", 0);
        EXPECT_EQ(check(c.patterns), "") << c.smart << c.unit;
    }
    // The fixture started with a unit and is taken down as one, so the flag left false by the last
    // row is put back.
    current_module->is_unit = true;
}

// Five ways to be refused, told apart by error number. The option list is tried one option at a
// time, which shows that a single one is enough, and a missing class shares its number with them.
TEST_F(WrapperTest, MethodsWithoutWrappers) {
    tprocdef* ctor = method(potype_constructor);
    unittest::expect_internal_error([&] { cg->emit_interface_wrapper(code(), ctor, "W", 0); },
                                    200006137);
    for (tprocoption o :
         {po_classmethod, po_staticmethod, po_methodpointer, po_interrupt, po_iocheck}) {
        tprocdef* pd = method(potype_procedure, {o});
        unittest::expect_internal_error([&] { cg->emit_interface_wrapper(code(), pd, "W", 0); },
                                        200006138);
    }
    // Built as a complete method first, so the missing class is the one thing wrong with it.
    tprocdef* orphan = method();
    orphan->_class = nullptr;
    unittest::expect_internal_error([&] { cg->emit_interface_wrapper(code(), orphan, "W", 0); },
                                    200006138);
    // Built without method(), hence with no self parameter for the wrapper to adjust.
    auto* plain = new tprocdef(1);
    plain->proctypeoption = potype_procedure;
    plain->_class = cls;
    unittest::expect_internal_error([&] { cg->emit_interface_wrapper(code(), plain, "W", 0); },
                                    200109191);
    // Virtual, but extnumber is left as constructed, so there is no VMT slot to jump through.
    tprocdef* unnumbered = method(potype_procedure, {po_virtualmethod});
    unittest::expect_internal_error([&] { cg->emit_interface_wrapper(code(), unnumbered, "W", 0); },
                                    200006139);
}

// ---------------------------------------------------------------------------------------------
// Block copies

treference at(uint32_t base, int32_t offset = 0, uint8_t alignment = 0) {
    treference r;
    reset_reference(r);
    r.base = ireg(base);
    r.offset = offset;
    r.alignment = alignment;
    return r;
}

struct CopyCase {
    const char* name;
    // Bytes to copy. The interesting values sit on both sides of the point where unrolled code
    // gives way to a loop.
    int32_t length;
    bool aligned;         ///< copy_block, else copy_block_unaligned
    bool optimize_size;   ///< cs_opt_size
    const char* patterns; ///< nullptr: no code at all
};

// Relies on A, B and C being bound by the lines that loop_patterns puts in front. The strb between
// subs and bne leaves the flags alone, so the branch still sees the count. The closing moves of a
// register to itself are uses after the loop: they keep the pointers and the counter live across
// the back branch, so the allocator cannot give one of their registers to the byte T. A bracket
// next to a variable is written as a regex, since "[[" would open another variable.
const char* const loop_tail = "CHECK-NEXT: [[LOOP:.L[a-z]*[0-9]+]]:\n"
                              "CHECK-NEXT: ldrb [[T:ireg[0-9]+]],{{\\[}}[[A]]{{\\]}}, #1\n"
                              "CHECK-NEXT: subs [[C]],[[C]],#1\n"
                              "CHECK-NEXT: strb [[T]],{{\\[}}[[B]]{{\\]}}, #1\n"
                              "CHECK-NEXT: bne [[LOOP]]\n"
                              "CHECK-NEXT: mov [[C]],[[C]]\n"
                              "CHECK-NEXT: mov [[A]],[[A]]\n"
                              "CHECK-NEXT: mov [[B]],[[B]]\n";

// Binds the loop's registers in the order they are set up: destination address, source address,
// then the count as an immediate, for instance #53.
std::string loop_patterns(int32_t length) {
    return "CHECK: mov [[B:ireg[0-9]+]],r5\n"
           "CHECK-NEXT: mov [[A:ireg[0-9]+]],r4\n"
           "CHECK-NEXT: mov [[C:ireg[0-9]+]],#" +
           std::to_string(length) + "\n" + loop_tail;
}

// Both words are loaded before the destination address is formed and the stores begin, so the
// batch is loads first, stores after.
const std::string batch_8 = "CHECK: mov [[A:ireg[0-9]+]],r4\n"
                            "CHECK-NEXT: ldr [[X:ireg[0-9]+]],{{\\[}}[[A]]{{\\]}}\n"
                            "CHECK-NEXT: ldr [[Y:ireg[0-9]+]],{{\\[}}[[A]], #4]\n"
                            "CHECK-NEXT: mov [[B:ireg[0-9]+]],r5\n"
                            "CHECK-NEXT: str [[X]],{{\\[}}[[B]]{{\\]}}\n"
                            "CHECK-NEXT: str [[Y]],{{\\[}}[[B]], #4]\n"
                            "CHECK-NOT: {{ldr|str}}\n";

// 52 bytes are 13 words. Eleven go as one batch, covering offsets 0 to 40, and the remaining two
// follow as load and store pairs at 44 and 48. The offset is optional in the pattern because the
// first access has none.
const std::string batch_52 = "CHECK-COUNT-11: ldr ireg{{[0-9]+}},[ireg{{[0-9]+}}{{(, #[0-9]+)?}}]\n"
                             "CHECK-NEXT: mov [[B:ireg[0-9]+]],r5\n"
                             "CHECK-COUNT-11: str ireg{{[0-9]+}},{{\\[}}[[B]]{{(, #[0-9]+)?}}]\n"
                             "CHECK-NEXT: ldr [[P:ireg[0-9]+]],[ireg{{[0-9]+}}, #44]\n"
                             "CHECK-NEXT: str [[P]],{{\\[}}[[B]], #44]\n"
                             "CHECK-NEXT: ldr [[Q:ireg[0-9]+]],[ireg{{[0-9]+}}, #48]\n"
                             "CHECK-NEXT: str [[Q]],{{\\[}}[[B]], #48]\n"
                             "CHECK-NOT: {{ldr|str|subs}}\n";

// 7 is split as 4 + 2 + 1: a word at 0, a halfword at 4 and a byte at 6. The sizes shrink, so the
// halfword still falls on an even offset.
const std::string batch_7 = "CHECK: ldr [[X:ireg[0-9]+]],{{\\[}}[[A:ireg[0-9]+]]{{\\]}}\n"
                            "CHECK-NEXT: mov [[B:ireg[0-9]+]],r5\n"
                            "CHECK-NEXT: str [[X]],{{\\[}}[[B]]{{\\]}}\n"
                            "CHECK-NEXT: ldrh [[H:ireg[0-9]+]],{{\\[}}[[A]], #4]\n"
                            "CHECK-NEXT: strh [[H]],{{\\[}}[[B]], #4]\n"
                            "CHECK-NEXT: ldrb [[Z:ireg[0-9]+]],{{\\[}}[[A]], #6]\n"
                            "CHECK-NEXT: strb [[Z]],{{\\[}}[[B]], #6]\n"
                            "CHECK-NOT: {{ldr|str}}\n";

// Short unaligned copies address r4 and r5 directly, without moving them into new registers. The
// first byte has a temporary to itself and the later ones share T2.
const std::string bytes_3 = "CHECK: ldrb [[T:ireg[0-9]+]],[r4]\n"
                            "CHECK-NEXT: strb [[T]],[r5]\n"
                            "CHECK-NEXT: ldrb [[T2:ireg[0-9]+]],[r4, #1]\n"
                            "CHECK-NEXT: strb [[T2]],[r5, #1]\n"
                            "CHECK-NEXT: ldrb [[T2]],[r4, #2]\n"
                            "CHECK-NEXT: strb [[T2]],[r5, #2]\n"
                            "CHECK-NOT: {{ldr|str|mov}}\n";

const std::string bytes_1 = "CHECK: ldrb [[T:ireg[0-9]+]],[r4]\n"
                            "CHECK-NEXT: strb [[T]],[r5]\n"
                            "CHECK-NOT: {{ldr|str|mov}}\n";

// The rows keep bare pointers into the pattern strings, so those strings must outlive them: the
// loop texts are static and initialised before the table, and the others live at namespace level.
const std::vector<CopyCase>& copy_cases() {
    static const std::string loop53 = loop_patterns(53), loop5 = loop_patterns(5),
                             loop12 = loop_patterns(12);
    // Neighbouring rows pin the choice of strategy. Aligned, 52 is unrolled and 53 loops; when
    // optimising for size, 8 is still unrolled but 12 already loops. Unaligned, 3 goes byte by
    // byte and 5 loops.
    static const std::vector<CopyCase> cases = {
        {"aligned_8", 8, true, false, batch_8.c_str()},
        {"aligned_8_small_code", 8, true, true, batch_8.c_str()},
        {"aligned_52", 52, true, false, batch_52.c_str()},
        {"aligned_53_loops", 53, true, false, loop53.c_str()},
        {"aligned_7", 7, true, false, batch_7.c_str()},
        {"unaligned_3", 3, false, false, bytes_3.c_str()},
        {"unaligned_1", 1, false, false, bytes_1.c_str()},
        {"unaligned_5_loops", 5, false, false, loop5.c_str()},
        {"aligned_12_small_code_loops", 12, true, true, loop12.c_str()},
        {"nothing", 0, true, false, nullptr},
    };
    return cases;
}

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyCases : public FrameTest, public ::testing::WithParamInterface<CopyCase> {
  protected:
    // Copies from the address in r4 to the one in r5. The size switch is set before the call,
    // because the strategy is chosen while the code is written.
    void copy(const CopyCase& c) {
        if (c.optimize_size) current_settings.optimizer_switches.include(cs_opt_size);
        if (c.aligned)
            cg->copy_block(code(), at(4), at(5), c.length);
        else
            cg->copy_block_unaligned(code(), at(4), at(5), c.length);
    }
};

TEST_P(CopyCases, Text) {
    copy(GetParam());
    // A length of 0 has no patterns; the copy must then leave the list empty, without even forming
    // an address.
    if (GetParam().patterns)
        EXPECT_EQ(check(GetParam().patterns), "");
    else
        EXPECT_TRUE(code().is_empty());
}

// After allocation the copy is complete code; the loop's registers stay apart from its byte.
TEST_P(CopyCases, AllocatedAndAssembled) {
    if (!GetParam().patterns) return;
    copy(GetParam());
    allocate_registers();
    // Registers not yet allocated print as "ireg" and a number, so one left anywhere in the text
    // fails here.
    EXPECT_EQ(check("CHECK-NOT: ireg\n"), "");
    EXPECT_EQ(assembles(), "");
}

// These names already consist of letters, digits and underscores, so they serve as test names
// unchanged.
INSTANTIATE_TEST_SUITE_P(Lengths, CopyCases, ::testing::ValuesIn(copy_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, CopyBlockChoosesByRecordedAlignment) {
    struct Case {
        uint8_t src_alignment, dst_alignment;
        const char* patterns;
    };
    // Either side can force the byte path: source 1, destination 2 and destination 3 each do so
    // alone. Four bytes with 0 on both sides, or 4 and 0, use words. "ldr ireg" cannot match a
    // byte load, since the b would come before the space.
    const Case cases[] = {
        {0, 0, "CHECK: ldr ireg\nCHECK-NOT: ldrb\n"}, {4, 0, "CHECK-NOT: ldrb\n"},
        {1, 0, "CHECK: ldrb ireg{{[0-9]+}},[r4]\n"},  {0, 2, "CHECK: ldrb ireg{{[0-9]+}},[r4]\n"},
        {0, 3, "CHECK: ldrb ireg{{[0-9]+}},[r4]\n"},
    };
    for (const Case& c : cases) {
        code().clear();
        cg->copy_block(code(), at(4, 0, c.src_alignment), at(5, 0, c.dst_alignment), 4);
        EXPECT_EQ(check(c.patterns), "") << int(c.src_alignment) << " " << int(c.dst_alignment);
    }
}

TEST_F(FrameTest, PcRelativeSourceIsUsedDirectly) {
    // A literal addressed from r15. The label is captured at the first load and expected again as
    // label+4 at the second, which shows that the source address was not first moved into a
    // register.
    treference src = arm_new_literal(tai_const::create_32bit(0x12345678), ireg(15));
    cg->copy_block(code(), src, at(5), 8);
    EXPECT_EQ(check("CHECK-NOT: mov {{.*}},r15\n"
                    "CHECK: ldr [[X:ireg[0-9]+]],[[L:.L[a-z]*[0-9]+]]\n"
                    "CHECK-NEXT: ldr [[Y:ireg[0-9]+]],[[L]]+4\n"
                    "CHECK-NEXT: mov [[B:ireg[0-9]+]],r5\n"
                    "CHECK-NEXT: str [[X]],{{\\[}}[[B]]{{\\]}}\n"
                    "CHECK-NEXT: str [[Y]],{{\\[}}[[B]], #4]\n"),
              "");
}

TEST_F(FrameTest, CopyThroughFarOffsetsStaysEncodable) {
    // The loads and stores of a copy go through the reference fix-up: 4096 is out of reach.
    cg->copy_block_unaligned(code(), at(4, 4096), at(5, -4100), 2);
    // Allocation comes before assembling because the out-of-range offsets need extra registers to
    // form addresses. ARM byte loads reach 4095 either way, so 4096 is the first offset that fails
    // on the source side.
    allocate_registers();
    EXPECT_EQ(assembles(), "");
}

// ---------------------------------------------------------------------------------------------
// Run under qemu-arm

/// Complete programs: a start stub of the test's own around one generated routine, assembled,
/// linked and run; the exit code says what went wrong.
class FrameRun : public FrameTest {
  protected:
    /// `stub` (with `_start`), then the routine `name`: entry code, the body already in the
    /// code list, exit code, literals.
    int run(const std::string& stub, const std::string& name, int32_t framesize) {
        // The entry code is written last but has to come first: it goes into its own list, which
        // is then inserted ahead of the body. By then the body's register use is known.
        TAsmList entry;
        cg->emit_procedure_entry(entry, framesize, false);
        code().insert_list(entry);
        cg->emit_procedure_exit(code(), 0, false);
        const std::string dir = asmtest::scratch_dir();
        const std::string program = stub + "\t.text\n" + name + ":\n" + text();
        const asmtest::ToolRun as = asmtest::assemble_arm(program, dir + "/prog.o");
        // A non-fatal check, so the link and the run are still tried and their failures are
        // reported too, with the program text shown here.
        EXPECT_EQ(as.exit_code, 0) << as.output << "\n--- text ---\n" << program;
        const asmtest::ToolRun ld = asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-ld"),
                                                      {"-o", dir + "/prog", dir + "/prog.o"});
        EXPECT_EQ(ld.exit_code, 0) << ld.output;
        const asmtest::ToolRun exe = asmtest::run_under_qemu(dir + "/prog");
        if (exe.exit_code != 0) ADD_FAILURE() << "--- program ---\n" << program;
        return exe.exit_code;
    }
};

// Names the three tools a run needs. The last line has no semicolon, so the macro is used like an
// ordinary statement.
#define KQC_REQUIRE_RUN_TOOLS()                                                                    \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");                                                      \
    KQC_REQUIRE_TOOL("qemu-arm")

/// Calls `clobber`, then exits with 0 when r4, r5, f4, f6, r11 and r13 came back unchanged,
/// else with the number of the first difference.
const char* const preserve_stub = R"(	.text
	.globl	_start
_start:
	mov	r4,#1
	mov	r5,#2
	mvfd	f4,#1
	mvfd	f6,#2
	mov	r11,#0x11000
	mov	r8,r13
	bl	clobber
	mov	r0,#0
	cmp	r4,#1
	movne	r0,#1
	cmp	r5,#2
	movne	r0,#2
	cmf	f4,#1
	movne	r0,#3
	cmf	f6,#2
	movne	r0,#4
	cmp	r13,r8
	movne	r0,#5
	cmp	r11,#0x11000
	movne	r0,#6
	swi	0x900001
)";

TEST_F(FrameRun, CalleeSavedRegistersSurvive) {
    KQC_REQUIRE_RUN_TOOLS();
    for (bool with_frame_pointer : {true, false}) {
        SCOPED_TRACE(with_frame_pointer ? "frame pointer" : "no frame pointer");
        code().clear();
        literals().clear();
        // The allocators are made anew for the second round, so that the register use recorded in
        // the first does not carry over into it.
        cg->done_register_allocators();
        cg->init_register_allocators();
        frame(with_frame_pointer);
        use(R_INTREGISTER, {4, 5});
        use(R_FPUREGISTER, {4, 6});
        procinfo->max_pushed_size = 8;
        // The body fills its temps and its outgoing area: the FPA save area lies elsewhere.
        if (!with_frame_pointer) temp_generator->set_first_temp(procinfo->max_pushed_size);
        // Takes whatever get_temp writes while handing out the temp; that list is not part of the
        // routine.
        TAsmList markers;
        treference temp;
        temp_generator->get_temp(markers, 16, tt_normal, temp);
        // Gives r0 all bits set, a value that would spoil a saved register if one of the stores
        // below hit the save area.
        code().append(taicpu::create_op_reg_const(A_MVN, ireg(0), 0));
        for (int32_t k = 0; k < 16; k += 4) {
            treference word = temp;
            word.offset += k;
            code().append(taicpu::create_op_reg_ref(A_STR, ireg(0), word));
        }
        // Fills the outgoing area at the bottom of the frame, here the words at r13 and r13 + 4.
        for (int32_t k = 0; k < procinfo->max_pushed_size; k += 4) {
            treference word;
            reset_reference_base(word, ireg(13), k);
            code().append(taicpu::create_op_reg_ref(A_STR, ireg(0), word));
        }
        // The stub set r4 and r5 to 1 and 2 and f4 and f6 likewise, so zeroing them makes a
        // missing restore visible.
        for (uint32_t r : {4u, 5u})
            code().append(taicpu::create_op_reg_const(A_MOV, ireg(r), 0));
        for (uint32_t f : {4u, 6u})
            code().append(
                taicpu::create_op_reg_const(A_MVF, armtest::freg(f), 0)->with_postfix(PF_D));
        // The size is computed after the temp has been taken, so the temp is part of the frame. In
        // the stub, codes 1 to 6 stand for r4, r5, f4, f6, r13 and r11.
        EXPECT_EQ(run(preserve_stub, "clobber", procinfo->compute_frame_size()), 0);
    }
}

// A leaf routine whose allocator handed out r14 keeps its return address on the stack.
TEST_F(FrameRun, LeafUsingTheLinkRegisterReturns) {
    KQC_REQUIRE_RUN_TOOLS();
    frame(false);
    use(R_INTREGISTER, {14});
    // Destroys the return address on purpose. The routine can come back to the stub, which then
    // exits with 0, just because the entry code pushed r14 and the exit code pops that value into
    // r15.
    code().append(taicpu::create_op_reg_const(A_MOV, ireg(14), 0));
    const char* const stub = "\t.text\n\t.globl\t_start\n_start:\n\tbl\tleaf\n"
                             "\tmov\tr0,#0\n\tswi\t0x900001\n";
    EXPECT_EQ(run(stub, "leaf", procinfo->compute_frame_size()), 0);
}

/// Calls `copy`, then exits with 0 when the first 115 bytes of `dst_buf` equal `src_buf` and
/// the rest of it is still 0.
const char* const copy_stub = R"(	.data
src_buf:
	.byte	1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32
	.byte	33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60
	.byte	61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88
	.byte	89,90,91,92,93,94,95,96,97,98,99,100,101,102,103,104,105,106,107,108,109,110,111,112
	.byte	113,114,115,116,117,118,119,120,121,122,123,124,125,126,127,128
dst_buf:
	.space	128
	.text
	.globl	_start
_start:
	bl	copy
	ldr	r1,=src_buf
	ldr	r2,=dst_buf
	mov	r3,#0
1:	ldrb	r4,[r1,r3]
	ldrb	r5,[r2,r3]
	cmp	r3,#115
	movge	r4,#0
	cmp	r4,r5
	movne	r0,#1
	bne	2f
	add	r3,r3,#1
	cmp	r3,#128
	blt	1b
	mov	r0,#0
2:	swi	0x900001
	.ltorg
)";

TEST_F(FrameRun, BlockCopiesCopyExactlyTheirBytes) {
    KQC_REQUIRE_RUN_TOOLS();
    frame(false);
    // Refers by name to the buffers that the stub defines in the same assembled program, so the
    // copies run on real memory.
    auto buf = [](const char* name, int32_t offset) {
        treference r;
        reset_reference_symbol(r, current_asmdata->ref_asm_symbol(name), offset);
        return r;
    };
    // A batch with two trailing words, a word-halfword-byte tail, bytes and a loop.
    cg->copy_block(code(), buf("src_buf", 0), buf("dst_buf", 0), 52);
    // The four slices join without a gap: 0 to 51, 52 to 58, 59 to 61 and 62 to 114, 115 bytes in
    // total. A byte too few shows as a mismatch, a byte past the end as a non-zero value from 115
    // on.
    cg->copy_block(code(), buf("src_buf", 52), buf("dst_buf", 52), 7);
    // 59 and 62 are not multiples of 4, which is why these two slices use the unaligned copy.
    cg->copy_block_unaligned(code(), buf("src_buf", 59), buf("dst_buf", 59), 3);
    cg->copy_block_unaligned(code(), buf("src_buf", 62), buf("dst_buf", 62), 53);
    // The four copies are allocated together, before the frame size is computed and the entry code
    // written, because both depend on which registers ended up in use.
    allocate_registers();
    EXPECT_EQ(run(copy_stub, "copy", procinfo->compute_frame_size()), 0);
}

} // namespace
} // namespace kqc
