// The DWARF writer's items: entries with their abbreviations and the values of each form, type
// labels (local, exported, referred to) and pending types, the entries of symbols and routines,
// the line programs with their file tables, and a module's sections and headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "infra/platform.h"
#include "tests/unit/asmout/dwarf_fixture.h"

namespace kqc {
namespace {

using dwarftest::lines;
using dwarftest::render;

// Tests that look at one writer call at a time share this fixture. Each test drives the writer
// directly and compares the rendered assembler items as text, so an expected line such as "uleb
// 52" is one item of the list and its position in the list matters as much as its value.
class DwarfWriter : public dwarftest::Dwarf {
  protected:
    // The base fixture has to be set up before a version is chosen. Version 2 is the starting
    // point for the tests; one that needs version 3 calls use_version again before it writes
    // anything, as ModuleSectionsAndHeaders does.
    void SetUp() override {
        Dwarf::SetUp();
        use_version(2);
    }
    /// The module's entries between their start and the end of the compilation unit.
    lines module_entries() {
        // insert_debug_info also ends the module for the writer: it resets the labels and states
        // of the types, so a test must not expect a type's debug_label to survive this call.
        writer->insert_debug_info();
        return info();
    }
    // Whole items are compared, not substrings, so the expected text must include the directive
    // and any escape, for example "long " before a symbol's name.
    static bool contains(const lines& l, const std::string& line) {
        return std::find(l.begin(), l.end(), line) != l.end();
    }
};

// ---------------------------------------------------------------------------------------------
// Entries and abbreviations

TEST_F(DwarfWriter, EveryEntryHasItsOwnAbbreviation) {
    // The first entry is opened with children and the second without, so the second lies inside
    // the first. That is why one finish_children is enough: its "byte 0" ends the list of children
    // that the first entry opened.
    for (int i = 0; i < 2; ++i) {
        writer->append_entry(DW_TAG_variable, i == 0,
                             {dwarf_name_attr("V"), {DW_AT_external, DW_FORM_flag, true}});
        writer->finish_entry();
    }
    writer->finish_children();
    EXPECT_EQ(info(), (lines{"uleb 1", "string V\\0", "byte 1", "uleb 2", "string V\\0",
                             "byte 1", "byte 0"}));
    // Each declaration is its number, the tag (52 is DW_TAG_variable), the children flag, then
    // pairs of attribute and form: 3 and 8 for the name as a string, 63 and 12 for the external
    // flag. Two zero bytes end it. Both entries have the same attributes, and the second still
    // gets number 2 instead of sharing the first.
    EXPECT_EQ(abbrev(), (lines{"# Abbrev 1", "uleb 1", "uleb 52", "byte 1", "uleb 3", "uleb 8",
                               "uleb 63", "uleb 12", "byte 0", "byte 0", "# Abbrev 2", "uleb 2",
                               "uleb 52", "byte 0", "uleb 3", "uleb 8", "uleb 63", "uleb 12",
                               "byte 0", "byte 0"}));
}

TEST_F(DwarfWriter, ValuesByForm) {
    struct Case {
        tdwarf_attr attr;
        std::string value;
    };
    // The braces fix the C++ type of each value, since the kinds a form accepts differ. Integers
    // are cut to the form's width and shown signed: 300 is 256 + 44 and becomes "byte 44", 0x12345
    // loses its top digit and leaves 0x2345, which is 9029, and 0xFFFFFFFF in four bytes reads as
    // -1. For a block the value is just the length byte; the content is appended separately.
    const std::vector<Case> cases = {
        {{DW_AT_byte_size, DW_FORM_data1, int32_t{300}}, "byte 44"},
        {{DW_AT_byte_size, DW_FORM_data2, int64_t{0x12345}}, "short 9029"},
        {{DW_AT_byte_size, DW_FORM_data4, uint64_t{0xFFFFFFFF}}, "long -1"},
        {{DW_AT_byte_size, DW_FORM_data8, int64_t{-2}}, "quad -2"},
        {{DW_AT_lower_bound, DW_FORM_sdata, int32_t{-5}}, "sleb -5"},
        {{DW_AT_upper_bound, DW_FORM_udata, int32_t{200}}, "uleb 200"},
        {{DW_AT_name, DW_FORM_string, 'x'}, "string x"},
        {{DW_AT_prototyped, DW_FORM_flag, false}, "byte 0"},
        {{DW_AT_location, DW_FORM_block1, int32_t{5}}, "byte 5"},
    };
    // The list is emptied for each case, so item 0 is the abbreviation's number and item 1 is the
    // value. An assertion on the size comes first because the next check indexes the list.
    for (const Case& c : cases) {
        list(al_dwarf_info).clear();
        writer->append_entry(DW_TAG_variable, false, {c.attr});
        const lines l = info();
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[1], c.value) << c.attr.form;
    }
    // Addresses and references: the attribute and its form in the abbreviation, the address in
    // the entry.
    list(al_dwarf_info).clear();
    // Abbreviations are cleared as well here, because the three calls below add only an attribute
    // and a form, with no entry around them.
    list(al_dwarf_abbrev).clear();
    TAsmSymbol* label = current_asmdata->ref_asm_symbol("L");
    writer->append_label_attr(DW_AT_low_pc, label);
    writer->append_labelref_attr(DW_AT_type, label);
    writer->append_datapointer_attr(DW_AT_stmt_list, label);
    EXPECT_EQ(info(), (lines{"long L", "long L", "long L"}));
    // Pairs again: 17 and 1 are DW_AT_low_pc as an address, 73 and 16 are DW_AT_type as a
    // reference through an address, 16 and 6 are DW_AT_stmt_list as four bytes of data. The number
    // 16 appears once as a form and once as an attribute. In the entry all three look alike, so
    // the form is what tells a reader how to take the value.
    EXPECT_EQ(abbrev(), (lines{"uleb 17", "uleb 1", "uleb 73", "uleb 16", "uleb 16", "uleb 6"}));
}

TEST_F(DwarfWriter, AValueOfTheWrongKindIsAnInternalError) {
    // Every form has its own error number, so the number shows which form rejected the value. A
    // bool is no integer for these forms, although C++ would convert it, and a char is accepted by
    // DW_FORM_string but not by DW_FORM_data4. A reference cannot be given as a plain number; it
    // is written through append_labelref_attr.
    const std::vector<std::pair<tdwarf_attr, int32_t>> cases = {
        {{DW_AT_byte_size, DW_FORM_data1, std::string("x")}, 200602143},
        {{DW_AT_byte_size, DW_FORM_data2, true}, 200602144},
        {{DW_AT_byte_size, DW_FORM_data4, 'c'}, 200602145},
        {{DW_AT_byte_size, DW_FORM_data8, true}, 200602146},
        {{DW_AT_byte_size, DW_FORM_sdata, true}, 200601285},
        {{DW_AT_byte_size, DW_FORM_udata, true}, 200601284},
        {{DW_AT_name, DW_FORM_string, int32_t{1}}, 200601264},
        {{DW_AT_location, DW_FORM_block1, std::string()}, 200602141},
        {{DW_AT_type, DW_FORM_ref_addr, int32_t{1}}, 200601263},
    };
    for (const auto& [attr, nr] : cases)
        unittest::expect_internal_error([&] { writer->append_entry(DW_TAG_variable, false, {attr}); },
                                        nr);
}

// ---------------------------------------------------------------------------------------------
// Type labels and the order of types

TEST_F(DwarfWriter, TypeLabels) {
    // A named type of the unit's interface: a global label other modules can refer to.
    auto* rec = record_of("TREC", {{"A", predef_longint}});
    // Asking for the label is enough to mark the type as used, to queue it in pending_defs and to
    // record its export; no entry has been written yet at this point.
    TAsmSymbol* exported = writer->def_label(rec);
    EXPECT_EQ(exported->name(), make_mangled_name("DBG", module->globalsymtable, "TREC"));
    EXPECT_EQ(exported->bind, AB_GLOBAL);
    EXPECT_TRUE(rec->defstates.contains(ds_dwarf_dbg_info_written));
    EXPECT_EQ(rec->dbg_state, dbg_state_used);
    // A second request returns the same symbol and does not queue the type again, which the list
    // of pending types below confirms by holding the record once.
    EXPECT_EQ(writer->def_label(rec), exported);
    // Anonymous and foreign types get local data labels.
    auto* ptr = new tpointerdef(predef_longint);
    EXPECT_NE(writer->def_label(ptr), exported);
    EXPECT_FALSE(ptr->defstates.contains(ds_dwarf_dbg_info_written));
    EXPECT_FALSE(predef_longint->defstates.contains(ds_dwarf_dbg_info_written));
    writer->def_label(predef_longint);
    // The queue keeps the order in which labels were first asked for, so the order of the calls
    // above decides the order of the entries in the output.
    EXPECT_EQ(writer->pending_defs, (std::vector<tdef*>{rec, ptr, predef_longint}));

    // Writing places the label (global for the exported type) and the entries of what the
    // written types refer to follow.
    writer->write_pending_defs();
    const lines l = info();
    EXPECT_TRUE(contains(l, "global " + exported->name()));
    EXPECT_TRUE(contains(l, "# Definition TREC"));
    // Writing a type may ask for labels of further types, such as the record's field type, so the
    // queue has to be worked off until it is empty, not walked through once.
    EXPECT_TRUE(writer->pending_defs.empty());
    for (tdef* def : {static_cast<tdef*>(rec), static_cast<tdef*>(ptr),
                      static_cast<tdef*>(predef_longint)})
        EXPECT_EQ(def->dbg_state, dbg_state_written);
}

// The same writer serves two modules one after the other. What carries over is the flag in the
// type's defstates: it tells the second module that a global label for TREC exists elsewhere, so a
// reference to that name is enough and a second definition would clash with the first at link
// time.
TEST_F(DwarfWriter, ATypeAnEarlierModuleExportedIsOnlyReferredTo) {
    auto* rec = record_of("TREC", {{"A", predef_longint}});
    global_var("V", rec);
    module_entries();
    // The module's end forgets labels and states, not the export.
    EXPECT_EQ(rec->debug_label, nullptr);
    // States have to start over for the next module. A type left as written would otherwise look
    // finished there, although the next module has its own list of entries.
    EXPECT_EQ(rec->dbg_state, dbg_state_unused);
    EXPECT_TRUE(rec->defstates.contains(ds_dwarf_dbg_info_written));

    tmodule* user = add_module("B");
    // The current module and its assembler data are switched together, since the entries go to the
    // lists of the current assembler data; the end of the test switches both back in the same way.
    current_module = user;
    current_asmdata = user->asmdata;
    user->localsymtable->insert(new tstaticvarsym("W", vs_value, rec, {}));
    const lines l = module_entries();
    EXPECT_FALSE(contains(l, "# Definition TREC"));
    // The reference uses the mangled name built from the symbol table of the exporting module, the
    // same name that def_label gave the type when it was exported.
    EXPECT_TRUE(contains(l, "long " + make_mangled_name("DBG", module->globalsymtable, "TREC")));
    current_module = module;
    current_asmdata = module->asmdata;
}

TEST_F(DwarfWriter, PendingTypesInAnImpossibleStateAreInternalErrors) {
    // The queue is filled by hand here to get past def_label, which would set the state to used. A
    // pending type that is still unused is therefore a state normal calls do not produce, and so
    // is one that is already being written.
    writer->pending_defs = {predef_longint};
    unittest::expect_internal_error([&] { writer->write_pending_defs(); }, 200610053);
    predef_longint->dbg_state = dbg_state_writing;
    writer->pending_defs = {predef_longint};
    unittest::expect_internal_error([&] { writer->write_pending_defs(); }, 200610052);
    // The predefined type is used again for the field of the generic record below, so its state is
    // put back instead of being left as writing.
    predef_longint->dbg_state = dbg_state_unused;
    unittest::expect_internal_error([&] { writer->append_def(new terrordef()); }, 200601281);
    // Whatever the failing calls may have appended is dropped, so that the check for an empty list
    // at the end speaks for the generic type alone.
    list(al_dwarf_info).clear();
    // A generic type only counts as written.
    auto* generic = record_of("TGEN", {{"A", predef_longint}});
    generic->defoptions.include(df_generic);
    writer->append_def(generic);
    EXPECT_EQ(generic->dbg_state, dbg_state_written);
    EXPECT_TRUE(info().empty());
}

// ---------------------------------------------------------------------------------------------
// Symbols

TEST_F(DwarfWriter, VariableLocationsAndVisibility) {
    tprocdef* pd = routine(module->globalsymtable, "R");
    // Locals are made with an explicit number of references because that number decides whether
    // they get an entry: L has one and is described, U has none and leaves just its comment.
    auto local = [&](const char* name, int32_t refs) {
        auto* v = new tlocalvarsym(name, vs_value, predef_longint, {});
        pd->localst->insert(v);
        v->refs = refs;
        return v;
    };
    struct Case {
        std::string what;
        // Symbols are made by a function instead of being stored, so each is created inside the
        // loop right before it is inserted, after the list has been cleared.
        std::function<tsym*()> make;
        lines expected; ///< the entry's values without the name; empty for no entry
    };
    // The location is a block: its length, an operation and the operand. A global takes 5 bytes,
    // the operation 3 (DW_OP_addr) and a 4 byte address. A variable at r11 - 300 takes 3 bytes:
    // 123 is 112 + 11, the operation for a base register with its number added, and -300 needs two
    // bytes as a signed LEB128. A register takes 2 bytes, 144 (DW_OP_regx) and the number 17 for
    // f1. The leading "byte 1" of the first two cases is the external flag.
    const std::vector<Case> cases = {
        {"global: address, external",
         [&] { return global_var("G", predef_longint); },
         {"byte 1", "byte 5", "byte 3", "long {mangled}", "long {type}"}},
        {"thread variable: empty location",
         [&] {
             tstaticvarsym* v = global_var("T", predef_longint);
             v->varoptions.include(vo_is_thread_var);
             return v;
         },
         {"byte 1", "byte 0", "long {type}"}},
        {"external variable: no entry",
         [&] {
             tstaticvarsym* v = global_var("X", predef_longint);
             v->varoptions.include(vo_is_external);
             return v;
         },
         {}},
        {"local in the frame: not external",
         [&] { return in_frame(local("L", 1), "r11", -300); },
         {"byte 3", "byte 123", "sleb -300", "long {type}"}},
        {"unreferenced local: no entry", [&] { return local("U", 0); }, {}},
        {"parameter in a register",
         [&] {
             auto* p = new tparavarsym("P", 10, vs_value, predef_longint, {});
             pd->parast->insert(p);
             return in_register(p, "f1");
         },
         {"byte 2", "byte 144", "uleb 17", "long {type}"}},
    };
    for (const Case& c : cases) {
        list(al_dwarf_info).clear();
        tsym* sym = c.make();
        writer->insert_sym(sym);
        // Symbols without an entry are marked as written too, so the flag means that the symbol
        // has been dealt with, not that it has an entry.
        EXPECT_TRUE(sym->is_dbg_written) << c.what;
        lines expected;
        if (!c.expected.empty()) {
            // The counter is read after insert_sym and so holds the number that the entry has just
            // used. The type's label is also looked up only now, because referring to the type is
            // what creates it.
            const int32_t code = writer->abbrev_count;
            expected = {"# Symbol " + sym->name(), "uleb " + std::to_string(code),
                        "string " + sym->name() + "\\0"};
            for (std::string e : c.expected) {
                if (e == "long {mangled}") e = "long " + sym->mangled_name();
                if (e == "long {type}")
                    e = "long " + static_cast<TAsmSymbol*>(predef_longint->debug_label)->name();
                expected.push_back(e);
            }
        } else {
            expected = {"# Symbol " + sym->name()};
        }
        EXPECT_EQ(info(), expected) << c.what;
    }
    // Parameters are formal parameters.
    EXPECT_TRUE(contains(abbrev(), "uleb 5"));
}

TEST_F(DwarfWriter, ConstantsByKind) {
    const double real = 1.5;
    struct Case {
        tconstsym* sym;
        int32_t form;
        lines value;
        bool typed;
    };
    // The form follows from the constant's kind: ordinals are signed LEB128, strings are written
    // in place, pointers and nil take four bytes (0x100 is 256), and reals become a block whose
    // length byte is 8 or 4 according to the real type. Strings carry no type reference.
    const std::vector<Case> cases = {
        {tconstsym::create_ord("A", constord, -42, predef_longint), DW_FORM_sdata, {"sleb -42"},
         true},
        {tconstsym::create_string("B", conststring, "hi", 2), DW_FORM_string, {"string hi\\0"},
         false},
        {tconstsym::create_ordptr("C", constpointer, 0x100, predef_void_pointer), DW_FORM_data4,
         {"long 256"}, true},
        {tconstsym::create_ptr("D", constnil, nullptr, predef_void_pointer), DW_FORM_data4,
         {"long 0"}, true},
        {tconstsym::create_ptr("E", constreal, &real, predef_s64real), DW_FORM_block1,
         {"byte 8", "real64"}, true},
        {tconstsym::create_ptr("F", constreal, &real, predef_s32real), DW_FORM_block1,
         {"byte 4", "real32"}, true},
    };
    for (const Case& c : cases) {
        module->globalsymtable->insert(c.sym);
        list(al_dwarf_info).clear();
        list(al_dwarf_abbrev).clear();
        writer->insert_sym(c.sym);
        lines l = info();
        // The items before the value are removed by position, so this depends on the order in
        // which the writer emits them: comment, number, name, then the type for those constants
        // that have one.
        l.erase(l.begin(), l.begin() + 3); // comment, code, name
        if (c.typed) l.erase(l.begin());
        EXPECT_EQ(l, c.value) << c.sym->name();
        const lines a = abbrev();
        // The value's attribute and form close the declarations.
        ASSERT_GE(a.size(), 4u);
        // A declaration ends with two zero bytes, so the last attribute is four items from the end
        // and its form three. 28 is DW_AT_const_value.
        EXPECT_EQ(a[a.size() - 4], "uleb 28") << c.sym->name();
        EXPECT_EQ(a[a.size() - 3], "uleb " + std::to_string(c.form)) << c.sym->name();
    }
    auto* none = tconstsym::create_ord("N", constord, 0, predef_longint);
    // The kind is overwritten after the constant has been created as an ordinal, which gives a
    // symbol that is valid in every other respect.
    none->consttyp = constnone;
    module->globalsymtable->insert(none);
    unittest::expect_internal_error([&] { writer->insert_sym(none); }, 200601292);
}

TEST_F(DwarfWriter, SymbolKindsWithoutEntriesAreInternalErrors) {
    auto* f = new tfieldvarsym("F", vs_value, predef_longint, {});
    module->globalsymtable->insert(f);
    // The writer prints the number of the symbol's kind before it raises the error. The output is
    // captured so that this line can be checked and stays out of the test log.
    testing::internal::CaptureStdout();
    unittest::expect_internal_error([&] { writer->insert_sym(f); }, 200601242);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::to_string(int{fieldvarsym}) + "\n");
    auto* local = new tlocalvarsym("L", vs_value, predef_longint, {});
    routine(module->globalsymtable, "R")->localst->insert(local);
    // Without a reference the local would be skipped, as in the test of variable locations, and
    // the error for its location would not be reached.
    local->refs = 1;
    local->localloc.loc = LOC_REFERENCE;
    unittest::expect_internal_error([&] { writer->insert_sym(local); }, 200603251);
}

