// Tests of the generic parameter manager: its own answers, the operations a target must give,
// the reservation and release of parameter registers and temps, and temp parameter locations.
#include "codegen/paramgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arm/cpupara.h"
#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/runerror.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

/// A code generator that records which CPU registers are reserved and released, and hands out
/// numbered imaginary registers.
class RecordingCg : public tcg {
  public:
    // Logs "+r0" for a reservation and "-r0" for a release, so a test can compare kind, number and
    // order in one list of strings.
    void alloc_cpu_register(TAsmList&, TRegister reg) override { log.push_back("+" + name(reg)); }
    void dealloc_cpu_register(TAsmList&, TRegister reg) override { log.push_back("-" + name(reg)); }
    TRegister get_int_register(TAsmList&, TCgSize) override {
        // The three kinds of register draw on one counter, so a number is not handed out twice
        // even across kinds.
        return make_register(R_INTREGISTER, R_SUBNONE, next++);
    }
    TRegister get_fpu_register(TAsmList&, TCgSize) override {
        return make_register(R_FPUREGISTER, R_SUBNONE, next++);
    }
    TRegister get_mm_register(TAsmList&, TCgSize) override {
        return make_register(R_MMREGISTER, R_SUBNONE, next++);
    }

    // The letter comes from the register type: r for integer, f for FPU, and m for whatever is
    // left.
    static std::string name(TRegister r) {
        const char* cls = get_register_type(r) == R_INTREGISTER   ? "r"
                          : get_register_type(r) == R_FPUREGISTER ? "f"
                                                                  : "m";
        return cls + std::to_string(get_superregister(r));
    }

    std::vector<std::string> log;
    // Starts well above the CPU register numbers used in these tests, so a register from here
    // cannot be mistaken for one of them.
    uint32_t next = 100;
};

/// The generic manager with the one rule `push_size` needs: only var and out go by address.
class GenericManager : public tparamanager {
  public:
    bool push_address_param(tvarspez varspez, tdef*, tproccalloption) override {
        return varspez == vs_var || varspez == vs_out;
    }
    // Records the side asked for and gives each side its own size, 8 or 12, so that a caller's
    // result shows which side it came from.
    int32_t create_param_locations(tabstractprocdef*, tcallercallee side) override {
        sides.push_back(side);
        return side == callerside ? 8 : 12;
    }
    std::vector<tcallercallee> sides;
};

// Swaps the global code generator for the recording one during each test. The original is kept in
// `saved_cg_` and returns before the base fixture winds down.
class ParamgrTest : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        UnitFixture::SetUp();
        saved_cg_ = std::move(code_generator);
        code_generator = std::make_unique<RecordingCg>();
        // A second, non-owning view of the generator with access to its log; it is valid only
        // until TearDown replaces the owner.
        cg = static_cast<RecordingCg*>(code_generator.get());
        u8 = new torddef(u8bit, 0, 255);
    }
    void TearDown() override {
        code_generator = std::move(saved_cg_);
        UnitFixture::TearDown();
    }

    // Pieces are appended, so the order of the calls is the order in which the manager walks them.
    static void add_piece(TCGPara& para, TCGLoc loc, TRegister reg, TCgSize size = OS_32) {
        TCGParaLocation* piece = para.add_location();
        piece->loc = loc;
        piece->size = size;
        piece->register_ = reg;
    }
    static TRegister reg(TRegisterType type, uint32_t n) {
        return make_register(type, R_SUBNONE, n);
    }

    RecordingCg* cg = nullptr;
    torddef* u8 = nullptr;
    TAsmList list;

  private:
    std::unique_ptr<tcg> saved_cg_;
};

