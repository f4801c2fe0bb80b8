// The GNU-syntax inline assembler reader: the tokenizer over the scanner's characters, labels,
// data, section and alignment directives, the constant-expression builder, and the block loop.
// Recognising opcodes and reading instruction lines is the processor reader's part.
#pragma once

#include <string>
#include <string_view>

#include "arm/rasm.h"
#include "arm/rautils.h"
#include "asmout/aasmbase.h"

namespace kqc {

// Each token once: its enumerator (after "AS_") and the text messages show for it. The
// directives run from DB to END, in the order they are matched.
// clang-format off
#define KQC_ASM_TOKENS(X)                                                                          \
    X(NONE, "") X(LABEL, "Label") X(LLABEL, "LLabel") X(STRING, "string") X(INTNUM, "integer")     \
    X(REALNUM, "float") X(COMMA, ",") X(LPAREN, "(") X(RPAREN, ")") X(COLON, ":") X(DOT, ".")     \
    X(PLUS, "+") X(MINUS, "-") X(STAR, "*") X(SEPARATOR, ";") X(ID, "identifier")                \
    X(REGISTER, "register") X(OPCODE, "opcode") X(SLASH, "/") X(DOLLAR, "$") X(HASH, "#")        \
    X(LSBRACKET, "{") X(RSBRACKET, "}") X(LBRACKET, "[") X(RBRACKET, "]")                        \
    X(DB, ".byte") X(DW, ".word") X(DD, ".long") X(DQ, ".quad") X(GLOBAL, ".globl")              \
    X(ALIGN, ".align") X(BALIGN, ".balign") X(P2ALIGN, ".p2align") X(ASCII, ".ascii")            \
    X(ASCIIZ, ".asciz") X(LCOMM, ".lcomm") X(COMM, ".comm") X(SINGLE, ".single")                 \
    X(DOUBLE, ".double") X(EXTENDED, ".tfloat") X(DATA, ".data") X(TEXT, ".text") X(END, "END")  \
    X(TYPE, "TYPE") X(SIZEOF, "SIZEOF") X(MOD, "%") X(SHL, "<<") X(SHR, ">>") X(NOT, "!")        \
    X(AND, "&") X(OR, "|") X(XOR, "^") X(NOR, "~") X(AT, "@") X(LO, "lo") X(HI, "hi")
// clang-format on

enum tasmtoken : uint8_t {
#define KQC_X(name, text) AS_##name,
    KQC_ASM_TOKENS(KQC_X)
#undef KQC_X
};
constexpr unsigned tasmtoken_count = 56;
static_assert(AS_HI + 1 == tasmtoken_count);

/// The text of each token in messages.
inline constexpr std::array<std::string_view, tasmtoken_count> asm_token_texts = {
#define KQC_X(name, text) text,
    KQC_ASM_TOKENS(KQC_X)
#undef KQC_X
};

/// The GNU-syntax reader; a processor reader completes it.
class tattreader : public tasmreader {
  public:
    /// Reads the block through its `end`: its items, owned by the caller.
    TAsmList* parse_block() override;

    /// Reads one instruction line, the current token being its opcode.
    virtual void parse_instruction() = 0;
    /// Whether the upper-case word is an opcode; sets the opcode fields and the token.
    virtual bool is_opcode(const std::string& word) = 0;
    /// Whether the upper-case name is a register; sets `current_register` and the token.
    virtual bool is_register(const std::string& name);
    virtual void handle_percent();

    void build_opcode_table();
    void read_token();
    /// Fatal 2003 unless the token is `expected`; then reads the next token.
    bool expect_token(tasmtoken expected);
    /// Consumes tokens up to a separator or the end (or a comma when asked).
    void skip_line(bool stop_at_comma);
    static bool is_local_label(const std::string& name);
    bool is_directive(const std::string& name);

    /// A constant expression with at most one relocatable symbol.
    void parse_symbol_expression(bool allow_ref, bool bracket_stop, bool need_dollar,
                                 int32_t& value, std::string& symbol, TAsmsymtype& symtype);
    /// As `parse_symbol_expression`; 7013 for a symbol.
    int32_t parse_const_expression(bool allow_ref, bool bracket_stop);
    /// "#" operand: a constant or a "$"-marked symbol with offset.
    void parse_const_or_symbol(TOperand& operand);
    /// Appends ".FIELD" parts to `name`; the field path's offset and size (7004 when none).
    void parse_record_offset(std::string name, int32_t& offset, int32_t& size);
    void parse_const_list(int32_t size);
    void parse_real_list(int32_t kind);
    void parse_string_list(bool zero_byte);

    tasmtoken token = AS_NONE;
    tasmtoken previous_token = AS_NONE;

  protected:
    /// The next character from the scanner into `current_char`.
    void next_char();
    /// The section item of `sectype` named after the current routine; it becomes current.
    void switch_section(TAsmSectiontype sectype);
    /// Fatal 2003 unless a separator or the end follows.
    void expect_line_end();

    TAsmSectiontype current_section = sec_code;

  private:
    struct tsymbol_expression;
    struct tsymbol_term;

    /// The first word of a line: a label, a directive, an opcode or `end` (7053 otherwise).
    void read_line_start_word();
    /// A line's first word that starts with `.`: true for a local label or a directive;
    /// otherwise 7076, and the word goes on as a label or opcode.
    bool read_line_start_directive();
    /// A separator, an operator or punctuation token, a dotted name or a string; false when `c`
    /// starts none of them.
    bool read_punctuation(char c);
    /// A name with dots: a directive or an identifier.
    void read_dotted_name();
    /// A string in `quote`s, escapes resolved (2001 at a line end).
    void read_string(char quote);
    /// A decimal, `0b`, `0x` or octal integer, or a `0d` real.
    void read_number(char first);
    /// The real after `0d`: sign, digits, `.`, digits and an exponent (7067 without the `.`).
    void read_real_number();
    /// A keyword, a register or an identifier, qualified when it names the current unit.
    void read_identifier();

    /// Whether the current token ends the expression rather than continuing it.
    bool at_expression_end(const tsymbol_expression& expression, bool allow_ref,
                           bool bracket_stop) const;
    /// One operator, number, string, size or identifier of the expression (7012 otherwise).
    void read_expression_part(tsymbol_expression& expression, bool need_dollar);
    /// A string of one to four characters as their big-endian value (7022 otherwise).
    void read_character_constant(tsymbol_expression& expression);
    /// `type`/`sizeof` of a variable, type or field path.
    void read_size_term(tsymbol_expression& expression);
    /// A constant, a symbol or a field path.
    void read_identifier_term(tsymbol_expression& expression, bool need_dollar);
    /// The label or symbol that `name` stands for; 5004, 7007 or 7069 when it cannot be one.
    tsymbol_term find_symbol_term(const std::string& name, tsymbol_expression& expression);
    /// The expression's one relocatable symbol (7009, 7010 or 7011 where it may not stand).
    void place_symbol_term(tsymbol_expression& expression, const tsymbol_term& term,
                           bool need_dollar);
};

} // namespace kqc
