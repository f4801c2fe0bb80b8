// Compares, flag results, checked arithmetic and shifts built through the ARM code generator
// and run under qemu-arm: every case prints what the generated code decided, and the text is
// checked against the values computed here.
#include "tests/unit/arm/run_fixture.h"

#include <regex>
#include <sstream>

#include "symbols/symdef.h"

namespace kqc {
namespace {

using armtest::Body;
using armtest::CodeGenRun;

/// The eight nibbles of a word as the generated printer writes them ('a' + nibble, high first).
std::string word_text(uint32_t v) {
    // The shift runs from 28 bits down to 0, so leading zeros are kept and a word takes exactly
    // eight letters: 0x1F gives "aaaaaabp". The fixed width lets a test join several words on one
    // line with no separator and still compare them as text.
    std::string s;
    for (int i = 7; i >= 0; --i)
        s += static_cast<char>('a' + ((v >> (4 * i)) & 15));
    return s;
}

/// The first multiply in `text` whose destination is also its first multiplicand (or, for the
/// long forms, whose three first registers are not distinct), which the ARM leaves
/// unpredictable; "" when none.
std::string clashing_multiply(const std::string& text) {
    // The second group is the destination. For `mul` the third group is the first multiplicand;
    // for the long forms the second and third groups are the low and high result registers and the
    // fourth is the first multiplicand. The last operand of a long form lies outside the match.
    // The pattern expects no spaces after the commas.
    static const std::regex mul(R"(\s(mul|smull|umull)\s+(r\d+),(r\d+),(r\d+))");
    for (std::sregex_iterator m(text.begin(), text.end(), mul), end; m != end; ++m) {
        const bool is_long = (*m)[1] != "mul";
        // `mul r0,r0,r1` is reported, while `mul r0,r1,r0` passes, because the destination may
        // equal the second multiplicand.
        if ((*m)[2] == (*m)[3] && !is_long) return m->str();
        // `smull r0,r1,r0,r2` is reported because its low result register is also its first
        // multiplicand.
        if (is_long && ((*m)[2] == (*m)[3] || (*m)[2] == (*m)[4] || (*m)[3] == (*m)[4]))
            return m->str();
    }
    return "";
}

// Gathers many small cases into one program. Tests call `line_routine` once per output line, then
// `check_lines` once, which builds the main routine, runs the program and compares line by line.
// `print_jump` and `print_equal` turn a decision of the generated code into one character.
class CmpRun : public CodeGenRun {
  protected:
    /// Calls `put_char` with `c`.
    void put(Body& b, TRegister c) { call(b, "put_char", {c}); }

    /// Prints `x` as `word_text` does.
    void print_word(Body& b, TRegister x) {
        // The loop is unrolled while generating, so the program holds eight copies of the
        // sequence. Each copy works in a fresh register and leaves `x` unchanged for later use.
        // The last copy shifts by 0, which has to act as a plain move: in the ARM encoding an LSR
        // with a zero immediate field means a shift by 32.
        for (int i = 7; i >= 0; --i) {
            const TRegister t = b.reg();
            b.cg.op_const_reg_reg(b.list, OP_SHR, OS_32, 4 * i, x, t);
            b.cg.op_const_reg(b.list, OP_AND, OS_32, 15, t);
            b.cg.op_const_reg(b.list, OP_ADD, OS_32, 'a', t);
            put(b, t);
        }
    }

    /// Prints '1' when `x` holds `value`, '0' when not.
    void print_equal(Body& b, TRegister x, uint32_t value) {
        // The cast keeps the bit pattern, and equality does not depend on signedness, so
        // 0x80000000 can be passed as a negative constant.
        print_jump(b, [&](TAsmLabel* taken) {
            b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_EQ, static_cast<int32_t>(value), x,
                                            taken);
        });
    }

    /// Prints '1' when `branch` jumps to the label it is given, '0' when it falls through.
    void print_jump(Body& b, const std::function<void(TAsmLabel*)>& branch) {
        // The '1' has to be in `c` before the branch code, since a taken jump skips everything up
        // to the label. Falling through overwrites it with '0'. As `put` stands after the label,
        // both paths print exactly one character and the positions in a line stay fixed whatever
        // was decided.
        const TRegister c = b.constant('1');
        TAsmLabel* taken = current_asmdata->new_jump_label();
        branch(taken);
        b.cg.load_const_to_reg(b.list, OS_32, '0', c);
        b.cg.place_label(b.list, taken);
        put(b, c);
    }

    /// Adds a routine `name` whose body prints one line and says in `want` what it must be.
    void line_routine(const std::string& name,
                      const std::function<void(Body&, std::string& want)>& body) {
        // `body` emits the code and appends the expected characters in the same pass, so both
        // follow the same loop order. `want` is captured by reference and read right after
        // `routine` returns, which relies on the body having been run by then.
        std::string want;
        routine(name, 0, [&](Body& b) {
            body(b, want);
            b.result(b.constant(0));
        });
        // The two vectors grow together, so index i names the routine, its expected text and,
        // after the run, its output line.
        names_.push_back(name);
        expected_.push_back(want);
    }

    /// Runs `test_main` calling the line routines in turn, a newline after each, and checks
    /// every line; `note` says how to read a wrong one.
    void check_lines(const std::string& note = "") {
        // The calls follow the order in which the routines were added, which is what ties output
        // line i to `names_[i]`. It must come after the last `line_routine`, because the loop
        // reads `names_` while the main routine is being generated.
        routine("test_main", 0, [&](Body& b) {
            for (const std::string& n : names_) {
                call(b, n, {});
                put(b, b.constant('\n'));
            }
            b.result(b.constant(0));
        });
        std::string out;
        // A wrong exit code is recorded without stopping, so the line comparison below can still
        // show which case went astray.
        EXPECT_EQ(run(&out), 0) << last_text_;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // This one stops the function: a program that ended early gives fewer lines, and the loop
        // below would index past the end of `lines`. It returns from `check_lines` alone, so a
        // calling test goes on with its next statement.
        ASSERT_EQ(lines.size(), names_.size()) << last_text_;
        for (size_t i = 0; i < names_.size(); ++i)
            EXPECT_EQ(lines[i], expected_[i]) << names_[i] << note;
    }

