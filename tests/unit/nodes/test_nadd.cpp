// Tests of the binary operator node: the rule chain of its type check for each operand class,
// the constant folder with its messages, and the first pass with its locations and helper calls.
#include "nodes/nadd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "infra/systems.h"
#include "infra/widestring.h"
#include "nodes/ncnv.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "tests/unit/nodes/nadd_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

// Looks at trees right after the type check, before any location is chosen, so the nodes in these
// dumps still say LOC_INVALID. The table tests hand run_rows rows of five parts: a label, an
// optional change of the settings, a function that builds the tree, the expected dump and the
// numbers of the expected messages. The tree is given as a function, so it need not exist before
// the settings of its row are in place.
class TypeCheckRules : public BinaryOperatorFixture {};

/// All messages a type-check row may give.
constexpr std::initializer_list<int32_t> type_check_messages = {
    3082, 3138, 3139, 3213, 4000, 4001, 4012, 4013, 4015, 4035, 4044, 4045, 4053, 4066};

// Integer operands meet in a type that suits the result: Byte + Byte is a LongWord, but Byte -
// Byte is a LongInt, because 1 - 2 is negative. LongWord with LongInt has no common 32-bit type
// and goes to Int64 with message 4035. A constant counts by its value: LongWord + 1 stays a
// LongWord, while LongWord + -1 goes to Int64 with the same message. The and of a Word and a Byte
// stays in 16 bits, since it cannot grow.
TEST_F(TypeCheckRules, Ordinals) {
    // A shift reports no overflow, so with this switch x * 8 has to stay a muln. Without it a
    // power of two is replaced by its exponent, whichever side it stands on: 8 gives a shift by 3,
    // and 1 gives a shift by 0. Zero is no power of two, so x * 0 stays a muln even without the
    // check.
    auto overflow_checks = [] { current_settings.local_switches.include(cs_check_overflow); };
    // Full evaluation keeps the comparison with a constant, so b = true stays an equaln. In the
    // rows without it the comparison disappears: b = true is the load of b itself, while b = false
    // and true <> b both become a notn, so the side of the constant makes no difference.
    auto full_boolean = [] { current_settings.local_switches.include(cs_full_boolean_eval); };
    // A Byte compared with -1 is not folded but draws a message: 4044 where no Byte can satisfy it
    // (< and =), 4045 where every Byte does (> and <>). A Char becomes a short string as the word
    // (code shl 8) or 1, so 'A' gives 65 * 256 + 1 = 16641, with the length 1 in the low byte.
    // Currency counts ten-thousandths: adding 3 adds 30000, and 1.5 * 2 is 15000 * 20000 div 10000
    // = 30000. A constant that is already Currency, such as raw 16, is not scaled again.
    run_rows(
        {
            {"byte + byte", {}, [&] { return op(addn, var(predef_byte), var(predef_byte)); },
             R"(
addn "LongWord" LOC_INVALID
   typeconvn "LongWord" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   typeconvn "LongWord" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {}},
            {"shortint + byte", {}, [&] { return op(addn, var(predef_shortint), var(predef_byte)); },
             R"(
addn "LongInt" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "ShortInt" LOC_INVALID
         symbol = V
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {}},
            {"byte - byte", {}, [&] { return op(subn, var(predef_byte), var(predef_byte)); },
             R"(
subn "LongInt" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {}},
            {"word and byte", {}, [&] { return op(andn, var(predef_word), var(predef_byte)); },
             R"(
andn "Word" LOC_INVALID
   loadn "Word" LOC_INVALID
      symbol = V
   typeconvn "Word" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {}},
            {"word < longint", {}, [&] { return op(ltn, var(predef_word), var(predef_longint)); },
             R"(
ltn "Boolean" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Word" LOC_INVALID
         symbol = V
   loadn "LongInt" LOC_INVALID
      symbol = V
)",
             {}},
            {"longword + longint", {}, [&] { return op(addn, var(predef_ulong), var(predef_longint)); },
             R"(
addn "Int64" LOC_INVALID
   typeconvn "Int64" LOC_INVALID tc_int_2_int
      loadn "LongWord" LOC_INVALID
         symbol = V
   typeconvn "Int64" LOC_INVALID tc_int_2_int
      loadn "LongInt" LOC_INVALID
         symbol = V
)",
             {4035}},
            {"longword + 1", {}, [&] { return op(addn, var(predef_ulong), int_const(1)); },
             R"(
addn "LongWord" LOC_INVALID
   loadn "LongWord" LOC_INVALID
      symbol = V
   ordconstn "LongWord" LOC_INVALID
      value = 1
)",
             {}},
            {"longword + -1", {}, [&] { return op(addn, var(predef_ulong), int_const(-1)); },
             R"(
addn "Int64" LOC_INVALID
   typeconvn "Int64" LOC_INVALID tc_int_2_int
      loadn "LongWord" LOC_INVALID
         symbol = V
   ordconstn "Int64" LOC_INVALID
      value = -1
)",
             {4035}},
            {"int64 + longint", {}, [&] { return op(addn, var(predef_int64), var(predef_longint)); },
             R"(
addn "Int64" LOC_INVALID
   loadn "Int64" LOC_INVALID
      symbol = V
   typeconvn "Int64" LOC_INVALID tc_int_2_int
      loadn "LongInt" LOC_INVALID
         symbol = V
)",
             {}},
            {"byte * qword", {}, [&] { return op(muln, var(predef_byte), var(predef_qword)); },
             R"(
muln "QWord" LOC_INVALID
   typeconvn "QWord" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   loadn "QWord" LOC_INVALID
      symbol = V
)",
             {}},
            {"x * 8", {}, [&] { return op(muln, var(predef_longint), int_const(8)); },
             R"(
shln "LongInt" LOC_INVALID
   loadn "LongInt" LOC_INVALID
      symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 3
)",
             {}},
            {"8 * x", {}, [&] { return op(muln, int_const(8), var(predef_longint)); },
             R"(
shln "LongInt" LOC_INVALID
   loadn "LongInt" LOC_INVALID
      symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 3
)",
             {}},
            {"x * 8 checked", overflow_checks, [&] { return op(muln, var(predef_longint), int_const(8)); },
             R"(
muln "LongInt" LOC_INVALID
   loadn "LongInt" LOC_INVALID
      symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 8
)",
             {}},
            {"x * 1", {}, [&] { return op(muln, var(predef_longint), int_const(1)); },
             R"(
shln "LongInt" LOC_INVALID
   loadn "LongInt" LOC_INVALID
      symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 0
)",
             {}},
            {"x * 0", {}, [&] { return op(muln, var(predef_longint), int_const(0)); },
             R"(
muln "LongInt" LOC_INVALID
   loadn "LongInt" LOC_INVALID
      symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 0
)",
             {}},
            {"b < -1", {}, [&] { return op(ltn, var(predef_byte), int_const(-1)); },
             R"(
ltn "Boolean" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = -1
)",
             {4044}},
            {"b > -1", {}, [&] { return op(gtn, var(predef_byte), int_const(-1)); },
             R"(
gtn "Boolean" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = -1
)",
             {4045}},
            {"-1 < b", {}, [&] { return op(ltn, int_const(-1), var(predef_byte)); },
             R"(
ltn "Boolean" LOC_INVALID
   ordconstn "LongInt" LOC_INVALID
      value = -1
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {4045}},
            {"b = -1", {}, [&] { return op(equaln, var(predef_byte), int_const(-1)); },
             R"(
equaln "Boolean" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = -1
)",
             {4044}},
            {"b <> -1", {}, [&] { return op(unequaln, var(predef_byte), int_const(-1)); },
             R"(
unequaln "Boolean" LOC_INVALID
   typeconvn "LongInt" LOC_INVALID tc_int_2_int
      loadn "Byte" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = -1
)",
             {4045}},
            {"b = true", {}, [&] { return op(equaln, var(predef_boolean), int_const(1, predef_boolean)); },
             R"(
loadn "Boolean" LOC_INVALID
   symbol = V
)",
             {}},
            {"b = false", {}, [&] { return op(equaln, var(predef_boolean), int_const(0, predef_boolean)); },
             R"(
notn "Boolean" LOC_INVALID
   loadn "Boolean" LOC_INVALID
      symbol = V
)",
             {}},
            {"true <> b", {}, [&] { return op(unequaln, int_const(1, predef_boolean), var(predef_boolean)); },
             R"(
notn "Boolean" LOC_INVALID
   loadn "Boolean" LOC_INVALID
      symbol = V
)",
             {}},
            {"b = true, full evaluation", full_boolean, [&] { return op(equaln, var(predef_boolean), int_const(1, predef_boolean)); },
             R"(
equaln "Boolean" LOC_INVALID
   loadn "Boolean" LOC_INVALID
      symbol = V
   ordconstn "Boolean" LOC_INVALID
      value = 1
)",
             {}},
            {"boolean or boolean16", {}, [&] { return op(orn, var(predef_boolean), var(predef_boolean16)); },
             R"(
orn "WordBool" LOC_INVALID
   typeconvn "WordBool" LOC_INVALID tc_bool_2_bool
      loadn "Boolean" LOC_INVALID
         symbol = V
   loadn "WordBool" LOC_INVALID
      symbol = V
)",
             {}},
            {"boolean * boolean", {}, [&] { return op(muln, var(predef_boolean), var(predef_boolean)); },
             R"(
nothingn "untyped" LOC_INVALID
)",
             {4053}},
            {"char + 'x'", {}, [&] { return op(addn, var(predef_char), int_const('x', predef_char)); },
             R"(
addn "ShortString" LOC_INVALID
   typeconvn "ShortString" LOC_INVALID tc_char_2_string
      typeconvn "Word" LOC_INVALID tc_int_2_int
         orn "LongInt" LOC_INVALID
            shln "LongInt" LOC_INVALID
               typeconvn "LongInt" LOC_INVALID tc_int_2_int
                  typeconvn "Byte" LOC_INVALID tc_int_2_int
                     loadn "Char" LOC_INVALID
                        symbol = V
               ordconstn "LongInt" LOC_INVALID
                  value = 8
            ordconstn "LongInt" LOC_INVALID
               value = 1
   ordconstn "Char" LOC_INVALID
      value = 120
)",
             {}},
            {"char < char", {}, [&] { return op(ltn, var(predef_char), var(predef_char)); },
             R"(
ltn "Boolean" LOC_INVALID
   loadn "Char" LOC_INVALID
      symbol = V
   loadn "Char" LOC_INVALID
      symbol = V
)",
             {}},
            {"char - char", {}, [&] { return op(subn, var(predef_char), var(predef_char)); },
             R"(
subn "Char" LOC_INVALID
   loadn "Char" LOC_INVALID
      symbol = V
   loadn "Char" LOC_INVALID
      symbol = V
)",
             {4053}},
            {"widechar + char", {}, [&] { return op(addn, var(predef_widechar), var(predef_char)); },
             R"(
addn "WideString" LOC_INVALID
   calln "WideString" LOC_INVALID
      proc = $zvk_char_to_widestr(WideChar):WideString
      callparan "WideChar" LOC_INVALID
         loadn "WideChar" LOC_INVALID
            symbol = V
   typeconvn "WideChar" LOC_INVALID tc_char_2_char
      loadn "Char" LOC_INVALID
         symbol = V
)",
             {}},
            {"char = widechar", {}, [&] { return op(equaln, var(predef_char), var(predef_widechar)); },
             R"(
equaln "Boolean" LOC_INVALID
   typeconvn "WideChar" LOC_INVALID tc_char_2_char
      loadn "Char" LOC_INVALID
         symbol = V
   loadn "WideChar" LOC_INVALID
      symbol = V
)",
             {}},
            {"currency + longint", {}, [&] { return op(addn, var(predef_s64currency), var(predef_longint)); },
             R"(
addn "Currency" LOC_INVALID
   loadn "Currency" LOC_INVALID
      symbol = V
   muln "Currency" LOC_INVALID
      typeconvn "Currency" LOC_INVALID tc_int_2_int
         loadn "LongInt" LOC_INVALID
            symbol = V
      ordconstn "Currency" LOC_INVALID
         value = 10000
)",
             {}},
            {"currency * currency", {}, [&] { return op(muln, var(predef_s64currency), var(predef_s64currency)); },
             R"(
divn "Currency" LOC_INVALID
   muln "Currency" LOC_INVALID
      loadn "Currency" LOC_INVALID
         symbol = V
      loadn "Currency" LOC_INVALID
         symbol = V
   ordconstn "Currency" LOC_INVALID
      value = 10000
)",
             {}},
            {"currency * a currency constant of raw value 16", {}, [&] { return op(muln, var(predef_s64currency), int_const(16, predef_s64currency)); },
             R"(
divn "Currency" LOC_INVALID
   muln "Currency" LOC_INVALID
      loadn "Currency" LOC_INVALID
         symbol = V
      ordconstn "Currency" LOC_INVALID
         value = 16
   ordconstn "Currency" LOC_INVALID
      value = 10000
)",
             {}},
            // No shift: the shift node would take the currency operand for its integer value.
            {"currency * 2", {}, [&] { return op(muln, var(predef_s64currency), int_const(2)); },
             R"(
divn "Currency" LOC_INVALID
   muln "Currency" LOC_INVALID
      loadn "Currency" LOC_INVALID
         symbol = V
      ordconstn "Currency" LOC_INVALID
         value = 20000
   ordconstn "Currency" LOC_INVALID
      value = 10000
)",
             {}},
        },
        type_check_messages, typed);
}

