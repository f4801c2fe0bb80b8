// Tests of the ARM code generator driven directly: constants by MOV, MVN or the literal pool,
// loads and stores at and beyond the offset limits, moves, addresses, arithmetic with its
// overflow locations, overflow checks, compares, jumps, calls and parameter passing. The
// emitted lists are written by the ARM writer and matched with FileCheck patterns.
#include "arm/cgcpu.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/parabase.h"
#include "symbols/symdef.h"
#include "tests/unit/arm/cg_fixture.h"

namespace kqc {

namespace {

using armtest::freg;
using armtest::ireg;
using unittest::expect_internal_error;

// INT32_MIN is its own 32-bit negation and a single set bit, so it fits an ARM immediate as it
// stands. The tests use it where a negated constant must not turn an add into a subtract.
constexpr int32_t int_min = INT32_MIN;

// Calls reset_reference first, so symbol, index and shift hold their reset values and only base
// and offset differ. Callers then change single fields such as alignment or address_mode on the
// returned copy. A base of 0 means no base register: the address test expects mem(0) to become a
// plain "mov r0,#0".
treference mem(TRegister base, int32_t offset = 0) {
    treference r;
    reset_reference(r);
    r.base = base;
    r.offset = offset;
    return r;
}

// Extends mem by an index register. A sign of -1 makes the index subtract from the base, so
// indexed(r5, r6, 4, -1) denotes r5 - r6 + 4. The shift fields keep their reset state, and the
// fault tests set them afterwards.
treference indexed(TRegister base, TRegister index, int32_t offset = 0, int8_t sign = 1) {
    treference r = mem(base, offset);
    r.index = index;
    r.index_sign = sign;
    return r;
}

/// A parameter of `byte_size` bytes made of the given pieces.
struct Piece {
    // Decides which of the other members counts: LOC_REFERENCE reads offset, while other kinds
    // read reg.
    TCGLoc loc;
    TCgSize size;
    TRegister reg;      ///< register pieces
    int32_t offset = 0; ///< memory pieces: [r13, #offset]
};

// Builds a parameter description from its pieces in the order given. The order carries meaning:
// with two 32-bit pieces the first takes the word at the source address and the second the word at
// +4. The overall size stays OS_NO unless the caller passes one, as the 64-bit pair case does.
TCGPara make_para(int32_t byte_size, const std::vector<Piece>& pieces, TCgSize size = OS_NO) {
    TCGPara para;
    para.byte_size = byte_size;
    para.size = size;
    for (const Piece& p : pieces) {
        TCGParaLocation* l = para.add_location();
        l->loc = p.loc;
        l->size = p.size;
        // A memory piece is placed relative to r13 whatever its reg says, which is why the tables
        // write 0 there. The else branch also takes LOC_CONSTANT, which the fault test uses as a
        // destination that cannot be served.
        if (p.loc == LOC_REFERENCE) {
            l->reference.base = ireg(13);
            l->reference.offset = p.offset;
        } else {
            l->register_ = p.reg;
        }
    }
    return para;
}

// Fixture that runs one emitting function at a time on emptied lists and compares the printed
// result. The generator, the code and literal lists, the printing and the pattern check come from
// the base class.
class CgArm : public armtest::CodeGenTest {
  protected:
    using Emit = std::function<void(TAsmList&)>;

    /// The text `emit` appends to an emptied routine (code, then literal list).
    std::string emitted(const Emit& emit) {
        // Printing has to follow restart, otherwise the text would hold items of an earlier case.
        restart(emit);
        return text();
    }

    /// "" when the text `emit` produces matches `patterns`.
    std::string matches(const Emit& emit, const std::string& patterns) {
        // The result is compared with "" by the callers, so when patterns fail the returned text
        // shows up in the test's failure output.
        restart(emit);
        return check(patterns);
    }

    // Empties the two lists together. A pool word left over from an earlier case would break a
    // "CHECK-NOT: .long" or satisfy a "CHECK: .long" that the current case should have earned.
    // Nothing else is reset here, so patterns capture the numbers of temporary registers and
    // labels instead of spelling them out.
    void restart(const Emit& emit) {
        code().clear();
        literals().clear();
        emit(code());
    }

    // Gives the item as the base type tai. Callers apply dynamic_cast to find out whether it is an
    // instruction or a marker.
    tai* last_item() { return static_cast<tai*>(code().last()); }
};

// ---------------------------------------------------------------------------------------------
// Constants

TEST_F(CgArm, ConstantsFitMovMvnOrComeFromThePool) {
    struct Case {
        int32_t value;
        const char* patterns;
    };
    // An ARM immediate is an 8-bit value rotated right by an even count. 0xFF00 fits, and
    // 0xF000000F is 0xFF rotated by 4. When the value does not fit, its complement may: ~(-256) is
    // 255 and ~0x7FFFFFFF is 0x80000000, printed as a negative number. 0x101 spans nine bits and
    // its complement does not fit either, so it needs a word in the literal list, tied to the load
    // by the captured label.
    const Case cases[] = {
        {0, "CHECK: mov r0,#0\nCHECK-NOT: .long"},
        {0xFF00, "CHECK: mov r0,#65280\nCHECK-NOT: .long"},
        {int32_t(0xF000000F), "CHECK: mov r0,#-268435441\nCHECK-NOT: .long"},
        {-256, "CHECK: mvn r0,#255\nCHECK-NOT: .long"},
        {-1, "CHECK: mvn r0,#0"},
        {0x101, "CHECK: ldr r0,[[L:\\.Lj[0-9]+]]\nCHECK: [[L]]:\nCHECK-NEXT: .long 257\n"},
        {0x7FFFFFFF, "CHECK: mvn r0,#-2147483648\nCHECK-NOT: .long"},
    };
    // The lists are restarted for each case, and EXPECT rather than ASSERT lets the remaining
    // constants run after a mismatch. The streamed value tells which constant failed.
    for (const Case& c : cases)
        EXPECT_EQ(matches([&](TAsmList& l) { cg->load_const_to_reg(l, OS_32, c.value, ireg(0)); },
                          c.patterns),
                  "")
            << c.value;
}

// Checks the links between the load and its pool entry, which the printed text cannot show: the
// load's reference names the symbol and also points at the item that defines it.
TEST_F(CgArm, PoolEntryIsALabelThenOneWord) {
    cg->load_const_to_reg(code(), OS_32, 0x12345678, ireg(0));
    auto* load = dynamic_cast<taicpu*>(last_item());
    // The cast gives null when the last item is no instruction, and ASSERT leaves the test before
    // the operand is touched. The operand type is checked next for the same reason, since ref is
    // meaningful only for top_ref.
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load->oper[1].typ, top_ref);
    const treference& ref = *load->oper[1].ref;
    // The pool pass finds the entry through the reference: label symbol, label definition.
    auto* def = dynamic_cast<tai_label*>(static_cast<tai*>(ref.literal_item));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->labsym, ref.symbol);
    EXPECT_NE(dynamic_cast<tai_const*>(static_cast<tai*>(def->next)), nullptr);
    // The word after the label is also the end of the literal list, so this one load added nothing
    // behind it.
    EXPECT_EQ(def->next, literals().last());
}

TEST_F(CgArm, ConstantOfAnUnsupportedSizeIsAnInternalError) {
    // A 64-bit constant has no single register to go to. The generator must stop with this
    // internal error number instead of loading half of the value.
    expect_internal_error([&] { cg->load_const_to_reg(code(), OS_64, 1, ireg(0)); }, 2002090902);
}

// ---------------------------------------------------------------------------------------------
// Loads and stores at the offset limits