// Each operation that depends on the target must raise run-time error 211, Pascal's code for
// calling an abstract method, when the base manager is asked directly.
TEST_F(ParamgrTest, TargetOperationsAreAbstract) {
    tparamanager base;
    TCGPara para;
    tvarargsparalist extras;
    auto* pd = new tprocdef(1);
    tparavarsym sym("p", 1, vs_value, u8, {});
    // The calls are stored and run one at a time in the loop, which lets a failure be reported by
    // its index. They capture by reference, so the objects above must outlive the loop.
    const std::vector<std::function<void()>> calls = {
        [&] { (void)base.push_address_param(vs_value, u8, pocall_register); },
        [&] { base.helper_param_location(pocall_stdcall, 1, para); },
        [&] { (void)base.create_param_locations(pd, callerside); },
        [&] { (void)base.create_varargs_locations(pd, extras); },
        [&] { (void)base.set_param_location_by_name(&sym, "d0"); },
        [&] { (void)base.set_result_location_by_name(pd, "d0"); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            // Reached only if the call came back normally, which means the base class answered
            // something it has no rule for.
            ADD_FAILURE() << "call " << i << " returned";
        } catch (const ERunError& e) {
            EXPECT_EQ(e.code(), 211) << i;
        }
    }
}

TEST_F(ParamgrTest, GenericAnswers) {
    tparamanager base;
    auto* table = new trecordsymtable(0);
    auto* one_field = new trecorddef(table);
    table->add_field(new tfieldvarsym("f", vs_value, u8, {}));
    // The open and the dynamic array have the same bounds, 0 to -1, and the same element. Only the
    // option set on `dyn` separates them, so the differing answers below must come from it.
    auto* open = new tarraydef(0, -1, predef_longint);
    open->set_element_def(u8);
    auto* dyn = new tarraydef(0, -1, predef_longint);
    dyn->arrayoptions = {ado_IsDynamicArray};
    dyn->set_element_def(u8);
    // The generic rule knows nothing of single-field records.
    EXPECT_TRUE(base.returns_in_param(one_field, pocall_register));
    EXPECT_FALSE(base.returns_in_param(dyn, pocall_register));
    EXPECT_TRUE(base.returns_in_param(open, pocall_register));
    EXPECT_FALSE(base.returns_in_param(u8, pocall_register));
    // The high bound travels along for an open array, but not under cdecl, and not for a dynamic
    // array.
    EXPECT_TRUE(base.needs_high_param(vs_value, open, pocall_register));
    EXPECT_FALSE(base.needs_high_param(vs_value, open, pocall_cdecl));
    EXPECT_FALSE(base.needs_high_param(vs_value, dyn, pocall_register));
    EXPECT_FALSE(base.keep_param_in_call_location(TCGPara()));
    // Without a target no register counts as volatile, whichever register kind is asked for.
    for (tregnumberset set :
         {base.volatile_int_registers(pocall_register), base.volatile_fpu_registers(pocall_cdecl),
          base.volatile_mmx_registers(pocall_register), base.volatile_mm_registers(pocall_cdecl)})
        EXPECT_EQ(set, tregnumberset{});

    GenericManager generic;
    // By address the record costs the 4 bytes of a pointer; by value it costs its own size, 1 byte
    // for the single u8 field.
    EXPECT_EQ(generic.push_size(vs_var, one_field, pocall_register), 4);
    EXPECT_EQ(generic.push_size(vs_value, one_field, pocall_register), 1);
    // An array of const passed by value takes no room of its own.
    auto* aoc = new tarraydef(0, -1, predef_longint);
    aoc->arrayoptions = {ado_IsArrayOfConst};
    aoc->set_element_def(u8);
    EXPECT_EQ(generic.push_size(vs_value, aoc, pocall_cdecl), 0);
    // The exception for an array of const holds only by value: as an out parameter it is passed by
    // address and takes 4 bytes again.
    EXPECT_EQ(generic.push_size(vs_out, aoc, pocall_cdecl), 4);
    auto* pd = new tprocdef(1);
    // The caller side is worked out first and the callee side second, and the callee's 12 is
    // returned, not the caller's 8 or the sum.
    EXPECT_EQ(generic.create_param_locations_both_sides(pd), 12);
    EXPECT_EQ(generic.sides, (std::vector<tcallercallee>{callerside, calleeside}));
}

TEST_F(ParamgrTest, StartUpInstallsTheTargetManager) {
    // The manager is a global, so it is set aside while start-up installs another one and
    // `paramgr_done` clears it.
    auto saved = std::move(param_manager);
    cpupara_init();
    ASSERT_NE(dynamic_cast<tarmparamanager*>(param_manager.get()), nullptr);
    paramgr_done();
    EXPECT_EQ(param_manager, nullptr);
    param_manager = std::move(saved);
}