// Reals meet in the wider operand: Single + Double is computed in Double, Single + Single stays in
// Single, and a slash between two LongInts converts both to Double with message 4015. Currency /
// Currency divides the raw Int64 values, because the factor of 10000 cancels out: 30000 / 15000 is
// 2. Currency * Double first makes raw Currency of the Double, so 1.5 is multiplied by 10000 and
// rounded to 15000, and then takes the path of Currency * Currency with its division by 10000.
TEST_F(TypeCheckRules, RealsSetsAndPointers) {
    // Extended syntax allows the difference of two pointers, which counts elements and not bytes:
    // for PLongInt the difference of the addresses is divided by 4, so 108 and 100 give 2. For
    // PByte the element size is 1 and no divn is added. An untyped address on the right is first
    // converted to PLongInt, with message 4066, and then divided in the same way.
    auto extsyntax = [] { current_settings.module_switches.include(cs_extsyntax); };
    // The switch is excluded and not just left alone, so these rows do not depend on its default.
    // The difference and the ordering of two pointers then give 4053, yet the operator node
    // survives. The difference keeps the type PLongInt and gets no division by the element size,
    // so it must not be taken for an element count.
    auto no_extsyntax = [] { current_settings.module_switches.exclude(cs_extsyntax); };
    // Extended syntax is switched on as well, so that the missing pointer arithmetic mode is the
    // only cause of the 4053. The message does not stop the rest of the check: the row still
    // expects the constant 1 scaled to 4, the size of a LongInt.
    auto no_add_pointer = [] {
        current_settings.module_switches.include(cs_extsyntax);
        current_settings.mode_switches.exclude(m_add_pointer);
    };
    // In this mode the integer operand is scaled by the element size, and the multiplication by 4
    // turns into a shift by 2, so an index of 3 adds 12 bytes. The scaled operand keeps its side:
    // i + p still has the pointer on the right. An untyped address has no element size, so its 1
    // is added unscaled, with message 4066. For p * i the operand is scaled too, but the operator
    // itself draws 4053.
    auto add_pointer = [] {
        current_settings.module_switches.include(cs_extsyntax);
        current_settings.mode_switches.include(m_add_pointer);
    };
    // Builds the right-hand operand of a set addition. Without a second argument it is a single
    // element and the setelementn has one child; with one it is a range from low to high and has
    // two children.
    auto element = [&](tnode* low, tnode* high = nullptr) { return tsetelementnode::create(low, high); };
    // In the set rows a wrong element type (4012), a plain integer (4000) and the operator <
    // (4013) are reported, but the operator node is kept. A small set beside a normal one is
    // widened with tc_load_smallset on whichever side it stands, and adding a range widens a small
    // set too. For = between pointers both sides are viewed as ^Char, and nil takes that type as
    // well. In the last row the array of Char becomes a ^Char before the 1 is added, which needs
    // no scaling because a Char is one byte.
    run_rows(
        {
            {"5 div-less slash", {}, [&] { return op(slashn, var(predef_longint), var(predef_longint)); },
             R"(
slashn "Double" LOC_INVALID
   typeconvn "Double" LOC_INVALID tc_int_2_real
      loadn "LongInt" LOC_INVALID
         symbol = V
   typeconvn "Double" LOC_INVALID tc_int_2_real
      loadn "LongInt" LOC_INVALID
         symbol = V
)",
             {4015}},
            {"single + double", {}, [&] { return op(addn, var(predef_s32real), var(predef_s64real)); },
             R"(
addn "Double" LOC_INVALID
   typeconvn "Double" LOC_INVALID tc_real_2_real
      loadn "Single" LOC_INVALID
         symbol = V
   loadn "Double" LOC_INVALID
      symbol = V
)",
             {}},
            {"single + single", {}, [&] { return op(addn, var(predef_s32real), var(predef_s32real)); },
             R"(
addn "Single" LOC_INVALID
   loadn "Single" LOC_INVALID
      symbol = V
   loadn "Single" LOC_INVALID
      symbol = V
)",
             {}},
            {"double * longint", {}, [&] { return op(muln, var(predef_s64real), var(predef_longint)); },
             R"(
muln "Double" LOC_INVALID
   loadn "Double" LOC_INVALID
      symbol = V
   typeconvn "Double" LOC_INVALID tc_int_2_real
      loadn "LongInt" LOC_INVALID
         symbol = V
)",
             {}},
            {"double or double", {}, [&] { return op(orn, var(predef_s64real), var(predef_s64real)); },
             R"(
orn "Double" LOC_INVALID
   loadn "Double" LOC_INVALID
      symbol = V
   loadn "Double" LOC_INVALID
      symbol = V
)",
             {4053}},
            {"currency / currency", {}, [&] { return op(slashn, var(predef_s64currency), var(predef_s64currency)); },
             R"(
slashn "Double" LOC_INVALID
   typeconvn "Double" LOC_INVALID tc_int_2_real
      loadn "Int64" LOC_INVALID
         symbol = V
   typeconvn "Double" LOC_INVALID tc_int_2_real
      loadn "Int64" LOC_INVALID
         symbol = V
)",
             {}},
            {"currency * double", {}, [&] { return op(muln, var(predef_s64currency), var(predef_s64real)); },
             R"(
divn "Currency" LOC_INVALID
   muln "Currency" LOC_INVALID
      loadn "Currency" LOC_INVALID
         symbol = V
      calln "Currency" LOC_INVALID
         proc = $zvk_round_real(Double):Int64
         callparan "Double" LOC_INVALID
            muln "Double" LOC_INVALID
               loadn "Double" LOC_INVALID
                  symbol = V
               realconstn "Double" LOC_INVALID
                  value =  1.00000000000000E+004
   ordconstn "Currency" LOC_INVALID
      value = 10000
)",
             {}},
            {"set + element", {}, [&] { return op(addn, var(normal_set), element(var(predef_byte))); },
             R"(
addn "TNormalSet" LOC_INVALID
   loadn "TNormalSet" LOC_INVALID
      symbol = V
   setelementn "Byte" LOC_INVALID
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {}},
            {"set + element of another type", {}, [&] { return op(addn, var(normal_set), element(var(predef_char))); },
             R"(
addn "TNormalSet" LOC_INVALID
   loadn "TNormalSet" LOC_INVALID
      symbol = V
   setelementn "Char" LOC_INVALID
      loadn "Char" LOC_INVALID
         symbol = V
)",
             {4012}},
            {"set + integer", {}, [&] { return op(addn, var(normal_set), var(predef_byte)); },
             R"(
addn "TNormalSet" LOC_INVALID
   loadn "TNormalSet" LOC_INVALID
      symbol = V
   loadn "Byte" LOC_INVALID
      symbol = V
)",
             {4000}},
            {"set < set", {}, [&] { return op(ltn, var(normal_set), var(normal_set)); },
             R"(
ltn "Boolean" LOC_INVALID
   loadn "TNormalSet" LOC_INVALID
      symbol = V
   loadn "TNormalSet" LOC_INVALID
      symbol = V
)",
             {4013}},
            {"set * set of enumerations", {}, [&] { return op(muln, var(normal_set), var(new tsetdef(enum_e, 2))); },
             R"(
muln "TNormalSet" LOC_INVALID
   loadn "TNormalSet" LOC_INVALID
      symbol = V
   typeconvn "TNormalSet" LOC_INVALID tc_not_possible
      loadn "<unknown type>" LOC_INVALID
         symbol = V
)",
             {4012, 4001}},
            {"small set + range", {}, [&] { return op(addn, var(small_set), element(var(predef_byte), var(predef_byte))); },
             R"(
addn "<unknown type>" LOC_INVALID
   typeconvn "<unknown type>" LOC_INVALID tc_load_smallset
      loadn "TSmallSet" LOC_INVALID
         symbol = V
   setelementn "Byte" LOC_INVALID
      loadn "Byte" LOC_INVALID
         symbol = V
      loadn "Byte" LOC_INVALID
         symbol = V
)",
             {}},
            {"small set + normal set", {}, [&] { return op(addn, var(small_set), var(normal_set)); },
             R"(
addn "TNormalSet" LOC_INVALID
   typeconvn "TNormalSet" LOC_INVALID tc_load_smallset
      loadn "TSmallSet" LOC_INVALID
         symbol = V
   loadn "TNormalSet" LOC_INVALID
      symbol = V
)",
             {}},
            {"normal set >= small set", {}, [&] { return op(gten, var(normal_set), var(small_set)); },
             R"(
gten "Boolean" LOC_INVALID
   loadn "TNormalSet" LOC_INVALID
      symbol = V
   typeconvn "TNormalSet" LOC_INVALID tc_load_smallset
      loadn "TSmallSet" LOC_INVALID
         symbol = V
)",
             {}},
            {"p - q", extsyntax, [&] { return op(subn, var(plongint), var(plongint)); },
             R"(
divn "LongInt" LOC_INVALID
   subn "LongInt" LOC_INVALID
      loadn "PLongInt" LOC_INVALID
         symbol = V
      loadn "PLongInt" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 4
)",
             {}},
            {"p - q of bytes", extsyntax, [&] { return op(subn, var(pbyte), var(pbyte)); },
             R"(
subn "LongInt" LOC_INVALID
   loadn "PByte" LOC_INVALID
      symbol = V
   loadn "PByte" LOC_INVALID
      symbol = V
)",
             {}},
            {"p - q without extended syntax", no_extsyntax, [&] { return op(subn, var(plongint), var(plongint)); },
             R"(
subn "PLongInt" LOC_INVALID
   loadn "PLongInt" LOC_INVALID
      symbol = V
   loadn "PLongInt" LOC_INVALID
      symbol = V
)",
             {4053}},
            {"p - untyped @v", extsyntax, [&] { return op(subn, var(plongint), taddrnode::create(var(predef_longint))); },
             R"(
divn "LongInt" LOC_INVALID
   subn "LongInt" LOC_INVALID
      loadn "PLongInt" LOC_INVALID
         symbol = V
      typeconvn "PLongInt" LOC_INVALID tc_equal
         addrn "Pointer" LOC_INVALID
            loadn "LongInt" LOC_INVALID
               symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 4
)",
             {4066}},
            {"p = q of other types", {}, [&] { return op(equaln, var(plongint), var(pbyte)); },
             R"(
equaln "Boolean" LOC_INVALID
   typeconvn "^Char" LOC_INVALID tc_equal
      loadn "PLongInt" LOC_INVALID
         symbol = V
   typeconvn "^Char" LOC_INVALID tc_equal
      loadn "PByte" LOC_INVALID
         symbol = V
)",
             {4001}},
            {"p = nil", {}, [&] { return op(equaln, var(plongint), tnilnode::create()); },
             R"(
equaln "Boolean" LOC_INVALID
   typeconvn "^Char" LOC_INVALID tc_equal
      loadn "PLongInt" LOC_INVALID
         symbol = V
   niln "^Char" LOC_INVALID
)",
             {}},
            {"p < q without extended syntax", no_extsyntax, [&] { return op(ltn, var(plongint), var(plongint)); },
             R"(
ltn "Boolean" LOC_INVALID
   loadn "PLongInt" LOC_INVALID
      symbol = V
   loadn "PLongInt" LOC_INVALID
      symbol = V
)",
             {4053}},
            {"pchar = char array", {}, [&] { return op(equaln, var(predef_char_pointer), var(chars0_9)); },
             R"(
equaln "Boolean" LOC_INVALID
   loadn "^Char" LOC_INVALID
      symbol = V
   typeconvn "^Char" LOC_INVALID tc_array_2_pointer
      loadn "TChars0_9" LOC_INVALID
         symbol = V
)",
             {}},
            {"pchar + 1", extsyntax, [&] { return op(addn, var(predef_char_pointer), int_const(1)); },
             R"(
addn "^Char" LOC_INVALID
   loadn "^Char" LOC_INVALID
      symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 1
)",
             {}},
            {"p + 1 without pointer arithmetic mode", no_add_pointer, [&] { return op(addn, var(plongint), int_const(1)); },
             R"(
addn "PLongInt" LOC_INVALID
   loadn "PLongInt" LOC_INVALID
      symbol = V
   ordconstn "ShortInt" LOC_INVALID
      value = 4
)",
             {4053}},
            {"p + i", add_pointer, [&] { return op(addn, var(plongint), var(predef_longint)); },
             R"(
addn "PLongInt" LOC_INVALID
   loadn "PLongInt" LOC_INVALID
      symbol = V
   shln "LongInt" LOC_INVALID
      loadn "LongInt" LOC_INVALID
         symbol = V
      ordconstn "LongInt" LOC_INVALID
         value = 2
)",
             {}},
            {"i + p", add_pointer, [&] { return op(addn, var(predef_longint), var(plongint)); },
             R"(
addn "PLongInt" LOC_INVALID
   shln "LongInt" LOC_INVALID
      loadn "LongInt" LOC_INVALID
         symbol = V
      ordconstn "LongInt" LOC_INVALID
         value = 2
   loadn "PLongInt" LOC_INVALID
      symbol = V
)",
             {}},
            {"p * i", add_pointer, [&] { return op(muln, var(plongint), var(predef_longint)); },
             R"(
muln "PLongInt" LOC_INVALID
   loadn "PLongInt" LOC_INVALID
      symbol = V
   shln "LongInt" LOC_INVALID
      loadn "LongInt" LOC_INVALID
         symbol = V
      ordconstn "LongInt" LOC_INVALID
         value = 2
)",
             {4053}},
            {"untyped @v + 1", add_pointer, [&] { return op(addn, taddrnode::create(var(predef_longint)), int_const(1)); },
             R"(
addn "Pointer" LOC_INVALID
   addrn "Pointer" LOC_INVALID
      loadn "LongInt" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 1
)",
             {4066}},
            {"char array + 1", extsyntax, [&] { return op(addn, var(chars0_9), int_const(1)); },
             R"(
addn "^Char" LOC_INVALID
   typeconvn "^Char" LOC_INVALID tc_array_2_pointer
      loadn "TChars0_9" LOC_INVALID
         symbol = V
   ordconstn "LongInt" LOC_INVALID
      value = 1
)",
             {}},
        },
        type_check_messages, typed);
}

