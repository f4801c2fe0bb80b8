// The program and library parser: heading, uses clause, main block, exports, and the program
// tables (INITFINAL, thread variables, resource strings, version and sizes, resource pointers).
// Until it is built, parser.cpp's stand-in reads a program's tokens.
#pragma once

namespace kqc {

/// A program, or a library when the first token is `library`.
void parse_program(bool is_library);
void write_initfinal_table();
void write_threadvar_tables();
void write_resourcestring_tables();
void write_version_and_sizes();
void write_resource_pointers();
void load_auto_units();

} // namespace kqc
