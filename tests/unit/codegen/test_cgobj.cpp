// Tests of the generic code generator's own operations: which operations its defaults and
// dispatchers call with what arguments (through a recording subclass), the bit-field sequences
// (run on a small interpreter of the operations they use), the range-check decisions, and the
// errors of abstract operations and missing allocators.
#include "codegen/cgobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arm/cpupara.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// Indexed by TCgSize, so the order must follow the enumeration. A list that is too short would
// leave null pointers at its end, and building a std::string from one is undefined.
constexpr std::array<const char*, TCgSize_count> size_names = {
    "NO",  "8",    "16",   "32",  "64",   "128",  "S8",   "S16",  "S32",
    "S64", "S128", "F32",  "F64", "F80",  "C64",  "F128", "M8",   "M16",
    "M32", "M64",  "M128", "MS8", "MS16", "MS32", "MS64", "MS128"};
// Indexed by topcg in the same way; the interpreter also uses these names to report an operation
// it does not carry out.
constexpr std::array<const char*, 16> op_names = {"NONE", "MOVE", "ADD", "AND", "DIV", "IDIV",
                                                  "IMUL", "MUL",  "NEG", "NOT", "OR",  "SAR",
                                                  "SHL",  "SHR",  "SUB", "XOR"};
constexpr std::array<const char*, 11> cmp_names = {"NONE", "EQ", "GT", "LT", "GTE", "LTE",
                                                   "NE",   "BE", "B",  "AE", "A"};

std::string reg_name(TRegister r) {
    return generic_register_name(r);
}
// A symbol takes the place of the base register in the text, and other parts such as the index are
// not shown. A reference without a base prints as [INVALID+0], and a negative offset as
// [ireg11+-8]; the expected logs below contain both forms.
std::string ref_text(const treference& ref) {
    const std::string base = ref.symbol ? ref.symbol->name() : reg_name(ref.base);
    return "[" + base + "+" + std::to_string(ref.offset) + "]";
}

TRegister ireg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}

/// Provides the instruction-producing operations by recording each call as one line and, for
/// integer operations, carrying them out on 32-bit registers and a small byte memory (addresses
/// are reference offsets), so that sequences can be checked both for their shape and for what
/// they compute. Registers come from a counter instead of an allocator.
class trecordingcg : public tcg {
  public:
    std::vector<std::string> log;
    // Looking up a register that was never written creates it with value 0.
    std::map<TRegister, uint32_t> regs;
    // Accesses go through at(), so an offset outside the 32 bytes throws instead of touching other
    // memory.
    std::array<uint8_t, 32> memory{};
    // Starts well above the register numbers the tests choose themselves, so a temporary cannot
    // collide with them. Its names are predictable: the first register requested is number 100.
    uint32_t next_register = 100;

    void record(const std::string& line) { log.push_back(line); }
    // Counts lines by prefix, so "alloc volatile" does not match "dealloc volatile". Where an
    // expected prefix ends in a number, a trailing space keeps 28 from also matching 280.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::string text() const {
        std::string t;
        for (const std::string& l : log)
            t += l + "\n";
        return t;
    }

    // Integer, address and MM registers draw from the same counter, so a sequence may use areg100
    // followed by ireg101. Expected logs depend on the order of the requests across classes.
    TRegister get_int_register(TAsmList&, TCgSize) override { return ireg(next_register++); }
    TRegister get_address_register(TAsmList&) override {
        return make_register(R_ADDRESSREGISTER, R_SUBNONE, next_register++);
    }
    TRegister get_mm_register(TAsmList&, TCgSize) override {
        return make_register(R_MMREGISTER, R_SUBNONE, next_register++);
    }

    // Brings a value to the form a register holds for the given size: 8-bit and 16-bit values are
    // sign-extended for OS_S8 and OS_S16 and zero-extended otherwise. 0x1FF becomes 0xFFFFFFFF as
    // OS_S8 and 0xFF as OS_8; wider sizes pass unchanged.
    static uint32_t fit(uint32_t v, TCgSize size) {
        switch (cgsize_bytes[size]) {
        case 1: return size == OS_S8 ? static_cast<uint32_t>(static_cast<int8_t>(v)) : v & 0xFFu;
        case 2:
            return size == OS_S16 ? static_cast<uint32_t>(static_cast<int16_t>(v)) : v & 0xFFFFu;
        default: return v;
        }
    }
    // Follows the target's byte order: the bytes 12 34 (hex) read as a 16-bit value give 0x1234 on
    // a big-endian target and 0x3412 on a little-endian one.
    uint32_t read_memory(int32_t at, TCgSize size) const {
        uint32_t v = 0;
        const int32_t n = cgsize_bytes[size];
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t byte = memory.at(static_cast<size_t>(at + i));
            if (target_info.endian == endian_big)
                v = (v << 8) | byte;
            else
                v |= byte << (8 * i);
        }
        return fit(v, size);
    }
    void write_memory(int32_t at, TCgSize size, uint32_t v) {
        const int32_t n = cgsize_bytes[size];
        for (int32_t i = 0; i < n; ++i) {
            // On a big-endian target the first byte gets the most significant part: for four bytes
            // the shifts run 24, 16, 8, 0 instead of 0, 8, 16, 24. This must mirror read_memory,
            // or a store followed by a load would change the value.
            const int32_t shift = target_info.endian == endian_big ? 8 * (n - 1 - i) : 8 * i;
            memory.at(static_cast<size_t>(at + i)) = static_cast<uint8_t>(v >> shift);
        }
    }
    // d is the old value of the target and s the source, so OP_SUB gives target minus source.
    // OP_MOVE, OP_NEG and OP_NOT ignore d.
    static uint32_t apply(topcg op, uint32_t d, uint32_t s) {
        switch (op) {
        case OP_MOVE: return s;
        case OP_ADD: return d + s;
        case OP_SUB: return d - s;
        case OP_AND: return d & s;
        case OP_OR: return d | s;
        case OP_XOR: return d ^ s;
        // Register-specified shifts by 32 or more give 0, as on ARM.
        case OP_SHL: return s >= 32 ? 0 : d << s;
        // The guard is also needed by C++, where shifting a 32-bit value by 32 or more is
        // undefined.
        case OP_SHR: return s >= 32 ? 0 : d >> s;
        case OP_NEG: return 0u - s;
        case OP_NOT: return ~s;
        case OP_IMUL:
        case OP_MUL: return d * s;
        // These operations fail the test when they are reached, so a sequence that starts to use
        // one is reported instead of being computed wrongly.
        case OP_NONE:
        case OP_DIV:
        case OP_IDIV:
        case OP_SAR: break;
        }
        ADD_FAILURE() << "operation " << op_names[op] << " not interpreted";
        return d;
    }

    void load_const_to_reg(TAsmList&, TCgSize size, int32_t value, TRegister reg) override {
        record("load_const_to_reg " + std::string(size_names[size]) + " " + std::to_string(value) +
               " " + reg_name(reg));
        regs[reg] = fit(static_cast<uint32_t>(value), size);
    }
    void store_reg_to_ref(TAsmList&, TCgSize fromsize, TCgSize tosize, TRegister reg,
                          const treference& ref) override {
        record("store_reg_to_ref " + std::string(size_names[fromsize]) + " " + size_names[tosize] +
               " " + reg_name(reg) + " " + ref_text(ref));
        // Memory is modelled just for references without a base register, where the offset is the
        // address. With a base the store is logged and has no effect.
        if (ref.base == 0) write_memory(ref.offset, tosize, regs[reg]);
    }
    void move_reg_to_reg(TAsmList&, TCgSize fromsize, TCgSize tosize, TRegister src,
                         TRegister dst) override {
        record("move_reg_to_reg " + std::string(size_names[fromsize]) + " " + size_names[tosize] +
               " " + reg_name(src) + " " + reg_name(dst));
        // Two steps: the source is first cut or extended to its own size, then to the target's.
        // With 0xFF in the source, OS_S8 to OS_16 gives 0xFFFFFFFF and then 0xFFFF.
        regs[dst] = fit(fit(regs[src], fromsize), tosize);
    }
    void load_ref_to_reg(TAsmList&, TCgSize fromsize, TCgSize tosize, const treference& ref,
                         TRegister reg) override {
        record("load_ref_to_reg " + std::string(size_names[fromsize]) + " " + size_names[tosize] +
               " " + ref_text(ref) + " " + reg_name(reg));
        if (ref.base == 0) regs[reg] = fit(read_memory(ref.offset, fromsize), tosize);
    }
    void load_address_to_reg(TAsmList&, const treference& ref, TRegister reg) override {
        // The register's value is not updated, so address arithmetic can be checked through the
        // log but not through regs.
        record("load_address_to_reg " + ref_text(ref) + " " + reg_name(reg));
    }
    void op_const_reg(TAsmList&, topcg op, TCgSize size, int32_t value, TRegister reg) override {
        record("op_const_reg " + std::string(op_names[op]) + " " + size_names[size] + " " +
               std::to_string(value) + " " + reg_name(reg));
        // The constant is used as its 32-bit pattern, so AND with -29 clears the bits of 28 and
        // keeps the others.
        regs[reg] = fit(apply(op, regs[reg], static_cast<uint32_t>(value)), size);
    }
    void op_reg_reg(TAsmList&, topcg op, TCgSize size, TRegister src, TRegister dst) override {
        record("op_reg_reg " + std::string(op_names[op]) + " " + size_names[size] + " " +
               reg_name(src) + " " + reg_name(dst));
        regs[dst] = fit(apply(op, regs[dst], regs[src]), size);
    }
    // The label is left out of the line and no jump is taken: the interpreter runs straight
    // through, so computed values are meaningful just for sequences without branches.
    void compare_const_reg_and_jump(TAsmList&, TCgSize size, TOpCmp cmp, int32_t value,
                                    TRegister reg, TAsmLabel*) override {
        record("compare_const_reg_and_jump " + std::string(size_names[size]) + " " +
               cmp_names[cmp] + " " + std::to_string(value) + " " + reg_name(reg));
    }
    void compare_reg_reg_and_jump(TAsmList&, TCgSize size, TOpCmp cmp, TRegister reg1,
                                  TRegister reg2, TAsmLabel*) override {
        record("compare_reg_reg_and_jump " + std::string(size_names[size]) + " " + cmp_names[cmp] +
               " " + reg_name(reg1) + " " + reg_name(reg2));
    }
    void call_by_name(TAsmList&, const std::string& name) override {
        record("call_by_name " + name);
    }
    void copy_block(TAsmList&, const treference& src, const treference& dst, int32_t len) override {
        record("copy_block " + ref_text(src) + " " + ref_text(dst) + " " + std::to_string(len));
    }
    void place_label(TAsmList&, TAsmLabel*) override { record("place_label"); }
    void store_fpu_reg_to_ref(TAsmList&, TCgSize size, TRegister reg,
                              const treference& ref) override {
        record("store_fpu_reg_to_ref " + std::string(size_names[size]) + " " + reg_name(reg) + " " +
               ref_text(ref));
    }
    void pass_fpu_ref_as_param(TAsmList&, TCgSize size, const treference& ref,
                               const TCGPara&) override {
        record("pass_fpu_ref_as_param " + std::string(size_names[size]) + " " + ref_text(ref));
    }
    // The reservations are logged like instructions, which lets the tests check their order around
    // a call.
    void alloc_cpu_register(TAsmList&, TRegister reg) override { record("alloc " + reg_name(reg)); }
    void dealloc_cpu_register(TAsmList&, TRegister reg) override {
        record("dealloc " + reg_name(reg));
    }
    void alloc_cpu_registers(TAsmList&, TRegisterType, const tregnumberset&) override {
        // The line is the same whatever register class or set is passed, so the tests can count
        // these reservations but not tell them apart.
        record("alloc volatile");
    }
    void dealloc_cpu_registers(TAsmList&, TRegisterType, const tregnumberset&) override {
        record("dealloc volatile");
    }
};

class CgobjTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unittest::start_diagnostics();
        // Tests change the overflow switch and the target's byte order, both of which are globals;
        // they are saved here and put back in TearDown so that the next test starts from the same
        // state.
        saved_settings_ = current_settings;
        saved_target_ = target_info;
    }
    void TearDown() override {
        current_settings = saved_settings_;
        target_info = saved_target_;
        unittest::stop_diagnostics();
    }

    // Gives a reference with a base register, which the recorder logs but does not execute;
    // ireg(13) is just the default.
    static treference mem(int32_t offset, TRegister base = ireg(13)) {
        treference ref;
        reset_reference_base(ref, base, offset);
        return ref;
    }
    static tlocation loc_of(TCGLoc kind, TCgSize size) {
        tlocation loc;
        reset_location(loc, kind, size);
        return loc;
    }

    TAsmList list;
    trecordingcg cg;

  private:
    tsettings saved_settings_;
    tsysteminfo saved_target_;
};

// ---- Defaults expressed through other operations
// -------------------------------------------------

TEST_F(CgobjTest, CopyRefToRefSkipsEqualReferencesAndOtherwiseGoesThroughARegister) {
    // Equal references produce no code at all, although the two sizes differ.
    cg.copy_ref_to_ref(list, OS_16, OS_32, mem(8), mem(8));
    EXPECT_TRUE(cg.log.empty());
    // The value is widened while loading, from 16 to 32 bits, so the store uses the target size on
    // both sides.
    cg.copy_ref_to_ref(list, OS_16, OS_32, mem(8), mem(12));
    EXPECT_EQ(cg.text(), "load_ref_to_reg 16 32 [ireg13+8] ireg100\n"
                         "store_reg_to_ref 32 32 ireg100 [ireg13+12]\n");
}

TEST_F(CgobjTest, ThreeOperandFormAvoidsOverwritingItsFirstSource) {
    // The result is the second source minus the first, written to the last register. Here the
    // target is also the first source, so moving ireg2 into it at once would destroy the value
    // still to be subtracted; the work is done in ireg100 and moved at the end.
    cg.op_reg_reg_reg(list, OP_SUB, OS_32, ireg(1), ireg(2), ireg(1));
    EXPECT_EQ(cg.text(), "move_reg_to_reg 32 32 ireg2 ireg100\n"
                         "op_reg_reg SUB 32 ireg1 ireg100\n"
                         "move_reg_to_reg 32 32 ireg100 ireg1\n");
    cg.log.clear();
    // With three different registers the target itself can hold the intermediate value, and no
    // temporary is requested.
    cg.op_reg_reg_reg(list, OP_SUB, OS_32, ireg(1), ireg(2), ireg(3));
    EXPECT_EQ(cg.text(), "move_reg_to_reg 32 32 ireg2 ireg3\n"
                         "op_reg_reg SUB 32 ireg1 ireg3\n");
}

TEST_F(CgobjTest, CheckedFormsGiveNoOverflowLocation) {
    // The location starts as LOC_FLAGS so that the change to LOC_VOID is visible. The generic
    // forms do the plain operation and report no overflow location, even though the check is
    // requested with true.
    tlocation ov = loc_of(LOC_FLAGS, OS_32);
    cg.op_const_reg_reg_checked(list, OP_ADD, OS_32, 5, ireg(1), ireg(2), true, ov);
    EXPECT_EQ(ov.loc, LOC_VOID);
    ov = loc_of(LOC_FLAGS, OS_32);
    cg.op_reg_reg_reg_checked(list, OP_ADD, OS_32, ireg(1), ireg(2), ireg(3), true, ov);
    EXPECT_EQ(ov.loc, LOC_VOID);
    EXPECT_EQ(cg.count("op_const_reg ADD 32 5 ireg2"), 1);
    EXPECT_EQ(cg.count("op_reg_reg ADD 32 ireg1 ireg3"), 1);
}

TEST_F(CgobjTest, NegationOfAReferenceLoadsIntoTheTargetItself) {
    // Negation has one operand, so the target's old value is not needed and the load may overwrite
    // it.
    cg.op_ref_reg(list, OP_NEG, OS_32, mem(4), ireg(5));
    EXPECT_EQ(cg.text(), "load_ref_to_reg 32 32 [ireg13+4] ireg5\n"
                         "op_reg_reg NEG 32 ireg5 ireg5\n");
    cg.log.clear();
    // An addition needs the target's old value as its other operand, so the reference is loaded
    // into a temporary.
    cg.op_ref_reg(list, OP_ADD, OS_32, mem(4), ireg(5));
    EXPECT_EQ(cg.text(), "load_ref_to_reg 32 32 [ireg13+4] ireg100\n"
                         "op_reg_reg ADD 32 ireg100 ireg5\n");
}

TEST_F(CgobjTest, ComparingRegisterWithLocationSwapsTheComparison) {
    tlocation loc = loc_of(LOC_REGISTER, OS_32);
    loc.register_() = ireg(7);
    // The comparison is handed on with the location's register first. ireg3 < ireg7 must then
    // become ireg7 > ireg3; without the swap the jump would test the opposite relation.
    cg.compare_reg_loc_and_jump(list, OS_32, OC_LT, ireg(3), loc, nullptr);
    EXPECT_EQ(cg.text(), "compare_reg_reg_and_jump 32 GT ireg7 ireg3\n");
    cg.log.clear();
    cg.compare_reg_loc_and_jump(list, OS_32, OC_B, ireg(3), loc, nullptr);
    EXPECT_EQ(cg.text(), "compare_reg_reg_and_jump 32 A ireg7 ireg3\n");
}

