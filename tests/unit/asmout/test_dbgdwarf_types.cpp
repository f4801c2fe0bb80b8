// The DWARF type entries of every kind of type in both versions, assembled and read back with
// llvm-dwarfdump: a global variable of each type, the object verified, and each type's entry
// checked by its attributes, the mended string entries and the entries that differ by version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/asmout/dwarf_fixture.h"

namespace kqc {
namespace {

/// One type's entries: FileCheck patterns over the entries of the dump, one line each.
struct TypeCase {
    // Labels the case; it is streamed into the failure message, so it is what tells failing cases
    // of one table apart.
    const char* what;
    // One or more FileCheck directives, each closed by a newline. Three devices recur. A trailing
    // {{$}} pins the end of the line, so an extra attribute on the entry fails the case.
    // CHECK-NEXT ties children and the closing NULL to their parent. A capture such as [[T:...]]
    // takes the offset out of a DW_AT_type and a later directive looks for the entry at that
    // offset; 0x{{0*}} swallows leading zeros on both sides, so references and entry offsets match
    // even when padded to different widths.
    std::string patterns;
};

// Runs the whole path for one DWARF version: dump_of_version declares the types, writes and
// assembles the module and dumps it, entry_lines folds the dump to one line per entry, and
// expect_entries matches the tables against that text. The tables depend on the names, bounds and
// sizes chosen in declare_types, so a change there has to be carried into the patterns.
class DwarfTypes : public dwarftest::Dwarf {
  protected:
    /// A global variable of each kind of type; the named types are declared in the unit's
    /// interface.
    void declare_types() {
        // These types are used without a declare call, so they show how built-in or nameless
        // definitions are written. The Comp definition is created here without a name, and its
        // pattern accordingly expects a base type with no DW_AT_name, found through the type
        // reference of VCOMP. VFORMAL and VUNDEFINED together supply the two entries that the
        // CHECK-COUNT-2 patterns ask for.
        for (auto [name, def] : std::vector<std::pair<const char*, tdef*>>{
                 {"VLONGINT", predef_longint},
                 {"VBOOLEAN", predef_boolean},
                 {"VLONGBOOL", predef_boolean32},
                 {"VCHAR", predef_char},
                 {"VWIDECHAR", predef_widechar},
                 {"VINT64", predef_int64},
                 {"VQWORD", predef_qword},
                 {"VCURRENCY", predef_s64currency},
                 {"VDOUBLE", predef_s64real},
                 {"VCOMP", new tfloatdef(s64comp)},
                 {"VVOIDPTR", predef_void_pointer},
                 {"VANSI", predef_ansistring},
                 {"VWIDE", predef_widestring},
                 {"VFORMAL", predef_formal},
                 {"VUNDEFINED", new tundefineddef()},
                 {"VVARIANT", predef_variant},
             })
            global_var(name, def);

        // The range 1 to 10 is stored as u8bit, hence the expected unsigned base type of one byte;
        // the bounds themselves do not appear in the expected entry.
        global_var("VSMALL", declare("TSMALL", new torddef(u8bit, 1, 10)));
        // Ten elements of one byte give byte size 10 and a stride of 8, which is counted in bits.
        // The lower bound of 1 shows that bounds are written as declared and not rebased to 0.
        global_var("VARRAY", declare("TARRAY", array_of(1, 10, predef_byte)));
        // The bounds 0 and -1 describe an empty range, and the option marks the array as dynamic.
        // The pattern expects a size of 4 for the variable itself, a stride of 32 bits for the
        // LONGINT elements, and bounds written as 0 and 0 instead of 0 and -1.
        global_var("VDYN",
                   declare("TDYN", array_of(0, -1, predef_longint, {ado_IsDynamicArray})));
        // A four-byte LONGINT at offset 0 puts B at offset 4, and the one-byte B ends the record
        // at 5, so the expected size also shows that no padding is added at the end.
        global_var("VREC", record_of("TREC", {{"A", predef_longint}, {"B", predef_char}}));
        // The enumeration is kept in a variable because the subrange and the set below are built
        // on the same definition, and their patterns refer back to TCOLOR.
        auto* color = declare("TCOLOR", new tenumdef());
        // Each enumerator is a symbol of its own, tied to the enumeration through the constructor
        // argument. The insertion order matches the rising values 0, 1, 2, and the pattern lists
        // RED, GREEN and BLUE in that order with CHECK-NEXT.
        for (auto [name, value] : {std::pair{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}})
            module->globalsymtable->insert(new tenumsym(name, color, value));
        global_var("VCOLOR", color);
        // Limits 0 and 1 keep RED and GREEN and leave out BLUE, so the pattern can show that the
        // enumerator list stops at the upper limit.
        global_var("VSUB", declare("TSUB", tenumdef::create_subrange(color, 0, 1)));
        // The highest element is 2, the value of BLUE. Both versions expect a size of 4 bytes, but
        // version 2 writes an unsigned base type and version 3 a set type that refers to TCOLOR.
        global_var("VSET", declare("TSET", new tsetdef(color, 2)));
        global_var("VPTR", declare("TPTR", new tpointerdef(predef_longint)));
        // Length 20 gives a structure of 21 bytes: the length byte at offset 0 and the characters
        // from offset 1. The Data array is expected with bounds 0 to 20, which also makes 21
        // elements.
        global_var("VSHORT", declare("TSHORT", tstringdef::create_short(20)));
        // A length of 0 stands for the open string here, and its entry is expected as for a length
        // of 255: size 256 and an upper bound of 255.
        global_var("VOPEN", declare("TOPEN", tstringdef::create_short(0)));
        // With 300 characters the length no longer fits a byte, so the expected Length member is a
        // LONGWORD. Data is expected at offset 5, and 5 + 300 gives the structure size of 305; its
        // array runs from 1 to 300.
        global_var("VLONGSTR", declare("TLONGSTR", tstringdef::create_long(300)));
        // The text file has no element type, while the typed file below has LONGINT. Version 3
        // shows the difference as a DW_AT_type on TFILE that is absent on TTEXT.
        global_var("VTEXT", declare("TTEXT", tfiledef::create_text()));
        global_var("VFILE", declare("TFILE", tfiledef::create_typed(predef_longint)));

        auto* proc = declare("TPROC", new tprocvardef(0));
        // The parameter is put into parast before the parameter list is rebuilt, so that the
        // rebuild sees ARG. The pattern expects it as a child of the routine type.
        proc->parast->insert(new tparavarsym("ARG", 10, vs_value, predef_longint, {}));
        proc->rebuild_para_list();
        global_var("VPROC", proc);
        auto* method = declare("TMETHOD", new tprocvardef(0));
        // This option turns the type from a plain routine type into a pair of pointers: the
        // pattern expects an 8-byte structure with Proc at 0 and Self at 4, and the routine type
        // itself behind Proc.
        method->procoptions.include(po_methodpointer);
        // The result type makes the routine entry carry a DW_AT_type; TPROC sets none, and its
        // pattern allows no such attribute.
        method->returndef = predef_longint;
        global_var("VMETHOD", method);

        // An object type without a parent: X alone accounts for the expected size of 4, and X
        // directly follows the structure's entry.
        auto* obj = declare("TOBJ", new tobjectdef(odt_object, "TOBJ", nullptr));
        field(obj->member_table, "X", predef_longint);
        global_var("VOBJ", obj);
        // The interface serves twice, as the type of VINTF and as an interface implemented by the
        // derived class below, so it has to exist before that class is set up.
        auto* intf = declare("IFACE", new tobjectdef(odt_interfacecom, "IFACE", nullptr));
        global_var("VINTF", intf);
        // The declared name is in mixed case while the object's own name is in upper case. This is
        // what lets the tables tell the versions apart: version 2 expects TBASE, version 3 TBase.
        auto* base = declare("TBase", new tobjectdef(odt_class, "TBASE", nullptr));
        field(base->member_table, "F", predef_longint);
        // The parent is passed to the constructor, so the base has to be created first. The
        // inheritance entry is expected at offset 0, ahead of the member G.
        auto* derived = declare("TDERIVED", new tobjectdef(odt_class, "TDERIVED", base));
        field(derived->member_table, "G", predef_byte);
        // Only the version 3 table expects a second inheritance entry, for IFACE; in version 2 the
        // member G follows the parent's entry directly.
        derived->implemented_interfaces->add(new TImplementedInterface(intf));
        global_var("VDERIVED", derived);
        // The reference is built on the derived class, so it comes last. Its typedef is expected
        // to lead to a pointer entry.
        global_var("VCLASSREF", declare("TCLASSREF", new tclassrefdef(derived)));
    }

