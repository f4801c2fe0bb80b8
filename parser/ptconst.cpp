// Typed constants and initialised variables: the data symbol in its section, then one value of
// the declared type read from the source and written as data items, one writer per type kind;
// strings and wide strings that live out of line get their own labels in the constants lists.
#include "parser/ptconst.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "infra/widestring.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nset.h"
#include "parser/pbase.h"
#include "parser/pdecvar.h"
#include "parser/pexpr.h"
#include "parser/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/mangling.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

using node_ptr = std::unique_ptr<tnode>;

/// The held tree converted to `def`.
void convert(node_ptr& held, tdef* def) {
    // The conversion may replace the root node, so a raw pointer taken from `held` before the call
    // must be fetched again afterwards. The callers below do this before looking at the node type.
    change_held_tree(held, [def](tnode*& n) { insert_type_conversion(n, def); });
}

/// Reads one value expression.
node_ptr read_value() {
    return node_ptr(parse_value_expression(true));
}

// Takes ownership of `item` in either case: the list keeps it, or it is deleted when there is no
// list. A null list thus lets the writers read and check the source without producing data.
void emit(TAsmList* list, tai* item) {
    if (list)
        list->append(item);
    else
        delete item;
}

void write_nil(TAsmList* list) {
    // Pointers are written as 32-bit words throughout, so nil is four zero bytes.
    emit(list, tai_const::create_32bit(0));
}

void write_zero_bytes(TAsmList* list, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        emit(list, tai_const::create_8bit(0));
}

/// An integer item of `size` bytes.
void write_sized(TAsmList* list, int32_t size, int64_t value) {
    // The casts keep the low bits of the value: -1 with size 1 becomes the byte 255. Any size
    // other than 1, 2 or 8 is written as 32 bits.
    switch (size) {
        case 1:
            emit(list, tai_const::create_8bit(static_cast<uint8_t>(value)));
            return;
        case 2:
            emit(list, tai_const::create_16bit(static_cast<uint16_t>(value)));
            return;
        case 8:
            emit(list, tai_const::create_64bit(value));
            return;
        default:
            emit(list, tai_const::create_32bit(static_cast<int32_t>(value)));
            return;
    }
}

/// Round to the nearest integer, ties to even, within the 64-bit range.
int64_t round_to_int64(double v) {
    const double r = std::nearbyint(v);
    // Written as negated comparisons so that a NaN, for which every comparison is false, ends here
    // and gives INT64_MIN. The upper bound is 2 to the power 63, the first double that no longer
    // fits, so the cast below is always in range.
    if (!(r > -9223372036854775808.0)) return INT64_MIN;
    if (!(r < 9223372036854775808.0)) return INT64_MAX;
    return static_cast<int64_t>(r);
}

TAsmList* constants_list(TAsmListType which) {
    // Null without assembler data. emit accepts that and drops the item, so the callers need no
    // test of their own.
    return current_asmdata ? current_asmdata->asm_lists[which].get() : nullptr;
}

/// The characters of a string constant (up to its length).
std::string string_value(tnode* n) {
    auto* s = static_cast<tstringconstnode*>(n);
    // The stored length decides, not the size of the buffer; a negative length counts as zero and
    // gives an empty string.
    return s->value_str.substr(0, static_cast<std::size_t>(std::max(s->len, 0)));
}

/// The label the out-of-line data of a constant is placed at; nil without assembler data.
TAsmLabel* new_data_label() {
    return current_asmdata ? current_asmdata->new_data_label() : nullptr;
}

void write_label_address(TAsmList* list, TAsmLabel* label) {
    // Without a label a nil pointer is written instead. This covers empty strings and the case
    // where no assembler data exists.
    if (label)
        emit(list, tai_const::create_sym(label));
    else
        write_nil(list);
}

void place_label(TAsmList* list, TAsmLabel* label) {
    if (label) emit(list, new tai_label(label));
}

// ---- Ordinals, reals, enumerations, sets -------------------------------------------------

void write_ordinal_constant(TAsmList* list, torddef* def) {
    node_ptr n = read_value();
    tnode* v = n.get();
    // Only a folded integer constant counts as one; characters, booleans and enumeration values
    // are ordinal nodes too but fail the type test.
    const bool is_int = v->nodetype == ordconstn && is_integer_type(v->resultdef);
    const int32_t size = def->size();
    // Each group accepts its own kind of constant only: integers for integer types, booleans for
    // boolean types, characters for character types. In these groups a mismatch gives a message
    // and writes no item.
    switch (def->ordtype) {
        case u8bit:
        case u16bit:
        case u32bit:
        case u64bit:
        case s8bit:
        case s16bit:
        case s32bit:
        case s64bit: {
            if (!is_int) {
                emit_message(msgid::parser_e_illegalexpression);
                return;
            }
            int64_t value = static_cast<tordconstnode*>(v)->value;
            // The check precedes the write because write_sized would silently cut a value that is
            // too large for the item.
            check_constant_range(def, value, false);
            write_sized(list, size, value);
            return;
        }
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit:
            if (v->nodetype != ordconstn || !is_boolean_type(v->resultdef)) {
                emit_message(msgid::parser_e_illegalexpression);
                return;
            }
            write_sized(list, size, static_cast<tordconstnode*>(v)->value);
            return;
        case uchar:
            if (v->nodetype != ordconstn || !is_char_type(v->resultdef)) {
                emit_message(msgid::parser_e_illegalexpression);
                return;
            }
            write_sized(list, 1, static_cast<tordconstnode*>(v)->value);
            return;
        case uwidechar: {
            // A plain character is widened first. This can replace the held node, so `v` must not
            // be used after this point and the node is read again into `conv`.
            if (v->nodetype == ordconstn && is_char_type(v->resultdef)) convert(n, predef_widechar);
            tnode* conv = n.get();
            if (conv->nodetype != ordconstn || !is_widechar_type(conv->resultdef)) {
                emit_message(msgid::parser_e_illegalexpression);
                return;
            }
            write_sized(list, 2, static_cast<tordconstnode*>(conv)->value);
            return;
        }
        case scurrency: {
            int64_t value = 0;
            // Currency is stored as a 64-bit integer scaled by 10000: the integer 12 becomes
            // 120000 and the real 1.5 becomes 15000. After an illegal expression a zero is
            // written, which keeps the item's size.
            if (is_int)
                value = static_cast<tordconstnode*>(v)->value * 10000;
            else if (v->nodetype == realconstn)
                value = round_to_int64(static_cast<trealconstnode*>(v)->value_real * 10000.0);
            else
                emit_message(msgid::parser_e_illegalexpression);
            write_sized(list, 8, value);
            return;
        }
        case uvoid:
            raise_internal_error(200611052);
    }
}

