// The stabs writer: template expansion, type numbers, the type string of every kind of
// definition, the stabs of every kind of symbol, routines framed by their stabs, line stabs,
// a module's stabs and its start and end stabs, and the link references of a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../asm_check.h"
#include "../symbols/unit_fixture.h"
#include "tests/unit/asmout/debug_fixture.h"
#include "arm/agarmgas.h"
#include "arm/cpubase.h"
#include "arm/cpupara.h"
#include "asmout/aasmtai.h"
#include "asmout/dbgstabs.h"
#include "codegen/paramgr.h"
#include "parser/scanner.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "targets/i_palmos.h"

namespace kqc {
namespace {

using lines = std::vector<std::string>;

/// One line per item: stabs as their directive, labels, comments and the rest in short forms.
lines render(const TAsmList& list) {
    // The array is indexed by the item's stabtype, so its order has to match the enumerators of
    // that type. The trailing blank separates the directive from the text the writer stored in the
    // item.
    static const char* const stab_names[] = {".stabs ", ".stabn ", ".stabd "};
    lines out;
    for (auto* p = list.first(); p; p = p->next) {
        auto* item = static_cast<tai*>(p);
        // Markers are left out of the result, so the expected lists in the tests need not mention
        // them.
        if (item->typ == ait_marker) continue;
        if (item->typ == ait_stab) {
            auto* s = static_cast<tai_stab*>(item);
            out.push_back(stab_names[s->stabtype] + s->str);
        } else if (item->typ == ait_label) {
            out.push_back(static_cast<tai_label*>(item)->labsym->name() + ":");
        } else if (item->typ == ait_comment) {
            out.push_back("# " + static_cast<tai_comment*>(item)->str);
        } else if (item->typ == ait_section) {
            auto* s = static_cast<tai_section*>(item);
            out.push_back("section " + std::to_string(s->sectype) + " " + s->name + " " +
                          std::to_string(s->secorder));
        } else if (item->typ == ait_align) {
            out.push_back("align");
        } else if (item->typ == ait_symbol) {
            auto* s = static_cast<tai_symbol*>(item);
            out.push_back((s->is_global ? "global " : "local ") + s->sym->name());
        } else if (item->typ == ait_symbol_end) {
            out.push_back("end " + static_cast<tai_symbol_end*>(item)->sym->name());
        } else if (item->typ == ait_const) {
            auto* c = static_cast<tai_const*>(item);
            // A constant that refers to a symbol is shown by the symbol's name, and a plain one by
            // its number. The reference test at the end of the program relies on the first form.
            out.push_back("const " + (c->sym ? c->sym->name() : std::to_string(c->value)));
        } else if (item->typ == ait_instruction) {
            // An instruction is reduced to its source line. That is enough to see where a stab
            // landed among the instructions, but a test that needs the opcode or the operands
            // cannot get them from this form.
            out.push_back("instr " +
                          std::to_string(static_cast<tai_cpu_abstract*>(item)->fileinfo.line));
        } else if (item->typ == ait_function_name) {
            out.push_back("function " + static_cast<tai_function_name*>(item)->funcname);
        } else if (item->typ == ait_force_line) {
            out.push_back("force line");
        } else {
            // An item of another kind shows up with the number of its kind, so an unexpected item
            // makes a comparison fail instead of vanishing from the result.
            out.push_back("item " + std::to_string(item->typ));
        }
    }
    return out;
}

// This reads the number a definition has at the moment and assigns none. It must be called after
// the stabs under test were produced, which is why the tests store the result first and build the
// expected text afterwards. A definition without a number gives "0".
std::string n(const tdef* def) {
    return std::to_string(def->stab_number);
}

/// The debug unit with a fresh stabs writer at hand.
class Stabs : public debugtest::DebugUnit {
  protected:
    // The reset goes before the base teardown because it visits the definitions listed in the
    // number table, and these have to be alive for that.
    void TearDown() override {
        forget_numbers();
        DebugUnit::TearDown();
    }

    /// Numbers and states of every type numbered so far back to none, as at a module's end.
    void forget_numbers() { stabs.reset_def_numbers(); }

    /// The type stabs `insert_def` appends for `def` with numbering from 1, written as a table's
    /// definitions are: every type a stab mentions must be written before it.
    lines type_stabs(tdef* def) {
        // Starting again from 1 makes the numbers in the result depend only on the order in which
        // this one definition asks for the types it needs. The same call made twice therefore
        // gives the same text.
        forget_numbers();
        TAsmList list;
        // While the flag is set, asking for the number of a type that has not been written is an
        // internal error. This turns a wrong order of type stabs into a test failure, even where
        // the resulting text would look plausible.
        stabs.writing_def_stabs = true;
        stabs.insert_def(list, def);
        stabs.writing_def_stabs = false;
        return render(list);
    }
    std::string last_type_stab(tdef* def) {
        // The types a definition needs come first, so the last line is the definition's own stab.
        // A class is different: its last line is the stab of its VMT. An empty list gives an empty
        // string, since back() may not be called on it.
        const lines l = type_stabs(def);
        return l.empty() ? std::string() : l.back();
    }

