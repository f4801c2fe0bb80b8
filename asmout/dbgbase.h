// The debug-information writer of a run: its base class with the symbol-table walks the
// writers share, the registry that maps each debug format to its writer class, and the
// start-up and shut-down of the run's writer.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "asmout/aasmdata.h"
#include "codegen/cgbase.h"
#include "infra/systems.h"

namespace kqc {

class tabstractprocdef;
class tdef;
class tinputfile;
class tsym;
class TSymtable;
class tmodule;

/// Debug-information writer. The base writes nothing (format NONE): its drivers' operations
/// are empty and it never calls its abstract ones itself.
class TDebugInfo {
  public:
    TDebugInfo() = default;
    virtual ~TDebugInfo() = default;
    TDebugInfo(const TDebugInfo&) = delete;
    TDebugInfo& operator=(const TDebugInfo&) = delete;

    /// Type and symbol information of the current module.
    virtual void insert_debug_info() {}
    /// Start and end information of the current module.
    virtual void insert_module_info() {}
    /// Line information for one routine's code list.
    virtual void insert_line_info(TAsmList& list) { (void)list; }
    /// References that keep the debug data of every unit in a linked program.
    virtual void reference_sections(TAsmList& list) { (void)list; }
    /// Debug information of one type definition; run-time error 211 here.
    virtual void insert_def(TAsmList& list, tdef* def);
    /// Debug information of the used definitions of one table; run-time error 211 here.
    virtual void write_symtable_defs(TAsmList& list, TSymtable* symtable);

    /// For a field that is not static: `insert_def` of its type. Other symbols are ignored.
    void field_write_defs(tsym* sym, TAsmList& list);
    /// For a procedure symbol: `insert_def` of the result type of each of its definitions, in
    /// order. Other symbols are ignored.
    void method_write_defs(tsym* sym, TAsmList& list);
    /// Clears the "types written" mark of every loaded module.
    void reset_unit_marks();
    /// Depth first over the used units of `module`: each unit whose mark is clear is marked,
    /// its own used units are walked, then its interface table's definitions are written. So
    /// every unit is written at most once after `reset_unit_marks`, circular uses included.
    void write_used_units_defs(TAsmList& list, tmodule* module);
};

/// What the comments around the debug data of a unit-level table name: "unit " + name + " has
/// index " + module id for an interface table, "Staticsymtable" for an implementation table;
/// empty for every other table.
std::string debug_table_frame(const TSymtable* symtable);
/// Drops the block-start marker a new list begins with, so that moving its items into another
/// list adds no marker there.
void drop_start_marker(TAsmList& list);

/// The register locations a debugger reads a variable from: integer, floating-point and
/// multimedia registers (MMX registers are not among them).
constexpr bool is_debug_register_location(TCGLoc loc) {
    return is_int_register_loc(loc) || is_fpu_register_loc(loc) || is_mm_register_loc(loc);
}

/// The routine whose parameter or local table holds `sym`; nil for other owners.
tabstractprocdef* owning_routine(const tsym* sym);

/// True for a parameter that the routine reaches through its address (passed by address and
/// used in place, not copied): its frame slot holds a pointer to the value.
bool is_reference_parameter(tsym* sym);

/// The source file of `current_module` with index `fileindex`; nil when there is none.
tinputfile* module_source_file(int32_t fileindex);

/// A writer class: creates a new writer owned by the caller.
using TDebugInfoClass = std::unique_ptr<TDebugInfo> (*)();

/// The writer class of each debug format; null when the format has none.
extern std::array<TDebugInfoClass, tdbg_count> debuginfo_class_registry;

/// The writer of the run; null before `debuginfo_init` and after `debuginfo_done`.
extern std::unique_ptr<TDebugInfo> current_debuginfo;

/// Registers the record `r` (a second registration of its id warns and replaces it) and
/// remembers `cls` as the writer class of that format.
void register_debuginfo(const tdbginfo& r, TDebugInfoClass cls);

/// Creates `current_debuginfo` from the class of the target's debug format; without one, the
/// fatal free text "cg_f_debuginfo_output_not_supported" stops the run.
void debuginfo_init();
/// Frees `current_debuginfo` when it exists.
void debuginfo_done();

/// Unit start-up: registers the format NONE with the base writer.
void dbgbase_init();

} // namespace kqc