// A ShortString beside an AnsiString, a LongString or a WideChar is the operand that changes,
// through a helper call. A Char beside a string[10] is treated by its side: on the right it stays
// a Char until the first pass, on the left it becomes the word of length and code at once. Both
// sums have the type ShortString and not TString10, since ten characters and one more would not
// fit the shorter type.
TEST_F(TypeCheckRules, StringsClassesAndTheRest) {
    // The switch decides in which kind of string a PChar meets a ShortString. Without it only the
    // PChar is converted, and the comparison is made between short strings. With it both sides go
    // to AnsiString, each through its own helper, so the ShortString operand is converted too.
    auto ansistrings = [] { current_settings.local_switches.include(cs_ansistrings); };
    // Both rows for the sum of two enumerations expect the same tree, and only message 4053 goes
    // away with this switch. It decides whether the operation is allowed and not how the result is
    // typed.
    auto enum_calc = [] { current_settings.local_switches.include(cs_allow_enum_calc); };
    // Class references are compared as the ancestor, so TDerived is converted to TBase on either
    // side. The operator < on classes and + on dynamic arrays leave a nothingn with 3082, whereas
    // the product of two short strings keeps its node with 4053, so code that walks a tree after
    // an error can meet both forms. A method pointer is viewed as a record and just one Pointer
    // field of it is compared, with nil and with another method pointer alike. A dynamic array is
    // compared with nil directly, and nil has the type Pointer there.
    run_rows(
        {
            {"ansistring + shortstring", {}, [&] { return op(addn, var(predef_ansistring), var(predef_shortstring)); },
             R"(
addn "AnsiString" LOC_INVALID
   loadn "AnsiString" LOC_INVALID
      symbol = V
   calln "AnsiString" LOC_INVALID
      proc = $zvk_shortstr_to_ansistr(const ShortString):AnsiString
      callparan "ShortString" LOC_INVALID
         loadn "ShortString" LOC_INVALID
            symbol = V
)",
             {}},
            {"string[10] + char", {}, [&] { return op(addn, var(short10), var(predef_char)); },
             R"(
addn "ShortString" LOC_INVALID
   loadn "TString10" LOC_INVALID
      symbol = V
   loadn "Char" LOC_INVALID
      symbol = V
)",
             {}},
            {"char + string[10]", {}, [&] { return op(addn, var(predef_char), var(short10)); },
             R"(
addn "ShortString" LOC_INVALID
   typeconvn "ShortString" LOC_INVALID tc_char_2_string
      typeconvn "Word" LOC_INVALID tc_int_2_int
         orn "LongInt" LOC_INVALID
            shln "LongInt" LOC_INVALID
               typeconvn "LongInt" LOC_INVALID tc_int_2_int
                  typeconvn "Byte" LOC_INVALID tc_int_2_int
                     loadn "Char" LOC_INVALID
                        symbol = V
               ordconstn "LongInt" LOC_INVALID
                  value = 8
            ordconstn "LongInt" LOC_INVALID
               value = 1
   loadn "TString10" LOC_INVALID
      symbol = V
)",
             {}},
            {"longstring < shortstring", {}, [&] { return op(ltn, var(predef_longstring), var(predef_shortstring)); },
             R"(
ltn "Boolean" LOC_INVALID
   loadn "LongString" LOC_INVALID
      symbol = V
   calln "LongString" LOC_INVALID
      proc = $zvk_shortstr_to_longstr(const ShortString):LongString
      callparan "ShortString" LOC_INVALID
         loadn "ShortString" LOC_INVALID
            symbol = V
)",
             {}},
            {"pchar = shortstring", {}, [&] { return op(equaln, var(predef_char_pointer), var(predef_shortstring)); },
             R"(
equaln "Boolean" LOC_INVALID
   calln "ShortString" LOC_INVALID
      proc = $zvk_pchar_to_shortstr(^Char):ShortString
      callparan "^Char" LOC_INVALID
         loadn "^Char" LOC_INVALID
            symbol = V
   loadn "ShortString" LOC_INVALID
      symbol = V
)",
             {}},
            {"pchar = shortstring, ansistrings", ansistrings, [&] { return op(equaln, var(predef_char_pointer), var(predef_shortstring)); },
             R"(
equaln "Boolean" LOC_INVALID
   calln "AnsiString" LOC_INVALID
      proc = $zvk_pchar_to_ansistr(^Char):AnsiString
      callparan "^Char" LOC_INVALID
         loadn "^Char" LOC_INVALID
            symbol = V
   calln "AnsiString" LOC_INVALID
      proc = $zvk_shortstr_to_ansistr(const ShortString):AnsiString
      callparan "ShortString" LOC_INVALID
         loadn "ShortString" LOC_INVALID
            symbol = V
)",
             {}},
            {"widechar + shortstring", {}, [&] { return op(addn, var(predef_widechar), var(predef_shortstring)); },
             R"(
addn "WideString" LOC_INVALID
   calln "WideString" LOC_INVALID
      proc = $zvk_char_to_widestr(WideChar):WideString
      callparan "WideChar" LOC_INVALID
         loadn "WideChar" LOC_INVALID
            symbol = V
   calln "WideString" LOC_INVALID
      proc = $zvk_shortstr_to_widestr(const ShortString):WideString
      callparan "ShortString" LOC_INVALID
         loadn "ShortString" LOC_INVALID
            symbol = V
)",
             {}},
            {"shortstring * shortstring", {}, [&] { return op(muln, var(predef_shortstring), var(predef_shortstring)); },
             R"(
muln "ShortString" LOC_INVALID
   loadn "ShortString" LOC_INVALID
      symbol = V
   loadn "ShortString" LOC_INVALID
      symbol = V
)",
             {4053}},
            {"derived = base", {}, [&] { return op(equaln, var(derived_class), var(base_class)); },
             R"(
equaln "Boolean" LOC_INVALID
   typeconvn "TBase" LOC_INVALID tc_equal
      loadn "TDerived" LOC_INVALID
         symbol = V
   loadn "TBase" LOC_INVALID
      symbol = V
)",
             {}},
            {"base = derived", {}, [&] { return op(equaln, var(base_class), var(derived_class)); },
             R"(
equaln "Boolean" LOC_INVALID
   loadn "TBase" LOC_INVALID
      symbol = V
   typeconvn "TBase" LOC_INVALID tc_equal
      loadn "TDerived" LOC_INVALID
         symbol = V
)",
             {}},
            {"class = nil", {}, [&] { return op(unequaln, var(base_class), tnilnode::create()); },
             R"(
unequaln "Boolean" LOC_INVALID
   loadn "TBase" LOC_INVALID
      symbol = V
   niln "TBase" LOC_INVALID
)",
             {}},
            {"class < class", {}, [&] { return op(ltn, var(base_class), var(base_class)); },
             R"(
nothingn "untyped" LOC_INVALID
)",
             {3082}},
            {"method pointer = nil", {}, [&] { return op(equaln, var(method_pointer), tnilnode::create()); },
             R"(
equaln "Boolean" LOC_INVALID
   subscriptn "Pointer" LOC_INVALID
      typeconvn "<record type>" LOC_INVALID tc_equal
         loadn "<procedure variable type of procedure of object;>" LOC_INVALID
            symbol = V
   niln "Pointer" LOC_INVALID
)",
             {}},
            {"method pointer = method pointer", {}, [&] { return op(equaln, var(method_pointer), var(method_pointer)); },
             R"(
equaln "Boolean" LOC_INVALID
   subscriptn "Pointer" LOC_INVALID
      typeconvn "<record type>" LOC_INVALID tc_equal
         loadn "<procedure variable type of procedure of object;>" LOC_INVALID
            symbol = V
   subscriptn "Pointer" LOC_INVALID
      typeconvn "<record type>" LOC_INVALID tc_equal
         loadn "<procedure variable type of procedure of object;>" LOC_INVALID
            symbol = V
)",
             {}},
            {"dynamic array = nil", {}, [&] { return op(equaln, var(dynarray), tnilnode::create()); },
             R"(
equaln "Boolean" LOC_INVALID
   loadn "TDynLongInts" LOC_INVALID
      symbol = V
   niln "Pointer" LOC_INVALID
)",
             {}},
            {"dynamic array + dynamic array", {}, [&] { return op(addn, var(dynarray), var(dynarray)); },
             R"(
nothingn "untyped" LOC_INVALID
)",
             {3082}},
            {"enumeration < enumeration", {}, [&] { return op(ltn, var(enum_e), var(enum_e)); },
             R"(
ltn "Boolean" LOC_INVALID
   loadn "TE" LOC_INVALID
      symbol = V
   loadn "TE" LOC_INVALID
      symbol = V
)",
             {}},
            {"enumeration + enumeration", {}, [&] { return op(addn, var(enum_e), var(enum_e)); },
             R"(
addn "TE" LOC_INVALID
   loadn "TE" LOC_INVALID
      symbol = V
   loadn "TE" LOC_INVALID
      symbol = V
)",
             {4053}},
            {"enumeration + enumeration, enumeration arithmetic", enum_calc, [&] { return op(addn, var(enum_e), var(enum_e)); },
             R"(
addn "TE" LOC_INVALID
   loadn "TE" LOC_INVALID
      symbol = V
   loadn "TE" LOC_INVALID
      symbol = V
)",
             {}},
        },
        type_check_messages, typed);
}

// Pairs of different types are listed in both orders, because the common type must not depend on
// which operand comes first. An integer beside a real does not widen it: LongInt with Single stays
// Single in either order.
TEST_F(TypeCheckRules, CommonFloatType) {
    struct Case {
        tdef* a;
        tdef* b;
        tdef* expected;
    };
    // A comp operand beside a Double does not settle on Double. The pair goes to the type that
    // best_real_type_ref points to, so the expected value is read through that pointer and follows
    // the target in use.
    tdef* comp = new tfloatdef(s64comp);
    const Case cases[] = {
        {predef_s32real, predef_s64real, predef_s64real},
        {predef_s64real, predef_s32real, predef_s64real},
        {comp, predef_s64real, *best_real_type_ref},
        {predef_s64real, comp, *best_real_type_ref},
        {predef_s32real, predef_s32real, predef_s32real},
        {predef_longint, predef_s32real, predef_s32real},
        {predef_s32real, predef_longint, predef_s32real},
    };
    for (const Case& c : cases) EXPECT_EQ(common_float_type(c.a, c.b), c.expected);
    // With no real on either side there is no common float type. A caller must therefore make sure
    // that at least one operand is a float before it asks; a LongInt and a Byte end in internal
    // error 200508061.
    unittest::expect_internal_error([] { common_float_type(predef_longint, predef_byte); },
                                    200508061);
}

