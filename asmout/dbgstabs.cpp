// The stabs writer: template expansion, type numbers and type strings, the stabs of symbols and
// routines, line stabs, the module frame and the link references of a program.
#include "asmout/dbgstabs.h"

#include <algorithm>
#include <cstdio>

#include "arm/cpubase.h"
#include "asmout/aasmtai.h"
#include "codegen/paramgr.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// Room the variable values of one expansion share, a length byte each included.
constexpr int32_t template_value_room = 1024;
/// The type number counter is 16 bits wide; running out is reported, never wrapped.
constexpr int32_t ie_stab_numbers_exhausted = 200403092;

// The expander reports through the hook the driver installs; it must not return.
[[noreturn]] void template_error(int32_t nr) {
    internal_error_hook(nr);
    // Keeps the noreturn promise should an installed hook come back after all.
    throw ECompilerAbort();
}

std::string str(int64_t v) {
    return std::to_string(v);
}

/// The low 32 bits of `v` read as a signed value.
std::string low32(int64_t v) {
    // Bounds above the signed range come out negative: 4294967295 gives "-1", so the range of an
    // unsigned 32-bit type is written as "0;-1".
    return str(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
}

// Accepts null and answers false for it. Object types of another objecttype are not classes here,
// and the distinction matters throughout: a class owns two type numbers and is written as two
// stabs.
bool is_class_def(const tdef* def) {
    return def && def->typ == objectdef &&
           static_cast<const tobjectdef*>(def)->objecttype == odt_class;
}

// Null is a valid argument, so callers can ask about the ancestor of a root object without testing
// it first.
bool has_vmt(const tobjectdef* od) {
    return od && od->objectoptions.contains(oo_has_vmt);
}

/// The tag of a type stab: "Tt" for the kinds that name a structure, "t" for the others.
std::string def_tag(const tdef* def) {
    switch (def->typ) {
    case recorddef:
    case stringdef:
    case enumdef:
    case objectdef:
    case filedef: return "Tt";
    case abstractdef:
    case arraydef:
    case pointerdef:
    case orddef:
    case floatdef:
    case setdef:
    case procvardef:
    case classrefdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case errordef:
    case variantdef:
    case undefineddef: return "t";
    }
    return "t";
}

// Returns an empty string for a missing table as well as for a table without a name.
std::string table_name(const TSymtable* st) {
    return st && st->name ? *st->name : std::string();
}

/// The visibility of a field in a type string: "/0" private, "/1" protected, else none.
std::string field_visibility(const tsymoptions& o) {
    // The result is put directly in front of the type reference in a field entry, so public and
    // published fields must add nothing at all.
    if (o.contains(sp_protected) || o.contains(sp_strictprotected)) return "/1";
    if (o.contains(sp_private) || o.contains(sp_strictprivate)) return "/0";
    return "";
}

/// The visibility digit of a method entry.
std::string method_visibility(const tsymoptions& o) {
    // Unlike a field, a method needs a digit in every case, because the entry template sets it
    // right before the letter "A"; what is neither private nor protected gives "2".
    if (o.contains(sp_private) || o.contains(sp_strictprivate)) return "0";
    if (o.contains(sp_protected) || o.contains(sp_strictprotected)) return "1";
    return "2";
}

/// The text of a constant's value in its constant stab.
std::string const_value_text(const tconstsym* cs) {
    switch (cs->consttyp) {
    case constord: return "i" + str(cs->valueord);
    case constpointer: return "i" + str(cs->valueordptr);
    case constreal: {
        char buf[64];
        // Fourteen decimals in exponent form, so 1.5 becomes "r1.50000000000000E+00". The longest
        // result stays far below the 64 bytes of the buffer.
        std::snprintf(buf, sizeof buf, "%.14E", cs->valuereal);
        return "r" + std::string(buf);
    }
    case conststring: {
        // Long texts are replaced as a whole, which bounds the length of the stab line; a text of
        // 199 characters is still written out.
        if (cs->value_len() >= 200) return "<constant string too long>";
        tcharset octal;
        // Line feed and carriage return are kept out of this set because the second step, which
        // works on the result of the octal one, handles them together with the double quote and
        // the backslash. The single quote belongs here since it delimits the value.
        for (unsigned c = 0; c <= 31; ++c)
            if (c != 10 && c != 13) octal.include(static_cast<unsigned char>(c));
        octal.include('\'');
        tcharset quoted{'"', '\\', '\n', '\r'};
        return "s'" +
               escape_string_chars(escape_string_octal(cut_string(cs->valuestr), octal), quoted) +
               "'";
    }
    case constnone:
    case constset:
    case constnil:
    case constresourcestring:
    case constwstring:
    case constguid: return "i0";
    }
    return "i0";
}

/// A new stab item of `kind` holding `text`.
tai* new_stab(TStabType kind, const std::string& text) {
    return new tai_stab(kind, text);
}

/// Moves every item of `from` next to `location` in `to`, or to its end.
void move_items_before(TAsmList& to, TLinkedListItem* location, TAsmList& from) {
    drop_start_marker(from);
    to.insert_list_before(location, from);
}
void move_items_after(TAsmList& to, TLinkedListItem* location, TAsmList& from) {
    drop_start_marker(from);
    to.insert_list_after(location, from);
}
void move_items_to_end(TAsmList& to, TAsmList& from) {
    drop_start_marker(from);
    to.append_list(from);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Templates

std::string stabs_expand_template(const std::string& templ, const tstab_args& args,
                                  const tstab_variable& variable) {
    // Both passes walk the template by the same rules and must be changed together, since the
    // second pairs values with their places purely by order. With numberstring giving "12" and the
    // arguments "0" and "255", the template "r${numberstring};$1;$2;" becomes "r12;0;255;".
    const std::size_t n = templ.size();
    // First pass: every variable value, once per occurrence and in order, because a value may
    // have side effects (a type number given out).
    std::vector<std::string> values;
    int32_t room_used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A '$' that is the last character of the template introduces nothing; the second pass
        // copies it as it stands.
        if (templ[i] != '$' || i + 1 == n) continue;
        const char c = templ[i + 1];
        if (c == '{') {
            const std::size_t close = templ.find('}', i + 2);
            // Without a closing brace the name runs to the end of the template, and setting i to n
            // then ends the loop.
            const std::size_t end = close == std::string::npos ? n : close;
            std::string value = variable(templ.substr(i + 2, end - (i + 2)));
            // The extra one is the length byte. Four values of 255 characters use exactly 1024 and
            // pass; a fifth value fails even when empty. Numbered arguments are not counted, so
            // long texts belong there.
            room_used += static_cast<int32_t>(value.size()) + 1;
            if (room_used > template_value_room) template_error(200411152);
            values.push_back(std::move(value));
            i = end;
        } else {
            // Checked here so that the second pass can index the arguments without a test of its
            // own. "$0" is no argument and simply yields "0".
            if (c >= '1' && c <= '9' && static_cast<std::size_t>(c - '0') > args.size())
                template_error(200509263);
            // Steps over the character after the '$', so that in "$$" the second one cannot start
            // a new variable.
            ++i;
        }
    }
    // Second pass: the text.
    std::string result;
    std::size_t next_value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (templ[i] != '$' || i + 1 == n) {
            result += templ[i];
            continue;
        }
        const char c = templ[i + 1];
        if (c == '{') {
            const std::size_t close = templ.find('}', i + 2);
            // Takes the stored value instead of asking again; a second call could repeat the side
            // effect.
            result += values[next_value++];
            i = close == std::string::npos ? n : close;
        } else if (c >= '1' && c <= '9') {
            // Exactly one digit is read, so "$5A$6" means argument five, the letter A and argument
            // six.
            result += args[static_cast<std::size_t>(c - '1')];
            ++i;
        } else {
            // "$$" gives one '$'; any other character loses the '$' before it.
            result += c;
            ++i;
        }
    }
    return result;
}