    /// Declares the types, writes the module with DWARF `version`, checks that llvm-dwarfdump
    /// verifies it and returns its .debug_info dump.
    std::string dump_of_version(int version) {
        // The version is selected before anything is declared or written, so one call yields a
        // dump of a single version.
        use_version(version);
        declare_types();
        // An empty string means success; otherwise the returned text appears in the failure
        // message of the comparison below.
        const std::string assembled = write_and_assemble();
        EXPECT_EQ(assembled, "");
        // Verification and dump are two separate runs of the tool over the same object file. The
        // checks on the first are non-fatal, since gtest's ASSERT macros cannot be used in a
        // function that returns a value, so the dump is still produced after a failure.
        const asmtest::ToolRun verify = dwarfdump(object(), {"--verify"});
        EXPECT_EQ(verify.exit_code, 0) << verify.output;
        // The closing text is required in addition to the exit code, so a run that exits with 0
        // but does not report a clean result still fails.
        EXPECT_NE(verify.output.find("No errors."), std::string::npos) << verify.output;
        return entry_lines(dwarfdump(object(), {"--debug-info"}).output);
    }

    /// The dump with one line per entry: "OFFSET: TAG | ATTRIBUTE (VALUE) | ...", blanks
    /// squeezed, so that a pattern can hold an entry's tag and attributes together.
    static std::string entry_lines(const std::string& dump) {
        // An entry printed as "0x0b: DW_TAG_base_type" followed by indented lines "DW_AT_name
        // ("X")" and "DW_AT_byte_size (0x01)" becomes the single line "0x0b: DW_TAG_base_type |
        // DW_AT_name ("X") | DW_AT_byte_size (0x01)". Without this folding a {{$}} could not show
        // that an entry has no further attributes, and CHECK-NEXT would step by attribute instead
        // of by entry.
        std::string out;
        size_t start = 0;
        while (start < dump.size()) {
            size_t end = dump.find('\n', start);
            // The last line may lack a newline; it then runs to the end of the dump.
            if (end == std::string::npos) end = dump.size();
            std::string line;
            for (size_t i = start; i < end; ++i) {
                // Tabs count as blanks, so a tab between an attribute's name and its value ends up
                // as the single blank the patterns contain.
                const char c = dump[i] == '\t' ? ' ' : dump[i];
                // Drops a blank at the start of the line or after another blank. Removing the
                // indentation is needed for the prefix test below, and it also puts child entries
                // at the same margin as their parents, so nesting shows only through order and the
                // NULL lines.
                if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
                line += c;
            }
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. An attribute is joined to the line already begun; any other text that is not
            // empty starts a new line, and blank lines vanish.
            if (line.rfind("DW_AT_", 0) == 0)
                out += " | " + line;
            else if (!line.empty())
                out += "\n" + line;
            // When the last line had no newline, this moves one past the size, which still ends
            // the loop.
            start = end + 1;
        }
        // Newlines are written in front of entries, not after them, so the last entry needs one
        // here.
        return out + "\n";
    }