TEST_F(CgArm, LoadsAndStoresStayWithinTheOffsetLimits) {
    struct Case {
        const char* what;
        Emit emit;
        const char* patterns;
    };
    // The lambdas in the table capture these by reference. That holds because the table is built
    // and run inside this function.
    const TRegister r0 = ireg(0), r4 = ireg(4), f0 = freg(0);
    // The limits depend on the instruction form. Word and unsigned byte transfers reach 4095 bytes
    // either way, halfword and signed byte transfers 255, and FPA transfers 1020. Each limit is
    // probed on it and one step past it, where the offset moves into a register. That register is
    // filled the cheapest way: 4096 is a single bit and fits mov, -256 is the complement of 255
    // and fits mvn, while -4096 has the complement 0xFFF, twelve bits wide, and comes from the
    // pool.
    const Case cases[] = {
        {"word +4095",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, mem(r4, 4095), r0); },
         "CHECK-NOT: ireg\nCHECK: ldr r0,[r4, #4095]"},
        {"word -4095",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, mem(r4, -4095), r0); },
         "CHECK: ldr r0,[r4, #-4095]"},
        {"word +4096",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, mem(r4, 4096), r0); },
         "CHECK: mov [[T:ireg[0-9]+]],#4096\nCHECK-NEXT: ldr r0,[r4, [[T]]]"},
        {"word -4096",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, mem(r4, -4096), r0); },
         "CHECK: ldr [[T:ireg[0-9]+]],[[L:\\.Lj[0-9]+]]\nCHECK-NEXT: ldr r0,[r4, [[T]]]\n"
         "CHECK: [[L]]:\nCHECK-NEXT: .long -4096"},
        {"store +4096",
         [&](TAsmList& l) { cg->store_reg_to_ref(l, OS_32, OS_32, r0, mem(r4, 4096)); },
         "CHECK: mov [[T:ireg[0-9]+]],#4096\nCHECK-NEXT: str r0,[r4, [[T]]]"},
        {"halfword +255",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_16, OS_32, mem(r4, 255), r0); },
         "CHECK-NOT: ireg\nCHECK: ldrh r0,[r4, #255]"},
        {"signed halfword -255",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_S16, OS_32, mem(r4, -255), r0); },
         "CHECK-NOT: ireg\nCHECK: ldrsh r0,[r4, #-255]"},
        {"halfword +256",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_16, OS_32, mem(r4, 256), r0); },
         "CHECK: mov [[T:ireg[0-9]+]],#256\nCHECK-NEXT: ldrh r0,[r4, [[T]]]"},
        {"signed halfword -256",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_S16, OS_32, mem(r4, -256), r0); },
         "CHECK: mvn [[T:ireg[0-9]+]],#255\nCHECK-NEXT: ldrsh r0,[r4, [[T]]]"},
        {"halfword store +256",
         [&](TAsmList& l) { cg->store_reg_to_ref(l, OS_32, OS_16, r0, mem(r4, 256)); },
         "CHECK: mov [[T:ireg[0-9]+]],#256\nCHECK-NEXT: strh r0,[r4, [[T]]]"},
        {"byte +256", [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_8, OS_32, mem(r4, 256), r0); },
         "CHECK-NOT: ireg\nCHECK: ldrb r0,[r4, #256]"},
        {"signed byte +256",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_S8, OS_32, mem(r4, 256), r0); },
         "CHECK: mov [[T:ireg[0-9]+]],#256\nCHECK-NEXT: ldrsb r0,[r4, [[T]]]"},
        {"FPA +1020", [&](TAsmList& l) { cg->load_fpu_ref_to_reg(l, OS_F64, mem(r4, 1020), f0); },
         "CHECK-NOT: ireg\nCHECK: ldfd f0,[r4, #1020]"},
        {"FPA -1020", [&](TAsmList& l) { cg->store_fpu_reg_to_ref(l, OS_F32, f0, mem(r4, -1020)); },
         "CHECK-NOT: ireg\nCHECK: stfs f0,[r4, #-1020]"},
        // FPA transfers take no index: the offset register is added into the base.
        {"FPA +1024", [&](TAsmList& l) { cg->load_fpu_ref_to_reg(l, OS_F64, mem(r4, 1024), f0); },
         "CHECK: mov [[T:ireg[0-9]+]],#1024\nCHECK-NEXT: add [[T]],r4,[[T]]\n"
         "CHECK-NEXT: ldfd f0,[[[T]]]"},
        {"FPA -1024", [&](TAsmList& l) { cg->store_fpu_reg_to_ref(l, OS_F64, f0, mem(r4, -1024)); },
         "CHECK: ldr [[T:ireg[0-9]+]],{{\\.Lj[0-9]+}}\nCHECK-NEXT: add [[T]],r4,[[T]]\n"
         "CHECK-NEXT: stfd f0,[[[T]]]\nCHECK: .long -1024"},
        {"FPA base and index",
         [&](TAsmList& l) { cg->load_fpu_ref_to_reg(l, OS_F80, indexed(r4, ireg(5)), f0); },
         "CHECK: add [[T:ireg[0-9]+]],r4,r5\nCHECK-NEXT: ldfe f0,[[[T]]]"},
        {"FPA base minus index",
         [&](TAsmList& l) { cg->store_fpu_reg_to_ref(l, OS_F64, f0, indexed(r4, ireg(5), 0, -1)); },
         "CHECK: sub [[T:ireg[0-9]+]],r4,r5\nCHECK-NEXT: stfd f0,[[[T]]]"},
        {"base, index and offset",
         [&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, indexed(r4, ireg(5), 8), r0); },
         "CHECK: add [[T:ireg[0-9]+]],r4,#8\nCHECK-NEXT: ldr r0,[[[T]], r5]"},
    };
    // The text in c.what names the failing row, since the emitting function itself cannot be
    // printed.
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.emit, c.patterns), "") << c.what;
}

// An ARM instruction cannot hold a full 32-bit address, so the symbol's address is placed in a
// pool word, loaded into a temporary and used from there.
TEST_F(CgArm, SymbolsAreAddressedThroughTheLiteralList) {
    TAsmSymbol* var = current_asmdata->ref_asm_symbol("gvar");
    treference ref;
    reset_reference(ref);
    ref.symbol = var;
    // The offset is folded into the pool word as gvar+8, so the store itself needs no offset and
    // no further add.
    ref.offset = 8;
    EXPECT_EQ(matches([&](TAsmList& l) { cg->store_reg_to_ref(l, OS_32, OS_32, ireg(0), ref); },
                      "CHECK: ldr [[T:ireg[0-9]+]],[[L:\\.Lj[0-9]+]]\n"
                      "CHECK-NEXT: str r0,[[[T]]]\n"
                      "CHECK: [[L]]:\nCHECK-NEXT: .long gvar+8"),
              "");
    // With a base, the symbol's address becomes an index.
    ref.base = ireg(4);
    // With r4 as base, the loaded address takes the index slot. The offset of 8 must not appear in
    // the final ldr, because the pool word already contains it.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, ref, ireg(0)); },
                      "CHECK: ldr [[T:ireg[0-9]+]],{{\\.Lj[0-9]+}}\n"
                      "CHECK-NEXT: ldr r0,[r4, [[T]]]\n"),
              "");
}

TEST_F(CgArm, FpaLoadOfAPcRelativeEntryGoesThroughItsAbsoluteAddress) {
    // A real constant's entry is addressed pc-relative; FPA transfers reach only 1020 bytes,
    // so its address is loaded and used as the base, never added to the pc.
    auto* entry = current_asmdata->new_jump_label();
    treference ref;
    reset_reference(ref);
    ref.symbol = entry;
    // A base of r15 is what marks the reference as pc-relative. Leaving it in place would add the
    // pc to an address that is already absolute, hence the closing CHECK-NOT on r15.
    ref.base = ireg(15);
    EXPECT_EQ(matches([&](TAsmList& l) { cg->load_fpu_ref_to_reg(l, OS_F64, ref, freg(0)); },
                      "CHECK: ldr [[T:ireg[0-9]+]],{{\\.Lj[0-9]+}}\n"
                      "CHECK-NEXT: ldfd f0,[[[T]]]\n"
                      "CHECK-NOT: r15"),
              "");
}

TEST_F(CgArm, AccessesGoByteByByteOnlyBelowTheirSize) {
    // The alignment is what is known of the address: one transfer when it covers the access.
    struct Case {
        // Known alignment of the address in bytes. It is copied into the reference before each
        // access.
        uint8_t alignment;
        TCgSize size;
        const char* store;
        const char* load;
    };
    // Alignment 8 on a 4-byte access shows that the test is "at least the size", not "equal to the
    // size". Alignment 2 on a 4-byte access is split into four bytes, not into two halfwords. The
    // patterns for split accesses look only at the first and last byte; the full sequences are
    // pinned in the next test.
    const Case cases[] = {
        {4, OS_32, "CHECK: str r0,[r4]\nCHECK-NOT: strb", "CHECK: ldr r0,[r4]\nCHECK-NOT: ldrb"},
        {8, OS_32, "CHECK: str r0,[r4]\nCHECK-NOT: strb", "CHECK: ldr r0,[r4]\nCHECK-NOT: ldrb"},
        {2, OS_16, "CHECK: strh r0,[r4]\nCHECK-NOT: strb", "CHECK: ldrh r0,[r4]\nCHECK-NOT: ldrb"},
        {2, OS_32, "CHECK: strb r0,[r4]\nCHECK: strb {{.*}}[r4, #3]",
         "CHECK: ldrb r0,\nCHECK: ldrb {{.*}}#3]"},
        {1, OS_16, "CHECK: strb r0,[r4]\nCHECK: strb {{.*}}[r4, #1]", "CHECK: ldrb {{.*}}#1]"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so no alignment carries over from the row before.
        treference ref = mem(ireg(4));
        ref.alignment = c.alignment;
        // Register size and memory size are the same here, so the only thing that can split the
        // store is the alignment.
        EXPECT_EQ(matches([&](TAsmList& l) { cg->store_reg_to_ref(l, c.size, c.size, ireg(0), ref); },
                          c.store),
                  "")
            << "store, alignment " << int(c.alignment) << " size " << int(c.size);
        // The load widens to 32 bits, as a register value does, while the memory size still
        // decides the instruction.
        EXPECT_EQ(matches([&](TAsmList& l) { cg->load_ref_to_reg(l, c.size, OS_32, ref, ireg(0)); },
                          c.load),
                  "")
            << "load, alignment " << int(c.alignment) << " size " << int(c.size);
    }
}

// Pins the full byte sequences. Bytes are in little-endian order, lowest byte at the lowest
// address.
TEST_F(CgArm, UnalignedValuesMoveByteByByte) {
    treference ref = mem(ireg(4));
    ref.alignment = 1;
    // For r0 = 0x11223344 the bytes stored at offsets 0 to 3 are 0x44, 0x33, 0x22 and 0x11. The
    // first shift writes to a temporary and the later ones shift that temporary again, so r0 keeps
    // its value for code that uses it afterwards. The final CHECK-NOT also catches a fifth byte
    // store, since "str" is a prefix of strb.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->store_reg_to_ref(l, OS_32, OS_32, ireg(0), ref); },
                      "CHECK: strb r0,[r4]\n"
                      "CHECK-NEXT: mov [[T:ireg[0-9]+]],r0,lsr #8\n"
                      "CHECK-NEXT: strb [[T]],[r4, #1]\n"
                      "CHECK-NEXT: mov [[T]],[[T]],lsr #8\n"
                      "CHECK-NEXT: strb [[T]],[r4, #2]\n"
                      "CHECK-NEXT: mov [[T]],[[T]],lsr #8\n"
                      "CHECK-NEXT: strb [[T]],[r4, #3]\n"
                      "CHECK-NOT: str"),
              "");
    // Two bytes need one shift. A further shift and store would overwrite the byte behind the
    // halfword.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->store_reg_to_ref(l, OS_16, OS_16, ireg(0), ref); },
                      "CHECK: strb r0,[r4]\n"
                      "CHECK-NEXT: mov [[T:ireg[0-9]+]],r0,lsr #8\n"
                      "CHECK-NEXT: strb [[T]],[r4, #1]\n"
                      "CHECK-NOT: str"),
              "");
    // The high byte of a signed halfword carries the sign.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->load_ref_to_reg(l, OS_S16, OS_32, ref, ireg(0)); },
                      "CHECK: mov [[A:ireg[0-9]+]],r4\n"
                      "CHECK-NEXT: ldrb [[T1:ireg[0-9]+]],[[[A]]]\n"
                      "CHECK-NEXT: ldrsb [[T2:ireg[0-9]+]],[[[A]], #1]\n"
                      "CHECK-NEXT: orr r0,[[T1]],[[T2]],lsl #8"),
              "");
    // Partial values alternate between r0 and two temporaries. For bytes 0x44, 0x33, 0x22, 0x11:
    // r0 = 0x44, T1 = 0x33, T2 = 0x3344, then r0 = 0x22, T1 = 0x223344, T2 = 0x11, and the last
    // orr gives r0 = 0x11223344. r0 holds partial values on the way, so the address has to sit in
    // a register of its own.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->load_ref_to_reg(l, OS_32, OS_32, ref, ireg(0)); },
                      "CHECK: ldrb r0,[[[A:ireg[0-9]+]]]\n"
                      "CHECK-NEXT: ldrb [[T1:ireg[0-9]+]],[[[A]], #1]\n"
                      "CHECK-NEXT: orr [[T2:ireg[0-9]+]],r0,[[T1]],lsl #8\n"
                      "CHECK-NEXT: ldrb r0,[[[A]], #2]\n"
                      "CHECK-NEXT: orr [[T1]],[[T2]],r0,lsl #16\n"
                      "CHECK-NEXT: ldrb [[T2]],[[[A]], #3]\n"
                      "CHECK-NEXT: orr r0,[[T1]],[[T2]],lsl #24"),
              "");
}