// Variables are answered from the type itself. Asking for "numberstring" is more than a lookup: it
// may give the type its number and mark it used. An unknown name expands to nothing.
std::string TDebugInfoStabs::expand_def_template(tdef* def, const std::string& templ,
                                                 const tstab_args& args) {
    return stabs_expand_template(templ, args, [&](const std::string& name) -> std::string {
        if (name == "numberstring") return def_stab_number(def);
        // Empty for a nameless type. insert_object_def relies on this when it hides typesym to get
        // a nameless stab.
        if (name == "sym_name") return def->typesym ? def->typesym->name() : std::string();
        if (name == "N_LSYM") return str(N_LSYM);
        if (name == "savesize") return str(def->size());
        return {};
    });
}

// The counterpart for symbols. Unlike the type version it treats an unknown variable name as an
// internal error, so a misspelt template is found at once.
std::string TDebugInfoStabs::expand_sym_template(tsym* sym, const std::string& templ,
                                                 const tstab_args& args) {
    return stabs_expand_template(templ, args, [&](const std::string& name) -> std::string {
        if (name == "name") return sym->name();
        if (name == "mangledname") return sym->mangled_name();
        if (name == "ownername") return table_name(sym->owner);
        if (name == "line") return str(sym->fileinfo.line);
        if (name == "N_LSYM") return str(N_LSYM);
        if (name == "N_LCSYM") return str(N_LCSYM);
        if (name == "N_RSYM") return str(N_RSYM);
        // The frame templates write N_TSYM for locals and parameters alike, and the code put in
        // their place is N_PSYM.
        if (name == "N_TSYM") return str(N_PSYM);
        if (name == "N_STSYM") return str(N_STSYM);
        if (name == "N_FUNCTION") return str(N_FUN);
        raise_internal_error(200401152);
    });
}

// ---------------------------------------------------------------------------------------------
// Type numbers

std::string TDebugInfoStabs::def_stab_number(tdef* def) {
    if (!def) raise_internal_error(200403091);
    // Routine types never get a type stab from insert_def; they count as written from the first
    // mention, otherwise the check below would reject the number a method entry asks for.
    if (def->typ == procdef) def->dbg_state = dbg_state_written;
    // A type stab may only mention types already written or being written.
    if (writing_def_stabs && def->dbg_state != dbg_state_writing &&
        def->dbg_state != dbg_state_written)
        raise_internal_error(200403091);
    // This mark is what write_symtable_defs later looks for: a type that nobody asked a number for
    // stays unused and is not written on its own account.
    if (def->dbg_state == dbg_state_unused) def->dbg_state = dbg_state_used;
    // A number is given out once and kept until reset_def_numbers, so later calls return the same
    // text.
    if (def->stab_number == 0) {
        // A class owns two numbers: its instance record, then itself (the pointer to it).
        const int32_t wanted = is_class_def(def) ? 2 : 1;
        // Tested before the addition, since the result is narrowed to 16 bits. At 65534 an
        // ordinary type still gets 65535, but a class would need 65536 and is reported.
        if (defnumber_count + wanted > 0xFFFF) raise_internal_error(ie_stab_numbers_exhausted);
        defnumber_count = static_cast<uint16_t>(defnumber_count + wanted);
        // The type keeps the higher number. With the counter at 7 a class takes 8 and 9,
        // stab_number is 9, and def_stab_classnumber derives 8 for the instance record.
        def->stab_number = defnumber_count;
        // The list is indexed by type number. Slot 0 and the slot of a class's record number hold
        // no type, which is why reset_def_numbers tests each entry. Growing by 250 spare slots
        // avoids a resize for every new type.
        if (defnumber_count >= defnumber_list.size()) defnumber_list.resize(defnumber_count + 250);
        defnumber_list[defnumber_count] = def;
    }
    return str(def->stab_number);
}

// Puts every listed type back to "no number, unused", because the type objects outlive the pass
// that numbered them. The list must be walked before it is cleared; it is the only record of which
// types were touched.
void TDebugInfoStabs::reset_def_numbers() {
    for (tdef* def : defnumber_list)
        if (def) {
            def->stab_number = 0;
            def->dbg_state = dbg_state_unused;
        }
    defnumber_list.clear();
    defnumber_count = 0;
    writing_def_stabs = false;
}

std::string TDebugInfoStabs::def_stab_classnumber(tdef* def) {
    // Called first for its effect: the class must have its pair of numbers before one can be
    // subtracted. For any other type both numbers are the same.
    std::string number = def_stab_number(def);
    if (is_class_def(def)) return str(def->stab_number - 1);
    return number;
}

// ---------------------------------------------------------------------------------------------
// Type strings