// ---------------------------------------------------------------------------------------------
// Routines

TEST_F(DwarfWriter, RoutinesWithCodeGetASubprogram) {
    tprocdef* func = routine(module->globalsymtable, "F");
    func->returndef = predef_longint;
    auto* a = new tparavarsym("A", 10, vs_value, predef_byte, {});
    func->parast->insert(a);
    in_frame(a, "r11", -4);
    tprocdef* proc = routine(module->globalsymtable, "P");
    routine(module->globalsymtable, "NOCODE");
    // Code is generated for F and P in this order, and the labels .Lt1 and .Lt2 are expected in
    // the same order. NOCODE is left out and must therefore be missing from the count of two.
    generate_code(func);
    generate_code(proc);
    const lines l = module_entries();
    EXPECT_EQ(std::count_if(l.begin(), l.end(),
                            [](const std::string& s) { return s.rfind("# Procdef", 0) == 0; }),
              2);
    // The function has a type, the procedure none; each spans its code up to a label before its
    // end item; the parameters are the children.
    const auto f = std::find(l.begin(), l.end(), "# Procdef " + func->full_name(true));
    // The checks below read at fixed distances from the comment: number, name, return type, start
    // address, end address, first child. A procedure has no return type, so its addresses come one
    // item earlier.
    ASSERT_LT(f + 7, l.end());
    EXPECT_EQ(f[2], "string F\\0");
    EXPECT_EQ(f[3].rfind("long ", 0), 0u);
    EXPECT_EQ(f[4], "long " + func->mangled_name());
    EXPECT_EQ(f[5], "long .Lt1");
    EXPECT_EQ(f[6], "# Symbol A");
    const auto p = std::find(l.begin(), l.end(), "# Procdef " + proc->full_name(true));
    ASSERT_LT(p + 5, l.end());
    EXPECT_EQ(p[2], "string P\\0");
    EXPECT_EQ(p[3], "long " + proc->mangled_name());
    EXPECT_EQ(p[4], "long .Lt2");
    EXPECT_EQ(p[5], "byte 0"); // no children
    const lines code = render(list(al_procedures));
    const auto end = std::find(code.begin(), code.end(), ".Lt1:");
    ASSERT_NE(end, code.end());
    // The item in front of the label is the routine's last instruction, rendered with its line, so
    // the end address lies behind all of the code.
    EXPECT_EQ(end[-1], "instr 7");
}

