// Long routines run under qemu-arm: literal pools placed in the middle of the code and jumped
// around, shared and repeated constants, symbol addresses, FPA reals from literal entries and
// far frame offsets must all load the right values wherever their entries land.
#include "tests/unit/arm/run_fixture.h"

#include <bit>
#include <regex>
#include <sstream>

namespace kqc {
namespace {

using armtest::Body;
using armtest::CodeGenRun;

/// Words of the data table the programs read through symbol addresses.
constexpr int32_t table_words = 16;

uint32_t table_value(int32_t j) {
    return 0x01010101u * static_cast<uint32_t>(j + 1) + 0x80000000u;
}

/// A data table `pool_table` for the programs that load through symbols.
std::string table_asm() {
    std::string s = "\t.data\n\t.align\t2\n\t.globl\tpool_table\npool_table:\n";
    for (int32_t j = 0; j < table_words; ++j)
        s += "\t.long\t" + std::to_string(table_value(j)) + "\n";
    return s;
}

/// The k-th constant of a run: repeated pool values, distinct pool values and values that
/// MOV or MVN encode, mixed so that sharing, new entries and no entry all occur.
uint32_t constant_for(int32_t k, uint32_t seed) {
    static constexpr uint32_t repeated[] = {0x12345678u, 0xDEADBEEFu, 0x00FF00FFu, 0x7FFFFFFFu,
                                            0x80000001u};
    switch (k % 4) {
    case 0: return repeated[(k / 4) % 5];
    case 2: return static_cast<uint32_t>(k & 0xFF) << 8;
    default: return (static_cast<uint32_t>(k) + seed) * 2654435761u ^ 0xA5A5A5A5u;
    }
}

/// Code for `count` constants folded into `acc` as acc := acc * 3 + c; `model` follows the
/// same computation on the host.
void fold_constants(Body& b, TRegister acc, uint32_t& model, int32_t count, uint32_t seed) {
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t c = constant_for(k, seed);
        b.cg.op_const_reg(b.list, OP_IMUL, OS_32, 3, acc);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, b.constant(static_cast<int32_t>(c)), acc);
        model = model * 3 + c;
    }
}

/// Ends the routine with 0 when `acc` holds `expected`, else with a non-zero code.
void result_if_equal(Body& b, TRegister acc, uint32_t expected) {
    const TRegister x = b.reg();
    b.cg.op_const_reg_reg(b.list, OP_XOR, OS_32, static_cast<int32_t>(expected), acc, x);
    const TRegister y = b.reg();
    b.cg.op_const_reg_reg(b.list, OP_SHR, OS_32, 16, x, y);
    b.cg.op_reg_reg(b.list, OP_OR, OS_32, y, x);
    const TRegister z = b.reg();
    b.cg.op_const_reg_reg(b.list, OP_SHR, OS_32, 8, x, z);
    b.cg.op_reg_reg(b.list, OP_OR, OS_32, z, x);
    b.cg.op_const_reg(b.list, OP_AND, OS_32, 255, x);
    b.result(x);
}

/// Pools placed inside the code: a branch to a label with data between the two.
int count_placed_pools(const std::string& text) {
    static const std::regex branch(R"(^\tb\t(\.L\w+)$)");
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    int pools = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, branch)) continue;
        const std::string target = m[1].str() + ":";
        bool data = false;
        for (size_t j = i + 1; j < lines.size() && lines[j] != target; ++j)
            if (lines[j].rfind("\t.", 0) == 0 && lines[j].find(".align") == std::string::npos)
                data = true;
        if (data) ++pools;
    }
    return pools;
}

/// A 64-bit or 32-bit real constant in the routine's literal list, FPA word order, and the
/// reference that names it.
treference real_literal(double value, bool single) {
    TAsmList& literals = *current_procinfo->local_data;
    TAsmLabel* label = current_asmdata->new_jump_label();
    literals.append(new tai_label(label));
    treference ref;
    reset_reference(ref);
    ref.symbol = label;
    ref.literal_item = literals.last();
    ref.base = make_register(R_INTREGISTER, R_SUBNONE, 15);
    if (single)
        literals.append(new tai_real_32bit(static_cast<float>(value)));
    else
        literals.append(tai_real_64bit::create_swapped(value));
    return ref;
}