std::string TDebugInfoStabs::def_stab_string(tdef* def) {
    // Yields the text that follows the "=" of a type stab. A procdef is the exception: its string
    // is a complete stab, quotes and fields included, and insert_def_stab therefore uses it
    // unchanged.
    switch (def->typ) {
    case arraydef: return array_stab_string(def);
    case recorddef: return record_stab_string(def);
    case pointerdef: return "*" + def_ref(static_cast<tpointerdef*>(def)->pointeddef);
    case orddef: return ord_stab_string(def);
    case stringdef: return string_stab_string(def);
    case enumdef: return enum_stab_string(def);
    case procdef: return procdef_stab_string(static_cast<tprocdef*>(def));
    case objectdef: return object_stab_string(def);
    case filedef: {
        const std::string l = def_ref(predef_longint);
        const std::string b = def_ref(predef_byte);
        const std::string c = def_ref(predef_char);
        // Offsets and widths are fixed text in bits: three 32-bit fields fill 0 to 95, then 32
        // bytes at 96, 16 bytes at 352 and 256 characters at 480, ending at bit 2528, which is 316
        // bytes. Only the total size comes from the type, so a change to the layout of file
        // variables must be repeated here.
        return expand_def_template(
            def,
            "s${savesize}HANDLE:$1,0,32;MODE:$1,32,32;RECSIZE:$1,64,32;_PRIVATE:ar$1;1;32;$3,96,"
            "256;USERDATA:ar$1;1;16;$2,352,128;NAME:ar$1;0;255;$3,480,2048;;",
            {l, b, c});
    }
    case formaldef:
    case variantdef:
    case undefineddef: return expand_def_template(def, "formal${numberstring};");
    case setdef: {
        // The size attribute counts bits: a set of 32 bytes starts with "@s256;". The product is
        // formed in 64 bits.
        const std::string bits = str(int64_t{def->size()} * 8);
        return expand_def_template(def, "@s$1;S$2",
                                   {bits, def_ref(static_cast<tsetdef*>(def)->elementdef)});
    }
    // Pointer to a function with the given result type; the parameters are not described.
    case procvardef: return "*f" + def_ref(static_cast<tprocvardef*>(def)->returndef);
    case floatdef: return float_stab_string(def);
    // A class reference is written as a mere reference to the predefined VMT pointer type, which
    // is why insert_def_dependencies writes that type first.
    case classrefdef: return def_ref(predef_pvmt);
    case abstractdef:
    case errordef:
    // These kinds have no description, so reaching one means that a type which cannot be debugged
    // got a number.
    case forwarddef: raise_internal_error(200512203);
    }
    raise_internal_error(200512203);
}

std::string TDebugInfoStabs::ord_stab_string(tdef* def) {
    auto* od = static_cast<torddef*>(def);
    // The range names the type's own number as its base, the stabs way to introduce a basic type.
    // The bounds are cut to their low 32 bits: a type numbered 5 with the bounds 0 and 255 gives
    // "r5;0;255;".
    auto range = [&] {
        return expand_def_template(def, "r${numberstring};$1;$2;",
                                   {low32(od->low), low32(od->high)});
    };
    // With this switch no negative built-in number is used: each kind is spelt out as a range,
    // apart from uvoid.
    if (current_settings.global_switches.contains(cs_gdb_valgrind)) {
        switch (od->ordtype) {
        // A type defined as its own number is how stabs expresses void.
        case uvoid: return def_stab_number(def);
        case u32bit:
        case u64bit:
        case s64bit: return expand_def_template(def, "r${numberstring};0;-1;");
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit: return expand_def_template(def, "r${numberstring};0;255;");
        case u8bit:
        case u16bit:
        case s8bit:
        case s16bit:
        case s32bit:
        case uchar:
        case uwidechar:
        case scurrency: return range();
        }
        return range();
    }
    // The negative numbers are the built-in types of the stabs reader.
    switch (od->ordtype) {
    case uvoid: return def_stab_number(def);
    case uchar: return "-20;";
    case uwidechar: return "-30;";
    case bool8bit: return "-21;";
    case bool16bit: return "-22;";
    case bool32bit:
    case bool64bit: return "-23;";
    case u64bit: return "-32;";
    case s64bit: return "-31;";
    case u8bit:
    case u16bit:
    case u32bit:
    case s8bit:
    case s16bit:
    case s32bit:
    case scurrency: return range();
    }
    return range();
}

std::string TDebugInfoStabs::string_stab_string(tdef* def) {
    auto* sd = static_cast<tstringdef*>(def);
    switch (sd->stringtype) {
    case st_shortstring: {
        // An open string (length 0) is described as string[255].
        const int64_t n = sd->len == 0 ? 255 : sd->len;
        const std::string b = def_ref(predef_byte);
        const std::string c = def_ref(predef_char);
        return expand_def_template(def, "s$1length:$2,0,8;st:ar$2;1;$3;$4,8,$5;;",
                                   {str(n + 1), b, str(n), c, str(n * 8)});
    }
    case st_longstring: {
        // Four length bytes and one dummy byte come before the characters, so the size is n + 5
        // and st starts at bit 40. The dummy field is passed as the sixth argument because it was
        // put between fields that already had their numbers.
        const int64_t n = sd->len;
        const std::string u = def_ref(predef_ulong);
        const std::string c = def_ref(predef_char);
        const std::string b = def_ref(predef_byte);
        return expand_def_template(def, "s$1length:$2,0,32;dummy:$6,32,8;st:ar$2;1;$3;$4,40,$5;;",
                                   {str(n + 5), u, str(n), c, str(n * 8), b});
    }
    // Only a pointer to the first character is described; length and other management data stay
    // invisible to the debugger.
    case st_ansistring: return "*" + def_ref(predef_char);
    case st_widestring: return "*" + def_ref(predef_widechar);
    }
    return {};
}

std::string TDebugInfoStabs::enum_stab_string(tdef* def) {
    auto* ed = static_cast<tenumdef*>(def);
    const int32_t size = def->size();
    // Four bytes is the size a reader assumes, so any other needs the attribute. A one-byte type
    // with the values A and B gives "@s8;eA:0,B:1,;".
    std::string s = size != 4 ? "@s" + str(int64_t{size} * 8) + ";e" : "e";
    for (tenumsym* e = ed->firstenum; e; e = e->nextenum)
        s += e->name() + ":" + str(e->value) + ",";
    return s + ";";
}

std::string TDebugInfoStabs::float_stab_string(tdef* def) {
    switch (static_cast<tfloatdef*>(def)->floattype) {
    case s32real:
    case s64real:
    // A range with the byte size as lower bound and 0 as upper bound is the stabs notation for a
    // floating type: an 8-byte real gives "r", the reference to the LongInt type, then ";8;0;".
    case s80real: return expand_def_template(def, "r$1;${savesize};0;", {def_ref(predef_longint)});
    case s64comp:
    case s64currency:
        // The two kinds that hold scaled or whole 64-bit values differ from the real ones by the
        // minus sign before the size.
        return expand_def_template(def, "r$1;-${savesize};0;", {def_ref(predef_longint)});
    case s128real: raise_internal_error(200509261);
    }
    raise_internal_error(200509261);
}

std::string TDebugInfoStabs::array_stab_string(tdef* def) {
    auto* ad = static_cast<tarraydef*>(def);
    // A bit-packed array has elements that do not start on bytes, so it is written as a bit string
    // over its index range. Ten elements of one bit give the size attribute "@s10;"; the element
    // type itself is not mentioned.
    if (ad->is_bitpacked()) {
        const int64_t bits = ad->element_bit_size() * int64_t{ad->element_count()};
        // Expanded for the index type and not for the array, so ${numberstring} is the number of
        // the index type.
        const std::string range = expand_def_template(ad->rangedef, "r${numberstring};$1;$2;",
                                                      {str(ad->lowrange), str(ad->highrange)});
        return expand_def_template(def, "@s$1;@S;S$2", {str(bits), range});
    }
    // The ordinary form is index type, low bound, high bound and element type;
    // insert_def_dependencies writes both types beforehand.
    const std::string r = def_ref(ad->rangedef);
    return expand_def_template(def, "ar$1;$2;$3;$4",
                               {r, str(ad->lowrange), str(ad->highrange), def_ref(ad->elementdef)});
}