    // Each case is matched against the whole dump on its own, so the order of cases in a table
    // does not matter, whereas the plain CHECK directives inside one case must match in dump
    // order. An empty result from file_check means a match, and a failing case does not stop the
    // others.
    static void expect_entries(const std::string& dump, const std::vector<TypeCase>& cases) {
        for (const TypeCase& c : cases)
            EXPECT_EQ(asmtest::file_check(dump, c.patterns), "") << c.what;
    }
};

/// The entries both versions write alike, names in the case of version 2.
const std::vector<TypeCase> common_entries = {
    {"signed ordinal named by its symbol",
     "CHECK: DW_TAG_base_type | DW_AT_name (\"LONGINT\") | DW_AT_encoding (DW_ATE_signed) | "
     "DW_AT_byte_size (0x04){{$}}\n"},
    {"Boolean as an unsigned character",
     "CHECK: DW_TAG_base_type | DW_AT_name (\"Boolean\") | DW_AT_encoding "
     "(DW_ATE_unsigned_char) | DW_AT_byte_size (0x01){{$}}\n"},
    {"LongBool", "CHECK: DW_TAG_base_type | DW_AT_name (\"LongBool\") | DW_AT_encoding "
                 "(DW_ATE_boolean) | DW_AT_byte_size (0x04){{$}}\n"},
    {"WideChar", "CHECK: DW_TAG_base_type | DW_AT_name (\"WideChar\") | DW_AT_encoding "
                 "(DW_ATE_unsigned_char) | DW_AT_byte_size (0x02){{$}}\n"},
    {"Int64 and QWord by their fixed names",
     "CHECK-DAG: DW_TAG_base_type | DW_AT_name (\"Int64\") | DW_AT_encoding (DW_ATE_signed) | "
     "DW_AT_byte_size (0x08){{$}}\n"
     "CHECK-DAG: DW_TAG_base_type | DW_AT_name (\"QWord\") | DW_AT_encoding (DW_ATE_unsigned) | "
     "DW_AT_byte_size (0x08){{$}}\n"},
    {"Currency", "CHECK: DW_TAG_base_type | DW_AT_name (\"Currency\") | DW_AT_encoding "
                 "(DW_ATE_signed) | DW_AT_byte_size (0x08){{$}}\n"},
    {"Double", "CHECK: DW_TAG_base_type | DW_AT_name (\"DOUBLE\") | DW_AT_encoding "
               "(DW_ATE_float) | DW_AT_byte_size (0x08){{$}}\n"},
    {"Comp, a nameless signed integer",
     "CHECK: DW_TAG_variable | DW_AT_name (\"VCOMP\") | {{.*}} | DW_AT_type "
     "(0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_base_type | DW_AT_encoding (DW_ATE_signed) | "
     "DW_AT_byte_size (0x08){{$}}\n"},
    {"subrange of an integer", "CHECK: DW_TAG_base_type | DW_AT_name (\"TSMALL\") | "
                               "DW_AT_encoding (DW_ATE_unsigned) | DW_AT_byte_size (0x01){{$}}\n"},
    {"static array", "CHECK: DW_TAG_array_type | DW_AT_name (\"TARRAY\") | DW_AT_byte_size (10) | "
                     "DW_AT_{{stride_size|bit_stride}} (8) | DW_AT_type ({{.*}} \"BYTE\"){{$}}\n"
                     "CHECK-NEXT: DW_TAG_subrange_type | DW_AT_lower_bound (1) | "
                     "DW_AT_upper_bound (10) | DW_AT_type ({{.*}} \"LONGINT\"){{$}}\n"},
    {"dynamic array", "CHECK: DW_TAG_array_type | DW_AT_name (\"TDYN\") | DW_AT_byte_size (4) | "
                      "DW_AT_{{stride_size|bit_stride}} (32) | DW_AT_type ({{.*}} \"LONGINT\")\n"
                      "CHECK-NEXT: DW_TAG_subrange_type | DW_AT_lower_bound (0) | "
                      "DW_AT_upper_bound (0) |\n"},
    {"record with members",
     "CHECK: DW_TAG_structure_type | DW_AT_name (\"TREC\") | DW_AT_byte_size (5){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"A\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x0) | DW_AT_type ({{.*}} \"LONGINT\"){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"B\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x4) | DW_AT_type ({{.*}} \"Char\"){{$}}\n"
     "CHECK-NEXT: NULL\n"},
    {"enumeration",
     "CHECK: DW_TAG_enumeration_type | DW_AT_name (\"TCOLOR\") | DW_AT_byte_size (0x04){{$}}\n"
     "CHECK-NEXT: DW_TAG_enumerator | DW_AT_name (\"RED\") | DW_AT_const_value (0x00000000)\n"
     "CHECK-NEXT: DW_TAG_enumerator | DW_AT_name (\"GREEN\") | DW_AT_const_value (0x00000001)\n"
     "CHECK-NEXT: DW_TAG_enumerator | DW_AT_name (\"BLUE\") | DW_AT_const_value (0x00000002)\n"
     "CHECK-NEXT: NULL\n"},
    // Its member chain goes on into the base's members: only those of the subrange are listed.
    {"subrange of an enumeration",
     "CHECK: DW_TAG_enumeration_type | DW_AT_name (\"TSUB\") | DW_AT_byte_size (0x04) | "
     "DW_AT_type ({{.*}} \"TCOLOR\"){{$}}\n"
     "CHECK-NEXT: DW_TAG_enumerator | DW_AT_name (\"RED\")\n"
     "CHECK-NEXT: DW_TAG_enumerator | DW_AT_name (\"GREEN\")\n"
     "CHECK-NEXT: NULL\n"},
    {"untyped pointer", "CHECK: DW_TAG_variable | DW_AT_name (\"VVOIDPTR\") | {{.*}} | DW_AT_type "
                        "(0x{{0*}}[[T:[1-9a-f][0-9a-f]*]] \"void *\")\n"
                        "CHECK: 0x{{0*}}[[T]]: DW_TAG_pointer_type{{$}}\n"},
    {"typed pointer",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TPTR\") | DW_AT_type ({{.*}} \"LONGINT *\")\n"},
    {"ansi and wide strings",
     "CHECK: DW_AT_name (\"VANSI\") | {{.*}} | DW_AT_type ({{.*}} \"Char *\")\n"
     "CHECK: DW_AT_name (\"VWIDE\") | {{.*}} | DW_AT_type ({{.*}} \"WideChar *\")\n"},
    {"short string: the structure has the string's size",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TSHORT\") | DW_AT_type (0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_structure_type | DW_AT_name (\"ShortString\") | "
     "DW_AT_byte_size (21){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"Length\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x0) | DW_AT_type ({{.*}} \"BYTE\"){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"Data\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x1) |\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: DW_TAG_array_type | DW_AT_byte_size (21) | DW_AT_{{stride_size|bit_stride}} "
     "(8) | DW_AT_type ({{.*}} \"Char\"){{$}}\n"
     "CHECK-NEXT: DW_TAG_subrange_type | DW_AT_lower_bound (0) | DW_AT_upper_bound (20) | "
     "DW_AT_type ({{.*}} \"BYTE\"){{$}}\n"},
    {"open short string as string[255]",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TOPEN\") | DW_AT_type (0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_structure_type | DW_AT_name (\"ShortString\") | "
     "DW_AT_byte_size (256){{$}}\n"
     "CHECK: DW_TAG_subrange_type | DW_AT_lower_bound (0) | DW_AT_upper_bound (255) |\n"},
    {"long string: an entry of its own",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TLONGSTR\") | DW_AT_type (0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_structure_type | DW_AT_name (\"LongString\") | "
     "DW_AT_byte_size (305){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"Length\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x0) | DW_AT_type ({{.*}} \"LONGWORD\"){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"Data\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x5) |\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: DW_TAG_array_type | DW_AT_byte_size (300) |\n"
     "CHECK-NEXT: DW_TAG_subrange_type | DW_AT_lower_bound (1) | DW_AT_upper_bound (300) |\n"},
    {"routine type with its parameters",
     "CHECK: DW_TAG_subroutine_type | DW_AT_name (\"TPROC\") | DW_AT_prototyped (0x01){{$}}\n"
     "CHECK-NEXT: DW_TAG_formal_parameter | DW_AT_name (\"ARG\") | DW_AT_type ({{.*}} "
     "\"LONGINT\"){{$}}\n"
     "CHECK-NEXT: NULL\n"},
    {"method pointer: Proc and Self",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TMETHOD\") | DW_AT_type (0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_structure_type | DW_AT_byte_size (0x08){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"Proc\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x0) | DW_AT_type (0x{{0*}}[[P:[1-9a-f][0-9a-f]*]]\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"Self\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x4) |\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: 0x{{0*}}[[P]]: DW_TAG_subroutine_type | DW_AT_name (\"TMETHOD\") | "
     "DW_AT_prototyped (0x01) | DW_AT_type ({{.*}} \"LONGINT\"){{$}}\n"},
    {"object type", "CHECK: DW_TAG_structure_type | DW_AT_name (\"TOBJ\") | DW_AT_byte_size (4)\n"
                    "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"X\") |\n"},
    {"class reference: a pointer to the VMT record",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TCLASSREF\") | DW_AT_type (0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_pointer_type | DW_AT_type ({{.*}})\n"},
};