    std::vector<std::string> names_, expected_;
};

// ---------------------------------------------------------------------------------------------
// Compare and jump

constexpr std::array<TOpCmp, TOpCmp_count> all_cmps = {OC_NONE, OC_EQ, OC_GT, OC_LT, OC_GTE, OC_LTE,
                                                       OC_NE,   OC_BE, OC_B,  OC_AE, OC_A};

// The reference model for the jumps. GT, LT, GTE and LTE read the operands as signed; BE, B, AE
// and A read the same bits as unsigned. With a = -1 and b = 1, OC_LT holds but OC_B does not, as
// 0xFFFFFFFF is above 1. OC_NONE stands for an unconditional jump and holds for any operands.
bool holds(TOpCmp cmp, int32_t a, int32_t b) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (cmp) {
    case OC_NONE: return true;
    case OC_EQ: return a == b;
    case OC_GT: return a > b;
    case OC_LT: return a < b;
    case OC_GTE: return a >= b;
    case OC_LTE: return a <= b;
    case OC_NE: return a != b;
    case OC_BE: return ua <= ub;
    case OC_B: return ua < ub;
    case OC_AE: return ua >= ub;
    case OC_A: return ua > ub;
    }
    return false;
}

/// Values held (as 32-bit patterns) by registers of one compare size.
struct CompareGroup {
    const char* name;
    TCgSize size;
    // Given as already extended to 32 bits: 255 in the u8 group but -1 in the s8 group. A value
    // must fit its size, because `holds` compares whole words and would disagree with a narrower
    // load or compare otherwise.
    std::vector<int32_t> values;
};

const std::vector<CompareGroup>& compare_groups() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the tests that loop over it.
    static const std::vector<CompareGroup> groups = {
        // 255/256 fit CMP; -255/-256 need CMN; -1 and 0x7FFFFFFF load a constant although -1
        // has an encodable negation; 0x12345678 comes from the pool.
        {"s32", OS_32, {0, 1, -1, 0x7FFFFFFF, INT32_MIN, 255, 256, -255, -256, 0x12345678}},
        {"u8", OS_8, {0, 1, 127, 128, 255}},
        {"s8", OS_S8, {-128, -1, 0, 1, 127}},
        {"u16", OS_16, {0, 255, 256, 32768, 65535}},
        {"s16", OS_S16, {-32768, -256, -1, 0, 32767}},
    };
    return groups;
}

TEST_F(CmpRun, CompareAndJumpForEveryComparisonAtTheBoundaries) {
    KQC_REQUIRE_RUN_TOOLS();
    for (const CompareGroup& g : compare_groups())
        for (TOpCmp cmp : all_cmps)
            for (bool with_const : {true, false}) {
                // The name becomes a label in the assembly, so it has to be unique; group,
                // comparison number and operand form together make it so. Five groups, eleven
                // comparisons and two forms give 110 routines, hence 110 output lines.
                const std::string name = std::string("cmp_") + g.name + "_" +
                                         std::to_string(int(cmp)) + (with_const ? "_c" : "_r");
                line_routine(name, [&](Body& b, std::string& want) {
                    for (int32_t x : g.values)
                        for (int32_t y : g.values) {
                            // The character for `values[i]` against `values[j]` is at position i *
                            // count + j. In the u8 group, with five values, position 7 is 1
                            // compared with 127.
                            want += holds(cmp, x, y) ? '1' : '0';
                            print_jump(b, [&](TAsmLabel* taken) {
                                const TRegister rx = b.constant(x);
                                if (with_const) {
                                    // The constant comes before the register in the argument list,
                                    // yet the jump is taken when register `cmp` constant holds,
                                    // that is x against y. Both forms therefore share one expected
                                    // character.
                                    b.cg.compare_const_reg_and_jump(b.list, g.size, cmp, y, rx,
                                                                    taken);
                                } else {
                                    // Jumps when the second register compares to the first.
                                    b.cg.compare_reg_reg_and_jump(b.list, g.size, cmp,
                                                                  b.constant(y), rx, taken);
                                }
                            });
                        }
                });
            }
    check_lines(" (rows: first operand, columns: second)");
}

/// The compares with an operand in memory, as the location forms reach them.
enum MemoryCompare : uint8_t {
    mem_const_ref, // memory cmp constant
    mem_ref_reg,   // register cmp memory
    mem_reg_ref,   // memory cmp register
    mem_const_loc, // memory location cmp constant
    mem_loc_reg,   // register cmp memory location
    mem_reg_loc,   // memory location cmp register (through the swapped comparison)
    mem_reg_rloc,  // register location cmp register (through the swapped comparison)
};
// Has to equal the number of enumerators above: the test counts from 0 up to it and casts each
// number to `MemoryCompare`.
constexpr int memory_compare_count = 7;