std::string TDebugInfoStabs::field_entries(tdef* def, TSymtable* fields) {
    // The fields of a bit-packed record already have bit offsets and bit sizes.
    auto* layout = dynamic_cast<tabstractrecordsymtable*>(fields);
    const bool bitpacked = layout && layout->is_bitpacked();
    std::string s;
    for (int32_t i = 0; i < fields->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(fields->sym_list->get(i));
        // Static fields have no place in an instance. insert_sym_stab describes them as variables
        // of their own.
        if (!sym || sym->typ != fieldvarsym || sym->symoptions.contains(sp_static)) continue;
        auto* f = static_cast<tfieldvarsym*>(sym);
        const std::string name = f->name();
        const std::string type = field_visibility(f->symoptions) + def_ref(f->vardef);
        // Byte offsets and sizes become bits: a 4-byte field at byte 4 is written as ",32,32;".
        int64_t offset = int64_t{f->fieldoffset} * 8;
        // Capped before the multiplication: 0x0FFFFFFF bytes are 2147483640 bits, which still fits
        // a signed 32-bit number.
        int64_t bits = std::min<int64_t>(f->size(), 0x0FFFFFFF) * 8;
        if (bitpacked) {
            offset = f->fieldoffset;
            bits = f->vardef ? f->vardef->packed_bit_size() : 0;
        }
        s += expand_def_template(def, "$1:$2,$3,$4;", {name, type, str(offset), str(bits)});
    }
    return s;
}

// Builds one entry per method name, used by object_stab_string only. Parameter types appear by
// name and not by number, so only the result type needs a number here.
std::string TDebugInfoStabs::method_entries(tobjectdef* od) {
    std::string s;
    TSymtable* fields = od->member_table;
    for (int32_t i = 0; i < fields->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(fields->sym_list->get(i));
        if (!sym || sym->typ != procsym) continue;
        auto* ps = static_cast<tprocsym*>(sym);
        if (ps->procdef_count() == 0) continue;
        // Only the first routine of an overloaded name is described.
        tprocdef* pd = ps->get_procdef(0);
        const std::string name = ps->name();
        // Gives the routine a number and marks it written, so the strict check in def_stab_number
        // passes although no type stab for it exists.
        const std::string number = def_stab_number(pd);
        const std::string result = def_ref(pd->returndef);
        std::string argtext;
        // The marker goes in front of the parameter names, which are appended to the same text
        // below.
        if (pd->proctypeoption == potype_constructor) argtext = "__ct__";
        if (pd->proctypeoption == potype_destructor) argtext = "__dt__";
        for (int32_t j = 0; pd->paras && j < pd->paras->count(); ++j) {
            auto* para = static_cast<tparavarsym*>(pd->paras->get(j));
            tdef* type = para->vardef;
            // An untyped parameter has no type name to show, so its passing mode is used instead,
            // in the same form of length and text: "5const".
            if (type && type->typ == formaldef) {
                switch (para->varspez) {
                case vs_const: argtext += "5const"; break;
                case vs_var: argtext += "3var"; break;
                case vs_out: argtext += "3out"; break;
                case vs_value: break;
                }
            } else if (type && type->typesym) {
                const std::string tname = type->typesym->name();
                // Each name is preceded by its length, which lets a reader split the text: LONGINT
                // becomes "7LONGINT".
                argtext += str(static_cast<int64_t>(tname.size())) + tname;
            } else {
                // The same form for a type without a name; "unnamedtype" has 11 characters.
                argtext += "11unnamedtype";
            }
        }
        // A dot marks a method that is not virtual. A virtual one gets "*", its extnumber and the
        // record number of the class that owns it.
        std::string virtual_part = ".";
        if (pd->procoptions.contains(po_virtualmethod))
            virtual_part = "*" + str(pd->extnumber) + ";" +
                           def_stab_classnumber(pd->_class ? pd->_class : od) + ";";
        // A public, non-virtual DRAW with number 12, result reference "3" and one LONGINT
        // parameter gives "DRAW::12=##3;:7LONGINT;2A.;".
        s += expand_def_template(
            od, "$1::$2=##$3;:$4;$5A$6;",
            {name, number, result, argtext, method_visibility(pd->symoptions), virtual_part});
    }
    return s;
}

std::string TDebugInfoStabs::record_stab_string(tdef* def) {
    auto* rd = static_cast<trecorddef*>(def);
    return "s" + str(def->size()) + field_entries(def, rd->member_table) + ";";
}

// Has two results for a class, chosen by dbg_class_written: the full instance record while
// insert_object_def has the flag set, and a pointer to that record at other times. Objects that
// are not classes get the record directly.
std::string TDebugInfoStabs::object_stab_string(tdef* def) {
    auto* od = static_cast<tobjectdef*>(def);
    // Outside its record stab a class is the pointer to its instance record.
    if (is_class_def(od) && !od->dbg_class_written) return "*" + def_stab_classnumber(od);
    // The size is that of the instance data, taken from the member table.
    std::string s = "s" + str(od->member_table->data_size);
    // One base class, not virtual, public, at offset 0. Its record number is used and not the
    // pointer, as the ancestor's fields are embedded.
    if (od->childof) s += "!1,020," + def_stab_classnumber(od->childof) + ";";
    s += field_entries(od, od->member_table);
    // The VMT pointer is a field of the object that first introduces it. Descendants get it
    // through their base class, so writing it again would describe it twice.
    if (has_vmt(od) && !has_vmt(od->childof))
        s += "$vf" + def_stab_classnumber(od) + ":" + def_ref(predef_vtblarray) + "," +
             str(int64_t{od->vmt_offset} * 8) + ";";
    s += method_entries(od);
    if (!has_vmt(od)) return s + ";";
    // Looks for the topmost ancestor that still has a VMT, the one whose record contains the
    // pointer field. If C descends from B and B from A, and only A has none, B is named.
    tobjectdef* anc = od;
    while (has_vmt(anc->childof))
        anc = anc->childof;
    return s + ";~%" + def_stab_classnumber(anc) + ";";
}

std::string TDebugInfoStabs::procdef_stab_string(tprocdef* pd) {
    std::string name = pd->procsym ? pd->procsym->name() : std::string();
    const std::string own_name = name;
    // A method is prefixed with the name of its object's table, such as "TSHAPE__DRAW"; own_name
    // keeps the bare name for the nesting part.
    if (pd->owner && pd->owner->table_type == ObjectSymtable)
        name = table_name(pd->owner) + "__" + name;
    // Capital F is a routine visible outside the module, small f a local one.
    const std::string letter = pd->procoptions.contains(po_global) ? "F" : "f";
    std::string nesting;
    // A routine declared inside another adds its own name and its parent's, so INNER within OUTER
    // gives ",INNER,OUTER". The owner must be the local table of a procdef.
    if (!current_settings.global_switches.contains(cs_gdb_valgrind) && pd->owner &&
        pd->owner->table_type == localsymtable && pd->owner->def_owner &&
        pd->owner->def_owner->typ == procdef) {
        auto* parent = static_cast<tprocdef*>(pd->owner->def_owner);
        if (parent->procsym) nesting = "," + own_name + "," + parent->procsym->name();
    }
    // The stab is complete here, with quotes, code, line and address, unlike the strings of other
    // types.
    return "\"" + name + ":" + letter + def_ref(pd->returndef) + nesting + "\"," + str(N_FUN) +
           ",0," + str(pd->fileinfo.line) + "," + pd->mangled_name();
}

