// The ARM flavour of the GNU assembler writer, its registration as the assembler `as_gas`, and
// the instruction writer that turns one ARM instruction into one line of GNU assembler text.
#pragma once

#include <array>
#include <charconv>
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

/// A name of at most 15 characters in a slot of 16: appending it is one fixed-size copy.
struct tfixedname {
    std::array<char, 16> text{};
    uint8_t size = 0;
};

/// The text of one instruction line while it is built: appending is a bounds check and a copy,
/// and the storage stays allocated from line to line.
class TArmLineBuffer {
  public:
    TArmLineBuffer() : data_(std::make_unique<char[]>(capacity_)) {}
    void clear() { size_ = 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    void append(std::string_view s) {
        if (s.size() > capacity_ - size_) grow(s.size());
        std::memcpy(data_.get() + size_, s.data(), s.size());
        size_ += s.size();
    }
    void append(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    /// Copies the whole slot and keeps the name's length of it.
    void append(const tfixedname& name) {
        if (capacity_ - size_ < name.text.size()) grow(name.text.size());
        std::memcpy(data_.get() + size_, name.text.data(), name.text.size());
        size_ += name.size;
    }
    void append_decimal(int32_t value) {
        constexpr size_t longest = 11; // "-2147483648"
        if (capacity_ - size_ < longest) grow(longest);
        char* at = data_.get() + size_;
        if (static_cast<uint32_t>(value) < 10) {
            *at = static_cast<char>('0' + value);
            ++size_;
            return;
        }
        size_ = static_cast<size_t>(std::to_chars(at, at + longest, value).ptr - data_.get());
    }

    /// Holds the names of labels made on request while they are appended.
    std::string name_scratch;

  private:
    /// Room for `more` further characters at least.
    void grow(size_t more);

    size_t capacity_ = 128;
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
    TArmLineBuffer line;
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
