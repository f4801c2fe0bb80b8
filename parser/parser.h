// The parser's start-up and shut-down for one run and the module compiler's entry point.
#pragma once

#include <string>

namespace kqc {

/// Prepares the parser for one run after all options are read: no current module, the current
/// settings taken from the initial settings, the target's default stack size when none was
/// given, and an empty "tree.log" when parse-tree logging is on.
void parser_init();
/// Clears the current module and the status module and frees what `parser_init` created.
void parser_done();

/// Compiles the module in `file_name`. While it works `compiling_file_name` holds the name;
/// problems are reported through the message routines, so the error count tells the outcome,
/// and an abort propagates. A file that cannot be opened is the fatal message 2012.
void compile_source_file(const std::string& file_name);

} // namespace kqc
