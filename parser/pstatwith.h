// The with statement (temporaries for complex references, with-tables on the symbol stack),
// try/except/finally with on-handlers, asm blocks and the bodies of assembler routines.
#pragma once

namespace kqc {

class tnode;

/// `with` and its expressions; nil after an expression that is not a record or object.
tnode* parse_with_statement();
/// A try/finally or try/except statement, entered with `try` current.
tnode* parse_try_statement();
/// An asm block, entered with `asm` current.
tnode* parse_asm_statement();
/// The body of a routine declared `assembler`.
tnode* parse_assembler_body();

} // namespace kqc
