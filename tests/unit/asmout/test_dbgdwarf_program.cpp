// A program built by hand with DWARF debug information, as the code generator would fill its
// lists: a routine SHOW whose frame holds a parameter or local of each simple type and a record,
// called from _start, which exits with a global variable. It is assembled, linked and run under
// qemu-arm; llvm-dwarfdump verifies object and program, readelf lists the lines that have code,
// and gdb-multiarch, attached to qemu-arm's debugger port, stops on a line and prints values.
// The same program with stabs stops on the line too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asmout/dbgstabs.h"
#include "infra/platform.h"
#include "tests/unit/asmout/dwarf_fixture.h"

namespace kqc {
namespace {

using dwarftest::lines;

// Under the old ABI the number of the system call is part of the SWI instruction itself: 0x900000
// plus 1 for exit. The exit code is expected in r0.
constexpr int32_t oabi_sys_exit = 0x900001;
// This is also the initial value of G, so the exit code shows that the program really read the
// variable. gdb reports it in octal as 052, which is 5 * 8 + 2.
constexpr int program_exit_code = 42;

/// The source the program's lines point into; gdb shows its lines.
const char* const source_text = "unit u;\n"
                                "{2}\n{3}\n{4}\n{5}\n{6}\n{7}\n{8}\n"
                                "procedure Show(I: LongInt; C: Char; B: Boolean; D: Double);\n"
                                "begin { frame }\n"
                                "  { store the parameters }\n"
                                "  W := 4608; S := -2; Q := 5;\n"
                                "  F := 1.5; E := Green;\n"
                                "  R.X := 3; R.Y := -4;\n"
                                "  Stop := Here;\n"
                                "end;\n"
                                "{17}\n{18}\n{19}\n"
                                "begin Show(-7, 'A', True, 2.0);\n"
                                "  Halt(G);\n"
                                "end.\n";
constexpr int32_t breakpoint_line = 15;

taicpu* swi(int32_t number) {
    taicpu* i = taicpu::create_op_none(A_SWI);
    // The instruction starts out without operands, so the operand count is raised by hand before
    // operand 0 is filled.
    i->ops = 1;
    i->load_const(0, number);
    return i;
}

treference frame(int32_t offset) {
    treference ref;
    // The reference is a plain local variable, so it is reset first and only base and offset
    // differ from the defaults.
    reset_reference(ref);
    ref.base = arm_register_by_std_name("r11");
    ref.offset = offset;
    return ref;
}

// A test sets `debug` and then calls make_program, which needs the writer from the first routine
// on. build_program sets `show`, which frame_var relies on, and the program is then either run
// directly or handed to debug_session.
class DwarfProgram : public dwarftest::Dwarf {
  protected:
    static TRegister r(const char* name) { return arm_register_by_std_name(name); }
    // Instructions take their position from current_filepos when they are created, so this must be
    // called before the instructions of a line are built. The fields are line, column, file index
    // and module index.
    void at_line(int32_t line) { current_filepos = {line, 3, 1, 0}; }

    /// The routine driver's last steps: line information, then into the procedure list.
    void finish_routine(TAsmList& code) {
        // Line information is collected while the section item that new_section put first is still
        // in the list, since rows are made for code sections. After that the first item is removed
        // and deleted, and the rest moves to the procedure list.
        debug->insert_line_info(code);
        delete code.take_first();
        list(al_procedures).append_list(code);
    }

    /// A local (or, with `param`, a parameter) of SHOW at `offset` from r11.
    void frame_var(const char* name, tdef* def, int32_t offset, bool param = false) {
        tsym* sym = nullptr;
        if (param) {
            // Numbers follow from how many parameters there already are, so I, C, B and D get 10,
            // 11, 12 and 13. The order of the calls is the order of the parameters.
            sym = new tparavarsym(name, static_cast<uint16_t>(10 + show->parast->sym_list->count()),
                                  vs_value, def, {});
            show->parast->insert(sym);
        } else {
            sym = new tlocalvarsym(name, vs_value, def, {});
            show->localst->insert(sym);
        }
        // A local without references would get no entry, and the debugger could not print it.
        sym->refs = 1;
        in_frame(sym, "r11", offset);
    }
    void store(TAsmList& code, const char* reg, int32_t offset) {
        code.append(taicpu::create_op_reg_ref(A_STR, r(reg), frame(offset)));
    }
    void store_const(TAsmList& code, int32_t value, int32_t offset) {
        // MOV cannot take a small negative number as its immediate, so MVN is given the
        // complement: for -2 that is 1, and the instruction inverts it back to -2. Values must fit
        // an ARM immediate, 8 bits rotated by an even amount: 4608 is 0x12 shifted by 8. The code
        // overwrites r3, which holds no parameter here.
        if (value < 0)
            code.append(taicpu::create_op_reg_const(A_MVN, r("r3"), ~value));
        else
            code.append(taicpu::create_op_reg_const(A_MOV, r("r3"), value));
        store(code, "r3", offset);
    }