void write_float_constant(TAsmList* list, tfloatdef* def) {
    node_ptr n = read_value();
    // Integers are accepted as well as reals and are turned into a double first. After an illegal
    // expression the value stays 0 and an item of the right size is still written.
    double value = 0;
    if (n->nodetype == realconstn)
        value = static_cast<trealconstnode*>(n.get())->value_real;
    else if (n->nodetype == ordconstn && is_integer_type(n->resultdef))
        value = static_cast<double>(static_cast<tordconstnode*>(n.get())->value);
    else
        emit_message(msgid::parser_e_illegalexpression);
    switch (def->floattype) {
        case s32real:
            emit(list, new tai_real_32bit(static_cast<float>(value)));
            return;
        case s64real: {
            const bool fpa = current_settings.fpu_type == fpu_fpa ||
                             current_settings.fpu_type == fpu_fpa10 ||
                             current_settings.fpu_type == fpu_fpa11;
            // FPA keeps the high word of a double first, whatever the byte order.
            if (fpa && !current_settings.module_switches.contains(cs_fp_emulation))
                emit(list, tai_real_64bit::create_swapped(value));
            else
                emit(list, new tai_real_64bit(value));
            return;
        }
        case s80real:
            emit(list, new tai_real_80bit(value));
            return;
        case s64comp:
            // A comp value is a 64-bit integer, so the fraction is rounded away: 2.5 is stored as
            // 2 and 3.5 as 4, ties going to the even neighbour.
            emit(list, new tai_comp_64bit(round_to_int64(value)));
            return;
        case s64currency:
            // Same scaling as for the ordinal form of currency: 1.25 is stored as 12500.
            emit(list, new tai_comp_64bit(round_to_int64(value * 10000.0)));
            return;
        case s128real:
            emit(list, new tai_real_128bit(value));
            return;
    }
    // Reached only when floattype holds none of the values listed, since each case returns.
    raise_internal_error(200611053);
}

void write_enum_constant(TAsmList* list, tenumdef* def) {
    node_ptr n = read_value();
    if (n->nodetype != ordconstn) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    // A value of another enumeration is reported, yet still written below, so the data that
    // follows keeps its offset.
    if (!types_equal(n->resultdef, def) && !types_same_ordinal_base(n->resultdef, def))
        report_incompatible_types(n->resultdef, def);
    write_sized(list, def->size(), static_cast<tordconstnode*>(n.get())->value);
}

void write_set_constant(TAsmList* list, tsetdef* def) {
    node_ptr holder = read_value();
    // A bracket list may arrive as an array constructor, as `[1, 2]` reads the same for both. It
    // is turned into a set here, before the test for a set constant.
    if (holder->nodetype == arrayconstructorn)
        change_held_tree(holder, [](tnode*& n) { arrayconstructor_to_set(n); });
    if (holder->nodetype != setconstn) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    // The conversion to the declared set type can yield something other than a constant, which is
    // why the node type is tested a second time.
    convert(holder, def);
    tnode* conv = holder.get();
    if (conv->nodetype != setconstn) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    auto* s = static_cast<tsetconstnode*>(conv);
    // Elements that did not fold are still in the tree.
    if (s->left) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    // All bits start cleared, so a set node without a value is written as the empty set.
    tkqunormalset bytes{};
    if (s->value_set) bytes = *s->value_set;
    const int32_t size = std::min<int32_t>(def->size(), static_cast<int32_t>(bytes.size()));
    // When host and target differ in byte order, the bytes are reversed within each group of four:
    // byte 0 is taken from 3, and byte 5 from 4 + 3 - 1 = 6. Sizes that are not a multiple of four
    // are written in their plain order.
    const bool swap = source_info.endian != target_info.endian && size % 4 == 0;
    for (int32_t i = 0; i < size; ++i) {
        const int32_t at = swap ? (i & ~3) + 3 - (i & 3) : i;
        emit(list, tai_const::create_8bit(bytes[static_cast<std::size_t>(at)]));
    }
}

// ---- Strings -----------------------------------------------------------------------------