class LongRun : public CodeGenRun, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LongRun, ConstantsAndSymbolAddressesAcrossPlacedPools) {
    KQC_REQUIRE_RUN_TOOLS();
    const int32_t chunks = GetParam();
    extra_asm_ = table_asm();
    uint32_t model = 7;
    routine("test_main", 0, [&](Body& b) {
        TAsmSymbol* table = current_asmdata->ref_asm_symbol("pool_table");
        const TRegister acc = b.constant(7);
        for (int32_t c = 0; c < chunks; ++c) {
            fold_constants(b, acc, model, 60, static_cast<uint32_t>(c) * 977u);
            // A word of the table through a symbol reference, another through its address.
            const int32_t j = c % table_words;
            treference ref;
            reset_reference_symbol(ref, table, 4 * j);
            const TRegister v = b.reg();
            b.cg.load_ref_to_reg(b.list, OS_32, OS_32, ref, v);
            b.cg.op_reg_reg(b.list, OP_XOR, OS_32, v, acc);
            model ^= table_value(j);
            const int32_t j2 = (c * 5 + 3) % table_words;
            treference whole;
            reset_reference_symbol(whole, table, 4 * j2);
            const TRegister a = b.reg();
            b.cg.load_address_to_reg(b.list, whole, a);
            treference through;
            reset_reference_base(through, a, 0);
            const TRegister w = b.reg();
            b.cg.load_ref_to_reg(b.list, OS_32, OS_32, through, w);
            b.cg.op_reg_reg(b.list, OP_ADD, OS_32, w, acc);
            model += table_value(j2);
        }
        result_if_equal(b, acc, model);
    });
    EXPECT_EQ(run(), 0) << last_text_;
    if (chunks >= 10) {
        EXPECT_GE(count_placed_pools(last_text_), 1) << last_text_;
    }
}

// One chunk stays short of a pool point; the longer ones span two to six of them.
INSTANTIATE_TEST_SUITE_P(Lengths, LongRun, ::testing::Values(1, 10, 30));

TEST_F(CodeGenRun, LoopBackJumpAndForwardSkipCrossPlacedPools) {
    KQC_REQUIRE_RUN_TOOLS();
    // Three rounds; the long middle part is skipped in the round where i = 2.
    uint32_t model = 1;
    for (int32_t i = 3; i > 0; --i) {
        uint32_t seed = 11;
        for (int32_t k = 0; k < 150; ++k)
            model = model * 3 + constant_for(k, seed);
        if (i != 2) {
            seed = 12;
            for (int32_t k = 0; k < 400; ++k)
                model = model * 3 + constant_for(k, seed);
        }
        model += static_cast<uint32_t>(i);
    }
    routine("test_main", 0, [&](Body& b) {
        const TRegister acc = b.constant(1);
        const TRegister i = b.constant(3);
        TAsmLabel* again = current_asmdata->new_jump_label();
        TAsmLabel* skip = current_asmdata->new_jump_label();
        uint32_t unused = 0;
        b.cg.place_label(b.list, again);
        fold_constants(b, acc, unused, 150, 11);
        b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_EQ, 2, i, skip);
        fold_constants(b, acc, unused, 400, 12);
        b.cg.place_label(b.list, skip);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, i, acc);
        b.cg.op_const_reg(b.list, OP_SUB, OS_32, 1, i);
        b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_NE, 0, i, again);
        result_if_equal(b, acc, model);
    });
    EXPECT_EQ(run(), 0) << last_text_;
    EXPECT_GE(count_placed_pools(last_text_), 1) << last_text_;
}