    /// The program's symbols, types and code, with `debug` as the writer.
    void build_program() {
        // The file is registered under the same path it is written to, so the debugger can open it
        // and show the source line at the stop.
        module->source_files->add_file(new tdosinputfile(dir_ + "/hello.pas"));
        asmtest::write_text_file(dir_ + "/hello.pas", source_text);
        module->main_position = {1, 1, 1, 0};

        auto* color = declare("TColor", new tenumdef());
        for (auto [name, value] : {std::pair{"Red", 0}, {"Green", 1}, {"Blue", 2}})
            module->globalsymtable->insert(new tenumsym(name, color, value));
        auto* point = record_of("TPoint", {{"X", predef_longint}, {"Y", predef_longint}});
        tstaticvarsym* g = global_var("G", predef_longint);

        // From here on frame_var adds to this routine. Offsets count down from r11 and each leaves
        // room for the variable's size: D takes 8 bytes from -20 to -13 and Q takes 8 from -36.
        // The lowest is the record at -52, inside the 64 bytes that the code reserves.
        show = routine(module->globalsymtable, "Show");
        frame_var("I", predef_longint, -4, true);
        frame_var("C", predef_char, -8, true);
        frame_var("B", predef_boolean, -12, true);
        frame_var("D", predef_s64real, -20, true);
        show->rebuild_para_list();
        frame_var("W", predef_word, -24);
        frame_var("S", predef_smallint, -28);
        frame_var("Q", predef_int64, -36);
        frame_var("F", predef_s32real, -40);
        frame_var("E", color, -44);
        frame_var("R", point, -52);
        // One name serves the function name, the start symbol, the end symbol and the call from
        // _start, so these cannot drift apart. It is read after the parameter list has been
        // rebuilt.
        const std::string show_name = show->mangled_name();

        TAsmList code;
        new_section(code, sec_code, "", 4);
        code.append(new tai_function_name(show_name));
        auto* start = tai_symbol::create_global_by_name(show_name, AT_FUNCTION, 0);
        code.append(start);
        at_line(10);
        // r11 takes the stack pointer before the 64 bytes are reserved, so the offsets of the
        // variables are negative. The old r11 is not saved, as _start does not use it.
        code.append(taicpu::create_op_reg_reg(A_MOV, r("r11"), r("r13")));
        code.append(taicpu::create_op_reg_reg_const(A_SUB, r("r13"), r("r13"), 64));
        at_line(11);
        // _start passes I, C and B in r0 to r2. They are stored first because the debugger looks
        // for them in the frame, as their locations say.
        store(code, "r0", -4);
        store(code, "r1", -8);
        store(code, "r2", -12);
        // FPA order: the high word of a double first.
        store_const(code, 0x40000000, -20);
        store_const(code, 0, -16);
        at_line(12);
        store_const(code, 4608, -24);
        store_const(code, -2, -28);
        // An integer of 8 bytes has its low word first, unlike the double above: 5 at -36 and 0 at
        // -32.
        store_const(code, 5, -36);
        store_const(code, 0, -32);
        at_line(13);
        store_const(code, 0x3FC00000, -40); // 1.5 as a Single
        store_const(code, 1, -44);
        at_line(14);
        // X is at the start of the record and Y 4 bytes further on, so they go to -52 and -48.
        store_const(code, 3, -52);
        store_const(code, -4, -48);
        at_line(breakpoint_line);
        code.append(taicpu::create_op_reg_reg(A_MOV, r("r0"), r("r0")));
        at_line(16);
        // r13 gets back the value it had on entry, and the return address goes from r14 to the
        // program counter. r14 is still intact because the routine calls nothing.
        code.append(taicpu::create_op_reg_reg(A_MOV, r("r13"), r("r11")));
        code.append(taicpu::create_op_reg_reg(A_MOV, r("r15"), r("r14")));
        auto* end = tai_symbol_end::create_by_name(show_name);
        code.append(end);
        // The markers bound the routine's code for the debug information. They have to be set
        // before insert_debug_info runs, as the writer derives the routine's address range from
        // its code.
        show->dbg_start_marker = start;
        show->dbg_end_marker = end;
        finish_routine(code);

        TAsmList main;
        new_section(main, sec_code, "", 4);
        main.append(new tai_function_name("_start"));
        main.append(tai_symbol::create_global_by_name("_start", AT_FUNCTION, 0));
        at_line(20);
        // The complement of 6 is -7, the value the source text passes for I. The other two
        // registers get 'A' and True.
        main.append(taicpu::create_op_reg_const(A_MVN, r("r0"), 6));
        main.append(taicpu::create_op_reg_const(A_MOV, r("r1"), 'A'));
        main.append(taicpu::create_op_reg_const(A_MOV, r("r2"), 1));
        main.append(taicpu::create_op_sym(A_BL, current_asmdata->ref_asm_symbol(show_name)));
        at_line(21);
        // The address of G lies in a word behind the code. The first load fetches that address and
        // the second the value at it, which stays in r0 as the exit code. The word comes after the
        // exit call, so it is not reached as an instruction.
        TAsmLabel* g_word = current_asmdata->new_addr_label();
        treference at_word;
        reset_reference(at_word);
        at_word.symbol = g_word;
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r0"), at_word));
        treference at_r0;
        reset_reference(at_r0);
        at_r0.base = r("r0");
        main.append(taicpu::create_op_reg_ref(A_LDR, r("r0"), at_r0));
        main.append(swi(oabi_sys_exit));
        main.append(new tai_label(g_word));
        main.append(tai_const::create_sym(current_asmdata->ref_asm_symbol(g->mangled_name())));
        append_symbol_end(main, "_start");
        finish_routine(main);
        current_filepos = {};

        new_section(list(al_globals), sec_data, "", 4);
        list(al_globals).append(tai_symbol::create_global_by_name(g->mangled_name(), AT_DATA, 4));
        list(al_globals).append(tai_const::create_32bit(program_exit_code));
    }