    TDebugInfoStabs stabs;
};

// ---------------------------------------------------------------------------------------------
// Templates

TEST(StabsTemplate, ExpandsVariablesArgumentsAndDollars) {
    struct Case {
        std::string templ;
        tstab_args args;
        std::string expected;
    };
    // A doubled dollar gives one dollar, and a dollar at the very end is kept. A dollar before any
    // other character, here 0 and q, is dropped and the character stays. With x and y as
    // arguments, $2$1$2 becomes yxy. In $${v} the first two dollars are used up as a pair, so what
    // follows is plain text and no variable is looked up.
    const std::vector<Case> cases = {
        {"a$$b", {}, "a$b"},           {"$0x$q", {}, "0xq"},
        {"end$", {}, "end$"},          {"${v}-${w}", {}, "[v]-[w]"},
        {"$2$1$2", {"x", "y"}, "yxy"}, {"\"${v}:$1\"", {"A"}, "\"[v]:A\""},
        {"$${v}", {}, "${v}"},         {"", {}, ""},
    };
    // The value function puts the variable's name in brackets, so the result shows exactly which
    // name the template handed over.
    for (const Case& c : cases)
        EXPECT_EQ(stabs_expand_template(c.templ, c.args,
                                        [](const std::string& v) { return "[" + v + "]"; }),
                  c.expected)
            << c.templ;
}

TEST(StabsTemplate, ValuesAreTakenOnceEachInOrder) {
    // The function answers with the number of calls so far. The result 123 shows that b is asked
    // for a second time at its second place, and that its earlier answer, 1, is not used again.
    std::vector<std::string> asked;
    const std::string s = stabs_expand_template("${b}${a}${b}", {}, [&](const std::string& v) {
        asked.push_back(v);
        return std::to_string(asked.size());
    });
    EXPECT_EQ(s, "123");
    EXPECT_EQ(asked, (lines{"b", "a", "b"}));
}

TEST_F(Stabs, TemplateLimitsAreInternalErrors) {
    const std::string big(255, 'x');
    auto value = [&](const std::string& v) { return v == "big" ? big : std::string(); };
    // Four values of 255 characters with their length bytes fill the 1024 characters exactly.
    EXPECT_EQ(stabs_expand_template("${big}${big}${big}${big}", {}, value).size(), 1020u);
    // The fifth variable has an empty value, but its length byte is still counted: 4 * 256 + 1 is
    // 1025, one more than the limit. The same template without it passes above.
    unittest::expect_internal_error(
        [&] { stabs_expand_template("${big}${big}${big}${big}${e}", {}, value); }, 200411152);
    // Two arguments are given and the template asks for a third, which is an error and not an
    // empty text.
    unittest::expect_internal_error(
        [&] {
            stabs_expand_template("$1$2$3", {"a", "b"}, value);
        },
        200509263);
    // The size variable is known for definitions, where the next test gets 4 for it, but not for
    // symbols. An unknown variable in a symbol's template is an internal error, while the
    // definition's template in the next test turns one into an empty text.
    auto* sym = new tlabelsym("L");
    module->globalsymtable->insert(sym);
    unittest::expect_internal_error([&] { stabs.expand_sym_template(sym, "${savesize}"); },
                                    200401152);
}

TEST_F(Stabs, DefinitionAndSymbolVariables) {
    // The record is the first to ask for a number and so gets 1, its single LONGINT gives the size
    // 4, and the unknown variable at the end leaves nothing behind the last bar.
    auto* rec = record_of("TREC", {{"A", predef_longint}});
    EXPECT_EQ(stabs.expand_def_template(rec, "${sym_name}|${numberstring}|${N_LSYM}|${savesize}|"
                                             "${other}"),
              "TREC|1|128|4|");
    auto* v = new tstaticvarsym("Var1", vs_value, predef_longint, {});
    module->globalsymtable->insert(v);
    EXPECT_EQ(stabs.expand_sym_template(v, "${name} ${ownername} ${line} ${mangledname}"),
              "VAR1 U 7 " + v->mangled_name());
    // These are the decimal codes that come back as the second field of the stabs expected below:
    // 128 for types and labels, 40 and 38 for static variables, 64 for registers, 160 for places
    // on the stack and 36 for routines and constants.
    EXPECT_EQ(stabs.expand_sym_template(
                  v, "${N_LSYM} ${N_LCSYM} ${N_RSYM} ${N_TSYM} ${N_STSYM} ${N_FUNCTION}"),
              "128 40 64 160 38 36");
}

// ---------------------------------------------------------------------------------------------
// Type numbers

TEST_F(Stabs, TypeNumbersStartAtOneAndClassesTakeTwo) {
    // A class uses two numbers in a row: the lower one for its record and the upper one for the
    // pointer that a class variable really is. With LONGINT at 1, the class takes 2 and 3, and the
    // next type gets 4. Its stab_number holds the upper one, so the tests find the record as
    // stab_number - 1.
    auto* cls = new tobjectdef(odt_class, "TC", nullptr);
    auto* ptr = new tpointerdef(predef_longint);
    EXPECT_EQ(stabs.def_stab_number(predef_longint), "1");
    EXPECT_EQ(stabs.def_stab_number(cls), "3");
    EXPECT_EQ(stabs.def_stab_classnumber(cls), "2");
    EXPECT_EQ(stabs.def_stab_number(ptr), "4");
    EXPECT_EQ(stabs.def_stab_number(predef_longint), "1");
    // Being asked for outside the writing of type stabs only marks a type as used. This mark is
    // what later makes write_symtable_defs write it.
    EXPECT_EQ(predef_longint->dbg_state, dbg_state_used);
    // The table is indexed by the type number itself, so a class is found under its upper number.
    EXPECT_EQ(stabs.defnumber_list[3], cls);
    // A class asked for its record number first still gets its pair.
    auto* cls2 = new tobjectdef(odt_class, "TD", nullptr);
    // Numbers 1 to 4 are taken, so the pair is 5 and 6 whichever of the two is asked for first.
    EXPECT_EQ(stabs.def_stab_classnumber(cls2), "5");
    EXPECT_EQ(stabs.def_stab_number(cls2), "6");
}

TEST_F(Stabs, TheNumberTableGrowsWithTheNumbers) {
    std::vector<tdef*> defs;
    // Each pointer type is a definition of its own, although all of them point to LONGINT, so the
    // loop below uses up 600 different numbers.
    for (int i = 0; i < 600; ++i)
        defs.push_back(new tpointerdef(predef_longint));
    for (tdef* d : defs)
        stabs.def_stab_number(d);
    EXPECT_EQ(stabs.defnumber_count, 600);
    // Numbers start at 1, so the last of the 600 definitions sits at index 600 and not at 599.
    EXPECT_EQ(stabs.defnumber_list[600], defs.back());
    // The 16-bit counter runs out with an error rather than wrapping to numbers in use; a
    // class needs both of its numbers.
    stabs.defnumber_count = 0xFFFE;
    // The count is the last number given out. From 65534 one more number, 65535, still fits into
    // 16 bits.
    EXPECT_EQ(stabs.def_stab_number(new tpointerdef(predef_byte)), "65535");
    stabs.defnumber_count = 0xFFFE;
    auto* cls = new tobjectdef(odt_class, "TLATE", nullptr);
    // The class would need 65535 and 65536, and the second does not fit. The check below shows
    // that it is not left with half of its pair: its number stays 0.
    unittest::expect_internal_error([&] { stabs.def_stab_number(cls); }, 200403092);
    EXPECT_EQ(cls->stab_number, 0);
}

TEST_F(Stabs, WritingTypeStabsNeedsTheTypesWrittenFirst) {
    // Nothing has written LONGINT yet, so a stab that mentioned it now would refer to a type the
    // debugger has not read.
    stabs.writing_def_stabs = true;
    unittest::expect_internal_error([&] { stabs.def_stab_number(predef_longint); }, 200403091);
    // A routine counts as written the moment it is numbered.
    tprocdef* pd = routine(module->globalsymtable, "P");
    // The refused request for LONGINT used up no number, so the routine gets 1 even though it is
    // the second to ask.
    EXPECT_EQ(stabs.def_stab_number(pd), "1");
    EXPECT_EQ(pd->dbg_state, dbg_state_written);
}

// ---------------------------------------------------------------------------------------------
// Type stabs of each kind of definition

TEST_F(Stabs, OrdinalStrings) {
    // The two strings are the expected text without and with cs_gdb_valgrind.
    struct Case {
        tdef* def;
        std::string plain;
        std::string valgrind;
    };
    // The upper bound 0x1FFFFFFFF does not fit into 32 bits. Its low half is 0xFFFFFFFF, which
    // reads as -1 when taken as signed, hence the range -5 to -1 below.
    auto* sub = declare("TSUB", new torddef(s32bit, -5, 0x1FFFFFFFFLL));
    // Normally characters, booleans and 64-bit integers are written as negative type numbers,
    // which stand for types built into the debugger. With the valgrind switch they become ranges
    // over themselves, such as r1;0;255. The upper bound of LONGWORD is -1 in both modes, because
    // 4294967295 is cut to a signed 32-bit number. QWORDBOOL shares -23 with LONGBOOL.
    const std::vector<Case> cases = {
        {predef_longint, "\"LONGINT:t1=r1;-2147483648;2147483647;\"",
         "\"LONGINT:t1=r1;-2147483648;2147483647;\""},
        {predef_ulong, "\"LONGWORD:t1=r1;0;-1;\"", "\"LONGWORD:t1=r1;0;-1;\""},
        {predef_byte, "\"BYTE:t1=r1;0;255;\"", "\"BYTE:t1=r1;0;255;\""},
        {predef_char, "\"CHAR:t1=-20;\"", "\"CHAR:t1=r1;0;255;\""},
        {predef_widechar, "\"WIDECHAR:t1=-30;\"", "\"WIDECHAR:t1=r1;0;65535;\""},
        {predef_boolean, "\"BOOLEAN:t1=-21;\"", "\"BOOLEAN:t1=r1;0;255;\""},
        {predef_boolean16, "\"WORDBOOL:t1=-22;\"", "\"WORDBOOL:t1=r1;0;255;\""},
        {predef_boolean32, "\"LONGBOOL:t1=-23;\"", "\"LONGBOOL:t1=r1;0;255;\""},
        {predef_boolean64, "\"QWORDBOOL:t1=-23;\"", "\"QWORDBOOL:t1=r1;0;255;\""},
        {predef_int64, "\"INT64:t1=-31;\"", "\"INT64:t1=r1;0;-1;\""},
        {predef_qword, "\"QWORD:t1=-32;\"", "\"QWORD:t1=r1;0;-1;\""},
        {predef_void, "\"void:t1=1\"", "\"void:t1=1\""},
        // Bounds are the signed low 32 bits.
        {sub, "\"TSUB:t1=r1;-5;-1;\"", "\"TSUB:t1=r1;-5;-1;\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(type_stabs(c.def), (lines{".stabs " + c.plain + ",128,0,0,0"}))
            << c.def->type_name();
        current_settings.global_switches.include(cs_gdb_valgrind);
        EXPECT_EQ(type_stabs(c.def), (lines{".stabs " + c.valgrind + ",128,0,0,0"}))
            << c.def->type_name();
        // The switch is taken back inside the loop, since the next case begins with the plain
        // form. The checks are EXPECTs, so this line is reached even after one has failed.
        current_settings.global_switches.exclude(cs_gdb_valgrind);
    }
}

TEST_F(Stabs, EnumerationsAndSets) {
    // The packing in force while an enumeration is built decides its size. It is raised to 4
    // further down, before any stab is written, and TSMALL still comes out with @s8.
    current_settings.enum_packing = 1;
    auto* small = declare("TSMALL", new tenumdef());
    for (auto [name, value] : {std::pair{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}})
        module->globalsymtable->insert(new tenumsym(name, small, value));
    // The subrange has no member symbols or type name of its own. Its stab lists those members of
    // TSMALL whose values lie from 1 to 2, under an empty name.
    tenumdef* sub = tenumdef::create_subrange(small, 1, 2);
    current_settings.enum_packing = 4;
    auto* wide = declare("TWIDE", new tenumdef());
    // ONE is inserted before ZERO on purpose: the expected stab lists the members by value and not
    // in the order of insertion. At four bytes the enumeration also has no @s size attribute,
    // unlike the one-byte TSMALL.
    module->globalsymtable->insert(new tenumsym("ONE", wide, 1));
    module->globalsymtable->insert(new tenumsym("ZERO", wide, 0));
    auto* set = new tsetdef(wide, 1);

    EXPECT_EQ(type_stabs(small),
              (lines{".stabs \"TSMALL:Tt1=@s8;eRED:0,GREEN:1,BLUE:2,;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(wide), (lines{".stabs \"TWIDE:Tt1=eZERO:0,ONE:1,;\",128,0,0,0"}));
    // A subrange comes after the enumeration it is taken from.
    EXPECT_EQ(type_stabs(sub), (lines{".stabs \"TSMALL:Tt1=@s8;eRED:0,GREEN:1,BLUE:2,;\",128,0,0,0",
                                      ".stabs \":Tt2=@s8;eGREEN:1,BLUE:2,;\",128,0,0,0"}));
    // The attribute gives the size in bits, so the set's size in bytes is multiplied by 8. It is
    // read from the definition to keep the test free of assumptions about how large a set is.
    EXPECT_EQ(type_stabs(set),
              (lines{".stabs \"TWIDE:Tt1=eZERO:0,ONE:1,;\",128,0,0,0",
                     ".stabs \":t2=@s" + std::to_string(set->size() * 8) + ";S1\",128,0,0,0"}));
}

TEST_F(Stabs, ArraysPointersAndRoutineTypes) {
    // After "ar" come the index type, the lower bound, the upper bound and the element type.
    // LONGINT serves as index and as element here, so the number 1 appears at both ends.
    auto* a = array_of(1, 10, predef_longint);
    // Open and dynamic arrays have no fixed upper bound. Both are built with the range 0 to -1,
    // and that range is written as it stands.
    auto* open = array_of(0, -1, predef_longint);
    auto* dyn = array_of(0, -1, predef_longint, {ado_IsDynamicArray});
    // Values 0 to 3 need two bits each, so eight elements take 16 bits. The element type gets its
    // own stab as number 2, although the string of the packed array does not mention that number.
    auto* packed = array_of(0, 7, new torddef(u8bit, 0, 3), {ado_IsBitPacked});
    auto* ptr = new tpointerdef(predef_longint);
    // The stab reads from left to right: a pointer to a function whose result is type 1.
    // Parameters do not appear in it.
    auto* pv = new tprocvardef(0);
    pv->returndef = predef_longint;
    const std::string longint = ".stabs \"LONGINT:t1=r1;-2147483648;2147483647;\",128,0,0,0";
    EXPECT_EQ(type_stabs(a), (lines{longint, ".stabs \":t2=ar1;1;10;1\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(open), (lines{longint, ".stabs \":t2=ar1;0;-1;1\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(dyn), (lines{longint, ".stabs \":t2=ar1;0;-1;1\",128,0,0,0"}));
    // Two-bit elements: 16 bits over the range 0..7 of the index type.
    EXPECT_EQ(type_stabs(packed), (lines{longint, ".stabs \":t2=r2;0;3;\",128,0,0,0",
                                         ".stabs \":t3=@s16;@S;Sr1;0;7;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(ptr), (lines{longint, ".stabs \":t2=*1\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(pv), (lines{longint, ".stabs \":t2=*f1\",128,0,0,0"}));
}

TEST_F(Stabs, Strings) {
    // The character type comes first, then the byte type (and the length type of a long string).
    const std::string chr = ".stabs \"CHAR:t1=-20;\",128,0,0,0";
    // The byte type is a range over itself, so its own number stands on both sides of the equals
    // sign. These two constants can be shared because the character type and the byte type get 1
    // and 2 in each of the strings that use them.
    const std::string byte = ".stabs \"BYTE:t2=r2;0;255;\",128,0,0,0";
    EXPECT_EQ(
        type_stabs(tstringdef::create_short(20)),
        (lines{chr, byte, ".stabs \":Tt3=s21length:2,0,8;st:ar2;1;20;1,8,160;;\",128,0,0,0"}));
    // A length of 0 stands for the default of 255 characters. The total is 256 bytes with the
    // length byte, and the text takes 255 * 8 = 2040 bits from bit 8 on.
    EXPECT_EQ(
        type_stabs(tstringdef::create_short(0)),
        (lines{chr, byte, ".stabs \":Tt3=s256length:2,0,8;st:ar2;1;255;1,8,2040;;\",128,0,0,0"}));
    // The 305 bytes are a length of 4 bytes, one filler byte and 300 characters. The text
    // therefore starts at bit 32 + 8 = 40 and takes 300 * 8 = 2400 bits.
    EXPECT_EQ(type_stabs(tstringdef::create_long(300)),
              (lines{chr, byte, ".stabs \"LONGWORD:t3=r3;0;-1;\",128,0,0,0",
                     ".stabs \":Tt4=s305length:3,0,32;dummy:2,32,8;st:ar3;1;300;1,40,2400;;\","
                     "128,0,0,0"}));
    // An ansistring is described as a mere pointer to its characters, without length or other
    // fields. The byte type is still written before it, which moves the string itself to number 3.
    // A widestring brings only its character type along and so gets 2.
    EXPECT_EQ(type_stabs(predef_ansistring),
              (lines{chr, byte, ".stabs \"ANSISTRING:Tt3=*1\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(predef_widestring), (lines{".stabs \"WIDECHAR:t1=-30;\",128,0,0,0",
                                                    ".stabs \"WIDESTRING:Tt2=*1\",128,0,0,0"}));
}

TEST_F(Stabs, FloatsFilesAndTypesWithoutLayout) {
    const std::string longint = ".stabs \"LONGINT:t1=r1;-2147483648;2147483647;\",128,0,0,0";
    // A float is written as a range over LONGINT whose lower bound is the size in bytes and whose
    // upper bound is 0, which is how stabs tell a float from an ordinal range.
    EXPECT_EQ(type_stabs(predef_s64real),
              (lines{longint, ".stabs \"DOUBLE:t2=r1;8;0;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(predef_s32real),
              (lines{longint, ".stabs \"SINGLE:t2=r1;4;0;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(new tfloatdef(s80real)),
              (lines{longint, ".stabs \":t2=r1;10;0;\",128,0,0,0"}));
    // The 64-bit comp and currency types have the negative size -8, which keeps them apart from
    // DOUBLE with its 8.
    EXPECT_EQ(type_stabs(new tfloatdef(s64comp)),
              (lines{longint, ".stabs \":t2=r1;-8;0;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(new tfloatdef(s64currency)),
              (lines{longint, ".stabs \":t2=r1;-8;0;\",128,0,0,0"}));

    tfiledef* text = tfiledef::create_text();
    // The fields written below follow each other without gaps: 96 + 256 = 352, 352 + 128 = 480,
    // and NAME ends at 480 + 2048 = 2528 bits, or 316 bytes. The size of the whole file record is
    // read from the definition instead, since it need not end with NAME.
    const std::string size = std::to_string(text->size());
    EXPECT_EQ(type_stabs(text),
              (lines{longint, ".stabs \"BYTE:t2=r2;0;255;\",128,0,0,0",
                     ".stabs \"CHAR:t3=-20;\",128,0,0,0",
                     ".stabs \":Tt4=s" + size +
                         "HANDLE:1,0,32;MODE:1,32,32;RECSIZE:1,64,32;_PRIVATE:ar1;1;32;3,96,256;"
                         "USERDATA:ar1;1;16;2,352,128;NAME:ar1;0;255;3,480,2048;;\",128,0,0,0"}));
    // A typed file has the same fields as a text file, and only its size may differ. Its element
    // type LONGINT adds no number, because the file's own fields already use it as number 1, so
    // the file is number 4 as before.
    EXPECT_EQ(last_type_stab(tfiledef::create_typed(predef_longint)),
              ".stabs \":Tt4=s" + std::to_string(tfiledef::create_typed(predef_longint)->size()) +
                  "HANDLE:1,0,32;MODE:1,32,32;RECSIZE:1,64,32;_PRIVATE:ar1;1;32;3,96,256;"
                  "USERDATA:ar1;1;16;2,352,128;NAME:ar1;0;255;3,480,2048;;\",128,0,0,0");

    // A type without a layout is written as "formal" followed by its own number. No other type is
    // needed for it, so a single stab comes out.
    EXPECT_EQ(type_stabs(new tformaldef()), (lines{".stabs \":t1=formal1;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(new tvariantdef(vt_normalvariant)),
              (lines{".stabs \":t1=formal1;\",128,0,0,0"}));
    EXPECT_EQ(type_stabs(new tundefineddef()), (lines{".stabs \":t1=formal1;\",128,0,0,0"}));

    // A class reference has no layout of its own and is written as another name for the predefined
    // VMT pointer type. Writing that type first brings in further types, so the numbers are read
    // afterwards and not spelled out.
    auto* ref = new tclassrefdef(new tobjectdef(odt_class, "TK", nullptr));
    const lines l = type_stabs(ref);
    EXPECT_EQ(l.back(), ".stabs \":t" + n(ref) + "=" + n(predef_pvmt) + "\",128,0,0,0");
}

TEST_F(Stabs, KindsWithoutATypeStringAreInternalErrors) {
    // Each error number tells where the case was turned down: the first belongs to floats without
    // a string, the second to kinds of definitions for which there is no string at all.
    unittest::expect_internal_error([&] { type_stabs(new tfloatdef(s128real)); }, 200509261);
    unittest::expect_internal_error([&] { type_stabs(new terrordef()); }, 200512203);
    // A forward type is entered in no table: the test owns it.
    auto forward = std::make_unique<tforwarddef>("TX", tfileposinfo{});
    unittest::expect_internal_error([&] { type_stabs(forward.get()); }, 200512203);
    // The number table may still hold the forward type, which is destroyed at the end of this
    // block. Without the reset here, the one in TearDown could visit a dead object.
    forget_numbers();
}

TEST_F(Stabs, GenericDefinitionsAreNeverWritten) {
    auto* rec = record_of("TGEN", {{"A", predef_longint}});
    rec->defoptions.include(df_generic);
    EXPECT_EQ(type_stabs(rec), lines{});
    // The state becomes written although no stab was produced, so the definition counts as done
    // and is not taken up again. The empty list above also shows that the type of its field was
    // not brought in.
    EXPECT_EQ(rec->dbg_state, dbg_state_written);
}

TEST_F(Stabs, Records) {
    const std::string longint = ".stabs \"LONGINT:t1=r1;-2147483648;2147483647;\",128,0,0,0";
    auto* rec = record_of("TREC", {{"A", predef_longint}, {"B", predef_longint}});
    // The number after the "s" is the size in bytes, while each field gives its type, its offset
    // in bits and its size in bits. B, at byte 4, therefore has offset 32.
    EXPECT_EQ(type_stabs(rec),
              (lines{longint, ".stabs \"TREC:Tt2=s8A:1,0,32;B:1,32,32;;\",128,0,0,0"}));

    // With an alignment of 1 there is no gap behind the one-byte C, so L starts at bit 8 and the
    // record takes 5 bytes. Types are numbered in the order of the fields, which makes the byte
    // type 1 and LONGINT 2.
    auto* packed = record_of("TPACKED", {{"C", predef_byte}, {"L", predef_longint}}, 1);
    EXPECT_EQ(last_type_stab(packed), ".stabs \"TPACKED:Tt3=s5C:1,0,8;L:2,8,32;;\",128,0,0,0");

    // Variant parts overlay each other behind the tag.
    auto* fixed = new trecordsymtable(0);
    field(fixed, "TAG", predef_longint);
    auto* v1 = new trecordsymtable(0);
    field(v1, "X", predef_longint);
    auto* v2 = new trecordsymtable(0);
    field(v2, "Y", predef_byte);
    // Both variant parts are merged in at byte 4, right behind the four-byte tag, so X and Y each
    // start at bit 32.
    fixed->merge_fields(v1, 4);
    fixed->merge_fields(v2, 4);
    // The size is set by hand to the tag's 4 bytes plus the 4 bytes of the larger part, X.
    fixed->set_data_size(8);
    // The merge has moved the fields into the fixed table, as the stab below names them, so the
    // two tables can be freed before the record is described.
    TSymtable::free_table(v1);
    TSymtable::free_table(v2);
    auto* variant = declare("TVAR", new trecorddef(fixed));
    EXPECT_EQ(last_type_stab(variant),
              ".stabs \"TVAR:Tt3=s8TAG:1,0,32;X:1,32,32;Y:2,32,8;;\",128,0,0,0");

    // Bit-packed fields have bit offsets and bit sizes of their own.
    auto* bits =
        record_of("TBITS", {{"P", new torddef(u8bit, 0, 3)}, {"Q", new torddef(u8bit, 0, 31)}},
                  tabstractrecordsymtable::bit_packing);
    const lines l = type_stabs(bits);
    ASSERT_EQ(l.size(), 3u);
    // P needs two bits for 0 to 3 and Q five bits for 0 to 31. Q starts at bit 2, right behind P,
    // and the seven bits together fit into a record of one byte.
    EXPECT_EQ(l[2], ".stabs \"TBITS:Tt3=s1P:1,0,2;Q:2,2,5;;\",128,0,0,0");

    // A field size is capped at 0x0FFFFFFF bytes before it becomes bits, so it stays a 32-bit
    // number.
    tarraydef* huge_array = array_of(0, 0x1FFFFFFF, predef_byte);
    auto* huge = record_of("THUGE", {{"H", huge_array}});
    const std::string stab = last_type_stab(huge);
    // The array has 0x1FFFFFFF + 1 = 536870912 bytes, and the record's size is written in full.
    // The field's size is cut to 0x0FFFFFFF bytes, which gives 268435455 * 8 = 2147483640 bits,
    // just below the limit of a signed 32-bit number.
    EXPECT_EQ(stab, ".stabs \"THUGE:Tt" + n(huge) + "=s536870912H:" + n(huge_array) +
                        ",0,2147483640;;\",128,0,0,0");
}

TEST_F(Stabs, ObjectsAndClassesWithFieldsAndMethods) {
    auto* base = declare("TBASE", new tobjectdef(odt_class, "TBASE", nullptr));
    field(base->member_table, "F", predef_longint, sp_private);
    // The VMT field goes in after F, and its place is kept in vmt_offset. The expected text reads
    // the offset from there, so the test does not depend on the layout of the class.
    base->insert_vmt_field();
    tprocdef* doit = method(base, "DoIt");
    doit->procoptions.include(po_virtualmethod);
    // The number of a virtual method is set by hand and must come back in the method's entry, as
    // the 3 in "A*3".
    doit->extnumber = 3;

    auto* derived = declare("TDERIVED", new tobjectdef(odt_class, "TDERIVED", base));
    field(derived->member_table, "G", predef_byte, sp_protected);
    tprocdef* ctor = method(derived, "Create");
    ctor->proctypeoption = potype_constructor;
    uint16_t nr = 10;
    // Each parameter shows one form of the constructor's argument text. A type name is written
    // with its length in front, as in 7LONGINT. Untyped var and const parameters give 3var and
    // 5const, and the pointer type without a name gives 11unnamedtype.
    for (auto [name, spez, def] :
         {std::tuple{"A", vs_value, static_cast<tdef*>(predef_longint)},
          {"B", vs_var, predef_formal},
          {"C", vs_const, predef_formal},
          {"D", vs_value, static_cast<tdef*>(new tpointerdef(predef_byte))}})
        ctor->parast->insert(new tparavarsym(name, nr++, spez, def, {}));
    // The parameters were inserted into the table directly, so the definition's own parameter list
    // has to be built again before it is used.
    ctor->rebuild_para_list();

    const lines l = type_stabs(derived);
    // The stab_number of a class is that of its pointer, and the record's number is one lower.
    // Both lines must come after type_stabs, which hands the numbers out.
    const std::string b = std::to_string(base->stab_number - 1);
    const std::string d = std::to_string(derived->stab_number - 1);
    // Only whole lines are looked for, at any place in the list. The order of the stabs that come
    // before the derived class is left open here.
    auto has = [&](const std::string& line) {
        return std::find(l.begin(), l.end(), line) != l.end();
    };
    // The private field is marked /0 and the VMT field is named $vf with the record's number. The
    // virtual method's entry ends with its VMT number 3 and the class it was introduced in. The
    // closing ~% names the class that holds the VMT, which for the base is itself.
    EXPECT_TRUE(has(".stabs \"TBASE:Tt" + b + "=s" + std::to_string(base->member_table->data_size) +
                    "F:/0" + n(predef_longint) + ",0,32;$vf" + b + ":" + n(predef_vtblarray) + "," +
                    std::to_string(base->vmt_offset * 8) + ";DOIT::" + n(doit) + "=##" +
                    n(predef_void) + ";:;2A*3;" + b + ";;;~%" + b + ";\",128,0,0,0"));
    // The class proper is an unnamed pointer to the record, and the VMT follows as a static
    // variable, code 38, at its assembler name.
    EXPECT_TRUE(has(".stabs \":Tt" + n(base) + "=*" + b + "\",128,0,0,0"));
    EXPECT_TRUE(has(".stabs \"vmt_UTBASE:S" + n(predef_vmt_record) + "\",38,0,0," +
                    base->vmt_mangled_name()));
    // The derived record: its parent, its own field, the constructor's argument names, and
    // the VMT of the oldest ancestor that has one.
    auto* g = static_cast<tfieldvarsym*>(derived->member_table->find("G"));
    EXPECT_TRUE(has(".stabs \"TDERIVED:Tt" + d + "=s" +
                    std::to_string(derived->member_table->data_size) + "!1,020," + b + ";G:/1" +
                    n(predef_byte) + "," + std::to_string(g->fieldoffset * 8) +
                    ",8;CREATE::" + n(ctor) + "=##" + n(predef_void) +
                    ";:__ct__7LONGINT3var5const11unnamedtype;2A.;;~%" + b + ";\",128,0,0,0"));
    // Record, pointer and VMT come in this order, so the stab of the class itself is the last but
    // one.
    EXPECT_EQ(l[l.size() - 2], ".stabs \":Tt" + n(derived) + "=*" + d + "\",128,0,0,0");
    EXPECT_EQ(l.back(), ".stabs \"vmt_UTDERIVED:S" + n(predef_vmt_record) + "\",38,0,0," +
                            derived->vmt_mangled_name());
    // Everything a stab mentions was written before it.
    for (tdef* def : {static_cast<tdef*>(base), static_cast<tdef*>(predef_vtblarray),
                      static_cast<tdef*>(predef_vmt_record)})
        EXPECT_EQ(def->dbg_state, dbg_state_written);
    // The pointer stab of the class was written without a name, yet the class still has its type
    // symbol afterwards.
    EXPECT_EQ(base->typesym->name(), "TBASE");

    // An object type, unlike a class, is the record itself: it takes one number, no pointer stab
    // follows, and without a virtual method there is no VMT part. A public field also has no
    // visibility mark.
    auto* obj = declare("TOBJ", new tobjectdef(odt_object, "TOBJ", nullptr));
    field(obj->member_table, "X", predef_longint);
    const lines o = type_stabs(obj);
    EXPECT_EQ(o.back(), ".stabs \"TOBJ:Tt" + n(obj) + "=s" +
                            std::to_string(obj->member_table->data_size) +
                            "X:" + n(predef_longint) + ",0,32;;\",128,0,0,0");
}

TEST_F(Stabs, MethodEntries) {
    struct Case {
        std::string name;
        std::function<void(tprocdef*)> adjust;
        std::string args;       ///< the argument text of the entry
        std::string visibility; ///< its visibility digit
    };
    // This adds an untyped parameter. Its name and number are taken from the count of symbols
    // already there, so it can be called several times for one method.
    auto formal = [](tprocdef* pd, tvarspez spez) {
        pd->parast->insert(new tparavarsym(
            "P" + std::to_string(pd->parast->sym_list->count()),
            static_cast<uint16_t>(10 + pd->parast->sym_list->count()), spez, predef_formal, {}));
        pd->rebuild_para_list();
    };
    // The strict forms of private and protected have the same digits as the plain ones, 0 and 1,
    // and public is 2. For the destructor, the untyped out parameter gives 3out while the untyped
    // value parameter adds nothing to the text.
    const std::vector<Case> cases = {
        {"public", [](tprocdef*) {}, "", "2"},
        {"private", [](tprocdef* pd) { pd->symoptions = {sp_private}; }, "", "0"},
        {"strict private", [](tprocdef* pd) { pd->symoptions = {sp_strictprivate}; }, "", "0"},
        {"protected", [](tprocdef* pd) { pd->symoptions = {sp_protected}; }, "", "1"},
        {"strict protected", [](tprocdef* pd) { pd->symoptions = {sp_strictprotected}; }, "", "1"},
        {"destructor with untyped out and value parameters",
         [&](tprocdef* pd) {
             pd->proctypeoption = potype_destructor;
             formal(pd, vs_out);
             formal(pd, vs_value);
         },
         "__dt__3out", "2"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case needs a type name of its own, because all the types go into the same unit
        // table.
        const std::string name = "TM" + std::to_string(i++);
        auto* obj = declare(name, new tobjectdef(odt_object, name, nullptr));
        tprocdef* pd = method(obj, "Run");
        c.adjust(pd);
        // An overload: only the first definition of a name has an entry.
        symtable_stack->push(obj->member_table);
        // The object's table is on top of the stack while the overload is created, so that the
        // definition is entered there and not in the table of the unit.
        auto* other = new tprocdef(1);
        symtable_stack->pop(obj->member_table);
        other->_class = obj;
        other->procsym = pd->procsym;
        // The overload has a parameter and the first definition has none in most cases. If its
        // entry were written too, or written instead, the argument text or the number after RUN
        // would differ.
        pd->procsym->add_procdef(other);
        other->parast->insert(new tparavarsym("A", 10, vs_value, predef_longint, {}));
        other->rebuild_para_list();
        const std::string stab = last_type_stab(obj);
        // The object has no data fields, so the method follows the size directly. A method that is
        // not virtual ends with "A." instead of a VMT number.
        EXPECT_EQ(stab, ".stabs \"" + name + ":Tt" + n(obj) + "=s" +
                            std::to_string(obj->member_table->data_size) + "RUN::" + n(pd) + "=##" +
                            n(predef_void) + ";:" + c.args + ";" + c.visibility +
                            "A.;;\",128,0,0,0")
            << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Tables of definitions

TEST_F(Stabs, WriteSymtableDefsWritesTheUsedDefinitions) {
    auto* used = record_of("TUSED", {{"A", predef_longint}});
    auto* unused = record_of("TUNUSED", {{"A", predef_longint}});
    auto* deleted = record_of("TDELETED", {{"A", predef_longint}});
    // These two calls play the part of symbols that mention the types. They hand out 1 and 2, so
    // LONGINT, first needed when the record is written, gets 3 and still stands before it.
    stabs.def_stab_number(used);
    stabs.def_stab_number(deleted);
    // The definition is marked as deleted only after it was numbered. It must be left out all the
    // same.
    deleted->defoptions.include(df_deleted);
    TAsmList list;
    stabs.write_symtable_defs(list, module->globalsymtable);
    const std::string frame = "unit U has index " + std::to_string(module->loaded_index);
    EXPECT_EQ(render(list),
              (lines{"# Defs - Begin " + frame,
                     ".stabs \"LONGINT:t3=r3;-2147483648;2147483647;\",128,0,0,0",
                     ".stabs \"TUSED:Tt1=s4A:3,0,32;;\",128,0,0,0", "# Defs - End " + frame}));
    // A type that nobody asked a number for is passed over and is not marked in any way.
    EXPECT_EQ(unused->dbg_state, dbg_state_unused);
    EXPECT_FALSE(stabs.writing_def_stabs);

    TAsmList local;
    // The implementation table has a heading of its own, and the frame is written even when
    // nothing lies between its two lines.
    stabs.write_symtable_defs(local, module->localsymtable);
    EXPECT_EQ(render(local),
              (lines{"# Defs - Begin Staticsymtable", "# Defs - End Staticsymtable"}));
}

// ---------------------------------------------------------------------------------------------
// Symbols

TEST_F(Stabs, SymbolsOfEachKind) {
    tprocdef* routine_def = routine(module->globalsymtable, "R");
    auto global = [&](const char* name, tvaroptions options) -> tsym* {
        auto* v = new tstaticvarsym(name, vs_value, predef_longint, options);
        module->globalsymtable->insert(v);
        return v;
    };
    auto local = [&](const char* name, tdef* def, int32_t refs) -> tsym* {
        auto* v = new tlocalvarsym(name, vs_value, def, {});
        routine_def->localst->insert(v);
        // A local variable with no references gets no stab, so each case states its count.
        v->refs = refs;
        return v;
    };
    uint16_t nr = 0;
    // Each parameter gets a number 10 above the last one, since all the cases add to the same
    // parameter table.
    auto param = [&](const char* name, tvarspez spez, tdef* def, tvaroptions options = {}) {
        auto* p = new tparavarsym(name, nr += 10, spez, def, options);
        routine_def->parast->insert(p);
        return p;
    };
    auto in_table = [&](tsym* sym) {
        module->globalsymtable->insert(sym);
        return sym;
    };
    struct Case {
        std::string name;
        std::function<tsym*()> make;
        /// "" for no stab; "{mangled}" stands for the assembler name, "{type}" for the number
        /// of the variable's type.
        std::string expected;
    };
    // The symbols are made by functions, so each is built only when its turn comes and the numbers
    // start afresh. No type stabs are written here, so the first type mentioned is number 1 even
    // when it is DOUBLE. The last field is an address, a stack offset or a register's stab number,
    // 4 for r4 and 32 for f2. A var parameter is "v", but with a local copy or as an open string
    // it is "p".
    const std::vector<Case> cases = {
        {"global variable", [&] { return global("V", {}); }, "\"V:S1\",40,0,7,{mangled}"},
        {"typed constant", [&] { return global("TC", {vo_is_typed_const}); },
         "\"TC:S1\",38,0,7,{mangled}"},
        {"thread variable", [&] { return global("TV", {vo_is_thread_var}); },
         "\"TV:S1\",40,0,7,{mangled}+4"},
        {"external variable", [&] { return global("EV", {vo_is_external}); }, ""},
        {"register variable", [&] { return in_register(global("RV", {}), "r4"); },
         "\"RV:r1\",64,0,7,4"},
        {"local in memory", [&] { return at_reference(local("L", predef_longint, 1), -8); },
         "\"L:1\",160,0,7,-8"},
        {"local in a floating-point register",
         [&] { return in_register(local("F", predef_s64real, 2), "f2"); }, "\"F:r1\",64,0,7,32"},
        {"unreferenced local", [&] { return local("U", predef_longint, 0); }, ""},
        {"value parameter", [&] { return at_reference(param("P", vs_value, predef_longint), 4); },
         "\"P:p1\",160,0,7,4"},
        {"var parameter", [&] { return at_reference(param("Q", vs_var, predef_longint), 8); },
         "\"Q:v1\",160,0,7,8"},
        {"var parameter with a local copy",
         [&] { return at_reference(param("W", vs_var, predef_longint, {vo_has_local_copy}), 12); },
         "\"W:p1\",160,0,7,12"},
        {"var open string",
         [&] { return at_reference(param("S", vs_var, predef_openshortstring), 16); },
         "\"S:p{type}\",160,0,7,16"},
        {"parameter in a register",
         [&] { return in_register(param("RP", vs_value, predef_longint), "r0"); },
         "\"RP:rp1\",64,0,7,0"},
        {"register without a stab number",
         [&] {
             tsym* v = in_register(local("IR", predef_longint, 1), "r0");
             // The helper first places the variable in a real register, and then the register is
             // replaced by number 100, for which there is no stab number. The variable is skipped
             // without an error.
             static_cast<tabstractnormalvarsym*>(v)->localloc.register_() =
                 make_register(R_INTREGISTER, R_SUBNONE, 100);
             return v;
         },
         ""},
        {"label", [&] { return in_table(new tlabelsym("LBL")); }, "\"LBL\",128,0,7,0"},
        {"type",
         [&] {
             // Only the type's name with its number is written here. The layout of the record
             // belongs to the type stab, which insert_def produces.
             return record_of("TR", {{"A", predef_longint}})->typesym;
         },
         "\"TR:Tt1\",128,0,7,0"},
        {"enumeration member", [&] { return in_table(new tenumsym("E", new tenumdef(), 0)); }, ""},
    };
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    for (const Case& c : cases) {
        forget_numbers();
        tsym* sym = c.make();
        TAsmList list;
        stabs.insert_sym_stab(list, sym);
        std::string expected = c.expected;
        if (expected.find("{mangled}") != std::string::npos)
            expected = replace(expected, "{mangled}", sym->mangled_name());
        if (expected.find("{type}") != std::string::npos)
            expected = replace(expected, "{type}", n(static_cast<tabstractvarsym*>(sym)->vardef));
        EXPECT_EQ(render(list), expected.empty() ? lines{} : lines{".stabs " + expected}) << c.name;
        // Symbols that get no stab are marked as written too, so a later pass over their table
        // does not look at them again.
        EXPECT_TRUE(sym->is_dbg_written) << c.name;
    }
}

TEST_F(Stabs, VariablesInUnexpectedLocationsAreInternalErrors) {
    tprocdef* pd = routine(module->globalsymtable, "R");
    auto* v = new tlocalvarsym("L", vs_value, predef_longint, {});
    pd->localst->insert(v);
    // Without a reference the variable would be skipped before its location is looked at. With
    // one, the location that was never set leads to the error.
    v->refs = 1;
    TAsmList list;
    unittest::expect_internal_error([&] { stabs.insert_sym_stab(list, v); }, 2003091814);
    auto* p = new tparavarsym("P", 10, vs_value, predef_longint, {});
    pd->parast->insert(p);
    unittest::expect_internal_error([&] { stabs.insert_sym_stab(list, p); }, 2003091814);
    auto* self = new tparavarsym("self", 2, vs_value, predef_longint, {vo_is_self});
    pd->parast->insert(self);
    // The self parameter is handled on a path of its own, which shows in its own error number.
    unittest::expect_internal_error([&] { stabs.insert_sym_stab(list, self); }, 2003091815);
    auto* typeless = new ttypesym("TNONE", nullptr);
    module->globalsymtable->insert(typeless);
    unittest::expect_internal_error([&] { stabs.insert_sym_stab(list, typeless); }, 200509262);
}

TEST_F(Stabs, SelfParametersAndStaticFields) {
    auto* cls = declare("TC", new tobjectdef(odt_class, "TC", nullptr));
    auto* obj = declare("TO", new tobjectdef(odt_object, "TO", nullptr));
    // This adds a method to the type and gives it a self parameter at offset -12. The name comes
    // from the number of symbols in the type, which keeps the methods of one type apart.
    auto self_of = [&](tobjectdef* od, tprocoption option, TCGLoc loc) {
        tprocdef* pd = method(od, "M" + std::to_string(od->member_table->sym_list->count()));
        if (option != po_none) pd->procoptions.include(option);
        auto* self = new tparavarsym("self", 2, vs_value, od, {vo_is_self});
        pd->parast->insert(self);
        at_reference(self, -12);
        // The helper has just filled in a memory location. Only its kind is replaced here, which
        // is how the last case gets a self in a register.
        self->localloc.loc = loc;
        return self;
    };
    struct Case {
        std::string name;
        tsym* self;
        // The expected text is a function because the types have no numbers until the stab was
        // produced. The symbols themselves are made while the table is built.
        std::function<std::string()> expected;
    };
    // Self of a class is already a pointer and is passed by value, "p", while self of an object
    // type is a reference, "v". Class-level and static methods have no instance, so the value is
    // called pvmt and has the type of a VMT pointer. A self kept in a register gives no stab.
    const std::vector<Case> cases = {
        {"class method", self_of(cls, po_none, LOC_REFERENCE),
         [&] { return "\"$t:p" + n(cls) + "\",160,0,0,-12"; }},
        {"object method", self_of(obj, po_none, LOC_REFERENCE),
         [&] { return "\"$t:v" + n(obj) + "\",160,0,0,-12"; }},
        {"class-level method", self_of(cls, po_classmethod, LOC_REFERENCE),
         [&] { return "\"pvmt:p" + n(predef_pvmt) + "\",160,0,0,-12"; }},
        {"static method", self_of(cls, po_staticmethod, LOC_REFERENCE),
         [&] { return "\"pvmt:p" + n(predef_pvmt) + "\",160,0,0,-12"; }},
        {"self in a register", self_of(cls, po_none, LOC_REGISTER), [] { return std::string(); }},
    };
    for (const Case& c : cases) {
        forget_numbers();
        TAsmList list;
        stabs.insert_sym_stab(list, c.self);
        const std::string expected = c.expected();
        EXPECT_EQ(render(list), expected.empty() ? lines{} : lines{".stabs " + expected}) << c.name;
    }

    forget_numbers();
    // The static variable that holds the field.
    module->globalsymtable->insert(new tstaticvarsym("$tc_S", vs_value, predef_longint, {}));
    // A field takes its visibility options from this setting when it is created. The setting is
    // put back right after, or the plain field below would become static as well.
    current_symbol_visibility = {sp_public, sp_static};
    auto* s = new tfieldvarsym("S", vs_value, predef_longint, {});
    current_symbol_visibility = {sp_public};
    cls->member_table->insert(s);
    auto* plain = new tfieldvarsym("P", vs_value, predef_longint, {});
    cls->member_table->insert(plain);
    // The type symbol of an object type is followed by the stabs of its members: the static
    // field here; plain fields and methods without code have none.
    TAsmList list;
    stabs.insert_sym_stab(list, cls->typesym);
    EXPECT_EQ(render(list),
              (lines{".stabs \"TC:Tt" + n(cls) + "\",128,0,7,0",
                     ".stabs \"TC__S:S" + n(predef_longint) + "\",40,0,7," + s->mangled_name()}));
    EXPECT_TRUE(s->is_dbg_written);
    // The plain field got no stab, but it counts as handled just like the static one.
    EXPECT_TRUE(plain->is_dbg_written);
}

TEST_F(Stabs, Constants) {
    const double real = 1.5;
    // The text has each kind of special character. The apostrophe comes out as two backslashes and
    // 047, and the tab as two backslashes and 011. The double quote and the backslash only get one
    // more backslash in front, and the newline becomes a backslash and an n.
    std::string text = "it's \"q\"\\\n\t";
    struct Case {
        std::string name;
        tconstsym* sym;
        std::string value; ///< "" for no stab
    };
    // A pointer constant is written as an unsigned number, so 0xFFFFFFF0 gives 4294967280 and not
    // -16. The limit for strings lies between the two long cases: 199 characters are written in
    // full, and 200 are replaced by a fixed remark. Nil is the integer 0.
    const std::vector<Case> cases = {
        {"ordinal", tconstsym::create_ord("A", constord, -42, predef_longint), "i-42"},
        {"pointer", tconstsym::create_ordptr("B", constpointer, 0xFFFFFFF0u, predef_void_pointer),
         "i4294967280"},
        {"real", tconstsym::create_ptr("C", constreal, &real, predef_s64real),
         "r1.50000000000000E+00"},
        // Quotes and control characters in octal, then escaped once more for the assembler.
        {"string",
         tconstsym::create_string("D", conststring, text.data(), static_cast<int32_t>(text.size())),
         "s'it\\\\047s \\\"q\\\"\\\\\\n\\\\011'"},
        {"long string",
         tconstsym::create_string("E", conststring, std::string(200, 'x').data(), 200),
         "<constant string too long>"},
        {"string just short enough",
         tconstsym::create_string("F", conststring, std::string(199, 'y').data(), 199),
         "s'" + std::string(199, 'y') + "'"},
        {"nil", tconstsym::create_ptr("G", constnil, nullptr, predef_void_pointer), "i0"},
    };
    for (const Case& c : cases) {
        module->globalsymtable->insert(c.sym);
        TAsmList list;
        stabs.insert_sym_stab(list, c.sym);
        EXPECT_EQ(render(list),
                  (lines{".stabs \"" + c.sym->name() + ":c=" + c.value + ";\",36,0,7,0"}))
            << c.name;
    }

    // Default parameter values are not described, and valgrind mode describes no constant.
    tprocdef* pd = routine(module->globalsymtable, "R");
    auto* dflt = tconstsym::create_ord("DFLT", constord, 1, predef_longint);
    // The constant is an ordinary ordinal like the one below. What marks it as a default value is
    // its place in a parameter table.
    pd->parast->insert(dflt);
    auto* other = tconstsym::create_ord("H", constord, 1, predef_longint);
    module->globalsymtable->insert(other);
    TAsmList list;
    stabs.insert_sym_stab(list, dflt);
    current_settings.global_switches.include(cs_gdb_valgrind);
    stabs.insert_sym_stab(list, other);
    EXPECT_EQ(render(list), lines{});
}

TEST_F(Stabs, WriteSymtableSymsSkipsHiddenAndWrittenSymbols) {
    auto* a = new tlabelsym("A");
    auto* hidden = new tlabelsym("B");
    module->globalsymtable->insert(a);
    module->globalsymtable->insert(hidden);
    hide_symbol(hidden);
    const std::string frame = "unit U has index " + std::to_string(module->loaded_index);
    TAsmList list;
    stabs.write_symtable_syms(list, module->globalsymtable);
    // The second pass finds both symbols dealt with and writes only its frame. The first one
    // already leaves out the hidden label B.
    stabs.write_symtable_syms(list, module->globalsymtable);
    EXPECT_EQ(render(list),
              (lines{"# Syms - Begin " + frame, ".stabs \"A\",128,0,7,0", "# Syms - End " + frame,
                     "# Syms - Begin " + frame, "# Syms - End " + frame}));
}

// ---------------------------------------------------------------------------------------------
// Routines

class StabsRoutine : public Stabs {
  protected:
    void SetUp() override {
        Stabs::SetUp();
        pd = routine(module->globalsymtable, "F");
        pd->returndef = predef_longint;
        // A global routine is written with a capital F before its type number. The routines
        // without this option further down have a small f.
        pd->procoptions.include(po_global);
        auto* a = new tparavarsym("A", 10, vs_value, predef_longint, {});
        pd->parast->insert(a);
        at_reference(a, 8);
        auto* x = new tlocalvarsym("X", vs_value, predef_longint, {});
        pd->localst->insert(x);
        x->refs = 1;
        at_reference(x, -4);
        // Y has neither a reference nor a location. It must be passed over, because describing it
        // would end in the internal error for unexpected locations.
        pd->localst->insert(new tlocalvarsym("Y", vs_value, predef_longint, {}));
        result = new tlocalvarsym("RESULT", vs_value, predef_longint, {vo_is_funcret});
        pd->localst->insert(result);
        pd->funcretsym = result;
        result->refs = 1;
        at_reference(result, -8);
        // Without this mode switch the result is described only under the routine's name. One case
        // of ResultStabs switches the alias on.
        current_settings.mode_switches.exclude(m_result);
        // The name is taken last, when the parameters and the result type are in place, since it
        // may be built from them.
        mangled = pd->mangled_name();
    }
    /// The routine's code in the procedure list: start, one instruction, end.
    void generate_code(tprocdef* def) {
        TAsmList& code = *current_asmdata->asm_lists[al_procedures];
        const std::string name = def->mangled_name();
        auto* start = tai_symbol::create_global_by_name(name, AT_FUNCTION, 0);
        code.append(start);
        code.append(new tai_cpu_abstract(0));
        auto* end = tai_symbol_end::create_by_name(name);
        code.append(end);
        // The two markers tell the writer where the routine begins and ends within the list. It
        // puts the stabs around them, and a routine without markers counts as one without code.
        def->dbg_start_marker = start;
        def->dbg_end_marker = end;
    }
    lines procedures() { return render(*current_asmdata->asm_lists[al_procedures]); }

    tprocdef* pd = nullptr;
    tlocalvarsym* result = nullptr;
    std::string mangled;
};

// The list passed in stays empty, because the stabs go into the list that holds the code. The
// routine's own stab comes before its start symbol, and a label is set before the end symbol.
// Parameters, used locals and the result follow the end. The last two stabs open and close the
// block, with both addresses written as distances from the routine's start.
TEST_F(StabsRoutine, StabsSurroundTheCode) {
    generate_code(pd);
    TAsmList list;
    stabs.insert_sym_stab(list, pd->procsym);
    EXPECT_EQ(render(list), lines{});
    EXPECT_EQ(
        procedures(),
        (lines{".stabs \"F:F1\",36,0,7," + mangled, "global " + mangled, "instr 7",
               ".Lt1:", "end " + mangled, ".stabs \"A:p1\",160,0,7,8", ".stabs \"X:1\",160,0,7,-4",
               ".stabs \"RESULT:1\",160,0,7,-8", ".stabs \"F:X1\",160,0,0,-8",
               ".stabn 192,0,0," + mangled + "-" + mangled, ".stabn 224,0,0,.Lt1-" + mangled}));
}

TEST_F(StabsRoutine, ResultStabs) {
    struct Case {
        std::string name;
        std::function<void()> adjust;
        // These are the stabs expected for the result alone, between the end of the routine and
        // its block brackets.
        lines result_stabs;
    };
    const std::vector<Case> cases = {
        {"RESULT alias in modes with m_result",
         [] { current_settings.mode_switches.include(m_result); },
         {".stabs \"F:X1\",160,0,0,-8", ".stabs \"RESULT:X1\",160,0,0,-8"}},
        {"result through a hidden parameter",
         [&] {
             // The record has 12 bytes and is returned through a hidden parameter. The stack place
             // then holds an address, so the type is written as a pointer to the record, "*1".
             auto* rec = record_of(
                 "TBIG", {{"A", predef_longint}, {"B", predef_longint}, {"C", predef_longint}});
             pd->returndef = rec;
             result->set_vardef(rec);
         },
         {".stabs \"F:X*1\",160,0,0,-8"}},
        {"unreferenced result", [&] { result->refs = 0; }, {}},
        {"result in a register", [&] { in_register(result, "r0"); }, {}},
    };
    for (const Case& c : cases) {
        // Numbers, code list, result symbol and mode are all set back before each case, because
        // the cases change them and share one routine.
        forget_numbers();
        current_asmdata->asm_lists[al_procedures]->clear();
        // All parameters and locals are marked as written beforehand, so that procdef_stabs leaves
        // them out and only the stabs of the function result remain.
        for (TSymtable* st : {static_cast<TSymtable*>(pd->parast), pd->localst})
            for (int32_t i = 0; i < st->sym_list->count(); ++i)
                static_cast<tsym*>(st->sym_list->get(i))->is_dbg_written = true;
        result->refs = 1;
        at_reference(result, -8);
        pd->returndef = predef_longint;
        current_settings.mode_switches.exclude(m_result);
        c.adjust();
        generate_code(pd);
        TAsmList list;
        stabs.procdef_stabs(list, pd);
        lines got = procedures();
        // Between the end item and the block brackets.
        got.erase(got.begin(), got.begin() + 5);
        // The five lines removed above are the routine's stab, its start symbol, the instruction,
        // the label and the end symbol. The two dropped here are the opening and the closing
        // bracket.
        got.resize(got.size() - 2);
        EXPECT_EQ(got, c.result_stabs) << c.name;
    }
}

TEST_F(StabsRoutine, RoutinesWithoutCodeGetNothing) {
    TAsmList list;
    stabs.insert_sym_stab(list, pd->procsym);
    EXPECT_EQ(procedures(), lines{});
    // The parameter stays unmarked when the routine has no code, unlike the symbols that were
    // looked at and found to need no stab.
    EXPECT_FALSE(static_cast<tsym*>(pd->parast->sym_list->get(0))->is_dbg_written);
}

TEST_F(StabsRoutine, OverloadsOfOtherSymbolsStayInTheirOwnList) {
    tmodule* other = add_module("B");
    tprocdef* foreign = routine(other->globalsymtable, "F");
    // The other unit's routine has a list and markers of its own, as if its code had been
    // generated elsewhere.
    TAsmList foreign_code;
    auto* start = new tai_cpu_abstract(0);
    auto* end = new tai_cpu_abstract(0);
    foreign_code.append(start);
    foreign_code.append(end);
    foreign->dbg_start_marker = start;
    foreign->dbg_end_marker = end;
    pd->procsym->add_procdef(foreign);
    generate_code(pd);
    TAsmList list;
    stabs.insert_sym_stab(list, pd->procsym);
    // One item joins the two instructions in the foreign list. The routine's own list has 11
    // lines, the same as without the overload, so nothing of the foreign routine has ended up in
    // it.
    EXPECT_EQ(foreign_code.count(), 3);
    EXPECT_EQ(procedures().size(), 11u);
}

TEST_F(StabsRoutine, PalmOSUsesPlainLabelValues) {
    // For this target the bracket stabs hold the bare labels. The start of the routine is not
    // subtracted, as it is for the other target above.
    target_info = system_arm_palmos_info;
    generate_code(pd);
    TAsmList list;
    stabs.procdef_stabs(list, pd);
    const lines l = procedures();
    EXPECT_EQ(l[l.size() - 2], ".stabn 192,0,0," + mangled);
    EXPECT_EQ(l.back(), ".stabn 224,0,0,.Lt1");
}

TEST_F(StabsRoutine, RoutineStabNamesMethodsAndNestedRoutines) {
    tprocdef* inner = routine(pd->localst, "Inner", 2);
    auto* cls = declare("TC", new tobjectdef(odt_class, "TC", nullptr));
    tprocdef* m = method(cls, "Run");
    auto stab = [&](tprocdef* def) {
        forget_numbers();
        TAsmList list;
        stabs.insert_def_stab(list, def);
        return render(list);
    };
    // A nested routine adds its own name and that of the routine around it after the type number,
    // so a debugger can find its scope. The valgrind switch at the end of the test drops this
    // part.
    EXPECT_EQ(stab(inner), (lines{".stabs \"INNER:f1,INNER,F\",36,0,7," + inner->mangled_name()}));
    EXPECT_EQ(stab(m), (lines{".stabs \"TC__RUN:f1\",36,0,7," + m->mangled_name()}));
    current_settings.global_switches.include(cs_gdb_valgrind);
    EXPECT_EQ(stab(inner), (lines{".stabs \"INNER:f1\",36,0,7," + inner->mangled_name()}));
}

TEST_F(StabsRoutine, AModulesStabsAssemble) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-objdump");
    KQC_REQUIRE_TOOL("FileCheck");
    // The system unit, whose types every module uses.
    auto* system = new tmodule(nullptr, "system.pas", true);
    add_loaded_module(system);
    system->globalsymtable = static_cast<tglobalsymtable*>(system_unit_symtable->share());
    module->update_unit_map();
    module->add_used_unit(system, true, nullptr);
    module->source_files->add_file(new tdosinputfile("src/u.pas"));
    module->globalsymtable->insert(new tstaticvarsym("V", vs_value, predef_longint, {}));
    // The routine's code as the routine driver leaves it: line stabs go in, then it moves into
    // the module's procedure list.
    TAsmList code;
    // The line pass only describes instructions in a code section, so the list needs a section
    // item in front while that pass runs.
    new_section(code, sec_code, "", 4);
    code.append(new tai_function_name(mangled));
    auto* start = tai_symbol::create_global_by_name(mangled, AT_FUNCTION, 0);
    code.append(start);
    const TRegister r0 = arm_register_by_std_name("r0");
    for (int32_t line : {3, 4}) {
        auto* instr = taicpu::create_op_reg_reg(A_MOV, r0, r0);
        // The position is line, column, file and unit. File 1 is the source file added above,
        // which the line stabs need in order to name it.
        instr->fileinfo = {line, 1, 1, 0};
        code.append(instr);
    }
    auto* end = tai_symbol_end::create_by_name(mangled);
    code.append(end);
    pd->dbg_start_marker = start;
    pd->dbg_end_marker = end;
    stabs.insert_line_info(code);
    // The first item of the list had served the line pass only and is not wanted in the procedure
    // list. It is deleted here because it no longer belongs to any list once it is taken out.
    delete code.take_first();
    current_asmdata->asm_lists[al_procedures]->append_list(code);
    stabs.insert_debug_info();
    stabs.insert_module_info();

    const std::string dir = asmtest::scratch_dir();
    module->assembler_file_name = dir + "/u.s";
    module->object_file_name = dir + "/u.o";
    target_asm.comment = "# ";
    {
        // The writer lives in a block of its own and is gone before the assembler reads the file.
        TARMGNUAssembler writer(false);
        writer.open_asm_file(cut_normal);
        writer.write_asm_list();
        writer.close_asm_file();
        ASSERT_FALSE(writer.io_failed);
    }
    const std::string text = asmtest::read_text_file(dir + "/u.s");
    const asmtest::ToolRun run =
        asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-as"),
                          {"-mfpu=fpa", "-meabi=gnu", "-o", dir + "/u.o", dir + "/u.s"});
    // Without an object file the checks below would have nothing to read, so the test stops here
    // and shows the assembler's messages with its input.
    ASSERT_EQ(run.exit_code, 0) << run.output << text;
    // The blank after .stab matters: without it the first pattern would also be satisfied by
    // .stabstr.
    EXPECT_EQ(asmtest::file_check(asmtest::readelf(dir + "/u.o", {"-S"}), "CHECK: .stab \n"
                                                                          "CHECK: .stabstr \n"),
              "")
        << text;
    // The stab table in order: main file, types and variables, the routine with its lines,
    // its parameters, locals and result, its block, and the end of the module.
    EXPECT_EQ(asmtest::file_check(asmtest::objdump(dir + "/u.o", {"-G"}),
                                  "CHECK: SO {{.*}} src/\n"
                                  "CHECK-NEXT: SO {{.*}} u.pas\n"
                                  "CHECK: LSYM {{.*}} LONGINT:t1=r1;-2147483648;2147483647;\n"
                                  "CHECK: LCSYM {{.*}} V:S1\n"
                                  "CHECK: FUN {{.*}} F:F1\n"
                                  "CHECK: SOL {{.*}} u.pas\n"
                                  "CHECK-NEXT: SLINE 0 3 00000000\n"
                                  "CHECK-NEXT: SLINE 0 4 00000004\n"
                                  "CHECK: PSYM {{.*}} A:p1\n"
                                  "CHECK: PSYM {{.*}} X:1\n"
                                  "CHECK: PSYM {{.*}} F:X1\n"
                                  "CHECK-NEXT: LBRAC 0 0 00000000\n"
                                  "CHECK-NEXT: RBRAC 0 0 00000008\n"
                                  "CHECK: SO 0 0 {{[0-9a-f]+}} {{[0-9]+}} {{$}}\n"),
              "")
        << text << asmtest::objdump(dir + "/u.o", {"-G"});
    // After a failure the directory is kept, so that the assembler text and the object file can be
    // looked at.
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Lines

class StabsLines : public Stabs {
  protected:
    void SetUp() override {
        Stabs::SetUp();
        // The files get the numbers 1 and 2 in the order they are added, and the positions in the
        // tests refer to them by these numbers.
        module->source_files->add_file(new tdosinputfile("src/a.pas"));
        module->source_files->add_file(new tdosinputfile("./b.inc"));
    }
    static tai* instr(int32_t line, uint16_t file) {
        auto* i = new tai_cpu_abstract(0);
        i->fileinfo = {line, 1, file, 0};
        return i;
    }
    /// A routine's code: lines that go back, a forced line, a data section, another file, a
    /// position without file and one in a file the module does not have.
    static void fill(TAsmList& code, bool with_function_name) {
        code.append(new tai_section(sec_code, "", 0, secorder_default));
        if (with_function_name) code.append(new tai_function_name("F"));
        for (int32_t line : {3, 3, 2, 5})
            code.append(instr(line, 1));
        code.append(new tai_force_line());
        code.append(instr(5, 1));
        code.append(new tai_section(sec_data, "", 0, secorder_default));
        code.append(instr(9, 1));
        code.append(new tai_section(sec_code, "", 0, secorder_default));
        code.append(instr(1, 2));
        // File number 0 stands for no file, and number 7 is not in the module. Neither gets a file
        // stab, but their lines are still described.
        code.append(instr(4, 0));
        code.append(instr(6, 7));
    }
};

TEST_F(StabsLines, LineStabsRelativeToTheRoutine) {
    TAsmList code;
    fill(code, true);
    stabs.insert_line_info(code);
    // A change of file brings file stabs and a label, here for the directory and the name of the
    // first file. The second file has its "./" removed, so no directory stab is written for it.
    // Each line stab gives the distance from the routine to a label set right before the
    // instruction. Nothing is added in the data section.
    EXPECT_EQ(render(code), (lines{"section 1  1",
                                   "function F",
                                   ".stabs \"src/\",132,0,0,.Lf1",
                                   ".stabs \"a.pas\",132,0,0,.Lf1",
                                   ".Lf1:",
                                   ".stabn 68,0,3,.Ll1 - F",
                                   ".Ll1:",
                                   "instr 3",
                                   "instr 3",
                                   "instr 2",
                                   ".stabn 68,0,5,.Ll2 - F",
                                   ".Ll2:",
                                   "instr 5",
                                   "force line",
                                   ".stabn 68,0,5,.Ll3 - F",
                                   ".Ll3:",
                                   "instr 5",
                                   "section 2  1",
                                   "instr 9",
                                   "section 1  1",
                                   ".stabs \"b.inc\",132,0,0,.Lf2",
                                   ".Lf2:",
                                   ".stabn 68,0,1,.Ll4 - F",
                                   ".Ll4:",
                                   "instr 1",
                                   ".stabn 68,0,4,.Ll5 - F",
                                   ".Ll5:",
                                   "instr 4",
                                   ".stabn 68,0,6,.Ll6 - F",
                                   ".Ll6:",
                                   "instr 6"}));
}

TEST_F(StabsLines, PlainLineStabsWithoutFunctionNameOrOnPalmOS) {
    // The two rounds reach the same result for different reasons: the first has no function name
    // to measure from, and the second has one but runs on a target that does not use differences.
    for (bool palmos : {false, true}) {
        target_info = palmos ? system_arm_palmos_info : system_arm_linux_info;
        TAsmList code;
        fill(code, palmos);
        stabs.insert_line_info(code);
        lines line_stabs;
        for (const std::string& l : render(code))
            if (l.rfind(".stabn", 0) == 0 || l.rfind(".stabd", 0) == 0) line_stabs.push_back(l);
        // A .stabd takes the current address as its value, so it needs neither a label nor a
        // distance. The lines chosen are the same six as in the test above.
        EXPECT_EQ(line_stabs, (lines{".stabd 68,0,3", ".stabd 68,0,5", ".stabd 68,0,5",
                                     ".stabd 68,0,1", ".stabd 68,0,4", ".stabd 68,0,6"}))
            << palmos;
    }
}

// ---------------------------------------------------------------------------------------------
// The module

TEST_F(Stabs, ModuleStartAndEnd) {
    module->source_files->add_file(new tdosinputfile("src/u.pas"));
    stabs.insert_module_info();
    // The start and end sections have the order numbers 0 and 2, which put them before and after
    // the rest. The directory and the file name are two stabs at one label, and the end is marked
    // by the same kind of stab, 100, with an empty name.
    EXPECT_EQ(render(*current_asmdata->asm_lists[al_start]),
              (lines{"section 1 DEBUGSTART_U 0", "align", "global DEBUGSTART_U",
                     ".stabs \"src/\",100,0,0,.Lf1", ".stabs \"u.pas\",100,0,0,.Lf1", ".Lf1:"}));
    EXPECT_EQ(render(*current_asmdata->asm_lists[al_end]),
              (lines{"section 1 DEBUGEND_U 2", "align", "global DEBUGEND_U",
                     ".stabs \"\",100,0,0,.Lf2", ".Lf2:"}));
}

TEST_F(Stabs, ModuleTypesAndSymbols) {
    tmodule* other = add_module("B");
    // The other unit's table is on the stack while the record is built, so the definition belongs
    // to unit B and its stab must appear under B's heading.
    symtable_stack->push(other->globalsymtable);
    auto* table = new trecordsymtable(0);
    field(table, "X", predef_longint);
    auto* tb = new trecorddef(table);
    other->globalsymtable->insert(new ttypesym("TB", tb));
    symtable_stack->pop(other->globalsymtable);
    module->add_used_unit(other, true, nullptr);

    module->globalsymtable->insert(new tstaticvarsym("V", vs_value, tb, {}));
    new tpointerdef(predef_longint); // not referenced: no stab
    module->localsymtable->insert(tconstsym::create_ord("C", constord, 5, predef_longint));
    // This position serves only as a sign: the writer may move it while it works, but it has to be
    // back at the end, which the last check tests.
    current_filepos = {99, 1, 1, 0};
    module->main_position = {1, 2, 1, 0};

    stabs.insert_debug_info();
    const std::string b = "unit B has index " + std::to_string(other->loaded_index);
    const std::string u = "unit U has index " + std::to_string(module->loaded_index);
    auto* v = static_cast<tsym*>(module->globalsymtable->find("V"));
    // V is the first to mention a type, so TB is number 1, and LONGINT gets 2 when TB is written.
    // Symbols are thus gone through before definitions, although their stabs stand behind them.
    // Unit B adds the types that are used here but none of its symbols.
    EXPECT_EQ(render(*current_asmdata->asm_lists[al_stabs]),
              (lines{"section 2 U 1", "align", "global DEBUGINFO_U", "# Defs - Begin " + b,
                     ".stabs \"LONGINT:t2=r2;-2147483648;2147483647;\",128,0,0,0",
                     ".stabs \"TB:Tt1=s4X:2,0,32;;\",128,0,0,0", "# Defs - End " + b,
                     "# Defs - Begin " + u, "# Defs - End " + u, "# Defs - Begin Staticsymtable",
                     "# Defs - End Staticsymtable", "# Syms - Begin " + u,
                     ".stabs \"V:S1\",40,0,7," + v->mangled_name(), "# Syms - End " + u,
                     "# Syms - Begin Staticsymtable", ".stabs \"C:c=i5;\",36,0,7,0",
                     "# Syms - End Staticsymtable"}));
    EXPECT_TRUE(static_cast<uint32_t>(module->flags) & modflag_debuginfo);
    // Only the module being written is marked as having debug data. The test below shows that this
    // mark decides whether a program refers to a unit's data.
    EXPECT_FALSE(static_cast<uint32_t>(other->flags) & modflag_debuginfo);
    // Type numbers belong to one module.
    for (tdef* def : {static_cast<tdef*>(tb), static_cast<tdef*>(predef_longint)}) {
        // The definitions may be used again by the next module, whose numbers start from 1, so
        // both the number and the state have to be cleared.
        EXPECT_EQ(def->stab_number, 0);
        EXPECT_EQ(def->dbg_state, dbg_state_unused);
    }
    EXPECT_TRUE(stabs.defnumber_list.empty());
    EXPECT_EQ(current_filepos, (tfileposinfo{99, 1, 1, 0}));
}

TEST_F(Stabs, ProgramsReferenceTheDebugDataOfEveryUnit) {
    tmodule* without = add_module("B");
    tmodule* loaded = add_module("C");
    // A unit loaded from its unit file may have no implementation table.
    TSymtable::free_table(loaded->localsymtable);
    // The pointer is cleared after the table was freed, so that nothing uses or frees the table a
    // second time.
    loaded->localsymtable = nullptr;
    module->flags |= static_cast<int32_t>(modflag_debuginfo);
    // The module and C are marked and B is not, so B must be missing from the list. A reference to
    // it would name symbols that no object file defines.
    loaded->flags |= static_cast<int32_t>(modflag_debuginfo);
    (void)without;
    TAsmList list;
    stabs.reference_sections(list);
    // Each marked unit gives three references, to its type data, its start and its end. These are
    // the global symbols that insert_debug_info and insert_module_info put into the sections, and
    // the program's own come first.
    EXPECT_EQ(render(list), (lines{"section 21 links 1", "const DEBUGINFO_U", "const DEBUGSTART_U",
                                   "const DEBUGEND_U", "const DEBUGINFO_C", "const DEBUGSTART_C",
                                   "const DEBUGEND_C"}));
}

} // namespace
} // namespace kqc
