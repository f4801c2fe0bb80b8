// Tests of the per-routine info: start values, the exit label and the lists, the temp-area frame
// size, the callee-side parameter area, the largest outgoing area and the procinfo class; and of
// the per-routine driver's steps as the ARM back end runs them.
#include "codegen/procinfo.h"

#include <gtest/gtest.h>

#include "arm/cpupara.h"
#include "arm/cpupi.h"
#include "asmout/aasmbase.h"
#include "asmout/aasmtai.h"
#include "codegen/tgobj.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "tests/unit/arm/cg_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// Supplies what a routine's info draws on: the module's assembler data, from which the exit label
// is made, and a temp generator for the frame size. Both globals are cleared before the base
// fixture winds down.
class ProcinfoTest : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        UnitFixture::SetUp();
        current_asmdata = module->asmdata;
        temp_generator = std::make_unique<ttgobj>();
    }
    void TearDown() override {
        temp_generator.reset();
        current_asmdata = nullptr;
        UnitFixture::TearDown();
    }
};

TEST_F(ProcinfoTest, StartsEmptyWithTheFramePointer) {
    tprocinfo outer(nullptr);
    tprocinfo inner(&outer);
    EXPECT_EQ(inner.parent, &outer);
    EXPECT_EQ(outer.parent, nullptr);
    EXPECT_EQ(inner.procdef, nullptr);
    EXPECT_TRUE(inner.flags.empty());
    // r11 is the default frame pointer; only a later step of the driver may replace it with the
    // stack pointer.
    EXPECT_EQ(inner.frame_pointer, make_register(R_INTREGISTER, R_SUBNONE, 11));
    EXPECT_EQ(inner.save_reference.index_sign, 1);
    EXPECT_EQ(inner.max_pushed_size, 0);
    EXPECT_EQ(inner.para_stack_size, 0);
    // A break outside any loop finds no label.
    EXPECT_EQ(inner.break_label, nullptr);
    EXPECT_EQ(inner.continue_label, nullptr);
    EXPECT_EQ(inner.true_label, nullptr);
    EXPECT_EQ(inner.false_label, nullptr);
    ASSERT_NE(inner.code, nullptr);
    ASSERT_NE(inner.local_data, nullptr);
    EXPECT_TRUE(inner.code->is_empty());
    EXPECT_TRUE(inner.local_data->is_empty());
    // Each routine gets its own jump label for its exit code.
    ASSERT_NE(inner.exit_label, nullptr);
    ASSERT_NE(outer.exit_label, nullptr);
    EXPECT_NE(inner.exit_label, outer.exit_label);
    EXPECT_EQ(inner.exit_label->labeltype, alt_jump);
}

// The constructor must cope with missing assembler data by leaving the label null instead of
// failing.
TEST_F(ProcinfoTest, WithoutAModuleThereIsNoExitLabel) {
    current_asmdata = nullptr;
    tprocinfo pi(nullptr);
    EXPECT_EQ(pi.exit_label, nullptr);
}

TEST_F(ProcinfoTest, FreesWhatItsListsStillHold) {
    // Run under the leak checker: the destructor owns both lists and their items.
    auto pi = std::make_unique<tprocinfo>(nullptr);
    pi->code->append(new tai_label(pi->exit_label));
    pi->local_data->append(new tai_label(current_asmdata->new_jump_label()));
    pi.reset();
}

TEST_F(ProcinfoTest, LargestOutgoingArea) {
    tprocinfo pi(nullptr);
    // The rows share one `pi` and depend on their order: 8 after 12 leaves 12, 16 raises it, and 0
    // leaves 16. The value never shrinks.
    for (auto [size, expected] : {std::pair{12, 12}, {8, 12}, {16, 16}, {0, 16}}) {
        pi.raise_max_pushed_size(size);
        EXPECT_EQ(pi.max_pushed_size, expected) << size;
    }
}