// ---------------------------------------------------------------------------------------------
// Type stabs

void TDebugInfoStabs::insert_def_stab(TAsmList& list, tdef* def) {
    std::string text;
    if (def->typ == procdef) {
        text = procdef_stab_string(static_cast<tprocdef*>(def));
    } else {
        // The same class comes here twice from insert_object_def. While the flag is set the stab
        // defines the record number, otherwise the class's own number.
        const bool class_record =
            is_class_def(def) && static_cast<tobjectdef*>(def)->dbg_class_written;
        const std::string number = class_record ? def_stab_classnumber(def) : def_stab_number(def);
        text = expand_def_template(def, "\"${sym_name}:$1$2=", {def_tag(def), number});
        // Appended after expansion, never passed through a template: the text can contain '$', as
        // in "$vf", which would be taken for an argument or variable.
        text += def_stab_string(def);
        text += expand_def_template(def, "\",${N_LSYM},0,0,0");
    }
    list.append(new_stab(stab_stabs, text));
}

// Writes the types that the string of def will mention, so that def_stab_number finds them written
// or in progress. Whatever def_stab_string refers to for a kind must be covered here too,
// otherwise the check for that kind raises an internal error.
void TDebugInfoStabs::insert_def_dependencies(TAsmList& list, tdef* def) {
    switch (def->typ) {
    case stringdef: {
        auto* sd = static_cast<tstringdef*>(def);
        // A wide string refers to the wide character type alone, so Char and Byte are not needed.
        if (sd->stringtype == st_widestring) {
            insert_def(list, predef_widechar);
            break;
        }
        insert_def(list, predef_char);
        insert_def(list, predef_byte);
        // The length field of a long string is a LongWord: it must be written first as well.
        if (sd->stringtype == st_longstring) insert_def(list, predef_ulong);
        break;
    }
    case floatdef: insert_def(list, predef_longint); break;
    case filedef:
        insert_def(list, predef_longint);
        insert_def(list, predef_byte);
        insert_def(list, predef_char);
        break;
    case classrefdef: insert_def(list, predef_pvmt); break;
    // Self-reference ends in insert_def: for a record with a pointer to its own type, the record
    // is already marked as being written when the pointer asks for it.
    case pointerdef: insert_def(list, static_cast<tpointerdef*>(def)->pointeddef); break;
    case setdef: insert_def(list, static_cast<tsetdef*>(def)->elementdef); break;
    case procvardef:
    case procdef: insert_def(list, static_cast<tabstractprocdef*>(def)->returndef); break;
    case arraydef:
        insert_def(list, static_cast<tarraydef*>(def)->rangedef);
        insert_def(list, static_cast<tarraydef*>(def)->elementdef);
        break;
    case recorddef: {
        TSymtable* fields = static_cast<trecorddef*>(def)->member_table;
        for (int32_t i = 0; i < fields->sym_list->count(); ++i)
            if (auto* sym = static_cast<tsym*>(fields->sym_list->get(i)))
                field_write_defs(sym, list);
        break;
    }
    // A base type that is null is fine, as insert_def ignores null.
    case enumdef: insert_def(list, static_cast<tenumdef*>(def)->basedef); break;
    case objectdef: {
        auto* od = static_cast<tobjectdef*>(def);
        insert_def(list, predef_vtblarray);
        // The nearest ancestor comes first, but writing it handles its own ancestors as
        // dependencies, so the root's stab still ends up ahead.
        for (tobjectdef* anc = od->childof; anc; anc = anc->childof)
            insert_def(list, anc);
        TSymtable* fields = od->member_table;
        for (int32_t i = 0; i < fields->sym_list->count(); ++i)
            if (auto* sym = static_cast<tsym*>(fields->sym_list->get(i)))
                field_write_defs(sym, list);
        // A second walk over the same list, for the methods, once the types of the fields are
        // done.
        for (int32_t i = 0; i < fields->sym_list->count(); ++i)
            if (auto* sym = static_cast<tsym*>(fields->sym_list->get(i)))
                method_write_defs(sym, list);
        break;
    }
    case abstractdef:
    case orddef:
    case formaldef:
    case forwarddef:
    case errordef:
    case variantdef:
    case undefineddef: break;
    }
}

// A class needs two stabs, in this order. With the numbers 8 and 9, the first defines 8 as the
// record under the class name and the second defines 9 as "*8" without a name.
void TDebugInfoStabs::insert_object_def(TAsmList& list, tdef* def) {
    auto* od = static_cast<tobjectdef*>(def);
    if (is_class_def(od)) {
        // The instance record under the class's name, then the nameless pointer to it.
        od->dbg_class_written = true;
        insert_def_stab(list, od);
        od->dbg_class_written = false;
        // Hiding the symbol makes ${sym_name} empty, so the class name stays bound to the record.
        // It must come back on every way out, since the type is still in use; hence the catch.
        tsym* saved = od->typesym;
        od->typesym = nullptr;
        try {
            insert_def_stab(list, od);
        } catch (...) {
            od->typesym = saved;
            throw;
        }
        od->typesym = saved;
    } else {
        insert_def_stab(list, od);
    }
    // A separate static symbol gives the debugger the address of the VMT. Its name joins the
    // owner's name and the object's, so an owner without a name gets none.
    if (has_vmt(od) && od->owner && od->owner->name)
        list.append(new_stab(stab_stabs, "\"vmt_" + *od->owner->name + od->objname + ":S" +
                                             def_ref(predef_vmt_record) + "\"," + str(N_STSYM) +
                                             ",0,0," + od->vmt_mangled_name()));
}

void TDebugInfoStabs::insert_def(TAsmList& list, tdef* def) {
    if (!def) return;
    // "Writing" counts as done: a type in progress can be mentioned by its number, and stopping
    // here ends the recursion for types that refer to each other.
    if (def->dbg_state == dbg_state_writing || def->dbg_state == dbg_state_written) return;
    // A generic gets no stab and its dependencies are not followed; marking it as written keeps it
    // from being looked at again.
    if (def->defoptions.contains(df_generic)) {
        def->dbg_state = dbg_state_written;
        return;
    }
    // Must come before the dependencies are written, as they may lead back to this type.
    def->dbg_state = dbg_state_writing;
    insert_def_dependencies(list, def);
    // For a procdef only the dependencies are written. Its own stab belongs next to the code and
    // comes from procdef_stabs.
    if (def->typ == objectdef)
        insert_object_def(list, def);
    else if (def->typ != procdef)
        insert_def_stab(list, def);
    def->dbg_state = dbg_state_written;
}

