// The ARM flavour of the GNU assembler writer, its registration as the assembler `as_gas`, and
// the instruction writer that turns one ARM instruction into one line of GNU assembler text.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "arm/aasmcpu.h"
#include "asmout/aggas.h"

namespace kqc {

/// The GNU assembler writer for ARM code: the generic writer with a `TArmInstrWriter`.
class TARMGNUAssembler : public TGNUAssembler {
  public:
    explicit TARMGNUAssembler(bool smart);
};

/// A name of at most 15 characters in a slot of 16: putting it is one fixed-size copy.
struct tfixedname {
    std::array<char, 16> text{};
    uint8_t size = 0;
};

/// The text of one instruction line while it is built: its writers make room once per operand
/// and put the pieces through a cursor; the storage stays allocated from line to line.
class TArmLineBuffer {
  public:
    TArmLineBuffer() : data_(std::make_unique<char[]>(capacity_)) {}
    void clear() { size_ = 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    /// Where the text ends: the cursor of the writers that put text into room made first.
    char* end() { return data_.get() + size_; }
    /// The cursor `p` (inside this buffer) with room for `n` more characters after it; the text
    /// up to `p` is kept.
    char* room(char* p, size_t n) {
        size_ = static_cast<size_t>(p - data_.get());
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    /// The text ends at `p`.
    void set_end(char* p) { size_ = static_cast<size_t>(p - data_.get()); }
    /// Puts `name` at `p` with room for 16 more characters after it; returns the cursor.
    char* put_name(char* p, std::string_view name);

    /// Holds the names of labels made on request while they are put.
    std::string name_scratch;

  private:
    /// Room for `more` further characters at least.
    void grow(size_t more);

    size_t capacity_ = 1024;
    size_t size_ = 0;
    std::unique_ptr<char[]> data_;
};

/// Prints ARM instructions, one line each, through the owning writer.
class TArmInstrWriter : public TCPUInstrWriter {
  public:
    using TCPUInstrWriter::TCPUInstrWriter;
    /// Writes the line of a `taicpu`; another instruction class has no ARM text (run-time
    /// error 211, as the base writer).
    void write_instruction(tai_cpu_abstract& instr) override;

  private:
    /// Holds the names of labels made on request while they are put.
    std::string name_scratch_;
};

/// The text of one operand: register name, "#n", a reference, a symbol with its signed offset,
/// "{r4,r5}" or a shift. Internal errors 2002070604 (a kind without text), 200308282 (a shift
/// with both register and amount), 200309011 (a symbol reference based on a register other
/// than pc).
std::string arm_gas_operand_text(const toper& o);
/// The text of a memory reference: the symbol with its offset, or "[base, ...]" with index,
/// shift or offset and the write-back mode.
std::string arm_gas_reference_text(const treference& ref);
/// The whole line without its line end: a tab, mnemonic, condition and postfix, then the
/// operands after a tab, separated by ",". Internal error 200311292 for a first operand of
/// ldm/stm that is neither register nor reference, or a count of lfm/sfm that is no constant.
std::string arm_gas_instruction_text(const taicpu& instr);

/// Unit start-up: registers the ARM GNU assembler ("AS", program "as", the FPU option,
/// the old ABI, "-o $OBJ $ASM").
void agarmgas_init();

} // namespace kqc