TEST_F(CmpRun, CompareWithMemoryOfEverySizeLoadsWithItsExtension) {
    KQC_REQUIRE_RUN_TOOLS();
    for (const CompareGroup& g : compare_groups())
        for (int form = 0; form < memory_compare_count; ++form) {
            const std::string name = std::string("mem_") + g.name + "_" + std::to_string(form);
            line_routine(name, [&](Body& b, std::string& want) {
                treference slot;
                // Four bytes are taken even for the byte and halfword groups, because the filler
                // store below writes a whole word. One slot serves all cases of the routine, so
                // each case writes it afresh.
                temp_generator->get_temp(b.list, 4, tt_normal, slot);
                tlocation mem;
                // The location carries the group's size, including its signedness, which tells the
                // location forms how to extend what they load. It describes the same slot that the
                // reference forms get directly.
                reset_location(mem, LOC_REFERENCE, g.size);
                mem.reference = slot;
                // One signed, one unsigned and one equality comparison. The first two are not
                // symmetric, so a form that mixes up its operands gives wrong characters; OC_EQ
                // alone could not show that.
                for (TOpCmp cmp : {OC_LT, OC_A, OC_EQ})
                    for (int32_t m : g.values)
                        for (int32_t y : g.values) {
                            // The memory holds m at the group's width; garbage fills the rest of
                            // the word, which a load of that width must not see.
                            b.cg.store_reg_to_ref(b.list, OS_32, OS_32, b.constant(0x5A5A5A5A),
                                                  slot);
                            // Must follow the filler store, or the filler would overwrite the
                            // value. For the u8 value 255 a little-endian slot then holds
                            // 0x5A5A5AFF, and the s8 value -1 leaves the very same word, so the
                            // right answer depends on both the load's width and its extension.
                            b.cg.store_reg_to_ref(b.list, OS_32, g.size, b.constant(m), slot);
                            const auto f = static_cast<MemoryCompare>(form);
                            // Tells which operand stands on the left of the comparison. With m =
                            // 1, y = 0 and OC_LT, the memory-first forms must print '0' (1 < 0)
                            // and the two others '1' (0 < 1).
                            const bool memory_first = f == mem_const_ref || f == mem_reg_ref ||
                                                      f == mem_const_loc || f == mem_reg_loc ||
                                                      f == mem_reg_rloc;
                            want +=
                                (memory_first ? holds(cmp, m, y) : holds(cmp, y, m)) ? '1' : '0';
                            print_jump(b, [&](TAsmLabel* taken) {
                                const TCgSize sz = g.size;
                                TAsmList& l = b.list;
                                switch (f) {
                                case mem_const_ref:
                                    b.cg.compare_const_ref_and_jump(l, sz, cmp, y, slot, taken);
                                    break;
                                case mem_ref_reg:
                                    b.cg.compare_ref_reg_and_jump(l, sz, cmp, slot, b.constant(y),
                                                                  taken);
                                    break;
                                case mem_reg_ref:
                                    b.cg.compare_reg_ref_and_jump(l, sz, cmp, b.constant(y), slot,
                                                                  taken);
                                    break;
                                case mem_const_loc:
                                    b.cg.compare_const_loc_and_jump(l, sz, cmp, y, mem, taken);
                                    break;
                                case mem_loc_reg:
                                    b.cg.compare_loc_reg_and_jump(l, sz, cmp, mem, b.constant(y),
                                                                  taken);
                                    break;
                                case mem_reg_loc:
                                    b.cg.compare_reg_loc_and_jump(l, sz, cmp, b.constant(y), mem,
                                                                  taken);
                                    break;
                                case mem_reg_rloc: {
                                    tlocation reg;
                                    // The value is loaded with the group's own size first, so the
                                    // location form meets a register instead of memory. The
                                    // expected answer is the same as for `mem_reg_loc`, with
                                    // memory on the left.
                                    reset_location(reg, LOC_REGISTER, sz);
                                    reg.register_() = b.reg();
                                    b.cg.load_ref_to_reg(l, sz, sz, slot, reg.register_());
                                    b.cg.compare_reg_loc_and_jump(l, sz, cmp, b.constant(y), reg,
                                                                  taken);
                                    break;
                                }
                                }
                            });
                        }
            });
        }
    check_lines();
}

/// A bit field of a register, read with its subset size's extension, compared through the
/// location forms.
struct FieldCase {
    TCgSize subset_size;
    uint8_t start;
    uint8_t length;
};

TEST_F(CmpRun, CompareWithRegisterBitFields) {
    KQC_REQUIRE_RUN_TOOLS();
    // Several fields end at bit 31 (start 27 with length 5, 24 with 8, 16 with 16, 3 with 29),
    // where nothing lies above the field. Others have foreign bits on both sides, which the
    // extraction has to drop.
    const FieldCase fields[] = {{OS_8, 0, 5},   {OS_8, 27, 5},    {OS_S8, 4, 8}, {OS_S8, 24, 8},
                                {OS_16, 8, 16}, {OS_S16, 16, 16}, {OS_32, 3, 29}};
    const std::vector<uint32_t> wholes = {0x00000000u, 0xFFFFFFFFu, 0x8F7A5C3Bu, 0x70F0FF80u};
    // These include values that some fields take, so equality is true now and then: 27 is the low
    // five bits of 0x8F7A5C3B, and -1 is a signed field of 0xFFFFFFFF. The negative ones also
    // separate OC_LT from OC_B.
    const std::vector<int32_t> ys = {0, 1, -1, 15, 27, 0x7F, -128, 0x7FFF, -32768, 0xFFFF};
    int n = 0;
    for (const FieldCase& f : fields)
        for (bool with_const : {true, false}) {
            // Numbers run in loop order, with the constant form first: an even number is a
            // constant form, an odd one a register form, and half the number, rounded down, is the
            // index in `fields`.
            const std::string name = "field_" + std::to_string(n++);
            line_routine(name, [&](Body& b, std::string& want) {
                for (uint32_t whole : wholes)
                    for (TOpCmp cmp : {OC_LT, OC_B, OC_EQ, OC_GTE})
                        for (int32_t y : ys) {
                            // A length of 32 is handled apart because shifting a 32-bit value by
                            // 32 is undefined in C++.
                            const uint32_t mask =
                                f.length == 32 ? 0xFFFFFFFFu : (1u << f.length) - 1;
                            uint32_t v = (whole >> f.start) & mask;
                            // The cast extends from bit 7 (bit 15 in the next line), which is the
                            // field's own top bit just because the signed rows have lengths 8 and
                            // 16. Example: bits 4 to 11 of 0x8F7A5C3B are 0xC3, which becomes -61,
                            // or 0xFFFFFFC3 to the unsigned comparisons. A shorter signed field
                            // would need another formula here.
                            if (f.subset_size == OS_S8) v = uint32_t(int32_t(int8_t(v)));
                            if (f.subset_size == OS_S16) v = uint32_t(int32_t(int16_t(v)));
                            const int32_t field = static_cast<int32_t>(v);
                            // const: field cmp y; register: y cmp field
                            want += (with_const ? holds(cmp, field, y) : holds(cmp, y, field))
                                        ? '1'
                                        : '0';
                            tlocation loc;
                            // The subset size given here selects the extension of the field, while
                            // the compares below are asked for at OS_32. The field is thus widened
                            // first and then compared as a whole word.
                            reset_location(loc, LOC_SUBSETREG, f.subset_size);
                            loc.subset_register.whole_register =
                                b.constant(static_cast<int32_t>(whole));
                            loc.subset_register.start_bit = f.start;
                            loc.subset_register.bit_length = f.length;
                            loc.subset_register.register_size = OS_32;
                            print_jump(b, [&](TAsmLabel* taken) {
                                if (with_const)
                                    b.cg.compare_const_loc_and_jump(b.list, OS_32, cmp, y, loc,
                                                                    taken);
                                else
                                    b.cg.compare_loc_reg_and_jump(b.list, OS_32, cmp, loc,
                                                                  b.constant(y), taken);
                            });
                        }
            });
        }
    check_lines();
}