// Covers operators with two constant operands. The type check puts the folded constant in the
// place of the operator node and changes the caller's pointer to it, so after run_type_check a
// test has to go on with the pointer it passed in and must not use an older copy of it.
class Folding : public BinaryOperatorFixture {};

// An integer result outside the range of its operands' type gives message 3213 and the constant 0
// as a ShortInt: the largest Int64 + 1, the smallest Int64 - 1, and 2^32 * 2^32 = 2^64, which is
// one too many even for a QWord. A result that fits is typed by its value, so 6 and 3 is the
// ShortInt 2. An operator that does not suit the constants, as in 1.5 or 2.5 and 'ab' - 'cd',
// leaves a nothingn with 4053, whereas the or of two Double variables keeps its orn.
TEST_F(Folding, ConstantsOfEveryKind) {
    // Range checking decides what a zero divisor does. With it 7 / 0 gives message 3138 and the
    // folding goes on with the value 1. Without it the result is +Inf and there is no message.
    // Integer and real operands are treated alike, since a slash computes in reals anyway.
    auto checks = [] { current_settings.local_switches.include(cs_check_range); };
    // Needed for the differences of pointer constants, which count elements as the differences of
    // pointer variables do: (108 - 100) / 4 is 2 for PLongInt, while two untyped pointers give the
    // plain byte count 8.
    auto extsyntax = [] { current_settings.module_switches.include(cs_extsyntax); };
    // Ordering a pointer constant against nil is refused without extended syntax and leaves a
    // nothingn with 4053. Equality is not tied to the switch in this way: the row for
    // PLongInt(100) = nil changes no setting and folds to false.
    auto no_extsyntax = [] { current_settings.module_switches.exclude(cs_extsyntax); };
    // A value from 2^63 up does not fit an int64_t, so the cast carries the same 64 bits as a
    // negative number, and the QWord type tells the folder to read them as unsigned. If it read
    // them as signed, 2^63 < 1 would come out true; the row expects false. In the mixed row, -1 <
    // 2^63 has to be true, which would fail if the bits of -1 were read as the largest QWord.
    auto qword = [](uint64_t v) { return int_const(static_cast<int64_t>(v), predef_qword); };
    // The address is a plain number, and the pointer type decides how far one step goes. A
    // pointerconstn is dumped without its address, so the sums in these rows show only the kind
    // and the type of the node; ValuesTheOutlineLeavesOut checks the addresses.
    auto pointer = [&](uint32_t v, tdef* def) { return tpointerconstnode::create(v, def); };
    // Builds a set constant from element numbers. Element e is bit e mod 8 of byte e div 8, so 1
    // sets 0x02 in byte 0, and 200 sets 0x01 in byte 25. The elements have to lie in 0..255,
    // because the index into the 32 bytes is not checked here.
    auto set_of = [&](std::initializer_list<int> elements, tdef* def) {
        // The braces set all bytes to zero. The loop only adds bits, so without them the set could
        // hold elements that nobody listed.
        tkqunormalset value{};
        for (int e : elements) value[static_cast<std::size_t>(e / 8)] |= static_cast<uint8_t>(1 << (e % 8));
        return tsetconstnode::create(&value, def);
    };
    // Sets fold to a set constant for + and -, and to a Boolean for <= and >=: [1] is contained in
    // [1, 2], so <= gives 1 and >= gives 0. The type of a union depends on the order of the
    // operands: small + normal is a TNormalSet, while normal + small has a set type without a
    // name. Strings and characters fold to one stringconstn, which becomes a WideString as soon as
    // a WideChar takes part. 'ab' < 'abc' is true, because a string that is the beginning of a
    // longer one comes before it.
    run_rows(
        {
            {"7 / 0 checked", checks, [&] { return op(slashn, int_const(7), int_const(0)); },
             R"(
realconstn "Double" LOC_INVALID
   value =  1.00000000000000E+000
)",
             {3138}},
            {"7.0 / 0.0 checked", checks, [&] { return op(slashn, real_const(7), real_const(0)); },
             R"(
realconstn "Double" LOC_INVALID
   value =  1.00000000000000E+000
)",
             {3138}},
            {"7 / 0", {}, [&] { return op(slashn, int_const(7), int_const(0)); },
             R"(
realconstn "Double" LOC_INVALID
   value = +Inf
)",
             {}},
            {"5 / 2", {}, [&] { return op(slashn, int_const(5), int_const(2)); },
             R"(
realconstn "Double" LOC_INVALID
   value =  2.50000000000000E+000
)",
             {}},
            {"maximum int64 + 1", {}, [&] { return op(addn, int_const(INT64_MAX, predef_int64), int_const(1)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 0
)",
             {3213}},
            {"minimum int64 - 1", {}, [&] { return op(subn, int_const(INT64_MIN, predef_int64), int_const(1)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 0
)",
             {3213}},
            {"2^32 * 2^32", {}, [&] { return op(muln, int_const(int64_t{1} << 32, predef_int64), int_const(int64_t{1} << 32, predef_int64)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 0
)",
             {3213}},
            {"2^63 < 1 on qwords", {}, [&] { return op(ltn, qword(uint64_t{1} << 63), qword(1)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 0
)",
             {}},
            {"2^63 + 1 on qwords", {}, [&] { return op(addn, qword(uint64_t{1} << 63), qword(1)); },
             R"(
ordconstn "QWord" LOC_INVALID
   value = 9223372036854775809
)",
             {}},
            {"maximum qword - 1", {}, [&] { return op(subn, qword(UINT64_MAX), int_const(1)); },
             R"(
ordconstn "QWord" LOC_INVALID
   value = 18446744073709551614
)",
             {}},
            {"maximum qword + 1", {}, [&] { return op(addn, qword(UINT64_MAX), qword(1)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 0
)",
             {3213}},
            {"2^32 * 2^32 on qwords", {}, [&] { return op(muln, qword(uint64_t{1} << 32), qword(uint64_t{1} << 32)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 0
)",
             {3213}},
            {"-1 < 2^63 on a qword", {}, [&] { return op(ltn, int_const(-1), qword(uint64_t{1} << 63)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 1
)",
             {}},
            {"6 and 3", {}, [&] { return op(andn, int_const(6), int_const(3)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 2
)",
             {}},
            {"true xor true", {}, [&] { return op(xorn, int_const(1, predef_boolean), int_const(1, predef_boolean)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 0
)",
             {}},
            {"e0 < e2", {}, [&] { return op(ltn, int_const(0, enum_e), int_const(2, enum_e)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 1
)",
             {}},
            {"PLongInt(100) + 1", {}, [&] { return op(addn, pointer(100, plongint), int_const(1)); },
             R"(
pointerconstn "PLongInt" LOC_INVALID
)",
             {}},
            {"PLongInt(108) - PLongInt(100)", extsyntax, [&] { return op(subn, pointer(108, plongint), pointer(100, plongint)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 2
)",
             {}},
            {"Pointer(100) + 1", {}, [&] { return op(addn, pointer(100, predef_void_pointer), int_const(1)); },
             R"(
pointerconstn "Pointer" LOC_INVALID
)",
             {}},
            {"Pointer(108) - Pointer(100)", extsyntax, [&] { return op(subn, pointer(108, predef_void_pointer), pointer(100, predef_void_pointer)); },
             R"(
ordconstn "ShortInt" LOC_INVALID
   value = 8
)",
             {}},
            {"PLongInt(100) = nil", {}, [&] { return op(equaln, pointer(100, plongint), tnilnode::create()); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 0
)",
             {}},
            {"PLongInt(100) < nil without extended syntax", no_extsyntax, [&] { return op(ltn, pointer(100, plongint), tnilnode::create()); },
             R"(
nothingn "untyped" LOC_INVALID
)",
             {4053}},
            {"1 + 0.5", {}, [&] { return op(addn, int_const(1), real_const(0.5)); },
             R"(
realconstn "Double" LOC_INVALID
   value =  1.50000000000000E+000
)",
             {}},
            {"1.5 < 2.5", {}, [&] { return op(ltn, real_const(1.5), real_const(2.5)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 1
)",
             {}},
            {"1.5 or 2.5", {}, [&] { return op(orn, real_const(1.5), real_const(2.5)); },
             R"(
nothingn "untyped" LOC_INVALID
)",
             {4053}},
            {"'ab' + 'cd'", {}, [&] { return op(addn, string_const("ab"), string_const("cd")); },
             R"(
stringconstn "Constant String" LOC_INVALID
)",
             {}},
            {"'x' + ''", {}, [&] { return op(addn, int_const('x', predef_char), string_const("")); },
             R"(
stringconstn "Constant String" LOC_INVALID
)",
             {}},
            {"'a' + 'b'", {}, [&] { return op(addn, int_const('a', predef_char), int_const('b', predef_char)); },
             R"(
stringconstn "Constant String" LOC_INVALID
)",
             {}},
            {"'ab' < 'abc'", {}, [&] { return op(ltn, string_const("ab"), string_const("abc")); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 1
)",
             {}},
            {"'ab' - 'cd'", {}, [&] { return op(subn, string_const("ab"), string_const("cd")); },
             R"(
nothingn "untyped" LOC_INVALID
)",
             {4053}},
            {"widechar 'a' + 'bc'", {}, [&] { return op(addn, int_const('a', predef_widechar), string_const("bc")); },
             R"(
stringconstn "WideString" LOC_INVALID
)",
             {}},
            {"small [1] + normal [200]", {}, [&] { return op(addn, set_of({1}, small_set), set_of({200}, normal_set)); },
             R"(
setconstn "TNormalSet" LOC_INVALID
)",
             {}},
            {"normal [200] + small [1]", {}, [&] { return op(addn, set_of({200}, normal_set), set_of({1}, small_set)); },
             R"(
setconstn "<unknown type>" LOC_INVALID
)",
             {}},
            {"[1, 2] - [2]", {}, [&] { return op(subn, set_of({1, 2}, normal_set), set_of({2}, normal_set)); },
             R"(
setconstn "TNormalSet" LOC_INVALID
)",
             {}},
            {"[1] <= [1, 2]", {}, [&] { return op(lten, set_of({1}, normal_set), set_of({1, 2}, normal_set)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 1
)",
             {}},
            {"[1] >= [1, 2]", {}, [&] { return op(gten, set_of({1}, normal_set), set_of({1, 2}, normal_set)); },
             R"(
ordconstn "Boolean" LOC_INVALID
   value = 0
)",
             {}},
        },
        type_check_messages, typed);
}