    /// The program with `debug` as its writer: written, assembled and linked into "hello".
    std::string make_program() {
        dir_ = asmtest::scratch_dir();
        // Building comes first because it collects the line information of both routines.
        // insert_debug_info then writes the entries, and insert_module_info the headers, which
        // list the files met so far. Only then are the lists turned into text. An empty result
        // means success, otherwise it is the failing tool's output.
        build_program();
        debug->insert_debug_info();
        debug->insert_module_info();
        module->assembler_file_name = dir_ + "/u.s";
        module->object_file_name = object();
        {
            // The block ends the assembler writer's life before the tool below reads the file.
            TARMGNUAssembler gas(false);
            gas.open_asm_file(cut_normal);
            gas.write_asm_list();
            gas.close_asm_file();
        }
        // The FPA option matches the way SHOW stores its double, with the high word first. On
        // failure the assembler text is added to the message, since the tool's complaints refer to
        // lines in it.
        const asmtest::ToolRun as =
            asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-as"),
                              {"-mfpu=fpa", "-meabi=gnu", "-o", object(), dir_ + "/u.s"});
        if (as.exit_code != 0) return as.output + assembler_text();
        const asmtest::ToolRun ld = asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-ld"),
                                                      {"-o", exe(), object()});
        if (ld.exit_code != 0) return ld.output;
        return {};
    }
    std::string exe() const { return dir_ + "/hello"; }