// Each entry point must refuse sizes and reference shapes it cannot encode. The distinct numbers
// show which check fired, so a call caught by the wrong check fails too.
TEST_F(CgArm, TransferSizeFaults) {
    // A 64-bit value does not fit the one register this call is given.
    expect_internal_error([&] { cg->load_ref_to_reg(code(), OS_64, OS_64, mem(ireg(4)), ireg(0)); },
                          200308297);
    // Here the memory side is wider than the register side, so the upper half would have no
    // source.
    expect_internal_error(
        [&] { cg->store_reg_to_ref(code(), OS_32, OS_64, ireg(0), mem(ireg(4))); }, 200308295);
    // The postfix helpers are called directly, past the size checks of load_ref_to_reg and
    // store_reg_to_ref, so their own case selection has to reject the size.
    expect_internal_error(
        [&] { cg->arm_store_with_postfix(code(), OS_F32, ireg(0), mem(ireg(4))); }, 2003082910);
    expect_internal_error([&] { cg->arm_load_with_postfix(code(), OS_64, mem(ireg(4)), ireg(0)); },
                          200308291);
    // An integer size has no FPA precision, in the load or in the store.
    expect_internal_error([&] { cg->load_fpu_ref_to_reg(code(), OS_8, mem(ireg(4)), freg(0)); },
                          200309021);
    expect_internal_error([&] { cg->store_fpu_reg_to_ref(code(), OS_32, freg(0), mem(ireg(4))); },
                          200309022);
    // A shifted index with neither base nor symbol is refused. The word load is the form tested,
    // although ARM word transfers can scale an index in hardware.
    treference shifted;
    reset_reference(shifted);
    shifted.index = ireg(5);
    shifted.shift_mode = SM_LSL;
    shifted.shift_amount = 2;
    expect_internal_error([&] { cg->load_ref_to_reg(code(), OS_32, OS_32, shifted, ireg(0)); },
                          200308294);
    // FPA transfers take no index, so the index must be added to the base first. With a shift on
    // that index the load is refused instead of dropping the shift.
    treference fpa_shifted = indexed(ireg(4), ireg(5));
    fpa_shifted.shift_mode = SM_LSL;
    fpa_shifted.shift_amount = 2;
    expect_internal_error([&] { cg->load_fpu_ref_to_reg(code(), OS_F64, fpa_shifted, freg(0)); },
                          200309121);
}

// ---------------------------------------------------------------------------------------------
// Moves and addresses

TEST_F(CgArm, RegisterMovesExtendOrCopy) {
    struct Case {
        TCgSize from, to;
        TRegister dst;
        const char* patterns;
    };
    // A change of width has to leave the upper bits right for the target type. Eight bits are
    // masked by and #255. 65535 is no ARM immediate, so sixteen bits use a pair of shifts, lsr for
    // unsigned and asr for signed. For example 0x8000 as OS_S16 becomes 0x80000000, then
    // 0xFFFF8000. Equal widths, even with different signs, are a plain copy.
    const Case cases[] = {
        {OS_32, OS_8, ireg(1), "CHECK: and r1,r0,#255"},
        {OS_8, OS_32, ireg(1), "CHECK: and r1,r0,#255"},
        {OS_32, OS_16, ireg(1), "CHECK: mov r1,r0,lsl #16\nCHECK-NEXT: mov r1,r1,lsr #16"},
        {OS_S16, OS_32, ireg(1), "CHECK: mov r1,r0,lsl #16\nCHECK-NEXT: mov r1,r1,asr #16"},
        {OS_S8, OS_S32, ireg(1), "CHECK: mov r1,r0,lsl #24\nCHECK-NEXT: mov r1,r1,asr #24"},
        {OS_32, OS_S32, ireg(1), "CHECK: mov r1,r0\nCHECK-NOT: mov"},
        {OS_8, OS_S8, ireg(1), "CHECK: mov r1,r0\nCHECK-NOT: and"},
    };
    // The source is r0 in each row and the destination r1, so a swap of the two shows in the text.
    for (const Case& c : cases)
        EXPECT_EQ(
            matches([&](TAsmList& l) { cg->move_reg_to_reg(l, c.from, c.to, ireg(0), c.dst); },
                    c.patterns),
            "")
            << int(c.from) << "->" << int(c.to);
    // Equal widths onto the same register: nothing at all.
    EXPECT_EQ(
        emitted([&](TAsmList& l) { cg->move_reg_to_reg(l, OS_32, OS_S32, ireg(0), ireg(0)); }), "");
    // One destination register cannot take 64 bits, so widening to OS_64 is an internal error.
    expect_internal_error([&] { cg->move_reg_to_reg(code(), OS_16, OS_64, ireg(0), ireg(1)); },
                          2002090901);
}

TEST_F(CgArm, AddressesOfReferences) {
    TAsmSymbol* var = current_asmdata->ref_asm_symbol("gvar");
    // Symbol only, with no base, index or offset. This is the one row whose value comes entirely
    // from a pool word.
    treference sym;
    reset_reference(sym);
    sym.symbol = var;
    struct Case {
        const char* what;
        treference ref;
        const char* patterns;
    };
    // Offsets that fit as immediates are added or subtracted according to their sign. 257 is 0x101
    // and does not fit, so it is loaded from the pool and added as a register. With base, index
    // and offset, the index is combined first and the offset is then added to the result in r0.
    // With nothing set, the address is the constant 0.
    const Case cases[] = {
        {"base + 8", mem(ireg(5), 8), "CHECK: add r0,r5,#8"},
        {"base - 8", mem(ireg(5), -8), "CHECK: sub r0,r5,#8"},
        {"base", mem(ireg(5)), "CHECK: mov r0,r5"},
        {"base + index", indexed(ireg(5), ireg(6)), "CHECK: add r0,r5,r6\nCHECK-NOT: add"},
        {"base - index + 4", indexed(ireg(5), ireg(6), 4, -1),
         "CHECK: sub r0,r5,r6\nCHECK-NEXT: add r0,r0,#4"},
        {"symbol", sym,
         "CHECK: ldr [[T:ireg[0-9]+]],[[L:\\.Lj[0-9]+]]\nCHECK-NEXT: mov r0,[[T]]\n"
         "CHECK: [[L]]:\nCHECK-NEXT: .long gvar"},
        {"base + 257", mem(ireg(5), 257),
         "CHECK: ldr [[T:ireg[0-9]+]],[[L:\\.Lj[0-9]+]]\nCHECK-NEXT: add r0,r5,[[T]]\n"
         "CHECK: [[L]]:\nCHECK-NEXT: .long 257"},
        {"absolute 0", mem(0), "CHECK: mov r0,#0"},
    };
    // The destination r0 appears in none of the references, so these rows do not cover a
    // destination that is also the base or index.
    for (const Case& c : cases)
        EXPECT_EQ(
            matches([&](TAsmList& l) { cg->load_address_to_reg(l, c.ref, ireg(0)); }, c.patterns),
            "")
            << c.what;
    // Post-indexing changes the base as part of a transfer. Taking an address performs no
    // transfer, so that mode is rejected.
    treference post = mem(ireg(5));
    post.address_mode = AM_POSTINDEXED;
    expect_internal_error([&] { cg->load_address_to_reg(code(), post, ireg(0)); }, 200309071);
    // A subtracted index needs something to be subtracted from. Without a base this is refused,
    // with a number different from the one for a scaled index.
    treference minus_index;
    reset_reference(minus_index);
    minus_index.index = ireg(6);
    minus_index.index_sign = -1;
    expect_internal_error([&] { cg->load_address_to_reg(code(), minus_index, ireg(0)); },
                          200312023);
    // A scaled index is refused too, not silently added unscaled.
    treference shifted = indexed(ireg(5), ireg(6));
    shifted.shift_mode = SM_LSL;
    shifted.shift_amount = 2;
    expect_internal_error([&] { cg->load_address_to_reg(code(), shifted, ireg(0)); }, 200312021);
}