/// A case jump (the pc load through an index and its inline table) lands at a different
/// distance from the pool point for every filler length; every selector, inside and outside
/// the table, must reach its own block.
class CaseJumpRun : public CodeGenRun, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CaseJumpRun, CaseJumpNearThePoolPointReachesEveryBlock) {
    KQC_REQUIRE_RUN_TOOLS();
    const int32_t filler = GetParam();
    constexpr int32_t lowest = 10, highest = 14;
    uint32_t filler_model = 0;
    routine("pick", 1, [&](Body& b) {
        const TRegister acc = b.constant(0);
        fold_constants(b, acc, filler_model, filler, 3);
        const TRegister sel = b.params[0];
        TAsmLabel* otherwise = current_asmdata->new_jump_label();
        TAsmLabel* done = current_asmdata->new_jump_label();
        b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_LT, lowest, sel, otherwise);
        b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_GT, highest, sel, otherwise);
        const TRegister index = b.reg();
        b.cg.op_const_reg_reg(b.list, OP_SUB, OS_32, lowest + 1, sel, index);
        treference table;
        reset_reference_base(table, make_register(R_INTREGISTER, R_SUBNONE, 15), 0);
        table.index = index;
        table.shift_mode = SM_LSL;
        table.shift_amount = 2;
        b.cg.load_ref_to_reg(b.list, OS_32, OS_32, table,
                             make_register(R_INTREGISTER, R_SUBNONE, 15));
        std::vector<TAsmLabel*> blocks;
        for (int32_t v = lowest; v <= highest; ++v) {
            blocks.push_back(current_asmdata->new_jump_label());
            b.list.append(tai_const::create_sym(blocks.back()));
        }
        for (int32_t v = lowest; v <= highest; ++v) {
            b.cg.place_label(b.list, blocks[v - lowest]);
            b.cg.op_const_reg(b.list, OP_ADD, OS_32, (v - lowest + 1) * 1000, acc);
            b.cg.jump_to_label(b.list, done);
        }
        b.cg.place_label(b.list, otherwise);
        b.cg.op_const_reg(b.list, OP_ADD, OS_32, 7, acc);
        b.cg.place_label(b.list, done);
        b.result(acc);
    });
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        const TRegister acc = b.constant(0);
        for (int32_t sel = lowest - 1; sel <= highest + 1; ++sel) {
            const TRegister r = call(b, "pick", {b.constant(sel)});
            b.cg.op_const_reg(b.list, OP_IMUL, OS_32, 3, acc);
            b.cg.op_reg_reg(b.list, OP_ADD, OS_32, r, acc);
            const bool inside = sel >= lowest && sel <= highest;
            model = model * 3 + filler_model +
                    static_cast<uint32_t>(inside ? (sel - lowest + 1) * 1000 : 7);
        }
        result_if_equal(b, acc, model);
    });
    EXPECT_EQ(run(), 0) << last_text_;
}

// Three constants are about three counted items: these lengths put the pc load and its
// table on both sides of the first pool point.
INSTANTIATE_TEST_SUITE_P(Fillers, CaseJumpRun, ::testing::Range(326, 342, 2));

/// A call through a register (`mov r14,r15` then the jump) placed at a different distance
/// from the pool point for every filler length, with `live` values kept across the call: the
/// return address must stay two instructions after the move.
class CallViaRegisterRun : public CodeGenRun,
                           public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

TEST_P(CallViaRegisterRun, ReturnAddressSurvivesThePoolPoint) {
    KQC_REQUIRE_RUN_TOOLS();
    const auto [filler, live] = GetParam();
    routine("twice", 1, [](Body& b) {
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, b.params[0], b.params[0]);
        b.result(b.params[0]);
    });
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        std::vector<TRegister> kept;
        for (int32_t k = 0; k < live; ++k)
            kept.push_back(b.constant(0x1000 + 17 * k));
        const TRegister acc = b.constant(0);
        const TRegister target = b.reg();
        treference callee;
        reset_reference_symbol(callee, current_asmdata->ref_asm_symbol("twice"), 0);
        b.cg.load_address_to_reg(b.list, callee, target);
        fold_constants(b, acc, model, filler, 8);
        const TRegister r0 = make_register(R_INTREGISTER, R_SUBNONE, 0);
        b.cg.alloc_cpu_register(b.list, r0);
        b.cg.load_const_to_reg(b.list, OS_32, 21, r0);
        const TRegister res = call_through(b, target);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, res, acc);
        model += 42;
        for (int32_t k = 0; k < live; ++k) {
            b.cg.op_reg_reg(b.list, OP_XOR, OS_32, kept[k], acc);
            model ^= static_cast<uint32_t>(0x1000 + 17 * k);
        }
        result_if_equal(b, acc, model);
    });
    EXPECT_EQ(run(), 0) << last_text_;
}