// The pieces sit on both sides of each limit: integer registers are real up to 15, FPU registers
// up to 7 and MM registers up to 31. The next number of each kind is imaginary and left to the
// register allocator, so it must not be logged.
TEST_F(ParamgrTest, ReservesAndReleasesOnlyCpuRegisters) {
    tparamanager base;
    TCGPara para;
    add_piece(para, LOC_REGISTER, reg(R_INTREGISTER, 0));
    add_piece(para, LOC_CREGISTER, reg(R_INTREGISTER, 15));
    add_piece(para, LOC_REGISTER, reg(R_INTREGISTER, 16)); // imaginary
    add_piece(para, LOC_FPUREGISTER, reg(R_FPUREGISTER, 7));
    add_piece(para, LOC_FPUREGISTER, reg(R_FPUREGISTER, 8)); // imaginary
    add_piece(para, LOC_MMREGISTER, reg(R_MMREGISTER, 31));
    add_piece(para, LOC_MMREGISTER, reg(R_MMREGISTER, 32)); // imaginary
    add_piece(para, LOC_VOID, 0);
    base.alloc_param_registers(list, para);
    // LOC_CREGISTER is handled like LOC_REGISTER, and the void piece adds no entry.
    EXPECT_EQ(cg->log, (std::vector<std::string>{"+r0", "+r15", "+f7", "+m31"}));
    cg->log.clear();
    base.dealloc_param_registers(list, para);
    EXPECT_EQ(cg->log, (std::vector<std::string>{"-r0", "-r15", "-f7", "-m31"}));
}

TEST_F(ParamgrTest, ReleasingAVoidPieceDoesNothing) {
    tparamanager base;
    TCGPara para;
    add_piece(para, LOC_VOID, 0);
    base.dealloc_param_registers(list, para);
    EXPECT_TRUE(cg->log.empty());
    EXPECT_TRUE(list.is_empty());
}

// A constant, flags, a jump or part of a register cannot hold a parameter. Releasing one is an
// internal error, whereas a void piece is passed over.
TEST_F(ParamgrTest, ReleasingAPieceThatCannotCarryAParameter) {
    tparamanager base;
    for (TCGLoc bad : {LOC_CONSTANT, LOC_FLAGS, LOC_JUMP, LOC_SUBSETREG}) {
        // A new parameter in each round keeps the bad piece the only one, so each kind has to
        // raise the error by itself.
        TCGPara para;
        add_piece(para, bad, 0);
        unittest::expect_internal_error([&] { base.dealloc_param_registers(list, para); },
                                        2004110212);
    }
}