// The size argument selects the suffix, d for OS_F64 and s for OS_F32. The call takes source then
// destination, while the instruction prints the destination first.
TEST_F(CgArm, FpaMovesCarryThePrecision) {
    EXPECT_EQ(matches([&](TAsmList& l) { cg->move_fpu_reg_to_reg(l, OS_F64, freg(0), freg(1)); },
                      "CHECK: mvfd f1,f0"),
              "");
    EXPECT_EQ(matches([&](TAsmList& l) { cg->move_fpu_reg_to_reg(l, OS_F32, freg(2), freg(1)); },
                      "CHECK: mvfs f1,f2"),
              "");
}

// Uses no fixture, so it has to start the diagnostics itself before expecting internal errors and
// stop them at the end.
TEST(CgArmFloatPostfix, PrecisionOfFloatTypes) {
    unittest::start_diagnostics();
    // s64comp is a float definition without an FPA precision here, and the ordinal below is no
    // float definition at all. The two give different error numbers, so both checks are covered.
    tfloatdef single(s32real), dbl(s64real), ext(s80real), comp(s64comp);
    torddef ord(s32bit, 0, 1);
    EXPECT_EQ(float_precision_postfix(&single), PF_S);
    EXPECT_EQ(float_precision_postfix(&dbl), PF_D);
    EXPECT_EQ(float_precision_postfix(&ext), PF_E);
    expect_internal_error([&] { float_precision_postfix(&comp); }, 200401272);
    expect_internal_error([&] { float_precision_postfix(&ord); }, 200401271);
    unittest::stop_diagnostics();
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

TEST_F(CgArm, ConstantOperations) {
    struct Case {
        topcg op;
        int32_t value;
        const char* patterns;
    };
    // An add or subtract whose constant does not fit uses the opposite instruction when the
    // negated constant fits: -4 is 0xFFFFFFFC, so "add -4" becomes "sub #4". 0x3FC is 0xFF shifted
    // by 2 and fits directly, while 0xFFFF0000 fits in neither form and is loaded. Multiplications
    // by a power of two become a shift, by 9 = 8 + 1 an add with a shifted operand, and by -1 a
    // reverse subtract. 10 has no such form and needs a real mul.
    const Case cases[] = {
        {OP_ADD, -4, "CHECK: sub r2,r1,#4"},
        {OP_SUB, 255, "CHECK: sub r2,r1,#255"},
        {OP_SUB, -255, "CHECK: add r2,r1,#255"},
        {OP_ADD, int_min, "CHECK: add r2,r1,#-2147483648"},
        {OP_AND, 0xFF, "CHECK: and r2,r1,#255"},
        {OP_OR, 0x3FC, "CHECK: orr r2,r1,#1020"},
        {OP_XOR, 1, "CHECK: eor r2,r1,#1"},
        {OP_AND, int32_t(0xFFFF0000),
         "CHECK: ldr [[T:ireg[0-9]+]],{{\\.Lj[0-9]+}}\nCHECK-NEXT: and r2,r1,[[T]]"},
        {OP_SHL, 0, "CHECK: mov r2,r1\nCHECK-NOT: lsl"},
        {OP_SHL, 3, "CHECK: mov r2,r1,lsl #3"},
        {OP_SHR, 31, "CHECK: mov r2,r1,lsr #31"},
        {OP_SAR, 7, "CHECK: mov r2,r1,asr #7"},
        // A shift by the register width: 0 (or the sign), never "lsl #32".
        {OP_SHL, 32, "CHECK: mov r2,#0\nCHECK-NOT: #32"},
        {OP_SHR, 32, "CHECK: mov r2,#0\nCHECK-NOT: #32"},
        {OP_SAR, 32, "CHECK: mov r2,r1,asr #31\nCHECK-NOT: #32"},
        {OP_MUL, 8, "CHECK: mov r2,r1,lsl #3\nCHECK-NOT: mul"},
        {OP_IMUL, 9, "CHECK: add r2,r1,r1,lsl #3\nCHECK-NOT: mul"},
        {OP_MUL, 1, "CHECK: mov r2,r1\nCHECK-NOT: mul"},
        {OP_MUL, 0, "CHECK: mov r2,#0\nCHECK-NOT: mul"},
        {OP_IMUL, -1, "CHECK: rsb r2,r1,#0\nCHECK-NOT: mul"},
        {OP_MUL, 10, "CHECK: mov [[T:ireg[0-9]+]],#10\nCHECK-NEXT: mul r2,r1,[[T]]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(
                      [&](TAsmList& l) {
                          // Source r1 and destination r2 differ, so the patterns also show which
                          // operand is which.
                          cg->op_const_reg_reg(l, c.op, OS_32, c.value, ireg(1), ireg(2));
                      },
                      c.patterns),
                  "")
            << int(c.op) << " " << c.value;
    // The two-operand form uses its register as both source and destination.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->op_const_reg(l, OP_ADD, OS_32, 1, ireg(3)); },
                      "CHECK: add r3,r3,#1"),
              "");
}

TEST_F(CgArm, ConstantOperationFaults) {
    // Each shift has its own error number, so the pairs also prove that the count is checked in
    // the branch of the right operation. 33 is the first count past the register width; 32 is
    // still accepted, as the previous test shows.
    const std::pair<topcg, int32_t> faults[] = {
        {OP_SHL, 200308294}, {OP_SHR, 200308292}, {OP_SAR, 200308295}};
    // A negative count that is a shifter immediate is no valid count either.
    for (const auto& [op, nr] : faults)
        for (int32_t count : {33, int32_t(0xFF000000)})
            expect_internal_error(
                [&] { cg->op_const_reg_reg(code(), op, OS_32, count, ireg(1), ireg(2)); }, nr);
    // Neither the constant form nor the three-register form can do these four. Negation and
    // complement are unary and go through op_reg_reg, which the next test covers.
    for (topcg op : {OP_DIV, OP_IDIV, OP_NEG, OP_NOT}) {
        expect_internal_error([&] { cg->op_const_reg_reg(code(), op, OS_32, 4, ireg(1), ireg(2)); },
                              200308281);
        expect_internal_error(
            [&] { cg->op_reg_reg_reg(code(), op, OS_32, ireg(0), ireg(1), ireg(2)); }, 200308281);
    }
}

TEST_F(CgArm, RegisterOperations) {
    struct Case {
        const char* what;
        Emit emit;
        const char* patterns;
    };
    const TRegister r0 = ireg(0), r1 = ireg(1), r2 = ireg(2);
    // The order of sources matters: in the three-register form the first source is the subtrahend
    // or the shift count, so (r0, r1, r2) with OP_SUB gives r2 = r1 - r0. After a narrow
    // complement the upper bits must be cleared again: for 0x0F, mvn gives 0xFFFFFFF0 and and #255
    // leaves 0xF0. For 16 bits the mask 65535 is no immediate and comes from the pool. A square
    // into its own operand needs a copy, because no order of operands would keep the destination
    // out of the first place.
    const Case cases[] = {
        {"neg", [&](TAsmList& l) { cg->op_reg_reg(l, OP_NEG, OS_32, r1, r2); },
         "CHECK: rsb r2,r1,#0"},
        {"not 32", [&](TAsmList& l) { cg->op_reg_reg(l, OP_NOT, OS_32, r1, r2); },
         "CHECK: mvn r2,r1\nCHECK-NOT: and"},
        {"not 8", [&](TAsmList& l) { cg->op_reg_reg(l, OP_NOT, OS_8, r1, r2); },
         "CHECK: mvn r2,r1\nCHECK-NEXT: and r2,r2,#255"},
        {"not 16", [&](TAsmList& l) { cg->op_reg_reg(l, OP_NOT, OS_16, r1, r2); },
         "CHECK: mvn r2,r1\nCHECK-NEXT: ldr [[T:ireg[0-9]+]],{{\\.Lj[0-9]+}}\n"
         "CHECK-NEXT: and r2,r2,[[T]]\nCHECK: .long 65535"},
        {"sub two-operand", [&](TAsmList& l) { cg->op_reg_reg(l, OP_SUB, OS_32, r1, r2); },
         "CHECK: sub r2,r2,r1"},
        {"sub", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_SUB, OS_32, r0, r1, r2); },
         "CHECK: sub r2,r1,r0"},
        {"xor", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_XOR, OS_32, r0, r1, r2); },
         "CHECK: eor r2,r1,r0"},
        {"shl", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_SHL, OS_32, r0, r1, r2); },
         "CHECK: mov r2,r1,lsl r0"},
        {"sar", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_SAR, OS_32, r0, r1, r2); },
         "CHECK: mov r2,r1,asr r0"},
        // The destination is never the first multiplicand.
        {"mul into src2", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_MUL, OS_32, r0, r2, r2); },
         "CHECK: mul r2,r0,r2"},
        {"mul into src1", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_MUL, OS_32, r2, r1, r2); },
         "CHECK: mul r2,r1,r2"},
        {"mul square", [&](TAsmList& l) { cg->op_reg_reg_reg(l, OP_IMUL, OS_32, r2, r2, r2); },
         "CHECK: mov [[T:ireg[0-9]+]],r2\nCHECK-NEXT: mul r2,[[T]],r2"},
    };
    // The destination r2 doubles as a source in some rows, so a table row stands for one register
    // overlap as well as one operation.
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.emit, c.patterns), "") << c.what;
}

