// Declaration parts and routine bodies: the declarations before a block, a unit interface's
// declarations, one routine declaration with its body, nested routines compiled after their
// parent (newest first), and the bodies of generic methods.
#pragma once

namespace kqc {

class tnode;
class tprocdef;
class tcgprocinfo;

/// Declarations, then the statement block; the block's tree or nil.
tnode* parse_block(bool is_library);
/// The declarations in front of a block.
void parse_declarations(bool is_library);
/// The declarations of a unit interface.
void parse_interface_declarations();
/// One routine heading with its directives and, unless forward or external, its body.
void parse_routine_declaration();
/// The body of `pd`, nested in `parent` (nil for a top-level routine).
void read_proc_body(tcgprocinfo* parent, tprocdef* pd);
/// The code of `pi`, then of its nested routines.
void generate_code_with_nested(tcgprocinfo* pi);
/// The bodies of the module's generic methods.
void compile_generic_method_bodies();

} // namespace kqc