void TDebugInfoStabs::write_symtable_defs(TAsmList& list, TSymtable* symtable) {
    const std::string frame = debug_table_frame(symtable);
    if (!frame.empty()) list.append(new tai_comment("Defs - Begin " + frame));
    // The old value is put back instead of false, so a nested call leaves the check of the outer
    // one switched on.
    const bool old_writing = writing_def_stabs;
    writing_def_stabs = true;
    for (int32_t i = 0; i < symtable->def_list->count(); ++i) {
        auto* def = static_cast<tdef*>(symtable->def_list->get(i));
        // Only types that were asked for are started from here. An unused one can still be written
        // when insert_def meets it as a dependency.
        if (def && !def->defoptions.contains(df_deleted) && def->dbg_state == dbg_state_used)
            insert_def(list, def);
    }
    writing_def_stabs = old_writing;
    if (!frame.empty()) list.append(new tai_comment("Defs - End " + frame));
}

// ---------------------------------------------------------------------------------------------
// Symbol stabs

std::string TDebugInfoStabs::register_sym_stab(tsym* sym, const std::string& number) {
    auto* v = static_cast<tabstractnormalvarsym*>(sym);
    const int32_t index = arm_register_index(v->localloc.register_());
    // A register without a positive index cannot be described. The empty result travels back to
    // insert_sym_stab, which then adds nothing.
    if (index <= 0) return {};
    return expand_sym_template(sym, "\"${name}:r$1\",${N_RSYM},0,${line},$2",
                               {number, str(arm_stab_register_table[index])});
}

std::string TDebugInfoStabs::var_sym_stab(tsym* sym) {
    auto* v = static_cast<tabstractnormalvarsym*>(sym);
    const TCGLoc loc = v->localloc.loc;
    if (sym->typ == staticvarsym) {
        // An external variable has its storage elsewhere and is not described here.
        if (v->varoptions.contains(vo_is_external)) return {};
        const std::string number = def_ref(v->vardef);
        if (is_debug_register_location(loc)) return register_sym_stab(sym, number);
        // Typed constants carry initial data and get the code for initialised storage; other
        // static variables get the one for uninitialised storage. The name chosen becomes a
        // template variable and is resolved in expand_sym_template.
        const std::string code = v->varoptions.contains(vo_is_typed_const) ? "N_STSYM" : "N_LCSYM";
        // For a thread variable the address is four bytes past its symbol, so the last field reads
        // as the mangled name followed by "+4".
        return expand_sym_template(
            sym, "\"${name}:$1\",${" + code + "},0,${line},${mangledname}$2",
            {"S" + number, v->varoptions.contains(vo_is_thread_var) ? "+4" : ""});
    }
    // A local that is never referenced has no storage to describe.
    if (sym->owner && sym->owner->table_type == localsymtable && sym->refs == 0) return {};
    return frame_sym_stab(sym, def_ref(v->vardef));
}

// Shared by locals and parameters: the caller supplies the type part, including a leading "v" or
// "p", and the location decides between a frame offset and a register stab. Any other location is
// an internal error.
std::string TDebugInfoStabs::frame_sym_stab(tsym* sym, const std::string& number) {
    auto* v = static_cast<tabstractnormalvarsym*>(sym);
    const TCGLoc loc = v->localloc.loc;
    if (loc == LOC_REFERENCE)
        return expand_sym_template(sym, "\"${name}:$1\",${N_TSYM},0,${line},$2",
                                   {number, str(v->localloc.reference.offset)});
    if (is_debug_register_location(loc)) return register_sym_stab(sym, number);
    raise_internal_error(2003091814);
}

std::string TDebugInfoStabs::para_sym_stab(tsym* sym) {
    auto* p = static_cast<tparavarsym*>(sym);
    const TCGLoc loc = p->localloc.loc;
    tabstractprocdef* routine = owning_routine(sym);
    if (p->varoptions.contains(vo_is_self)) {
        if (loc != LOC_REFERENCE && loc != LOC_REGISTER && loc != LOC_CREGISTER)
            raise_internal_error(2003091815);
        // A self that lives in a register gets no stab, although it is a legal location.
        if (loc != LOC_REFERENCE) return {};
        const std::string offset = str(p->localloc.reference.offset);
        // In class and static methods self is no instance, so it is shown under the name pvmt with
        // the VMT pointer type.
        if (routine && (routine->procoptions.contains(po_classmethod) ||
                        routine->procoptions.contains(po_staticmethod)))
            return expand_sym_template(sym, "\"pvmt:p$1\",${N_TSYM},0,0,$2",
                                       {def_ref(predef_pvmt), offset});
        tdef* object = p->vardef;
        // The class that owns the method takes precedence over the declared type of the parameter.
        if (routine && routine->typ == procdef && static_cast<tprocdef*>(routine)->_class)
            object = static_cast<tprocdef*>(routine)->_class;
        // A class value already is a pointer and is passed by value; any other object is passed by
        // address and marked as a reference parameter.
        const std::string kind = is_class_def(object) ? "p" : "v";
        // "$$t" is the escaped form of the name "$t", and the line field is a fixed 0.
        return expand_sym_template(sym, "\"$$t:$1\",${N_TSYM},0,0,$2",
                                   {kind + def_ref(object), offset});
    }
    // Passed by address and used in place: the stab says "reference parameter".
    return frame_sym_stab(sym, (is_reference_parameter(sym) ? "v" : "p") + def_ref(p->vardef));
}

std::string TDebugInfoStabs::const_sym_stab(tsym* sym) {
    // Default parameter values are no constants of the program.
    if (sym->owner && sym->owner->table_type == parasymtable) return {};
    if (current_settings.global_switches.contains(cs_gdb_valgrind)) return {};
    // The value goes in as an argument, not as template text, so a '$' within a string constant
    // survives. An integer constant 5 ends up as ":c=i5;".
    return expand_sym_template(sym, "\"${name}:c=$1;\",${N_FUNCTION},0,${line},0",
                               {const_value_text(static_cast<tconstsym*>(sym))});
}

