// The stabs debug-information writer: stab strings built from templates, per-module type
// numbers, the type stab of every kind of definition, the stabs of symbols and routines, the
// line stabs of routine code, the module's start and end stabs, and its registration as STABS.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asmout/dbgbase.h"

namespace kqc {

class tdef;
class tsym;
class tprocdef;
class tobjectdef;
class TSymtable;

/// Stab type codes of the stabs standard.
constexpr int32_t N_SO = 100;    ///< main source file
constexpr int32_t N_SOL = 132;   ///< included source file
constexpr int32_t N_SLINE = 68;  ///< source line
constexpr int32_t N_FUN = 36;    ///< routine, and constants
constexpr int32_t N_LSYM = 128;  ///< type, label
constexpr int32_t N_PSYM = 160;  ///< parameter, self, result
constexpr int32_t N_RSYM = 64;   ///< register variable
constexpr int32_t N_LCSYM = 40;  ///< uninitialised static
constexpr int32_t N_STSYM = 38;  ///< initialised static, VMT
constexpr int32_t N_LBRAC = 192; ///< block start
constexpr int32_t N_RBRAC = 224; ///< block end

/// The arguments $1..$9 of a template.
using tstab_args = std::vector<std::string>;
/// Resolves a template variable "${name}" to its value.
using tstab_variable = std::function<std::string(const std::string& name)>;

/// Expands `templ`: "$$" gives "$", "${name}" the variable's value (all values are taken first,
/// once per occurrence, in order; together with a length byte each they must fit 1024
/// characters, else internal error 200411152), "$1".."$9" the argument (internal error
/// 200509263 beyond `args`); a "$" before any other character is dropped, a final "$" kept.
std::string stabs_expand_template(const std::string& templ, const tstab_args& args,
                                  const tstab_variable& variable);

/// Describes a module's types, symbols, routines and lines as stab directives in the current
/// module's assembler lists.
class TDebugInfoStabs : public TDebugInfo {
  public:
    void insert_debug_info() override;
    void insert_module_info() override;
    void insert_line_info(TAsmList& list) override;
    void reference_sections(TAsmList& list) override;
    /// Appends the type stab of `def` after those of the types it mentions; each definition is
    /// written once per module (generic ones never).
    void insert_def(TAsmList& list, tdef* def) override;
    /// The type stabs of the definitions of `symtable` that are marked used, framed by comments
    /// for unit-level tables.
    void write_symtable_defs(TAsmList& list, TSymtable* symtable) override;

    /// The type number of `def` in decimal, given out on first use; marks the type used.
    /// Internal error 200403091 while type stabs are written for a type neither written nor
    /// being written.
    std::string def_stab_number(tdef* def);
    /// Every numbered definition back to number 0 and `dbg_state_unused`, the counter to 0:
    /// what ends a module's type numbering.
    void reset_def_numbers();
    /// For a class the number of its instance record (its own number - 1), else the number.
    std::string def_stab_classnumber(tdef* def);
    /// The type string of `def` (what follows "=" in its type stab).
    std::string def_stab_string(tdef* def);
    /// Appends the type stab of one definition (the routine stab for a routine).
    void insert_def_stab(TAsmList& list, tdef* def);
    /// Appends the stab of one symbol (routines: around their code) and marks it written.
    void insert_sym_stab(TAsmList& list, tsym* sym);
    /// The stabs of the symbols of `symtable` not hidden and not yet written, framed by
    /// comments for unit-level tables.
    void write_symtable_syms(TAsmList& list, TSymtable* symtable);
    /// The stabs around the code of `pd` in the module's procedure list: the routine stab
    /// before it; after it the end label, the parameter and local stabs, the result stabs and
    /// the block brackets. Nothing for a routine without code.
    void procdef_stabs(TAsmList& list, tprocdef* pd);

    /// `stabs_expand_template` with the definition variables: numberstring, sym_name, N_LSYM,
    /// savesize (others are empty).
    std::string expand_def_template(tdef* def, const std::string& templ,
                                    const tstab_args& args = {});
    /// `stabs_expand_template` with the symbol variables: name, mangledname, ownername, line
    /// and the N_ codes; another name is internal error 200401152.
    std::string expand_sym_template(tsym* sym, const std::string& templ,
                                    const tstab_args& args = {});

    /// Set while `write_symtable_defs` runs.
    bool writing_def_stabs = false;
    /// The last type number given out in the current module.
    uint16_t defnumber_count = 0;
    /// The definition that owns each type number; not owning.
    std::vector<tdef*> defnumber_list;

  private:
    /// Shorthand for the number a type string mentions.
    std::string def_ref(tdef* def) { return def_stab_number(def); }
    // The type strings of the kinds with rules of their own.
    std::string ord_stab_string(tdef* def);
    std::string string_stab_string(tdef* def);
    std::string enum_stab_string(tdef* def);
    std::string float_stab_string(tdef* def);
    std::string array_stab_string(tdef* def);
    std::string record_stab_string(tdef* def);
    std::string object_stab_string(tdef* def);
    std::string procdef_stab_string(tprocdef* pd);
    /// The field entries of `fields` (the table of `def`).
    std::string field_entries(tdef* def, TSymtable* fields);
    /// The method entries of an object type: the first definition of each routine name.
    std::string method_entries(tobjectdef* od);
    /// `insert_def` of every type the stab of `def` mentions.
    void insert_def_dependencies(TAsmList& list, tdef* def);
    /// The stabs of an object type: a class's record and pointer stabs, then the VMT stab.
    void insert_object_def(TAsmList& list, tdef* def);
    // The stab texts of variables and constants; empty for none.
    std::string var_sym_stab(tsym* sym);
    std::string para_sym_stab(tsym* sym);
    std::string const_sym_stab(tsym* sym);
    /// The stab of a local or parameter with type text `number`: in the frame or in a
    /// register; internal error 2003091814 for another location.
    std::string frame_sym_stab(tsym* sym, const std::string& number);
    /// The stab of a variable in a register; empty when the register has no stab number.
    std::string register_sym_stab(tsym* sym, const std::string& number);
    /// The stabs of a source file's directory (when it has one) and name with type
    /// `stab_code`, valued `label`, then the label itself: before `location`, or at the end
    /// of `list` when it is nil.
    void insert_file_stabs(TAsmList& list, TLinkedListItem* location, const std::string& path,
                           const std::string& name, int32_t stab_code, TAsmLabel* label);
};

/// Unit start-up: registers (`dbg_stabs`, "STABS") with `TDebugInfoStabs`.
void dbgstabs_init();

} // namespace kqc
