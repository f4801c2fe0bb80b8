// The program and library parser: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_program, write_initfinal_table, write_threadvar_tables, write_resourcestring_tables, write_version_and_sizes, write_resource_pointers, load_auto_units.
#include "parser/pprogram.h"

#include "infra/verbose.h"

namespace kqc {

void parse_program(bool) {
    raise_internal_error(200612100);
}
void write_initfinal_table() {
    raise_internal_error(200612101);
}
void write_threadvar_tables() {
    raise_internal_error(200612102);
}
void write_resourcestring_tables() {
    raise_internal_error(200612103);
}
void write_version_and_sizes() {
    raise_internal_error(200612104);
}
void write_resource_pointers() {
    raise_internal_error(200612105);
}
void load_auto_units() {
    raise_internal_error(200612106);
}

} // namespace kqc
