// The parser base: the operations every recursive-descent parser uses on the current token
// stream (consuming expected tokens, skipping, reading and looking up identifiers with unit
// qualification, reporting unknown identifiers, hint directives).
#pragma once

#include <exception>
#include <string>

#include "infra/globtype.h"
#include "parser/tokens.h"
#include "symbols/symconst.h"

namespace kqc {

class tsym;
class TSymtable;

/// Holds `ref` at `value` for the lifetime of the guard and puts the old value back on every
/// way out, an abort included: the parser's state flags are seen by nested calls only.
template <class T> class saved_value {
  public:
    saved_value(T& ref, T value) : ref_(ref), old_(ref) { ref_ = value; }
    ~saved_value() { ref_ = old_; }
    saved_value(const saved_value&) = delete;
    saved_value& operator=(const saved_value&) = delete;

  private:
    T& ref_;
    T old_;
};

/// Frees what `ref` holds when the scope is left by an exception (a fatal message, an internal
/// error) and clears it, so that a partly built tree does not leak; on a normal exit nothing.
/// Guards of nested calls may watch the same variable: the first one frees, the others find nil.
/// Parsing never runs in a destructor, so no guard is made while an exception is in flight and
/// any exception in flight at its end is one that leaves its scope; the count is not taken on
/// entry, which would cost a library call on every level of every expression.
template <class T> class delete_on_unwind {
  public:
    explicit delete_on_unwind(T*& ref) : ref_(ref) {}
    ~delete_on_unwind() {
        // Most guards see nil by then: the pointer test spares the library call.
        if (armed_ && ref_ != nullptr && std::uncaught_exceptions() > 0) {
            delete ref_;
            ref_ = nullptr;
        }
    }
    delete_on_unwind(const delete_on_unwind&) = delete;
    delete_on_unwind& operator=(const delete_on_unwind&) = delete;

    /// The scope is left normally with the value kept: spares the library call of the end.
    T* release() {
        armed_ = false;
        return ref_;
    }

  private:
    T*& ref_;
    bool armed_ = true;
};

/// The nesting the recursive parse routines accept: each level is a chain of host stack frames
/// (and the tree below it is walked recursively), while hostile text nests without end.
constexpr int32_t max_parse_nesting = 4096;

/// Counts one level of a recursive parse routine for as long as it lives; the level past
/// `max_parse_nesting` is the fatal error 3229.
class tparse_nesting {
  public:
    tparse_nesting();
    ~tparse_nesting();
    tparse_nesting(const tparse_nesting&) = delete;
    tparse_nesting& operator=(const tparse_nesting&) = delete;
};

/// Position of the last `end` token consumed.
extern tfileposinfo last_end_filepos;

/// True when `token` or `id_token` is `t` (so an unreserved keyword still matches).
bool token_present(ttoken t);

/// Consumes `t`, or reports the fatal syntax error 2003 ("t" expected but ... found).
void consume_token(ttoken t);
/// Consumes `t` when it is present; returns whether it did.
bool try_consume_token(ttoken t);
/// Skips tokens until `t` is present (not consumed); at the end of the file 2003 and fatal 2000.
void consume_until(ttoken t);
/// Consumes `;` tokens while present.
void skip_empty_statements();

/// Reads one identifier, possibly qualified by a unit name, and looks it up. An identifier
/// that is not found is reported (5000) and gives `error_sym` with a null table and true; false
/// only when the current token is no identifier (after the syntax error).
bool read_identifier_symbol(tsym*& sym, TSymtable*& symtable);
/// The same; `name` gets the identifier as written (the member's for a qualified name).
bool read_identifier_symbol_and_name(tsym*& sym, TSymtable*& symtable, std::string& name);
/// When `sym` is a unit symbol, reads the qualified form `unit.member` for the current
/// module's units (a unit of another unit's table qualifies nothing: both become null) and
/// returns true; false otherwise.
bool try_unit_qualified_symbol(tsym*& sym, TSymtable*& symtable);
/// Error 5000 for `name`; for a word that only ObjZvk and Delphi modes reserve, then the fatal
/// message 3162.
void report_unknown_identifier(const std::string& name);
/// Reads hint directives (deprecated, platform, library, unimplemented) into `options` in modes
/// with hint directives; returns whether at least one was read.
bool parse_hint_directives(tsymoptions& options);

} // namespace kqc