// A dump shows neither the address of a pointer constant, nor the characters of a string constant,
// nor the elements of a set constant. A wrong value would therefore pass the rows of
// ConstantsOfEveryKind, so here the folded node itself is opened and its value compared.
TEST_F(Folding, ValuesTheOutlineLeavesOut) {
    current_settings.module_switches.include(cs_extsyntax);
    // Checks the tree and takes ownership of what is left of it. The unique_ptr has to be made
    // after run_type_check, because folding replaces the operator node and changes n; a pointer
    // stored before the check would still name the replaced node.
    auto folded = [](tnode* n) {
        run_type_check(n);
        return std::unique_ptr<tnode>(n);
    };
    // Gives the address of a folded pointer constant, or 0 if the folding left some other node, so
    // that a failure shows up as a wrong number and not as a bad cast. The tree is freed when p
    // goes out of scope, which is harmless because the address is returned by value.
    auto pointer_value = [&](tnode* n) {
        auto p = folded(n);
        return p->nodetype == pointerconstn ? static_cast<tpointerconstnode*>(p.get())->value : 0u;
    };
    // Reads the text of a folded string constant of either width, so that a wide result can be
    // compared with an ordinary literal as well. The returned string is a copy and outlives the
    // tree that is freed here.
    auto string_value = [&](tnode* n) {
        auto p = folded(n);
        auto* c = dynamic_cast<tstringconstnode*>(p.get());
        // The cast gives null for any other kind of node. The text returned in that case equals
        // none of the expected strings, so the comparison fails with a readable message.
        if (!c) return std::string("<no string constant>");
        // The length is kept apart from the characters, so only the first len characters of a
        // narrow constant count.
        if (c->cst_type != cst_widestring) return c->value_str.substr(0, c->len);
        // The conversion writes through a raw pointer and cannot make the string grow, so narrow
        // gets its full length beforehand. One byte for each character is enough, as the text used
        // here is plain ASCII.
        std::string narrow(static_cast<std::size_t>(c->value_ws->len), ' ');
        widestring_to_ansi(c->value_ws, narrow.data());
        return narrow;
    };
    // Pointer constants advance by elements; untyped ones by bytes.
    EXPECT_EQ(pointer_value(op(addn, tpointerconstnode::create(100, plongint), int_const(1))), 104u);
    // One step is 4 bytes for a PLongInt: the line above expects 100 + 1 * 4 = 104, and this one
    // 100 - 2 * 4 = 92. If the step were left unscaled, the results would be 101 and 98.
    EXPECT_EQ(pointer_value(op(subn, tpointerconstnode::create(100, plongint), int_const(2))), 92u);
    EXPECT_EQ(pointer_value(op(addn, tpointerconstnode::create(100, predef_void_pointer),
                               int_const(1))),
              101u);
    EXPECT_EQ(string_value(op(addn, string_const("ab"), string_const("cd"))), "abcd");
    // The empty operand has to vanish without adding a character or taking the other one with it,
    // and the Char on the left has to turn into a string of length 1.
    EXPECT_EQ(string_value(op(addn, int_const('x', predef_char), string_const(""))), "x");
    EXPECT_EQ(string_value(op(addn, int_const('a', predef_char), int_const('b', predef_char))),
              "ab");
    EXPECT_EQ(string_value(op(addn, int_const('a', predef_widechar), string_const("bc"))), "abc");

    tkqunormalset a{};
    tkqunormalset b{};
    a[0] = 0x02;  // [1]
    b[25] = 0x01; // [200]
    // The small set stands on the left, so this fails if the folder merges only the bytes that a
    // small set uses: element 200 sits in byte 25 and would be lost.
    auto sum = folded(op(addn, tsetconstnode::create(&a, small_set),
                         tsetconstnode::create(&b, normal_set)));
    ASSERT_EQ(sum->nodetype, setconstn);
    // The reference points into the node that sum owns, so sum has to live until the last check
    // below.
    const tkqunormalset& value = *static_cast<tsetconstnode*>(sum.get())->value_set;
    EXPECT_EQ(value[0], 0x02);
    EXPECT_EQ(value[25], 0x01);
    // The type has to fit the merged value as well. If the result kept the small type of the left
    // operand, the bytes would be right, but later code would treat the set as one that fits a
    // register and lose element 200.
    EXPECT_FALSE(is_small_set_type(sum->resultdef));
}

// Folds ** by calling simplify directly. 2 ** 3 gives 8, and both rows with a base of 0 expect 1
// without a message. A negative base is refused whatever the exponent in the table: -2 ** 2
// reports the invalid floating-point operation and gives 0.
TEST_F(Folding, PowersOfRealConstants) {
    // Only simplification meets them: the type check hands ** to the operator routines first.
    struct Case {
        double base;
        double exponent;
        double expected;
        // Read only as yes or no: any value other than 0 means that the invalid floating-point
        // message has to be shown exactly once.
        int32_t message;
    };
    const Case cases[] = {{2, 3, 8, 0}, {0, 0, 1, 0}, {0, -1, 1, 0}, {-2, 2, 0, 3139}};
    for (const Case& c : cases) {
        // The shown messages and codegen_error are global. Both are cleared for each case, so that
        // the count below covers a single folding and an error in one case cannot change how the
        // next one is checked.
        unittest::clear_shown();
        codegen_error = false;
        auto* n = taddnode::create(starstarn, real_const(c.base), real_const(c.exponent));
        // Simplification reads typed operands, so both are checked by hand while the operator node
        // stays unchecked. The fields of the node are passed and not copies of them, so that an
        // operand replaced by the check ends up in the tree.
        run_type_check(n->left);
        run_type_check(n->right);
        // The constant gets an owner of its own, and n is deleted before the result is read. This
        // works only as long as simplify returns a node that is not part of the tree below n.
        std::unique_ptr<tnode> folded(n->simplify());
        delete n;
        ASSERT_EQ(folded->nodetype, realconstn);
        // A power of reals need not come out exact in the last bit, so the result may differ from
        // the table by up to 1e-12.
        EXPECT_NEAR(static_cast<trealconstnode*>(folded.get())->value_real, c.expected, 1e-12);
        EXPECT_EQ(times_message_shown(msgid::parser_e_invalidfloatingpoint), c.message ? 1 : 0);
    }
}

// No range checking is switched on, so a zero divisor yields a value and not an error. The sign of
// the dividend decides the sign of the infinity. NaN appears on the left, on the right and on both
// sides; a folder that computed a > b as not (a <= b) would answer true for NaN > 1 and fail the
// first row.
TEST_F(Folding, RealsFollowIeee) {
    // NaN answers false to every comparison but <>; a zero divisor gives an infinity.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        tnodetype kind;
        double a;
        double b;
        // Has two readings: the quotient itself for a slash, and 0 or 1 for the Boolean that a
        // comparison folds to.
        double expected;
    };
    const Case cases[] = {
        {gtn, nan, 1, 0},   {gten, nan, 1, 0},  {ltn, 1, nan, 0},
        {equaln, nan, nan, 0}, {unequaln, nan, 1, 1},
        {slashn, 1, 0, std::numeric_limits<double>::infinity()},
        {slashn, -1, 0, -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        tnode* n = op(c.kind, real_const(c.a), real_const(c.b));
        run_type_check(n);
        // A quotient folds to a real constant and a comparison to an ordinal one. The kind of node
        // is asserted before each cast, because the cast itself checks nothing.
        if (c.kind == slashn) {
            ASSERT_EQ(n->nodetype, realconstn);
            // An exact comparison is enough, since the expected quotients are infinities and two
            // infinities of the same sign are equal.
            EXPECT_EQ(static_cast<trealconstnode*>(n)->value_real, c.expected);
        } else {
            ASSERT_EQ(n->nodetype, ordconstn);
            EXPECT_EQ(static_cast<tordconstnode*>(n)->value, static_cast<int64_t>(c.expected));
        }
        delete n;
    }
    // 0 / 0 is NaN, which is not equal even to itself. An equality check like the one in the loop
    // could never pass for it, so it stands outside the table and is tested with isnan.
    tnode* n = op(slashn, real_const(0), real_const(0));
    run_type_check(n);
    EXPECT_TRUE(std::isnan(static_cast<trealconstnode*>(n)->value_real));
    delete n;
}

// Takes the trees one step further than the type check: values get a location, and operators that
// the code generator does not handle itself become helper calls. Parameter nodes keep LOC_INVALID,
// while the values below them have a location. To read the calls, note that a dump lists
// parameters from last to first: for zvk_mul_int64 of A and B the Boolean comes first, then B,
// then A.
class FirstPass : public BinaryOperatorFixture {
  protected:
    // Wraps passed(), which needs the fixture object, in a function that run_rows can take in the
    // place where the type-check tests give typed. The pointer goes in by reference, because the
    // pass may replace the root, as it does when an Int64 product becomes a calln.
    std::function<std::string(tnode*&)> pass = [this](tnode*& n) { return passed(n); };
};

// Every row used with this list has an empty set of expected messages: the trees are valid under
// the settings that their rows choose, and the first pass has nothing to report.
constexpr std::initializer_list<int32_t> first_pass_messages = {4053};

// Shows which operators stay in the tree and where they leave their result: integer sums in
// LOC_REG, real ones in LOC_FPUREG, and most comparisons in LOC_FLAGS. An Int64 comparison has
// LOC_JUMP, because on a 32-bit processor it compares two halves and reaches its answer through
// branches. An Int64 sum still stays an addn with LOC_REG and needs no helper.
TEST_F(FirstPass, LocationsOfWhatTheCodeGeneratorKeeps) {
    // By default the right operand of an and may be skipped, so the result exists only as a choice
    // between two jump targets, LOC_JUMP. With full evaluation both operands are computed, and the
    // result is an ordinary value in a register.
    auto full_boolean = [] { current_settings.local_switches.include(cs_full_boolean_eval); };
    // Without this switch the type check, which comes before the first pass, would report 4053 for
    // the sum of two enumerations, and the row expects no message.
    auto enum_calc = [] { current_settings.local_switches.include(cs_allow_enum_calc); };
    // The sum of a PChar and a number is typed under extended syntax, the same setting as in the
    // type-check row with this label.
    auto extsyntax = [] { current_settings.module_switches.include(cs_extsyntax); };
    // Variables stay LOC_REF and constants LOC_CONST, so loading them is left to the operator
    // above. A tc_equal conversion changes only the type and takes over the location of its
    // operand, which is why the ^Char views in the row pointer = pointer are still LOC_REF. Small
    // sets fit a register and behave like integers here: their sum is LOC_REG and their equality
    // LOC_FLAGS, without the helper calls and temps that normal sets need in the next test.
    run_rows(
        {
            {"longint + longint", {}, [&] { return op(addn, var(predef_longint), var(predef_longint)); },
             R"(
addn "LongInt" LOC_REG
   loadn "LongInt" LOC_REF
      symbol = V
   loadn "LongInt" LOC_REF
      symbol = V
)",
             {}},
            {"longint < longint", {}, [&] { return op(ltn, var(predef_longint), var(predef_longint)); },
             R"(
ltn "Boolean" LOC_FLAGS
   loadn "LongInt" LOC_REF
      symbol = V
   loadn "LongInt" LOC_REF
      symbol = V
)",
             {}},
            {"int64 < int64", {}, [&] { return op(ltn, var(predef_int64), var(predef_int64)); },
             R"(
ltn "Boolean" LOC_JUMP
   loadn "Int64" LOC_REF
      symbol = V
   loadn "Int64" LOC_REF
      symbol = V
)",
             {}},
            {"int64 + int64", {}, [&] { return op(addn, var(predef_int64), var(predef_int64)); },
             R"(
addn "Int64" LOC_REG
   loadn "Int64" LOC_REF
      symbol = V
   loadn "Int64" LOC_REF
      symbol = V
)",
             {}},
            {"boolean and boolean", {}, [&] { return op(andn, var(predef_boolean), var(predef_boolean)); },
             R"(
andn "Boolean" LOC_JUMP
   loadn "Boolean" LOC_REF
      symbol = V
   loadn "Boolean" LOC_REF
      symbol = V
)",
             {}},
            {"boolean and boolean, full evaluation", full_boolean, [&] { return op(andn, var(predef_boolean), var(predef_boolean)); },
             R"(
andn "Boolean" LOC_REG
   loadn "Boolean" LOC_REF
      symbol = V
   loadn "Boolean" LOC_REF
      symbol = V
)",
             {}},
            {"boolean < boolean", {}, [&] { return op(ltn, var(predef_boolean), var(predef_boolean)); },
             R"(
ltn "Boolean" LOC_FLAGS
   loadn "Boolean" LOC_REF
      symbol = V
   loadn "Boolean" LOC_REF
      symbol = V
)",
             {}},
            {"char = char", {}, [&] { return op(equaln, var(predef_char), var(predef_char)); },
             R"(
equaln "Boolean" LOC_FLAGS
   loadn "Char" LOC_REF
      symbol = V
   loadn "Char" LOC_REF
      symbol = V
)",
             {}},
            {"double + double", {}, [&] { return op(addn, var(predef_s64real), var(predef_s64real)); },
             R"(
addn "Double" LOC_FPUREG
   loadn "Double" LOC_REF
      symbol = V
   loadn "Double" LOC_REF
      symbol = V
)",
             {}},
            {"double / double", {}, [&] { return op(slashn, var(predef_s64real), var(predef_s64real)); },
             R"(
slashn "Double" LOC_FPUREG
   loadn "Double" LOC_REF
      symbol = V
   loadn "Double" LOC_REF
      symbol = V
)",
             {}},
            {"double < double", {}, [&] { return op(ltn, var(predef_s64real), var(predef_s64real)); },
             R"(
ltn "Boolean" LOC_FLAGS
   loadn "Double" LOC_REF
      symbol = V
   loadn "Double" LOC_REF
      symbol = V
)",
             {}},
            {"small set + small set", {}, [&] { return op(addn, var(small_set), var(small_set)); },
             R"(
addn "TSmallSet" LOC_REG
   loadn "TSmallSet" LOC_REF
      symbol = V
   loadn "TSmallSet" LOC_REF
      symbol = V
)",
             {}},
            {"small set = small set", {}, [&] { return op(equaln, var(small_set), var(small_set)); },
             R"(
equaln "Boolean" LOC_FLAGS
   loadn "TSmallSet" LOC_REF
      symbol = V
   loadn "TSmallSet" LOC_REF
      symbol = V
)",
             {}},
            {"pchar + 1", extsyntax, [&] { return op(addn, var(predef_char_pointer), int_const(1)); },
             R"(
addn "^Char" LOC_REG
   loadn "^Char" LOC_REF
      symbol = V
   ordconstn "LongInt" LOC_CONST
      value = 1
)",
             {}},
            {"pointer = pointer", {}, [&] { return op(equaln, var(plongint), var(plongint)); },
             R"(
equaln "Boolean" LOC_FLAGS
   typeconvn "^Char" LOC_REF tc_equal
      loadn "PLongInt" LOC_REF
         symbol = V
   typeconvn "^Char" LOC_REF tc_equal
      loadn "PLongInt" LOC_REF
         symbol = V
)",
             {}},
            {"class = class", {}, [&] { return op(equaln, var(base_class), var(base_class)); },
             R"(
equaln "Boolean" LOC_FLAGS
   loadn "TBase" LOC_REF
      symbol = V
   loadn "TBase" LOC_REF
      symbol = V
)",
             {}},
            {"enumeration < enumeration", {}, [&] { return op(ltn, var(enum_e), var(enum_e)); },
             R"(
ltn "Boolean" LOC_FLAGS
   loadn "TE" LOC_REF
      symbol = V
   loadn "TE" LOC_REF
      symbol = V
)",
             {}},
            {"enumeration + enumeration", enum_calc, [&] { return op(addn, var(enum_e), var(enum_e)); },
             R"(
addn "TE" LOC_REG
   loadn "TE" LOC_REF
      symbol = V
   loadn "TE" LOC_REF
      symbol = V
)",
             {}},
        },
        first_pass_messages, pass);
}