std::vector<std::pair<int32_t, int32_t>> call_cases() {
    std::vector<std::pair<int32_t, int32_t>> cases;
    for (int32_t filler = 330; filler < 342; ++filler)
        cases.emplace_back(filler, 0);
    cases.emplace_back(20, 14);
    cases.emplace_back(20, 24);
    cases.emplace_back(40, 40);
    cases.emplace_back(335, 14);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Fillers, CallViaRegisterRun, ::testing::ValuesIn(call_cases()));

TEST_F(CodeGenRun, OneEntryLoadedBeforeAndAfterAPlacedPool) {
    KQC_REQUIRE_RUN_TOOLS();
    // Two loads name the same entry with a pool point between them; the same value loaded
    // afresh after the pool gets an entry of its own. All three must read 0x13579BDF.
    constexpr uint32_t value = 0x13579BDFu;
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        const treference entry = arm_new_literal(tai_const::create_32bit(value), 0);
        const TRegister first = b.reg();
        b.list.append(taicpu::create_op_reg_ref(A_LDR, first, entry));
        const TRegister acc = b.constant(0);
        fold_constants(b, acc, model, 500, 5);
        const TRegister second = b.reg();
        b.list.append(taicpu::create_op_reg_ref(A_LDR, second, entry));
        const TRegister third = b.constant(static_cast<int32_t>(value));
        // acc + first - second + (third xor value) = acc when all three are right.
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, first, acc);
        b.cg.op_reg_reg(b.list, OP_SUB, OS_32, second, acc);
        b.cg.op_const_reg(b.list, OP_XOR, OS_32, static_cast<int32_t>(value), third);
        b.cg.op_reg_reg(b.list, OP_ADD, OS_32, third, acc);
        // `first` itself must hold the value, not only equal `second`.
        b.cg.op_const_reg(b.list, OP_XOR, OS_32, static_cast<int32_t>(value), first);
        b.cg.op_reg_reg(b.list, OP_OR, OS_32, first, acc);
        result_if_equal(b, acc, model);
    });
    EXPECT_EQ(run(), 0) << last_text_;
    EXPECT_GE(count_placed_pools(last_text_), 1) << last_text_;
}

TEST_F(CodeGenRun, PairLoadedFromOneRealEntryBeforeAndAfterAPlacedPool) {
    KQC_REQUIRE_RUN_TOOLS();
    // A double constant read into an integer pair (its second word at offset 4), once early
    // and once more than 4 KB after the pool that holds the entry: both halves must come
    // from an entry in reach. The FPA layout puts the high word first.
    constexpr double value = -1234.5678;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint32_t first_word = static_cast<uint32_t>(bits >> 32);
    const uint32_t second_word = static_cast<uint32_t>(bits);
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        const treference entry = real_literal(value, false);
        const TRegister acc = b.constant(0);
        for (int32_t round = 0; round < 2; ++round) {
            const tregister64 pair = make_register_pair(b.reg(), b.reg());
            code_generator_64->load_ref_to_reg64(b.list, entry, pair);
            b.cg.op_reg_reg(b.list, OP_ADD, OS_32, pair.low, acc);
            b.cg.op_reg_reg(b.list, OP_XOR, OS_32, pair.high, acc);
            model = (model + first_word) ^ second_word;
            fold_constants(b, acc, model, 800, 41);
        }
        result_if_equal(b, acc, model);
    });
    EXPECT_EQ(run(), 0) << last_text_;
}