/// The entries of version 2.
const std::vector<TypeCase> version2_entries = {
    {"set as an unsigned base type",
     "CHECK: DW_TAG_base_type | DW_AT_name (\"TSET\") | DW_AT_encoding (DW_ATE_unsigned) | "
     "DW_AT_byte_size (0x0004){{$}}\n"},
    {"file as a structure without members",
     "CHECK: DW_TAG_structure_type | DW_AT_name (\"TTEXT\") | DW_AT_byte_size ({{[0-9]+}}){{$}}\n"
     "CHECK-NEXT: DW_TAG\n"},
    {"untyped parameters and undefined types as FormalDef",
     "CHECK-COUNT-2: DW_TAG_base_type | DW_AT_name (\"FormalDef\") | DW_AT_encoding "
     "(DW_ATE_unsigned) | DW_AT_byte_size (0x00){{$}}\n"},
    {"variant as the TVARDATA record",
     "CHECK: DW_TAG_variable | DW_AT_name (\"VVARIANT\") | {{.*}} | DW_AT_type "
     "(0x{{0*}}[[T:[1-9a-f][0-9a-f]*]]\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_structure_type | DW_AT_name (\"TVARDATA\") | "
     "DW_AT_byte_size (16){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"VTYPE\") |\n"},
    {"class: a pointer to its structure",
     "CHECK: DW_TAG_typedef | DW_AT_name (\"TDERIVED\") | DW_AT_type (0x{{0*}}[[T:[1-9a-f][0-9a-f]*]] "
     "\"TDERIVED *\")\n"
     "CHECK: 0x{{0*}}[[T]]: DW_TAG_pointer_type | DW_AT_type (0x{{0*}}[[S:[1-9a-f][0-9a-f]*]] \"TDERIVED\")\n"
     "CHECK-NEXT: 0x{{0*}}[[S]]: DW_TAG_structure_type | DW_AT_name (\"TDERIVED\") | "
     "DW_AT_byte_size (4){{$}}\n"
     "CHECK-NEXT: DW_TAG_inheritance | DW_AT_accessibility (DW_ACCESS_public) | "
     "DW_AT_data_member_location (DW_OP_plus_uconst 0x0) | DW_AT_type ({{.*}} \"TBASE *\")\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"G\") |\n"},
    {"interface: a pointer to its structure",
     "CHECK: DW_TAG_pointer_type | DW_AT_type (0x{{0*}}[[S:[1-9a-f][0-9a-f]*]] \"IFACE\")\n"
     "CHECK-NEXT: 0x{{0*}}[[S]]: DW_TAG_structure_type | DW_AT_name (\"IFACE\") | "
     "DW_AT_byte_size (4){{$}}\n"},
    {"names in upper case", "CHECK: DW_AT_name (\"TBASE\")\n"},
};