// ---------------------------------------------------------------------------------------------
// Flag-setting operations and their overflow locations

TEST_F(CgArm, FlagSettingOperationsNameTheOverflowFlag) {
    struct Case {
        topcg op;
        TCgSize size;
        int32_t value;
        const char* line;
        // Where the operation reported its overflow: LOC_FLAGS for the unsigned add and subtract
        // rows, LOC_VOID for the signed ones and for the and.
        TCGLoc loc;
        // Looked at only when loc is LOC_FLAGS. The zeros in the LOC_VOID rows are fillers.
        TResFlags flags;
    };
    // An unsigned add overflows with a carry out, a subtract with a borrow (carry clear). A
    // constant whose negation is encodable swaps add and subtract; for a nonzero constant the
    // swapped instruction sets the carry exactly when the asked operation carries (x + (-b)
    // carries iff x >= b iff x - b does not borrow), so the flag follows the asked operation.
    const Case cases[] = {
        {OP_ADD, OS_32, 4, "CHECK: adds r2,r1,#4", LOC_FLAGS, F_CS},
        {OP_SUB, OS_32, 4, "CHECK: subs r2,r1,#4", LOC_FLAGS, F_CC},
        {OP_ADD, OS_8, 4, "CHECK: adds r2,r1,#4", LOC_FLAGS, F_CS},
        {OP_ADD, OS_32, -4, "CHECK: subs r2,r1,#4", LOC_FLAGS, F_CS},
        {OP_SUB, OS_32, -4, "CHECK: adds r2,r1,#4", LOC_FLAGS, F_CC},
        // 0 and the most negative value are their own negation: never swapped.
        {OP_ADD, OS_32, 0, "CHECK: adds r2,r1,#0", LOC_FLAGS, F_CS},
        {OP_SUB, OS_32, 0, "CHECK: subs r2,r1,#0", LOC_FLAGS, F_CC},
        {OP_ADD, OS_S32, int_min, "CHECK: adds r2,r1,#-2147483648", LOC_VOID, 0},
        {OP_SUB, OS_S32, int_min, "CHECK: subs r2,r1,#-2147483648", LOC_VOID, 0},
        // Signed: the caller tests the overflow flag.
        {OP_ADD, OS_S32, 4, "CHECK: adds r2,r1,#4", LOC_VOID, 0},
        {OP_AND, OS_32, 255, "CHECK: ands r2,r1,#255", LOC_VOID, 0},
    };
    for (const Case& c : cases) {
        tlocation ov;
        // Starts from LOC_INVALID, which no row expects, so a call that leaves the location
        // untouched fails the comparison below.
        reset_location(ov, LOC_INVALID, OS_NO);
        EXPECT_EQ(matches(
                      [&](TAsmList& l) {
                          // The true argument asks for the flag-setting form, which is why the
                          // patterns expect adds, subs and ands.
                          cg->op_const_reg_reg_checked(l, c.op, c.size, c.value, ireg(1), ireg(2),
                                                       true, ov);
                      },
                      c.line),
                  "")
            << c.line;
        // The swapped rows matter most here: "add -4" prints as subs, yet the reported flag must
        // be that of an addition, F_CS.
        EXPECT_EQ(ov.loc, c.loc) << c.line;
        if (c.loc == LOC_FLAGS) {
            EXPECT_EQ(ov.flags, c.flags) << c.line;
        }
    }
}

// set_flags_next gives the unchecked entry points the same effect as the flag argument of the
// checked ones.
TEST_F(CgArm, SetFlagsNextActsAsAFlagRequest) {
    // Set once, it must affect the two operations that follow: the operations do not clear it, so
    // whoever sets it has to reset it.
    cg->set_flags_next = true;
    EXPECT_EQ(matches([&](TAsmList& l) { cg->op_reg_reg(l, OP_SUB, OS_32, ireg(1), ireg(2)); },
                      "CHECK: subs r2,r2,r1"),
              "");
    EXPECT_EQ(matches([&](TAsmList& l) { cg->op_const_reg(l, OP_OR, OS_32, 1, ireg(2)); },
                      "CHECK: orrs r2,r2,#1"),
              "");
    // Once cleared, the same or is printed as orr without the s.
    cg->set_flags_next = false;
    EXPECT_EQ(matches([&](TAsmList& l) { cg->op_const_reg(l, OP_OR, OS_32, 1, ireg(2)); },
                      "CHECK: orr r2,r2,#1"),
              "");
}

TEST_F(CgArm, CheckedMultiplicationComparesTheHighWord) {
    struct Case {
        const char* what;
        Emit emit;
        const char* patterns;
    };
    // Shared by the rows: their lambdas hold a reference to it, and the loop resets it before each
    // run.
    tlocation ov;
    const TRegister r0 = ireg(0), r1 = ireg(1), r2 = ireg(2);
    // The 64-bit product is split into r2 and a high word H. It fits in 32 signed bits exactly
    // when H equals the sign of r2 spread over a word. For 0x10000 * 0x8000 the low word is
    // 0x80000000, whose sign spread is -1, while H is 0, so they differ and the product has
    // overflowed. Unsigned, H just has to be 0. When the destination is the second source, the
    // operands change places to keep it out of the first multiplicand.
    const Case cases[] = {
        {"signed",
         [&](TAsmList& l) { cg->op_reg_reg_reg_checked(l, OP_IMUL, OS_S32, r0, r1, r2, true, ov); },
         "CHECK: smull r2,[[H:ireg[0-9]+]],r1,r0\nCHECK-NEXT: cmp [[H]],r2,asr #31"},
        {"unsigned",
         [&](TAsmList& l) { cg->op_reg_reg_reg_checked(l, OP_MUL, OS_32, r0, r1, r2, true, ov); },
         "CHECK: umull r2,[[H:ireg[0-9]+]],r1,r0\nCHECK-NEXT: cmp [[H]],#0"},
        {"into src2",
         [&](TAsmList& l) { cg->op_reg_reg_reg_checked(l, OP_IMUL, OS_S32, r0, r2, r2, true, ov); },
         "CHECK: smull r2,[[H:ireg[0-9]+]],r0,r2"},
        {"square",
         [&](TAsmList& l) { cg->op_reg_reg_reg_checked(l, OP_IMUL, OS_S32, r2, r2, r2, true, ov); },
         "CHECK: mov [[T:ireg[0-9]+]],r2\nCHECK-NEXT: smull r2,[[H:ireg[0-9]+]],[[T]],r2\n"
         "CHECK-NEXT: cmp [[H]],r2,asr #31"},
        // By a constant that has a shortcut: a checked multiplication still sets the flags its
        // overflow test reads.
        {"by 1",
         [&](TAsmList& l) {
             cg->op_const_reg_reg_checked(l, OP_IMUL, OS_S32, 1, r1, r2, true, ov);
         },
         "CHECK: mov [[T:ireg[0-9]+]],#1\nCHECK-NEXT: smull r2,[[H:ireg[0-9]+]],r1,[[T]]\n"
         "CHECK-NEXT: cmp [[H]],r2,asr #31"},
        {"by 0",
         [&](TAsmList& l) { cg->op_const_reg_reg_checked(l, OP_MUL, OS_32, 0, r1, r2, true, ov); },
         "CHECK: mov [[T:ireg[0-9]+]],#0\nCHECK-NEXT: umull r2,[[H:ireg[0-9]+]],r1,[[T]]\n"
         "CHECK-NEXT: cmp [[H]],#0"},
        {"by -1",
         [&](TAsmList& l) {
             cg->op_const_reg_reg_checked(l, OP_IMUL, OS_S32, -1, r1, r2, true, ov);
         },
         "CHECK: mvn [[T:ireg[0-9]+]],#0\nCHECK-NEXT: smull r2,[[H:ireg[0-9]+]],r1,[[T]]\n"
         "CHECK-NOT: rsb"},
        {"by 8",
         [&](TAsmList& l) {
             cg->op_const_reg_reg_checked(l, OP_IMUL, OS_S32, 8, r1, r2, true, ov);
         },
         "CHECK: smull\nCHECK-NOT: lsl"},
    };
    for (const Case& c : cases) {
        // Without this reset a row that reported nothing would pass on the location left by the
        // row before.
        reset_location(ov, LOC_INVALID, OS_NO);
        EXPECT_EQ(matches(c.emit, c.patterns), "") << c.what;
        EXPECT_EQ(ov.loc, LOC_FLAGS) << c.what;
        // Signed and unsigned rows share one condition, because each ends in a compare whose "not
        // equal" means overflow.
        EXPECT_EQ(ov.flags, F_NE) << c.what;
    }
}