TEST_F(CgobjTest, OptimizeOpConst) {
    struct Row {
        topcg op;
        int32_t value;
        bool overflow_checks;
        topcg want_op;
        int32_t want_value;
    };
    // Neutral operands turn into OP_NONE and absorbing ones into OP_MOVE. Powers of two become
    // shifts, for example DIV 16 into SHR 4 and MUL 8 into SHL 3, unless overflow checks are on.
    // IDIV 4 stays as it is, because a shift rounds down where signed division rounds towards
    // zero: -1 div 4 is 0, but shifting -1 right gives -1. INT32_MIN has a single bit set yet is
    // negative, and is left alone too.
    const std::vector<Row> rows = {
        {OP_ADD, 0, false, OP_NONE, 0},  {OP_SUB, 0, false, OP_NONE, 0},
        {OP_ADD, 1, false, OP_ADD, 1},   {OP_AND, -1, false, OP_NONE, -1},
        {OP_AND, 0, false, OP_MOVE, 0},  {OP_OR, 0, false, OP_NONE, 0},
        {OP_OR, -1, false, OP_MOVE, -1}, {OP_DIV, 1, false, OP_NONE, 1},
        {OP_DIV, 16, false, OP_SHR, 4},  {OP_DIV, 16, true, OP_DIV, 16},
        {OP_IDIV, 1, false, OP_NONE, 1}, {OP_IDIV, 4, false, OP_IDIV, 4},
        {OP_MUL, 8, false, OP_SHL, 3},   {OP_MUL, 8, true, OP_MUL, 8},
        {OP_IMUL, 1, false, OP_NONE, 1}, {OP_IMUL, 0, false, OP_MOVE, 0},
        {OP_IMUL, 6, false, OP_IMUL, 6}, {OP_IMUL, INT32_MIN, false, OP_IMUL, INT32_MIN},
        {OP_SHL, 0, false, OP_NONE, 0},  {OP_SAR, 0, false, OP_NONE, 0},
        {OP_SHR, 0, false, OP_NONE, 0},  {OP_XOR, 0, false, OP_XOR, 0},
        {OP_NEG, 0, false, OP_NEG, 0},   {OP_MOVE, 0, false, OP_MOVE, 0},
    };
    // The switch is set for every row in both directions, since it would otherwise keep the state
    // of the row before.
    for (const Row& r : rows) {
        if (r.overflow_checks)
            current_settings.local_switches.include(cs_check_overflow);
        else
            current_settings.local_switches.exclude(cs_check_overflow);
        topcg op = r.op;
        int32_t value = r.value;
        // Operation and value are both changed in place, which is why copies of the row's fields
        // are passed.
        cg.optimize_op_const(op, value);
        EXPECT_EQ(op, r.want_op) << op_names[r.op] << " " << r.value;
        EXPECT_EQ(value, r.want_value) << op_names[r.op] << " " << r.value;
    }
}

// ---- Parameter passing
// ---------------------------------------------------------------------------

TEST_F(CgobjTest, PassRefAsParamCopiesSmallValuesAndBlocksOtherwise) {
    TCGPara para;
    para.size = OS_32;
    para.byte_size = 4;
    // One stack slot of 4 bytes at [ireg13+4]; the second half of the test changes the sizes of
    // this same piece through the pointer.
    TCGParaLocation* piece = para.add_location();
    piece->loc = LOC_REFERENCE;
    piece->size = OS_32;
    piece->reference.base = ireg(13);
    piece->reference.offset = 4;
    // The 16-bit value is widened to the parameter's 32 bits while loading, so the whole slot is
    // written.
    cg.pass_ref_as_param(list, OS_16, mem(20, ireg(11)), para);
    EXPECT_EQ(cg.text(), "load_ref_to_reg 16 32 [ireg11+20] ireg100\n"
                         "store_reg_to_ref 32 32 ireg100 [ireg13+4]\n");

    cg.log.clear();
    // Without a size there is no register type to load the value with, so the parameter is copied
    // as a block, with byte_size as its length.
    para.size = OS_NO;
    para.byte_size = 8;
    piece->size = OS_NO;
    cg.pass_ref_as_param(list, OS_NO, mem(20, ireg(11)), para);
    EXPECT_EQ(cg.text(), "copy_block [ireg11+20] [ireg13+4] 8\n");

    // A small value into a parameter without a size cannot be copied by size.
    unittest::expect_internal_error([&] { cg.pass_ref_as_param(list, OS_8, mem(0), para); },
                                    2006052401);
}

TEST_F(CgobjTest, PassingNeedsExactlyOneLocationOfAHandledKind) {
    // A parameter without a location is refused before its kind is looked at, which gives an error
    // number of its own.
    TCGPara none;
    unittest::expect_internal_error([&] { cg.pass_reg_as_param(list, OS_32, ireg(1), none); },
                                    200408161);
    TCGPara flags;
    flags.add_location()->loc = LOC_FLAGS;
    unittest::expect_internal_error([&] { cg.pass_reg_as_param(list, OS_32, ireg(1), flags); },
                                    2002071004);
    unittest::expect_internal_error([&] { cg.pass_const_as_param(list, OS_32, 1, flags); },
                                    2002071004);
    TCGPara reg;
    TCGParaLocation* piece = reg.add_location();
    piece->loc = LOC_REGISTER;
    piece->size = OS_32;
    piece->register_ = ireg(2);
    // The constant is loaded with the size of the parameter's location, 32, and not with the OS_8
    // of the call.
    cg.pass_const_as_param(list, OS_8, 7, reg);
    // The address is computed in an address register first and then moved, because the parameter's
    // own register is an integer register.
    cg.pass_address_as_param(list, mem(8), reg);
    EXPECT_EQ(cg.text(), "load_const_to_reg 32 7 ireg2\n"
                         "load_address_to_reg [ireg13+8] areg100\n"
                         "move_reg_to_reg 32 32 areg100 ireg2\n");
}

TEST_F(CgobjTest, FloatForIntegerRegistersGoesThroughATemp) {
    // The sequence takes a temporary from the stack frame, so it needs a current routine and a
    // temp generator besides the recorder.
    tprocinfo routine(nullptr);
    current_procinfo = &routine;
    temp_generator = std::make_unique<ttgobj>();
    TCGPara para;
    para.size = OS_F64;
    // Two 32-bit integer registers together hold the 64-bit float.
    for (uint32_t n : {0u, 1u}) {
        TCGParaLocation* piece = para.add_location();
        piece->loc = LOC_REGISTER;
        piece->size = OS_32;
        piece->register_ = ireg(n);
    }
    const TRegister f = make_register(R_FPUREGISTER, R_SUBNONE, 2);
    cg.pass_fpu_reg_as_param(list, OS_F64, f, para);
    ASSERT_EQ(cg.log.size(), 2u) << cg.text();
    // The slot is chosen by the temp generator, so its text is cut out of the first line and
    // reused for the second; both lines must name the same slot.
    const std::string temp = cg.log[0].substr(cg.log[0].find('['));
    EXPECT_EQ(cg.log[0], "store_fpu_reg_to_ref F64 freg2 " + temp);
    EXPECT_EQ(cg.log[1], "pass_fpu_ref_as_param F64 " + temp);
    // The temp is free again afterwards.
    treference again;
    // Asking for a temporary of the same size and kind returns the same slot just if the first one
    // was released.
    temp_generator->get_temp(list, 8, tt_normal, again);
    EXPECT_EQ(ref_text(again), temp);
    // Both globals must be cleared before the test returns: routine is a local variable, and
    // current_procinfo would otherwise point to it after its end.
    temp_generator.reset();
    current_procinfo = nullptr;
}

// ---- Location dispatchers
// ------------------------------------------------------------------------

TEST_F(CgobjTest, DispatchersFollowTheLocationKind) {
    // The register and reference are of the constant kinds LOC_CREGISTER and LOC_CREFERENCE, which
    // the dispatchers must treat like the plain kinds when reading.
    tlocation c = loc_of(LOC_CONSTANT, OS_8);
    c.set_value(9);
    tlocation r = loc_of(LOC_CREGISTER, OS_16);
    r.register_() = ireg(4);
    tlocation m = loc_of(LOC_CREFERENCE, OS_8);
    m.reference = mem(16);
    cg.load_loc_to_reg(list, OS_32, c, ireg(1));
    cg.load_loc_to_reg(list, OS_32, r, ireg(1));
    cg.load_loc_to_reg(list, OS_32, m, ireg(1));
    cg.store_loc_to_ref(list, OS_32, m, mem(16));
    // The operation takes its size from the location, so it is logged as 16 bits.
    cg.op_const_loc(list, OP_ADD, 3, r);
    EXPECT_EQ(cg.text(), "load_const_to_reg 32 9 ireg1\n"
                         "move_reg_to_reg 16 32 ireg4 ireg1\n"
                         "load_ref_to_reg 8 32 [ireg13+16] ireg1\n"
                         // The same reference: nothing to copy.
                         "op_const_reg ADD 16 3 ireg4\n");
}