/// A new FPA register loaded from the real entry `ref`.
TRegister load_real(Body& b, const treference& ref, TCgSize size = OS_F64) {
    const TRegister f = b.cg.get_fpu_register(b.list, size);
    b.cg.load_fpu_ref_to_reg(b.list, size, ref, f);
    return f;
}

/// `op` (d, a, c) in double precision.
void fpa_op(Body& b, TAsmOp op, TRegister d, TRegister a, TRegister c) {
    b.list.append(taicpu::create_op_reg_reg_reg(op, d, a, c)->with_postfix(PF_D));
}

/// Ends the routine with 0 when `acc` xor the rounded `real` equals `model` xor `whole`.
void result_with_real(Body& b, TRegister acc, TRegister real, uint32_t model, uint32_t whole) {
    const TRegister w = b.reg();
    b.list.append(taicpu::create_op_reg_reg(A_FIX, w, real));
    b.cg.op_reg_reg(b.list, OP_XOR, OS_32, w, acc);
    result_if_equal(b, acc, model ^ whole);
}

TEST_F(CodeGenRun, FpaRealsFromLiteralEntriesInALongRoutine) {
    KQC_REQUIRE_RUN_TOOLS();
    // 48 reals, doubles and singles alternating, each loaded between runs of integer
    // constants. The doubles are scaled by 2 first.
    double real_sum = 0;
    for (int32_t k = 0; k < 48; ++k)
        real_sum += (k + 1) * 0.5 * (k % 2 == 1 ? 1 : 2);
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        const TRegister acc = b.constant(0);
        const TRegister sum = load_real(b, real_literal(0.0, false));
        for (int32_t k = 0; k < 48; ++k) {
            fold_constants(b, acc, model, 16, static_cast<uint32_t>(k));
            const bool single = k % 2 == 1;
            const TRegister f =
                load_real(b, real_literal((k + 1) * 0.5, single), single ? OS_F32 : OS_F64);
            if (!single) fpa_op(b, A_MUF, f, f, load_real(b, real_literal(2.0, false)));
            fpa_op(b, A_ADF, sum, sum, f);
        }
        result_with_real(b, acc, sum, model, static_cast<uint32_t>(real_sum));
    });
    EXPECT_EQ(run(), 0) << last_text_;
    EXPECT_GE(count_placed_pools(last_text_), 2) << last_text_;
}

TEST_F(CodeGenRun, OneRealEntryLoadedBeforeAndAfterAPlacedPool) {
    KQC_REQUIRE_RUN_TOOLS();
    // A real constant node generated twice names one literal; the two loads lie on both
    // sides of a pool point. 2.75 * 4 + 2.75 * 4 = 22.
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        const treference real = real_literal(2.75, false);
        const treference four = real_literal(4.0, false);
        const TRegister acc = b.constant(0);
        const TRegister x = load_real(b, real);
        fpa_op(b, A_MUF, x, x, load_real(b, four));
        fold_constants(b, acc, model, 500, 21);
        const TRegister y = load_real(b, real);
        fpa_op(b, A_MUF, y, y, load_real(b, four));
        fpa_op(b, A_ADF, x, x, y);
        result_with_real(b, acc, x, model, 22);
    });
    EXPECT_EQ(run(), 0) << last_text_;
    EXPECT_GE(count_placed_pools(last_text_), 1) << last_text_;
}