// A 64-bit product becomes a call whose last parameter tells whether overflow is checked. A power
// of two has become a shift before that, so Int64 * 4 ends in zvk_shl_int64 with the count 2.
// Currency * Currency gives two nested calls. The division helper takes the divisor as its first
// parameter: the dump, which runs from last to first, lists the product and then 10000. Exchanging
// the two would divide 10000 by the product.
TEST_F(FirstPass, SixtyFourBitProductsAndSets) {
    // With the check switched on the tree has the same form as without it, and only the Boolean
    // constant changes from 0 to 1. The helper is the one that has to notice the overflow, since
    // the call node itself carries no other sign of it.
    auto overflow_checks = [] { current_settings.local_switches.include(cs_check_overflow); };
    // Selects another family of set helpers, which work on the fixed type ZVK_NORMAL_SET. They
    // return the new set as a function result, so these rows have no temp block and no size
    // parameter, and the elements are passed as Byte and not widened to LongInt. The operands are
    // loaded as ZVK_NORMAL_SET without a conversion node around them.
    auto big_endian = [] { target_info.endian = endian_big; };
    // The second argument again makes the difference between an element and a range, and each has
    // a helper of its own: zvk_varset_set gets one number, zvk_varset_set_range gets the lower and
    // the upper bound. The dump lists the upper bound, 9, before the lower one.
    auto element = [&](tnode* low, tnode* high = nullptr) { return tsetelementnode::create(low, high); };
    // A set constant with no element in it. Adding an element to it needs no source set, so it
    // becomes zvk_varset_create_element, which gets just the element, the size and the target,
    // where any other left operand in these rows goes to zvk_varset_set.
    auto empty_set = [&] {
        const tkqunormalset none{};
        return tsetconstnode::create(&none, normal_set);
    };
    // Set arithmetic writes to a temp passed as the var parameter; its size of 32 bytes is 256
    // elements / 8. The tempdeleten, with release_to_normal set, stands before the last temprefn,
    // and that last statement gives the block its value, so their order matters. The operator <>
    // is a notn around the equality helper. Both <= and >= call the contains helper, whose first
    // parameter is the contained set: SetA <= SetB passes SetA, SetB, and SetA >= SetB passes
    // SetB, SetA.
    run_rows(
        {
            {"int64 * int64", {}, [&] { return op(muln, named_var("A", predef_int64), named_var("B", predef_int64)); },
             R"(
calln "Int64" LOC_REG
   proc = $zvk_mul_int64(Int64, Int64, Boolean):Int64
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 0
   callparan "Int64" LOC_INVALID
      loadn "Int64" LOC_REF
         symbol = B
   callparan "Int64" LOC_INVALID
      loadn "Int64" LOC_REF
         symbol = A
)",
             {}},
            {"int64 * int64 checked", overflow_checks, [&] { return op(muln, var(predef_int64), var(predef_int64)); },
             R"(
calln "Int64" LOC_REG
   proc = $zvk_mul_int64(Int64, Int64, Boolean):Int64
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 1
   callparan "Int64" LOC_INVALID
      loadn "Int64" LOC_REF
         symbol = V
   callparan "Int64" LOC_INVALID
      loadn "Int64" LOC_REF
         symbol = V
)",
             {}},
            {"qword * qword", {}, [&] { return op(muln, var(predef_qword), var(predef_qword)); },
             R"(
calln "QWord" LOC_REG
   proc = $zvk_mul_qword(QWord, QWord, Boolean):QWord
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 0
   callparan "QWord" LOC_INVALID
      loadn "QWord" LOC_REF
         symbol = V
   callparan "QWord" LOC_INVALID
      loadn "QWord" LOC_REF
         symbol = V
)",
             {}},
            {"int64 * 4", {}, [&] { return op(muln, var(predef_int64), int_const(4)); },
             R"(
calln "Int64" LOC_REG
   proc = $zvk_shl_int64(Int64, LongInt):Int64
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 2
   callparan "Int64" LOC_INVALID
      loadn "Int64" LOC_REF
         symbol = V
)",
             {}},
            {"currency * currency", {}, [&] { return op(muln, var(predef_s64currency), var(predef_s64currency)); },
             R"(
calln "Currency" LOC_REG
   proc = $zvk_div_int64(Int64, Int64):Int64
   callparan "Int64" LOC_INVALID
      calln "Int64" LOC_REG
         proc = $zvk_mul_int64(Int64, Int64, Boolean):Int64
         callparan "Boolean" LOC_INVALID
            ordconstn "Boolean" LOC_CONST
               value = 0
         callparan "Int64" LOC_INVALID
            loadn "Int64" LOC_REF
               symbol = V
         callparan "Int64" LOC_INVALID
            loadn "Int64" LOC_REF
               symbol = V
   callparan "Int64" LOC_INVALID
      ordconstn "Int64" LOC_CONST
         value = 10000
)",
             {}},
            {"set + set", {}, [&] { return op(addn, var(normal_set), var(normal_set)); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_add_sets(const <Formal type>,const <Formal type>,var <Formal type>, LongInt)
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"set * set", {}, [&] { return op(muln, var(normal_set), var(normal_set)); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_mul_sets(const <Formal type>,const <Formal type>,var <Formal type>, LongInt)
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"set - set", {}, [&] { return op(subn, var(normal_set), var(normal_set)); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_sub_sets(const <Formal type>,const <Formal type>,var <Formal type>, LongInt)
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"set >< set", {}, [&] { return op(symdifn, var(normal_set), var(normal_set)); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_symdif_sets(const <Formal type>,const <Formal type>,var <Formal type>, LongInt)
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"set = set", {}, [&] { return op(equaln, var(normal_set), var(normal_set)); },
             R"(
calln "Boolean" LOC_REG
   proc = $zvk_varset_comp_sets(const <Formal type>,const <Formal type>, LongInt):Boolean
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 32
   callparan "<Formal type>" LOC_INVALID
      loadn "TNormalSet" LOC_REF
         symbol = V
   callparan "<Formal type>" LOC_INVALID
      loadn "TNormalSet" LOC_REF
         symbol = V
)",
             {}},
            {"set <> set", {}, [&] { return op(unequaln, var(normal_set), var(normal_set)); },
             R"(
notn "Boolean" LOC_FLAGS
   calln "Boolean" LOC_REG
      proc = $zvk_varset_comp_sets(const <Formal type>,const <Formal type>, LongInt):Boolean
      callparan "LongInt" LOC_INVALID
         ordconstn "LongInt" LOC_CONST
            value = 32
      callparan "<Formal type>" LOC_INVALID
         loadn "TNormalSet" LOC_REF
            symbol = V
      callparan "<Formal type>" LOC_INVALID
         loadn "TNormalSet" LOC_REF
            symbol = V
)",
             {}},
            {"set <= set", {}, [&] { return op(lten, named_var("SetA", normal_set), named_var("SetB", normal_set)); },
             R"(
calln "Boolean" LOC_REG
   proc = $zvk_varset_contains_sets(const <Formal type>,const <Formal type>, LongInt):Boolean
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 32
   callparan "<Formal type>" LOC_INVALID
      loadn "TNormalSet" LOC_REF
         symbol = SetB
   callparan "<Formal type>" LOC_INVALID
      loadn "TNormalSet" LOC_REF
         symbol = SetA
)",
             {}},
            {"set >= set", {}, [&] { return op(gten, named_var("SetA", normal_set), named_var("SetB", normal_set)); },
             R"(
calln "Boolean" LOC_REG
   proc = $zvk_varset_contains_sets(const <Formal type>,const <Formal type>, LongInt):Boolean
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 32
   callparan "<Formal type>" LOC_INVALID
      loadn "TNormalSet" LOC_REF
         symbol = SetA
   callparan "<Formal type>" LOC_INVALID
      loadn "TNormalSet" LOC_REF
         symbol = SetB
)",
             {}},
            {"set + element", {}, [&] { return op(addn, var(normal_set), element(var(predef_byte))); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_set(const <Formal type>,var <Formal type>, LongInt, LongInt)
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "LongInt" LOC_INVALID
            typeconvn "LongInt" LOC_REG tc_int_2_int
               loadn "Byte" LOC_REF
                  symbol = V
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"set + range", {}, [&] { return op(addn, var(normal_set), element(var(predef_byte), int_const(9, predef_byte))); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_set_range(const <Formal type>,var <Formal type>, LongInt, LongInt, LongInt)
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 9
         callparan "LongInt" LOC_INVALID
            typeconvn "LongInt" LOC_REG tc_int_2_int
               loadn "Byte" LOC_REF
                  symbol = V
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "<Formal type>" LOC_INVALID
            loadn "TNormalSet" LOC_REF
               symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"[] + element", {}, [&] { return op(addn, empty_set(), element(var(predef_byte))); },
             R"(
blockn "TNormalSet" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 32, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_varset_create_element(LongInt, LongInt,var <Formal type>)
         callparan "<Formal type>" LOC_INVALID
            temprefn "TNormalSet" LOC_REF
               temptypedef = "TNormalSet", tempinfo = $ADDRESS
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 32
         callparan "LongInt" LOC_INVALID
            typeconvn "LongInt" LOC_REG tc_int_2_int
               loadn "Byte" LOC_REF
                  symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TNormalSet", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TNormalSet" LOC_REF
         temptypedef = "TNormalSet", tempinfo = $ADDRESS
)",
             {}},
            {"big-endian set + set", big_endian, [&] { return op(addn, var(normal_set), var(normal_set)); },
             R"(
calln "TNormalSet" LOC_REF
   proc = $zvk_set_add_sets(const ZVK_NORMAL_SET,const ZVK_NORMAL_SET):ZVK_NORMAL_SET
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = V
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = V
)",
             {}},
            {"big-endian set - set", big_endian, [&] { return op(subn, var(normal_set), var(normal_set)); },
             R"(
calln "TNormalSet" LOC_REF
   proc = $zvk_set_sub_sets(const ZVK_NORMAL_SET,const ZVK_NORMAL_SET):ZVK_NORMAL_SET
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = V
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = V
)",
             {}},
            {"big-endian set <> set", big_endian, [&] { return op(unequaln, var(normal_set), var(normal_set)); },
             R"(
notn "Boolean" LOC_FLAGS
   calln "Boolean" LOC_REG
      proc = $zvk_set_comp_sets(const ZVK_NORMAL_SET,const ZVK_NORMAL_SET):Boolean
      callparan "ZVK_NORMAL_SET" LOC_INVALID
         loadn "ZVK_NORMAL_SET" LOC_REF
            symbol = V
      callparan "ZVK_NORMAL_SET" LOC_INVALID
         loadn "ZVK_NORMAL_SET" LOC_REF
            symbol = V
)",
             {}},
            {"big-endian set >= set", big_endian, [&] { return op(gten, named_var("SetA", normal_set), named_var("SetB", normal_set)); },
             R"(
calln "Boolean" LOC_REG
   proc = $zvk_set_contains_sets(const ZVK_NORMAL_SET,const ZVK_NORMAL_SET):Boolean
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = SetA
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = SetB
)",
             {}},
            {"big-endian set + range", big_endian, [&] { return op(addn, var(normal_set), element(var(predef_byte), int_const(9, predef_byte))); },
             R"(
calln "TNormalSet" LOC_REF
   proc = $zvk_set_set_range(const ZVK_NORMAL_SET, Byte, Byte):ZVK_NORMAL_SET
   callparan "Byte" LOC_INVALID
      ordconstn "Byte" LOC_CONST
         value = 9
   callparan "Byte" LOC_INVALID
      loadn "Byte" LOC_REF
         symbol = V
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = V
)",
             {}},
            {"big-endian set + element", big_endian, [&] { return op(addn, var(normal_set), element(var(predef_byte))); },
             R"(
calln "TNormalSet" LOC_REF
   proc = $zvk_set_set_byte(const ZVK_NORMAL_SET, Byte):ZVK_NORMAL_SET
   callparan "Byte" LOC_INVALID
      loadn "Byte" LOC_REF
         symbol = V
   callparan "ZVK_NORMAL_SET" LOC_INVALID
      loadn "ZVK_NORMAL_SET" LOC_REF
         symbol = V
)",
             {}},
            {"big-endian [] + element", big_endian, [&] { return op(addn, empty_set(), element(var(predef_byte))); },
             R"(
calln "TNormalSet" LOC_REF
   proc = $zvk_set_create_element(Byte):ZVK_NORMAL_SET
   callparan "Byte" LOC_INVALID
      loadn "Byte" LOC_REF
         symbol = V
)",
             {}},
        },
        first_pass_messages, pass);
}