/// AnsiString data in the constants list; its label (nil for the empty string).
TAsmLabel* write_ansistring_data(const std::string& text) {
    // An empty string has no data at all; the null label makes the caller write nil.
    if (text.empty()) return nullptr;
    TAsmList* data = constants_list(al_const);
    TAsmLabel* label = new_data_label();
    emit(data, cpu_align_class->create(typed_const_alignment_for_size(4)));
    // The -1 and the length come before the label, so the string pointer addresses the first
    // character and the length lies in the four bytes before it. The closing zero byte is not part
    // of the length: 'abc' gives length 3 and four bytes of text.
    emit(data, tai_const::create_32bit(-1));
    emit(data, tai_const::create_32bit(static_cast<int32_t>(text.size())));
    place_label(data, label);
    emit(data, new tai_string(text + std::string(1, '\0')));
    return label;
}

TAsmLabel* write_widestring_data(const _tcompilerwidestring* ws) {
    const int32_t len = ws ? widestring_length(ws) : 0;
    // Both a missing string and one of length zero give no data and lead to a nil pointer.
    if (len == 0) return nullptr;
    TAsmList* data = constants_list(al_const);
    TAsmLabel* label = new_data_label();
    emit(data, cpu_align_class->create(typed_const_alignment_for_size(4)));
    // The length is in bytes, not characters: three characters give 6. Windows-like strings have
    // this word alone before the label, others have a -1 in front of it as well. In both layouts
    // the length directly precedes the text.
    if (target_info.flags.contains(tf_winlikewidestring)) {
        emit(data, tai_const::create_32bit(2 * len));
    } else {
        emit(data, tai_const::create_32bit(-1));
        emit(data, tai_const::create_32bit(2 * len));
    }
    place_label(data, label);
    for (int32_t i = 0; i < len; ++i)
        emit(data, tai_const::create_16bit(static_cast<uint16_t>(widestring_get_char(ws, i))));
    // The closing 16-bit zero is not counted in the length word.
    emit(data, tai_const::create_16bit(0));
    return label;
}