// Chooses the stab by symbol kind. Most kinds leave their text in `text`, which is appended at the
// end when not empty; types and routines do their own output.
void TDebugInfoStabs::insert_sym_stab(TAsmList& list, tsym* sym) {
    std::string text;
    switch (sym->typ) {
    case staticvarsym:
    case localvarsym: text = var_sym_stab(sym); break;
    case paravarsym: text = para_sym_stab(sym); break;
    case fieldvarsym:
        // Instance fields are part of the record string of their object; only static ones are
        // variables with an address.
        if (sym->symoptions.contains(sp_static) && sym->owner &&
            sym->owner->table_type == ObjectSymtable)
            text = expand_sym_template(
                sym, "\"${ownername}__${name}:S$1\",${N_LCSYM},0,${line},${mangledname}",
                {def_ref(static_cast<tfieldvarsym*>(sym)->vardef)});
        break;
    case typesym: {
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        if (!def) raise_internal_error(200509262);
        const std::string number = def_ref(def);
        // Appended at once, and not through `text`, so that the name of the type precedes the
        // stabs of its members.
        list.append(
            new_stab(stab_stabs, expand_sym_template(sym, "\"${name}:$1$2\",${N_LSYM},0,${line},0",
                                                     {def_tag(def), number})));
        // Reaches the methods and static fields of an object, which are found in its member table
        // and not in that of the module.
        if (def->typ == objectdef)
            write_symtable_syms(list, static_cast<tobjectdef*>(def)->member_table);
        break;
    }
    case procsym: {
        auto* ps = static_cast<tprocsym*>(sym);
        // Overloads taken over from another symbol have their code in another module's list.
        for (int32_t i = 0; i < ps->procdef_count(); ++i)
            if (ps->get_procdef(i)->procsym == ps) procdef_stabs(list, ps->get_procdef(i));
        break;
    }
    case constsym: text = const_sym_stab(sym); break;
    case labelsym: text = expand_sym_template(sym, "\"${name}\",${N_LSYM},0,${line},0"); break;
    case abstractsym:
    case unitsym:
    case enumsym:
    case errorsym:
    case syssym:
    case absolutevarsym:
    case propertysym:
    case macrosym: break;
    }
    if (!text.empty()) list.append(new_stab(stab_stabs, text));
    // Set even when nothing was written, so a symbol reached again by another route is not
    // considered twice.
    sym->is_dbg_written = true;
}

void TDebugInfoStabs::write_symtable_syms(TAsmList& list, TSymtable* symtable) {
    const std::string frame = debug_table_frame(symtable);
    if (!frame.empty()) list.append(new tai_comment("Syms - Begin " + frame));
    for (int32_t i = 0; i < symtable->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(symtable->sym_list->get(i));
        // Hidden symbols are left unmarked and get no stab.
        if (sym && !sym->symoptions.contains(sp_hidden) && !sym->is_dbg_written)
            insert_sym_stab(list, sym);
    }
    if (!frame.empty()) list.append(new tai_comment("Syms - End " + frame));
}

// ---------------------------------------------------------------------------------------------
// Routines

void TDebugInfoStabs::procdef_stabs(TAsmList& /*list*/, tprocdef* pd) {
    tai* start = pd->dbg_start_marker;
    tai* end = pd->dbg_end_marker;
    // Without both markers there is no generated code for the stabs to be attached to.
    if (!start || !end) return;
    TAsmList& code = *current_asmdata->asm_lists[al_procedures];
    const std::string procname = pd->procsym ? pd->procsym->name() : std::string();
    const std::string mangled = pd->mangled_name();

    TAsmLabel* end_label = current_asmdata->new_label(alt_dbgtype);
    // Placed in front of the end marker, so its address is the end of the code; the closing
    // bracket below refers to it.
    code.insert_before(new tai_label(end_label), end);

    TAsmList brackets;
    auto* result = static_cast<tabstractnormalvarsym*>(pd->funcretsym);
    // The result is described only if it is used and lives in the frame. When it is returned
    // through a hidden parameter the slot holds an address, hence the "X*".
    if (result && result->refs > 0 && result->localloc.loc == LOC_REFERENCE) {
        const bool hidden =
            param_manager && param_manager->returns_in_param(pd->returndef, pd->proccalloption);
        const std::string type = (hidden ? "X*" : "X") + def_ref(pd->returndef);
        const std::string fields =
            "\"," + str(N_PSYM) + ",0,0," + str(result->localloc.reference.offset);
        brackets.append(new_stab(stab_stabs, "\"" + procname + ":" + type + fields));
        // In this mode the result can also be read as RESULT, so the same location gets a second
        // name.
        if (current_settings.mode_switches.contains(m_result))
            brackets.append(new_stab(stab_stabs, "\"RESULT:" + type + fields));
    }
    // Inside the code section, addresses count from the routine's start.
    const std::string relative =
        target_info.flags.contains(tf_use_function_relative_addresses) ? "-" + mangled : "";
    // With relative addresses the opening bracket is the routine's name minus itself, 0, and the
    // closing one is the length of the routine.
    brackets.append(new_stab(stab_stabn, str(N_LBRAC) + ",0,0," + mangled + relative));
    brackets.append(new_stab(stab_stabn, str(N_RBRAC) + ",0,0," + end_label->name() + relative));
    // Each move after the end marker lands directly behind it, so what is moved later stands
    // earlier. The brackets go first so that the parameters and locals, moved last, come before
    // them. The final order is routine stab, code, end label, variables, result, brackets.
    move_items_after(code, end, brackets);

    TAsmList routine_stab;
    // Called directly because insert_def writes no stab for a procdef.
    insert_def_stab(routine_stab, pd);
    move_items_before(code, start, routine_stab);

    TAsmList syms;
    if (pd->parast) write_symtable_syms(syms, pd->parast);
    // The table kind is tested because only a true local table holds variables of this routine.
    if (pd->localst && pd->localst->table_type == localsymtable)
        write_symtable_syms(syms, pd->localst);
    move_items_after(code, end, syms);
}

// ---------------------------------------------------------------------------------------------
// Lines

void TDebugInfoStabs::insert_file_stabs(TAsmList& list, TLinkedListItem* location,
                                        const std::string& path, const std::string& name,
                                        int32_t stab_code, TAsmLabel* label) {
    TAsmList items;
    const std::string fields = "\"," + str(stab_code) + ",0,0," + label->name();
    // A path "./" normalises to nothing and is left out.
    const std::string dir =
        path.empty() ? std::string() : backslash_to_slash(normalize_path(path, false));
    // Directory and file name are two stabs with the same code and the same label; the directory
    // has to come first.
    if (!dir.empty()) items.append(new_stab(stab_stabs, "\"" + dir + fields));
    items.append(new_stab(stab_stabs, "\"" + normalize_file_name(name) + fields));
    items.append(new tai_label(label));
    // Without a location the items go to the end of the list.
    if (location)
        move_items_before(list, location, items);
    else
        move_items_to_end(list, items);
}