    /// gdb-multiarch in batch mode attached to the program under `qemu-arm -g`: a breakpoint on
    /// the line, then `commands`. Both run under `timeout`, so a hanging debugger cannot stall
    /// the test; a port another run holds is retried on the next one.
    asmtest::ToolRun debug_session(const std::vector<std::string>& commands) {
        asmtest::ToolRun run;
        // The process id spreads parallel runs over the ports 20000 to 39999. Further attempts add
        // 97 and 194, so the highest possible port is 40193, still within the valid range.
        const int base_port = 20000 + static_cast<int>(host::process_id() % 20000);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string port = std::to_string(base_port + attempt * 97);
            std::string gdb = "timeout 60 gdb-multiarch -batch -nx -ex 'set pagination off'"
                              " -ex 'set confirm off' -ex 'target remote 127.0.0.1:" +
                              port + "' -ex 'break hello.pas:" + std::to_string(breakpoint_line) +
                              "' -ex continue";
            // Commands are put between single quotes for the shell, so a command must not contain
            // a single quote itself.
            for (const std::string& c : commands)
                gdb += " -ex '" + c + "'";
            // The kill ends a program that is still stopped at the breakpoint, so that qemu exits
            // and the script's `wait` returns at once instead of at the timeout.
            gdb += " -ex kill '" + exe() + "'";
            const std::string script = dir_ + "/debug.sh";
            // qemu goes to the background and waits there for the debugger. gdb's error output is
            // merged into its normal output, so a failed connection shows in the test's message.
            asmtest::write_text_file(script, "timeout 60 qemu-arm -g " + port + " '" + exe() +
                                                 "' &\n" + gdb + " 2>&1\nwait\n");
            run = asmtest::run_tool(asmtest::find_tool("sh"), {script});
            // The comma matters: gdb prints "Breakpoint 1 at" when it sets the breakpoint and
            // "Breakpoint 1," when the program stops there. After three failures the last output
            // is returned, and the caller's check reports it.
            if (run.output.find("Breakpoint 1,") != std::string::npos) break;
        }
        return run;
    }

    tprocdef* show = nullptr;
    // Held by the base class, so the same program can be built with either DWARF version or with
    // stabs.
    std::unique_ptr<TDebugInfo> debug;
};

// The last statement has no semicolon, since the caller writes it. As the macro expands to several
// statements, it needs braces when it follows an `if`.
#define KQC_REQUIRE_PROGRAM_TOOLS()                                                                \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");                                                      \
    KQC_REQUIRE_TOOL("qemu-arm")