// ---------------------------------------------------------------------------------------------
// Lines

class DwarfLines : public DwarfWriter {
  protected:
    void SetUp() override {
        DwarfWriter::SetUp();
        // The order matters: positions name files by their index in the module, so a.pas is file 1
        // and src/b.inc is file 2 in the tests below.
        module->source_files->add_file(new tdosinputfile("a.pas"));
        module->source_files->add_file(new tdosinputfile("src/b.inc"));
    }
    static tai* instr(int32_t line, uint16_t file, uint16_t column = 1) {
        auto* i = new tai_cpu_abstract(0);
        i->fileinfo = {line, column, file, 0};
        return i;
    }
    /// The line program of one routine whose instructions are at `positions` (line, file).
    lines program_of(const std::vector<std::pair<int32_t, uint16_t>>& positions) {
        TAsmList code;
        // The section item comes first because the writer makes rows just for instructions in a
        // code section; with a data section the same code gives an empty sequence.
        code.append(new tai_section(sec_code, "", 0, secorder_default));
        for (auto [line, file] : positions)
            code.append(instr(line, file));
        // This call changes both lists: it puts labels into `code` and appends rows to the
        // writer's line program. The program keeps growing with each routine, so a second call in
        // one test returns the rows of the first as well, unless the program is replaced.
        writer->insert_line_info(code);
        code_ = render(code);
        return render(*writer->line_program);
    }
    /// Only the bytes of the rows' line steps: special opcodes and line advances (the end of
    /// the sequence, its last four items, left out).
    static lines steps(const lines& program) {
        lines out;
        // Leaving out the last four items also makes it safe to read the operand at i + 1. The
        // operand is skipped afterwards so that it is not taken for an opcode. Opcodes from 13 on
        // are special ones; smaller numbers are standard opcodes.
        for (size_t i = 0; i + 4 < program.size(); ++i) {
            const std::string& s = program[i];
            if (s == "byte " + std::to_string(DW_LNS_advance_line)) {
                out.push_back("advance " + program[i + 1].substr(5));
                ++i;
            } else if (s == "byte " + std::to_string(DW_LNS_copy)) {
                out.push_back("copy");
            } else if (s.rfind("byte ", 0) == 0 && std::stoi(s.substr(5)) >= 13) {
                out.push_back("special " + s.substr(5));
            }
        }
        return out;
    }
    lines code_;
};