TEST_F(CodeGenRun, FpaSpillsBeyondAFarBlockInALongRoutine) {
    KQC_REQUIRE_RUN_TOOLS();
    // Twelve doubles live across a long run of constants, more than f0-f7 hold, with a
    // 5000-byte block first: their spill slots lie beyond what LFM and SFM reach. Sum twice
    // over 1..12 = 156.
    uint32_t model = 0;
    routine("test_main", 0, [&](Body& b) {
        treference block;
        temp_generator->get_temp(b.list, 5000, tt_normal, block);
        b.cg.store_reg_to_ref(b.list, OS_32, OS_32, b.constant(0), block);
        std::vector<TRegister> v;
        for (int32_t k = 1; k <= 12; ++k) {
            const TRegister f = b.cg.get_fpu_register(b.list, OS_F64);
            b.list.append(taicpu::create_op_reg_reg(A_FLT, f, b.constant(k))->with_postfix(PF_D));
            v.push_back(f);
        }
        const TRegister acc = b.constant(0);
        fold_constants(b, acc, model, 400, 31);
        const TRegister sum = b.cg.get_fpu_register(b.list, OS_F64);
        b.cg.move_fpu_reg_to_reg(b.list, OS_F64, v[0], sum);
        for (int32_t round = 0; round < 2; ++round)
            for (int32_t k = round == 0 ? 1 : 0; k < 12; ++k)
                fpa_op(b, A_ADF, sum, sum, v[k]);
        result_with_real(b, acc, sum, model, 156);
    });
    EXPECT_EQ(run(), 0) << last_text_;
    EXPECT_NE(last_text_.find("sfm"), std::string::npos) << last_text_;
}

/// With a frame the temps lie below r11; without one, above r13.
class FarFrameRun : public CodeGenRun, public ::testing::WithParamInterface<bool> {};

TEST_P(FarFrameRun, FarFrameOffsetsAndSpillsWithLiteralsInALongRoutine) {
    KQC_REQUIRE_RUN_TOOLS();
    // A 70000-byte temp block: words and halfwords stored apart at offsets within and beyond what
    // one transfer reaches, sixteen values live across a long run of constants (so some are
    // spilled behind the block), then everything read back.
    static constexpr int32_t word_offsets[] = {0, 252, 256, 4092, 4096, 4100, 40000, 69996};
    static constexpr int32_t half_offsets[] = {246, 262, 4090, 5002, 69990};
    uint32_t model = 0;
    routine(
        "test_main", 0,
        [&](Body& b) {
            treference block;
            temp_generator->get_temp(b.list, 70000, tt_normal, block);
            for (int32_t o : word_offsets) {
                treference r = block;
                r.offset += o;
                b.cg.store_reg_to_ref(b.list, OS_32, OS_32,
                                      b.constant(static_cast<int32_t>(0x9E3779B9u + 7u * o)), r);
            }
            for (int32_t o : half_offsets) {
                treference r = block;
                r.offset += o;
                b.cg.store_reg_to_ref(b.list, OS_32, OS_16, b.constant(0x50000 + o), r);
            }
            std::vector<TRegister> live;
            for (int32_t k = 0; k < 16; ++k)
                live.push_back(
                    b.constant(static_cast<int32_t>(0x11111111u * (k % 8) + 0x1003u * k)));
            const TRegister acc = b.constant(0);
            fold_constants(b, acc, model, 400, 99);
            for (int32_t k = 0; k < 16; ++k) {
                b.cg.op_reg_reg(b.list, OP_XOR, OS_32, live[k], acc);
                b.cg.op_const_reg(b.list, OP_IMUL, OS_32, 3, acc);
                model = (model ^ (0x11111111u * (k % 8) + 0x1003u * k)) * 3;
            }
            for (int32_t o : word_offsets) {
                treference r = block;
                r.offset += o;
                const TRegister v = b.reg();
                b.cg.load_ref_to_reg(b.list, OS_32, OS_32, r, v);
                b.cg.op_reg_reg(b.list, OP_ADD, OS_32, v, acc);
                model += 0x9E3779B9u + 7u * o;
            }
            for (int32_t o : half_offsets) {
                treference r = block;
                r.offset += o;
                const TRegister v = b.reg();
                b.cg.load_ref_to_reg(b.list, OS_16, OS_32, r, v);
                b.cg.op_reg_reg(b.list, OP_XOR, OS_32, v, acc);
                model ^= static_cast<uint32_t>(0x50000 + o) & 0xFFFFu;
            }
            result_if_equal(b, acc, model);
        },
        GetParam());
    EXPECT_EQ(run(), 0) << last_text_;
    EXPECT_GE(count_placed_pools(last_text_), 1) << last_text_;
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutFrame, FarFrameRun, ::testing::Bool());

} // namespace
} // namespace kqc