void write_string_constant(TAsmList* list, tstringdef* def) {
    node_ptr holder = read_value();
    tnode* n = holder.get();
    std::string text;
    const _tcompilerwidestring* wide = nullptr;
    // String literals, and any value meant for a wide string, go through a conversion to the
    // declared type. A single character for the other string types is taken directly by the next
    // branch, and a resource string by the one after it.
    if (n->nodetype == stringconstn || def->stringtype == st_widestring) {
        convert(holder, def);
        tnode* conv = holder.get();
        if (conv->nodetype != stringconstn) {
            emit_message(msgid::parser_e_illegalexpression);
            return;
        }
        text = string_value(conv);
        // Borrowed from the converted node, so `holder` has to stay alive until the data is
        // written.
        wide = static_cast<tstringconstnode*>(conv)->value_ws;
    } else if (n->nodetype == ordconstn && is_char_type(n->resultdef)) {
        text = std::string(1, static_cast<char>(static_cast<tordconstnode*>(n)->value));
    } else if (is_resourcestring_load(n)) {
        auto* cs = static_cast<tconstsym*>(static_cast<tloadnode*>(n)->symbol);
        text = cs->valuestr.substr(0, static_cast<std::size_t>(cs->value_len()));
    } else {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    switch (def->stringtype) {
        case st_shortstring: {
            const int32_t max_len = def->len;
            // The size includes the length byte. For string[10] the size is 11, so ten characters
            // fit, and eleven trigger the warning and are cut to 10.
            if (static_cast<int32_t>(text.size()) >= def->size()) {
                emit_message2(msgid::parser_w_stringislongerthan, text, longint_to_string(max_len));
                text.resize(static_cast<std::size_t>(std::max(max_len, 0)));
            }
            emit(list, tai_const::create_8bit(static_cast<uint8_t>(text.size())));
            if (!text.empty()) emit(list, new tai_string(text));
            // The rest of the variable is filled with blanks so that it takes its full size. 'abc'
            // in a string[10] gives the length byte 3, three characters and 11 - 1 - 3 = 7 blanks.
            const int32_t fill = def->size() - 1 - static_cast<int32_t>(text.size());
            if (fill > 0) emit(list, new tai_string(std::string(static_cast<std::size_t>(fill), ' ')));
            return;
        }
        case st_ansistring:
            write_label_address(list, write_ansistring_data(text));
            return;
        case st_widestring: {
            pcompilerwidestring own = nullptr;
            // If the node has no wide form, one is made from the text. It belongs to this function
            // and is freed after the data items have been made from it.
            if (!wide) {
                widestring_init(own);
                ansi_to_widestring(text.data(), static_cast<int32_t>(text.size()), own);
                wide = own;
            }
            write_label_address(list, write_widestring_data(wide));
            if (own) widestring_free(own);
            return;
        }
        case st_longstring:
            raise_internal_error(200107081);
    }
}

// ---- Pointers, procedure values, class references ----------------------------------------

/// The data of a PChar constant in the constants list, cut to 255 characters in TP mode.
void write_pchar_data(TAsmList* list, tnode* n) {
    std::string text;
    if (n->nodetype == stringconstn) {
        text = string_value(n);
        // Only string literals need the cut; a single character can never reach the limit.
        if (current_settings.mode_switches.contains(m_tp7) && text.size() > 255) text.resize(255);
    } else if (n->nodetype == ordconstn && is_char_type(n->resultdef)) {
        text = std::string(1, static_cast<char>(static_cast<tordconstnode*>(n)->value));
    } else {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    TAsmLabel* label = new_data_label();
    // The pointer goes into the constant itself and the text into the constants list. The two are
    // tied together only by the label.
    write_label_address(list, label);
    TAsmList* data = constants_list(al_const);
    // The alignment follows the length of a string literal; a single character counts as size 0
    // here.
    const int64_t natural = n->nodetype == stringconstn ? static_cast<int64_t>(text.size()) : 0;
    emit(data, cpu_align_class->create(typed_const_alignment_for_size(size_to_alignment(natural))));
    place_label(data, label);
    emit(data, new tai_string(text + std::string(1, '\0')));
}

void write_pwidechar_data(TAsmList* list, node_ptr& held) {
    TAsmLabel* label = new_data_label();
    write_label_address(list, label);
    TAsmList* data = constants_list(al_typedconsts);
    emit(data, cpu_align_class->create(typed_const_alignment_for_size(4)));
    place_label(data, label);
    // Characters and string literals are both brought to wide string form, so that one loop can
    // write them. The node is fetched again afterwards because the conversion may replace it.
    if (held->nodetype == ordconstn || held->nodetype == stringconstn)
        convert(held, predef_widestring);
    tnode* n = held.get();
    if (n->nodetype != stringconstn || !static_cast<tstringconstnode*>(n)->value_ws) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    const _tcompilerwidestring* ws = static_cast<tstringconstnode*>(n)->value_ws;
    for (int32_t i = 0; i < widestring_length(ws); ++i)
        emit(data, tai_const::create_16bit(static_cast<uint16_t>(widestring_get_char(ws, i))));
    emit(data, tai_const::create_16bit(0));
}

/// Walks an address expression to its load, summing field and element offsets.
tnode* address_base(tnode* n, int64_t& offset, bool& failed) {
    // Goes from the outside of the expression inwards, adding up what each step contributes. For
    // `@r.a[3]` with field `a` at offset 8, declared array[1..5] of longint, the index adds (3 -
    // 1) * 4 = 8 and the field 8, giving the load of `r` and 16.
    for (;;) {
        if (n->nodetype == subscriptn) {
            offset += static_cast<tsubscriptnode*>(n)->vs->fieldoffset;
            n = static_cast<tunarynode*>(n)->left;
        } else if (n->nodetype == addrn) {
            n = static_cast<tunarynode*>(n)->left;
        } else if (n->nodetype == typeconvn) {
            auto* conv = static_cast<ttypeconvnode*>(n);
            // Only conversions that leave the address unchanged are passed through. For others
            // `failed` is set and the walk goes on, so the caller has to test that flag rather
            // than the node returned.
            if (conv->convtype != tc_equal && conv->convtype != tc_proc_2_procvar) {
                emit_message(msgid::parser_e_illegalexpression);
                failed = true;
            }
            n = conv->left;
        } else if (n->nodetype == vecn) {
            auto* vec = static_cast<tvecnode*>(n);
            // The offset must be known at compile time, so a variable index ends the walk.
            if (vec->right->nodetype != ordconstn) {
                emit_message(msgid::parser_e_illegalexpression);
                failed = true;
                return n;
            }
            const int64_t index = static_cast<tordconstnode*>(vec->right)->value;
            tdef* base_def = vec->left->resultdef;
            if (base_def && base_def->typ == arraydef) {
                auto* arr = static_cast<tarraydef*>(base_def);
                if (arr->is_bitpacked()) {
                    // No byte address: counted as one byte from 0, after the message.
                    emit_message(msgid::parser_e_theaddresscannotbe);
                    offset += index;
                } else {
                    // The index counts from the array's lower bound, which need not be zero.
                    offset += (index - arr->lowrange) * arr->element_size();
                }
            } else {
                offset += index;
            }
            n = vec->left;
        } else {
            return n;
        }
    }
}

void write_address_constant(TAsmList* list, node_ptr& held, tdef* def) {
    // Converting first reports an incompatible type. The conversion node this may add is stepped
    // over by address_base.
    convert(held, def);
    tnode* n = held.get();
    int64_t offset = 0;
    bool failed = false;
    tnode* base = address_base(n, offset, failed);
    if (failed) return;
    // Only something with a fixed name can be addressed by the linker, so the walk has to end at
    // the load of a symbol.
    if (base->nodetype != loadn) {
        emit_message(msgid::parser_e_illegalexpression);
        return;
    }
    tsym* sym = static_cast<tloadnode*>(base)->symbol;
    const auto off = static_cast<int32_t>(offset);
    const tsymtyp kind = sym ? sym->typ : abstractsym;
    if (kind == staticvarsym || kind == labelsym) {
        emit(list, tai_const::create_sym_by_name(sym->mangled_name(), off));
        return;
    }
    if (kind == procsym) {
        auto* ps = static_cast<tprocsym*>(sym);
        // With overloads the message is given and the first routine is used for the rest of the
        // checks.
        if (ps->procdef_count() > 1) emit_message(msgid::parser_e_functionsvariables);
        tprocdef* pd = ps->get_procdef(0);
        // An abstract method has no code, hence no symbol to point to.
        if (pd->procoptions.contains(po_abstractmethod)) {
            emit_message(msgid::type_e_theaddressofanabstract);
            return;
        }
        emit(list, tai_const::create_sym_by_name(pd->mangled_name(), off));
        return;
    }
    if (kind == constsym && static_cast<tconstsym*>(sym)->consttyp == constresourcestring) {
        // A resource string is reached through its record, whose text pointer is the second
        // word, as every other load of it.
        emit(list, tai_const::create_sym_by_name(
                       make_mangled_name("RESSTR", sym->owner, sym->name()), 4 + off));
        return;
    }
    emit_message(msgid::type_e_variableidentifier);
}

void write_pointer_constant(TAsmList* list, tpointerdef* def) {
    node_ptr holder = read_value();
    tnode* n = holder.get();
    // `Pointer(@x)` and `PT(nil)` are the address and nil themselves.
    if (n->nodetype == typeconvn && n->resultdef == def) {
        tnode* inner = static_cast<ttypeconvnode*>(n)->left;
        if (inner && (inner->nodetype == addrn || inner->nodetype == niln)) {
            // The inner node is detached before the holder is reset. The reset deletes the
            // conversion node, which would otherwise take its operand with it.
            static_cast<ttypeconvnode*>(n)->left = nullptr;
            holder.reset(inner);
            n = inner;
        }
    }
    // `@p^` is the pointer `p` itself, so both operators are peeled off. The pointer is again
    // detached before its former parent is deleted.
    if (n->nodetype == addrn && static_cast<taddrnode*>(n)->left &&
        static_cast<taddrnode*>(n)->left->nodetype == derefn) {
        auto* deref = static_cast<tderefnode*>(static_cast<taddrnode*>(n)->left);
        tnode* pointer = deref->left;
        deref->left = nullptr;
        holder.reset(pointer);
        n = pointer;
    }
    if (n->nodetype == pointerconstn) {
        emit(list, tai_const::create_32bit(static_cast<int32_t>(
                       static_cast<tpointerconstnode*>(n)->value)));
        return;
    }
    if (n->nodetype == niln) {
        write_nil(list);
        return;
    }
    // `@Routine` comes as the routine converted to a procedure value.
    const bool is_address =
        n->nodetype == addrn || n->resultdef->typ == procdef ||
        (n->nodetype == typeconvn && static_cast<ttypeconvnode*>(n)->convtype == tc_proc_2_procvar);
    // The address test comes first because `@x` may also be given for a PChar constant. That must
    // yield the address of `x`, not text in the constants list.
    if (is_pchar_type(def) && !is_address) {
        write_pchar_data(list, n);
        return;
    }
    if (is_pwidechar_type(def) && !is_address) {
        write_pwidechar_data(list, holder);
        return;
    }
    if (is_address) {
        write_address_constant(list, holder, def);
        return;
    }
    // `TypeOf(T)` for an object type gives the address of its VMT. Any other argument falls
    // through to the error message.
    if (n->nodetype == inlinen && static_cast<tinlinenode*>(n)->inlinenumber == inl_typeof) {
        tnode* arg = static_cast<tinlinenode*>(n)->left;
        if (arg && arg->nodetype == typen && static_cast<ttypenode*>(arg)->typedef_ &&
            static_cast<ttypenode*>(arg)->typedef_->typ == objectdef) {
            auto* obj = static_cast<tobjectdef*>(static_cast<ttypenode*>(arg)->typedef_);
            emit(list, tai_const::create_sym_by_name(obj->vmt_mangled_name(), 0));
            return;
        }
    }
    emit_message(msgid::parser_e_illegalexpression);
}

void write_procvar_constant(TAsmList* list, tprocvardef* def) {
    const bool method = def->is_method_pointer();
    if (try_consume_token(_NIL)) {
        write_nil(list);
        // A method pointer is made of two words, so its nil takes eight bytes instead of four.
        if (method) write_nil(list);
        return;
    }
    if (method) emit_message(msgid::parser_e_typedconstantsofthe);
    tprocvardef* saved = assignment_procvar_def;
    // Set only while the value is read, so that the expression parser knows the procedural type
    // wanted. It is restored at once, since a value left behind would affect expressions read
    // later.
    assignment_procvar_def = def;
    node_ptr holder = read_value();
    assignment_procvar_def = saved;
    convert(holder, def);
    if (codegen_error) return;
    tnode* n = holder.get();
    // Conversions and address operators around the routine name carry nothing the data needs. They
    // are skipped to reach the load of the procedure symbol.
    while (n->nodetype == typeconvn || n->nodetype == addrn)
        n = static_cast<tunarynode*>(n)->left;
    if (n && n->nodetype == loadn && static_cast<tloadnode*>(n)->symbol &&
        static_cast<tloadnode*>(n)->symbol->typ == procsym) {
        auto* load = static_cast<tloadnode*>(n);
        // A load that already names one overload is followed; otherwise the symbol's first routine
        // is taken.
        tprocdef* pd = load->procdef ? load->procdef
                                     : static_cast<tprocsym*>(load->symbol)->get_procdef(0);
        emit(list, tai_const::create_sym_by_name(pd->mangled_name(), 0));
        return;
    }
    emit_message(msgid::parser_e_illegalexpression);
}

void write_classref_constant(TAsmList* list, tclassrefdef* def) {
    node_ptr n = read_value();
    if (n->nodetype == niln) {
        write_nil(list);
        return;
    }
    if (n->nodetype == loadvmtaddrn) {
        tdef* cls = n->resultdef && n->resultdef->typ == classrefdef
                        ? static_cast<tclassrefdef*>(n->resultdef)->pointeddef
                        : nullptr;
        // The class given must be the declared one or a descendant of it. After the message the
        // VMT address is still written if there is a class, which keeps the size of the data.
        if (!cls || cls->typ != objectdef || !cls->is_related(def->pointeddef))
            emit_message(msgid::parser_e_illegalexpression);
        if (cls && cls->typ == objectdef)
            emit(list, tai_const::create_sym_by_name(
                           static_cast<tobjectdef*>(cls)->vmt_mangled_name(), 0));
        return;
    }
    emit_message(msgid::parser_e_illegalexpression);
}

// ---- Arrays, records, objects --------------------------------------------------------------

void write_char_array_from_string(TAsmList* list, tarraydef* def) {
    node_ptr n = read_value();
    std::string text;
    if (n->nodetype == stringconstn) {
        text = string_value(n.get());
        if (current_settings.mode_switches.contains(m_tp7) && text.size() > 255) text.resize(255);
    } else if (n->nodetype == ordconstn && is_char_type(n->resultdef)) {
        text = std::string(1, static_cast<char>(static_cast<tordconstnode*>(n.get())->value));
    } else {
        emit_message(msgid::parser_e_illegalexpression);
    }
    // Computed in 64 bits, so that the bounds of a very large index range cannot overflow. For
    // array[1..5] the count is 5, and 'abc' is written as three characters and two zero bytes.
    const int64_t count = int64_t{def->highrange} - def->lowrange + 1;
    if (static_cast<int64_t>(text.size()) > count)
        emit_message(msgid::parser_e_stringlengthislarger);
    for (int64_t i = 0; i < count; ++i)
        emit(list, tai_const::create_8bit(
                       i < static_cast<int64_t>(text.size())
                           ? static_cast<uint8_t>(text[static_cast<std::size_t>(i)])
                           : 0));
}

void write_array_constant(TAsmList* list, tarraydef* def) {
    // A dynamic array is a pointer to data made at run time, so nil is the only constant it can
    // have.
    if (def->is_dynamic()) {
        consume_token(_NIL);
        write_nil(list);
        return;
    }
    if (def->is_bitpacked()) {
        emit_message(msgid::type_e_constantpackedarrays);
        consume_until(_RKLAMMER);
        return;
    }
    if (try_consume_token(_LKLAMMER)) {
        // Exactly one value per index is read, with commas between them only: for [0..2] three
        // values and two commas. The 64-bit counter still ends properly when the upper bound is
        // the largest 32-bit integer. Nested arrays and records recurse through
        // write_typed_constant.
        for (int64_t i = def->lowrange; i <= def->highrange; ++i) {
            write_typed_constant(list, def->elementdef);
            if (i < def->highrange) consume_token(_COMMA);
        }
        consume_token(_RKLAMMER);
        return;
    }
    // Reached only when no parenthesis was found, so a char array accepts both the list form and a
    // string. An identifier is let through because it may name a string constant.
    if (is_char_type(def->elementdef) &&
        (token == _CSTRING || token == _CCHAR || token == _ID)) {
        write_char_array_from_string(list, def);
        return;
    }
    // The parenthesis is known to be absent here; asking for it again produces the syntax error.
    consume_token(_LKLAMMER);
}

/// A GUID string `{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}` as the 16 bytes of a TGUID.
void write_guid_constant(TAsmList* list) {
    node_ptr holder = read_value();
    // String literals and single characters become short strings, so that the text can be read in
    // one way. Anything else is left as it is and fails the next test.
    if (holder->nodetype == stringconstn ||
        (holder->nodetype == ordconstn && is_char_type(holder->resultdef)))
        convert(holder, predef_shortstring);
    tnode* n = holder.get();
    tguid guid{};
    if (n->nodetype != stringconstn) {
        emit_message(msgid::parser_e_illegalexpression);
    } else if (!parse_guid(string_value(n), guid)) {
        emit_message(msgid::parser_e_improperguidsyntax);
    }
    // Always 4 + 2 + 2 + 8 = 16 bytes, also after an error. The field layout around the GUID is
    // therefore kept.
    emit(list, tai_const::create_32bit(static_cast<int32_t>(guid.D1)));
    emit(list, tai_const::create_16bit(guid.D2));
    emit(list, tai_const::create_16bit(guid.D3));
    for (uint8_t b : guid.D4)
        emit(list, tai_const::create_8bit(b));
}

/// Skips a faulty element of a record or object constant: up to its `;`, or to the `)` that
/// closes the constant, whichever comes first at the constant's own nesting level.
void skip_field_value() {
    int depth = 0;
    while (token != _EOF) {
        // The stopping token is left for the caller, which either continues at a `;` or ends the
        // list. Separators inside nested parentheses are passed over: in `((1; 2); 3)` the first
        // `;` is at depth 2.
        if (depth == 0 && (token == _SEMICOLON || token == _RKLAMMER)) return;
        if (token == _LKLAMMER) ++depth;
        if (token == _RKLAMMER) --depth;
        current_scanner->read_token(true);
    }
}

/// The fields of a record or object constant `(a: 1; b: 2)`, given the field lookup.
struct tfield_writer {
    TAsmList* list;
    tabstractrecorddef* def;
    int64_t offset = 0;
    int32_t written = 0;

    void write_field(tfieldvarsym* field) {
        // Fills the alignment gap in front of the field. With a byte at offset 0 and a longint at
        // 4, the writer stands at 1 and adds three zero bytes.
        if (field->fieldoffset > offset) write_zero_bytes(list, field->fieldoffset - offset);
        write_typed_constant(list, field->vardef);
        offset = int64_t{field->fieldoffset} + field->vardef->size();
        ++written;
    }
};

/// The field of the record's table at `index` in declaration order; nil past the end.
tfieldvarsym* field_at(TSymtable* table, int32_t index) {
    // Other symbols in the table are not counted, so the index refers to fields alone. Each call
    // scans from the start.
    int32_t seen = 0;
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        auto* s = static_cast<tsym*>(table->sym_list->get(i));
        if (!s || s->typ != fieldvarsym) continue;
        if (seen++ == index) return static_cast<tfieldvarsym*>(s);
    }
    return nullptr;
}

void write_record_constant(TAsmList* list, trecorddef* def) {
    if (def->is_bitpacked()) {
        emit_message(msgid::type_e_constantpackedrecords);
        return;
    }
    // A TGUID may be given as a string or a named constant; with a parenthesis it is read field by
    // field like any other record.
    if (def == rec_tguid_def && (token == _CSTRING || token == _CCHAR || token == _ID)) {
        write_guid_constant(list);
        return;
    }
    consume_token(_LKLAMMER);
    TSymtable* table = def->member_table;
    tfield_writer w{list, def};
    // The field that should come next in declaration order. The check below also lets in a field
    // at the same offset, as in the branches of a variant part.
    tfieldvarsym* expected = field_at(table, 0);
    tfieldvarsym* last_written = nullptr;
    std::string last_name;
    while (token != _RKLAMMER && token != _EOF) {
        // Both spellings are copied before the token is consumed, as reading on overwrites them.
        // One is used for the lookup, the other for messages.
        const std::string name = pattern;
        last_name = original_pattern;
        consume_token(_ID);
        consume_token(_COLON);
        auto* found = static_cast<tsym*>(table->find(name));
        if (!found || found->typ != fieldvarsym) {
            emit_message1(msgid::sym_e_unknownrecordfield, last_name);
            skip_field_value();
            if (!try_consume_token(_SEMICOLON)) break;
            continue;
        }
        auto* field = static_cast<tfieldvarsym*>(found);
        if (field != expected) {
            const int32_t expected_offset = expected ? expected->fieldoffset : -1;
            // A field is fine if it shares the offset of the expected one or starts exactly where
            // the writer stands. With variants `a` and `b` both at offset 0, naming `b` first is
            // accepted even though `a` is expected.
            if (field->fieldoffset == expected_offset || field->fieldoffset == w.offset) {
                // Decides what happens to a field out of turn. One that lies behind the writer
                // cannot be written any more and is skipped. One further ahead leaves a gap, which
                // is an error except in Delphi mode, where it gives a warning and write_field
                // fills the gap with zeros.
                expected = field;
            } else if (field->fieldoffset < w.offset) {
                emit_message(msgid::parser_e_illegalorderofrecord);
                skip_field_value();
                if (!try_consume_token(_SEMICOLON)) break;
                continue;
            } else if (current_settings.mode_switches.contains(m_delphi)) {
                emit_message1(msgid::parser_w_somefieldscomingbefore, last_name);
                expected = field;
            } else {
                emit_message1(msgid::parser_e_somefieldscomingbefore, last_name);
                skip_field_value();
                if (!try_consume_token(_SEMICOLON)) break;
                continue;
            }
        }
        w.write_field(field);
        last_written = field;
        expected = field_at(table, w.written);
        if (!try_consume_token(_SEMICOLON)) break;
    }
    // Warns when fields remain after the last one given. The offset comparison keeps the remaining
    // branches of a variant part, which start no later than the field just written, from causing
    // it.
    if (expected && (!last_written || last_written->fieldoffset < expected->fieldoffset))
        emit_message1(msgid::parser_w_somefieldscomingafter, last_name);
    // Fills up to the full size, so that omitted fields and trailing padding are zero.
    if (def->size() > w.offset) write_zero_bytes(list, def->size() - w.offset);
    consume_token(_RKLAMMER);
}

/// The VMT pointer of an object constant, written once at its offset.
struct tvmt_slot {
    tobjectdef* def;
    bool written = false;

    void write_if_due(tfield_writer& w, int64_t before_offset) {
        if (written || !def->objectoptions.contains(oo_has_vmt)) return;
        // Due only when the next field lies beyond the slot and the writer has not passed it. With
        // the slot at 4, the writer at 4 and the next field at 8, it is written now; with the next
        // field at 0 it has to wait.
        if (before_offset <= def->vmt_offset || w.offset > def->vmt_offset) return;
        write_now(w);
    }
    void write_now(tfield_writer& w) {
        written = true;
        // Fields left out before the slot are filled with zeros, so the pointer lands exactly at
        // its offset. The writer then stands four bytes further, the size of the pointer.
        if (def->vmt_offset > w.offset) write_zero_bytes(w.list, def->vmt_offset - w.offset);
        emit(w.list, tai_const::create_sym_by_name(def->vmt_mangled_name(), 0));
        w.offset = int64_t{def->vmt_offset} + 4;
    }
};

void write_object_constant(TAsmList* list, tobjectdef* def) {
    if (def->is_bitpacked()) {
        emit_message(msgid::type_e_constantpackedrecords);
        return;
    }
    if (def->is_reference_kind()) {
        // A class or interface constant is a reference, so nil is a single pointer word whatever
        // the size of the instance.
        if (try_consume_token(_NIL)) {
            write_nil(list);
            return;
        }
        // Only nil fits a class or interface constant: the instance does not exist yet.
        emit_message(msgid::parser_e_typedconstantsofclasses);
        consume_until(_SEMICOLON);
        return;
    }
    if (def->objectoptions.contains(oo_has_vmt) &&
        current_settings.mode_switches.contains(m_zvk)) {
        emit_message(msgid::parser_e_typedconstantsofclasses);
        return;
    }
    consume_token(_LKLAMMER);
    tfield_writer w{list, def};
    tvmt_slot vmt{def};
    while (token != _RKLAMMER && token != _EOF) {
        const std::string name = pattern;
        const std::string real = original_pattern;
        consume_token(_ID);
        consume_token(_COLON);
        tsym* found = nullptr;
        // The type's own fields are searched before those of its ancestors, so the nearest
        // declaration of a name wins.
        for (tobjectdef* d = def; d && !found; d = d->childof) {
            auto* s = static_cast<tsym*>(d->member_table->find(name));
            if (s && s->typ == fieldvarsym) found = s;
        }
        if (!found) {
            emit_message1(msgid::sym_e_identifiernotfound, real);
            skip_field_value();
            if (!try_consume_token(_SEMICOLON)) break;
            continue;
        }
        auto* field = static_cast<tfieldvarsym*>(found);
        if (field->fieldoffset < w.offset) emit_message(msgid::parser_e_illegalorderofrecord);
        // Must come before write_field, which would otherwise fill the slot of the VMT pointer
        // with zeros as if it were a gap.
        vmt.write_if_due(w, field->fieldoffset);
        w.write_field(field);
        if (!try_consume_token(_SEMICOLON)) break;
    }
    // Covers objects whose VMT pointer lies after the last field given, or that were given no
    // fields at all.
    if (def->objectoptions.contains(oo_has_vmt) && !vmt.written && def->vmt_offset >= w.offset)
        vmt.write_now(w);
    if (def->size() > w.offset) write_zero_bytes(list, def->size() - w.offset);
    consume_token(_RKLAMMER);
}

} // namespace

