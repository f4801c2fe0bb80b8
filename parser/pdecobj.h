// Object, class and interface declarations: old-style objects, classes, C++ classes, COM and
// CORBA interfaces and dispinterfaces with their parents, implemented interfaces, GUIDs,
// visibility sections, fields, methods, properties, constructors and destructors; forward
// declarations and class references.
#pragma once

#include <string>

#include "parser/ptype.h"

namespace kqc {

class tdef;
class tobjectdef;

/// The object type named `name` (completing `forward_def` when given), a class-reference type
/// or `error_def`.
tdef* parse_object_body(const std::string& name, tdef* generic_type,
                        tgeneric_parameter_list* generic_parameters, tobjectdef* forward_def);

} // namespace kqc
