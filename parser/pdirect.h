// Routine directives and calling conventions: the directive table (where each directive may
// stand, what it adds and excludes, its handler), reading directive lists of routines, methods
// and procedure types, and completing a calling convention with the hidden parameters and the
// routine's assembler names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "infra/enumset.h"
#include "infra/globtype.h"
#include "parser/tokens.h"
#include "symbols/symconst.h"

namespace kqc {

class tabstractprocdef;
class tprocdef;
class tprocvardef;
class tsym;

/// Where a directive may stand; a routine declaration's body flags are the first three.
enum tpdflag : uint8_t {
    pd_body,          ///< a body may follow
    pd_implemen,      ///< implementation part
    pd_interface,     ///< interface part
    pd_object,        ///< method in an object declaration
    pd_procvar,       ///< procedure type
    pd_notobject,     ///< not a directive inside an object declaration
    pd_notobjintf,    ///< not for methods of interfaces
    pd_dispinterface, ///< methods of dispinterfaces
};
constexpr unsigned tpdflag_count = 8;
static_assert(pd_dispinterface + 1 == tpdflag_count);
using tpdflags = tset<tpdflag, tpdflag_count>;

using tproccalloptions = tset<tproccalloption, tproccalloption_count>;
using tproctypeoptions = tset<tproctypeoption, tproctypeoption_count>;

/// Run after a directive's options are added.
using pd_handler = void (*)(tabstractprocdef* pd);

/// One row of `routine_directive_table`.
struct proc_dir_rec {
    ttoken token;
    tpdflags allowed_in;
    pd_handler handler;
    tproccalloption calling_convention;
    tprocoptions options;
    tproccalloptions excluded_calling_conventions;
    tproctypeoptions excluded_routine_kinds;
    tprocoptions excluded_options;
};

constexpr unsigned routine_directive_count = 39;
/// Searched front to back; tokens are unique.
extern const std::array<proc_dir_rec, routine_directive_count> routine_directive_table;

/// The current token starts a directive (in procedure-variable context only a `pd_procvar`
/// one; `public` not inside an object member table).
bool is_routine_directive(bool procvar_context);
/// One directive into `pd`; true when it consumed one.
bool parse_routine_directive(tabstractprocdef* pd, tpdflags& context);
/// The directive list after a heading.
void parse_routine_directives(tabstractprocdef* pd, tpdflags& context);
/// The directives of the procedure type of a variable, field, parameter or type symbol.
void parse_procvar_directives(tsym* sym);
/// The directives of a method heading in an object declaration.
void parse_method_directives(tprocdef* pd);
/// The default calling convention when none was given, the hidden parameters and the ordered
/// parameter list.
void complete_calling_convention(tabstractprocdef* pd);
/// The routine's mangled and alias names.
void set_routine_names(tprocdef* pd);
/// The name an external routine is imported under.
std::string external_routine_name(tprocdef* pd);
/// The directives of an anonymous procedure type, read through a temporary type symbol.
void parse_procvar_type_directives(tprocvardef* def);
/// The directives whose convention this target refused select their own again (a new run).
void reset_directive_conventions();

} // namespace kqc