TEST_F(ProcinfoTest, TempAreaFrameSize) {
    struct Case {
        int8_t direction;
        int32_t last_temp;
        int32_t local_min;
        int32_t expected;
    };
    // The extent is the last temp offset times the direction, rounded up to the local alignment:
    // -1 times -13 is 13, which becomes 16 with alignment 4, and 17 becomes 24 with alignment 8.
    // An alignment of 0 or 1 leaves 13 as it is.
    const std::vector<Case> cases = {
        {-1, -13, 4, 16},
        {-1, -13, 0, 13},
        {-1, -13, 1, 13},
        {-1, -16, 8, 16},
        {-1, 0, 4, 0},
        {1, 13, 4, 16},
        {1, 17, 8, 24},
        // A negative extent is rounded away from zero.
        {-1, 13, 4, -16},
    };
    for (const Case& c : cases) {
        temp_generator->direction = c.direction;
        temp_generator->last_temp_offset = c.last_temp;
        current_settings.alignment.local_align_min = c.local_min;
        tprocinfo pi(nullptr);
        EXPECT_EQ(pi.compute_frame_size(), c.expected)
            << int(c.direction) << " " << c.last_temp << " " << c.local_min;
    }
}

// In the generic class this step changes nothing: the start set beforehand is still -8 afterwards.
TEST_F(ProcinfoTest, InitTempStartLeavesTheGeneratorAlone) {
    temp_generator->set_first_temp(-8);
    tprocinfo pi(nullptr);
    pi.init_temp_start();
    EXPECT_EQ(temp_generator->first_temp_offset, -8);
}

TEST_F(ProcinfoTest, CalleeSideParameterArea) {
    auto saved = std::move(param_manager);
    cpupara_init();
    auto* pd = new tprocdef(1);
    // Six 4-byte parameters: the first four go in registers, and the last two need 2 times 4, or
    // 8, bytes of stack.
    for (uint16_t nr = 1; nr <= 6; ++nr)
        pd->parast->insert(
            new tparavarsym("p" + std::to_string(nr), nr, vs_value, predef_longint, {}));
    // The calculation goes through `paras`, which has to be rebuilt from the symbol table after
    // parameters are inserted.
    pd->rebuild_para_list();
    tprocinfo pi(nullptr);
    pi.procdef = pd;
    pi.create_param_locations();
    EXPECT_EQ(pi.para_stack_size, 8);
    // The callee side was filled: the fifth parameter lies above the saved frame pointer.
    const TCGPara& fifth = static_cast<tparavarsym*>(pd->paras->get(4))->paraloc[calleeside];
    ASSERT_NE(fifth.location, nullptr);
    EXPECT_EQ(fifth.location->reference.base, make_register(R_INTREGISTER, R_SUBNONE, 11));
    EXPECT_EQ(fifth.location->reference.offset, 4);
    param_manager = std::move(saved);
}

TEST_F(ProcinfoTest, TheClassTheDriverCreates) {
    tprocinfoclass saved = procinfo_class;
    tprocinfo outer(nullptr);
    // The driver creates its info through this replaceable function, so the parent has to be
    // passed on by it.
    std::unique_ptr<tcgprocinfo> pi = procinfo_class(&outer);
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->parent, &outer);
    procinfo_class = saved;
}

// ---------------------------------------------------------------------------------------------
// The per-routine driver

/// The ARM code generator between routines, as the driver finds it, and a unit whose module
/// owns the routines' definitions.
class DriverTest : public armtest::CodeGenTest {
  protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        saved_manager_ = std::move(param_manager);
        cpupara_init();
        // The driver's steps set up and take down register allocators themselves, so those of the
        // base fixture must be gone before a routine starts.
        cg->done_register_allocators();
        unit_ = std::make_unique<unittest::CompilingUnit>();
    }
    void TearDown() override {
        unit_.reset();
        temp_generator.reset();
        // From here on the state the base fixture set up is put back, its routine info and
        // register allocators included, so that its own TearDown finds them.
        current_procinfo = procinfo.get();
        cg->init_register_allocators();
        param_manager = std::move(saved_manager_);
        CodeGenTest::TearDown();
    }

    /// A global procedure `name` with one LongInt parameter, in the record of the ARM back end.
    static std::unique_ptr<tarmprocinfo> routine(const std::string& name) {
        auto pi = std::make_unique<tarmprocinfo>(nullptr);
        auto* pd = new tprocdef(1);
        pd->proctypeoption = potype_procedure;
        pd->proccalloption = pocall_stdcall;
        pd->set_mangled_name(name);
        pd->parast->insert(new tparavarsym("p", 10, vs_value, predef_longint, {}));
        // Without this the parameter would be in the symbol table but not in `paras`, which the
        // tests and the location code read.
        pd->rebuild_para_list();
        pi->procdef = pd;
        return pi;
    }

    /// Every step of the driver, with `body` in place of the second pass.
    static void run_steps(tcgprocinfo& pi, const std::function<void(TAsmList&)>& body) {
        // Walks the driver's own table, so the steps run in the real order. The step that would
        // generate code from a tree is recognised by its member pointer and replaced by `body`.
        for (const tcgprocinfo::tcodestep& step : tcgprocinfo::code_steps())
            if (step.run == &tcgprocinfo::run_second_pass)
                body(*pi.code);
            else
                (pi.*step.run)();
    }

    static TAsmList& procedures() { return *current_asmdata->asm_lists[al_procedures]; }

  private:
    std::unique_ptr<tparamanager> saved_manager_;
    std::unique_ptr<unittest::CompilingUnit> unit_;
};