TEST_F(CgobjTest, DispatchersRejectKindsTheyDoNotHandle) {
    // Three locations that are valid in themselves; each call below gets one whose kind that
    // operation does not handle.
    const tlocation flags = loc_of(LOC_FLAGS, OS_32);
    const tlocation fpu = loc_of(LOC_FPUREGISTER, OS_F64);
    const tlocation cst = loc_of(LOC_CONSTANT, OS_32);
    TCGPara para;
    // The error numbers tell the dispatchers apart, though a few share 200109061. The parameter
    // has no location, yet pass_loc_as_param reports the kind of the value, so the value is
    // examined first.
    const std::vector<std::pair<std::function<void()>, int32_t>> cases = {
        {[&] { cg.load_loc_to_reg(list, OS_32, flags, ireg(1)); }, 200109092},
        {[&] { cg.store_loc_to_ref(list, OS_32, fpu, mem(0)); }, 200109302},
        {[&] { cg.load_const_to_loc(list, 1, cst); }, 200203272},
        {[&] { cg.store_reg_to_loc(list, OS_32, ireg(1), cst); }, 200203271},
        {[&] { cg.load_loc_to_subsetreg(list, OS_8, flags, {}); }, 2006052310},
        {[&] { cg.pass_loc_as_param(list, fpu, para); }, 2002032211},
        {[&] { cg.op_const_loc(list, OP_ADD, 1, cst); }, 200109061},
        {[&] { cg.op_reg_loc(list, OP_ADD, ireg(1), flags); }, 200109061},
        {[&] { cg.compare_const_loc_and_jump(list, OS_32, OC_EQ, 0, cst, nullptr); }, 200109061},
        {[&] { cg.compare_loc_reg_and_jump(list, OS_32, OC_EQ, flags, ireg(1), nullptr); },
         200203231},
        {[&] { cg.load_loc_to_fpu_reg(list, cst, ireg(1)); }, 200203301},
        {[&] { cg.store_fpu_reg_to_loc(list, OS_F64, ireg(1), cst); }, 48991},
        {[&] { cg.load_mm_loc_to_reg(list, OS_M64, cst, ireg(1), nullptr); }, 200310121},
        {[&] { cg.move_subsetreg_to_loc(list, OS_8, {}, cst); }, 2006051510},
        {[&] { cg.copy_subsetref_to_loc(list, OS_8, {}, cst); }, 200608054},
        {[&] { cg.pass_mm_loc_as_param(list, cst, para, nullptr); }, 200310123},
        {[&] { cg.op_mm_loc_reg(list, OP_ADD, OS_M64, cst, ireg(1), nullptr); }, 200312232},
    };
    for (const auto& [action, nr] : cases)
        unittest::expect_internal_error(action, nr);
}

// ---- Abstract operations and allocators
// -----------------------------------------------------------

TEST_F(CgobjTest, InstructionProducingOperationsAreAbstract) {
    // The generic class itself is used here, not the recorder, whose overrides would hide the
    // behaviour under test.
    tcg base;
    tlocation ov;
    const std::vector<std::function<void()>> abstract = {
        [&] { base.call_by_name(list, "X"); },
        [&] { base.call_via_register(list, ireg(1)); },
        [&] { base.call_via_reference(list, mem(0)); },
        [&] { base.call_by_name_direct(list, "X"); },
        [&] { base.load_const_to_reg(list, OS_32, 1, ireg(1)); },
        [&] { base.store_reg_to_ref(list, OS_32, OS_32, ireg(1), mem(0)); },
        [&] { base.move_reg_to_reg(list, OS_32, OS_32, ireg(1), ireg(2)); },
        [&] { base.load_ref_to_reg(list, OS_32, OS_32, mem(0), ireg(1)); },
        [&] { base.load_address_to_reg(list, mem(0), ireg(1)); },
        [&] { base.move_fpu_reg_to_reg(list, OS_F64, ireg(1), ireg(2)); },
        [&] { base.load_fpu_ref_to_reg(list, OS_F64, mem(0), ireg(1)); },
        [&] { base.store_fpu_reg_to_ref(list, OS_F64, ireg(1), mem(0)); },
        [&] { base.move_mm_reg_to_reg(list, OS_M64, OS_M64, ireg(1), ireg(2), nullptr); },
        [&] { base.load_mm_ref_to_reg(list, OS_M64, OS_M64, mem(0), ireg(1), nullptr); },
        [&] { base.store_mm_reg_to_ref(list, OS_M64, OS_M64, ireg(1), mem(0), nullptr); },
        [&] { base.op_mm_reg_reg(list, OP_ADD, OS_M64, ireg(1), ireg(2), nullptr); },
        [&] { base.op_const_reg(list, OP_ADD, OS_32, 1, ireg(1)); },
        [&] { base.op_reg_reg(list, OP_ADD, OS_32, ireg(1), ireg(2)); },
        [&] { base.op_const_reg_reg_checked(list, OP_ADD, OS_32, 1, ireg(1), ireg(2), false, ov); },
        [&] { base.compare_const_reg_and_jump(list, OS_32, OC_EQ, 0, ireg(1), nullptr); },
        [&] { base.compare_reg_reg_and_jump(list, OS_32, OC_EQ, ireg(1), ireg(2), nullptr); },
        [&] { base.jump_to_symbol(list, "X"); },
        [&] { base.jump_to_label(list, nullptr); },
        [&] { base.jump_on_flags(list, 0, nullptr); },
        [&] { base.flags_to_reg(list, OS_32, 0, ireg(1)); },
        [&] { base.copy_block(list, mem(0), mem(4), 4); },
        [&] { base.copy_block_unaligned(list, mem(0), mem(4), 4); },
        [&] { base.overflow_check(list, ov, nullptr); },
        [&] { base.overflow_check_with_location(list, ov, nullptr, ov); },
        [&] { base.emit_procedure_entry(list, 0, false); },
        [&] { base.emit_procedure_exit(list, 0, false); },
        [&] { base.emit_interface_wrapper(list, nullptr, "W", 4); },
        [&] { base.save_exception_reason(list, mem(0)); },
        [&] { base.load_exception_reason(list, mem(0)); },
    };
    for (size_t i = 0; i < abstract.size(); ++i) {
        // An abstract operation ends in run-time error 211, which arrives as an ERunError
        // exception and not as an internal error. Coming back from the call is a failure as well,
        // and the index tells which entry of the list was at fault.
        try {
            abstract[i]();
            ADD_FAILURE() << "operation " << i << " returned";
        } catch (const ERunError& e) {
            EXPECT_EQ(e.code(), 211) << "operation " << i;
        }
    }
    // Nothing to do for these two on the generic code generator.
    base.emit_profile_entry(list);
    EXPECT_EQ(base.get_indirect_symbol_register(list, "X"), 0u);
}

TEST_F(CgobjTest, RegisterRequestsWithoutAllocatorsAreInternalErrors) {
    tcg base;
    // This installs the hook for register uses but creates no allocator, so requests still fail
    // after it. The hook is bound to this generator, which means done_register_allocators must run
    // before base goes out of scope.
    base.init_register_allocators();
    EXPECT_TRUE(register_use_hook);
    EXPECT_EQ(register_use_hook.object, &base);
    tregnumberset set{};
    // Requesting a register and reserving one need an allocator, and each operation has its own
    // error number. Asking whether a class has registers, and recording a use, are allowed without
    // one.
    const std::vector<std::pair<std::function<void()>, int32_t>> cases = {
        {[&] { base.get_int_register(list, OS_32); }, 200312122},
        {[&] { base.get_address_register(list); }, 200312121},
        {[&] { base.get_fpu_register(list, OS_F64); }, 200312123},
        {[&] { base.get_mm_register(list, OS_M64); }, 2003121214},
        {[&] { base.alloc_cpu_register(list, ireg(0)); }, 200312125},
        {[&] { base.dealloc_cpu_register(list, ireg(0)); }, 200312126},
        {[&] { base.alloc_cpu_registers(list, R_INTREGISTER, set); }, 200310092},
        {[&] { base.dealloc_cpu_registers(list, R_INTREGISTER, set); }, 200310093},
    };
    for (const auto& [action, nr] : cases)
        unittest::expect_internal_error(action, nr);
    EXPECT_FALSE(base.class_has_registers(R_INTREGISTER));
    // A use of a register of a class without allocator is simply not recorded.
    base.add_reg_instruction(nullptr, ireg(20));
    register_use_hook(nullptr, ireg(21));
    base.done_register_allocators();
    EXPECT_FALSE(register_use_hook);
}