/// The entries of version 3: names as declared.
const std::vector<TypeCase> version3_entries = {
    {"set type of its elements",
     "CHECK: DW_TAG_set_type | DW_AT_name (\"TSET\") | DW_AT_byte_size (0x0004) | DW_AT_type "
     "({{.*}} \"TCOLOR\"){{$}}\n"},
    {"text file",
     "CHECK: DW_TAG_file_type | DW_AT_name (\"TTEXT\") | DW_AT_byte_size (0x{{[0-9a-f]+}}){{$}}\n"},
    {"typed file of its elements",
     "CHECK: DW_TAG_file_type | DW_AT_name (\"TFILE\") | DW_AT_byte_size (0x{{[0-9a-f]+}}) | "
     "DW_AT_type ({{.*}} \"LongInt\"){{$}}\n"},
    {"untyped parameters and undefined types unspecified",
     "CHECK-COUNT-2: DW_TAG_unspecified_type{{$}}\n"},
    {"variant with a variant part of 27 variants",
     "CHECK: DW_TAG_structure_type | DW_AT_name (\"Variant\") | DW_AT_byte_size (16){{$}}\n"
     "CHECK-NEXT: DW_TAG_variant_part | DW_AT_discr (0x{{0*}}[[D:[1-9a-f][0-9a-f]*]]){{$}}\n"
     "CHECK-NEXT: 0x{{0*}}[[D]]: DW_TAG_member | DW_AT_name (\"VTYPE\") |\n"
     "CHECK-NEXT: DW_TAG_variant | DW_AT_discr_value (0){{$}}\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: DW_TAG_variant | DW_AT_discr_value (1){{$}}\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: DW_TAG_variant | DW_AT_discr_value (2){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"VSMALLINT\") | DW_AT_data_member_location "
     "(DW_OP_plus_uconst 0x8) |\n"
     "CHECK-COUNT-24: DW_TAG_variant |\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"VPOINTER\") |\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: NULL\n"
     "CHECK-NEXT: NULL\n"},
    {"class type of size 4 with its parent and interface",
     "CHECK: DW_TAG_class_type | DW_AT_name (\"TDERIVED\") | DW_AT_byte_size (4){{$}}\n"
     "CHECK-NEXT: DW_TAG_inheritance | DW_AT_accessibility (DW_ACCESS_public) | "
     "DW_AT_data_member_location (DW_OP_plus_uconst 0x0) | DW_AT_type ({{.*}} \"TBase\")\n"
     "CHECK-NEXT: DW_TAG_inheritance | DW_AT_type ({{.*}} \"IFACE\"){{$}}\n"
     "CHECK-NEXT: DW_TAG_member | DW_AT_name (\"G\") |\n"},
    {"interface type",
     "CHECK: DW_TAG_interface_type | DW_AT_name (\"IFACE\") | DW_AT_byte_size (4){{$}}\n"},
    {"names as declared", "CHECK: DW_TAG_base_type | DW_AT_name (\"LongInt\")\n"},
};

