// Assembler names built from the scope chain of a declaration, with the CRC folding of long
// routine signatures and the old g++ scheme for C++ routines.
#include "symbols/mangling.h"

#include <cstdio>

#include "infra/basicutils.h"
#include "infra/crc32.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The key a symbol is filed under (the key of its declared name while it is in no table).
std::string key_of(const tsym* sym) {
    // A symbol already in a table has its key as its stored name. One that is not inserted yet
    // gets the key computed from its declared spelling, so a name can be built before insertion.
    if (sym->TFPHashObject::owner()) return sym->name();
    return symbol_key(sym->real_name());
}

// Serves two purposes: the scope walk in make_mangled_name must end on such a table, and
// make_rtti_mangled_name uses a type's own name only when its symbol lives in one.
bool is_unit_level(const TSymtable* st) {
    return st->table_type == globalsymtable || st->table_type == staticsymtable;
}

std::string crc_hex(uint32_t crc) {
    // Eight digits and the terminating zero. The zero padding keeps the width fixed: 0x1A2B
    // becomes "00001A2B".
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", crc);
    return buf;
}

// Takes the running value and returns the next one, so calls are chained, each text starting from
// the result of the one before.
uint32_t crc_of_text(uint32_t crc, const std::string& text) {
    return crc32_update(crc, text.data(), static_cast<int32_t>(text.size()));
}

} // namespace

tmangled_signature routine_signature(tprocdef* pd) {
    tmangled_signature sig;
    if (pd->paras) {
        for (int32_t i = 0; i < pd->paras->count(); ++i) {
            auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
            if (!para->varoptions.contains(vo_is_hidden_para))
                sig.para_texts.push_back(para->vardef->para_type_name());
        }
        // Taken from the full list, so it can be a parameter the loop skipped. For visible A and B
        // followed by a hidden H, para_texts is {A, B} and last_para_text is H. It is used only
        // for the CRC, never for the readable form.
        if (pd->paras->count() > 0) {
            auto* last = static_cast<tparavarsym*>(pd->paras->last());
            sig.last_para_text = last->vardef->para_type_name();
        }
    }
    // A void or missing result leaves result_text unset, and then no "$$" part is written.
    if (pd->returndef && !is_void_type(pd->returndef))
        sig.result_text = pd->returndef->para_type_name();
    return sig;
}

std::string append_mangled_signature(const std::string& name, const tmangled_signature& sig) {
    std::string result = name;
    // Remembered so that folding can drop all that was added and keep only the name itself.
    const std::size_t oldlen = result.size();
    // Appended in place, then cut as a whole new text would be.
    const auto append_cut = [&result](std::string_view separator, const std::string& text) {
        // Cutting after each piece keeps the text within shortstring_max. The lengths tested below
        // are therefore those of the cut text.
        result += separator;
        result += text;
        if (result.size() > shortstring_max) result.resize(shortstring_max);
    };
    for (const std::string& t : sig.para_texts)
        append_cut("$", t);
    if (sig.result_text) append_cut("$$", *sig.result_text);
    const std::size_t added = result.size() - oldlen;
    // "$crc" and eight digits make 12 characters, so an addition of 12 or fewer is left alone
    // because folding would not shorten it. A 20-character name with 65 added is folded (65 > 64);
    // a 120-character name with 10 added stays readable although it reaches 130.
    if (added > 12 && (result.size() > 128 || added > 64)) {
        // Only parameter texts enter the CRC. The result type, though part of the readable form,
        // has no influence on the folded one.
        uint32_t crc = 0xFFFFFFFF;
        for (const std::string& t : sig.para_texts)
            crc = crc_of_text(crc, t);
        // The last parameter enters a second time, so that overloads differing only in their
        // last (possibly hidden) parameter still fold apart. Without parameters the step is
        // skipped.
        if (sig.last_para_text) crc = crc_of_text(crc, *sig.last_para_text);
        result = cut_string(result.substr(0, oldlen) + "$crc" + crc_hex(crc));
    }
    return result;
}

// Walks outwards from `st`, collecting routines and at most one object type in `inner`, then puts
// prefix and unit in front. With prefix "U", suffix "X" and the local table of a parameterless FOO
// in unit SYSTEM, inner is "FOO" and the result "U_SYSTEM_FOO_X".
std::string make_mangled_name(const std::string& prefix, TSymtable* st, const std::string& suffix) {
    if (!st) raise_internal_error(200204212);
    std::string inner;
    while (st && st->table_type == localsymtable) {
        if (!st->def_owner || st->def_owner->typ != procdef) raise_internal_error(200204173);
        auto* routine = static_cast<tprocdef*>(st->def_owner);
        std::string part = routine->procsym ? key_of(routine->procsym) : std::string();
        part = append_mangled_signature(part, routine_signature(routine));
        // Each enclosing routine goes in front, so the outermost ends up first: INNER nested in
        // OUTER gives "INNER", then "OUTER_INNER".
        inner = inner.empty() ? part : cut_string(part + "_" + inner);
        // Continues with the table that holds the routine: another local table, an object's table
        // or a unit-level one.
        st = routine->owner;
    }
    if (st && st->table_type == ObjectSymtable) {
        if (!st->def_owner || st->def_owner->typ != objectdef) raise_internal_error(200204174);
        auto* object = static_cast<tobjectdef*>(st->def_owner);
        // Here inner is empty for a direct member, and the separator stays. Method DRAW of TSHAPE
        // in unit SYSTEM becomes "SYSTEM_TSHAPE_$__DRAW", its last underscore coming from the
        // suffix join.
        inner = cut_string(object->objname + "_$_" + inner);
        st = object->owner;
    }
    // Also catches a chain that ran out of owners, and an object type that is itself declared
    // inside a routine or another object.
    if (!st || !is_unit_level(st)) raise_internal_error(200204175);

    std::string result = prefix.empty() ? std::string() : prefix + "_";
    const std::string table_name = st->name ? *st->name : std::string();
    const bool is_program_scope = main_module && !main_module->is_unit &&
                                  st == static_cast<TSymtable*>(main_module->localsymtable);
    // Cuts drop the right end, so an overlong chain loses its suffix first and keeps prefix and
    // unit.
    result = cut_string(result + (is_program_scope ? "P$" : "") + table_name);
    if (!inner.empty()) result = cut_string(result + "_" + inner);
    if (!suffix.empty()) result = cut_string(result + "_" + suffix);
    // Darwin's assembler treats names beginning with 'L' as local labels.
    if ((target_info.system == system_powerpc_darwin || target_info.system == system_i386_darwin) &&
        !result.empty() && result[0] == 'L')
        result = cut_string("_" + result);
    return result;
}