TEST_F(CgobjTest, StandardRegistersUsedByTheRoutineAreSavedInListOrder) {
    tprocinfo routine(nullptr);
    current_procinfo = &routine;
    temp_generator = std::make_unique<ttgobj>();
    // The allocator is created by hand in the recorder, since saving starts from the set of
    // registers the allocator saw in use.
    cg.allocators[R_INTREGISTER] = std::make_unique<trgobj>(
        R_INTREGISTER, R_SUBNONE, std::vector<TSuperRegister>{0, 1, 2}, 16, tregnumberset{});
    trgobj& rg = *cg.allocators[R_INTREGISTER];
    // Three registers are marked as used. 4 and 6 are saved, in ascending order and 4 bytes apart;
    // 11 is not among the registers a routine has to preserve and gets no slot.
    regset_include(rg.used_registers, 6);
    regset_include(rg.used_registers, 4);
    regset_include(rg.used_registers, 11);
    cg.save_standard_registers(list);
    // Saving records the place of the slots in the routine, and restoring reads it back from
    // there, so the two must run in this order under the same current routine.
    const treference save = routine.save_reference;
    const std::string base = reg_name(save.base) + "+";
    EXPECT_EQ(cg.text(), "store_reg_to_ref 32 32 ireg4 [" + base + std::to_string(save.offset) +
                             "]\nstore_reg_to_ref 32 32 ireg6 [" + base +
                             std::to_string(save.offset + 4) + "]\n");
    // The whole range 4 to 10 is marked as preserved, including registers that were not used and
    // so not saved.
    for (uint32_t n = 4; n <= 10; ++n)
        EXPECT_TRUE(regset_contains(rg.preserved_registers, n));
    EXPECT_FALSE(regset_contains(rg.preserved_registers, 11));

    cg.log.clear();
    cg.restore_standard_registers(list);
    EXPECT_EQ(cg.count("load_ref_to_reg 32 32"), 2);
    EXPECT_EQ(cg.log.back(),
              "load_ref_to_reg 32 32 [" + base + std::to_string(save.offset + 4) + "] ireg6");
    // Each restored register is marked allocated before its load.
    int markers = 0;
    // These markers are entries of the instruction list and not calls on the recorder, so they are
    // counted there. Saving adds none, hence two for the two restored registers.
    for (auto* item = list.first(); item; item = item->next)
        if (auto* m = dynamic_cast<tai_regalloc*>(item); m && m->ratype == ra_alloc) ++markers;
    EXPECT_EQ(markers, 2);

    // The allocator, the temp generator and the current routine are dropped while routine still
    // exists.
    cg.allocators[R_INTREGISTER].reset();
    temp_generator.reset();
    current_procinfo = nullptr;
}

// ---- Bit fields
// ----------------------------------------------------------------------------------

/// Field bits `pos`.. of the byte memory: little-endian targets count from bit 0 of byte 0
/// upward, big-endian ones from bit 7 of byte 0 downward.
uint32_t read_bits(const std::array<uint8_t, 32>& m, int32_t pos, int32_t len, bool big) {
    uint32_t v = 0;
    // Reads one bit at a time, so the expected value does not depend on the masks and shifts being
    // tested. For 3 bits at position 6, a little-endian target takes bits 6 and 7 of byte 0 and
    // bit 0 of byte 1, lowest first; a big-endian one takes bits 1 and 0 of byte 0 and bit 7 of
    // byte 1, highest first.
    for (int32_t i = 0; i < len; ++i) {
        const int32_t b = pos + i;
        const int32_t bit = big ? 7 - b % 8 : b % 8;
        const uint32_t x = (m[static_cast<size_t>(b / 8)] >> bit) & 1u;
        v |= big ? x << (len - 1 - i) : x << i;
    }
    return v;
}
// Uses the same bit numbering as read_bits and replaces just the bits of the field, so the result
// also states what the neighbouring bits must be after a store.
void write_bits(std::array<uint8_t, 32>& m, int32_t pos, int32_t len, uint32_t v, bool big) {
    for (int32_t i = 0; i < len; ++i) {
        const int32_t b = pos + i;
        const int32_t bit = big ? 7 - b % 8 : b % 8;
        const uint32_t x = big ? (v >> (len - 1 - i)) & 1u : (v >> i) & 1u;
        auto& byte = m[static_cast<size_t>(b / 8)];
        byte = static_cast<uint8_t>((byte & ~(1u << bit)) | (x << bit));
    }
}

// One placement of a bit field, used both to build the reference and to label a failure.
struct FieldCase {
    int32_t len;
    int32_t pos; ///< bit position from the reference
    bool index;  ///< the position is held in a bit-index register
    bool big;
};

std::string describe(const FieldCase& c) {
    return "len " + std::to_string(c.len) + " at " + std::to_string(c.pos) +
           (c.index ? " (index)" : " (const)") + (c.big ? " big" : " little");
}

class BitFieldTest : public CgobjTest {
  protected:
    /// The field of `c` at byte offset 4 of the recorder's memory.
    tsubsetreference field(const FieldCase& c) {
        tsubsetreference sref;
        reset_reference(sref.ref);
        // Four bytes lie in front of the field and more behind it, so a store that reaches too far
        // in either direction changes memory that the test compares.
        sref.ref.offset = 4;
        // The alignment has to equal the access size for the field's length; a reference with
        // another alignment is refused.
        sref.ref.alignment = static_cast<uint8_t>(bitpacked_access_size(c.len));
        sref.bit_length = static_cast<uint8_t>(c.len);
        if (c.index) {
            sref.bit_index_register = ireg(9);
            // The recorder executes the sequence, so the position must really be in the register,
            // not just named in the reference.
            cg.regs[ireg(9)] = static_cast<uint32_t>(c.pos);
        } else {
            sref.start_bit = static_cast<uint8_t>(c.pos);
        }
        return sref;
    }
    std::vector<FieldCase> cases() const {
        std::vector<FieldCase> all;
        for (bool big : {false, true})
            for (int32_t len : {1, 3, 5, 7, 8, 11, 16, 17, 24, 31, 32})
                for (bool index : {false, true}) {
                    // L is the number of bits in one access unit. Starting the field at each bit
                    // of that unit also produces fields that run into the next unit, which need
                    // two accesses.
                    const int32_t L = 8 * bitpacked_access_size(len);
                    for (int32_t pos = 0; pos < L; ++pos) {
                        // A whole-word field cannot move by index; byte-sized accesses hold
                        // only fields that do not cross a byte.
                        if (index && len == 32) continue;
                        if (L == 8 && pos % len != 0) continue;
                        all.push_back({len, pos, index, big});
                    }
                }
        return all;
    }
    // The fixed seed makes a failing case come back with the same memory and values on the next
    // run.
    std::mt19937 rng{12345};
};

TEST_F(BitFieldTest, StoresWriteTheFieldAndKeepItsNeighbours) {
    for (const FieldCase& c : cases()) {
        // The byte order is read by the generated sequence and by the recorder's memory, so it has
        // to be set before either is used.
        target_info.endian = c.big ? endian_big : endian_little;
        // Shifting a 32-bit one by 32 is undefined in C++, so the full-width mask is written out.
        const uint32_t mask = c.len == 32 ? 0xFFFFFFFFu : (1u << c.len) - 1u;
        // Kind 0 stores zeros and 1 stores ones, both of which have shorter sequences; 2 stores a
        // random constant and 3 a random value from a register.
        for (int32_t value_kind = 0; value_kind < 4; ++value_kind) {
            std::generate(cg.memory.begin(), cg.memory.end(),
                          [&] { return static_cast<uint8_t>(rng()); });
            const uint32_t value = value_kind == 0   ? 0
                                   : value_kind == 1 ? mask
                                                     : static_cast<uint32_t>(rng()) & mask;
            std::array<uint8_t, 32> want = cg.memory;
            // The field starts at byte offset 4, hence bit 32 of the memory.
            write_bits(want, 32 + c.pos, c.len, value, c.big);
            const tsubsetreference sref = field(c);
            if (value_kind == 3) {
                // A register whose bits beyond the field are set must be masked.
                const TRegister src = ireg(8);
                cg.regs[src] = value | ~mask;
                cg.store_reg_to_subsetref(list, OS_32, OS_32, src, sref);
            } else {
                cg.store_const_to_subsetref(list, OS_32, static_cast<int32_t>(value), sref);
            }
            // Comparing the whole memory checks the field and its neighbours at once; the log is
            // added so that the failing sequence can be read.
            EXPECT_EQ(cg.memory, want) << describe(c) << " value " << value << "\n" << cg.text();
            cg.log.clear();
        }
    }
}