TEST_F(DwarfTypes, Version2) {
    // Stands before the first use of the assembler and llvm-dwarfdump, as both are needed to
    // obtain a dump at all.
    KQC_REQUIRE_DWARF_TOOLS();
    const std::string dump = dump_of_version(2);
    expect_entries(dump, common_entries);
    expect_entries(dump, version2_entries);
    // Prints the folded dump once after all cases, and not once per failing case. It is the text
    // the patterns were matched against, so it can be compared with them directly.
    if (HasFailure()) std::cout << dump;
}

TEST_F(DwarfTypes, Version3) {
    KQC_REQUIRE_DWARF_TOOLS();
    const std::string dump = dump_of_version(3);
    // The shared table is constant and spells some built-in names in upper case, so this test
    // builds its own list from altered copies.
    std::vector<TypeCase> common;
    // The names of the built-in types as the system unit declares them.
    for (TypeCase c : common_entries) {
        // The search texts open with a quote but do not close it, so "LONGINT" and "LONGINT *" are
        // both caught, while a name such as "VLONGINT" is left alone. Every search starts again
        // from the front; it ends because the replacement differs in case and no longer matches.
        // Names such as "Boolean" or "Char" are already spelled alike for both versions, and the
        // test's own types in the shared table are declared in upper case, so neither need an
        // entry here.
        for (auto [upper, declared] : {std::pair{"\"LONGINT", "\"LongInt"}, {"\"BYTE", "\"Byte"},
                                       {"\"DOUBLE", "\"Double"}, {"\"LONGWORD", "\"LongWord"}})
            for (size_t at = c.patterns.find(upper); at != std::string::npos;
                 at = c.patterns.find(upper))
                c.patterns.replace(at, std::string(upper).size(), declared);
        // Stored after all four replacements, since one case can hold several of the names, as the
        // static array does with BYTE and LONGINT.
        common.push_back(c);
    }
    // The adapted shared cases run first, then those that hold for version 3 alone; both use the
    // same dump, so the module is written once per test.
    expect_entries(dump, common);
    expect_entries(dump, version3_entries);
    if (HasFailure()) std::cout << dump;
}

} // namespace
} // namespace kqc