// ---------------------------------------------------------------------------------------------
// Flags into a register

struct Nzcv {
    // Negative, zero, carry and overflow, in the order in which `compare_flags` fills them by
    // position.
    bool n, z, c, v;
};

/// The flags of `cmp a,b` (or `cmn a,b` when `add`).
Nzcv compare_flags(int32_t a, int32_t b, bool add) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    const uint32_t r = add ? ua + ub : ua - ub;
    // After a subtraction the ARM carry means "no borrow", so it is set when a is at least b
    // unsigned. After an addition it is the carry out, seen as a sum that wrapped below its first
    // operand: -1 + 1 gives 0, which is less than 0xFFFFFFFF, so carry is set.
    const bool c = add ? r < ua : ua >= ub;
    // Bit 31 is the sign. An addition overflows when the operands have equal signs and the result
    // differs; a subtraction when the operands' signs differ and the result's differs from a's.
    // For INT32_MIN - 1 the result is 0x7FFFFFFF, so v is set and n clear, and F_LT still holds
    // because n != v.
    const bool v = add ? (~(ua ^ ub) & (ua ^ r)) >> 31 : ((ua ^ ub) & (ua ^ r)) >> 31;
    return {(r >> 31) != 0, r == 0, c, v};
}

bool flag_holds(TResFlags f, Nzcv s) {
    // The unsigned conditions use carry and zero, the signed ones compare n with v. Comparing with
    // v is what keeps them right after an overflow, when n alone gives the wrong sign.
    switch (f) {
    case F_EQ: return s.z;
    case F_NE: return !s.z;
    case F_CS: return s.c;
    case F_CC: return !s.c;
    case F_MI: return s.n;
    case F_PL: return !s.n;
    case F_VS: return s.v;
    case F_VC: return !s.v;
    case F_HI: return s.c && !s.z;
    case F_LS: return !s.c || s.z;
    case F_GE: return s.n == s.v;
    case F_LT: return s.n != s.v;
    case F_GT: return !s.z && s.n == s.v;
    case F_LE: return s.z || s.n != s.v;
    }
    return false;
}

TEST_F(CmpRun, FlagsToRegisterGivesOneExactlyWhenTheFlagsHold) {
    KQC_REQUIRE_RUN_TOOLS();
    // Chosen to set the flags in different mixes. `cmp` of INT32_MAX and -1 yields 0x80000000 with
    // overflow and a borrow; INT32_MIN and 1 overflows without a borrow; `cmn` of -1 and 1 gives
    // zero with a carry but no overflow.
    const std::vector<std::pair<int32_t, int32_t>> pairs = {
        {0, 0}, {1, 0}, {0, 1}, {-1, 1}, {1, -1}, {INT32_MAX, -1}, {INT32_MIN, 1}, {-1, -1}};
    // Counting and casting relies on the `TResFlags` values running from 0 to `tresflags_count` -
    // 1 without gaps.
    for (unsigned f = 0; f < tresflags_count; ++f)
        for (bool add : {false, true}) {
            const auto flags = static_cast<TResFlags>(f);
            const std::string name = "flags_" + std::to_string(f) + (add ? "_cmn" : "_cmp");
            line_routine(name, [&](Body& b, std::string& want) {
                for (const auto& [x, y] : pairs) {
                    want += flag_holds(flags, compare_flags(x, y, add)) ? '1' : '0';
                    // Both constants are loaded before the compare, so that nothing is emitted
                    // between the instruction that sets the flags and `flags_to_reg`, which reads
                    // them.
                    const TRegister rx = b.constant(x), ry = b.constant(y);
                    b.list.append(taicpu::create_op_reg_reg(add ? A_CMN : A_CMP, rx, ry));
                    const TRegister r = b.reg();
                    b.cg.flags_to_reg(b.list, OS_32, flags, r);
                    // A result of 0 or 1 becomes '0' or '1'. Any other "true" value, such as all
                    // bits set, prints a different character and fails, so the test demands
                    // exactly one and not just non-zero.
                    b.cg.op_const_reg(b.list, OP_ADD, OS_32, '0', r);
                    put(b, r);
                }
            });
        }
    check_lines();
}

