// Declaration sections: const, label, type, var, threadvar, property and resourcestring
// sections, constant values made into symbols, generic parameter lists and the resolution of
// forward types at the end of a type section.
#pragma once

#include <string>

#include "infra/globtype.h"
#include "parser/ptype.h"

namespace kqc {

class tconstsym;
class tsym;

/// A pointer or class type may name a type declared later in the same type section.
extern bool type_can_be_forward;
/// A variable's or field's type is being read.
extern bool in_variable_type;

// Each is entered with its section keyword current and consumes it.
void parse_const_section();
void parse_label_section();
void parse_type_section();
void parse_var_section();
void parse_threadvar_section();
void parse_property_section();
void parse_resourcestring_section();

/// The entries of a type section without its keyword (also a generic class's `type` part).
void parse_type_declarations();
/// A constant expression's value as a new constant symbol `name` at `filepos`, not inserted;
/// nil after an error. Also reads default parameter values.
tconstsym* parse_constant_value(const std::string& name, const tfileposinfo& filepos);
/// Entered after `<`: the generic's type parameters.
tgeneric_parameter_list parse_generic_parameter_list();
/// The end-of-section step for one symbol: a forward type resolved or reported.
void resolve_forward_types(tsym* sym);

} // namespace kqc