/// Built with DWARF `version`: the program runs, its debug data verifies, its line table has a
/// row for every line with code and the routine spans its code.
class DwarfProgramVersion : public DwarfProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DwarfProgramVersion, LinksRunsAndVerifies) {
    KQC_REQUIRE_PROGRAM_TOOLS();
    KQC_REQUIRE_TOOL("llvm-dwarfdump-14");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-readelf");
    KQC_REQUIRE_TOOL("FileCheck");
    {
        const int version = GetParam();
        // Any value other than 3 selects the DWARF 2 writer, so a further version in the list of
        // parameters needs its own case here.
        debug = version == 3 ? std::unique_ptr<TDebugInfo>(new TDebugInfoDwarf3)
                             : std::unique_ptr<TDebugInfo>(new TDebugInfoDwarf2);
        ASSERT_EQ(make_program(), "");
        const asmtest::ToolRun run = asmtest::run_under_qemu(exe());
        EXPECT_EQ(run.exit_code, program_exit_code) << run.output;
        // Both files are verified, as the object still has relocations where the linked program
        // has final addresses.
        for (const std::string& file : {object(), exe()}) {
            const asmtest::ToolRun verify = dwarfdump(file, {"--verify"});
            EXPECT_EQ(verify.exit_code, 0) << file << "\n" << verify.output;
            EXPECT_NE(verify.output.find("No errors."), std::string::npos) << verify.output;
        }
        // Every line with code has a row; the last row of each routine covers its last
        // instructions up to the end of the sequence.
        const std::string decoded = asmtest::readelf(exe(), {"--debug-dump=decodedline"});
        // CHECK-NEXT makes an extra or repeated row fail as well as a missing one. Each routine is
        // a sequence of its own, closed by a row with "-" for the line: 10 to 16 for SHOW, then 20
        // and 21 for _start.
        EXPECT_EQ(asmtest::file_check(decoded, "CHECK: hello.pas 10 0x{{[0-9a-f]+}} x\n"
                                               "CHECK-NEXT: hello.pas 11 \n"
                                               "CHECK-NEXT: hello.pas 12 \n"
                                               "CHECK-NEXT: hello.pas 13 \n"
                                               "CHECK-NEXT: hello.pas 14 \n"
                                               "CHECK-NEXT: hello.pas 15 \n"
                                               "CHECK-NEXT: hello.pas 16 \n"
                                               "CHECK-NEXT: hello.pas - 0x\n"
                                               "CHECK: hello.pas 20 \n"
                                               "CHECK-NEXT: hello.pas 21 \n"
                                               "CHECK-NEXT: hello.pas - 0x\n"),
                  "")
            << decoded;
        const std::string lines = dwarfdump(exe(), {"--debug-line"}).output;
        // The file was added with its full path. The directory must have been split off and
        // entered as number 1, and the file must refer to it by that index.
        EXPECT_EQ(asmtest::file_check(lines, "CHECK: include_directories[  1] = \"" + dir_ + "/\"\n"
                                             "CHECK: name: \"hello.pas\"\n"
                                             "CHECK-NEXT: dir_index: 1\n"),
                  "")
            << lines;
        // The routine spans its code, up to the label before its end.
        const std::string info =
            dwarfdump(exe(), {"--debug-info", "--ignore-case", "--name=show", "-c"}).output;
        // The first parameter is I, found 4 bytes below r11. Between its location and the first
        // local no external flag may appear. The name is searched without regard to case because
        // the symbol is stored as SHOW.
        EXPECT_EQ(asmtest::file_check(info, "CHECK: DW_TAG_subprogram\n"
                                            "CHECK: DW_AT_low_pc (0x{{0*}}[[LOW:[0-9a-f]+]])\n"
                                            "CHECK: DW_AT_high_pc\n"
                                            "CHECK: DW_TAG_formal_parameter\n"
                                            "CHECK: DW_AT_location (DW_OP_breg11 R11-4)\n"
                                            "CHECK-NOT: DW_AT_external\n"
                                            "CHECK: DW_TAG_variable\n"),
                  "")
            << info;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DwarfProgramVersion, ::testing::Values(2, 3));

TEST_F(DwarfProgram, DebuggerStopsOnTheLineAndPrintsValues) {
    KQC_REQUIRE_PROGRAM_TOOLS();
    KQC_REQUIRE_TOOL("gdb-multiarch");
    KQC_REQUIRE_TOOL("timeout");
    KQC_REQUIRE_TOOL("sh");
    KQC_REQUIRE_TOOL("FileCheck");
    debug = std::unique_ptr<TDebugInfo>(new TDebugInfoDwarf2);
    ASSERT_EQ(make_program(), "");
    // gdb numbers printed values in the order of the commands, so a new `print` in the middle
    // shifts the numbers in the checks below. The final `continue` lets the program run to its
    // exit.
    const asmtest::ToolRun gdb =
        debug_session({"frame", "print I", "print C", "print B", "print D", "print W", "print S",
                       "print Q", "print F", "print E", "print R.Y", "print G", "continue"});
    // The arguments appear in the stop message before anything is printed. D=2 holds only if the
    // debugger and the stored double agree on the word order, and E shows as GREEN because the
    // enumeration's names are described. C and B print as number and character: 65 'A' and 1 #1.
    EXPECT_EQ(asmtest::file_check(gdb.output, "CHECK: Breakpoint 1, SHOW (I=-7, C=65 'A', B=1 "
                                              "#1, D=2) at {{.*}}hello.pas:15\n"
                                              "CHECK: 15 Stop := Here;\n"
                                              "CHECK: $1 = -7\n"
                                              "CHECK: $2 = 65 'A'\n"
                                              "CHECK: $3 = 1 #1\n"
                                              "CHECK: $4 = 2\n"
                                              "CHECK: $5 = 4608\n"
                                              "CHECK: $6 = -2\n"
                                              "CHECK: $7 = 5\n"
                                              "CHECK: $8 = 1.5\n"
                                              "CHECK: $9 = GREEN\n"
                                              "CHECK: $10 = -4\n"
                                              "CHECK: $11 = 42\n"
                                              "CHECK: exited with code 052\n"),
              "")
        << gdb.output;
}

TEST_F(DwarfProgram, DebuggerStopsOnTheLineWithStabs) {
    KQC_REQUIRE_PROGRAM_TOOLS();
    KQC_REQUIRE_TOOL("gdb-multiarch");
    KQC_REQUIRE_TOOL("timeout");
    KQC_REQUIRE_TOOL("sh");
    KQC_REQUIRE_TOOL("FileCheck");
    debug = std::unique_ptr<TDebugInfo>(new TDebugInfoStabs);
    ASSERT_EQ(make_program(), "");
    const asmtest::ToolRun gdb = debug_session({"frame", "continue"});
    EXPECT_EQ(asmtest::file_check(gdb.output, "CHECK: Breakpoint 1, {{.*}}hello.pas:15\n"
                                              "CHECK: 15 Stop := Here;\n"
                                              "CHECK: exited with code 052\n"),
              "")
        << gdb.output;
}

} // namespace
} // namespace kqc