TEST_F(DwarfLines, RowsBySpecialOpcodeOrAdvance) {
    EXPECT_EQ(steps(program_of({{10, 1}, {11, 1}, {13, 1}})),
              (lines{"special 21", "special 13", "special 14"}));
    writer->line_program = std::make_unique<TAsmList>();
    // 244 lines ahead and any step back need an advance; the same line twice is one row, the
    // same line after another is a new one.
    EXPECT_EQ(steps(program_of({{245, 1}, {245, 1}, {200, 1}, {201, 1}, {200, 1}})),
              (lines{"advance 244", "copy", "advance -45", "copy", "special 13", "advance -1",
                     "copy"}));
}

TEST_F(DwarfLines, TheBodysFirstInstructionStartsARowThatEndsThePrologue) {
    // On the line of the prologue as well, and only once.
    TAsmList code;
    code.append(new tai_section(sec_code, "", 0, secorder_default));
    code.append(instr(3, 1));
    code.append(instr(3, 1));
    code.append(new tai_marker(mark_PrologueEnd));
    code.append(instr(3, 1));
    code.append(instr(4, 1));
    writer->insert_line_info(code);
    const lines program = render(*writer->line_program);
    EXPECT_EQ(steps(program), (lines{"special 14", "copy", "special 13"}));
    const auto flag = std::find(program.begin(), program.end(),
                                "byte " + std::to_string(DW_LNS_set_prologue_end));
    ASSERT_NE(flag, program.end());
    EXPECT_EQ(flag[1], "byte " + std::to_string(DW_LNS_copy));
    EXPECT_EQ(std::count(program.begin(), program.end(), *flag), 1);
    EXPECT_EQ(render(code), (lines{"section 1", ".Ll1:", "instr 3", "instr 3",
                                   ".Ll2:", "instr 3", ".Ll3:", "instr 4", ".Ll4:"}));
}