std::string make_procdef_mangled_name(tprocdef* pd) {
    std::string key = pd->procsym ? key_of(pd->procsym) : std::string();
    // The routine's own key is the suffix and its signature follows afterwards. The signatures of
    // enclosing routines were already added inside make_mangled_name.
    std::string name = make_mangled_name("", pd->procsym ? pd->procsym->owner : pd->owner, key);
    return append_mangled_signature(name, routine_signature(pd));
}

// Each pointer level adds a "P" before the code of its target: a pointer to a pointer to Char
// gives "PPc". An untyped pointer gives just "P", since void contributes nothing.
std::string cpp_mangle_para_type(tdef* def) {
    if (def->typ == pointerdef)
        return "P" + cpp_mangle_para_type(static_cast<tpointerdef*>(def)->pointeddef);
    if (def->typ != orddef) raise_internal_error(2103001);
    switch (static_cast<torddef*>(def)->ordtype) {
    case uvoid: return "";
    case u8bit: return "Uc";
    case u16bit: return "Us";
    case u32bit: return "Ui";
    case u64bit: return "Ux";
    case s8bit: return "Sc";
    case s16bit: return "s";
    case s32bit: return "i";
    case s64bit: return "x";
    case bool8bit:
    case bool16bit:
    case bool32bit:
    case bool64bit: return "b";
    case uchar: return "c";
    case uwidechar: return "w";
    case scurrency: return "x";
    }
    // Reached by an ordinal kind that has no case above.
    raise_internal_error(2103001);
}

std::string make_cpp_mangled_name(tprocdef* pd) {
    std::string name = pd->procsym ? pd->procsym->real_name() : std::string();
    TSymtable* st = pd->procsym ? pd->procsym->owner : pd->owner;
    if (st && st->table_type == ObjectSymtable && pd->_class) {
        tsym* classsym = pd->_class->typesym;
        std::string c = classsym ? upper_string(classsym->real_name()) : pd->_class->objname;
        // The class name is preceded by its length, so TSHAPE is written "6TSHAPE". Constructors
        // and destructors drop the routine's own name: "___6TSHAPE" and "_$_6TSHAPE" before the
        // "F".
        std::string n = std::to_string(c.size());
        if (pd->proctypeoption == potype_destructor)
            name = "_$_" + n + c;
        else if (pd->proctypeoption == potype_constructor)
            name = "___" + n + c;
        else
            name = "_" + name + "__" + n + c;
    } else {
        // A routine outside a class has no class part: Draw with one LongInt parameter becomes
        // "Draw__Fi".
        name += "__";
    }
    name += "F";
    if (pd->maxparacount > 0 && pd->paras) {
        for (int32_t i = 0; i < pd->paras->count(); ++i) {
            auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
            // Only the declared parameters are part of a C++ signature; a hidden one (self,
            // high bounds) has no code and would stop every method.
            if (para->varoptions.contains(vo_is_hidden_para)) continue;
            // By-reference parameters get "R" before the type code, so a var LongInt is "Ri".
            // Other passing modes, const among them, leave no mark.
            if (para->varspez == vs_var || para->varspez == vs_out) name += "R";
            name += cpp_mangle_para_type(para->vardef);
        }
    } else {
        name += "v";
    }
    return cut_string(name);
}

std::string make_rtti_mangled_name(tstoreddef* def, trttitype rt) {
    std::string prefix;
    if (rt == fullrtti) {
        prefix = "RTTI";
        // Asking for the name has a side effect: it records that this table is used. Call it only
        // when the table is really referred to.
        def->defstates.include(ds_rtti_table_used);
    } else {
        prefix = "INIT";
        def->defstates.include(ds_init_table_used);
    }
    // A type symbol in an inner scope does not count here. Such a type is named by number like an
    // anonymous one, e.g. "INIT_SYSTEM_DEF42" for defid 42 in unit SYSTEM.
    if (def->typesym && def->typesym->owner && is_unit_level(def->typesym->owner))
        return make_mangled_name(prefix, def->typesym->owner, key_of(def->typesym));
    return make_mangled_name(prefix, find_unit_symtable(def->owner),
                             "DEF" + std::to_string(def->defid));
}

std::string make_vmt_mangled_name(tobjectdef* def) {
    // The message does not end the function; a name is returned in either case.
    if (!def->objectoptions.contains(oo_has_vmt))
        emit_message1(msgid::parser_n_theobjecthasnovmt, def->objrealname);
    return make_mangled_name("VMT", def->owner, def->objname);
}

std::string make_static_var_mangled_name(tstaticvarsym* sym) {
    const char* prefix = sym->varoptions.contains(vo_is_typed_const) ? "TC" : "U";
    return make_mangled_name(prefix, sym->owner, key_of(sym));
}

} // namespace kqc
