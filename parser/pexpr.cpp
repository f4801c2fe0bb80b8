// The expression parser: factors with their postfix qualifiers, the operator levels, full
// expressions with assignment, compound and range operators, and constant expressions.
#include "parser/pexpr.h"

#include <charconv>
#include <cstring>

#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ndispatch.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "parser/pbase.h"
#include "parser/pcall.h"
#include "parser/pinline.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// State shared between the parsing levels: an outer level sets it around a call and an inner one
// reads it, mostly through `saved_value` so that the old value comes back on exit. This flag is
// true while the result of an expression is used. `function_name_as_routine` needs it in TP and
// Delphi modes to tell `F := 1`, where F is the result variable, from `x := F`, where F is the
// routine.
bool expression_value_used = false;
// Has the same effect as `expression_value_used` in `function_name_as_routine`: inside an argument
// list a function's own name stands for the routine in TP and Delphi modes.
bool in_call_arguments = false;
// While true, an unqualified identifier followed by `:=` is read by `parse_identifier_factor` as
// the name of an argument and not as the left side of an assignment.
bool named_arguments_allowed = false;
// Tells the caller that the identifier just parsed was an argument name, whose node is then a
// string constant. The next identifier factor clears it again, so it has to be read before more of
// the argument is parsed.
bool named_argument_seen = false;
// The procedure type on the left of `:=` while the right side is parsed. `procvar_qualifier`
// compares types with it to leave a matching value uncalled, and `parse_address_of` passes it on
// to the address node.
tprocvardef* assignment_procvar_def = nullptr;
// True while `parse_inherited` builds the call for a bare `inherited`, which has no argument list
// of its own; cleared at the end of that function.
bool inherited_pass_args = false;
// The ancestor's handler found by message number for a bare `inherited`. It is set to null before
// each such search, so a handler from an earlier `inherited` does not leak into the next one.
tprocdef* inherited_message_procdef = nullptr;

// Puts the shared variables back to the values they are declared with, whatever an interrupted
// parse left in them. A variable added to the group above needs a line here as well.
void reset_expression_state() {
    expression_value_used = false;
    in_call_arguments = false;
    named_arguments_allowed = false;
    named_argument_seen = false;
    assignment_procvar_def = nullptr;
    inherited_pass_args = false;
    inherited_message_procdef = nullptr;
}

