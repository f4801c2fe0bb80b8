// Assembler names of routines, variables, typed constants, VMTs and RTTI tables: unique across
// modules, stable between compilations and derived from the declaration alone. Long routine
// signatures are folded into a CRC; C++ routines get names in the old g++ scheme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "symbols/symconst.h"

namespace kqc {

class TSymtable;
class tdef;
class tstoreddef;
class tobjectdef;
class tprocdef;
class tstaticvarsym;

/// The name of a symbol of `st` from the chain of scopes that encloses it: prefix, the unit (or
/// "P$" + program), the enclosing routines with their signatures and the object type, then the
/// suffix, joined by "_" and cut at 255 characters. Internal error 200204212 for a nil table,
/// 200204173-200204175 for a scope chain of the wrong shape.
std::string make_mangled_name(const std::string& prefix, TSymtable* st, const std::string& suffix);

/// The type texts a routine contributes to its assembler name.
struct tmangled_signature {
    /// The type text of each visible (not hidden) parameter, in parameter order.
    std::vector<std::string> para_texts;
    /// The type text of the last parameter of the whole list, hidden or not; none without any.
    std::optional<std::string> last_para_text;
    /// The result type's text; none for procedures.
    std::optional<std::string> result_text;
};

/// The signature of `pd` (types by `tdef::para_type_name`).
tmangled_signature routine_signature(tprocdef* pd);

/// `name` + "$" + each parameter text + "$$" + the result text. When that adds more than 12
/// characters and the result is longer than 128 characters or adds more than 64, the added part
/// becomes "$crc" + 8 hexadecimal digits of a CRC over the parameter texts (the last
/// parameter's text twice; a routine without parameters skips that step).
std::string append_mangled_signature(const std::string& name, const tmangled_signature& sig);

/// The assembler name of a routine (what `tprocdef::mangled_name` computes and keeps).
std::string make_procdef_mangled_name(tprocdef* pd);

/// The name of a routine in the old g++ scheme, e.g. "_Draw__6TSHAPEFv".
std::string make_cpp_mangled_name(tprocdef* pd);
/// The g++ code of a parameter type; internal error 2103001 for a type without one.
std::string cpp_mangle_para_type(tdef* def);

/// "RTTI" or "INIT" + the type's scope and name (or "DEF" + `defid` for anonymous types); marks
/// the table as used in `defstates`.
std::string make_rtti_mangled_name(tstoreddef* def, trttitype rt);

/// "VMT" + the type's scope and name; note 3023 first when the type has no VMT.
std::string make_vmt_mangled_name(tobjectdef* def);

/// A global variable's name: "TC" for a typed constant, else "U", with its scope and key.
std::string make_static_var_mangled_name(tstaticvarsym* sym);

} // namespace kqc