// Concatenation helpers write to a target given as their var parameter. A sum inside an expression
// gets a temp for it: 4 bytes for an AnsiString, which is a pointer, and 256 for a ShortString,
// which is a length byte and 255 characters. In s := s + t the assignment node disappears and S is
// passed both as the target and as the first piece, so the helper has to cope with the two being
// the same. An empty constant adds nothing, so '' + s is just the load of s.
TEST_F(FirstPass, Strings) {
    // Comparisons with '' need no compare helper. An AnsiString is empty when its pointer is nil,
    // so = becomes a pointer comparison, and orderings look at the length. '' < s turns into
    // length(s) > 0; the operator is mirrored because the operands change sides. Other comparisons
    // test the LongInt from the helper against 0: it is negative when S comes before T, as 'ab'
    // does before 'abc', so s < t is compare(S, T) < 0, and s <> t is the same kind of call
    // unequal to 0.
    run_rows(
        {
            {"s + t", {}, [&] { return op(addn, var(predef_ansistring), var(predef_ansistring)); },
             R"(
blockn "AnsiString" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 4, temptypedef = "AnsiString", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_ansistr_concat(var AnsiString,const AnsiString,const AnsiString)
         callparan "AnsiString" LOC_INVALID
            loadn "AnsiString" LOC_REF
               symbol = V
         callparan "AnsiString" LOC_INVALID
            loadn "AnsiString" LOC_REF
               symbol = V
         callparan "AnsiString" LOC_INVALID
            temprefn "AnsiString" LOC_REF
               temptypedef = "AnsiString", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "AnsiString", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "AnsiString" LOC_REF
         temptypedef = "AnsiString", tempinfo = $ADDRESS
)",
             {}},
            {"s := s + t", {}, [&] { return assign(named_var("S", predef_ansistring), op(addn, named_var("S", predef_ansistring), named_var("T", predef_ansistring))); },
             R"(
calln "untyped" LOC_VOID
   proc = $zvk_ansistr_concat(var AnsiString,const AnsiString,const AnsiString)
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = T
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = S
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = S
)",
             {}},
            {"u := s + t of another type", {}, [&] {
                 // The target is a ShortString, but zvk_ansistr_concat writes an AnsiString, so
                 // the target cannot be handed to it as in the row above. The sum goes to a temp
                 // first, and the result of that block is passed to the conversion helper together
                 // with 255, the most characters a ShortString holds.
                 return assign(var(predef_shortstring), op(addn, var(predef_ansistring), var(predef_ansistring)));
             },
             R"(
calln "ShortString" LOC_REF
   proc = $zvk_ansistr_to_shortstr(LongInt,const AnsiString):ShortString
   callparan "AnsiString" LOC_INVALID
      blockn "AnsiString" LOC_REF
         statementn <nil> LOC_VOID
            nothingn "untyped" LOC_VOID
         statementn <nil> LOC_VOID
            tempcreaten "untyped" LOC_VOID
               size = 4, temptypedef = "AnsiString", tempinfo = $ADDRESS
         statementn <nil> LOC_VOID
            calln "untyped" LOC_VOID
               proc = $zvk_ansistr_concat(var AnsiString,const AnsiString,const AnsiString)
               callparan "AnsiString" LOC_INVALID
                  loadn "AnsiString" LOC_REF
                     symbol = V
               callparan "AnsiString" LOC_INVALID
                  loadn "AnsiString" LOC_REF
                     symbol = V
               callparan "AnsiString" LOC_INVALID
                  temprefn "AnsiString" LOC_REF
                     temptypedef = "AnsiString", tempinfo = $ADDRESS
         statementn <nil> LOC_VOID
            tempdeleten "untyped" LOC_VOID
               release_to_normal: TRUE, temptypedef = "AnsiString", tempinfo = $ADDRESS
         statementn <nil> LOC_REF
            temprefn "AnsiString" LOC_REF
               temptypedef = "AnsiString", tempinfo = $ADDRESS
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 255
)",
             {}},
            {"short + char", {}, [&] { return op(addn, var(predef_shortstring), var(predef_char)); },
             R"(
blockn "ShortString" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 256, temptypedef = "ShortString", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_shortstr_concat(var OpenString,const ShortString,const ShortString)
         callparan "ShortString" LOC_INVALID
            typeconvn "ShortString" LOC_REF tc_char_2_string
               typeconvn "Word" LOC_REG tc_int_2_int
                  orn "LongInt" LOC_REG
                     shln "LongInt" LOC_REG
                        typeconvn "LongInt" LOC_REG tc_int_2_int
                           typeconvn "Byte" LOC_REF tc_int_2_int
                              loadn "Char" LOC_REF
                                 symbol = V
                        ordconstn "LongInt" LOC_CONST
                           value = 8
                     ordconstn "LongInt" LOC_CONST
                        value = 1
         callparan "ShortString" LOC_INVALID
            loadn "ShortString" LOC_REF
               symbol = V
         callparan "OpenString" LOC_INVALID
            temprefn "ShortString" LOC_REF
               temptypedef = "ShortString", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "ShortString", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "ShortString" LOC_REF
         temptypedef = "ShortString", tempinfo = $ADDRESS
)",
             {}},
            {"'' + s", {}, [&] { return op(addn, string_const(""), var(predef_ansistring)); },
             R"(
loadn "AnsiString" LOC_REF
   symbol = V
)",
             {}},
            {"s = ''", {}, [&] { return op(equaln, var(predef_ansistring), string_const("")); },
             R"(
equaln "Boolean" LOC_FLAGS
   typeconvn "^Char" LOC_REF tc_equal
      typeconvn "Pointer" LOC_REF tc_equal
         loadn "AnsiString" LOC_REF
            symbol = V
   niln "^Char" LOC_CONST
)",
             {}},
            {"s < '' on a short string", {}, [&] { return op(ltn, var(predef_shortstring), string_const("")); },
             R"(
ltn "Boolean" LOC_FLAGS
   typeconvn "LongInt" LOC_REG tc_int_2_int
      inlinen "Byte" LOC_REF
         loadn "ShortString" LOC_REF
            symbol = V
   ordconstn "LongInt" LOC_CONST
      value = 0
)",
             {}},
            {"'' < s", {}, [&] { return op(ltn, string_const(""), var(predef_ansistring)); },
             R"(
gtn "Boolean" LOC_FLAGS
   inlinen "LongInt" LOC_REG
      loadn "AnsiString" LOC_REF
         symbol = V
   ordconstn "LongInt" LOC_CONST
      value = 0
)",
             {}},
            {"s < t", {}, [&] { return op(ltn, named_var("S", predef_ansistring), named_var("T", predef_ansistring)); },
             R"(
ltn "Boolean" LOC_FLAGS
   calln "LongInt" LOC_REG
      proc = $zvk_ansistr_compare(const AnsiString,const AnsiString):LongInt
      callparan "AnsiString" LOC_INVALID
         loadn "AnsiString" LOC_REF
            symbol = T
      callparan "AnsiString" LOC_INVALID
         loadn "AnsiString" LOC_REF
            symbol = S
   ordconstn "LongInt" LOC_CONST
      value = 0
)",
             {}},
            {"s <> t on wide strings", {}, [&] { return op(unequaln, var(predef_widestring), var(predef_widestring)); },
             R"(
unequaln "Boolean" LOC_FLAGS
   calln "LongInt" LOC_REG
      proc = $zvk_widestr_compare(const WideString,const WideString):LongInt
      callparan "WideString" LOC_INVALID
         loadn "WideString" LOC_REF
            symbol = V
      callparan "WideString" LOC_INVALID
         loadn "WideString" LOC_REF
            symbol = V
   ordconstn "LongInt" LOC_CONST
      value = 0
)",
             {}},
        },
        first_pass_messages, pass);
}

// The rows get by with the helpers for less, less or equal, and equal; the other relations are
// derived from them. x > y is lt(Y, X), x >= y is le(Y, X), and x <> y is a notn around eq. As
// parameters are dumped from last to first, X standing above Y means that Y is the first argument.
// Leaving out the exchange would turn > into <.
TEST_F(FirstPass, SoftFloat) {
    // The helpers take the records FLOAT64 and FLOAT32REC. The operands are viewed as these by a
    // tc_equal conversion, which leaves the bits alone; a numeric conversion would destroy them.
    // The result of an arithmetic helper is viewed as Double or Single again in the same way,
    // while a comparison already returns a Boolean.
    auto emulated = [] { current_settings.module_switches.include(cs_fp_emulation); };
    // Changes the FPU type and does not ask for emulation, to show that a soft FPU leads to the
    // same helpers and the same record views by itself.
    auto soft_fpu = [] { current_settings.fpu_type = fpu_soft; };
    // Windows CE has float routines of its own, so both the emulation switch and the target system
    // have to be set. These routines take and return Single and Double directly, so the record
    // views are gone from these rows. A Double result is LOC_REG there, while a FLOAT64 record is
    // LOC_REF.
    auto wince = [] {
        current_settings.module_switches.include(cs_fp_emulation);
        target_info.system = system_arm_wince;
    };
    // The operand type picks the helper: Single goes to the float32 names and Double to the
    // float64 ones, and on Windows CE the name ends in s or d, as in adds, LTS and SUBD. A
    // FLOAT32REC comes back in a register, as its 32 bits fit one, so the division of two Singles
    // is LOC_REG where the sum of two Doubles is LOC_REF.
    run_rows(
        {
            {"x < y", emulated, [&] { return op(ltn, named_var("X", predef_s64real), named_var("Y", predef_s64real)); },
             R"(
calln "Boolean" LOC_REG
   proc = $float64_lt(FLOAT64, FLOAT64):Boolean
   callparan "FLOAT64" LOC_INVALID
      typeconvn "FLOAT64" LOC_REF tc_equal
         loadn "Double" LOC_REF
            symbol = Y
   callparan "FLOAT64" LOC_INVALID
      typeconvn "FLOAT64" LOC_REF tc_equal
         loadn "Double" LOC_REF
            symbol = X
)",
             {}},
            {"x > y", emulated, [&] { return op(gtn, named_var("X", predef_s64real), named_var("Y", predef_s64real)); },
             R"(
calln "Boolean" LOC_REG
   proc = $float64_lt(FLOAT64, FLOAT64):Boolean
   callparan "FLOAT64" LOC_INVALID
      typeconvn "FLOAT64" LOC_REF tc_equal
         loadn "Double" LOC_REF
            symbol = X
   callparan "FLOAT64" LOC_INVALID
      typeconvn "FLOAT64" LOC_REF tc_equal
         loadn "Double" LOC_REF
            symbol = Y
)",
             {}},
            {"x >= y", emulated, [&] { return op(gten, named_var("X", predef_s64real), named_var("Y", predef_s64real)); },
             R"(
calln "Boolean" LOC_REG
   proc = $float64_le(FLOAT64, FLOAT64):Boolean
   callparan "FLOAT64" LOC_INVALID
      typeconvn "FLOAT64" LOC_REF tc_equal
         loadn "Double" LOC_REF
            symbol = X
   callparan "FLOAT64" LOC_INVALID
      typeconvn "FLOAT64" LOC_REF tc_equal
         loadn "Double" LOC_REF
            symbol = Y
)",
             {}},
            {"x <> y", emulated, [&] { return op(unequaln, var(predef_s64real), var(predef_s64real)); },
             R"(
notn "Boolean" LOC_FLAGS
   calln "Boolean" LOC_REG
      proc = $float64_eq(FLOAT64, FLOAT64):Boolean
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
)",
             {}},
            {"x + y", emulated, [&] { return op(addn, var(predef_s64real), var(predef_s64real)); },
             R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $float64_add(FLOAT64, FLOAT64):FLOAT64
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
)",
             {}},
            {"x / y on singles", emulated, [&] { return op(slashn, var(predef_s32real), var(predef_s32real)); },
             R"(
typeconvn "Single" LOC_REG tc_equal
   calln "FLOAT32REC" LOC_REG
      proc = $float32_div(FLOAT32REC, FLOAT32REC):FLOAT32REC
      callparan "FLOAT32REC" LOC_INVALID
         typeconvn "FLOAT32REC" LOC_REF tc_equal
            loadn "Single" LOC_REF
               symbol = V
      callparan "FLOAT32REC" LOC_INVALID
         typeconvn "FLOAT32REC" LOC_REF tc_equal
            loadn "Single" LOC_REF
               symbol = V
)",
             {}},
            {"x * y with a soft FPU", soft_fpu, [&] { return op(muln, var(predef_s64real), var(predef_s64real)); },
             R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $float64_mul(FLOAT64, FLOAT64):FLOAT64
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
)",
             {}},
            {"Windows CE single + single", wince, [&] { return op(addn, var(predef_s32real), var(predef_s32real)); },
             R"(
calln "Single" LOC_REG
   proc = $adds(Single, Single):Single
   callparan "Single" LOC_INVALID
      loadn "Single" LOC_REF
         symbol = V
   callparan "Single" LOC_INVALID
      loadn "Single" LOC_REF
         symbol = V
)",
             {}},
            {"Windows CE single < single", wince, [&] { return op(ltn, var(predef_s32real), var(predef_s32real)); },
             R"(
calln "Boolean" LOC_REG
   proc = $LTS(Single, Single):Boolean
   callparan "Single" LOC_INVALID
      loadn "Single" LOC_REF
         symbol = V
   callparan "Single" LOC_INVALID
      loadn "Single" LOC_REF
         symbol = V
)",
             {}},
            {"Windows CE double - double", wince, [&] { return op(subn, var(predef_s64real), var(predef_s64real)); },
             R"(
calln "Double" LOC_REG
   proc = $SUBD(Double, Double):Double
   callparan "Double" LOC_INVALID
      loadn "Double" LOC_REF
         symbol = V
   callparan "Double" LOC_INVALID
      loadn "Double" LOC_REF
         symbol = V
)",
             {}},
        },
        first_pass_messages, pass);
}