TEST_F(DwarfLines, TheFirstRowSetsTheAddressAndTheLastAdvancesToTheEnd) {
    const lines program = program_of({{3, 1}, {3, 1}, {4, 1}});
    // Extended opcode 2 sets the address; its length 5 is the opcode byte and a 4 byte address.
    // "byte 5" sets the column, which is not repeated for the second row as it stays 1. Later rows
    // advance the address with "byte 2" by the distance between two labels, and the assembler
    // works out the number. The last three values are the extended opcode that ends the sequence.
    EXPECT_EQ(program, (lines{"# [3:1]", "uleb 0", "uleb 5", "byte 2", "long .Ll1", "byte 5",
                              "uleb 1", "byte 14", "# [4:1]", "byte 2", "uleb .Ll2-.Ll1",
                              "byte 13", "byte 2", "uleb .Ll3-.Ll2", "uleb 0", "uleb 1", "byte 1",
                              "# ###################"}));
    // The end label follows the last item of the code section, so the last row covers its
    // instructions.
    EXPECT_EQ(code_, (lines{"section 1", ".Ll1:", "instr 3", "instr 3", ".Ll2:", "instr 4",
                            ".Ll3:"}));
}

TEST_F(DwarfLines, ARoutineWithoutCodeIsOnlyTheEndOfItsSequence) {
    TAsmList code;
    code.append(new tai_section(sec_data, "", 0, secorder_default));
    code.append(instr(5, 1));
    writer->insert_line_info(code);
    EXPECT_EQ(render(*writer->line_program),
              (lines{"uleb 0", "uleb 1", "byte 1", "# ###################"}));
}