TEST_F(DriverTest, StepsPutTheFramedRoutineIntoTheModuleAndRestoreTheState) {
    auto pi = routine("Work");
    tprocinfo* const before = current_procinfo;
    // Recognisable values for the state that has to survive. The body later sets the FPU register
    // limit to 2, so finding 5 afterwards means it was restored and not merely left alone.
    current_filepos = {7, 3, 1, 0};
    current_settings.max_fpu_registers = 5;
    // The stand-in body does not splice the copy of p into its code: the copy ends up after
    // it, where pieces without a marker go.
    run_steps(*pi, [&](TAsmList& list) {
        EXPECT_EQ(current_procinfo, pi.get());
        EXPECT_NE(temp_generator, nullptr);
        // The result from the literal pool.
        const TRegister r = cg->get_int_register(list, OS_32);
        // 0x12345678 does not fit an ARM immediate, which is eight bits rotated by an even amount,
        // so it has to be loaded from memory near the code.
        cg->load_const_to_reg(list, OS_32, 0x12345678, r);
        // r0 is reserved around the move so that the allocator knows it is taken. The expected
        // text loads straight into r0, so the move itself has disappeared.
        cg->alloc_cpu_register(list, armtest::ireg(0));
        cg->move_reg_to_reg(list, OS_32, OS_32, r, armtest::ireg(0));
        cg->dealloc_cpu_register(list, armtest::ireg(0));
        current_settings.max_fpu_registers = 2;
    });
    EXPECT_EQ(current_procinfo, before);
    EXPECT_EQ(current_filepos.line, 7);
    EXPECT_EQ(current_settings.max_fpu_registers, 5);
    // The temp generator and the allocators belong to one routine and must not reach the next.
    EXPECT_EQ(temp_generator, nullptr);
    EXPECT_EQ(cg->allocators[R_INTREGISTER], nullptr);
    // The instructions were moved into the module's procedure list, not copied, so the routine's
    // own list is left empty.
    EXPECT_TRUE(pi->code->is_empty());
    // The caller side of the parameters exists for calls from later routines.
    EXPECT_TRUE(pi->procdef->has_paraloc_info);
    EXPECT_NE(static_cast<tparavarsym*>(pi->procdef->paras->get(0))->paraloc[callerside].location,
              nullptr);
    const std::string text = armtest::render(procedures());
    // The prologue stores four registers and points r11 at the topmost, 4 below the entry stack
    // pointer. The closing ldmea reads the three words beneath it: the old r11, the entry stack
    // pointer into r13 and the return address into r15. POOL is captured at the load and must name
    // the label right after the return, where 305419896 is 0x12345678 in decimal.
    EXPECT_EQ(asmtest::file_check(text, R"(
CHECK:      .section .text
CHECK-NEXT: mov r12,r13
CHECK-NEXT: stmfd r13!,{r11,r12,r14,r15}
CHECK-NEXT: sub r11,r12,#4
CHECK:      ldr r0,[[POOL:.L[a-z0-9]+]]
CHECK-NEXT: str r0,[r11, #-44]
CHECK-NEXT: ldmea r11,{r11,r13,r15}
CHECK-NEXT: [[POOL]]:
CHECK-NEXT: .long 305419896
)"),
              "")
        << text;
}

TEST_F(DriverTest, WithoutACodeTreeThereIsNoCode) {
    auto pi = routine("Empty");
    // The routine has no tree to generate from, so the driver has to leave without adding to the
    // module and without leaving its globals changed.
    pi->generate_code();
    EXPECT_TRUE(procedures().is_empty());
    EXPECT_EQ(temp_generator, nullptr);
    EXPECT_EQ(current_procinfo, procinfo.get());
}

TEST_F(DriverTest, LeafRoutinesCanDoWithoutAFramePointer) {
    struct Case {
        const char* what;
        bool stackframe_optimisation;
        tprocinfoflags flags;
        bool open_array;
        bool frameless;
    };
    // The first row meets the conditions for a frameless routine. Each of the others changes one
    // thing, so a failure points to the condition that was missed.
    const Case cases[] = {
        {"leaf routine", true, {}, false, true},
        {"without the optimisation", false, {}, false, false},
        {"open array parameter", true, {}, true, false},
        {"exceptions", true, {pi_uses_exceptions}, false, false},
        {"implicit finally", true, {pi_needs_implicit_finally}, false, false},
        {"FPU without emulation", true, {pi_uses_fpu}, false, false},
    };
    for (const Case& c : cases) {
        auto pi = routine("Leaf");
        if (c.open_array) {
            auto* array = new tarraydef(0, -1, predef_longint); // array of LongInt
            array->set_element_def(predef_longint);
            pi->procdef->parast->insert(new tparavarsym("a", 20, vs_const, array, {}));
            pi->procdef->rebuild_para_list();
        }
        pi->flags = c.flags;
        // The switches are global and survive from one row to the next, so they are cleared before
        // the row's own is set.
        current_settings.optimizer_switches = {};
        if (c.stackframe_optimisation)
            current_settings.optimizer_switches.include(cs_opt_stackframe);
        // The temp generator must exist before the frame pointer is chosen, because that choice
        // also sets the generator's direction.
        pi->create_temp_generator();
        pi->choose_frame_pointer();
        EXPECT_EQ(pi->frame_pointer == stack_pointer_register, c.frameless) << c.what;
        // Temps lie upwards from the stack pointer in a frameless routine, and downwards from r11
        // otherwise.
        EXPECT_EQ(temp_generator->direction, c.frameless ? 1 : -1) << c.what;
        temp_generator.reset();
    }
}

TEST_F(DriverTest, ExecutionWeightAndCallsOfAProgramsMainLevel) {
    auto pi = routine("Main");
    pi->set_up_code_generator();
    // 100 is the normal weight; optimising for size brings it down to 1 below.
    EXPECT_EQ(cg->execution_weight, 100);
    EXPECT_FALSE(pi->flags.contains(pi_do_call)); // a unit's routine
    // The same routine now belongs to a program, so setting up must mark it as making calls
    // although its flags did not say so before.
    current_module->is_unit = false;
    current_settings.optimizer_switches.include(cs_opt_size);
    pi->set_up_code_generator();
    EXPECT_EQ(cg->execution_weight, 1);
    EXPECT_TRUE(pi->flags.contains(pi_do_call));
}

TEST_F(DriverTest, ANeededImplicitFinallyMustHaveBeenAdded) {
    current_settings.module_switches.include(cs_implicit_exceptions);
    auto pi = routine("Managed");
    pi->flags.include(pi_needs_implicit_finally);
    // The error needs three things together: the switch is on, the routine needs the implicit
    // finally, and the flag saying it was added is missing. The steps below take these away in
    // turn.
    unittest::expect_internal_error([&] { pi->check_implicit_finally(); }, 200405231);
    // The initialisation and finalisation routines of a unit are exempt, even with the need
    // flagged and nothing added.
    for (const tproctypeoption unit_routine : {potype_unitinit, potype_unitfinalize}) {
        pi->procdef->proctypeoption = unit_routine;
        EXPECT_NO_THROW(pi->check_implicit_finally());
    }
    pi->procdef->proctypeoption = potype_procedure;
    pi->flags.include(pi_has_implicit_finally);
    EXPECT_NO_THROW(pi->check_implicit_finally());
    // With the switch off, the missing block is accepted even for an ordinary procedure.
    current_settings.module_switches.exclude(cs_implicit_exceptions);
    pi->flags.exclude(pi_has_implicit_finally);
    EXPECT_NO_THROW(pi->check_implicit_finally());
}

} // namespace
} // namespace kqc