void write_initialised_data(TAsmList* list, tstaticvarsym* sym) {
    // The symbol is marked as initialised and kept out of registers before its value is read,
    // because its data lives in a section under its own name.
    sym->varoptions.include(vo_is_typed_const);
    sym->varstate = vs_initialised;
    sym->varregable = vr_none;
    const tfileposinfo saved = current_filepos;
    current_filepos = sym->fileinfo;
    tdef* def = sym->vardef;
    const std::string name = sym->mangled_name();
    if (list) {
        maybe_new_object_piece(*list);
        // Constants go to the read-only section and initialised variables to the data section,
        // each aligned as its type requires.
        new_section(*list, sym->varspez == vs_const ? sec_rodata : sec_data,
                    lower_string(name), typed_const_alignment_for_size(def->alignment()));
        // The symbol has to be visible outside this object file in four cases: it is declared in
        // an interface, smart linking splits the code into pieces, an inline routine may carry the
        // reference elsewhere, or a library is being compiled.
        const bool global = (sym->owner && sym->owner->table_type == globalsymtable) ||
                            create_smartlink_output() ||
                            (current_procinfo && current_procinfo->procdef &&
                             current_procinfo->procdef->procoptions.contains(po_inline)) ||
                            compiling_library;
        if (global)
            list->append(tai_symbol::create_global_by_name(name, AT_DATA, 0));
        else
            list->append(tai_symbol::create_local_by_name(name, AT_DATA, 0));
    }
    write_typed_constant(list, def);
    // Closes the symbol under the same name it was opened with, which was fetched before the value
    // was read.
    if (list) list->append(tai_symbol_end::create_by_name(name));
    current_filepos = saved;
    parse_hint_directives(sym->symoptions);
    if (token_present(_PUBLIC)) {
        consume_token(_PUBLIC);
        sym->varoptions.include(vo_is_public);
        std::string asmname = sym->real_name();
        if (token_present(_NAME)) {
            consume_token(_NAME);
            parse_string_constant(asmname);
        }
        sym->set_mangled_name(checked_assembler_name(asmname));
    }
}