namespace {

using node_guard = delete_on_unwind<tnode>;

// ---------------------------------------------------------------------------------------------
// The operator table

/// One binary operator: the level it binds at, the node kind it builds and whether the node is
/// a short-circuit Boolean operator (MacPas `|` and `&`).
struct toperatorrow {
    // The key of the row: the parser finds a row by token alone, so a token may appear in one row
    // only.
    ttoken token;
    // Compared with `<` and raised by one in `parse_operators_from`, so the enumeration has to run
    // from the loosest level to the tightest.
    Toperator_precedence level;
    // Also selects the node class in `build_operator_node`; a kind that is not singled out there
    // becomes a `taddnode`.
    tnodetype kind;
    bool short_bool;
};

// A new operator needs one row here, and a branch in `build_operator_node` if its node is not a
// `taddnode`. The order of the rows has no effect on parsing, because lookups go through
// `operator_index`.
constexpr std::array<toperatorrow, 25> operator_rows = {{
    {_EQUAL, opcompare, equaln, false},       {_UNEQUAL, opcompare, unequaln, false},
    {_LT, opcompare, ltn, false},             {_LTE, opcompare, lten, false},
    {_GT, opcompare, gtn, false},             {_GTE, opcompare, gten, false},
    {_OP_IN, opcompare, inn, false},          {_PLUS, opaddition, addn, false},
    {_MINUS, opaddition, subn, false},        {_OP_OR, opaddition, orn, false},
    {_OP_XOR, opaddition, xorn, false},       {_PIPE, opaddition, orn, true},
    {_STAR, opmultiply, muln, false},         {_SLASH, opmultiply, slashn, false},
    {_SYMDIF, opmultiply, symdifn, false},    {_OP_DIV, opmultiply, divn, false},
    {_OP_MOD, opmultiply, modn, false},       {_OP_AND, opmultiply, andn, false},
    {_AMPERSAND, opmultiply, andn, true},     {_OP_SHL, opmultiply, shln, false},
    {_OP_SHR, opmultiply, shrn, false},       {_OP_AS, opmultiply, asn, false},
    {_OP_IS, opmultiply, isn, false},         {_CARET, opmultiply, caretn, false},
    {_STARSTAR, oppower, starstarn, false},
}};

// Row number + 1 by token, 0 for none: every operand of an expression asks.
constexpr auto operator_index = [] {
    // Value-initialised, so a token without a row keeps 0. That is why row numbers are stored plus
    // one: row 0 (`_EQUAL`) is stored as 1 and stays distinct from "no operator".
    std::array<uint8_t, ttoken_count> index{};
    // Runs from the last row to the first, so that for a repeated token the first row would win.
    // `one_row_per_token` relies on this to notice the repetition.
    for (size_t i = operator_rows.size(); i-- > 0;)
        index[operator_rows[i].token] = static_cast<uint8_t>(i + 1);
    return index;
}();

// Checks that each row finds itself again through the index. If `_PLUS`, in row 7, were also put
// in row 10, the index would hold 8 for it, row 10 would compare 8 with 11, and the build would
// stop at the assertion below.
constexpr bool one_row_per_token() {
    for (size_t i = 0; i < operator_rows.size(); ++i)
        if (operator_index[operator_rows[i].token] != i + 1) return false;
    return true;
}
// Each operator binds at one level: the climbing parser looks the level up by token alone.
static_assert(one_row_per_token());

/// The operator row of `t` when it binds at `level` or tighter; nil otherwise.
const toperatorrow* operator_from(int level, ttoken t) {
    // The zero test has to come first: with `i` at 0 the subtraction below would index far outside
    // the table. With `level` at opmultiply, `*` and `**` give their rows, while `+` and `=` give
    // nil and end the operand.
    const uint8_t i = operator_index[t];
    if (i == 0 || operator_rows[i - 1u].level < level) return nullptr;
    return &operator_rows[i - 1u];
}

/// The node of a binary operator row.
tnode* build_operator_node(const toperatorrow& row, tnode* left, tnode* right) {
    tnode* p = nullptr;
    // The kinds with a node class of their own come first; the final branch takes the remaining
    // arithmetic, comparison and Boolean kinds. Both operands become children of the new node, so
    // the caller must give up its own hold on them.
    if (row.kind == inn)
        p = tinnode::create(left, right);
    else if (row.kind == isn)
        p = tisnode::create(left, right);
    else if (row.kind == asn)
        p = tasnode::create(left, right);
    else if (row.kind == divn || row.kind == modn)
        p = tmoddivnode::create(row.kind, left, right);
    else if (row.kind == shln || row.kind == shrn)
        p = tshlshrnode::create(row.kind, left, right);
    else
        p = taddnode::create(row.kind, left, right);
    // `|` and `&` build the same kinds as `or` and `and`; this flag is the only thing in the tree
    // that tells them apart.
    if (row.short_bool) p->flags.include(nf_short_bool);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Small helpers

/// Replaces `p` (freed) with an error node.
void make_error_node(tnode*& p) {
    // `p` may be null, since deleting null does nothing. Callers may keep using `p` afterwards
    // because it holds a real node again, and that node marks the expression as already reported.
    delete p;
    p = terrornode::create();
}

bool in_tp_or_delphi_mode() {
    return in_mode(m_tp7) || in_mode(m_delphi);
}
bool in_procvar_mode() {
    return in_mode(m_tp_procvar) || in_mode(m_mac_procvar);
}

// False outside any routine, where there is no current procedure definition.
bool in_class_method() {
    tprocdef* pd = current_procdef();
    return pd && pd->procoptions.contains(po_classmethod);
}

// The tokens that can extend a finished designator. A `(` is not among them, so callers that test
// with this function do not turn a parenthesised value into a call.
bool is_qualifier_token() {
    return token == _CARET || token == _LECKKLAMMER || token == _POINT;
}

/// The object type a class-reference, class or object type stands for; nil for others.
tobjectdef* object_of(tdef* def) {
    // Accepts null, so callers can pass the `resultdef` of a node without testing it first. A
    // class reference yields the class it refers to, which lets `TFoo.Create` and `foo.Create`
    // share one member lookup.
    if (!def) return nullptr;
    if (def->typ == objectdef) return static_cast<tobjectdef*>(def);
    if (def->typ == classrefdef) {
        tdef* to = static_cast<tclassrefdef*>(def)->pointeddef;
        if (to && to->typ == objectdef) return static_cast<tobjectdef*>(to);
    }
    return nullptr;
}

/// The variable that holds a static class field: "$" + the lower-case owner table name + "_" +
/// the field name; the field itself when none was made.
void replace_static_field(tsym*& sym, TSymtable*& symtable) {
    // Symbols other than static fields with a named owner pass through untouched, so callers may
    // pass any variable symbol without asking first.
    if (sym->typ != fieldvarsym || !sym->symoptions.contains(sp_static) || !sym->owner ||
        !sym->owner->name)
        return;
    // Works on a copy, so the name of the owner table keeps its case. For owner `TFoo` and field
    // `COUNT` the text handed to `symbol_key` is `$tfoo_COUNT`.
    std::string owner = *sym->owner->name;
    for (char& c : owner)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tsym* storage = nullptr;
    TSymtable* storage_table = nullptr;
    // Symbol and table are replaced together: a load node built from the storage variable with the
    // old object table would not match. If the lookup fails, both keep their old values.
    if (lookup_symbol(symbol_key("$" + owner + "_" + sym->name()), storage, storage_table)) {
        sym = storage;
        symtable = storage_table;
    }
}

/// A variable's node: a field of the current object or of a with expression, or a load.
tnode* variable_node(tsym* sym, TSymtable* symtable) {
    // An unqualified field name inside a method means a field of the current object, so the
    // implied `self` is made explicit in the tree.
    if (symtable && symtable->table_type == ObjectSymtable && sym->typ == fieldvarsym) {
        tnode* p = tsubscriptnode::create(static_cast<tfieldvarsym*>(sym), load_self_node());
        set_tree_file_position(p, current_filepos);
        return p;
    }
    if (symtable && symtable->table_type == withsymtable && sym->typ == fieldvarsym) {
        auto* with = static_cast<twithsymtable*>(symtable);
        // Each use of a field needs its own copy of the with expression: the symbol table keeps
        // the original for later fields, and a node can have only one parent that frees it.
        tnode* ref = tnode::copy_tree(static_cast<tnode*>(with->with_ref_node.get()));
        tnode* p = tsubscriptnode::create(static_cast<tfieldvarsym*>(sym), ref);
        // The copied nodes carry the position of the with statement; messages about this use
        // should point at the field name instead.
        set_tree_file_position(p, current_filepos);
        return p;
    }
    return tloadnode::create(sym, symtable);
}

/// Error 3054 for a member of an object table used in a class method.
void check_class_method_access(TSymtable* symtable) {
    // Does nothing for a null table or for symbols found outside an object, so it can be called
    // for any symbol just looked up.
    if (symtable && symtable->table_type == ObjectSymtable && in_class_method())
        emit_message(msgid::parser_e_onlyclassmethodscanbe);
}

/// Consumes `^`, `.` with a name and bracketed index lists after an erroneous designator.
void skip_qualifiers_after_error() {
    // Keeps one mistake from causing a chain of messages: after an error in `a.b[1]^.c` the rest
    // of the designator is passed over and parsing goes on at the first token that cannot belong
    // to it.
    for (;;) {
        if (token == _CARET) {
            consume_token(_CARET);
        } else if (token == _POINT) {
            consume_token(_POINT);
            if (token == _ID) consume_token(_ID);
        } else if (token == _LECKKLAMMER) {
            // Counts brackets so that nested ones do not end the skip early: for `[a[1],2]` the
            // depth goes 1, 2, 1, 0. Tokens are read straight from the scanner because their kind
            // does not matter here, and the end of the file stops the loop when a bracket is never
            // closed.
            int depth = 0;
            do {
                if (token == _LECKKLAMMER) ++depth;
                if (token == _RECKKLAMMER) --depth;
                current_scanner->read_token(true);
            } while (depth > 0 && token != _EOF);
        } else {
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Literals

/// `text` (optional "-", then "$", "%", "&" or no prefix, then digits) as a magnitude and a
/// sign; false when it has no digits, a bad digit or more than 64 bits.
bool integer_text_value(const std::string& text, uint64_t& magnitude, bool& negative) {
    // The sign is accepted because `parse_factor` puts "-" in front of the token text for a
    // negated literal; "-$10" gives magnitude 16 and `negative` true.
    std::size_t i = 0;
    negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') base = 16;
    if (i < text.size() && text[i] == '%') base = 2;
    if (i < text.size() && text[i] == '&') base = 8;
    if (base != 10) ++i;
    // A lone "-" or "$" ends here: a prefix without digits is not a number.
    if (i >= text.size()) return false;
    magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Letters are turned into digits whatever the base is, so this test is what rejects "&18"
        // (8 in base 8) and "12A" (10 in base 10).
        if (digit >= base) return false;
        // Tests before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a further digit 5 still fits and gives
        // 18446744073709551615; for a digit 6 the limit drops to 1844674407370955160 and the text
        // is refused.
        if (magnitude > (UINT64_MAX - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    return true;
}

/// A real number text; false when it is none.
bool real_text_value(const std::string& text, double& value) {
    // `std::from_chars` does not depend on the locale, so the decimal point is "." on every host.
    // It stops at the first character it cannot use, hence the comparison with `last`: "1.5x"
    // converts to 1.5 but is refused. A value out of the range of double is refused too.
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc{} && end == last;
}

/// An integer literal: unsigned 32-bit, signed 32-bit, signed 64-bit, unsigned 64-bit, in this
/// order; then a real; else 3204 and 1.
tnode* integer_literal(const std::string& text) {
    uint64_t m = 0;
    bool negative = false;
    // When this fails because of the size, the text may still be a valid real:
    // 18446744073709551616 has one bit too many and becomes a real constant further down.
    if (integer_text_value(text, m, negative)) {
        constexpr uint64_t int32_limit = uint64_t{1} << 31;
        constexpr uint64_t int64_limit = uint64_t{1} << 63;
        // The negative range reaches one further than the positive one, so the limit itself is
        // allowed only with a sign: 9223372036854775808 is not a signed 64-bit value, but
        // -9223372036854775808 is.
        const bool fits_signed32 = negative ? m <= int32_limit : m < int32_limit;
        const bool fits_signed64 = negative ? m <= int64_limit : m < int64_limit;
        if ((!negative && m <= UINT32_MAX) || fits_signed32 || fits_signed64) {
            // Two's complement: the negation of the magnitude is the value for every signed case.
            const int64_t v = negative ? static_cast<int64_t>(~m + 1) : static_cast<int64_t>(m);
            tdef* def = nullptr;
            // Chooses the type from the value, so the literal gets its type here and not from the
            // context it is used in.
            value_to_predef_type(def, v);
            return tordconstnode::create(v, def, true);
        }
        // Every QWord value fits by construction: a range check of the stored signed image
        // would reject the upper half.
        if (!negative) return tordconstnode::create(static_cast<int64_t>(m), predef_qword, false);
    }
    double real = 0;
    // Prefixed text is kept away from the real conversion, as a hexadecimal, binary or octal
    // literal that is too large has no real form. It gets the error and the value 1, so that
    // parsing can go on with a valid constant.
    if (text.find_first_of("$%&") == std::string::npos && real_text_value(text, real))
        return trealconstnode::create(real, *best_real_type_ref);
    emit_message(msgid::parser_e_invalidintegerexpression);
    return tordconstnode::create(1, predef_native_int, true);
}

// ---------------------------------------------------------------------------------------------
// Identifiers

tnode* constant_node(tconstsym* sym, TSymtable* symtable) {
    switch (sym->consttyp) {
    case constord:
        // An ordinal constant without a type cannot be turned into a node, so this is treated as
        // an inconsistency in the compiler and not as an error of the user.
        if (!sym->constdef) raise_internal_error(200403232);
        return tordconstnode::create(sym->valueord, sym->constdef, true);
    case conststring: {
        // Shortens a copy, leaving the symbol's own text whole: without `cs_ansistrings` a string
        // constant holds at most 255 characters, and the same symbol may be used elsewhere with
        // the switch on.
        std::string s = sym->valuestr;
        if (!current_settings.local_switches.contains(cs_ansistrings) && s.size() > 255)
            s.resize(255);
        return tstringconstnode::create(s);
    }
    case constreal: return trealconstnode::create(sym->valuereal, *best_real_type_ref);
    case constset: return tsetconstnode::create(&sym->valueset, sym->constdef);
    case constpointer: return tpointerconstnode::create(sym->valueordptr, sym->constdef);
    case constnil: return tnilnode::create();
    case constresourcestring: {
        tnode* p = tloadnode::create(sym, symtable);
        // The type check has to run first: it works out a type for the load by itself, and the
        // assignment after it then makes the result an ansistring.
        run_type_check(p);
        p->resultdef = predef_ansistring;
        return p;
    }
    case constwstring: return tstringconstnode::create_wide(sym->valuews);
    case constguid: return tguidconstnode::create(sym->valueguid);
    case constnone: break;
    }
    raise_internal_error(200507181);
}

void parse_postfix_qualifiers(tnode*& p, bool& again, bool address_of);

/// Error 5038 for the member name at the current token, which is consumed; `p` becomes an error
/// node and the qualifiers end.
void missing_member(tnode*& p, bool& again) {
    // The message comes before the token is consumed, because `original_pattern` belongs to the
    // current token and changes with the next one.
    emit_message1(msgid::sym_e_identifieridentsno, original_pattern);
    consume_token(_ID);
    make_error_node(p);
    again = false;
}

/// `Type.member` of an old-style object type (the `.` consumed).
void object_type_member(tobjectdef* objdef, tnode*& p, bool& again, bool address_of) {
    tprocdef* pd = current_procdef();
    tobjectdef* current_class = pd ? pd->_class : nullptr;
    // Inside a method of `objdef` or of a descendant, `Type.member` refers to a member of the
    // current object, as when an overriding method calls its ancestor's version. The lookup passes
    // the current class along so that it knows from where the member is accessed.
    if (current_class && !address_of && current_class->is_related(objdef)) {
        tsym* member = nullptr;
        TSymtable* member_table = nullptr;
        if (token == _ID)
            lookup_class_member(objdef, current_class, pattern, member, member_table);
        if (!member) {
            missing_member(p, again);
            return;
        }
        consume_token(_ID);
        p = ttypenode::create(objdef);
        read_class_member(objdef, address_of, member, p, again, {});
        return;
    }
    // A method of an unrelated class has no object of this type at hand, so the qualified form is
    // refused. With `@` no object is needed, and the code below handles that case.
    if (current_class && !address_of) {
        emit_message(msgid::parser_e_classisntaparentclass);
        p = terrornode::create();
        again = false;
        return;
    }
    tsym* member = token == _ID ? lookup_symbol_in_class(objdef, pattern) : nullptr;
    if (!member) {
        missing_member(p, again);
        return;
    }
    // Without an object at hand and without `@`, an instance member has nothing to work on. The
    // error does not stop the parse: the member is still read, so the tokens after it are
    // understood.
    if (!address_of && !member->symoptions.contains(sp_static) && member->typ != typesym &&
        member->typ != constsym)
        emit_message(msgid::sym_e_onlystaticvariables);
    consume_token(_ID);
    p = ttypenode::create(objdef);
    read_class_member(objdef, address_of, member, p, again, {});
}

/// The node of a type identifier: a cast, an object member or a type (class reference) node.
void type_identifier_node(ttypesym* sym, tnode*& p, bool& again, bool address_of) {
    tdef* def = sym->typedef_;
    if (!def) {
        p = terrornode::create();
        again = false;
        return;
    }
    // Records that the module mentions the variant type. The system unit, compiled with
    // `cs_compilesystem`, is left out because it is the one that declares it.
    if (def == predef_variant && !current_settings.module_switches.contains(cs_compilesystem))
        current_module->flags |= static_cast<int32_t>(modflag_uses_variants);
    // `T(x)` is a cast in expressions. In a specialisation the parenthesis is left for the caller,
    // so the type name alone becomes the node.
    if (block_type != bt_specialize && token == _LKLAMMER) {
        consume_token(_LKLAMMER);
        p = parse_value_expression(true);
        consume_token(_RKLAMMER);
        p = ttypeconvnode::create_explicit(p, def);
        return;
    }
    if (is_object_type(def) && token == _POINT) {
        consume_token(_POINT);
        object_type_member(static_cast<tobjectdef*>(def), p, again, address_of);
        return;
    }
    // Only `@TFoo.Method` is handled here. Without `@` the class name becomes a class reference
    // below, and the `.` is then taken by `parse_postfix_qualifiers`, which leaves `again` as the
    // caller set it.
    if (is_class_type(def) && address_of && token == _POINT) {
        consume_token(_POINT);
        tsym* member = token == _ID
                           ? lookup_symbol_in_class(static_cast<tobjectdef*>(def), pattern)
                           : nullptr;
        if (!member) {
            missing_member(p, again);
            return;
        }
        consume_token(_ID);
        p = ttypenode::create(def);
        read_class_member(static_cast<tobjectdef*>(def), address_of, member, p, again, {});
        return;
    }
    p = ttypenode::create(def);
    // In an expression a class name is a value, the class reference, so the type node is wrapped
    // in a load of the class's VMT address. Where a type is expected the plain type node is kept.
    if (is_class_type(def) && block_type != bt_type && block_type != bt_specialize)
        p = tloadvmtaddrnode::create(p);
}

/// A label: its address with `@`, else its definition (`:` follows); a second definition is
/// reported at its name.
tnode* label_node(tlabelsym* sym, TSymtable* symtable, bool address_of,
                  const tfileposinfo& name_pos) {
    if (address_of) return tloadnode::create(sym, symtable);
    consume_token(_COLON);
    // The position is passed in because the current token is already the one after the `:`. The
    // label is still linked to its newest node, so parsing goes on after the error.
    if (sym->defined) emit_message_at(name_pos, msgid::sym_e_labelalreadydefined);
    sym->defined = true;
    tlabelnode* l = tlabelnode::create(nullptr);
    sym->code = l;
    return l;
}

/// An absolute variable: a load, or the designator of the variable it overlays.
tnode* absolute_variable_node(tabsolutevarsym* sym, TSymtable* symtable) {
    // Only an overlay of another variable is rewritten; other kinds of absolute variable are
    // loaded like normal ones.
    if (sym->abstyp != tovar) return tloadnode::create(sym, symtable);
    tnode* p = nullptr;
    access_list_to_node(p, nullptr, sym->ref.get());
    // The designator has the type of the variable underneath, so it is converted to the declared
    // type. `nf_absolute` marks this conversion as one made for an overlay and not one written by
    // the user.
    p = ttypeconvnode::create(p, sym->vardef);
    p->flags.include(nf_absolute);
    return p;
}

/// A function's result variable stands for the routine itself before `(`, and in TP and
/// Delphi modes where a value is used (not for `Result`).
void function_name_as_routine(tsym*& sym, TSymtable*& symtable) {
    if (sym->typ != localvarsym && sym->typ != paravarsym && sym->typ != absolutevarsym) return;
    auto* var = static_cast<tabstractvarsym*>(sym);
    // Other local variables and parameters leave here unchanged; only the variable that holds a
    // function result has two meanings.
    if (!var->varoptions.contains(vo_is_funcret)) return;
    const bool as_routine =
        token == _LKLAMMER || (in_tp_or_delphi_mode() &&
                               (expression_value_used || in_call_arguments) &&
                               !var->varoptions.contains(vo_is_result));
    if (!as_routine) return;
    // The routine is found through the symbol table that owns the result variable, so in a nested
    // routine the name of the outer function still leads to the outer function.
    TDefEntry* owner = sym->owner ? sym->owner->def_owner : nullptr;
    if (owner && owner->typ == procdef && static_cast<tprocdef*>(owner)->procsym) {
        tprocsym* routine = static_cast<tprocdef*>(owner)->procsym;
        sym = routine;
        symtable = routine->owner;
        return;
    }
    emit_message(msgid::parser_e_illegalexpression);
    sym = error_sym;
    symtable = nullptr;
}

// Looks up the name, settles what it stands for and builds its node. `again` stays as the caller
// set it when qualifiers such as `.` or `[` may follow, and is set to false when the node is
// complete, as for labels, builtin calls and errors.
void parse_identifier_factor(tnode*& p, bool& again, bool address_of) {
    tsym* sym = nullptr;
    TSymtable* symtable = nullptr;
    const tfileposinfo name_pos = token_filepos;
    if (token != _ID) {
        consume_token(_ID);
        sym = error_sym;
    } else {
        // The lookup runs while the name is still the current token. `try_unit_qualified_symbol`
        // may then move on to the name after `Unit.`, so `pattern` and `original_pattern` are read
        // only after it, and before `consume_token` replaces them.
        lookup_symbol(pattern, sym, symtable);
        const bool qualified = try_unit_qualified_symbol(sym, symtable);
        const std::string name = pattern;
        const std::string written = original_pattern;
        consume_token(_ID);
        named_argument_seen = false;
        // For `Name := value` in a call that allows named arguments, the node is the name as a
        // string and the `:=` is consumed, so the caller continues directly with the value. A name
        // qualified by a unit cannot be an argument name.
        if (!qualified && named_arguments_allowed && token == _ASSIGNMENT) {
            p = tstringconstnode::create(name);
            named_argument_seen = true;
            consume_token(_ASSIGNMENT);
            again = false;
            return;
        }
        // Reported at the name, not at the token after it.
        saved_value<tfileposinfo> at_name(current_filepos, name_pos);
        if (sym) {
            report_symbol_hints(sym, sym->symoptions);
        } else {
            report_unknown_identifier(written);
            // The error symbol sends the switch below to the `errorsym` case, so an unknown name
            // is reported once and still gives a node.
            sym = error_sym;
            symtable = nullptr;
        }
    }
    // Has to run before the switch, because it can turn a result variable into a procedure symbol
    // and so change the case that is chosen.
    function_name_as_routine(sym, symtable);
    switch (sym->typ) {
    case staticvarsym:
    case localvarsym:
    case paravarsym:
    case fieldvarsym:
        // A static field is exchanged for its storage variable, and its table with it, before the
        // checks and the node are made; otherwise a static field would be read through `self`.
        replace_static_field(sym, symtable);
        if (symtable && symtable->table_type == ObjectSymtable && in_class_method() &&
            !sym->symoptions.contains(sp_static))
            emit_message(msgid::parser_e_onlyclassmethodscanbe);
        p = variable_node(sym, symtable);
        return;
    case typesym: type_identifier_node(static_cast<ttypesym*>(sym), p, again, address_of); return;
    case procsym: {
        // In `@f^` and `@f.x` the address wanted is that of something reached through the result
        // of `f`, so the routine is called. `@f` alone takes the address of the routine itself.
        const bool take_address = address_of && token != _CARET && token != _POINT;
        build_call_or_procvar_load(static_cast<tprocsym*>(sym), symtable, nullptr, take_address,
                                   again, p, {});
        if (symtable && symtable->table_type == ObjectSymtable && in_class_method() &&
            p->nodetype == calln) {
            // Which overload is called is known only after the type check. Only then can the
            // target be tested for being a class method or a constructor, the two kinds a class
            // method may call without an object.
            run_type_check(p);
            auto* call = dynamic_cast<tcallnode*>(p);
            tabstractprocdef* target = call ? call->routine_def : nullptr;
            if (target && !target->procoptions.contains(po_classmethod) &&
                target->proctypeoption != potype_constructor)
                emit_message(msgid::parser_e_onlyclassmethodscanbe);
        }
        return;
    }
    case constsym: p = constant_node(static_cast<tconstsym*>(sym), symtable); return;
    case enumsym: p = new_enum_const_node(static_cast<tenumsym*>(sym)); return;
    case errorsym:
        p = terrornode::create();
        // The arguments are parsed and thrown away, so `Unknown(1, 2)` leaves the parser after the
        // closing parenthesis and yields one message instead of several.
        if (try_consume_token(_LKLAMMER)) {
            delete parse_call_arguments(false, false, _RKLAMMER);
            consume_token(_RKLAMMER);
        }
        again = false;
        return;
    case syssym:
        again = false;
        p = parse_builtin_call(static_cast<tinlinenumber>(static_cast<tsyssym*>(sym)->number));
        return;
    case labelsym:
        again = false;
        p = label_node(static_cast<tlabelsym*>(sym), symtable, address_of, name_pos);
        return;
    case absolutevarsym:
        p = absolute_variable_node(static_cast<tabsolutevarsym*>(sym), symtable);
        return;
    case propertysym:
        // A property without the access asked for is reported at its name.
        current_filepos = name_pos;
        check_class_method_access(symtable);
        p = nullptr;
        parse_property_access(static_cast<tpropertysym*>(sym), symtable, p);
        return;
    // These kinds of symbol have no value. They leave the switch for the common error below; the
    // switch has no default, so a new symbol kind can be noticed by the compiler.
    case abstractsym:
    case unitsym:
    case macrosym: break;
    }
    p = terrornode::create();
    emit_message(msgid::parser_e_illegalexpression);
    again = false;
}

// ---------------------------------------------------------------------------------------------
// Postfix qualifiers

/// `v[i, j]` on a variant (the `[` consumed): the indexes stored in a temp, then a call of the
/// put or get helper; the block replaces the designator.
void parse_variant_array_access(tnode*& p) {
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    // Frees the statements collected so far if a syntax error unwinds the stack in the middle of
    // the index list.
    delete_on_unwind<tblocknode> keep_block(block);
    const int32_t size = predef_native_int->size();
    ttempcreatenode* indexes = ttempcreatenode::create(predef_native_int, size, tt_persistent, false);
    append_statement(cursor, indexes);
    int32_t count = 0;
    do {
        tnode* index = parse_value_expression(true);
        // The indexes are stored one behind the other in the same temp: with `v[i, j]` and a
        // native integer of 8 bytes, `i` goes to offset 0 and `j` to offset 8.
        append_statement(cursor, tassignmentnode::create(
                                     ttemprefnode::create_offset(indexes, size * count), index));
        ++count;
    } while (try_consume_token(_COMMA));
    // The number of indexes is known only when the list ends, so the temp is created with room for
    // one and enlarged here, before code is made for it. Two indexes of 8 bytes give a size of 16.
    indexes->size = size * count;
    consume_token(_RECKKLAMMER);
    auto count_node = [&] { return tordconstnode::create(count, predef_native_int, true); };
    // The assignment is consumed here because storing into an element is a call with the value as
    // an argument, not a write to a designator. The value is converted to a variant first,
    // whatever its type is.
    if (try_consume_token(_ASSIGNMENT)) {
        tnode* value = ttypeconvnode::create_internal(parse_value_expression(true), predef_variant);
        tnode* args = params_in_source_order(
            {p, value, taddrnode::create_internal(ttemprefnode::create(indexes)), count_node()});
        append_statement(cursor, tcallnode::create_compilerproc("zvk_vararray_put", args));
        append_statement(cursor, ttempdeletenode::create(indexes));
    } else {
        // Reading gives the element through a temp passed as the first argument. The temp has to
        // outlive the helper call, as it carries the value of the whole block.
        ttempcreatenode* result =
            ttempcreatenode::create(predef_variant, predef_variant->size(), tt_persistent, true);
        append_statement(cursor, result);
        tnode* args = params_in_source_order(
            {ttemprefnode::create(result), p,
             taddrnode::create_internal(ttemprefnode::create(indexes)), count_node()});
        append_statement(cursor, tcallnode::create_compilerproc("zvk_vararray_get", args));
        append_statement(cursor, ttempdeletenode::create(indexes));
        // Releases the temp before its last use below: it turns into a normal temp, so the
        // reference in the final statement, which gives the block its value, can still read it.
        append_statement(cursor, ttempdeletenode::create_release_to_normal(result));
        append_statement(cursor, ttemprefnode::create(result));
    }
    p = block;
}

/// The index list after `[` on an array, string, pointer or variant.
void index_qualifier(tnode*& p, bool& again) {
    consume_token(_LECKKLAMMER);
    // `a[i, j]` is handled as `a[i][j]`: each round wraps `p` in another index node and
    // type-checks it, so the next round sees the element type of the one before.
    do {
        tdef* def = p->resultdef;
        // With automatic dereferencing a pointer to an array is indexed as the array, so `p[3]`
        // means `p^[3]`. Pointers to other types are indexed directly by the branch below.
        if (def && def->typ == pointerdef && in_mode(m_autoderef) &&
            static_cast<tpointerdef*>(def)->pointeddef->typ == arraydef) {
            p = tderefnode::create(p);
            run_type_check(p);
            def = p->resultdef;
        }
        if (def && (def->typ == arraydef || def->typ == stringdef || def->typ == pointerdef)) {
            tnode* index = parse_value_expression(true);
            node_guard keep_index(index);
            if (try_consume_token(_POINTPOINT)) {
                tnode* high = parse_value_expression(true);
                index = trangenode::create(index, high);
            }
            p = tvecnode::create(p, index);
            // The index now belongs to the new node. Clearing the variable keeps the guard from
            // freeing it a second time if the type check unwinds.
            index = nullptr;
            run_type_check(p);
        } else if (def && def->typ == variantdef) {
            parse_variant_array_access(p);
            // Returns instead of leaving the loop, because the variant helper has already consumed
            // the remaining indexes and the closing bracket.
            return;
        } else {
            emit_message(msgid::parser_e_illegalqualifier);
            make_error_node(p);
            // Reads the index although it is not used, so that the closing bracket is the next
            // token and one message is enough.
            delete parse_value_expression(true);
            again = false;
            break;
        }
    } while (try_consume_token(_COMMA));
    consume_token(_RECKKLAMMER);
}

/// The member after `.` (consumed) of a record, object, class, class reference or variant.
void member_qualifier(tnode*& p, bool& again, bool address_of) {
    tdef* def = p->resultdef;
    // Done before the type of the member's owner is looked at, so `p.x` takes the same path as
    // `p^.x`. A pointer that reaches the later test is therefore one that may not be dereferenced
    // implicitly.
    if (def && def->typ == pointerdef && in_mode(m_autoderef)) {
        p = tderefnode::create(p);
        run_type_check(p);
        def = p->resultdef;
    }
    if (def && def->typ == recorddef) {
        auto* rec = static_cast<trecorddef*>(def);
        // Records are searched directly in their member table; unlike classes they have no
        // ancestors to look through here and no access rules to check.
        tsym* field = token == _ID ? static_cast<tsym*>(rec->member_table->find(pattern)) : nullptr;
        if (field && field->typ == fieldvarsym) {
            report_symbol_hints(field, field->symoptions);
            p = tsubscriptnode::create(static_cast<tfieldvarsym*>(field), p);
        } else {
            emit_message1(msgid::sym_e_unknownrecordfield, original_pattern);
            make_error_node(p);
            again = false;
        }
        consume_token(_ID);
        return;
    }
    if (def && def->typ == pointerdef) {
        emit_message(msgid::parser_e_illegalqualifier);
        tdef* to = static_cast<tpointerdef*>(def)->pointeddef;
        // The hint is given only if a `^` could have helped, that is when the pointer leads to a
        // type that has members.
        if (to && (to->typ == recorddef || to->typ == objectdef || to->typ == classrefdef))
            emit_message(msgid::parser_h_maybepointerdereference);
        make_error_node(p);
        again = false;
        return;
    }
    if (tobjectdef* objdef = object_of(def)) {
        tprocdef* pd = current_procdef();
        tsym* member = nullptr;
        TSymtable* member_table = nullptr;
        // The current class goes into the lookup so that access to the member is judged from the
        // place of use; outside a method it is null.
        if (token == _ID)
            lookup_class_member(objdef, pd ? pd->_class : nullptr, pattern, member, member_table);
        if (member) {
            report_symbol_hints(member, member->symoptions);
            consume_token(_ID);
            read_class_member(objdef, address_of, member, p, again, {});
        } else {
            missing_member(p, again);
        }
        return;
    }
    if (def && def->typ == variantdef) {
        // Copied before the name is consumed: the call is built after the arguments are read, when
        // `original_pattern` belongs to another token.
        const std::string method_name = original_pattern;
        consume_token(_ID);
        if (try_consume_token(_LKLAMMER)) {
            tnode* args = nullptr;
            node_guard keep_args(args);
            args = parse_call_arguments(false, true, _RKLAMMER);
            consume_token(_RKLAMMER);
            // Hands the argument list over to the call. The guard watches `args`, so that variable
            // is cleared first; otherwise an error inside the translation would free the list
            // twice.
            tnode* taken = args;
            args = nullptr;
            p = translate_dispatch_call(p, taken, method_name);
        }
        return;
    }
    emit_message(msgid::parser_e_illegalqualifier);
    make_error_node(p);
    again = false;
}

/// A procedure-variable value followed by something else: a cast to the target's procedure
/// type, or a call with arguments; either way the qualifiers end.
void procvar_qualifier(tnode*& p) {
    if (!p->resultdef || p->resultdef->typ != procvardef) return;
    // The types are compared by pointer, so only the very type of the assignment's target counts.
    // A value of that type is to be stored and not called, which is why a `(` after it is consumed
    // only for the type name itself, as a cast.
    if (assignment_procvar_def && p->resultdef == assignment_procvar_def) {
        if (p->nodetype == typen && try_consume_token(_LKLAMMER)) {
            delete p;
            p = parse_value_expression(true);
            consume_token(_RKLAMMER);
            p = ttypeconvnode::create_explicit(p, assignment_procvar_def);
        }
        return;
    }
    if (!try_consume_token(_LKLAMMER)) return;
    tnode* args = parse_call_arguments(false, false, _RKLAMMER);
    node_guard keep_args(args);
    consume_token(_RKLAMMER);
    p = tcallnode::create_procvar(args, p);
    args = nullptr;
    // The result of a call through a procedure variable is a value and cannot stand on the left of
    // `:=`.
    if (token == _ASSIGNMENT) {
        emit_message(msgid::parser_e_illegalexpression);
        make_error_node(p);
    }
}

// Applies qualifiers to `p` one at a time until something clears `again`. Each round begins with a
// type check, since what `^`, `[` or `.` means depends on the type built so far: in `a[1].b^` the
// `.` needs the element type of `a`. `p` is replaced in place and a guard frees it if parsing
// unwinds.
void parse_postfix_qualifiers(tnode*& p, bool& again, bool address_of) {
    node_guard keep(p);
    while (again) {
        if (run_type_check_failed(p) || has_error(p)) {
            // A value of the error type has no members to look up: the error is reported.
            if (token == _CARET || token == _POINT || token == _LECKKLAMMER) make_error_node(p);
            // Passes over the rest of the designator, since its members and indexes cannot be
            // judged without a valid type.
            skip_qualifiers_after_error();
            again = false;
            break;
        }
        if (token == _CARET) {
            consume_token(_CARET);
            // In the procedure-variable modes `f^` on a function variable that returns a pointer
            // means the pointer it returns, so the call without arguments is inserted first and
            // the dereference applies to its result.
            if (in_procvar_mode() && p->resultdef->typ == procvardef &&
                static_cast<tprocvardef*>(p->resultdef)->returndef->typ == pointerdef) {
                p = tcallnode::create_procvar(nullptr, p);
                run_type_check(p);
            }
            if (p->resultdef->typ == pointerdef) {
                p = tderefnode::create(p);
            } else {
                emit_message(msgid::parser_e_illegalqualifier);
                skip_qualifiers_after_error();
                make_error_node(p);
                again = false;
            }
        } else if (token == _LECKKLAMMER) {
            // A class or interface has no elements of its own, so brackets after it mean its
            // default property. The `[` is left as the current token for `parse_property_access`
            // to read as the property's index list.
            if (tobjectdef* objdef = p->resultdef->typ == objectdef &&
                                             is_class_or_interface_type(p->resultdef)
                                         ? static_cast<tobjectdef*>(p->resultdef)
                                         : nullptr) {
                if (tpropertysym* prop = find_default_property(objdef)) {
                    count_symbol_use(prop);
                    parse_property_access(prop, prop->owner, p);
                } else {
                    make_error_node(p);
                    emit_message(msgid::parser_e_nodefaultpropertyavailable);
                    again = false;
                }
            } else {
                index_qualifier(p, again);
            }
        } else if (token == _POINT) {
            consume_token(_POINT);
            member_qualifier(p, again, address_of);
        } else {
            procvar_qualifier(p);
            again = false;
        }
    }
    // On the normal way out the tree belongs to the caller, through the reference.
    keep.release();
}

// ---------------------------------------------------------------------------------------------
// inherited

/// `inherited` with or without a method name (the keyword current).
void parse_inherited(tnode*& p, bool& again) {
    again = true;
    // Saved for the error about `inherited` outside a method, which is given after the keyword has
    // been consumed.
    const tfileposinfo keyword_pos = token_filepos;
    consume_token(_INHERITED);
    tprocdef* pd = current_procdef();
    tobjectdef* current_class = pd ? pd->_class : nullptr;
    if (!current_class) {
        emit_message_at(keyword_pos, msgid::parser_e_methodscanbeonlyin);
        p = terrornode::create();
        again = false;
        return;
    }
    tobjectdef* parent = current_class->childof;
    tsym* sym = nullptr;
    TSymtable* symtable = nullptr;
    // A token that ends a statement means that no method name follows. The bare form calls the
    // ancestor's version of the current method, and it is allowed to find none.
    const bool anonymous = token == _SEMICOLON || token == _END || token == _ELSE ||
                           token == _UNTIL || token == _EXCEPT || token == _FINALLY;
    std::string written;
    if (anonymous) {
        inherited_pass_args = true;
        inherited_message_procdef = nullptr;
        tprocsym* handler = nullptr;
        // A message method overrides by its message number or string and not by its name, so the
        // ancestor's handler is searched by that key. Other methods are searched by name.
        if (parent && pd->procoptions.contains(po_msgint)) {
            inherited_message_procdef =
                find_message_method_by_number(parent, pd->messageinf_i, handler, symtable);
            sym = handler;
        } else if (parent && pd->procoptions.contains(po_msgstr)) {
            if (find_message_method_by_name(parent, pd->messageinf_str, handler, symtable))
                sym = handler;
        } else if (parent && pd->procsym) {
            lookup_class_member(parent, current_class, pd->procsym->name(), sym, symtable);
        }
    } else {
        written = original_pattern;
        if (parent && token == _ID)
            lookup_class_member(parent, current_class, pattern, sym, symtable);
        consume_token(_ID);
    }
    if (sym) {
        report_symbol_hints(sym, sym->symoptions);
        if (sym->typ != procsym && sym->typ != propertysym) {
            emit_message(msgid::parser_e_methodidentifierexpected);
            p = terrornode::create();
            again = false;
        } else {
            tdef* self_type = parent;
            // In a class method there is no instance, so the ancestor's method is reached through
            // a class reference; otherwise `read_class_member` would see an object type where only
            // a class is present.
            if (sym->typ == procsym && (pd->procoptions.contains(po_classmethod) ||
                                        pd->procoptions.contains(po_staticmethod)))
                self_type = new tclassrefdef(parent);
            p = ttypenode::create(self_type);
            tcallnodeflags flags{cnf_inherited};
            if (anonymous) flags.include(cnf_anon_inherited);
            read_class_member(parent, false, sym, p, again, flags);
        }
    } else if (!anonymous) {
        emit_message1(msgid::sym_e_identifieridentsno, written);
        p = terrornode::create();
        // A message method without a matching handler in the ancestors falls back to
        // `DefaultHandler`, looked up from the parent class. Its absence is an internal error, as
        // the root class is expected to have it.
        again = false;
    } else if (pd->procoptions.contains(po_msgint) || pd->procoptions.contains(po_msgstr)) {
        tsym* handler = parent ? lookup_symbol_in_class(parent, "DEFAULTHANDLER") : nullptr;
        if (!handler || handler->typ != procsym) raise_internal_error(200303171);
        p = nullptr;
        build_call_or_procvar_load(static_cast<tprocsym*>(handler), handler->owner, nullptr,
                                   false, again, p, {});
        again = false;
    } else {
        // Any other method with no ancestor version: the bare `inherited` is accepted and does
        // nothing, while a named one has been reported above.
        p = tnothingnode::create();
        again = false;
    }
    inherited_pass_args = false;
}

/// Set by `parse_negation` for the integer literal that follows the `-`.
bool negated_literal_pending = false;

/// `-` before a factor: a negative literal, or a unary minus.
tnode* parse_negation() {
    consume_token(_MINUS);
    // Parsing the operand at `oppower` makes the minus bind looser than `**` but tighter than `*`:
    // `-a**b` is `-(a**b)`, and `-a*b` is `(-a)*b`.
    if (token != _INTCONST)
        return tunaryminusnode::create(parse_sub_expression(oppower, false));
    // The sign becomes part of the literal, so the most negative value is one constant. The
    // token's own text stays as read: a generic body records it when it is consumed.
    negated_literal_pending = true;
    tnode* p = parse_sub_expression(oppower, false);
    if (p->nodetype != starstarn) return p;
    // -2**2 is -(2**2): the sign goes back to the power.
    tnode* base = static_cast<tbinarynode*>(p)->left;
    // Negates through unsigned arithmetic, so the smallest 64-bit value, which has no positive
    // counterpart, does not cause signed overflow. For `-2**2` the base goes from -2 back to 2 and
    // the unary minus is put around the power.
    if (auto* ord = dynamic_cast<tordconstnode*>(base))
        ord->value = static_cast<int64_t>(~static_cast<uint64_t>(ord->value) + 1);
    else if (auto* real = dynamic_cast<trealconstnode*>(base))
        real->value_real = -real->value_real;
    return tunaryminusnode::create(p);
}

/// `@` and its operand (the `@` current).
tnode* parse_address_of(bool address_of) {
    consume_token(_KLAMMERAFFE);
    tnode* p = nullptr;
    node_guard keep(p);
    bool again = true;
    if (try_consume_token(_LKLAMMER)) {
        // The operand is parsed with `address_of` true, so a routine name in it is loaded and not
        // called.
        p = parse_factor(true);
        if (is_qualifier_token()) parse_postfix_qualifiers(p, again, address_of);
        consume_token(_RKLAMMER);
    } else {
        p = parse_factor(true);
    }
    again = true;
    if (is_qualifier_token()) parse_postfix_qualifiers(p, again, address_of);
    // Asked before the address node is created, since `p` belongs to that node afterwards.
    const bool is_load = p->nodetype == loadn;
    auto* addr = taddrnode::create(p);
    p = nullptr;
    if (current_settings.local_switches.contains(cs_typed_addresses))
        addr->flags.include(nf_typedaddr);
    // Only a plain load, such as the name of a routine, is told the procedure type it is assigned
    // to; the address of a field or an element keeps its own type.
    if (assignment_procvar_def && is_load) addr->getprocvardef = assignment_procvar_def;
    return addr;
}

/// `file` and `string` as a type node, or a cast of a parenthesised expression.
tnode* type_keyword_factor(tdef* def, bool& again) {
    if (!try_consume_token(_LKLAMMER)) return ttypenode::create(def);
    tnode* value = parse_value_expression(true);
    node_guard keep(value);
    consume_token(_RKLAMMER);
    // A cast is a value that may be qualified further, as in `string(x)[1]`, while the bare type
    // keyword leaves `again` as it was.
    again = true;
    tnode* cast = ttypeconvnode::create_explicit(value, def);
    value = nullptr;
    return cast;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Factors

tnode* parse_factor(bool address_of) {
    // The level below all operators: reads one operand, with prefix operators through recursion
    // and postfix qualifiers through `parse_postfix_qualifiers`. Whatever path is taken, the
    // result is not null, has had its type check if it had no type yet, and has a position.
    const tparse_nesting nesting;
    const tfileposinfo filepos = token_filepos;
    tnode* p = nullptr;
    node_guard keep(p);
    bool again = false;
    tprocdef* pd = current_procdef();
    // `self` is not a reserved word, so it is recognised by its identifier token and only inside
    // methods. Elsewhere, and in type and constant blocks, it is looked up like any other name.
    if (token == _ID && id_token == _SELF && block_type != bt_type && block_type != bt_const &&
        pd && pd->_class) {
        consume_token(_ID);
        p = load_self_node();
        again = true;
        parse_postfix_qualifiers(p, again, address_of);
    } else if (token == _ID) {
        again = true;
        parse_identifier_factor(p, again, address_of);
        if (again) {
            // Set before the qualifiers are parsed, so that errors found in them can refer to the
            // start of the name.
            p->fileinfo = filepos;
            parse_postfix_qualifiers(p, again, address_of);
        }
    } else {
        const ttoken token_before = token;
        if (token == _PLUS) {
            consume_token(_PLUS);
            tnode* operand = parse_factor(false);
            // A unary plus is built as `0 + x`, so the type rules of an addition decide which
            // operands it accepts.
            p = taddnode::create(addn, new_int_const_node(0), operand);
        } else if (token == _MINUS) {
            p = parse_negation();
        } else if (token == _OP_NOT) {
            consume_token(_OP_NOT);
            p = tnotnode::create(parse_factor(false));
        } else if (token == _LECKKLAMMER) {
            consume_token(_LECKKLAMMER);
            p = parse_array_constructor();
            consume_token(_RECKKLAMMER);
        } else if (token == _LKLAMMER) {
            consume_token(_LKLAMMER);
            p = parse_value_expression(true);
            consume_token(_RKLAMMER);
            // Asks for qualifiers only if one follows: `(p)^` goes on, while `(f)(x)` is not
            // turned into a call here.
            again = is_qualifier_token();
        } else if (token == _KLAMMERAFFE) {
            p = parse_address_of(address_of);
        } else if (token == _REALNUMBER) {
            double value = 0;
            // In this and the other literal branches the text is used before the token is
            // consumed, as `pattern` is overwritten by the next token.
            if (!real_text_value(pattern, value)) {
                emit_message(msgid::parser_e_illegalfloatingpoint);
                value = 1;
            }
            consume_token(_REALNUMBER);
            p = trealconstnode::create(value, *best_real_type_ref);
        } else if (token == _INTCONST) {
            p = integer_literal(negated_literal_pending ? "-" + pattern : pattern);
            negated_literal_pending = false;
            consume_token(_INTCONST);
        } else if (token == _CSTRING) {
            p = tstringconstnode::create(pattern);
            consume_token(_CSTRING);
        } else if (token == _CCHAR) {
            // The cast to unsigned char keeps characters above 127 positive: on a host with signed
            // char, code 233 would otherwise become -23. An empty pattern gives the character 0.
            p = tordconstnode::create(static_cast<unsigned char>(pattern.empty() ? 0 : pattern[0]),
                                      predef_char, true);
            consume_token(_CCHAR);
        } else if (token == _CWSTRING) {
            p = tstringconstnode::create_wide(pattern_wide);
            consume_token(_CWSTRING);
        } else if (token == _CWCHAR) {
            p = tordconstnode::create(pattern_wide->len > 0 ? pattern_wide->data[0] : 0,
                                      predef_widechar, true);
            consume_token(_CWCHAR);
        } else if (token == _NIL) {
            consume_token(_NIL);
            p = tnilnode::create();
            again = token == _CARET;
        } else if (token == _FILE) {
            consume_token(_FILE);
            p = type_keyword_factor(predef_file, again);
        } else if (token == _TRUE || token == _FALSE) {
            p = tordconstnode::create(token == _TRUE ? 1 : 0, predef_boolean, false);
            consume_token(token);
        } else if (token == _RETURN) {
            consume_token(_RETURN);
            // `return` without a value is recognised by a token that ends the statement; anything
            // else is read as the value to return.
            p = texitnode::create(token == _SEMICOLON || token == _END || token == _ELSE
                                      ? nullptr
                                      : parse_value_expression(true));
        } else if (token == _STRING) {
            tdef* def = nullptr;
            parse_string_length(def);
            p = type_keyword_factor(def, again);
        } else if (token == _INHERITED) {
            parse_inherited(p, again);
        } else {
            emit_message(msgid::parser_e_illegalexpression);
            p = terrornode::create();
            // Consumes the offending token whatever it is, so that a caller that loops over
            // expressions makes progress and does not meet the same token again.
            consume_token(token);
        }
        // A prefix operator's node stands at the operator; a parenthesised expression keeps
        // the position of its own operator.
        if (p && token_before != _LKLAMMER) p->fileinfo = filepos;
        if (again && p) parse_postfix_qualifiers(p, again, address_of);
    }
    // A branch that yields no node becomes an error node here, so callers can use the result
    // without testing it.
    if (!p) p = terrornode::create();
    if (!p->resultdef) run_type_check(p);
    if (p->fileinfo.line == 0) p->fileinfo = filepos;
    return keep.release();
}

// Turns a member found by the caller into a node. `node` comes in as what stands before the `.`,
// an object, a type or a class reference, and goes out as the complete access. The member's name
// must already be consumed, since the current token decides whether an address is taken and where
// arguments begin.
void read_class_member(tobjectdef* classdef, bool address_of, tsym* member, tnode*& node,
                       bool& again, tcallnodeflags call_flags) {
    if (!member) {
        emit_message1(msgid::sym_e_identifieridentsno, original_pattern);
        make_error_node(node);
        again = false;
        return;
    }
    bool through_classref = false;
    if (node) {
        run_type_check(node);
        // Remembered now because `node` is replaced below: reached through a class reference, a
        // member has no instance, which rules out fields, properties and normal methods.
        through_classref = node->resultdef && node->resultdef->typ == classrefdef;
    }
    switch (member->typ) {
    case fieldvarsym:
        if (member->symoptions.contains(sp_static)) {
            tsym* sym = member;
            TSymtable* symtable = member->owner;
            replace_static_field(sym, symtable);
            // A static field does not depend on the object before the `.`, so that expression is
            // dropped from the tree and its storage variable is loaded instead.
            delete node;
            node = tloadnode::create(sym, symtable);
            return;
        }
        if (through_classref) emit_message(msgid::parser_e_onlyclassmethodscan);
        node = tsubscriptnode::create(static_cast<tfieldvarsym*>(member), node);
        return;
    case typesym:
        delete node;
        node = ttypenode::create(static_cast<ttypesym*>(member)->typedef_);
        return;
    case procsym: {
        const bool take_address = address_of && token != _CARET && token != _POINT;
        build_call_or_procvar_load(static_cast<tprocsym*>(member), member->owner, classdef,
                                   take_address, again, node, call_flags);
        // Resolves the overload, so that the target tested below is the routine that is really
        // called.
        run_type_check(node);
        if (through_classref && node->nodetype == calln) {
            tabstractprocdef* target = static_cast<tcallnode*>(node)->routine_def;
            if (target && !target->procoptions.contains(po_classmethod) &&
                target->proctypeoption != potype_constructor)
                emit_message(msgid::parser_e_onlyclassmethodscan);
        }
        return;
    }
    case propertysym:
        if (through_classref) emit_message(msgid::parser_e_onlyclassmethodscan);
        parse_property_access(static_cast<tpropertysym*>(member), member->owner, node);
        return;
    case abstractsym:
    case staticvarsym:
    case localvarsym:
    case paravarsym:
    case unitsym:
    case constsym:
    case enumsym:
    case errorsym:
    case syssym:
    case labelsym:
    case absolutevarsym:
    case macrosym: break;
    }
    // Callers are expected to pass only the kinds handled above, so another kind reaching this
    // point is an internal error.
    raise_internal_error(16);
}

// Reads the elements between `[` and `]`; the caller consumes both brackets. The result is a chain
// of cells linked through `right`, one cell per element or range: `[1, 3..5]` gives two cells, the
// second holding a range. An empty list is one cell without an element, so the result is never
// null.
tnode* parse_array_constructor() {
    if (token == _RECKKLAMMER) return tarrayconstructornode::create(nullptr, nullptr);
    tarrayconstructornode* head = nullptr;
    delete_on_unwind<tarrayconstructornode> keep(head);
    tarrayconstructornode* tail = nullptr;
    do {
        tnode* element = parse_value_expression(true);
        node_guard keep_element(element);
        if (try_consume_token(_POINTPOINT)) {
            tnode* high = parse_value_expression(true);
            element = tarrayconstructorrangenode::create(element, high);
        }
        auto* cell = tarrayconstructornode::create(element, nullptr);
        // The cell owns the element from here on, so the guard must no longer see it.
        element = nullptr;
        if (tail)
            tail->right = cell;
        else
            head = cell;
        tail = cell;
    } while (try_consume_token(_COMMA));
    return head;
}

// Reads `string` or `string[n]` and gives the type. Without a length the `cs_ansistrings` switch
// decides between ansistring and shortstring; with a length the result is a short string whatever
// the switch says.
void parse_string_length(tdef*& def) {
    def = predef_shortstring;
    consume_token(_STRING);
    if (!try_consume_token(_LECKKLAMMER)) {
        if (current_settings.local_switches.contains(cs_ansistrings)) def = predef_ansistring;
        return;
    }
    tnode* length = parse_value_expression(true);
    node_guard keep(length);
    if (length->nodetype == ordconstn && is_integer_type(length->resultdef)) {
        int64_t n = static_cast<tordconstnode*>(length)->value;
        if (n < 1 || n > 255) {
            // The length is replaced after the error, so `string[300]` goes on as a string of 255
            // characters.
            emit_message(msgid::parser_e_stringlengthmustbe);
            n = 255;
        }
        // A length of 255 is the predefined shortstring, which `def` already holds, so
        // `string[255]` and that type are one and the same.
        if (n != 255) def = tstringdef::create_short(static_cast<int32_t>(n));
    } else {
        emit_message(msgid::parser_e_illegalexpression);
    }
    consume_token(_RECKKLAMMER);
    delete length;
}

// ---------------------------------------------------------------------------------------------
// Operator levels

namespace {

/// The operands joined by operators of `level` and tighter, left to right within a level.
/// Precedence climbing: one call per operand that an operator binds, not one per level and
/// operand; the tree, its positions and the order tokens are taken in are the level-by-level
/// ones. Only `_EQUAL` looks at `equal_allowed`, and it binds at the loosest level alone.
tnode* parse_operators_from(int level, bool equal_allowed) {
    tnode* left = parse_factor(false);
    node_guard keep(left);
    // `row` is the operator that follows `left`. For `a + b * c` the call for the right operand of
    // `+` takes `b * c` whole, because `*` binds tighter than the level it is given.
    while (const toperatorrow* row = operator_from(level, token)) {
        // Leaves the `=` as the current token, for callers in whose syntax it follows the
        // expression instead of comparing two values.
        if (token == _EQUAL && !equal_allowed) break;
        const tfileposinfo filepos = token_filepos;
        consume_token(token);
        // One level up, so an operator of the same level ends the right operand and operators
        // group to the left: `a - b - c` is `(a - b) - c`. For `**` no operator binds tighter, so
        // its right operand is a single factor and `2**3**2` is `(2**3)**2`, which is 64.
        tnode* right = parse_operators_from(row->level + 1, true);
        node_guard keep_right(right);
        left = build_operator_node(*row, left, right);
        right = nullptr;
        // Binary nodes stand at their operator, so a type error in `a + b` points at the `+`.
        left->fileinfo = filepos;
    }
    tnode* result = left;
    left = nullptr;
    return result;
}

} // namespace

// Entry for callers that need only part of the operator levels: `parse_negation` starts at
// `oppower`, so that it stops before a `*` or a `+`.
tnode* parse_sub_expression(Toperator_precedence level, bool equal_allowed) {
    return parse_operators_from(level, equal_allowed);
}

// Reads an expression whose result is needed, without assignment or range operators. The flag is
// set only for the duration of the call, and the result has been type-checked; an error found in
// that check is not returned separately but has to be read from the node or from `codegen_error`.
tnode* parse_value_expression(bool equal_allowed) {
    saved_value<bool> keep(expression_value_used, true);
    tnode* p = parse_sub_expression(opcompare, equal_allowed);
    if (!p->resultdef) run_type_check_failed(p);
    return p;
}

// Reads a statement-level expression or a range. The left side is parsed with
// `expression_value_used` as the caller left it, because only the operator after it shows whether
// it was a target; the right side of an assignment is then parsed as a used value.
tnode* parse_full_expression() {
    saved_value<bool> keep(expression_value_used, expression_value_used);
    tnode* left = parse_sub_expression(opcompare, true);
    node_guard keep_left(left);
    if (!left->resultdef) run_type_check(left);
    // The position of the operator, which the finished node gets below.
    const tfileposinfo filepos = token_filepos;
    const ttoken op = token;
    if (op == _ASSIGNMENT || op == _PLUSASN || op == _MINUSASN || op == _STARASN ||
        op == _SLASHASN)
        expression_value_used = true;
    auto right_side = [] { return parse_sub_expression(opcompare, true); };
    tnode* p = nullptr;
    if (op == _ASSIGNMENT) {
        consume_token(_ASSIGNMENT);
        tnode* right = nullptr;
        if (left->resultdef && left->resultdef->typ == procvardef) {
            // The target's type is made known only while the right side is parsed, so that a
            // procedure variable or `@routine` in it is stored and not called. The conversion
            // afterwards adapts `right` to that type in place.
            auto* target = static_cast<tprocvardef*>(left->resultdef);
            saved_value<tprocvardef*> keep_def(assignment_procvar_def, target);
            right = right_side();
            convert_procvar_assignment(target, right);
        } else {
            right = right_side();
        }
        p = tassignmentnode::create(left, right);
    } else if (op == _POINTPOINT) {
        consume_token(_POINTPOINT);
        p = trangenode::create(left, right_side());
    } else if (op == _PLUSASN || op == _MINUSASN || op == _STARASN || op == _SLASHASN) {
        consume_token(op);
        const tnodetype kind = op == _PLUSASN    ? addn
                               : op == _MINUSASN ? subn
                               : op == _STARASN  ? muln
                                                 : slashn;
        p = build_compound_assignment(kind, left, right_side());
    } else {
        // No assignment or range operator follows: the left side is the whole expression, and the
        // current token is left for the caller.
        tnode* result = left;
        left = nullptr;
        return result;
    }
    // The left side is part of `p` now, so its guard is emptied before another one watches `p`.
    left = nullptr;
    node_guard keep_result(p);
    p->fileinfo = filepos;
    if (!p->resultdef) run_type_check(p);
    tnode* result = p;
    p = nullptr;
    return result;
}

namespace {

/// Some node of the tree is a call: evaluating a copy of it would call again.
bool contains_call(tnode* p) {
    // Stops at the first call found, since one is enough to rule out copying the tree.
    return foreach_node(
        p,
        [](tnode*& n, void*) {
            return n->nodetype == calln ? fen_norecurse_true : fen_false;
        },
        nullptr);
}

} // namespace

// Builds `target := target op value`. `x.a += 2` becomes `x.a := x.a + 2` with a copied
// designator, while `f()^.a += 2` becomes `t := @f()^.a; t^ := t^ + 2`, so that `f` runs once.
// Takes over `target` and `value`, which both become part of the result.
tnode* build_compound_assignment(tnodetype op, tnode* target, tnode* value) {
    // A property has no address and is written through its own access, so it is refused as a
    // target; the message stands at the property and not at the operator.
    if (target->flags.contains(nf_isproperty))
        emit_message_at(target->fileinfo, msgid::type_e_variableidentifier);
    tnode* base = target;
    // Walks down through fields, dereferences, casts and indexes to the node the designator starts
    // from; for `r.a[i]^` that is the load of `r`.
    while (base && (base->nodetype == subscriptn || base->nodetype == derefn ||
                    base->nodetype == typeconvn || base->nodetype == vecn))
        base = static_cast<tunarynode*>(base)->left;
    if (!base) raise_internal_error(200410121);
    // A designator with a call anywhere in it (its base or an index such as a[f()]) is
    // evaluated once, through its address; a copy would call again.
    if (base->nodetype != calln && !contains_call(target))
        return tassignmentnode::create(
            target, taddnode::create(op, tnode::copy_tree(target), value));
    // The temp's pointer type is made from the target's type, so the target must have one before
    // the next lines.
    run_type_check(target);
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    auto* pointer_type = new tpointerdef(target->resultdef);
    ttempcreatenode* temp = ttempcreatenode::create(pointer_type, 4, tt_persistent, false);
    append_statement(cursor, temp);
    append_statement(cursor, tassignmentnode::create(ttemprefnode::create(temp),
                                                     taddrnode::create_internal(target)));
    append_statement(
        cursor, tassignmentnode::create(
                    tderefnode::create(ttemprefnode::create(temp)),
                    taddnode::create(op, tderefnode::create(ttemprefnode::create(temp)), value)));
    append_statement(cursor, ttempdeletenode::create(temp));
    return block;
}

// ---------------------------------------------------------------------------------------------
// Constant expressions

namespace {

/// Reads a value expression; `failed` tells whether the type pass reported an error in it.
tnode* constant_expression(bool& failed) {
    // Clears the flag so that an error in this expression can be told from an earlier one, and
    // puts the old value back afterwards. The error has already been reported; `failed` only keeps
    // the callers from adding a second message.
    const bool outer_error = codegen_error;
    codegen_error = false;
    tnode* p = parse_value_expression(true);
    failed = codegen_error || p->nodetype == errorn;
    codegen_error = outer_error;
    return p;
}

} // namespace

// Returns 0 for an expression that failed or is not an integer constant, so a caller cannot tell
// an error from a real 0 by the result. A character or Boolean constant is also refused, although
// it is an ordinal node.
int64_t parse_integer_constant() {
    bool failed = false;
    tnode* p = constant_expression(failed);
    int64_t result = 0;
    if (!failed) {
        if (p->nodetype == ordconstn && is_integer_type(p->resultdef))
            result = static_cast<tordconstnode*>(p)->value;
        else
            emit_message_at(p->fileinfo, msgid::parser_e_illegalexpression);
    }
    delete p;
    return result;
}

// Accepts a string or a single character constant, which becomes a string of length one. On an
// error `value` is left empty.
void parse_string_constant(std::string& value) {
    value.clear();
    bool failed = false;
    tnode* p = constant_expression(failed);
    if (p->nodetype == stringconstn) {
        const std::string& s = static_cast<tstringconstnode*>(p)->value_str;
        // Cuts the text at the first NUL character and at 255 characters, whichever comes first.
        // Without a NUL, `find` returns the largest size value, so the minimum is 255; a text of
        // `ab`, NUL, `c` gives `ab`.
        value = s.substr(0, std::min<std::size_t>(s.find('\0'), 255));
    } else if (p->nodetype == ordconstn && is_char_type(p->resultdef)) {
        value.assign(1, static_cast<char>(static_cast<tordconstnode*>(p)->value));
    } else if (!failed) {
        emit_message_at(p->fileinfo, msgid::parser_e_illegalexpression);
    }
    delete p;
}

} // namespace kqc