TEST_F(DwarfLines, FilesAndDirectoriesAreNumberedForTheRun) {
    // The switch to b.inc and the switch back to a.pas are the two "byte 4" opcodes counted below.
    const lines program = program_of({{1, 1}, {2, 2}, {3, 1}});
    // The first file is number 1, the register's start value: no file switch for it.
    EXPECT_EQ(std::count(program.begin(), program.end(), "byte 4"), 2);
    EXPECT_TRUE(contains(code_, "# indx: 2"));
    ASSERT_EQ(writer->dirs.size(), 2u);
    EXPECT_EQ(writer->dirs[0]->name, ".");
    // Directory 0 stands for the directory of the compilation. It is kept in the list as "." but
    // does not appear among the header's include directories, so "src/" is number 1 both here and
    // there.
    EXPECT_EQ(writer->dirs[1]->name, "src/");
    EXPECT_EQ(writer->dirs[0]->files[0].filenr, 1);
    EXPECT_EQ(writer->dirs[1]->files[0].filenr, 2);

    // Another module's file takes the next number, the known ones keep theirs, and the header
    // lists every file of the run.
    tmodule* other = add_module("B");
    current_module = other;
    current_asmdata = other->asmdata;
    other->source_files->add_file(new tdosinputfile("src/b.inc"));
    other->source_files->add_file(new tdosinputfile("c.pas"));
    // In this module b.inc is file 1 and c.pas is file 2, the other way round from their numbers
    // in the run, 2 and 3. Files are thus matched by directory and name, not by their index in a
    // module.
    program_of({{1, 2}, {1, 1}});
    writer->insert_module_info();
    const lines header = render(list(al_dwarf_line));
    const auto dirs = std::find(header.begin(), header.end(), "# include_directories");
    ASSERT_NE(dirs, header.end());
    // A name is followed by its directory, time and size, the last two left at 0. The zero byte
    // after "src/" ends the directories. Files are listed by number and not by directory, as c.pas
    // from directory 0 comes after b.inc from directory 1.
    EXPECT_EQ((lines(dirs, dirs + 12)),
              (lines{"# include_directories", "string src/\\0", "byte 0", "# file_names",
                     "string a.pas\\0", "uleb 0", "uleb 0", "uleb 0", "string b.inc\\0",
                     "uleb 1", "uleb 0", "uleb 0"}));
    EXPECT_EQ(dirs[12], "string c.pas\\0");
    current_module = module;
    current_asmdata = module->asmdata;
}