// ---------------------------------------------------------------------------------------------
// Checked arithmetic

/// How the checked operation gets its second operand.
enum CheckedForm : uint8_t {
    form_const,   // dst := src op constant
    form_reg,     // dst := src op register, three distinct registers
    form_inplace, // src := src op register
    form_square,  // src := src op src (the constant is ignored)
};

// One operation with its operands. `a` and `k` are bit patterns: with `is_signed` false, -1 stands
// for 4294967295 and -4 for 4294967292.
struct CheckedCase {
    topcg op;
    bool is_signed;
    int32_t a;
    int32_t k;
};

// Used for the failure messages. Operands appear as signed numbers even in unsigned cases, and the
// operation as its enum number.
std::ostream& operator<<(std::ostream& os, const CheckedCase& c) {
    return os << "op " << int(c.op) << (c.is_signed ? " signed " : " unsigned ") << c.a << ", "
              << c.k;
}

/// The exact result and whether it leaves the type's range.
std::pair<uint32_t, bool> checked_result(const CheckedCase& c) {
    // The operands as the type reads them; every exact result fits in 64 bits but the
    // unsigned product, which fits unsigned.
    const int64_t x = c.is_signed ? int64_t{c.a} : int64_t{static_cast<uint32_t>(c.a)};
    const int64_t y = c.is_signed ? int64_t{c.k} : int64_t{static_cast<uint32_t>(c.k)};
    // 0xFFFFFFFF times itself is above the largest `int64_t`, so the unsigned product is formed in
    // `uint64_t`, where it fits and cannot overflow.
    if (c.op == OP_MUL && !c.is_signed) {
        const uint64_t p = static_cast<uint64_t>(x) * static_cast<uint64_t>(y);
        return {static_cast<uint32_t>(p), p > 0xFFFFFFFFu};
    }
    // An operation other than OP_ADD and OP_SUB counts as a multiplication. Unsigned 0 - 1 gives
    // -1 here: below the range, so it is an overflow, and the returned word is the wrapped
    // 0xFFFFFFFF.
    const int64_t r = c.op == OP_ADD ? x + y : c.op == OP_SUB ? x - y : x * y;
    const bool over = c.is_signed ? (r < INT32_MIN || r > INT32_MAX) : (r < 0 || r > 0xFFFFFFFFLL);
    return {static_cast<uint32_t>(r), over};
}

// Each parameter pair builds and runs a program of its own, because an overflow ends the program
// and later cases in it would not be reached.
class CheckedRun : public CmpRun,
                   public ::testing::WithParamInterface<std::tuple<CheckedCase, CheckedForm>> {};

TEST_P(CheckedRun, OverflowCallsTheHandlerExactlyWhenTheResultLeavesTheRange) {
    KQC_REQUIRE_RUN_TOOLS();
    CheckedCase c = std::get<0>(GetParam());
    const CheckedForm form = std::get<1>(GetParam());
    // The generated code uses `src` for both operands, so the model has to as well. The `k`
    // written in the table is replaced before `checked_result` sees it.
    if (form == form_square) c.k = c.a;
    // Has to be set before the code is generated. With the switch excluded,
    // `OverflowCheckOffCallsNothing` expects the same sequence to leave the handler uncalled.
    current_settings.local_switches.include(cs_check_overflow);
    // The unit's module frees the type.
    auto* type = new torddef(c.is_signed ? s32bit : u32bit, c.is_signed ? INT32_MIN : 0,
                             c.is_signed ? INT32_MAX : 0xFFFFFFFFLL);
    const TCgSize size = c.is_signed ? OS_S32 : OS_32;
    // The stand-in reports the overflow and ends the program with a code of its own.
    extra_asm_ = "\t.globl\tZVK_OVERFLOW\nZVK_OVERFLOW:\n\tmov\tr0,#33\n\tbl\tput_char\n"
                 "\tmov\tr0,#99\n\tswi\t0x900001\n";
    routine("test_main", 0, [&](Body& b) {
        const TRegister src = b.constant(c.a);
        TRegister dst = b.reg();
        // Filled by the checked operation with where its overflow can be found, then handed to
        // `overflow_check_with_location`. When that is the processor flags, code emitted between
        // the two calls must not change them.
        tlocation ov;
        tlocation value;
        reset_location(value, LOC_REGISTER, size);
        switch (form) {
        case form_const:
            b.cg.op_const_reg_reg_checked(b.list, c.op, size, c.k, src, dst, true, ov);
            break;
        case form_reg:
            b.cg.op_reg_reg_reg_checked(b.list, c.op, size, b.constant(c.k), src, dst, true, ov);
            break;
        case form_inplace:
            b.cg.op_reg_reg_reg_checked(b.list, c.op, size, b.constant(c.k), src, src, true, ov);
            // The result lands in the source register, so `dst` is redirected to it; otherwise the
            // check and the printing below would use a register that was not written.
            dst = src;
            break;
        case form_square:
            // One register serves as both operands and as the result. For a multiplication this is
            // the hardest case for the register rules that `clashing_multiply` looks for, as the
            // operand cannot simply be passed on as the destination.
            b.cg.op_reg_reg_reg_checked(b.list, c.op, size, src, src, src, true, ov);
            dst = src;
            break;
        }
        value.register_() = dst;
        // Comes before the printing, whose shifts, additions and calls may change the flags. It
        // also means that an overflowing case prints no result word.
        b.cg.overflow_check_with_location(b.list, value, type, ov);
        print_word(b, dst);
        b.result(b.constant(0));
    });
    std::string out;
    const int code = run(&out);
    const auto [result, over] = checked_result(c);
    // An unpredictable instruction may still yield the right value when run, so the output alone
    // cannot show the clash and the assembly text is searched too.
    EXPECT_EQ(clashing_multiply(last_text_), "") << last_text_;
    // The handler prints character 33, which is '!', and leaves with 99. Demanding exactly "!"
    // shows that the handler was entered and that `print_word` did not run as well.
    if (over) {
        EXPECT_EQ(code, 99) << c << "\n" << last_text_;
        EXPECT_EQ(out, "!") << c << "\n" << last_text_;
    } else {
        EXPECT_EQ(code, 0) << c << "\n" << last_text_;
        EXPECT_EQ(out, word_text(result)) << c << "\n" << last_text_;
    }
}