// Without emulation just fpu_soft and fpu_libgcc in the table count as soft; fpu_none does not,
// although it stands for no hardware type that could compute. With the switch on, fpu_fpa is soft
// too, so the switch overrides a hardware type. Code that needs this decision should ask
// use_soft_float_helpers and not look at either setting alone.
TEST_F(FirstPass, OneRuleDecidesSoftFloat) {
    struct Case {
        tfputype fpu;
        bool emulation;
        bool soft;
    };
    const Case cases[] = {
        {fpu_fpa, false, false},  {fpu_fpa10, false, false}, {fpu_fpa11, false, false},
        {fpu_vfp, false, false},  {fpu_none, false, false},  {fpu_soft, false, true},
        {fpu_libgcc, false, true}, {fpu_fpa, true, true},     {fpu_soft, true, true},
    };
    for (const Case& c : cases) {
        current_settings.fpu_type = c.fpu;
        // The switch is set or cleared in every case, because all cases share current_settings and
        // the emulation of one would otherwise still be on in the next.
        if (c.emulation)
            current_settings.module_switches.include(cs_fp_emulation);
        else
            current_settings.module_switches.exclude(cs_fp_emulation);
        // The FPU type and the switch are added to the failure text, because the loop has no
        // SCOPED_TRACE that would name the failing row.
        EXPECT_EQ(use_soft_float_helpers(), c.soft) << fputype_names[c.fpu] << " " << c.emulation;
    }
    // The conversions follow the same rule: with a soft FPU a single widens through its helper,
    // never into an FPU register.
    current_settings = initial_settings;
    // The line above takes back what the table left in the settings, so the FPU type is the one
    // thing that asks for helpers here.
    current_settings.fpu_type = fpu_soft;
    tnode* n = ttypeconvnode::create(var(predef_s32real), predef_s64real);
    check(n);
    // The check may replace the conversion by the tree around its helper call, so the location and
    // the dump are read from the node that n names afterwards.
    EXPECT_NE(n->expectloc, LOC_FPUREGISTER);
    EXPECT_NE(dump(n).find("float32_to_float64"), std::string::npos) << dump(n);
    delete n;
}

// An 80-bit real passes the type check, but the first pass has no soft-float helper for it. The
// two error numbers tell the paths apart: 2005082601 comes from the ordinary helpers and
// 2005082602 from those of Windows CE. Exchanging the checks would mean that the target system was
// not looked at.
TEST_F(FirstPass, UnsupportedSoftFloatKindsAreInternalErrors) {
    current_settings.module_switches.include(cs_fp_emulation);
    // Runs the type check alone, so that first_soft_float can be called by hand on a typed node. A
    // complete first pass would raise the internal error here, outside the call that expects it.
    // The owner is made after the check, in case the check has changed n.
    auto extended_sum = [&] {
        tnode* n = op(addn, var(predef_s80real), var(predef_s80real));
        run_type_check(n);
        return std::unique_ptr<tnode>(n);
    };
    auto sum = extended_sum();
    // The static_cast relies on the root still being the add node. Two variables cannot be folded
    // and both have the same type, so the check has no reason to replace it.
    unittest::expect_internal_error(
        [&] { static_cast<taddnode*>(sum.get())->first_soft_float(); }, 2005082601);
    target_info.system = system_arm_wince;
    // The second call gets a new tree, so nothing that the first call may have changed before its
    // error can influence it. The assignment frees the old tree.
    sum = extended_sum();
    unittest::expect_internal_error(
        [&] { static_cast<taddnode*>(sum.get())->first_soft_float(); }, 2005082602);
    // The target system belongs to target_info and not to current_settings, so it is put back by
    // hand; otherwise code that runs after this point would still see Windows CE.
    target_info.system = system_arm_linux;
}

/// An add node whose code generator multiplies two 32-bit operands into 64 bits itself.
class twidemultiplynode : public taddnode {
  public:
    // With this answer the first two rows of the next test keep a muln that has 32-bit operands
    // and an Int64 result, and no call of zvk_mul_int64 appears in them.
    bool use_32x32_to_64_multiply() override { return false; }
};

// The widening of the operands can be dropped when both come from 32-bit types of the same
// signedness, because the multiplication itself delivers 64 bits: 100000 * 100000 = 10000000000 is
// still right. A LongInt and a LongWord need different multiplications, one signed and one
// unsigned, so their row keeps both conversions and calls the 64-bit helper.
TEST_F(FirstPass, WidenedOperandsMultiplyIn32Bits) {
    // New add nodes are made from the class that this pointer names, so it has to be set before a
    // row builds its tree. Set later, it would leave the rows testing the ordinary node.
    addnode_class = &node_class_of<twidemultiplynode>;
    // Puts a 32-bit variable under a conversion node of its own, as int64(a) does in source text.
    // The product is thus an Int64 one from the start, and the first pass has to look below the
    // conversions to find the 32-bit operands.
    auto widened = [&](tdef* def) { return ttypeconvnode::create(var(def), predef_int64); };
    // A constant is judged by its value and not by its type: 100000 is given as an Int64 but fits
    // 32 bits, so it is retyped to LongInt and the muln stays. The constant in the last row is 3
    // shl 40 = 3298534883328, far above 2^31 - 1, so that product goes to zvk_mul_int64 with its
    // variable still widened.
    run_rows(
        {
            {"int64(a) * int64(b)", {}, [&] { return op(muln, widened(predef_longint), widened(predef_longint)); },
             R"(
muln "Int64" LOC_REG
   loadn "LongInt" LOC_REF
      symbol = V
   loadn "LongInt" LOC_REF
      symbol = V
)",
             {}},
            {"int64(a) * 100000", {}, [&] { return op(muln, widened(predef_longint), int_const(100000, predef_int64)); },
             R"(
muln "Int64" LOC_REG
   loadn "LongInt" LOC_REF
      symbol = V
   ordconstn "LongInt" LOC_CONST
      value = 100000
)",
             {}},
            {"int64(a) * int64(w) of other signedness", {}, [&] { return op(muln, widened(predef_longint), widened(predef_ulong)); },
             R"(
calln "Int64" LOC_REG
   proc = $zvk_mul_int64(Int64, Int64, Boolean):Int64
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 0
   callparan "Int64" LOC_INVALID
      typeconvn "Int64" LOC_REG tc_int_2_int
         loadn "LongWord" LOC_REF
            symbol = V
   callparan "Int64" LOC_INVALID
      typeconvn "Int64" LOC_REG tc_int_2_int
         loadn "LongInt" LOC_REF
            symbol = V
)",
             {}},
            {"int64(a) * 2^40", {}, [&] { return op(muln, widened(predef_longint), int_const(int64_t{3} << 40, predef_int64)); },
             R"(
calln "Int64" LOC_REG
   proc = $zvk_mul_int64(Int64, Int64, Boolean):Int64
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 0
   callparan "Int64" LOC_INVALID
      ordconstn "Int64" LOC_CONST
         value = 3298534883328
   callparan "Int64" LOC_INVALID
      typeconvn "Int64" LOC_REG tc_int_2_int
         loadn "LongInt" LOC_REF
            symbol = V
)",
             {}},
        },
        first_pass_messages, pass);
}

// The type check wraps a Currency product and a pointer difference in a division. It must not do
// so again when it meets the inner node a second time, and flags on the nodes record that the step
// is done. A repeated division by 4 would turn the difference of the PLongInt addresses 108 and
// 100 from 2 into 0.
TEST_F(TypeCheckRules, RescalingAndPointerDivisionHappenOnce) {
    current_settings.module_switches.include(cs_extsyntax);
    tnode* product = op(muln, var(predef_s64currency), var(predef_s64currency));
    run_type_check(product);
    // Ownership is taken after the check, which has made product name the new divn at the root.
    // The muln that op returned now lies below it and is freed together with it.
    std::unique_ptr<tnode> owner(product);
    ASSERT_EQ(product->nodetype, divn);
    // The flag stands on the division that takes the product back to ten-thousandths, and so marks
    // it as the rescaling one and not a division written in the source.
    EXPECT_TRUE(product->flags.contains(nf_is_currency));
    // A copy checked again (as an inlined body is) keeps its one division.
    tnode* difference = op(subn, var(plongint), var(plongint));
    run_type_check(difference);
    std::unique_ptr<tnode> division(difference);
    ASSERT_EQ(difference->nodetype, divn);
    // Copies the subn alone, without the divn above it. A division added by the second check would
    // then show at once, because the root of the copy would be a divn.
    tnode* inner = tnode::copy_tree(static_cast<tbinarynode*>(difference)->left);
    // The copy has to bring the flag along. Without it the second check would see an ordinary
    // pointer difference and divide it.
    EXPECT_TRUE(inner->flags.contains(nf_has_pointerdiv));
    // A node that has a result type counts as checked, so clearing the type makes the check below
    // do its work again and not return at once.
    inner->resultdef = nullptr;
    run_type_check(inner);
    std::unique_ptr<tnode> checked_again(inner);
    EXPECT_EQ(inner->nodetype, subn);
    // The type is worked out anew and comes to the native integer, not PLongInt. So the check
    // still treats the node as a valid pointer difference and leaves out nothing but the division.
    EXPECT_EQ(inner->resultdef, predef_native_int);
}

// In Delphi mode an expression inside a type declaration may compute with enumeration values, as
// the bounds of a subrange do. The enumeration constant 1 plus a LongInt is then typed as a
// LongInt without an error, while the sum of two enumerations in the type-check rows draws 4053
// unless enumeration arithmetic is switched on.
TEST_F(TypeCheckRules, EnumerationsComputeInDelphiTypeDeclarations) {
    // Replaces the whole set of modes and does not add to it, so no other mode can be the reason
    // for the result.
    current_settings.mode_switches = {m_delphi};
    // The rule depends on where the expression stands, so the block type has to say type section
    // before the check runs. The tree needs no declaration around it, since the check reads this
    // global.
    block_type = bt_type;
    tnode* n = op(addn, int_const(1, enum_e), var(predef_longint));
    run_type_check(n);
    std::unique_ptr<tnode> owner(n);
    // Put back before the expectations, because block_type is global and neither the dump in a
    // failure text nor anything that runs later should find itself in a type section.
    block_type = bt_body;
    EXPECT_EQ(n->resultdef, predef_longint) << dump(n);
    EXPECT_EQ(times_message_shown(msgid::type_e_operationnotsupported), 0);
}

} // namespace
} // namespace kqc
