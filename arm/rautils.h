// The processor-independent layer under the inline assembler readers: the integer expression
// evaluator, the parsed operand and instruction that become a `taicpu`, the block's local
// labels, the searches that resolve Pascal names for operands, and the data emitters.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arm/aasmcpu.h"
#include "codegen/cgbase.h"

namespace kqc {

class TAsmList;
class TAsmLabel;
class TAsmSymbol;
class TSymtable;
class tsym;

// ---------------------------------------------------------------------------------------------
// Expressions

/// Evaluates an expression text of digits and the operators % & ( ) * + - / < > ^ | ~.
class TExprParse {
  public:
    virtual ~TExprParse() = default;

    /// The value of `text` (0 for an empty text); errors are reported and leave a value.
    int32_t evaluate(const std::string& text);
    /// 2 for % * / < >, 1 for + -, 0 for & ( ^ | ~; error 7026 and 0 for anything else.
    int32_t priority(char op);
    /// Applies an operator to the numbers on the stack, or pushes a number text.
    void apply_operator(const std::string& token, bool unary);

  private:
    void push_number(int32_t value);
    int32_t pop_number();
    void push_operator(char op, bool unary);
    bool pop_operator(char& op, bool& unary);
    /// Pops and applies the top operator.
    void reduce();

    std::array<int32_t, 10> numbers{};
    int32_t number_count = 0;
    struct toperatorentry {
        char op = 0;
        bool unary = false;
    };
    std::array<toperatorentry, 25> operators{};
    int32_t operator_count = 0;
};

/// The value of `text` through a fresh `TExprParse`.
int32_t evaluate_expression_string(const std::string& text);
/// `text` with its backslash escapes decoded (at most 255 characters).
std::string unescape_asm_string(const std::string& text);
/// `text` read in `radix` (2, 8, 10, 16) as a signed, else unsigned 32-bit number; message
/// 7035..7038 and 0 when neither fits. Internal error 200501202 for another radix.
int32_t parse_radix_number(const std::string& text, int32_t radix);

// ---------------------------------------------------------------------------------------------
// Operands and instructions

enum TOprType : uint8_t {
    OPR_NONE,
    OPR_CONSTANT,
    OPR_SYMBOL,
    OPR_LOCAL,
    OPR_REFERENCE,
    OPR_REGISTER,
    OPR_REGLIST,
    OPR_COND,
    OPR_REGSET,
    OPR_SHIFTEROP,
};
constexpr unsigned toprtype_count = 10;
static_assert(OPR_SHIFTEROP + 1 == toprtype_count);

/// The value of one parsed operand; which fields mean something depends on `typ`.
struct TOprRec {
    TOprType typ = OPR_NONE;
    int32_t value = 0; ///< OPR_CONSTANT
    TAsmSymbol* symbol = nullptr; ///< OPR_SYMBOL
    int32_t symbol_offset = 0;
    tsym* local_symbol = nullptr; ///< OPR_LOCAL
    int32_t local_offset = 0;
    TRegister local_index = 0;
    uint8_t local_scale = 0;
    bool local_get_offset = false;
    bool local_force_ref = false;
    treference reference{}; ///< OPR_REFERENCE
    TRegister reg = 0;      ///< OPR_REGISTER
    tcpuregisterset register_set{}; ///< OPR_REGSET
    tshifterop shifter{};           ///< OPR_SHIFTEROP
};

/// One operand while its line is read.
class TOperand {
  public:
    TOperand() = default;
    virtual ~TOperand() = default;

    /// Sets `size` from a byte count (1, 2, 4, 8, 10, 16); unless forced only while no size is
    /// set and the count is below 17.
    virtual void set_size_from_bytes(int32_t bytes, bool forced);
    /// A hook for processors whose operand sizes follow the instruction; nothing here.
    virtual void set_correct_size(TAsmOp) {}
    /// The function result as an operand; false with 7043 or 7084 where it cannot be used.
    virtual bool setup_result();
    /// `self` inside a method, else 7041.
    bool setup_self();
    /// The parent frame inside a nested routine, else 7042.
    bool setup_parent_frame();
    /// The Pascal name `name` (upper case) as an operand; false when it names nothing usable.
    bool setup_variable(const std::string& name, bool get_offset);
    /// Adds `value` to a constant, reference or local offset; 7021 for other kinds.
    void add_constant_offset(int32_t value);
    /// Turns the operand into a memory reference (7021 for kinds that have none).
    void to_reference();