// Most cases come in pairs on either side of a limit. Unsigned 3 + 4294967292 is exactly
// 4294967295 and fits, while 5 + 4294967292 does not. 0xFFFF * 0x10001 is 0xFFFFFFFF and fits;
// 0x10000 * 0x10000 is one more and does not. Signed 0x10000 * 0x8000 is 2147483648, one too many,
// but its negative is INT32_MIN and fits. 46341 squared is 2147488281, past the signed limit;
// 46340 squared is 2147395600, within it.
const CheckedCase checked_cases[] = {
    // Unsigned addition: the carry out; -4 and 0x80000000 are encodable, one way or negated.
    {OP_ADD, false, -1, 1},
    {OP_ADD, false, -2, 1},
    {OP_ADD, false, 5, -4},
    {OP_ADD, false, 3, -4},
    {OP_ADD, false, -1, 0},
    {OP_ADD, false, INT32_MIN, INT32_MIN},
    {OP_ADD, false, 0x12345678, static_cast<int32_t>(0xF0000000)},
    {OP_ADD, false, static_cast<int32_t>(0xEDCBA987), 0x12345678},
    {OP_ADD, false, static_cast<int32_t>(0xEDCBA988), 0x12345678},
    // Unsigned subtraction: the borrow.
    {OP_SUB, false, 0, 1},
    {OP_SUB, false, 1, 1},
    {OP_SUB, false, 3, -4},
    {OP_SUB, false, -4, -4},
    {OP_SUB, false, -3, -4},
    {OP_SUB, false, 5, 0},
    {OP_SUB, false, 0, INT32_MIN},
    {OP_SUB, false, 0x12345677, 0x12345678},
    // Signed addition and subtraction: the overflow flag.
    {OP_ADD, true, INT32_MAX, 1},
    {OP_ADD, true, INT32_MAX - 1, 1},
    {OP_ADD, true, INT32_MIN, -1},
    {OP_ADD, true, INT32_MIN + 1, -1},
    {OP_ADD, true, INT32_MAX, INT32_MIN},
    {OP_ADD, true, -1, INT32_MIN},
    {OP_ADD, true, INT32_MAX, 0x12345678},
    {OP_SUB, true, INT32_MIN, 1},
    {OP_SUB, true, INT32_MIN + 1, 1},
    {OP_SUB, true, INT32_MAX, -1},
    {OP_SUB, true, 0, INT32_MIN},
    {OP_SUB, true, -1, INT32_MIN},
    {OP_SUB, true, 5, -4},
    // Multiplication: the high word against the low word's sign (or zero).
    {OP_MUL, false, 0x10000, 0x10000},
    {OP_MUL, false, 0xFFFF, 0x10001},
    {OP_MUL, false, INT32_MIN, 2},
    {OP_MUL, false, 5, 0},
    {OP_MUL, false, -1, 1},
    {OP_MUL, false, 2, -1},
    {OP_IMUL, true, 0x10000, 0x8000},
    {OP_IMUL, true, -0x10000, 0x8000},
    {OP_IMUL, true, INT32_MIN, -1},
    {OP_IMUL, true, 5, -1},
    {OP_IMUL, true, 0x40000000, 2},
    {OP_IMUL, true, -3, 0},
    {OP_IMUL, true, INT32_MAX, 1},
    {OP_IMUL, true, 0x12345, 0x12345},
    {OP_IMUL, true, -46341, 46341},
    {OP_IMUL, true, -46340, 46340},
};

// `form_square` is left out because it ignores `k`; it has its own table below.
INSTANTIATE_TEST_SUITE_P(AddSubMul, CheckedRun,
                         ::testing::Combine(::testing::ValuesIn(checked_cases),
                                            ::testing::Values(form_const, form_reg, form_inplace)));

// The zeros are placeholders that the test overwrites with `a`. Doubling 0x40000000 gives
// 2147483648, a signed overflow; doubling 0x80000000 unsigned carries out and leaves 0; 7 - 7 is 0
// and does not borrow.
const CheckedCase squared_cases[] = {
    {OP_IMUL, true, 46340, 0},     {OP_IMUL, true, 46341, 0},   {OP_IMUL, true, -46341, 0},
    {OP_MUL, false, 0xFFFF, 0},    {OP_MUL, false, 0x10000, 0}, {OP_ADD, true, 0x40000000, 0},
    {OP_ADD, false, INT32_MIN, 0}, {OP_SUB, false, 7, 0},
};

INSTANTIATE_TEST_SUITE_P(Squares, CheckedRun,
                         ::testing::Combine(::testing::ValuesIn(squared_cases),
                                            ::testing::Values(form_square)));