TEST_F(BitFieldTest, LoadsReadTheField) {
    for (const FieldCase& c : cases()) {
        target_info.endian = c.big ? endian_big : endian_little;
        std::generate(cg.memory.begin(), cg.memory.end(),
                      [&] { return static_cast<uint8_t>(rng()); });
        // The expected value has zeros above the field, so the load must clear the upper bits of
        // the target register too.
        const uint32_t want = read_bits(cg.memory, 32 + c.pos, c.len, c.big);
        const TRegister dst = ireg(7);
        cg.load_subsetref_to_reg(list, OS_32, OS_32, field(c), dst);
        EXPECT_EQ(cg.regs[dst], want) << describe(c) << "\n" << cg.text();
        cg.log.clear();
    }
}

TEST_F(BitFieldTest, AccessSizesAndLoadCounts) {
    target_info.endian = endian_little;
    // A 3-bit field of a 2-byte aligned reference: one 16-bit load at bit 6, two at bit 14.
    cg.load_subsetref_to_reg(list, OS_8, OS_32, field({3, 6, false, false}), ireg(7));
    EXPECT_EQ(cg.count("load_ref_to_reg 16 32"), 1) << cg.text();
    cg.log.clear();
    cg.load_subsetref_to_reg(list, OS_8, OS_32, field({3, 14, false, false}), ireg(7));
    EXPECT_EQ(cg.count("load_ref_to_reg 16 32"), 2) << cg.text();
    cg.log.clear();
    // A 1-bit element by index: a byte load, a shift by the index register, an and with 1.
    cg.load_subsetref_to_reg(list, OS_8, OS_8, field({1, 5, true, false}), ireg(7));
    EXPECT_EQ(cg.count("load_ref_to_reg 8 32"), 1);
    EXPECT_EQ(cg.count("op_reg_reg SHR 32 ireg9"), 1);
    // The trailing space keeps the pattern from matching a mask such as 15.
    EXPECT_EQ(cg.count("op_const_reg AND 32 1 "), 1) << cg.text();

    tsubsetreference misaligned = field({3, 0, false, false});
    // A 3-bit field is accessed in units of 2 bytes, so an alignment of 4 contradicts the field's
    // length.
    misaligned.ref.alignment = 4;
    unittest::expect_internal_error(
        [&] { cg.load_subsetref_to_reg(list, OS_8, OS_32, misaligned, ireg(7)); }, 2006082011);
    // 33 bits do not fit into a 32-bit register. The alignment is set to 4, a regular access size,
    // so that the length is what gets rejected.
    tsubsetreference wide = field({33, 0, false, false});
    wide.ref.alignment = 4;
    unittest::expect_internal_error(
        [&] { cg.load_subsetref_to_reg(list, OS_32, OS_32, wide, ireg(7)); }, 2006081312);
    // The source must be as wide as the field.
    unittest::expect_internal_error(
        [&] {
            // An 8-bit source cannot supply the 11 bits of the field.
            cg.store_reg_to_subsetref(list, OS_8, OS_32, ireg(8), field({11, 0, false, false}));
        },
        2006081613);
}

TEST_F(BitFieldTest, ConstantStoresNeedNoSourceForAllZerosOrAllOnes) {
    target_info.endian = endian_little;
    // The field covers bits 2 to 4, so its mask is 7 << 2 = 28. Storing 7 sets the whole field,
    // and the old contents need no clearing first.
    cg.store_const_to_subsetref(list, OS_8, 7, field({3, 2, false, false}));
    // All field bits set: an or with the field mask, no clearing and no source register.
    EXPECT_EQ(cg.count("op_const_reg OR 32 28 "), 1) << cg.text();
    EXPECT_EQ(cg.count("op_const_reg AND"), 0) << cg.text();
    EXPECT_EQ(cg.count("move_reg_to_reg"), 0) << cg.text();
    cg.log.clear();
    // For zeros the opposite holds: clearing is enough, with the inverted mask ~28 = -29, and
    // nothing has to be merged in.
    cg.store_const_to_subsetref(list, OS_8, 0, field({3, 2, false, false}));
    EXPECT_EQ(cg.count("op_const_reg AND 32 -29 "), 1) << cg.text();
    EXPECT_EQ(cg.count("op_const_reg OR"), 0) << cg.text();
    cg.log.clear();
    // A whole word: a plain load of -1, no mask.
    cg.store_const_to_subsetref(list, OS_32, -1, field({32, 0, false, false}));
    EXPECT_EQ(cg.count("load_const_to_reg 32 -1 "), 1) << cg.text();
    EXPECT_EQ(cg.count("op_const_reg AND"), 0) << cg.text();
}

TEST_F(BitFieldTest, SubsetRegisterToSubsetRegister) {
    // The fields are start bit, then length: a covers bits 3 to 7 of ireg1, and b bits 0 to 3 of
    // ireg2.
    const tsubsetregister a{ireg(1), 3, 5, OS_32};
    const tsubsetregister b{ireg(2), 0, 4, OS_32};
    cg.regs[ireg(1)] = 0b10110'101u; // field a holds 0b10110
    // The target field is zero and the bits around it are ones, so damage to the neighbours and a
    // field left unwritten would both show.
    cg.regs[ireg(2)] = 0xFFFFFFF0u;
    // The value 0b10110 is shifted down by 3 and masked with 15 for the shorter target, which
    // leaves 0b0110 = 6 and makes the register 0xFFFFFFF6.
    cg.move_subsetreg_to_subsetreg(list, OS_8, OS_8, a, b);
    EXPECT_EQ(cg.count("op_const_reg SHR 32 3 "), 1) << cg.text();
    EXPECT_EQ(cg.count("op_const_reg AND 32 15 "), 1) << cg.text();
    // Bits of a beyond b's length are dropped.
    EXPECT_EQ(cg.regs[ireg(2)], 0xFFFFFFF6u);

    cg.regs[ireg(3)] = 0x12345678u;
    // Covers bits 8 to 15, the byte 0x56 of 0x12345678; storing 0xAB there gives 0x1234AB78.
    const tsubsetregister c{ireg(3), 8, 8, OS_32};
    cg.load_const_to_subsetreg(list, OS_8, 0xAB, c);
    EXPECT_EQ(cg.regs[ireg(3)], 0x1234AB78u);
    cg.move_subsetreg_to_reg(list, OS_8, OS_32, c, ireg(4));
    EXPECT_EQ(cg.regs[ireg(4)], 0xABu);
    // The source is one bit wider than the field. The 1 of 0x1CD must be dropped and must not
    // spill into bit 16 of the target.
    cg.regs[ireg(5)] = 0x1CD;
    cg.move_reg_to_subsetreg(list, OS_32, OS_8, ireg(5), c);
    EXPECT_EQ(cg.regs[ireg(3)], 0x1234CD78u);
}

// ---- Range checks
// --------------------------------------------------------------------------------

class RangeCheckTest : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        // The base fixture goes first, because the module used on the next line comes from it.
        UnitFixture::SetUp();
        current_asmdata = module->asmdata;
        // Range checks are switched on for every test of this fixture; the tests of the disabled
        // case switch them off themselves.
        current_settings.local_switches.include(cs_check_range);
        // The location has neither base nor offset, so it appears in the logs as [INVALID+0].
        reset_location(loc, LOC_REFERENCE, OS_32);
    }
    // The pointer to the module's data is cleared before the base fixture is taken down, in
    // reverse order of SetUp.
    void TearDown() override {
        current_asmdata = nullptr;
        UnitFixture::TearDown();
    }
    static tlocation loc_of_register(TRegister r) {
        tlocation l;
        reset_location(l, LOC_REGISTER, OS_32);
        l.register_() = r;
        return l;
    }
    TAsmList list;
    trecordingcg cg;
    tlocation loc;
};

