// Variable, field and property declarations: var and threadvar entries with absolute, external,
// public and initial-value forms, record and object fields with variant parts and layout, and
// properties with their access paths, indexes, defaults and stored clauses.
#pragma once

#include <cstdint>
#include <string>

#include "infra/enumset.h"

namespace kqc {

class tdef;
class tobjectdef;
class tpropertysym;

/// What a variable or field list is read for.
enum tvar_dec_option : uint8_t {
    vd_record,    ///< a record's fields; variant parts allowed
    vd_object,    ///< an object type's fields; visibility words end it, `static` allowed
    vd_threadvar, ///< thread variables
};
constexpr unsigned tvar_dec_option_count = 3;
static_assert(vd_threadvar + 1 == tvar_dec_option_count);
using tvar_dec_options = tset<tvar_dec_option, tvar_dec_option_count>;

/// 0 outside variant parts; raised while the fields of one variant are read.
extern int32_t variant_record_level;

/// The type of a variable, field or typed constant (`in_variable_type` set meanwhile); never
/// nil.
tdef* parse_variable_type(bool read_procvar_directives);
/// Entered after `var` or `threadvar`; reads entries while the token is an identifier.
void parse_variable_declarations(tvar_dec_options options);
/// Field groups while the token is an identifier, then a variant part.
void parse_record_fields(tvar_dec_options options);
/// Entered after `property` (the caller consumes the following `;`); the new property of
/// `objdef` (nil outside objects), or nil after an error.
tpropertysym* parse_property_declaration(tobjectdef* objdef);

/// `name` when the assembler text can hold it as a symbol; otherwise error 3228 and the name
/// with every such character replaced by '_', so nothing unchecked reaches the .s file.
std::string checked_assembler_name(const std::string& name);

} // namespace kqc
