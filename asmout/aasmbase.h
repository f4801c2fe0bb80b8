// Assembler symbols and numbered labels, the names every generated item defines or refers to,
// plus the two smart-linking tests and the LEB128 helpers shared by the writers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "infra/cclasses.h"
#include "infra/pool.h"

namespace kqc {

class TObjSymbol; // the internal assembler's object symbol

/// How a symbol is bound; stored as one byte.
enum TAsmsymbind : uint8_t {
    AB_NONE,     ///< not yet bound
    AB_EXTERNAL, ///< only referred to here
    AB_COMMON,
    AB_LOCAL,  ///< defined here, not exported
    AB_GLOBAL, ///< defined here and exported
};

/// What a symbol stands for; stored as one byte.
enum TAsmsymtype : uint8_t {
    AT_NONE, ///< unknown: only referred to
    AT_FUNCTION,
    AT_DATA,
    AT_SECTION,
    AT_LABEL, ///< local numbered label
};

/// The kinds of numbered labels; each has its own counter and name letter.
enum TAsmLabelType : uint8_t {
    alt_jump,
    alt_addr,
    alt_data,
    alt_dbgline,
    alt_dbgfile,
    alt_dbgtype,
    alt_dbgframe,
};

constexpr int32_t asm_label_type_count = 7;

/// The letter each label type puts into its names, indexed by `TAsmLabelType`.
constexpr std::string_view asm_label_type_letters = "jadlftc";
static_assert(asm_label_type_letters.size() == asm_label_type_count);
static_assert(alt_dbgframe + 1 == asm_label_type_count);

/// A named symbol of generated code or data, owned by the dictionary it is registered in.
class TAsmSymbol : public TFPHashObject {
  public:
    /// Registers the symbol under `name` in `dictionary`; no references, no alternative, no
    /// cached object symbol.
    TAsmSymbol(TFPHashObjectList* dictionary, std::string_view name, TAsmsymbind bind,
               TAsmsymtype typ);

    // A label or two for every jump: made by the million.
    KQC_POOLED_CLASS

    /// The name as `name` gives it, without a copy: a view of the dictionary's entry, or of
    /// the storage of `scratch` for a name made on request (scratch's own length is then not
    /// the name's). Counts a use as `name` does.
    virtual std::string_view name_view(std::string& scratch) const;

    bool is_used() const { return refs_ > 0; }
    void inc_refs() { ++refs_; }
    /// Internal error 200211121 when the count would drop below zero.
    void dec_refs();
    int32_t get_refs() const { return refs_; }

    /// A new symbol of this class registered in `dictionary` as this name + "_" + nr, with the
    /// same binding and type and no references. The name is read through the virtual getter,
    /// so copying a label counts as one use of it.
    virtual TAsmSymbol* alt_copy(TFPHashObjectList* dictionary, int32_t nr);

    TAsmsymbind bind;
    TAsmsymtype typ;
    TAsmSymbol* altsymbol = nullptr;        ///< copy for duplicated code; not owned
    TObjSymbol* cached_objsymbol = nullptr; ///< set and read by the internal assembler only

  protected:
    // A label's name getter counts uses even when called on a const label.
    mutable int32_t refs_ = 0;
};

/// A numbered label: its name is made from the label prefix or the module name, the type
/// letter and the number.
class TAsmLabel : public TAsmSymbol {
  public:
    /// Local label named label prefix + type letter + nr; `AB_LOCAL`, `AT_LABEL`, unused.
    /// Without a dictionary the name is made from the number whenever it is asked for.
    static TAsmLabel* create_local(TFPHashObjectList* dictionary, int32_t nr,
                                   TAsmLabelType labeltype);
    /// Module-global data label named "_$" + modulename + "$_L" + type letter + nr;
    /// `AB_GLOBAL`, `AT_DATA`, counted as used from the start.
    static TAsmLabel* create_global(TFPHashObjectList* dictionary, std::string_view modulename,
                                    int32_t nr, TAsmLabelType labeltype);

    /// The registered name; every call counts one use of the label.
    std::string name() const override;
    std::string_view name_view(std::string& scratch) const override;
    /// As the symbol's copy, keeping number and type, not set. A global label's copy starts
    /// with one use; internal error 2006053101 unless the label is local or global.
    TAsmSymbol* alt_copy(TFPHashObjectList* dictionary, int32_t nr) override;

    int32_t labelnr;
    TAsmLabelType labeltype;
    bool is_set = false; ///< a definition item has been made for it

  private:
    TAsmLabel(TFPHashObjectList* dictionary, std::string_view name, TAsmsymbind bind,
              TAsmsymtype typ, int32_t nr, TAsmLabelType labeltype);
};

/// The target puts every routine into its own section (target and assembler both allow it).
bool use_sections_per_function();
/// Smart-linkable output is made: `cs_create_smart` is on or sections per function are used.
bool create_smartlink_output();

/// Bytes of the LEB128 form (1 to 10).
int32_t uleb128_size(uint64_t value);
int32_t sleb128_size(int64_t value);

/// Room for the longest LEB128 form.
using leb128_buffer = std::array<uint8_t, 10>;

/// Writes the LEB128 bytes of value into buffer; the result is their count.
int32_t encode_uleb128(leb128_buffer& buffer, uint64_t value);
int32_t encode_sleb128(leb128_buffer& buffer, int64_t value);

} // namespace kqc