// ---------------------------------------------------------------------------------------------
// The module

TEST_F(DwarfWriter, ModuleSectionsAndHeaders) {
    module->source_files->add_file(new tdosinputfile("src/u.pas"));
    use_version(3);
    const lines entries = module_entries();
    // The length counts from the label behind the length field itself to the end label. Version,
    // abbreviation offset and address size follow, and "uleb 1" already belongs to the first
    // entry, the compilation unit.
    EXPECT_EQ((lines(entries.begin(), entries.begin() + 8)),
              (lines{"section 18", "local .Ldebug_info0", "long .Ledebug_info0-.Lf1", ".Lf1:",
                     "short 3", "long .Ldebug_abbrev0", "byte 4", "uleb 1"}));
    EXPECT_EQ(entries[8], "string u.pas\\0");
    EXPECT_EQ(entries[9].rfind("string Tarvik ", 0), 0u);
    // The directory is written in full.
    EXPECT_EQ(entries[10], "string " + host::current_directory() + "/src/\\0");
    // The end label comes after the closing zero bytes, so the unit's length includes them.
    EXPECT_EQ((lines(entries.end() - 3, entries.end())),
              (lines{"byte 0", "byte 0", "local .Ledebug_info0"}));
    EXPECT_EQ(abbrev().back(), "byte 0");

    writer->insert_module_info();
    // These labels are what the entries and headers refer to, such as .Ldebug_abbrev0 in the
    // unit's header above. They go to the start list so that they mark the beginning of their
    // sections, while .Letext0 in the end list marks the end of the code.
    EXPECT_EQ(render(list(al_start)), (lines{"section 19", "align", "local .Ldebug_line0",
                                             "section 20", "align", "local .Ldebug_abbrev0",
                                             "section 1", "align", "local .Ltext0"}));
    EXPECT_EQ(render(list(al_end)), (lines{"section 1", "align", "local .Letext0"}));
    const lines header = render(list(al_dwarf_line));
    // Both lengths again start behind their own field. The bytes after them are the instruction
    // length, the default for is_stmt, line base 1, line range 255 and opcode base 13, which the
    // special opcodes depend on. The last "byte 0" shown is the operand count of the first
    // standard opcode.
    EXPECT_EQ((lines(header.begin(), header.begin() + 14)),
              (lines{"section 19", "align", "# === header start ===", "long .Ledebug_line0-.Lf2",
                     ".Lf2:", "short 3", "long .Lehdebug_line0-.Lf3", ".Lf3:", "byte 1", "byte 1",
                     "byte 1", "byte 255", "byte 13", "byte 0"}));
    EXPECT_EQ(header.back(), "local .Ledebug_line0");
}

TEST_F(DwarfWriter, LineInformationAloneWritesNoEntries) {
    KQC_REQUIRE_DWARF_TOOLS();
    module->source_files->add_file(new tdosinputfile("u.pas"));
    generate_code(routine(module->globalsymtable, "R"), {3, 4});
    // Passing false leaves out the entries. An empty string means that the assembler accepted the
    // file; otherwise the text says what went wrong.
    ASSERT_EQ(write_and_assemble(false), "");
    const asmtest::ToolRun lines_dump = dwarfdump(object(), {"--debug-line", "--debug-info"});
    EXPECT_EQ(asmtest::file_check(lines_dump.output, "CHECK: .debug_info contents:\n"
                                                     "CHECK-NOT: DW_TAG\n"
                                                     "CHECK: .debug_line contents:\n"
                                                     "CHECK: 0x{{0+}} 3 1 1 0 0 is_stmt\n"
                                                     "CHECK: 0x{{0+}}4 4 1 1 0 0 is_stmt\n"
                                                     "CHECK: 0x{{0+}}8 4 1 1 0 0 is_stmt "
                                                     "end_sequence\n"),
              "")
        << lines_dump.output;
}

} // namespace
} // namespace kqc