TEST_F(CmpRun, OverflowFlagsOfTheCheckedFormsGiveTheOverflowAsABoolean) {
    KQC_REQUIRE_RUN_TOOLS();
    // Where a checked form reports the flags that hold on overflow, `flags_to_reg` of them is
    // the overflow itself.
    std::string want;
    routine("test_main", 0, [&](Body& b) {
        for (const CheckedCase& c : checked_cases)
            for (bool with_const : {true, false}) {
                const TCgSize size = c.is_signed ? OS_S32 : OS_32;
                const TRegister src = b.constant(c.a), dst = b.reg();
                tlocation ov;
                if (with_const)
                    b.cg.op_const_reg_reg_checked(b.list, c.op, size, c.k, src, dst, true, ov);
                else
                    b.cg.op_reg_reg_reg_checked(b.list, c.op, size, b.constant(c.k), src, dst, true,
                                                ov);
                // The decision is taken while generating: a form that reports its overflow
                // elsewhere adds neither an expected character nor printing code, so the two
                // strings stay aligned. Its arithmetic is still emitted, but nothing reads the
                // result.
                if (ov.loc != LOC_FLAGS) continue;
                want += checked_result(c).second ? '1' : '0';
                const TRegister r = b.reg();
                // Follows the checked operation with no emitted code in between, since the flags
                // it reads would not outlive another flag-setting instruction.
                b.cg.flags_to_reg(b.list, OS_32, ov.flags, r);
                b.cg.op_const_reg(b.list, OP_ADD, OS_32, '0', r);
                put(b, r);
            }
        b.result(b.constant(0));
    });
    std::string out;
    EXPECT_EQ(run(&out), 0) << last_text_;
    // If no form reported flags, both strings would be empty and the comparison below would pass
    // without having tested anything.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(out, want) << last_text_;
}

/// dst := x op k without checks, by a constant and by a register; the multiplication
/// shortcuts (0, 1, -1, powers of two and one above them) among the constants.
TEST_F(CmpRun, UncheckedArithmeticByConstantsAndRegisters) {
    KQC_REQUIRE_RUN_TOOLS();
    const std::vector<int32_t> xs = {0, 1, -1, 7, INT32_MIN, 0x12345678};
    // An ARM immediate is an 8-bit value rotated by an even amount. 255, 256 and 0x40000000 fit;
    // 257, 0xFFFF and 0x12345678 do not; -256 fits just through its complement 255 or its negation
    // 256. Among the multipliers, 9 is 8 + 1, so x * 9 can be x + (x << 3), and 257 works likewise
    // with a shift by 8.
    const std::vector<int32_t> ks = {0,
                                     1,
                                     -1,
                                     2,
                                     3,
                                     9,
                                     10,
                                     256,
                                     257,
                                     -4,
                                     -256,
                                     0x40000000,
                                     0x40000001,
                                     INT32_MIN,
                                     -2,
                                     255,
                                     0xFFFF,
                                     0x12345678,
                                     static_cast<int32_t>(0xFFFFFF00)};
    for (topcg op : {OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_IMUL, OP_MUL})
        for (int form = 0; form < 4; ++form) {
            // 0: three-operand with a constant, 1: with a register, 2 and 3: in place
            const std::string name =
                "arith_" + std::to_string(int(op)) + "_" + std::to_string(form);
            line_routine(name, [&](Body& b, std::string& want) {
                for (int32_t x : xs)
                    for (int32_t k : ks) {
                        // The model works on unsigned words, where wrapping is defined; INT32_MIN
                        // * -1 in signed arithmetic would be undefined. The low 32 bits of a
                        // product do not depend on signedness, so OP_IMUL and OP_MUL share one
                        // formula.
                        const uint32_t ux = static_cast<uint32_t>(x), uk = static_cast<uint32_t>(k);
                        uint32_t r = 0;
                        switch (op) {
                        case OP_ADD: r = ux + uk; break;
                        case OP_SUB: r = ux - uk; break;
                        case OP_AND: r = ux & uk; break;
                        case OP_OR: r = ux | uk; break;
                        case OP_XOR: r = ux ^ uk; break;
                        case OP_IMUL:
                        case OP_MUL: r = ux * uk; break;
                        case OP_NONE:
                        case OP_MOVE:
                        case OP_DIV:
                        case OP_IDIV:
                        case OP_NEG:
                        case OP_NOT:
                        case OP_SAR:
                        case OP_SHL:
                        case OP_SHR: break;
                        }
                        // The comparison happens in the generated code, so a correct line is a row
                        // of 1s. With 19 constants per x, a 0 at position p belongs to `xs[p /
                        // 19]` and `ks[p % 19]`.
                        want += '1';
                        // Loaded anew for each pair because the in-place forms overwrite it.
                        const TRegister rx = b.constant(x);
                        TRegister d = rx;
                        // The assignment inside the argument list passes the new register to the
                        // generator and also keeps it in `d` for the comparison below. The
                        // in-place forms leave `d` equal to `rx`. The constant or second register
                        // is the right-hand operand, so OP_SUB gives x - k.
                        if (form == 0)
                            b.cg.op_const_reg_reg(b.list, op, OS_32, k, rx, d = b.reg());
                        else if (form == 1)
                            b.cg.op_reg_reg_reg(b.list, op, OS_32, b.constant(k), rx, d = b.reg());
                        else if (form == 2)
                            b.cg.op_reg_reg(b.list, op, OS_32, b.constant(k), rx);
                        else
                            b.cg.op_const_reg(b.list, op, OS_32, k, rx);
                        print_equal(b, d, r);
                    }
            });
        }
    check_lines(" (a 0 for each wrong x, k)");
    // Looks at the text of the whole program once, covering the multiplications of the four forms
    // together.
    EXPECT_EQ(clashing_multiply(last_text_), "");
}