    int32_t type_size = 0;
    bool has_type = false;
    bool has_var = false;
    TCgSize size = OS_NO;
    TOprRec opr;
};

/// An operand factory: the operand class a reader's instructions are made of.
using TCOperand = std::unique_ptr<TOperand> (*)();

/// One instruction line while it is read.
class TInstruction {
  public:
    explicit TInstruction(TCOperand operand_class);
    virtual ~TInstruction() = default;

    /// Appends a `taicpu` holding the operands to `list`; the item. An operand position the
    /// line left empty is reported (7049) and nothing is appended (nil).
    virtual taicpu* append_to_list(TAsmList& list);

    TAsmOp opcode = A_NONE;
    TAsmCond condition = C_None;
    uint8_t operand_count = 0;
    std::array<std::unique_ptr<TOperand>, 4> operands; ///< operands 1..4 at 0..3
};

// ---------------------------------------------------------------------------------------------
// Local labels

/// A local label of the block (".L" name).
struct TLocalLabel {
    bool emitted = false;
    TAsmLabel* label = nullptr; ///< owned by the module's assembler data; nil until asked
};

/// The local labels of one block, in the order they were first named.
class TLocalLabelList {
  public:
    /// The entry of `name`, made when missing.
    TLocalLabel& entry(const std::string& name);
    /// Error 7062 for each label that was used but never defined, in that order.
    void check_emitted();

  private:
    std::vector<std::pair<std::string, TLocalLabel>> labels_;
    std::unordered_map<std::string, std::size_t> index_;
};

/// The local labels of the block being read; nil outside a block.
extern TLocalLabelList* local_labels;

/// The label `name`, made on first request; with `emit` it becomes defined (7060 and false
/// when it already was).
bool define_asm_local_label(const std::string& name, TAsmLabel*& label, bool emit);

// ---------------------------------------------------------------------------------------------
// Name searches (names arrive upper-cased)

/// The symbol `name`, or for "UNIT.NAME" the name in the unit being compiled.
bool search_qualified_symbol(const std::string& name, tsym*& sym, TSymtable*& table);
/// A type symbol: its size in bytes.
bool search_type_symbol(const std::string& name, int32_t& size);
/// TRUE, FALSE, an ordinal constant or an enumeration element: its value.
bool search_int_constant(const std::string& name, int32_t& value);
/// The offset and size of a dotted field path ("REC.FIELD.SUB", "SELF.FIELD", "TYPE.FIELD").
bool search_record_field(const std::string& name, int32_t& offset, int32_t& size);
/// A Pascal label: its assembler label; marked defined (`emit`) or used.
bool search_pascal_label(const std::string& name, TAsmLabel*& label, bool emit);

// ---------------------------------------------------------------------------------------------
// Emitters

/// The characters of `text` as one string item (no length byte).
void emit_string_characters(TAsmList& list, const std::string& text);
/// `text` as one string item.
void emit_string_bytes(TAsmList& list, const std::string& text);
/// A constant item of `size` (1, 2, 4, 8) bytes; 7034 when the value does not fit 1 or 2
/// bytes. Internal error 200405011 for another size.
void emit_int_constant(TAsmList& list, int32_t value, int32_t size);
/// A 32-bit constant holding the address of `name` + `offset`.
void emit_symbol_constant(TAsmList& list, const std::string& name, int32_t offset);
/// Kind 0 single, 1 double (FPA word order unless emulated), 2 extended (10 bytes), 3 comp;
/// other kinds append nothing.
void emit_real_constant(TAsmList& list, int32_t kind, double value);
void emit_label(TAsmList& list, TAsmLabel* label);
/// An alignment item of `n` bytes taken as a byte.
void emit_align(TAsmList& list, int32_t n);
/// A global symbol item for `name`.
void emit_global_directive(TAsmList& list, const std::string& name);

} // namespace kqc