// The high word's register is taken before the copy of a squared operand.
TEST_F(CgArm, CheckedSquareNumbersItsRegistersInOrder) {
    tlocation ov;
    // Appends straight to the list of a fresh fixture instead of going through matches, so the
    // imaginary registers start at a known number and can be written out literally.
    cg->op_reg_reg_reg_checked(code(), OP_IMUL, OS_S32, ireg(2), ireg(2), ireg(2), true, ov);
    // The copy is printed first but carries the higher number: ireg16 was already taken for the
    // high word when ireg17 was taken for the copy. Swapping the two requests would change the
    // numbering.
    EXPECT_EQ(check("CHECK: mov ireg17,r2\nCHECK-NEXT: smull r2,ireg16,ireg17,r2"), "");
}

// ---------------------------------------------------------------------------------------------
// Overflow checks

TEST_F(CgArm, OverflowChecks) {
    // The type handed to the check selects the condition: carry for the unsigned and pointer
    // types, the signed overflow flag for s32.
    torddef u32(u32bit, 0, 0xFFFFFFFF), s32(s32bit, INT32_MIN, INT32_MAX);
    tpointerdef ptr(&u32);
    tlocation value;
    reset_location(value, LOC_REGISTER, OS_32);
    // A location of the kind a checked operation hands back. Here it says that carry set means
    // overflow.
    tlocation flags;
    reset_location(flags, LOC_FLAGS, OS_NO);
    flags.flags = F_CS;

    // With the switch off, not even a label may be emitted.
    current_settings.local_switches.exclude(cs_check_overflow);
    EXPECT_EQ(emitted([&](TAsmList& l) { cg->overflow_check(l, value, &s32); }), "");

    current_settings.local_switches.include(cs_check_overflow);
    struct Case {
        const char* what;
        Emit emit;
        const char* patterns;
    };
    // Common end of the patterns: the call to the overflow routine, then the label that the branch
    // in the head jumps to. L is captured in the head and only compared here, so this text cannot
    // stand alone.
    const char* tail = "CHECK-NEXT: bl ZVK_OVERFLOW\nCHECK-NEXT: [[L]]:";
    auto with_tail = [&](const std::string& head) { return head + "\n" + tail; };
    // ARM's carry is the inverse of a borrow. A subtraction that did not borrow has the carry set,
    // so the branch round the call is bcs, where the addition uses bcc.
    const std::string after_sub =
        with_tail("CHECK: sub r2,r1,r0\nCHECK-NEXT: bcs [[L:\\.Lj[0-9]+]]");
    const std::string after_add =
        with_tail("CHECK: add r2,r1,r0\nCHECK-NEXT: bcc [[L:\\.Lj[0-9]+]]");
    const std::string signed_add =
        with_tail("CHECK: add r2,r1,r0\nCHECK-NEXT: bvc [[L:\\.Lj[0-9]+]]");
    // The branch carries the opposite condition of the location, bcc for F_CS, because it skips
    // the call when there was no overflow.
    const std::string on_flags = with_tail("CHECK: bcc [[L:\\.Lj[0-9]+]]");
    const std::string swapped =
        with_tail("CHECK: subs r2,r1,#4\nCHECK-NEXT: bcc [[L:\\.Lj[0-9]+]]");
    // An operation on r0 and r1 into r2, then the check for a value of type `def`.
    auto after = [&](topcg op, tdef* def) -> Emit {
        // op and def are copied, since they are parameters of `after` and gone once it returns;
        // value outlives the function object and is held by reference. The two unsigned rows hand
        // the check the same value and type, so only the operation just emitted can tell it
        // whether to branch on bcs or bcc.
        return [this, op, def, &value](TAsmList& l) {
            cg->op_reg_reg_reg(l, op, OS_32, ireg(0), ireg(1), ireg(2));
            cg->overflow_check(l, value, def);
        };
    };
    // The rows keep bare pointers into the strings above, so those strings have to be named
    // variables that live as long as the table.
    const Case cases[] = {
        {"unsigned after sub", after(OP_SUB, &u32), after_sub.c_str()},
        {"unsigned after add", after(OP_ADD, &u32), after_add.c_str()},
        {"pointer after add", after(OP_ADD, &ptr), after_add.c_str()},
        {"signed", after(OP_ADD, &s32), signed_add.c_str()},
        {"flags", [&](TAsmList& l) { cg->overflow_check_with_location(l, value, &u32, flags); },
         on_flags.c_str()},
        // Adding -4 unsigned is a subtraction that overflows when it does not borrow.
        {"swapped constant",
         [&](TAsmList& l) {
             // The location filled in by the operation is handed straight to the check. It says
             // F_CS although the instruction printed is subs, and the check must follow the
             // location, not the instruction.
             tlocation ov;
             cg->op_const_reg_reg_checked(l, OP_ADD, OS_32, -4, ireg(1), ireg(2), true, ov);
             cg->overflow_check_with_location(l, value, &u32, ov);
         },
         swapped.c_str()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.emit, c.patterns), "") << c.what;
    // A routine that may call the overflow routine is no longer a leaf, so emitting the check has
    // to record a call.
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));

    // An overflow result is accepted as flags, not as a value in a register.
    tlocation odd;
    reset_location(odd, LOC_REGISTER, OS_32);
    expect_internal_error([&] { cg->overflow_check_with_location(code(), value, &u32, odd); },
                          200409281);
}

// ---------------------------------------------------------------------------------------------
// Compares, jumps and flags

TEST_F(CgArm, CompareWithConstants) {
    struct Case {
        int32_t value;
        const char* patterns;
    };
    // 255 is compared directly. For -255, cmn adds 255, which sets the flags like a subtraction of
    // -255. Where neither form is used the constant goes into a temporary, by mvn or from the
    // pool, and a register compare follows. The branch has to come right after the compare, as
    // CHECK-NEXT demands.
    const Case cases[] = {
        {255, "CHECK: cmp r0,#255\nCHECK-NEXT: beq"},
        {-255, "CHECK: cmn r0,#255\nCHECK-NEXT: beq"},
        {-1, "CHECK: mvn [[T:ireg[0-9]+]],#0\nCHECK-NEXT: cmp r0,[[T]]\nCHECK-NEXT: beq"},
        // Its complement is encodable.
        {0x7FFFFFFF, "CHECK: mvn [[T:ireg[0-9]+]],#-2147483648\nCHECK-NEXT: cmp r0,[[T]]\n"
                     "CHECK-NEXT: beq"},
        {0x101, "CHECK: ldr [[T:ireg[0-9]+]],{{\\.Lj[0-9]+}}\nCHECK-NEXT: cmp r0,[[T]]"},
    };
    // Never placed in the code. The patterns only need a branch that names a label.
    TAsmLabel* target = new_label();
    for (const Case& c : cases)
        EXPECT_EQ(matches(
                      [&](TAsmList& l) {
                          cg->compare_const_reg_and_jump(l, OS_32, OC_EQ, c.value, ireg(0), target);
                      },
                      c.patterns),
                  "")
            << c.value;
}

TEST_F(CgArm, ComparisonsBranchOnTheirCondition) {
    // The first six are equality and signed conditions, the last four unsigned: below is carry
    // clear, and above or equal is carry set.
    const std::pair<TOpCmp, const char*> cases[] = {
        {OC_EQ, "beq"},  {OC_NE, "bne"}, {OC_GT, "bgt"}, {OC_LT, "blt"}, {OC_GTE, "bge"},
        {OC_LTE, "ble"}, {OC_BE, "bls"}, {OC_B, "bcc"},  {OC_AE, "bcs"}, {OC_A, "bhi"},
    };
    TAsmLabel* target = new_label();
    for (const auto& [cmp, branch] : cases) {
        EXPECT_EQ(matches(
                      [&](TAsmList& l) {
                          // The second register is the left operand: the compare is "cmp r1,r0",
                          // so OC_GT with (r0, r1) jumps when r1 > r0. Reversing the operands
                          // would leave eq and ne right and break the ordered conditions.
                          cg->compare_reg_reg_and_jump(l, OS_32, cmp, ireg(0), ireg(1), target);
                      },
                      std::string("CHECK: cmp r1,r0\nCHECK-NEXT: ") + branch + " .Lj"),
                  "")
            << branch;
        // The branch must be the last item. Its is_jmp mark does not appear in the printed text,
        // so it is read from the instruction itself.
        auto* b = dynamic_cast<taicpu*>(last_item());
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->is_jmp);
    }
}

