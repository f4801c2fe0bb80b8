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
};

} // namespace kqc