// The writers for arrays, records and objects call back into this function for their parts, so
// nested types need no code of their own. Each level saves the block type and restores it when
// done.
void write_typed_constant(TAsmList* list, tdef* def) {
    const tblock_type saved = block_type;
    block_type = bt_const;
    switch (def->typ) {
        case arraydef:
            write_array_constant(list, static_cast<tarraydef*>(def));
            break;
        case recorddef:
            write_record_constant(list, static_cast<trecorddef*>(def));
            break;
        case pointerdef:
            write_pointer_constant(list, static_cast<tpointerdef*>(def));
            break;
        case orddef:
            write_ordinal_constant(list, static_cast<torddef*>(def));
            break;
        case stringdef:
            write_string_constant(list, static_cast<tstringdef*>(def));
            break;
        case enumdef:
            write_enum_constant(list, static_cast<tenumdef*>(def));
            break;
        case objectdef:
            write_object_constant(list, static_cast<tobjectdef*>(def));
            break;
        case setdef:
            write_set_constant(list, static_cast<tsetdef*>(def));
            break;
        case procvardef:
            write_procvar_constant(list, static_cast<tprocvardef*>(def));
            break;
        case floatdef:
            write_float_constant(list, static_cast<tfloatdef*>(def));
            break;
        case classrefdef:
            write_classref_constant(list, static_cast<tclassrefdef*>(def));
            break;
        case errordef:
            // Nothing is written for a type already known to be faulty. The value is skipped
            // without a message, up to the closing parenthesis if it starts with one, else up to
            // the semicolon.
            consume_until(token == _LKLAMMER ? _RKLAMMER : _SEMICOLON);
            break;
        case abstractdef:
        case filedef:
        case formaldef:
        case procdef:
        case variantdef:
        case forwarddef:
        case undefineddef:
            // These kinds have no constant form; the message is given without reading the value.
            emit_message(msgid::parser_e_typedconstantsofclasses);
            break;
    }
    block_type = saved;
}

} // namespace kqc