// Covers jumps to a local label, to a named symbol and on a flag, then the conversion of a flag
// into 0 or 1.
TEST_F(CgArm, JumpsAndFlagResults) {
    TAsmLabel* target = new_label();
    EXPECT_EQ(matches([&](TAsmList& l) { cg->jump_to_label(l, target); }, "CHECK: b .Lj"), "");
    EXPECT_TRUE(dynamic_cast<taicpu*>(last_item())->is_jmp);
    EXPECT_EQ(
        matches([&](TAsmList& l) { cg->jump_to_symbol(l, "elsewhere"); }, "CHECK: b elsewhere"),
        "");
    EXPECT_TRUE(dynamic_cast<taicpu*>(last_item())->is_jmp);
    EXPECT_EQ(matches([&](TAsmList& l) { cg->jump_on_flags(l, F_HI, target); }, "CHECK: bhi .Lj"),
              "");
    // Two moves with opposite conditions, of which exactly one takes effect. Neither has the s
    // suffix, so the first leaves the flags as they were for the second.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->flags_to_reg(l, OS_32, F_GE, ireg(0)); },
                      "CHECK: movge r0,#1\nCHECK-NEXT: movlt r0,#0"),
              "");
    // The inverse of F_CC is carry set. A byte-sized result uses the same two moves, since 0 and 1
    // need no masking.
    EXPECT_EQ(matches([&](TAsmList& l) { cg->flags_to_reg(l, OS_8, F_CC, ireg(3)); },
                      "CHECK: movcc r3,#1\nCHECK-NEXT: movcs r3,#0"),
              "");
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST_F(CgArm, CallsMarkTheRoutineAsCalling) {
    struct Case {
        const char* what;
        Emit emit;
        const char* patterns;
        // Whether the call goes through r12 and must therefore announce its use to the register
        // allocator.
        bool uses_r12;
    };
    // Reading r15 gives the address of the current instruction plus 8. "mov r14,r15" at address A
    // thus stores A + 8, just behind the jump at A + 4. That return address is right only if the
    // two moves are neighbours, which CHECK-NEXT enforces. A target in memory or in an imaginary
    // register is fetched into r12 before the pair, so nothing needs to come between them.
    const Case cases[] = {
        {"by name", [&](TAsmList& l) { cg->call_by_name(l, "ext_routine"); },
         "CHECK: bl ext_routine", false},
        {"via register", [&](TAsmList& l) { cg->call_via_register(l, ireg(4)); },
         "CHECK: mov r14,r15\nCHECK-NEXT: mov r15,r4", false},
        // An imaginary target could be spilled and reloaded between the two moves.
        {"via imaginary register", [&](TAsmList& l) { cg->call_via_register(l, new_reg()); },
         "CHECK: mov r12,ireg{{[0-9]+}}\nCHECK-NEXT: mov r14,r15\nCHECK-NEXT: mov r15,r12", true},
        {"via memory", [&](TAsmList& l) { cg->call_via_reference(l, mem(ireg(4), 8)); },
         "CHECK: ldr r12,[r4, #8]\nCHECK-NEXT: mov r14,r15\nCHECK-NEXT: mov r15,r12", true},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so each kind of call has to set pi_do_call itself and cannot
        // profit from the row before.
        procinfo->flags = tprocinfoflags{};
        EXPECT_EQ(matches(c.emit, c.patterns), "") << c.what;
        EXPECT_TRUE(procinfo->flags.contains(pi_do_call)) << c.what;
        // Calls through memory and through an imaginary register bracket r12 with its markers.
        std::vector<std::pair<TRegAllocType, TRegister>> markers;
        // Collects the allocation markers from the code list in order. They are found by walking
        // the items and then compared as pairs of kind and register.
        for (auto* p = code().first(); p != nullptr; p = p->next)
            if (auto* m = dynamic_cast<tai_regalloc*>(static_cast<tai*>(p)))
                markers.emplace_back(m->ratype, m->reg);
        if (c.uses_r12) {
            // An ASSERT, because the next lines index the vector.
            ASSERT_EQ(markers.size(), 2u);
            EXPECT_EQ(markers[0], std::make_pair(ra_alloc, ireg(12)));
            EXPECT_EQ(markers[1], std::make_pair(ra_dealloc, ireg(12)));
            // The release marker must be the last item, behind the jump. If it came earlier, r12
            // would count as free while it still holds the target.
            EXPECT_NE(dynamic_cast<tai_regalloc*>(last_item()), nullptr);
        } else {
            EXPECT_TRUE(markers.empty()) << c.what;
        }
    }
    // A bl comes back, so it must not be marked as a jump. The instruction never enters a list, so
    // the test deletes it itself.
    auto* bl = taicpu::create_op_sym(A_BL, current_asmdata->ref_asm_symbol("x"));
    EXPECT_FALSE(bl->is_jmp);
    delete bl;
}

// ---------------------------------------------------------------------------------------------
// Parameter passing

TEST_F(CgArm, ParametersInRegistersAndStackSlots) {
    // The passing routine takes the parameter description as an argument, so a row can build its
    // own and hand it in when it runs.
    struct Case {
        const char* what;
        std::function<void(TAsmList&, const TCGPara&)> emit;
        TCGPara para;
        const char* patterns;
    };
    const treference src = mem(ireg(4));
    // The pieces decide the code. Register pieces are loaded directly. A value for a stack slot
    // goes through a temporary, because ARM can store only from a register. A double bound for a
    // stack slot is copied as two words with integer loads, not through an FPA register, and a
    // 12-byte record becomes three loads and three stores. In the split row the second piece reads
    // from r4 + 4, the part that r3 did not take.
    const Case cases[] = {
        {"constant in r0",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_const_as_param(l, OS_32, 7, p); },
         make_para(4, {{LOC_REGISTER, OS_32, ireg(0)}}), "CHECK: mov r0,#7"},
        // The fifth parameter and later ones go to the outgoing area.
        {"constant in a stack slot",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_const_as_param(l, OS_32, 5, p); },
         make_para(4, {{LOC_REFERENCE, OS_32, 0, 4}}),
         "CHECK: mov [[T:ireg[0-9]+]],#5\nCHECK-NEXT: str [[T]],[r13, #4]"},
        {"address in r1",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_address_as_param(l, mem(ireg(5), 8), p); },
         make_para(4, {{LOC_REGISTER, OS_32, ireg(1)}}), "CHECK: add r1,r5,#8"},
        {"address in a stack slot",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_address_as_param(l, mem(ireg(5), 8), p); },
         make_para(4, {{LOC_REFERENCE, OS_32, 0, 8}}),
         "CHECK: add [[T:ireg[0-9]+]],r5,#8\nCHECK-NEXT: str [[T]],[r13, #8]"},
        {"8 bytes in two registers",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_ref_as_param(l, OS_64, src, p); },
         make_para(8, {{LOC_REGISTER, OS_32, ireg(0)}, {LOC_REGISTER, OS_32, ireg(1)}}),
         "CHECK: ldr r0,[r4]\nCHECK-NEXT: ldr r1,[r4, #4]"},
        {"split between r3 and the stack",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_ref_as_param(l, OS_64, src, p); },
         make_para(8, {{LOC_REGISTER, OS_32, ireg(3)}, {LOC_REFERENCE, OS_32, 0, 0}}),
         "CHECK: ldr r3,[r4]\nCHECK: add [[S:ireg[0-9]+]],r4,#4\nCHECK: str {{.*}}"},
        {"double in f0",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_fpu_ref_as_param(l, OS_F64, src, p); },
         make_para(8, {{LOC_FPUREGISTER, OS_F64, freg(0)}}), "CHECK: ldfd f0,[r4]"},
        {"single in f1 by reference",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_ref_as_param(l, OS_F32, src, p); },
         make_para(4, {{LOC_FPUREGISTER, OS_F32, freg(1)}}), "CHECK: ldfs f1,[r4]"},
        // Under FPU emulation a single travels in an integer register.
        {"single in r0",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_fpu_ref_as_param(l, OS_F32, src, p); },
         make_para(4, {{LOC_REGISTER, OS_F32, ireg(0)}}), "CHECK: ldr r0,[r4]"},
        {"double in r0 and r1",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_fpu_ref_as_param(l, OS_F64, src, p); },
         make_para(8, {{LOC_REGISTER, OS_32, ireg(0)}, {LOC_REGISTER, OS_32, ireg(1)}}),
         "CHECK: ldr r0,[r4]\nCHECK-NEXT: ldr r1,[r4, #4]\nCHECK-NOT: ldr"},
        // A 64-bit register piece hands the whole parameter to the pair code, high half first.
        {"64-bit pair",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_fpu_ref_as_param(l, OS_F64, src, p); },
         make_para(8, {{LOC_REGISTER, OS_64, ireg(0)}, {LOC_REGISTER, OS_32, ireg(1)}}, OS_64),
         "CHECK: ldr r1,[r4, #4]\nCHECK-NEXT: ldr r0,[r4]\nCHECK-NOT: ldr"},
        {"double in a stack slot",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_fpu_ref_as_param(l, OS_F64, src, p); },
         make_para(8, {{LOC_REFERENCE, OS_F64, 0, 8}}),
         "CHECK-COUNT-2: ldr\nCHECK-NOT: ldf\nCHECK: add [[D:ireg[0-9]+]],r13,#8\n"
         "CHECK-NEXT: str {{.*}}[[[D]]]\nCHECK-NEXT: str {{.*}}[[[D]], #4]"},
        {"record of 12 bytes in memory",
         [&](TAsmList& l, const TCGPara& p) { cg->pass_ref_as_param(l, OS_NO, src, p); },
         make_para(12, {{LOC_REFERENCE, OS_NO, 0, 0}}), "CHECK-COUNT-3: ldr\nCHECK-COUNT-3: str"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches([&](TAsmList& l) { c.emit(l, c.para); }, c.patterns), "") << c.what;
}

