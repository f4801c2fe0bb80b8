// Inline assembler expressions, operands, local labels, Pascal name searches and data emitters.
#include "arm/rautils.h"

#include <cmath>
#include <limits>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Expressions

namespace {

// Turns the text of inline assembler operands and directives into numbers, operand records and
// list items. Constant expressions run through a two-stack evaluator with wrapping 32-bit results.
// Names are resolved through the symbol tables and folded into an operand record, which keeps any
// offset or register gathered earlier; a finished instruction then converts its operand records
// into one list item. Local labels live in the list that `local_labels` points to, while Pascal
// labels hang on their symbols, and both create the assembler label at first mention, whether that
// is a jump or the definition. Most failures emit a message and carry on with a substitute value.
constexpr std::string_view expression_operators = "%&()*+-/<>^|~";
constexpr std::string_view binary_operators = "%&*/<>^|";

/// Wrapping 32-bit arithmetic: the evaluator computes what the target's registers hold.
int32_t wrap(int64_t v) {
    // The detour through unsigned types keeps the low 32 bits without signed overflow: 2147483648
    // becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

// A full stack reports an error and drops the value, so the count never passes the array's size.
void TExprParse::push_number(int32_t value) {
    if (number_count == static_cast<int32_t>(numbers.size())) {
        emit_message(msgid::asmr_e_illegalexpression);
        return;
    }
    numbers[number_count++] = value;
}

// An expression short of operands, such as "3*", ends up here with an empty stack; the error is
// reported and 0 stands in for the operand.
int32_t TExprParse::pop_number() {
    if (number_count == 0) {
        emit_message(msgid::asmr_e_illegalexpression);
        return 0;
    }
    return numbers[--number_count];
}

// The unary flag is stored with the character because '+' and '-' look the same in both roles and
// only the scan in `evaluate` knows which one was meant.
void TExprParse::push_operator(char op, bool unary) {
    if (operator_count == static_cast<int32_t>(operators.size())) {
        emit_message(msgid::asmr_e_illegalexpression);
        return;
    }
    operators[operator_count++] = {op, unary};
}

// On an empty stack `op` and `unary` keep the caller's values, and false tells `reduce` to apply
// nothing.
bool TExprParse::pop_operator(char& op, bool& unary) {
    if (operator_count == 0) {
        emit_message(msgid::asmr_e_illegalexpression);
        return false;
    }
    --operator_count;
    op = operators[operator_count].op;
    unary = operators[operator_count].unary;
    return true;
}

void TExprParse::reduce() {
    char op = 0;
    bool unary = false;
    if (pop_operator(op, unary)) apply_operator(std::string(1, op), unary);
}

// A higher number binds tighter. An open parenthesis ranks at 0, so a '+' or '*' met inside the
// parentheses does not reduce past it; the matching ')' removes it.
int32_t TExprParse::priority(char op) {
    switch (op) {
    case '%':
    case '*':
    case '/':
    case '<':
    case '>': return 2;
    case '+':
    case '-': return 1;
    case '&':
    case '(':
    case '^':
    case '|':
    case '~': return 0;
    default: emit_message(msgid::asmr_e_illegalexpression); return 0;
    }
}

// Serves both stacks: a one-character operator text pops its operands and pushes the result, and
// other text is read as a decimal number and pushed.
void TExprParse::apply_operator(const std::string& token, bool unary) {
    if (token.size() == 1 && expression_operators.find(token[0]) != std::string_view::npos &&
        token[0] != '(' && token[0] != ')') {
        const char op = token[0];
        if (op == '~') {
            push_number(~pop_number());
            return;
        }
        // A unary plus pops nothing, since its operand already is the result. The minus negates in
        // 64 bits, so negating -2147483648 wraps back to itself instead of overflowing.
        if (unary && (op == '+' || op == '-')) {
            if (op == '-') push_number(wrap(-static_cast<int64_t>(pop_number())));
            return;
        }
        // The right operand was pushed last, so it comes off first; swapping the two pops would
        // turn 7/2 into 2/7.
        const int32_t right = pop_number();
        if ((op == '/' || op == '%') && right == 0) {
            emit_message(msgid::asmr_e_dividebyzeroinasmevaluator);
            push_number(1);
            return;
        }
        const int32_t left = pop_number();
        // The left operand is shifted as unsigned, so '>' fills with zeros: -8 shifted right by 1
        // gives 2147483644. The count is taken modulo 32 because C++ leaves wider shifts
        // undefined; a count of 33 shifts by 1.
        const auto l = static_cast<uint32_t>(left);
        const unsigned shift = static_cast<uint32_t>(right) % 32;
        switch (op) {
        case '%':
            // The lowest integer with -1 is handled apart, here and in the division below, because
            // its quotient 2147483648 does not fit and C++ leaves both operations undefined. The
            // remainder is 0 and the quotient wraps to the lowest integer.
            push_number(left == std::numeric_limits<int32_t>::min() && right == -1 ? 0
                                                                                  : left % right);
            break;
        case '/':
            push_number(left == std::numeric_limits<int32_t>::min() && right == -1
                            ? left
                            : left / right);
            break;
        case '&': push_number(left & right); break;
        case '|': push_number(left | right); break;
        case '^': push_number(left ^ right); break;
        case '*': push_number(wrap(static_cast<int64_t>(left) * right)); break;
        case '+': push_number(wrap(static_cast<int64_t>(left) + right)); break;
        case '-': push_number(wrap(static_cast<int64_t>(left) - right)); break;
        case '<': push_number(static_cast<int32_t>(l << shift)); break;
        case '>': push_number(static_cast<int32_t>(l >> shift)); break;
        default: break;
        }
        return;
    }
    // A number text.
    bool ok = !token.empty();
    int64_t value = 0;
    std::size_t i = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (negative) i = 1;
    if (i == token.size()) ok = false;
    for (; ok && i < token.size(); ++i) {
        if (!is_digit(token[i])) ok = false;
        else value = value * 10 + (token[i] - '0');
        // Stopping at the first value above 2147483648 keeps long digit strings from overflowing
        // the 64-bit accumulator. The limit itself must pass here, because "-2147483648" is valid;
        // without the sign it is refused by the range check after the loop.
        if (value > 0x80000000LL) ok = false;
    }
    if (negative) value = -value;
    if (!ok || value > std::numeric_limits<int32_t>::max()) {
        emit_message(msgid::asmr_e_illegalexpression);
        // A 1 is pushed in place of the bad number so that the operator waiting for it still finds
        // an operand.
        push_number(1);
        return;
    }
    push_number(static_cast<int32_t>(value));
}

// Operator-precedence evaluation: numbers go on one stack, operators on the other, and an operator
// is applied once one of equal or lower priority follows. In "2+3*4" the '*' outranks the waiting
// '+', so both stay stacked until the end, where 3*4 gives 12 and 2+12 gives 14. Empty text is 0
// without a message.
int32_t TExprParse::evaluate(const std::string& text) {
    // Both counts are reset so that values left by an earlier expression cannot leak into this
    // one.
    number_count = 0;
    operator_count = 0;
    if (text.empty()) return 0;
    std::string number;
    auto flush_number = [&] {
        if (number.empty()) return;
        apply_operator(number, false);
        number.clear();
    };
    // The character before the current one, passing over the skipped ones (blanks), decides
    // whether a sign is unary.
    char previous = 0;
    // Characters past the first 255 are ignored.
    for (std::size_t i = 0; i < text.size() && i < 255; ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            number += c;
            if (i + 1 == text.size()) flush_number();
            previous = c;
            continue;
        }
        if (expression_operators.find(c) == std::string_view::npos) {
            emit_message(msgid::asmr_e_illegalexpression);
            continue;
        }
        // The preceding character is saved before `previous` is overwritten, because the sign
        // branch below still needs it.
        const char before = previous;
        previous = c;
        // The number collected so far must reach the stack before its following operator is
        // handled, since the reductions below may use it as their right operand.
        flush_number();
        if (binary_operators.find(c) != std::string_view::npos) {
            // Reducing on equal priority makes operators group from the left: "8/4/2" computes 8/4
            // first and gives 1.
            while (operator_count > 0 && priority(operators[operator_count - 1].op) >= priority(c))
                reduce();
            push_operator(c, false);
        } else if (c == '(') {
            push_operator(c, false);
        } else if (c == ')') {
            for (;;) {
                if (operator_count == 0) {
                    emit_message(msgid::asmr_e_illegalexpression);
                    break;
                }
                // The parenthesis is discarded by lowering the count, not through `reduce`,
                // because it has no operation to apply. Reaching the bottom of the stack without
                // finding one means an unmatched ')'.
                if (operators[operator_count - 1].op == '(') {
                    --operator_count;
                    break;
                }
                reduce();
            }
        } else {
            // + - ~
            char op = c;
            // A minus directly before a digit joins the number, and the operator becomes a plus:
            // "8-2-1" is computed as 8 + -2 + -1 and gives 5. This also lets -2147483648 be read,
            // whose positive form is out of range.
            if (c == '-' && i + 1 < text.size() && is_digit(text[i + 1])) {
                number.assign(1, '-');
                op = '+';
            }
            // A sign is binary only after a digit or ')'; at the start or after another operator
            // it is unary, so "2*-3" multiplies 2 by -3.
            const bool unary = before == 0 || (before != ')' && !is_digit(before));
            if (unary) {
                // The sign folded into the number leaves no operator at all.
                if (!(op == '+' && c == '-')) push_operator(op, true);
            } else {
                while (operator_count > 0 &&
                       priority(operators[operator_count - 1].op) >= priority(op))
                    reduce();
                push_operator(op, false);
            }
        }
    }
    // Covers a number still being collected when the 255-character limit ends the loop; otherwise
    // the last digit has already flushed it and this does nothing.
    flush_number();
    while (operator_count > 0)
        reduce();
    return pop_number();
}

int32_t evaluate_expression_string(const std::string& text) {
    TExprParse parser;
    return parser.evaluate(text);
}

// Accepts an optional sign and digits in either case, over the signed and unsigned 32-bit ranges
// together: hexadecimal "FFFFFFFF" gives -1 and "-80000000" gives the lowest integer. Bad or empty
// text, or a sign alone, reports the message for the radix and returns 0; a radix other than 2, 8,
// 10 or 16 is an internal error.
int32_t parse_radix_number(const std::string& text, int32_t radix) {
    int32_t message = 0;
    switch (radix) {
    case 2: message = msgid::asmr_e_errorconvertingbinary; break;
    case 8: message = msgid::asmr_e_errorconvertingoctal; break;
    case 10: message = msgid::asmr_e_errorconvertingdecimal; break;
    case 16: message = msgid::asmr_e_errorconvertinghexadecimal; break;
    default: raise_internal_error(200501202);
    }
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) i = 1;
    bool ok = i < text.size();
    uint64_t value = 0;
    for (; ok && i < text.size(); ++i) {
        const char c = text[i];
        // 99 exceeds all the accepted radixes, so a character that is no digit fails the same test
        // as a digit too large for the radix.
        int32_t digit = 99;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= radix) ok = false;
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        // Checked after each digit, so `value` is at most 32 bits wide before the next
        // multiplication and cannot overflow 64 bits.
        if (value > 0xFFFFFFFFULL) ok = false;
    }
    // Signed range first, then the unsigned one (which a minus sign cannot reach).
    if (ok && negative && value > 0x80000000ULL) ok = false;
    if (!ok) {
        emit_message1(message, text);
        return 0;
    }
    if (negative) return static_cast<int32_t>(-static_cast<int64_t>(value));
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Resolves backslash escapes and stops once the result holds 255 characters. An unknown escape is
// reported and yields the character after the backslash.
std::string unescape_asm_string(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < 255; ++i) {
        char c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        c = text[++i];
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
        case 'X':
            // Up to two characters after the 'x' are taken as hexadecimal digits, so "\x41" gives
            // 'A' (65). The index then moves past as many of them as the text still holds.
            out += static_cast<char>(parse_radix_number(text.substr(i + 1, 2), 16));
            i += std::min<std::size_t>(2, text.size() - i - 1);
            break;
        default:
            if (c >= '0' && c <= '7') {
                // The current digit and up to two characters after it form the octal number:
                // "\101" gives 65. The index advances by at most two because the loop's own
                // increment passes the last one.
                out += static_cast<char>(parse_radix_number(text.substr(i, 3), 8));
                i += std::min<std::size_t>(2, text.size() - i - 1);
            } else {
                emit_message1(msgid::asmr_e_escapesequenceignored, std::string(1, c));
                out += c;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Operands

void TOperand::set_size_from_bytes(int32_t bytes, bool forced) {
    // Unless forced, a size already chosen wins, so the first caller to set one decides. A byte
    // count without a matching operand size, such as 3, leaves the size unchanged even when
    // forced.
    if (!forced && (size != OS_NO || bytes >= 17)) return;
    switch (bytes) {
    case 1: size = OS_8; break;
    case 2: size = OS_16; break;
    case 4: size = OS_32; break;
    case 8: size = OS_64; break;
    case 10: size = OS_F80; break;
    case 16: size = OS_128; break;
    default: break;
    }
}

// Folds a constant into whatever the operand already is: an empty operand becomes that constant,
// while constants, references and locals add it with 32-bit wrapping. The other kinds, symbols
// included, report an error and stay unchanged.
void TOperand::add_constant_offset(int32_t value) {
    switch (opr.typ) {
    case OPR_NONE:
        opr.typ = OPR_CONSTANT;
        opr.value = value;
        return;
    case OPR_CONSTANT: opr.value = wrap(static_cast<int64_t>(opr.value) + value); return;
    case OPR_REFERENCE:
        opr.reference.offset = wrap(static_cast<int64_t>(opr.reference.offset) + value);
        return;
    case OPR_LOCAL: opr.local_offset = wrap(static_cast<int64_t>(opr.local_offset) + value); return;
    case OPR_SYMBOL:
    case OPR_REGISTER:
    case OPR_REGLIST:
    case OPR_COND:
    case OPR_REGSET:
    case OPR_SHIFTEROP: break;
    }
    emit_message(msgid::asmr_e_invalidoperandtype);
}

// Recasts the operand as a memory reference, carrying over what fits: a constant becomes the
// offset, a register the base, and a symbol brings its offset along. An existing reference is left
// alone, and a kind that cannot convert reports an error and becomes an empty reference.
void TOperand::to_reference() {
    treference ref;
    reset_reference(ref);
    switch (opr.typ) {
    case OPR_CONSTANT: ref.offset = opr.value; break;
    case OPR_SYMBOL:
        ref.symbol = opr.symbol;
        ref.offset = opr.symbol_offset;
        break;
    case OPR_REGISTER: ref.base = opr.reg; break;
    case OPR_NONE: break;
    case OPR_REFERENCE: return;
    case OPR_LOCAL:
    case OPR_REGLIST:
    case OPR_COND:
    case OPR_REGSET:
    case OPR_SHIFTEROP: emit_message(msgid::asmr_e_invalidoperandtype); break;
    }
    // The record is cleared only now, because `ref` had to be filled from the old fields first.
    opr = TOprRec{};
    opr.typ = OPR_REFERENCE;
    opr.reference = ref;
}

namespace {

tprocdef* current_routine() {
    return current_procinfo ? current_procinfo->procdef : nullptr;
}

/// Bytes of the innermost element of a (nested) array; 7100 for a bit-packed element that
/// does not fill whole bytes.
int32_t innermost_element_size(tdef* def) {
    // The cast is unchecked, so callers must pass an array type.
    auto* array = static_cast<tarraydef*>(def);
    while (array->elementdef && array->elementdef->typ == arraydef)
        array = static_cast<tarraydef*>(array->elementdef);
    if (!array->elementdef) return 0;
    if (array->is_bitpacked()) {
        const int64_t bits = array->elementdef->packed_bit_size();
        if (bits % 8 != 0) emit_message(msgid::asmr_e_addressofpackedcomponent);
        // Rounds up to whole bytes: a 12-bit element is reported and counted as 2 bytes.
        return static_cast<int32_t>((bits + 7) / 8);
    }
    return array->elementdef->size();
}

/// Whether a local table holds a variable of its own.
bool symtable_holds_local_variable(TSymtable* table) {
    // Only `localvarsym` entries count, so a table holding nothing but parameters gives false.
    if (!table || !table->sym_list) return false;
    for (int32_t i = 0; i < table->sym_list->count(); ++i)
        if (static_cast<tsym*>(table->sym_list->get(i))->typ == localvarsym) return true;
    return false;
}

/// The symbol stored under the key `key` in the current routine's local or parameter table.
tsym* routine_symbol(const std::string& key) {
    // The local table is searched before the parameters, so a local entry hides a parameter stored
    // under the same key.
    tprocdef* pd = current_routine();
    if (!pd) return nullptr;
    if (pd->localst)
        if (auto* s = static_cast<tsym*>(pd->localst->find(key))) return s;
    if (pd->parast)
        if (auto* s = static_cast<tsym*>(pd->parast->find(key))) return s;
    return nullptr;
}

} // namespace

// Points the operand at the function result by resolving the name of the routine's result symbol
// like a variable's. Each refusal reports its own message and returns false.
bool TOperand::setup_result() {
    tprocdef* pd = current_routine();
    if (!pd || !pd->returndef || is_void_type(pd->returndef)) {
        emit_message(msgid::asmr_w_procedurescantreturn);
        return false;
    }
    // In this mode the result can be named only when it is returned through a parameter.
    if (current_settings.mode_switches.contains(m_tp7) &&
        !param_manager->returns_in_param(pd->returndef, pd->proccalloption)) {
        emit_message(msgid::asmr_e_cannotuseresultinthis);
        return false;
    }
    if (!pd->funcretsym) {
        emit_message(msgid::asmr_w_procedurescantreturn);
        return false;
    }
    return setup_variable(std::string(pd->funcretsym->name()), false);
}

// Needs a routine that belongs to a class and has "self" in its own tables; otherwise the error is
// reported and the operand stays untouched.
bool TOperand::setup_self() {
    tprocdef* pd = current_routine();
    if (pd && pd->_class && routine_symbol("self")) return setup_variable("self", false);
    emit_message(msgid::asmr_e_cannotuseselfoutside);
    return false;
}

bool TOperand::setup_parent_frame() {
    tprocdef* pd = current_routine();
    // Only a routine whose parameter table lies deeper than level 2 and which has a "parentfp"
    // symbol can reach its parent's frame.
    if (pd && pd->parast && pd->parast->level > 2 && routine_symbol("parentfp"))
        return setup_variable("parentfp", false);
    emit_message(msgid::asmr_e_cannotuseoldebpoutside);
    return false;
}

// Resolves a name and merges it into the operand, keeping offsets and registers read before it.
// False does not always come with a message: an unknown name, a type that is no record or object,
// and a non-ordinal constant return silently, so callers have to check the result.
bool TOperand::setup_variable(const std::string& name, bool get_offset) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (!search_qualified_symbol(name, sym, table) || !sym) return false;
    if (sym->typ == absolutevarsym) {
        auto* absolute = static_cast<tabsolutevarsym*>(sym);
        // A variable declared absolute is replaced by its target, but only when that target is a
        // single plain symbol. A longer path, whose `next` is set, is refused.
        if (absolute->abstyp == tovar && absolute->ref && absolute->ref->first &&
            absolute->ref->first->sym && absolute->ref->first->next == nullptr) {
            sym = absolute->ref->first->sym;
        } else {
            emit_message(msgid::asmr_e_unsupportedsymboltype);
            return false;
        }
    }
    switch (sym->typ) {
    case staticvarsym:
    case localvarsym:
    case paravarsym: {
        auto* var = static_cast<tabstractnormalvarsym*>(sym);
        // Which way the instruction accesses the variable is not known here, so it is marked as
        // both read and written. The reference count stops at its maximum instead of overflowing.
        var->varstate = vs_readwritten;
        if (var->refs < INT32_MAX) ++var->refs;
        var->varregable = vr_none;
        if (sym->typ == staticvarsym) {
            // Converting first keeps a constant already read as the offset: a 4 followed by a
            // static variable becomes that variable's symbol with offset 4.
            to_reference();
            opr.reference.symbol =
                current_asmdata->ref_asm_symbol(static_cast<tstaticvarsym*>(sym)->mangled_name());
        } else {
            TRegister index = 0;
            // A local operand has room for one register, so the reference's base or, without a
            // base, its index is carried over. If both are set, the error is reported and the base
            // is used.
            if (opr.typ == OPR_REFERENCE) {
                if (opr.reference.base != 0 && opr.reference.index != 0)
                    emit_message(msgid::asmr_e_multipleindexregister);
                index = opr.reference.base != 0 ? opr.reference.base : opr.reference.index;
            }
            // Register and offset must be collected before the record is reset below. A reference
            // with a base register and offset 8 becomes a local with that register as index and
            // offset 8.
            const int32_t offset = opr.typ == OPR_REFERENCE ? opr.reference.offset
                                   : opr.typ == OPR_CONSTANT ? opr.value
                                                             : 0;
            opr = TOprRec{};
            opr.typ = OPR_LOCAL;
            opr.local_symbol = sym;
            opr.local_offset = offset;
            opr.local_index = index;
            opr.local_get_offset = get_offset;
            tprocdef* pd = current_routine();
            // Catches a nested routine naming a variable that belongs to an enclosing one, judged
            // by the symbol's owner being neither of the routine's own tables. Only the message is
            // emitted; the operand is still set up.
            if (pd && current_procinfo->parent && !pd->procoptions.contains(po_inline) &&
                sym->owner != pd->localst && sym->owner != pd->parast && pd->localst &&
                pd->localst->level > 2 && symtable_holds_local_variable(sym->owner))
                emit_message1(msgid::asmr_e_youcannotreachfrom, name);
            // A parameter passed by address holds a 4-byte pointer. This has to run before the
            // size is taken from the type below, since the first size set wins: a byte passed this
            // way gets the 32-bit size, not the 8-bit one.
            if (sym->typ == paravarsym && pd &&
                param_manager->push_address_param(var->varspez, var->vardef, pd->proccalloption))
                set_size_from_bytes(4, false);
        }
        if (tdef* def = var->vardef) {
            switch (def->typ) {
            case pointerdef:
            case orddef:
            case enumdef:
            case floatdef: set_size_from_bytes(def->size(), false); break;
            // An array operand takes the size of one innermost element, not of the whole array.
            // Types not listed, such as records, leave the size open.
            case arraydef: set_size_from_bytes(innermost_element_size(def), false); break;
            default: break;
            }
        }
        has_var = true;
        return true;
    }
    case fieldvarsym:
        add_constant_offset(static_cast<tfieldvarsym*>(sym)->fieldoffset);
        has_var = true;
        return true;
    case typesym: {
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        if (def && (def->typ == recorddef || def->typ == objectdef)) {
            // Adding 0 turns an empty operand into the constant 0, so a type name can start a path
            // to which field offsets are added.
            add_constant_offset(0);
            return true;
        }
        return false;
    }
    case procsym: {
        auto* proc = static_cast<tprocsym*>(sym);
        // The message does not stop the setup: a constant read before is kept as the symbol's
        // offset, and other contents are dropped by the reset. With overloads, a message is
        // emitted and the first definition is used.
        if (opr.typ != OPR_NONE) emit_message(msgid::asmr_e_invalidoperandtype);
        if (proc->procdef_count() > 1) emit_message(msgid::asmr_w_callinganoverloadfunction);
        if (proc->procdef_count() == 0) return false;
        const int32_t offset = opr.typ == OPR_CONSTANT ? opr.value : 0;
        opr = TOprRec{};
        opr.typ = OPR_SYMBOL;
        opr.symbol = current_asmdata->ref_asm_symbol(proc->get_procdef(0)->mangled_name());
        opr.symbol_offset = offset;
        has_var = true;
        return true;
    }
    case constsym: {
        auto* c = static_cast<tconstsym*>(sym);
        if (c->consttyp != constord) return false;
        // Only ordinal constants get here, and just the low 32 bits of their value are added.
        add_constant_offset(static_cast<int32_t>(c->valueord));
        return true;
    }
    case abstractsym:
    case unitsym:
    case enumsym:
    case errorsym:
    case syssym:
    case labelsym:
    case absolutevarsym:
    case propertysym:
    case macrosym: break;
    }
    emit_message(msgid::asmr_e_unsupportedsymboltype);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Instructions

TInstruction::TInstruction(TCOperand operand_class) {
    // Each operand slot gets its own object from the given factory, so a processor reader can
    // supply its own operand class.
    for (auto& o : operands)
        o = operand_class();
}

taicpu* TInstruction::append_to_list(TAsmList& list) {
    // Empty operands are looked for before the item is allocated, so this early return has nothing
    // to free and leaves the list unchanged.
    for (int32_t i = 0; i < operand_count; ++i)
        if (operands[i]->opr.typ == OPR_NONE) {
            // An operand position the line left empty, such as after a trailing comma.
            emit_message(msgid::asmr_e_assemblersyntaxerrorin);
            return nullptr;
        }
    taicpu* item = taicpu::create_op_none(opcode);
    item->ops = operand_count;
    for (int32_t i = 0; i < operand_count; ++i) {
        const TOprRec& o = operands[i]->opr;
        switch (o.typ) {
        case OPR_CONSTANT: item->load_const(i, o.value); break;
        case OPR_SYMBOL: item->load_symbol(i, o.symbol, o.symbol_offset); break;
        case OPR_LOCAL:
            item->load_local(i, o.local_symbol, o.local_offset, o.local_index, o.local_scale,
                             o.local_get_offset, o.local_force_ref);
            break;
        case OPR_REFERENCE: item->load_ref(i, o.reference); break;
        case OPR_REGISTER: item->load_reg(i, o.reg); break;
        case OPR_REGSET: item->load_regset(i, o.register_set); break;
        case OPR_SHIFTEROP: item->load_shifterop(i, o.shifter); break;
        case OPR_NONE:
        case OPR_REGLIST:
        // These kinds cannot be loaded into an instruction; the item is not in the list yet, so it
        // is deleted here before the internal error.
        case OPR_COND: delete item; raise_internal_error(200501051);
        }
    }
    item->set_condition(condition);
    list.append(item);
    return item;
}

// ---------------------------------------------------------------------------------------------
// Local labels

TLocalLabelList* local_labels = nullptr;

// Finds or creates the record of a label. `index_` maps the name to a position in `labels_`, which
// stays in order of first mention.
TLocalLabel& TLocalLabelList::entry(const std::string& name) {
    const auto [it, added] = index_.emplace(name, labels_.size());
    if (added) labels_.emplace_back(name, TLocalLabel{});
    return labels_[it->second].second;
}

// Reports the labels that were mentioned but never defined, in order of first mention. It is
// meaningful only after the whole block has been read, because a jump may come before its label.
void TLocalLabelList::check_emitted() {
    for (const auto& [name, label] : labels_)
        if (!label.emitted) emit_message1(msgid::asmr_e_unknownlabelidentifier, name);
}

bool define_asm_local_label(const std::string& name, TAsmLabel*& label, bool emit) {
    label = nullptr;
    if (!local_labels) return false;
    TLocalLabel& entry = local_labels->entry(name);
    if (emit) {
        // A second definition is refused with `label` still null; repeated mentions without `emit`
        // are allowed.
        if (entry.emitted) {
            emit_message1(msgid::asmr_e_duplicatelocalsymbol, name);
            return false;
        }
        entry.emitted = true;
    }
    // Created once, at whichever comes first, jump or definition, so that forward and backward
    // jumps share one label object.
    if (!entry.label) {
        entry.label = current_asmdata->new_lasting_jump_label();
        entry.label->inc_refs();
    }
    label = entry.label;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Name searches

bool search_qualified_symbol(const std::string& name, tsym*& sym, TSymtable*& table) {
    // Both results are cleared first, so a failed search never leaves a symbol from an earlier
    // one.
    sym = nullptr;
    table = nullptr;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return lookup_symbol(name, sym, table) && sym;
    tsym* unit = nullptr;
    TSymtable* unit_table = nullptr;
    if (!lookup_symbol(name.substr(0, dot), unit, unit_table) || !unit || unit->typ != unitsym)
        return false;
    tmodule* module = static_cast<tunitsym*>(unit)->module;
    // The part before the first dot must name the unit being compiled; a name qualified with
    // another unit is not found. All that follows that dot is looked up as one name.
    if (!module || module != current_module) return false;
    return lookup_symbol_in_module(module, name.substr(dot + 1), sym, table) && sym;
}

// `size` is written only on success, and a type symbol without a definition gives 0.
bool search_type_symbol(const std::string& name, int32_t& size) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (!search_qualified_symbol(name, sym, table) || sym->typ != typesym) return false;
    tdef* def = static_cast<ttypesym*>(sym)->typedef_;
    size = def ? def->size() : 0;
    return true;
}

bool search_int_constant(const std::string& name, int32_t& value) {
    // The two Boolean names are tested before the symbol tables, so no declaration can redefine
    // them; they match only in upper case.
    if (name == "TRUE") {
        value = 1;
        return true;
    }
    if (name == "FALSE") {
        value = 0;
        return true;
    }
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (!search_qualified_symbol(name, sym, table)) return false;
    if (sym->typ == constsym && static_cast<tconstsym*>(sym)->consttyp == constord) {
        value = static_cast<int32_t>(static_cast<tconstsym*>(sym)->valueord);
        return true;
    }
    if (sym->typ == enumsym) {
        // An enumeration element counts as its ordinal value.
        value = static_cast<tenumsym*>(sym)->value;
        return true;
    }
    return false;
}

namespace {

/// The member table of a record or object type; nil for other types.
TSymtable* member_table_of(tdef* def) {
    if (def && (def->typ == recorddef || def->typ == objectdef))
        return static_cast<tabstractrecorddef*>(def)->member_table;
    return nullptr;
}

} // namespace

// Follows a dotted path from a variable, a type or SELF, adding up field offsets while `size`
// keeps that of the last field. With field a at offset 4 and field b at offset 2 inside it,
// "r.a.b" gives offset 6 and the size of b.
bool search_record_field(const std::string& name, int32_t& offset, int32_t& size) {
    offset = 0;
    size = 0;
    std::string rest = name;
    auto next_part = [&rest] {
        const std::size_t dot = rest.find('.');
        std::string part = rest.substr(0, dot);
        // Without a dot, `rest` becomes empty, which is what ends the walk below.
        rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        return part;
    };
    const std::string first = next_part();
    TSymtable* st = nullptr;
    tdef* owner = nullptr;
    if (first == "SELF") {
        tprocdef* pd = current_routine();
        if (pd && pd->_class) {
            owner = pd->_class;
            st = member_table_of(owner);
        }
    } else {
        tsym* sym = nullptr;
        TSymtable* table = nullptr;
        if (!search_qualified_symbol(first, sym, table)) return true;
        if (sym->typ == staticvarsym || sym->typ == localvarsym || sym->typ == paravarsym ||
            sym->typ == fieldvarsym)
            owner = static_cast<tabstractvarsym*>(sym)->vardef;
        else if (sym->typ == typesym)
            owner = static_cast<ttypesym*>(sym)->typedef_;
        st = member_table_of(owner);
    }
    while (st && !rest.empty()) {
        const std::string part = next_part();
        tsym* field = nullptr;
        // Objects are searched through their class lookup, while records need only their own
        // member table.
        if (owner && owner->typ == objectdef)
            field = lookup_symbol_in_class(static_cast<tobjectdef*>(owner), part);
        else
            field = static_cast<tsym*>(st->find(part));
        if (!field) return false;
        // Cleared before the field is examined, so the walk continues only if the field's type has
        // members of its own.
        st = nullptr;
        if (field->typ == fieldvarsym) {
            auto* f = static_cast<tfieldvarsym*>(field);
            offset = wrap(static_cast<int64_t>(offset) + f->fieldoffset);
            size = f->vardef ? f->vardef->size() : 0;
            // An array field reports the size of one innermost element, as a variable of array
            // type does.
            if (f->vardef && f->vardef->typ == arraydef) size = innermost_element_size(f->vardef);
            owner = f->vardef;
            st = member_table_of(owner);
        }
    }
    // Names left over after a field without members may still name a type, which then replaces the
    // size and leaves the offset as it is.
    if (!st && !rest.empty()) {
        int32_t type_size = 0;
        if (search_type_symbol(rest, type_size)) {
            size = type_size;
            rest.clear();
        }
    }
    return rest.empty();
}

// Finds a label declared in Pascal code. A definition marks the symbol as defined, any other
// mention as used, and both share the label object kept on the symbol.
bool search_pascal_label(const std::string& name, TAsmLabel*& label, bool emit) {
    label = nullptr;
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (!lookup_symbol(name, sym, table) || !sym || sym->typ != labelsym) return false;
    auto* l = static_cast<tlabelsym*>(sym);
    if (!l->asmlabel) l->asmlabel = current_asmdata->new_lasting_jump_label();
    if (emit) l->defined = true;
    else l->used = true;
    label = l->asmlabel;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Emitters

void emit_string_characters(TAsmList& list, const std::string& text) {
    list.append(new tai_string(text));
}

void emit_string_bytes(TAsmList& list, const std::string& text) {
    list.append(new tai_string(text));
}

void emit_int_constant(TAsmList& list, int32_t value, int32_t size) {
    switch (size) {
    case 1: list.append(tai_const::create_8bit(static_cast<uint8_t>(value))); break;
    case 2: list.append(tai_const::create_16bit(static_cast<uint16_t>(value))); break;
    case 4: list.append(tai_const::create_32bit(value)); break;
    case 8: list.append(tai_const::create_64bit(value)); break;
    default: raise_internal_error(200405011);
    }
    // Both signed and unsigned readings are accepted, so a byte may range from -128 to 255. The
    // item is already in the list when the message comes, holding the truncated value: 300 is
    // stored as 44.
    if ((size == 1 && (value < -128 || value > 255)) ||
        (size == 2 && (value < -32768 || value > 65535)))
        emit_message(msgid::asmr_e_constantvalueoutof);
}

void emit_symbol_constant(TAsmList& list, const std::string& name, int32_t offset) {
    list.append(tai_const::create_sym_by_name(name, offset));
}

// `kind` selects the format: 0 is single, 1 double, 2 extended and 3 a 64-bit integer. Any other
// value appends nothing.
void emit_real_constant(TAsmList& list, int32_t kind, double value) {
    switch (kind) {
    case 0: list.append(new tai_real_32bit(static_cast<float>(value))); break;
    case 1: {
        const tfputype fpu = current_settings.fpu_type;
        const bool fpa = fpu == fpu_fpa || fpu == fpu_fpa10 || fpu == fpu_fpa11;
        // The FPA units take doubles in the swapped layout, unless floating-point emulation is
        // switched on.
        if (fpa && !current_settings.module_switches.contains(cs_fp_emulation))
            list.append(tai_real_64bit::create_swapped(value));
        else
            list.append(new tai_real_64bit(value));
        break;
    }
    case 2: {
        // The ten bytes of the extended value: the GNU assembler for ARM has no directive
        // that writes this layout, so it goes out as plain bytes.
        const std::array<uint8_t, 10> bytes = double_to_extended(value);
        list.append(new tai_string(std::string(bytes.begin(), bytes.end())));
        break;
    }
    case 3: {
        const double rounded = std::nearbyint(value);
        int64_t comp = 0;
        // Converting a value outside the 64-bit range is undefined in C++, so it is tested first;
        // the upper bound is exclusive because 2 to the power 63 itself does not fit. Infinities,
        // NaN and values out of range become the lowest integer.
        if (std::isfinite(rounded) && rounded >= -9223372036854775808.0 &&
            rounded < 9223372036854775808.0)
            comp = static_cast<int64_t>(rounded);
        else
            comp = std::numeric_limits<int64_t>::min();
        list.append(new tai_comp_64bit(comp));
        break;
    }
    default: break;
    }
}

void emit_label(TAsmList& list, TAsmLabel* label) {
    list.append(new tai_label(label));
}

void emit_align(TAsmList& list, int32_t n) {
    // The alignment is passed on as one byte, so `n` has to lie between 0 and 255.
    list.append(new tai_align(static_cast<uint8_t>(n)));
}

void emit_global_directive(TAsmList& list, const std::string& name) {
    list.append(tai_symbol::create_global_by_name(name, AT_LABEL, 0));
}

} // namespace kqc