TEST_F(RangeCheckTest, ChecksOnlyWhatTheTargetRangeCannotHold) {
    // Each type is given by its storage kind and its bounds, and the bounds decide whether a check
    // is needed: byte and one_to_ten share a kind but not a range.
    auto* byte = new torddef(u8bit, 0, 255);
    auto* word = new torddef(u16bit, 0, 65535);
    auto* one_to_ten = new torddef(u8bit, 1, 10);
    auto* shortint = new torddef(s8bit, -128, 127);
    auto* longint = new torddef(s32bit, INT32_MIN, INT32_MAX);
    auto* cardinal = new torddef(u32bit, 0, 4294967295LL);
    auto* negative = new torddef(s32bit, -10, -1);
    struct Row {
        tdef* from;
        tdef* to;
        std::string want;
    };
    const std::string call = "call_by_name ZVK_RANGEERROR\n";
    // One unsigned comparison tests both bounds. For 1..10 the lower bound is subtracted and the
    // result compared with 9: 10 gives 9 and passes, while 0 wraps to 0xFFFFFFFF and fails. Where
    // the target range holds the source range no code is made. -10..-1 into an unsigned type can
    // never fit, so the error call comes without a comparison.
    const std::vector<Row> rows = {
        {byte, one_to_ten,
         "load_ref_to_reg 32 32 [INVALID+0] ireg100\nop_const_reg SUB 32 1 ireg100\n"
         "compare_const_reg_and_jump 32 BE 9 ireg100\n" +
             call + "place_label\n"},
        {longint, longint, ""},
        {cardinal, cardinal, ""},
        {byte, word, ""},
        {byte, byte, ""},
        {byte, longint, ""},
        {negative, cardinal, call},
        {word, byte,
         "load_ref_to_reg 32 32 [INVALID+0] ireg100\nop_const_reg SUB 32 0 ireg100\n"
         "compare_const_reg_and_jump 32 BE 255 ireg100\n" +
             call + "place_label\n"},
        {shortint, byte,
         "load_ref_to_reg 32 32 [INVALID+0] ireg100\nop_const_reg SUB 32 0 ireg100\n"
         "compare_const_reg_and_jump 32 BE 255 ireg100\n" +
             call + "place_label\n"},
        // Signed into unsigned: the upper bound is lowered to the largest signed value.
        {longint, cardinal,
         "load_ref_to_reg 32 32 [INVALID+0] ireg100\nop_const_reg SUB 32 0 ireg100\n"
         "compare_const_reg_and_jump 32 BE 2147483647 ireg100\n" +
             call + "place_label\n"},
    };
    for (const Row& r : rows) {
        cg.log.clear();
        // Starting the counter again lets each row expect its temporary to be ireg100.
        cg.next_register = 100;
        cg.range_check(list, loc, r.from, r.to);
        EXPECT_EQ(cg.text(), r.want)
            << r.from->type_description() << " -> " << r.to->type_description();
    }
    cg.log.clear();
    // With the switch off, a pair of types that did produce a check above produces nothing.
    current_settings.local_switches.exclude(cs_check_range);
    cg.range_check(list, loc, byte, one_to_ten);
    EXPECT_TRUE(cg.log.empty());
}

// ---- Run-time helper sequences
// -------------------------------------------------------------------

class HelperCallTest : public RangeCheckTest {
  protected:
    void SetUp() override {
        RangeCheckTest::SetUp();
        // The global manager is put aside first, since cpupara_init installs a new one in the same
        // variable.
        saved_manager_ = std::move(param_manager);
        cpupara_init();
        // The parameter manager reserves parameter registers through `code_generator`; it
        // borrows the recorder for the test.
        saved_cg_ = std::move(code_generator);
        // The pointer now owns a member of the fixture that was not allocated on its own, so it
        // must be released and not deleted; TearDown does this.
        code_generator.reset(&cg);
    }
    // The borrowed recorder has to be released before the saved generator is assigned, because the
    // assignment would otherwise delete a member of this fixture. After that the globals are
    // restored and the base fixture is taken down.
    void TearDown() override {
        (void)code_generator.release();
        code_generator = std::move(saved_cg_);
        param_manager = std::move(saved_manager_);
        RangeCheckTest::TearDown();
    }
    static treference var(int32_t offset) {
        treference ref;
        reset_reference_base(ref, ireg(11), offset);
        return ref;
    }
    /// How the recorder shows the address of the type's initialisation information.
    static std::string init_table(tdef* def) {
        // The address is taken through a symbol, which the recorder prints in place of a base
        // register.
        return "[" + def->rtti_mangled_name(initrtti) + "+0]";
    }
    /// The log without the register reservations, which every sequence has around its call.
    std::string moves() const {
        // Keeps the loads, moves and calls in order, so the tests can compare a whole sequence and
        // check the reservations separately.
        std::string t;
        for (const std::string& l : cg.log)
            if (l.rfind("alloc", 0) != 0 && l.rfind("dealloc", 0) != 0) t += l + "\n";
        return t;
    }

  private:
    std::unique_ptr<tparamanager> saved_manager_;
    std::unique_ptr<tcg> saved_cg_;
};

TEST_F(HelperCallTest, ShortStringAssignmentPassesItsParametersLastFirst) {
    // The third parameter register is filled first and the first one last. Each address goes
    // through a temporary address register, while the constant 10 is loaded straight into its
    // parameter register.
    cg.copy_shortstring(list, var(-8), var(-20), 10);
    EXPECT_EQ(moves(), "load_address_to_reg [ireg11+-20] areg100\n"
                       "move_reg_to_reg 32 32 areg100 ireg2\n"
                       "load_address_to_reg [ireg11+-8] areg101\n"
                       "move_reg_to_reg 32 32 areg101 ireg1\n"
                       "load_const_to_reg 32 10 ireg0\n"
                       "call_by_name ZVK_SHORTSTR_ASSIGN\n");
    // The parameter registers are reserved while they are loaded, the volatile ones around
    // the call.
    EXPECT_EQ(cg.log.front(), "alloc ireg2");
    // The volatile registers are reserved by two separate requests and released by two.
    EXPECT_EQ(cg.count("alloc volatile"), 2);
    EXPECT_EQ(cg.count("dealloc volatile"), 2);
}

TEST_F(HelperCallTest, ManagedTypesInitialiseInlineAndFinaliseThroughTheirHelpers) {
    tdef* ansi = tstringdef::create_ansi(-1);
    // Initialising stores a zero directly, with no helper call. The full log is compared here, so
    // it is also shown that no register is reserved.
    cg.initialize_managed(list, ansi, var(-4));
    EXPECT_EQ(cg.text(), "load_const_to_reg 32 0 ireg100\n"
                         "store_reg_to_ref 32 32 ireg100 [ireg11+-4]\n");
    cg.log.clear();
    // Finalising passes the address of the variable and not its value, and afterwards stores zero
    // into the variable so that it no longer holds the released string.
    cg.finalize_managed(list, ansi, var(-4));
    EXPECT_EQ(moves(), "load_address_to_reg [ireg11+-4] areg101\n"
                       "move_reg_to_reg 32 32 areg101 ireg0\n"
                       "call_by_name ZVK_ANSISTR_DECR_REF\n"
                       "load_const_to_reg 32 0 ireg102\n"
                       "store_reg_to_ref 32 32 ireg102 [ireg11+-4]\n");
    cg.log.clear();
    auto* dyn = new tarraydef(0, -1, predef_longint);
    dyn->arrayoptions.include(ado_IsDynamicArray);
    // The register counter was not restarted, so this sequence begins at number 103: areg103
    // carries the type information and areg104 the variable.
    cg.finalize_managed(list, dyn, var(-12));
    EXPECT_EQ(cg.count("call_by_name ZVK_FINALIZE"), 1) << cg.text();
    // Parameter 2 is the type's initialisation information, parameter 1 the variable.
    EXPECT_EQ(cg.count("move_reg_to_reg 32 32 areg103 ireg1"), 1) << cg.text();
    EXPECT_EQ(cg.count("load_address_to_reg [ireg11+-12] areg104"), 1) << cg.text();
    cg.log.clear();
    // Incrementing passes the pointer held in the variable, loaded directly into the parameter
    // register, where finalising passed the variable's address.
    cg.increment_reference(list, ansi, var(-4));
    EXPECT_EQ(moves(), "load_ref_to_reg 32 32 [ireg11+-4] ireg0\n"
                       "call_by_name ZVK_ANSISTR_INCR_REF\n");
}

TEST_F(HelperCallTest, ReferenceCountsOfOtherTypesGoThroughTheirTypeInformation) {
    auto* dyn = new tarraydef(0, -1, predef_longint);
    dyn->arrayoptions.include(ado_IsDynamicArray);
    // Both addresses are computed before either parameter is placed, the type's first.
    cg.decrement_reference(list, dyn, var(-12));
    EXPECT_EQ(moves(), "load_address_to_reg " + init_table(dyn) +
                           " areg100\n"
                           "load_address_to_reg [ireg11+-12] areg101\n"
                           "move_reg_to_reg 32 32 areg100 ireg1\n"
                           "move_reg_to_reg 32 32 areg101 ireg0\n"
                           "call_by_name ZVK_DYNARRAY_DECR_REF\n");
}