// Faults for destinations that do not suit the value, with a number for each routine and reason.
TEST_F(CgArm, ParameterFaults) {
    const treference src = mem(ireg(4));
    // An FPA register cannot take a constant or an address.
    const TCGPara fpu = make_para(8, {{LOC_FPUREGISTER, OS_F64, freg(0)}});
    // Two pieces make a constant ambiguous: pass_const_as_param accepts a single location only.
    const TCGPara two =
        make_para(8, {{LOC_REGISTER, OS_32, ireg(0)}, {LOC_REGISTER, OS_32, ireg(1)}});
    // A memory piece followed by another piece is refused for a source of unspecified size.
    const TCGPara rest_then_more =
        make_para(12, {{LOC_REFERENCE, OS_NO, 0, 0}, {LOC_REGISTER, OS_32, ireg(0)}});
    // Unlike the single of the previous test, an 80-bit value bound for an FPA register is not
    // supported by pass_ref_as_param.
    const TCGPara extended_in_fpu = make_para(10, {{LOC_FPUREGISTER, OS_F80, freg(0)}});
    // LOC_CONSTANT says where a value comes from, not where it can be put, so both
    // reference-passing routines reject it.
    const TCGPara constant = make_para(4, {{LOC_CONSTANT, OS_32, 0}});
    expect_internal_error([&] { cg->pass_const_as_param(code(), OS_32, 1, fpu); }, 2002081101);
    expect_internal_error([&] { cg->pass_address_as_param(code(), src, fpu); }, 2002080701);
    expect_internal_error([&] { cg->pass_const_as_param(code(), OS_32, 1, two); }, 200408162);
    expect_internal_error([&] { cg->pass_ref_as_param(code(), OS_NO, src, rest_then_more); },
                          2005010710);
    expect_internal_error([&] { cg->pass_ref_as_param(code(), OS_F80, src, extended_in_fpu); },
                          2002072801);
    expect_internal_error([&] { cg->pass_ref_as_param(code(), OS_32, src, constant); }, 2002081103);
    expect_internal_error([&] { cg->pass_fpu_ref_as_param(code(), OS_32, src, constant); },
                          200408241);
}

// ---------------------------------------------------------------------------------------------
// A whole routine body through the register allocator and the assembler

TEST_F(CgArm, AllocatedCodeAssembles) {
    // Comes first, before any code is generated, since the final check depends on this assembler.
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    TAsmList& l = code();
    TAsmSymbol* var = current_asmdata->ref_asm_symbol("gvar");
    treference global;
    reset_reference(global);
    global.symbol = var;
    // Imaginary registers, which do not exist on the processor. Until allocate_registers replaces
    // them, the text could not be assembled.
    const TRegister a = new_reg(), b = new_reg(), c = new_reg(), f = new_fpu_reg();
    TAsmLabel* done = new_label();
    // This sequence combines the awkward forms from the tests above: a pool constant, offsets past
    // their limits (4096 for a word, -300 for a halfword, 1024 for FPA), a real multiplication, a
    // swapped add and an FPA base with index. The temporaries they create then compete for
    // registers in one body.
    cg->load_const_to_reg(l, OS_32, 0x101, a);
    cg->load_ref_to_reg(l, OS_32, OS_32, mem(ireg(13), 4096), b);
    cg->load_ref_to_reg(l, OS_S16, OS_32, mem(ireg(13), -300), c);
    cg->op_const_reg_reg(l, OP_MUL, OS_32, 10, b, c);
    cg->op_reg_reg_reg(l, OP_SUB, OS_32, a, c, c);
    tlocation ov;
    cg->op_const_reg_reg_checked(l, OP_ADD, OS_32, -4, c, c, true, ov);
    cg->store_reg_to_ref(l, OS_32, OS_32, c, global);
    cg->load_fpu_ref_to_reg(l, OS_F64, mem(ireg(13), 1024), f);
    cg->store_fpu_reg_to_ref(l, OS_F64, f, indexed(ireg(13), a));
    // -255 takes the cmn form. The forward jump goes over the call, so the allocator sees a branch
    // and two ways to reach the label.
    cg->compare_const_reg_and_jump(l, OS_32, OC_LT, -255, c, done);
    // Needs r12 for itself, and its markers are what tells the allocator so.
    cg->call_via_reference(l, mem(ireg(13), 8));
    // Placed after the jump that refers to it. Without this definition the local label would stay
    // unresolved.
    cg->place_label(l, done);
    cg->flags_to_reg(l, OS_32, F_LT, a);
    cg->store_reg_to_ref(l, OS_32, OS_8, a, mem(ireg(13), 5000));
    // Has to run after the last instruction is emitted and before the text is taken.
    allocate_registers();
    const std::string t = text();
    // A leftover imaginary name is reported here with the whole text, which says more than an
    // assembler error would.
    EXPECT_EQ(t.find("ireg"), std::string::npos) << t;
    EXPECT_EQ(t.find("freg"), std::string::npos) << t;
    EXPECT_EQ(assembles(), "");
}

// ---------------------------------------------------------------------------------------------
// The overflow flag of checked unsigned constant operations, run under qemu

TEST_F(CgArm, CheckedUnsignedConstantsReportTheirRealCarry) {
    // Runs the generated code instead of comparing its text, to show that the reported flag
    // matches the carry the processor really produces, including in the swapped forms.
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");
    KQC_REQUIRE_TOOL("qemu-arm");
    // Seven operands around the constants' edges; bit i of the exit code says whether the
    // operation on operand i took the overflow branch.
    const uint32_t xs[] = {0, 3, 4, 5, 0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFFu};
    // Includes constants that swap the instruction (-4) and constants that must not (4, 0,
    // int_min). The results are distinctive: "add -4" overflows for operands 2 to 6, giving 124,
    // while "sub -4" borrows for operands 0 to 4, giving 31.
    const std::pair<topcg, int32_t> ops[] = {{OP_ADD, -4},     {OP_SUB, -4}, {OP_ADD, 4},
                                             {OP_SUB, 4},      {OP_ADD, 0},  {OP_SUB, 0},
                                             {OP_ADD, int_min}};
    for (const auto& [op, a] : ops) {
        // Each operation becomes a program of its own, so code and literals start empty.
        code().clear();
        literals().clear();
        int expected = 0;
        for (int i = 0; i < 7; ++i) {
            // Both values are widened to 64 bits as unsigned numbers, so the sum cannot wrap: -4
            // counts as 0xFFFFFFFC, and 4 + 0xFFFFFFFC is 0x100000000.
            const uint64_t x = xs[i], b = static_cast<uint32_t>(a);
            // The expectation is computed without flags. Adding -4 to 3 gives 0xFFFFFFFF and stays
            // in range, while 4 is the first operand to overflow. Seven operands use bits 0 to 6,
            // so the sum is at most 127 and fits an exit status.
            if (op == OP_ADD ? x + b > 0xFFFFFFFFu : x < b) expected |= 1 << i;
            // A fresh label for each operand, since each one is placed once.
            TAsmLabel* skip = new_label();
            cg->load_const_to_reg(code(), OS_32, static_cast<int32_t>(xs[i]), ireg(1));
            tlocation ov;
            // Nothing may come between this operation and the jump below that could change the
            // flags.
            cg->op_const_reg_reg_checked(code(), op, OS_32, a, ireg(1), ireg(2), true, ov);
            ASSERT_EQ(ov.loc, LOC_FLAGS);
            // A copy, because arm_invert_flags changes its argument in place.
            TResFlags no_overflow = ov.flags;
            arm_invert_flags(no_overflow);
            // Jumps over the orr when there was no overflow, the same shape the overflow check
            // uses for its call.
            cg->jump_on_flags(code(), no_overflow, skip);
            // r5 collects the bits over the seven operands. 1 << i is a single bit and so always a
            // valid immediate.
            code().append(taicpu::create_op_reg_reg_const(A_ORR, ireg(5), ireg(5), 1 << i));
            cg->place_label(code(), skip);
        }
        // r5 must be zero before the first operand, and it moves to r0 at the end to become the
        // exit code. The literals follow the swi, so execution does not run into them.
        const std::string program = "\t.text\n\t.globl _start\n_start:\n\tmov r5,#0\n" +
                                    armtest::render(code()) + "\tmov r0,r5\n\tswi #0x900001\n" +
                                    armtest::render(literals());
        const std::string dir = asmtest::scratch_dir();
        const asmtest::ToolRun as = asmtest::assemble_arm(program, dir + "/carry.o");
        // ASSERT, since linking or running makes no sense after a failed step. The output is shown
        // together with the program.
        ASSERT_EQ(as.exit_code, 0) << as.output << program;
        const asmtest::ToolRun ld = asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-ld"),
                                                      {"-o", dir + "/carry", dir + "/carry.o"});
        ASSERT_EQ(ld.exit_code, 0) << ld.output;
        const asmtest::ToolRun run = asmtest::run_under_qemu(dir + "/carry");
        // The exit code is compared as a whole. On a mismatch, the differing bits give the
        // positions in xs of the operands that went wrong.
        EXPECT_EQ(run.exit_code, expected) << int(op) << " " << a << "\n" << program;
    }
}

} // namespace

} // namespace kqc
