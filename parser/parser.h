// The parser's start-up and shut-down for one run, and the module compiler: compiling one
// source file with a fresh parser state, re-entered for every unit compiled on demand, with the
// interrupted module's state put back on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"

namespace kqc {

class tmodule;

/// The module of the innermost active `compile_source_file`; null outside.
extern tmodule* compiling_module;
/// True while a unit's interface part is parsed.
extern bool parsing_interface;
/// Exception blocks numbered so far in the current module.
extern int32_t try_block_counter;
/// True while an asm statement is parsed.
extern bool in_asm_statement;
/// Object files made for smart linking (duplicates allowed); created by `parser_init`.
extern std::unique_ptr<TStringList> smartlink_object_list;

/// Prepares the parser for one run after all options are read: no current module, the global
/// switches and source code page taken from the initial settings, the directive dictionaries,
/// the target's default stack size when none was given, the assemble-and-link script and the
/// module-definition file writer, and an empty "tree.log" when parse-tree logging is on.
void parser_init();
/// Clears the current module and the status module and frees what `parser_init` created.
void parser_done();

/// Compiles the module in `file_name` (message 3104 first). The state of the module that was
/// being parsed is saved and restored on every exit, an abort included; problems are reported
/// through the message routines, so the error count tells the outcome, and an abort propagates.
/// A file that cannot be opened is the fatal message 2012.
void compile_source_file(const std::string& file_name);

} // namespace kqc