// Builds temp locations from caller-side shapes filled in by hand. The memory case takes its room
// from the temp generator and addresses it from the current routine's frame pointer, so both
// globals are set up first.
TEST_F(ParamgrTest, TempLocationsOfTheSameShape) {
    temp_generator = std::make_unique<ttgobj>();
    tprocinfo pi(nullptr);
    current_procinfo = &pi;
    GenericManager manager;
    // Makes a record of `bytes` one-byte fields, so its size equals the argument.
    auto record_of = [&](int32_t bytes) {
        auto* table = new trecordsymtable(1);
        auto* rec = new trecorddef(table);
        for (int32_t i = 0; i < bytes; ++i)
            table->add_field(new tfieldvarsym("f" + std::to_string(i), vs_value, u8, {}));
        return rec;
    };
    auto memory_piece = [](TCGPara& para, TCgSize size, int32_t offset) {
        TCGParaLocation* piece = para.add_location();
        piece->loc = LOC_REFERENCE;
        piece->size = size;
        piece->reference.base = make_register(R_INTREGISTER, R_SUBNONE, 13);
        piece->reference.offset = offset;
    };

    // A 2-byte record in memory, parameter size OS_16: a register will do.
    tparavarsym small("s", 1, vs_value, record_of(2), {});
    TCGPara& small_loc = small.paraloc[callerside];
    small_loc.size = OS_16;
    small_loc.byte_size = 2;
    small_loc.alignment = 4;
    memory_piece(small_loc, OS_16, 0);
    TCGPara temp;
    manager.create_temp_param_location(list, pocall_stdcall, &small, temp);
    EXPECT_EQ(temp.size, OS_16);
    EXPECT_EQ(temp.byte_size, 2);
    EXPECT_EQ(temp.alignment, 4);
    ASSERT_EQ(temp.location_count(), 1);
    EXPECT_EQ(temp.location->loc, LOC_REGISTER);
    EXPECT_EQ(temp.location->size, OS_16);
    // 100 is the recording generator's first number, which shows that exactly this one register
    // was asked for so far.
    EXPECT_EQ(temp.location->register_, make_register(R_INTREGISTER, R_SUBNONE, 100));

    // A 12-byte record (size OS_NO): a persistent temp of the record's size.
    tparavarsym big("b", 2, vs_value, record_of(12), {});
    TCGPara& big_loc = big.paraloc[callerside];
    big_loc.byte_size = 12;
    memory_piece(big_loc, OS_NO, 4);
    // `temp` still holds the register piece of the previous case. The count of 1 below shows that
    // the old piece is replaced and not added to.
    manager.create_temp_param_location(list, pocall_stdcall, &big, temp);
    ASSERT_EQ(temp.location_count(), 1);
    const TCGParaLocation& piece = *temp.location;
    EXPECT_EQ(piece.loc, LOC_REFERENCE);
    EXPECT_EQ(piece.reference.base, pi.frame_pointer);
    // The temp generator looks temps up by reference, so one is rebuilt from the base and offset
    // of the piece. The size may be rounded up, hence the check for at least 12.
    treference ref;
    reset_reference(ref);
    ref.base = piece.reference.base;
    ref.offset = piece.reference.offset;
    EXPECT_GE(temp_generator->size_of_temp(list, ref), 12);

    // Releasing the parameter gives the temp back.
    manager.dealloc_param_registers(list, temp);
    // Changing the type works only for a temp in use, so false means that the release has reached
    // the temp generator.
    EXPECT_FALSE(temp_generator->change_temp_type(list, ref, tt_normal));

    // FPU and 64-bit pieces keep their kinds.
    tparavarsym real("d", 3, vs_value, new tfloatdef(s64real), {});
    TCGPara& real_loc = real.paraloc[callerside];
    real_loc.size = OS_F64;
    add_piece(real_loc, LOC_FPUREGISTER, reg(R_FPUREGISTER, 0), OS_F64);
    manager.create_temp_param_location(list, pocall_stdcall, &real, temp);
    ASSERT_EQ(temp.location_count(), 1);
    EXPECT_EQ(temp.location->loc, LOC_FPUREGISTER);
    EXPECT_EQ(get_register_type(temp.location->register_), R_FPUREGISTER);

    // `pi` is a local, so the global pointer to it must be cleared before the test returns.
    current_procinfo = nullptr;
    temp_generator.reset();
}

TEST_F(ParamgrTest, AnOutgoingSlotNeverReleasesATemp) {
    // Temps addressed upwards from 0, so a temp and an outgoing slot share offset 0.
    temp_generator = std::make_unique<ttgobj>();
    // The direction has to be set before the first temp is taken, because it decides where that
    // temp lies.
    temp_generator->direction = 1;
    tprocinfo pi(nullptr);
    current_procinfo = &pi;
    treference ref;
    temp_generator->get_temp(list, 4, tt_normal, ref);
    // The test proves something only if the offsets really coincide, so it stops here if they
    // don't.
    ASSERT_EQ(ref.offset, 0);
    TCGPara para;
    TCGParaLocation* slot = para.add_location();
    slot->loc = LOC_REFERENCE;
    slot->size = OS_32;
    // The slot is based on r13 and keeps offset 0, while temps are addressed from the frame
    // pointer. Comparing offsets alone would free the temp above.
    slot->reference.base = make_register(R_INTREGISTER, R_SUBNONE, 13);
    tparamanager().dealloc_param_registers(list, para);
    EXPECT_TRUE(temp_generator->change_temp_type(list, ref, tt_normal)); // still in use
    current_procinfo = nullptr;
    temp_generator.reset();
}

} // namespace
} // namespace kqc