TEST_F(HelperCallTest, ReferenceCountHelpersFollowTheType) {
    auto* intf = new tobjectdef(odt_interfacecom, "IX", nullptr);
    tdef* wide = tstringdef::create_wide(-1);
    auto* dyn = new tarraydef(0, -1, predef_longint);
    dyn->arrayoptions.include(ado_IsDynamicArray);
    // A plain ordinal belongs to none of the specially handled kinds, so it stands for the general
    // helpers, which are told the type through its initialisation information.
    auto* other = new torddef(u8bit, 0, 255);
    // The two ways of handing over the variable: its contents loaded into ireg0, or its address
    // computed and moved there. The rows differ mainly in which one a helper gets.
    const std::string value = "load_ref_to_reg 32 32 [ireg11+-4] ireg0\n";
    const std::string address = "load_address_to_reg [ireg11+-4] areg100\n"
                                "move_reg_to_reg 32 32 areg100 ireg0\n";
    // Parameter 2 the type's initialisation information, then parameter 1 the address.
    const std::string with_table = "load_address_to_reg " + init_table(other) +
                                   " areg100\nmove_reg_to_reg 32 32 areg100 ireg1\n"
                                   "load_address_to_reg [ireg11+-4] areg101\n"
                                   "move_reg_to_reg 32 32 areg101 ireg0\n";
    struct Row {
        bool increment;
        tdef* def;
        std::string want;
    };
    // Interfaces and dynamic arrays are incremented by value; wide strings are incremented by
    // address. The decrements listed here take an address.
    const std::vector<Row> rows = {
        {true, intf, value + "call_by_name ZVK_INTF_INCR_REF\n"},
        {true, wide, address + "call_by_name ZVK_WIDESTR_INCR_REF\n"},
        {true, dyn, value + "call_by_name ZVK_DYNARRAY_INCR_REF\n"},
        {false, intf, address + "call_by_name ZVK_INTF_DECR_REF\n"},
        {false, wide, address + "call_by_name ZVK_WIDESTR_DECR_REF\n"},
        {true, other, with_table + "call_by_name ZVK_ADDREF\n"},
        {false, other, with_table + "call_by_name ZVK_DECREF\n"},
    };
    for (const Row& r : rows) {
        cg.log.clear();
        // Both with_table and address name their temporaries from 100 on, so the counter must
        // restart for each row.
        cg.next_register = 100;
        if (r.increment)
            cg.increment_reference(list, r.def, var(-4));
        else
            cg.decrement_reference(list, r.def, var(-4));
        EXPECT_EQ(moves(), r.want) << r.def->type_description();
        // With two parameters, parameter 1 is released first.
        const std::string t = cg.text();
        if (r.def == other) {
            // The full log is searched here, because moves() leaves out the reservation lines.
            EXPECT_LT(t.find("dealloc ireg0"), t.find("dealloc ireg1")) << t;
        }
    }
}

TEST_F(HelperCallTest, ObjectCheckFollowsTheSwitches) {
    auto* cls = new tobjectdef(odt_class, "TC", nullptr);
    // Range checks only (the fixture's setting): the pointer alone.
    cg.check_object(list, ireg(40), cls);
    EXPECT_EQ(moves(), "move_reg_to_reg 32 32 ireg40 ireg0\n"
                       "call_by_name ZVK_CHECK_OBJECT\n");
    EXPECT_EQ(cg.count("alloc volatile"), 2);
    cg.log.clear();
    // The range switch is still on as well, so this also shows that the object switch takes
    // precedence: the extended helper is called once, with the class's VMT address as parameter 2.
    current_settings.local_switches.include(cs_check_object);
    cg.check_object(list, ireg(40), cls);
    EXPECT_EQ(moves(), "load_address_to_reg [" + cls->vmt_mangled_name() +
                           "+0] areg100\n"
                           "move_reg_to_reg 32 32 areg100 ireg1\n"
                           "move_reg_to_reg 32 32 ireg40 ireg0\n"
                           "call_by_name ZVK_CHECK_OBJECT_EXT\n");
    const std::string t = cg.text();
    EXPECT_LT(t.find("dealloc ireg0"), t.find("dealloc ireg1")) << t;
    cg.log.clear();
    // Both switches have to be off for the check to vanish, as either one alone is enough to
    // produce a call.
    current_settings.local_switches.exclude(cs_check_object);
    current_settings.local_switches.exclude(cs_check_range);
    cg.check_object(list, ireg(40), cls);
    EXPECT_TRUE(cg.log.empty());
}

TEST_F(HelperCallTest, ValueOpenArrayIsCopiedToAHeapBlockOfItsByteSize) {
    // The register holds the highest index and not the number of elements: 4 stands for five
    // elements.
    tlocation high = loc_of_register(ireg(30));
    cg.regs[ireg(30)] = 4;
    cg.copy_value_open_array(list, var(8), high, 8, ireg(31));
    // (high + 1) * element size
    EXPECT_EQ(cg.regs[ireg(100)], 40u) << cg.text();
    const std::string t = moves();
    // The new block's address is returned in ireg0 and must be saved to ireg31 at once, because
    // ireg0 is loaded again as a parameter of the move.
    EXPECT_NE(t.find("call_by_name ZVK_GETMEM\nmove_reg_to_reg 32 32 ireg0 ireg31\n"),
              std::string::npos)
        << t;
    // The length goes to ireg2, the new block to ireg1 and the address of the array to ireg0. Only
    // parts of the sequence are searched for, so the way the size is computed is left open.
    EXPECT_NE(t.find("move_reg_to_reg 32 32 ireg100 ireg2\n"
                     "move_reg_to_reg 32 32 ireg31 ireg1\n"
                     "move_reg_to_reg 32 32 areg101 ireg0\n"
                     "call_by_name ZVK_MOVE\n"),
              std::string::npos)
        << t;
    cg.log.clear();
    cg.free_value_open_array(list, loc_of_register(ireg(31)));
    EXPECT_EQ(moves(), "move_reg_to_reg 32 32 ireg31 ireg0\ncall_by_name ZVK_FREEMEM\n");
}

TEST_F(HelperCallTest, InterfaceWrapperAdjustsSelfWhereTheCallerPutIt) {
    auto* pd = new tprocdef(1);
    // States that the parameter locations are already known, so the location added by hand below
    // is used instead of computed ones.
    pd->has_paraloc_info = true;
    auto* self = new tparavarsym("$self", 1, vs_value, predef_longint, {});
    pd->parast->insert(self);
    TCGParaLocation* piece = self->paraloc[callerside].add_location();
    piece->loc = LOC_REGISTER;
    piece->size = OS_32;
    piece->register_ = ireg(0);
    // The interface offset is subtracted directly in the register that holds self.
    cg.adjust_self_by_offset(list, pd, 12);
    EXPECT_EQ(cg.text(), "op_const_reg SUB 32 12 ireg0\n");

    cg.log.clear();
    // The same piece is turned into a stack slot at offset 8; self is then loaded from offset 12,
    // adjusted in a temporary and written back to the same place.
    piece->loc = LOC_REFERENCE;
    piece->reference.base = ireg(13);
    piece->reference.offset = 8;
    cg.adjust_self_by_offset(list, pd, 12);
    // The stacked self lies 4 bytes above the parameter's slot.
    EXPECT_EQ(cg.text(), "load_ref_to_reg 32 32 [ireg13+12] ireg100\n"
                         "op_const_reg SUB 32 12 ireg100\n"
                         "store_reg_to_ref 32 32 ireg100 [ireg13+12]\n");

    piece->loc = LOC_FPUREGISTER;
    unittest::expect_internal_error([&] { cg.adjust_self_by_offset(list, pd, 12); }, 200309189);
    // A routine without a self parameter has nothing to adjust and is reported under a different
    // number than a self in an unsupported place.
    auto* no_self = new tprocdef(1);
    no_self->has_paraloc_info = true;
    unittest::expect_internal_error([&] { cg.adjust_self_by_offset(list, no_self, 12); },
                                    200305251);

    // Without parameter locations they are made first (self is the first parameter: r0).
    auto* fresh = new tprocdef(1);
    fresh->parast->insert(new tparavarsym("$self", 1, vs_value, predef_longint, {}));
    // Parameters inserted by hand have to be collected into the routine's list before locations
    // can be assigned to them.
    fresh->rebuild_para_list();
    cg.log.clear();
    cg.adjust_self_by_offset(list, fresh, 8);
    EXPECT_TRUE(fresh->has_paraloc_info);
    // The size is S32 here, since the location is derived from the signed longint parameter; the
    // pieces filled in above were given OS_32.
    EXPECT_EQ(cg.text(), "op_const_reg SUB S32 8 ireg0\n");
}

TEST_F(HelperCallTest, NilObjectCheckCallsTheErrorHandlerWithoutReservingRegisters) {
    // The jump is taken when the pointer is not zero and skips the call. For nil, the code 210
    // goes into ireg0 and the error handler is called.
    cg.call_error_handler(list, ireg(40));
    EXPECT_EQ(moves(), "compare_const_reg_and_jump 32 NE 0 ireg40\n"
                       "load_const_to_reg 32 210 ireg0\n"
                       "call_by_name ZVK_HANDLEERROR\n"
                       "place_label\n");
    EXPECT_EQ(cg.count("alloc volatile"), 0);
    cg.log.clear();
    // This check depends on the range switch alone, so turning it off removes the whole sequence,
    // including the comparison.
    current_settings.local_switches.exclude(cs_check_range);
    cg.call_error_handler(list, ireg(40));
    EXPECT_TRUE(cg.log.empty());
}

} // namespace
} // namespace kqc