// Walks the finished code once and puts line stabs in front of instructions. New items are
// inserted before the current one, so the walk does not meet them. The section, the function name
// and the last position are carried from item to item; instructions outside the code section are
// passed over.
void TDebugInfoStabs::insert_line_info(TAsmList& list) {
    TAsmSectiontype section = sec_code;
    std::string function_name;
    tfileposinfo last{};
    const bool relative = target_info.flags.contains(tf_use_function_relative_addresses);
    for (TLinkedListItem* p = list.first(); p; p = p->next) {
        auto* item = static_cast<tai*>(p);
        if (item->typ == ait_section) {
            section = static_cast<tai_section*>(item)->sectype;
        } else if (item->typ == ait_function_name) {
            function_name = static_cast<tai_function_name*>(item)->funcname;
        } else if (item->typ == ait_force_line) {
            // Any real line is greater than -1, so the next instruction gets a stab even if its
            // line has not changed.
            last.line = -1;
        } else if (item->typ == ait_instruction && section == sec_code) {
            const tfileposinfo pos = static_cast<tailineinfo*>(item)->fileinfo;
            // Index 0 means no file and triggers no stab. As `last` still takes it over, the next
            // instruction with a file names that file again.
            if (pos.fileindex != 0 && pos.fileindex != last.fileindex) {
                tinputfile* file = module_source_file(pos.fileindex);
                if (file) {
                    insert_file_stabs(list, p, file->path, file->name, N_SOL,
                                      current_asmdata->new_label(alt_dbgfile));
                    last.line = -1;
                }
            }
            if (pos.line > last.line && pos.line != 0) {
                if (!function_name.empty() && relative) {
                    TAsmLabel* label = current_asmdata->new_label(alt_dbgline);
                    // The address is given as the distance from the function to a label, which has
                    // to stand right before the instruction and so is inserted after the stab.
                    list.insert_before(new_stab(stab_stabn, str(N_SLINE) + ",0," + str(pos.line) +
                                                                "," + label->name() + " - " +
                                                                function_name),
                                       p);
                    list.insert_before(new tai_label(label), p);
                } else {
                    // A stabd takes the current address by itself, so neither label nor function
                    // name is needed.
                    list.insert_before(new_stab(stab_stabd, str(N_SLINE) + ",0," + str(pos.line)),
                                       p);
                }
            }
            last = pos;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The module

void TDebugInfoStabs::insert_debug_info() {
    tmodule* module = current_module;
    const tfileposinfo saved_pos = current_filepos;
    TAsmList symbols;
    TAsmList types;
    // Type numbers are local to the module: whatever happens, every numbered type is
    // forgotten again at the end.
    struct cleanup {
        TDebugInfoStabs& w;
        tfileposinfo pos;
        ~cleanup() {
            w.reset_def_numbers();
            current_filepos = pos;
        }
    } guard{*this, saved_pos};
    // From here on the guard restores the position and the type numbers, also when an internal
    // error is thrown.
    current_filepos = module->main_position;
    // The counter is raised before it is used, so the first type gets number 1, or 2 if it is a
    // class.
    defnumber_count = 0;
    defnumber_list.clear();
    // reference_sections looks at this flag to decide which modules define the symbols it refers
    // to.
    module->flags |= static_cast<int32_t>(modflag_debuginfo);

    TAsmList& stabs = *current_asmdata->asm_lists[al_stabs];
    new_section(stabs, sec_data, table_name(module->localsymtable), 0, secorder_default);
    // One of the three names per module that reference_sections refers to; prefix and table must
    // match those used there.
    stabs.append(tai_symbol::create_global_by_name(
        make_mangled_name("DEBUGINFO", module->localsymtable, ""), AT_DATA, 0));

    // Symbols are processed before types, as writing a symbol is what marks its types as used, and
    // write_symtable_defs writes only marked types. Both go to lists of their own so that the
    // output can have the opposite order.
    if (module->globalsymtable) write_symtable_syms(symbols, module->globalsymtable);
    if (module->localsymtable) write_symtable_syms(symbols, module->localsymtable);
    reset_unit_marks();
    write_used_units_defs(types, module);
    if (module->globalsymtable) write_symtable_defs(types, module->globalsymtable);
    if (module->localsymtable) write_symtable_defs(types, module->localsymtable);

    // Types come first in the output, so each number is defined before a symbol stab mentions it.
    move_items_to_end(stabs, types);
    move_items_to_end(stabs, symbols);
}

void TDebugInfoStabs::insert_module_info() {
    tmodule* module = current_module;
    TAsmLabel* start_label = current_asmdata->new_label(alt_dbgfile);
    // Index 1 is the main source file of the module; there may be no list of files at all.
    tinputfile* main_file = module->source_files ? module->source_files->file_by_index(1) : nullptr;

    TAsmList& start = *current_asmdata->asm_lists[al_start];
    const std::string start_name = make_mangled_name("DEBUGSTART", module->localsymtable, "");
    new_section(start, sec_code, start_name, 0, secorder_begin);
    start.append(tai_symbol::create_global_by_name(start_name, AT_DATA, 0));
    // The label is defined in either case, with or without a file to name.
    if (main_file)
        insert_file_stabs(start, nullptr, main_file->path, main_file->name, N_SO, start_label);
    else
        start.append(new tai_label(start_label));

    TAsmLabel* end_label = current_asmdata->new_label(alt_dbgfile);
    TAsmList& end = *current_asmdata->asm_lists[al_end];
    const std::string end_name = make_mangled_name("DEBUGEND", module->localsymtable, "");
    new_section(end, sec_code, end_name, 0, secorder_end);
    end.append(tai_symbol::create_global_by_name(end_name, AT_DATA, 0));
    // An N_SO stab with an empty name closes the module: its label marks where the module's code
    // ends.
    end.append(new_stab(stab_stabs, "\"\"," + str(N_SO) + ",0,0," + end_label->name()));
    end.append(new tai_label(end_label));
}

// Writes one address constant for each of the three debug symbols of a module, so that the linker
// has to resolve them and takes in what defines them.
void TDebugInfoStabs::reference_sections(TAsmList& list) {
    list.append(new tai_section(sec_zvk, "links", 0, secorder_default));
    if (!loaded_modules) return;
    for (auto* p = loaded_modules->first(); p; p = p->next) {
        auto* m = static_cast<tmodule*>(p);
        // Only modules that had debug information written define these symbols; a reference to any
        // other would stay unresolved.
        if (!(static_cast<uint32_t>(m->flags) & modflag_debuginfo)) continue;
        // A unit loaded from its unit file may come without its implementation table; the
        // interface table carries the same name.
        TSymtable* st = m->localsymtable ? static_cast<TSymtable*>(m->localsymtable)
                                         : static_cast<TSymtable*>(m->globalsymtable);
        if (!st) continue;
        for (const char* prefix : {"DEBUGINFO", "DEBUGSTART", "DEBUGEND"})
            list.append(tai_const::create_sym_by_name(make_mangled_name(prefix, st, ""), 0));
    }
}

void dbgstabs_init() {
    // The driver gets a function that creates the writer, so an instance exists only once this
    // format is asked for.
    register_debuginfo({dbg_stabs, "STABS"}, [] {
        return std::unique_ptr<TDebugInfo>(std::make_unique<TDebugInfoStabs>());
    });
}

} // namespace kqc