TEST_F(CmpRun, NegationAndComplementBySize) {
    KQC_REQUIRE_RUN_TOOLS();
    const std::vector<int32_t> xs = {0, 1, -1, INT32_MIN, 0x1234ABCD};
    std::string want;
    routine("test_main", 0, [&](Body& b) {
        for (topcg op : {OP_NEG, OP_NOT})
            for (TCgSize size : {OS_8, OS_16, OS_32, OS_S32})
                for (bool in_place : {false, true})
                    for (int32_t x : xs) {
                        const uint32_t ux = static_cast<uint32_t>(x);
                        // Complements of the unsigned sub-word sizes keep only their width.
                        const uint32_t mask = size == OS_8 ? 0xFFu : size == OS_16 ? 0xFFFFu : ~0u;
                        want += '1';
                        const TRegister rx = b.constant(x);
                        const TRegister d = in_place ? rx : b.reg();
                        b.cg.op_reg_reg(b.list, op, size, rx, d);
                        // A negation is expected over the full 32 bits at each size: OS_8 with 1
                        // gives 0xFFFFFFFF. The complement is cut to the unsigned width instead:
                        // 0x1234ABCD gives 0x32 for OS_8, 0x5432 for OS_16 and 0xEDCB5432 for the
                        // 32-bit sizes.
                        print_equal(b, d, op == OP_NEG ? 0u - ux : ~ux & mask);
                    }
        b.result(b.constant(0));
    });
    std::string out;
    EXPECT_EQ(run(&out), 0) << last_text_;
    EXPECT_EQ(out, want) << "a 0 for each wrong case\n" << last_text_;
}

TEST_F(CmpRun, OverflowCheckOffCallsNothing) {
    KQC_REQUIRE_RUN_TOOLS();
    current_settings.local_switches.exclude(cs_check_overflow);
    auto* type = new torddef(s32bit, INT32_MIN, INT32_MAX); // the unit's module frees it
    extra_asm_ = "\t.globl\tZVK_OVERFLOW\nZVK_OVERFLOW:\n\tmov\tr0,#99\n\tswi\t0x900001\n";
    routine("test_main", 0, [&](Body& b) {
        // Adding 1 to the largest signed value certainly overflows, so a call to the handler, if
        // one were emitted, would be reached and end the program with 99.
        const TRegister x = b.constant(INT32_MAX);
        tlocation ov, value;
        reset_location(value, LOC_REGISTER, OS_S32);
        b.cg.op_const_reg_reg_checked(b.list, OP_ADD, OS_S32, 1, x, x, true, ov);
        value.register_() = x;
        b.cg.overflow_check_with_location(b.list, value, type, ov);
        // An exit status keeps just the low eight bits. The wrapped sum is 0x80000000, so its top
        // byte is moved down to give 0x80, which also shows that the addition itself was done.
        b.cg.op_const_reg(b.list, OP_SHR, OS_32, 24, x);
        b.result(x);
    });
    EXPECT_EQ(run(), 0x80) << last_text_;
}

// ---------------------------------------------------------------------------------------------
// Shifts

uint32_t shifted(topcg op, uint32_t x, uint32_t n) {
    // Counts above 31 are handled apart because such a shift is undefined in C++. An arithmetic
    // shift then behaves like one by 31 and leaves copies of the sign, the others leave 0:
    // 0x80000001 by 33 gives 0xFFFFFFFF for OP_SAR and 0 for OP_SHR.
    if (op == OP_SAR) return static_cast<uint32_t>(static_cast<int32_t>(x) >> (n > 31 ? 31 : n));
    if (n > 31) return 0;
    return op == OP_SHL ? x << n : x >> n;
}

TEST_F(CmpRun, ShiftsByConstantsAndRegisters) {
    KQC_REQUIRE_RUN_TOOLS();
    // The first value has both end bits set and the second has both clear, so a bit lost or filled
    // in wrongly at either end shows. They also differ in sign, which separates OP_SAR from
    // OP_SHR.
    const std::vector<uint32_t> values = {0x80000001u, 0x7FFFFFFEu, 0xFFFFFFFFu};
    // 32 is the edge: ARM can encode it as an immediate for LSR and ASR but not for LSL, so the
    // generator needs another way to reach 0 there.
    const std::vector<uint32_t> const_counts = {0, 1, 31, 32};
    // ARM takes a register shift count from the low byte of the register, so 255 is the largest
    // count that still acts as itself; 256 would act as 0.
    const std::vector<uint32_t> reg_counts = {0, 1, 31, 32, 33, 255};
    for (topcg op : {OP_SHL, OP_SHR, OP_SAR})
        for (int form = 0; form < 4; ++form) {
            // 0: three-operand with a constant, 1: in place with a constant, 2: by a register,
            // 3: in place by a register
            const std::string name =
                "shift_" + std::to_string(int(op)) + "_" + std::to_string(form);
            line_routine(name, [&](Body& b, std::string& want) {
                for (uint32_t x : values)
                    for (uint32_t n : form >= 2 ? reg_counts : const_counts) {
                        // The whole word is printed instead of a 1 or 0, so a failing line shows
                        // the wrong value itself, eight letters for each pair of value and count.
                        want += word_text(shifted(op, x, n));
                        // Loaded for each count, as the in-place forms destroy it. The
                        // three-operand forms then point `r` at their destination, so the printing
                        // below is shared.
                        TRegister r = b.constant(static_cast<int32_t>(x));
                        if (form == 0) {
                            const TRegister d = b.reg();
                            b.cg.op_const_reg_reg(b.list, op, OS_32, int32_t(n), r, d);
                            r = d;
                        } else if (form == 1) {
                            b.cg.op_const_reg(b.list, op, OS_32, int32_t(n), r);
                        } else if (form == 2) {
                            const TRegister d = b.reg();
                            b.cg.op_reg_reg_reg(b.list, op, OS_32, b.constant(int32_t(n)), r, d);
                            r = d;
                        } else {
                            b.cg.op_reg_reg(b.list, op, OS_32, b.constant(int32_t(n)), r);
                        }
                        print_word(b, r);
                    }
            });
        }
    check_lines();
}

} // namespace
} // namespace kqc
