// A unit holding every kind of table, definition and symbol, written with the unit writer and
// loaded back with the unit loader, then compared kind by kind and field by field, with the
// references between units followed back to the loaded definitions; and the unit checksums of
// that module under moved positions and under interface and implementation changes.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/widestring.h"
#include "parser/scanner.h"
#include "symbols/fkqu.h"
#include "symbols/kqu.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// ---------------------------------------------------------------------------------------------
// Describing what a unit holds

std::string num(int64_t v) {
    // The parameter is a signed 64-bit integer, so bytes, booleans and plain enumerators widen on
    // the way in and print as digits. A uint8_t appended to a string directly would come out as a
    // character.
    return std::to_string(v);
}

// Prints the raw words of a set joined by colons, so a set of two words holding 5 and 0 gives
// "5:0". It works for any set type that offers word_count and word(), which lets one helper serve
// options of different widths.
template <class S> std::string bits(const S& set) {
    std::string text;
    for (unsigned w = 0; w < S::word_count; ++w)
        text += (w ? ":" : "") + num(set.word(w));
    return text;
}

/// A symbol or definition by where it lives: the unit table's name and its id there.
std::string ref(const TObject* o) {
    // A reference is printed as an identity and is not followed. That keeps the text finite
    // although the graph has cycles, such as a type symbol and its definition naming each other.
    // Two references agree when the unit's name and the id agree, so a loader that renumbered
    // symbols or definitions would show up here.
    if (o == nullptr) return "nil";
    if (const auto* s = dynamic_cast<const tsym*>(o)) {
        TSymtable* unit = find_unit_symtable(s->owner);
        return (unit->name ? *unit->name : "?") + ".s" + num(s->symid) + "(" + s->real_name() + ")";
    }
    // Whatever is not a symbol is taken for a definition without a further check, so callers may
    // pass only these two kinds. As in the branch above, the owner has to lead up to a unit table,
    // because the result is dereferenced.
    const auto* d = static_cast<const tdef*>(o);
    TSymtable* unit = find_unit_symtable(d->owner);
    return (unit->name ? *unit->name : "?") + ".d" + num(d->defid);
}

std::string pos(const tfileposinfo& p) {
    return num(p.fileindex) + ":" + num(p.line) + ":" + num(p.column);
}

// Renders a property or absolute-variable path as "[procdef kind:operand ...]", or "-" when there
// is no list. The kind's number stands before its operand, so two steps with the same operand but
// a different kind still differ in the text.
std::string access(const tpropaccesslist* list) {
    if (list == nullptr) return "-";
    std::string text = "[" + ref(list->procdef);
    for (const tpropaccessnode* n = list->first; n; n = n->next) {
        text += " " + num(n->sltype) + ":";
        switch (n->sltype) {
        case sl_load:
        case sl_call:
        case sl_subscript: text += ref(n->sym); break;
        // This kind uses two members of the node: the value and its type. The stored path of the
        // property Count below has value 2 and type LongInt, and so prints "2/" followed by the
        // reference to LongInt.
        case sl_vec: text += num(n->value) + "/" + ref(n->def); break;
        case sl_typeconv:
        case sl_absolutetype: text += ref(n->def); break;
        case sl_none: break;
        }
    }
    return text + "]";
}

std::string location(const tlocation& l) {
    return num(l.loc) + "/" + num(l.size) + "/" + num(l.register_());
}

// Declared ahead because describe_def and describe_table call each other: a table lists its
// definitions, and a record, object or routine definition lists its own tables.
std::string describe_table(TSymtable* table, const std::string& indent);

std::string describe_var(tabstractvarsym* v) {
    return " spez " + num(v->varspez) + " regable " + num(v->varregable) + " type " +
           ref(v->vardef) + " options " + bits(v->varoptions);
}

// The casts below are separate tests and not an else chain, so a symbol gathers text from each
// class it derives from: a parameter, for instance, adds its number and state to what the more
// general classes print. A symbol that matches none of them, such as a label, leaves just the
// common head.
std::string describe_sym(tsym* sym, const std::string& indent) {
    std::string t = indent + "sym " + ref(sym) + " typ " + num(sym->typ) + " at " +
                    pos(sym->fileinfo) + " options " + bits(sym->symoptions);
    if (auto* s = dynamic_cast<ttypesym*>(sym)) t += " type " + ref(s->typedef_);
    if (auto* s = dynamic_cast<tprocsym*>(sym)) {
        t += " procdefs";
        for (int32_t i = 0; i < s->procdef_count(); ++i)
            t += " " + ref(s->get_procdef(i));
    }
    if (auto* v = dynamic_cast<tabstractvarsym*>(sym)) t += describe_var(v);
    if (auto* v = dynamic_cast<tfieldvarsym*>(sym)) t += " offset " + num(v->fieldoffset);
    if (auto* v = dynamic_cast<tabstractnormalvarsym*>(sym))
        t += " default " + ref(v->defaultconstsym);
    if (auto* v = dynamic_cast<tstaticvarsym*>(sym)) {
        // The assembler name is asked for only when the symbol is flagged as carrying one, as
        // Named is in the full unit.
        if (v->varoptions.contains(vo_has_mangledname)) t += " asm " + v->mangled_name();
    }
    if (auto* v = dynamic_cast<tparavarsym*>(sym)) {
        t += " nr " + num(v->paranr) + " state " + num(v->varstate);
        // Only the caller side's first piece is printed, and nothing at all when there is none. In
        // the full unit the parameter X of the second DoIt is given such a piece.
        if (const TCGParaLocation* p = v->paraloc[callerside].location)
            t += " loc " + num(p->loc) + "/" + num(p->size) + "/" + num(p->register_) + "/" +
                 num(p->reference.offset);
    }
    if (auto* v = dynamic_cast<tabsolutevarsym*>(sym)) {
        // abstyp decides which member means something, so only that one is read. AtAddr with
        // address 0x1234, for example, ends in its kind and 4660.
        t += " abs " + num(v->abstyp);
        switch (v->abstyp) {
        case tovar: t += " " + access(v->ref.get()); break;
        case toasm: t += " " + v->asmname; break;
        case toaddr: t += " " + num(v->addroffset); break;
        }
    }
    if (auto* p = dynamic_cast<tpropertysym*>(sym)) {
        t += " prop " + bits(p->propoptions) + " overrides " + ref(p->overriddenpropsym) +
             " type " + ref(p->propdef) + " index " + ref(p->indexdef) + " " + num(p->index) +
             " default " + num(p->default_);
        // Missing lists print "-" and so keep their place, which makes the position in the line
        // tell which access path is meant.
        for (const auto& list : p->propaccesslist)
            t += " " + access(list.get());
    }
    if (auto* c = dynamic_cast<tconstsym*>(sym)) {
        t += " const " + num(c->consttyp);
        // Only ordinal, set and pointer constants keep their type in the file.
        if (c->consttyp == constord || c->consttyp == constset || c->consttyp == constpointer)
            t += " type " + ref(c->constdef);
        t += " = ";
        switch (c->consttyp) {
        case constord: t += num(c->valueord); break;
        case constpointer: t += num(c->valueordptr); break;
        // A resource string prints its index and then falls into the plain string case: Caption
        // gives "5 'Ok' len 2".
        case constresourcestring: t += num(c->resstrindex) + " "; [[fallthrough]];
        case conststring: t += "'" + c->valuestr + "' len " + num(c->value_len()); break;
        // std::to_string writes six decimals, so Half appears as 0.500000. The value 0.5 has an
        // exact binary form, which keeps rounding out of the comparison.
        case constreal: t += std::to_string(c->valuereal); break;
        case constset:
            for (uint8_t b : c->valueset)
                t += num(b) + ",";
            break;
        case constwstring:
            // Characters are printed as numbers up to the stored length and not up to a zero, so
            // the constant Wide gives "65,8364,0,", with its last zero included.
            for (int32_t i = 0; i < widestring_length(c->valuews); ++i)
                t += num(widestring_get_char(c->valuews, i)) + ",";
            break;
        case constguid:
            // Four parts stand for the whole identifier. Id gives 16909060-1286-1800-153, the
            // decimal forms of 0x01020304, 0x0506, 0x0708 and 0x99.
            t += num(c->valueguid.D1) + "-" + num(c->valueguid.D2) + "-" + num(c->valueguid.D3) +
                 "-" + num(c->valueguid.D4[7]);
            break;
        case constnil:
        case constnone: break;
        }
    }
    if (auto* e = dynamic_cast<tenumsym*>(sym))
        t += " enum " + ref(e->definition) + " = " + num(e->value) + " next " + ref(e->nextenum);
    if (auto* s = dynamic_cast<tsyssym*>(sym)) t += " number " + num(s->number);
    // The two flags print as adjacent digits, so FEATURE, which has both set, gives "macro 11
    // 'on'".
    if (auto* m = dynamic_cast<tmacro*>(sym))
        t += " macro " + num(m->defined) + num(m->is_compiler_var) + " '" + m->text + "'";
    return t + "\n";
}

// Builds one line for the definition itself and then the lines of the tables it owns. As in
// describe_sym, the casts are independent, so a pointer prints its target through the general
// pointer class and its far flag through the specific one. Size, alignment and description are
// asked of the object through its methods, so they also test that a loaded definition can answer
// them.
std::string describe_def(tdef* def, const std::string& indent) {
    std::string t = indent + "def " + ref(def) + " typ " + num(def->typ) + " typesym " +
                    ref(def->typesym) + " options " + bits(def->defoptions) + " size " +
                    num(def->size()) + " align " + num(def->alignment()) + " \"" +
                    def->type_description() + "\"";
    if (auto* d = dynamic_cast<tstoreddef*>(def)) {
        // Only the length of the recorded tokens is compared here, not their content: the
        // unchanged generic type reports 26. The content counts in the test that compares the
        // file's bytes and in the checksum test.
        if (d->generic_token_buf) t += " tokens " + num(d->generic_token_buf->size());
        t += " generic " + ref(d->genericdef);
    }
    if (auto* d = dynamic_cast<torddef*>(def))
        t += " ord " + num(d->ordtype) + " " + num(d->low) + ".." + num(d->high);
    if (auto* d = dynamic_cast<tfloatdef*>(def)) t += " float " + num(d->floattype);
    if (auto* d = dynamic_cast<tstringdef*>(def))
        t += " string " + num(d->stringtype) + " len " + num(d->len);
    // The file keeps neither an enumeration's gaps nor a set's highest element.
    if (auto* d = dynamic_cast<tenumdef*>(def))
        t += " enum " + num(d->minval) + ".." + num(d->maxval) + " first " + ref(d->firstenum) +
             " base " + ref(d->basedef);
    if (auto* d = dynamic_cast<tsetdef*>(def))
        t += " set " + num(d->settype) + " of " + ref(d->elementdef);
    if (auto* d = dynamic_cast<tabstractpointerdef*>(def)) t += " to " + ref(d->pointeddef);
    if (auto* d = dynamic_cast<tpointerdef*>(def)) t += " far " + num(d->is_far);
    if (auto* d = dynamic_cast<tfiledef*>(def))
        t += " file " + num(d->filetyp) + " of " + ref(d->typedfiledef);
    if (auto* d = dynamic_cast<tvariantdef*>(def)) t += " variant " + num(d->varianttype);
    if (auto* d = dynamic_cast<tarraydef*>(def))
        t += " array " + num(d->lowrange) + ".." + num(d->highrange) + " range " +
             ref(d->rangedef) + " of " + ref(d->elementdef) + " options " + bits(d->arrayoptions);
    if (auto* d = dynamic_cast<tobjectdef*>(def)) {
        t += " object " + num(d->objecttype) + " " + d->objname + "/" + d->objrealname +
             " parent " + ref(d->childof) + " options " + bits(d->objectoptions) + " vmt " +
             num(d->vmt_offset);
        if (d->iidguid) t += " guid " + num(d->iidguid->D1) + "-" + num(d->iidguid->D4[0]);
        if (d->iidstr) t += " iid '" + *d->iidstr + "'";
        if (d->is_interface_kind()) t += " word " + num(d->interface_word);
        if (d->implemented_interfaces) {
            t += " implements";
            for (int32_t i = 0; i < d->implemented_interfaces->count(); ++i) {
                auto* e = static_cast<TImplementedInterface*>(d->implemented_interfaces->get(i));
                t += " " + ref(e->intfdef) + "@" + num(e->ioffset);
            }
        }
    }
    // Covers routines and routine types alike. The parameter counts and the paras list are printed
    // beside the parameter table further down, so a list that does not match the table after
    // loading becomes visible.
    if (auto* d = dynamic_cast<tabstractprocdef*>(def)) {
        t += " returns " + ref(d->returndef) + " kind " + num(d->proctypeoption) + " call " +
             num(d->proccalloption) + " options " + bits(d->procoptions) + " paras " +
             num(d->minparacount) + "/" + num(d->maxparacount);
        if (d->paras)
            for (int32_t i = 0; i < d->paras->count(); ++i)
                t += " " + ref(d->paras->get(i));
        // The result location is printed only for routines that state their locations explicitly;
        // for the others no location is part of the comparison.
        if (d->procoptions.contains(po_explicitparaloc))
            t += " result " + location(d->funcretloc[callerside]);
    }
    if (auto* d = dynamic_cast<tprocdef*>(def)) {
        t += " asm " + d->mangledname.value_or("-") + " ext " + num(d->extnumber) + " sym " +
             ref(d->procsym) + " class " + ref(d->_class) + " at " + pos(d->fileinfo) +
             " symoptions " + bits(d->symoptions) + " import " + d->import_dll.value_or("-") + "/" +
             d->import_name.value_or("-") + "/" + num(d->import_nr) + " msg " +
             num(d->messageinf_i) + "/" + d->messageinf_str + " funcret " + ref(d->funcretsym);
        if (d->inlininginfo) t += " inline " + num(d->inlininginfo->flags);
    }
    // The line ends before any nested table begins. This keeps one entry per line, which the
    // line-by-line comparison depends on, and the nested tables follow with two more spaces of
    // indent.
    t += "\n";
    // The tables the definition owns, as far as the file holds them.
    if (auto* d = dynamic_cast<tabstractrecorddef*>(def))
        t += describe_table(d->member_table, indent + "  ");
    if (auto* d = dynamic_cast<tabstractprocdef*>(def))
        t += describe_table(d->parast, indent + "  ");
    // Locals are described only for routines marked as having inlining information. In the full
    // unit that is Twice, so its Result and Tmp are listed, while DoIt shows no table of locals.
    if (auto* d = dynamic_cast<tprocdef*>(def); d && d->procoptions.contains(po_has_inlininginfo))
        t += describe_table(d->localst, indent + "  ");
    return t;
}

// Definitions come before symbols, each in list order, so a changed order counts as a difference
// just as a changed field does. The walk descends through describe_def into records, classes and
// routines. A missing table yields a line of its own instead of a failure, which lets the
// comparison show where it is missing.
std::string describe_table(TSymtable* table, const std::string& indent) {
    if (table == nullptr) return indent + "no table\n";
    std::string t = indent + "table " + num(table->table_type) + " " +
                    (table->real_name ? *table->real_name : "-");
    // A routine type's parameters come back at level 0.
    if (dynamic_cast<tprocvardef*>(table->def_owner) == nullptr) t += " level " + num(table->level);
    if (auto* r = dynamic_cast<tabstractrecordsymtable*>(table)) {
        t += " layout " + num(r->data_size) + " " + num(r->field_alignment) + " " +
             num(r->record_alignment);
        // Object tables come back with packing 0 and their padding alignment is not stored.
        if (r->table_type == recordsymtable)
            t += " " + num(r->padding_alignment) + " " + num(r->packing);
    }
    t += "\n";
    for (int32_t i = 0; i < table->def_list->count(); ++i) {
        auto* d = static_cast<tdef*>(table->def_list->get(i));
        // Deleted definitions remain in the list but are left out of the text, so they do not
        // count as missing when they are absent after loading.
        if (!d->defoptions.contains(df_deleted)) t += describe_def(d, indent + "  ");
    }
    for (int32_t i = 0; i < table->sym_list->count(); ++i)
        t += describe_sym(static_cast<tsym*>(table->sym_list->get(i)), indent + "  ");
    return t;
}

/// Everything a loaded unit must give back: its interface, exported macros and implementation.
std::string describe_module(tmodule& m) {
    // The order of the three tables is fixed, and each starts with a "table" or "no table" line,
    // so a table that was lost is still reported at its own place.
    return describe_table(m.globalsymtable, "") + describe_table(m.exported_macros, "") +
           describe_table(m.localsymtable, "");
}

// ---------------------------------------------------------------------------------------------
// The units

/// Where the definitions of `table` go while `body` declares them.
void inside(TSymtable* table, const std::function<void()>& body) {
    // A definition joins the table on top of the stack when it is constructed, so creating one
    // outside this bracket would give it to another owner. Passing the table to pop as well states
    // which one is expected on top.
    symtable_stack->push(table);
    body();
    symtable_stack->pop(table);
}

// Hands back the symbol in its own type instead of the base type, so a call can create, insert and
// keep a symbol in one expression and still reach the members of its class.
template <class S> S* insert(TSymtable* table, S* sym) {
    table->insert(sym);
    return sym;
}

/// A new routine of kind `kind` in the overload list of `sym`; its definition goes to the
/// innermost table.
tprocdef* routine(tprocsym* sym, uint8_t level, tproctypeoption kind, tdef* result) {
    // Links the routine and its symbol in both directions. The order of calls for one symbol sets
    // the overload index: DoIt's first routine is get_procdef(0). Parameters are left to the
    // caller, who inserts them in parast and then calls rebuild_para_list.
    auto* pd = new tprocdef(level);
    pd->procsym = sym;
    sym->add_procdef(pd);
    pd->proctypeoption = kind;
    pd->returndef = result;
    return pd;
}

/// What a variation of the full unit changes.
enum class change {
    // The reference variation. The checksums of the others are compared with those of a unit
    // written with this one.
    none,
    positions,      ///< every declaration on other lines and columns
    constant_value, ///< an interface constant
    parameter_kind, ///< a routine parameter becomes var
    field_added,    ///< a record field more
    generic_body,   ///< the recorded tokens of a generic type
    implementation, ///< only the implementation table
};

/// The base unit: the types the full unit refers to from outside itself.
struct base_unit {
    // These pointers stay null until declare() has run, and declare_full_unit uses them as
    // parents, element types and parameter types. The base unit must therefore be compiled first,
    // with its definitions still alive while the full unit is declared.
    torddef* void_def = nullptr;
    torddef* longint = nullptr;
    torddef* byte = nullptr;
    torddef* boolean = nullptr;
    tobjectdef* tbase = nullptr;
    tobjectdef* ibase = nullptr;
    tstaticvarsym* shared = nullptr;

    void declare(tkqumodule& m) {
        TSymtable* g = m.globalsymtable;
        inside(g, [&] {
            // The void type gets no type symbol, so it can be reached only through a reference.
            // write_units puts it into predef_void, which is how the procedures of TThing come to
            // have a result type from another unit.
            void_def = new torddef(uvoid, 0, 0);
            longint = new torddef(s32bit, -2147483648LL, 2147483647);
            byte = new torddef(u8bit, 0, 255);
            boolean = new torddef(bool8bit, 0, 1);
            insert(g, new ttypesym("LongInt", longint));
            insert(g, new ttypesym("Byte", byte));
            insert(g, new ttypesym("Boolean", boolean));
            tbase = new tobjectdef(odt_class, "TBase", nullptr);
            tbase->insert_vmt_field();
            insert(g, new ttypesym("TBase", tbase));
            ibase = new tobjectdef(odt_interfacecom, "IBase", nullptr);
            // The identifier is written through without being allocated here, so the constructor
            // must have created it for this kind of object.
            ibase->iidguid->D1 = 0xABCDEF01;
            insert(g, new ttypesym("IBase", ibase));
            shared = insert(g, new tstaticvarsym("Shared", vs_value, longint, {}));
        });
    }
};

/// The full unit: a table of every kind with every kind of definition and symbol in it.
void declare_full_unit(tkqumodule& m, const base_unit& b, tmodule* base_module, change what) {
    // Declares everything in an order where each object exists before something refers to it. The
    // interface table is on the stack for the first part, so a definition created with new lands
    // there unless an inner table has been pushed over it; the implementation follows after the
    // interface is popped.
    TSymtable* g = m.globalsymtable;
    m.localsymtable = new tstaticsymtable(m.module_name, static_cast<uint16_t>(m.loaded_index));
    TSymtable* impl = m.localsymtable;
    m.exported_macros = new tmacrosymtable(true);
    symtable_stack->push(g);

    // Simple kinds.
    auto* small = new torddef(s32bit, -5, 1000);
    insert(g, new ttypesym("TSmall", small));
    insert(g, new ttypesym("TChar", new torddef(uchar, 0, 255)));
    // The bounds are the two ends of the signed 64-bit range, so a file format that narrowed them
    // would be noticed.
    insert(g, new ttypesym("TCurrency", new torddef(scurrency, INT64_MIN, INT64_MAX)));
    auto* colour = new tenumdef();
    insert(g, new ttypesym("TColour", colour));
    // The members are inserted out of value order, as 0, 4 and 2, and leave gaps. The chain from
    // firstenum is expected to run by value all the same: Red, Green, Blue.
    insert(g, new tenumsym("Red", colour, 0));
    insert(g, new tenumsym("Blue", colour, 4));
    insert(g, new tenumsym("Green", colour, 2));
    // The range 2 to 4 covers Green and Blue and keeps colour as its base, which gives the file a
    // second enumeration with no members of its own.
    insert(g, new ttypesym("TWarm", tenumdef::create_subrange(colour, 2, 4)));
    auto* dbl = new tfloatdef(s64real);
    insert(g, new ttypesym("TDouble", dbl));
    insert(g, new ttypesym("TExt", new tfloatdef(s80real)));
    auto* shortstr = tstringdef::create_short(20);
    insert(g, new ttypesym("TShort", shortstr));
    insert(g, new ttypesym("TLong", tstringdef::create_long(-1)));
    auto* ansi = tstringdef::create_ansi(-1);
    insert(g, new ttypesym("TAnsi", ansi));
    insert(g, new ttypesym("TWide", tstringdef::create_wide(-1)));
    // An unnamed type shared by TSmallSet and the field TBits.Low. Its values 0 to 31 need five
    // bits, and being unnamed it tests references that have no type symbol to go through.
    auto* bits5 = new torddef(u8bit, 0, 31);
    auto* smallset = new tsetdef(bits5, 31);
    insert(g, new ttypesym("TSmallSet", smallset));
    insert(g, new ttypesym("TByteSet", new tsetdef(b.byte, 255)));
    insert(g, new ttypesym("TColours", new tsetdef(colour, 4)));
    auto* psmall = new tpointerdef(small);
    insert(g, new ttypesym("PSmall", psmall));
    insert(g, new ttypesym("PFar", tpointerdef::create_far(b.byte)));
    insert(g, new ttypesym("TBaseClass", new tclassrefdef(b.tbase)));
    insert(g, new ttypesym("TText", tfiledef::create_text()));
    insert(g, new ttypesym("TSmallFile", tfiledef::create_typed(small)));
    insert(g, new ttypesym("TFile", tfiledef::create_untyped()));
    insert(g, new ttypesym("TVariant", new tvariantdef(vt_normalvariant)));
    insert(g, new ttypesym("TOle", new tvariantdef(vt_olevariant)));
    auto* formal = new tformaldef();
    // The result is not kept because constructing it is enough: the definition joins the table on
    // top of the stack. Nothing refers to it, so it tests that a definition is stored for being in
    // the table alone.
    new tundefineddef();
    auto* generic = new tformaldef();
    generic->defoptions.include(df_generic);
    generic->create_generic_token_buffer();
    // The two texts differ in length as well as content, 26 bytes against 22, and nothing else
    // depends on this variation.
    const std::string tokens =
        what == change::generic_body ? "tokens of another body" : "tokens of the generic body";
    // The length is passed explicitly, so no terminating zero is recorded.
    generic->generic_token_buf->write(tokens.data(), static_cast<int32_t>(tokens.size()));
    insert(g, new ttypesym("TGeneric", generic));
    auto* specialised = new tformaldef();
    specialised->defoptions.include(df_specialization);
    specialised->genericdef = generic;
    insert(g, new ttypesym("TSpecialised", specialised));

    // Arrays.
    auto* range = new torddef(s32bit, 1, 10);
    auto* fixed = new tarraydef(1, 10, range);
    fixed->set_element_def(b.longint);
    insert(g, new ttypesym("TFixed", fixed));
    // An open array has an upper bound one below its lower one, 0 to -1. The dynamic array and the
    // array of const below have the same bounds, so only their options tell the three apart. This
    // one stays unnamed and becomes the type of parameter F.
    auto* open = new tarraydef(0, -1, b.longint);
    open->set_element_def(b.byte);
    auto* dyn = new tarraydef(0, -1, b.longint);
    dyn->arrayoptions.include(ado_IsDynamicArray);
    dyn->set_element_def(ansi);
    insert(g, new ttypesym("TDyn", dyn));
    auto* consts = new tarraydef(0, -1, b.longint);
    consts->arrayoptions = {ado_IsArrayOfConst, ado_IsConstructor};
    consts->set_element_def(new tvariantdef(vt_normalvariant));
    auto* packed = new tarraydef(0, 9, b.longint);
    packed->arrayoptions.include(ado_IsBitPacked);
    packed->set_element_def(b.boolean);
    insert(g, new ttypesym("TFlags", packed));

    // A packed record with a variant part, and a bit-packed one.
    auto* fields = new trecordsymtable(1);
    auto* rec = new trecorddef(fields);
    insert(g, new ttypesym("TRec", rec));
    // The record's own table is on the stack here, so the definition of the variant part becomes a
    // member of the record and not of the unit.
    inside(fields, [&] {
        fields->add_field(new tfieldvarsym("Tag", vs_value, b.byte, {}));
        fields->add_field(new tfieldvarsym("Count", vs_value, b.longint, {}));
        if (what == change::field_added)
            fields->add_field(new tfieldvarsym("Extra", vs_value, b.byte, {}));
        auto* variant = new trecordsymtable(1);
        auto* part = new trecorddef(variant);
        part->is_union = true;
        variant->add_field(new tfieldvarsym("AsDouble", vs_value, dbl, {}));
        variant->add_field(new tfieldvarsym("AsText", vs_value, shortstr, {}));
        // The variant fields move to the current end of the record, so this has to come before the
        // size grows. With packing 1, Tag takes byte 0 and Count bytes 1 to 4, which puts the
        // variant part at offset 5, or at 6 when Extra is added.
        fields->merge_fields(variant, fields->data_size);
        // The record grows by the size of the whole variant part, and padding follows last because
        // it works from the final size.
        fields->set_data_size(fields->data_size + part->size());
        fields->pad_to_alignment();
    });
    auto* bitfields = new trecordsymtable(trecordsymtable::bit_packing);
    // Low needs five bits and High, with values 0 to 7, needs three, so together they fill one
    // byte. The string after them mixes a field that is not an ordinal into the bit-packed layout.
    insert(g, new ttypesym("TBits", new trecorddef(bitfields)));
    bitfields->add_field(new tfieldvarsym("Low", vs_value, bits5, {}));
    bitfields->add_field(new tfieldvarsym("High", vs_value, new torddef(u8bit, 0, 7), {}));
    bitfields->add_field(new tfieldvarsym("Rest", vs_value, shortstr, {}));

    // Constants of every kind, and one parameter default.
    const int64_t limit = what == change::constant_value ? 43 : 42;
    // Kept in a variable because parameter A of DoIt uses this symbol as its default value.
    auto* three = insert(g, tconstsym::create_ord("Three", constord, 3, small));
    insert(g, tconstsym::create_ord("Limit", constord, limit, small));
    // The text has a zero in the middle: five letters, the zero and an x make the 7 passed as the
    // length. A reader or writer that stopped at the zero would lose the last two characters.
    insert(g, tconstsym::create_string("Greeting", conststring, "hello\0x", 7));
    auto* res = insert(g, tconstsym::create_string("Caption", constresourcestring, "Ok", 2));
    res->resstrindex = 5;
    const double half = 0.5;
    insert(g, tconstsym::create_ptr("Half", constreal, &half, dbl));
    tkqunormalset set{};
    // Bytes 0 and 31 are set, printing as 5 and 128 with zeros between them, so a shifted or
    // shortened copy shows up.
    set[0] = 0x05;
    set[31] = 0x80;
    insert(g, tconstsym::create_ptr("Some", constset, &set, smallset));
    insert(g, tconstsym::create_ordptr("Where", constpointer, 0x8000, psmall));
    // The nil constant is given a type here, but that type is left out of the description because
    // the file does not keep it.
    insert(g, tconstsym::create_ptr("Nothing", constnil, nullptr, psmall));
    // The pointer starts as null and widestring_init sets it; characters can be appended only
    // after that.
    pcompilerwidestring ws = nullptr;
    widestring_init(ws);
    for (tcompilerwidechar c : {0x41, 0x20AC, 0})
        widestring_append_char(ws, c);
    insert(g, tconstsym::create_wstring("Wide", constwstring, ws));
    tguid guid;
    guid.D1 = 0x01020304;
    guid.D2 = 0x0506;
    guid.D3 = 0x0708;
    guid.D4[7] = 0x99;
    insert(g, tconstsym::create_ptr("Id", constguid, &guid, nullptr));

    // Variables, a typed constant and absolute variables.
    auto* counter = insert(g, new tstaticvarsym("Counter", vs_value, small, {}));
    insert(g, tstaticvarsym::create_with_mangled_name("Named", "named_var", vs_value, ansi));
    insert(g, tstaticvarsym::create_dll("Imported", vs_value, b.longint));
    insert(g, new tstaticvarsym("Typed", vs_const, rec, {vo_is_typed_const}));
    auto* at_asm = insert(g, new tabsolutevarsym("AtAsm", b.longint));
    at_asm->abstyp = toasm;
    at_asm->asmname = "some_symbol";
    auto* at_addr = insert(g, new tabsolutevarsym("AtAddr", b.byte));
    at_addr->abstyp = toaddr;
    at_addr->addroffset = 0x1234;
    // The path starts in this unit, converts to a type of the base unit and ends at the base
    // unit's variable Shared, so a single list holds references both within the unit and across
    // units. Ownership moves into the symbol below, after which path is empty.
    auto path = std::make_unique<tpropaccesslist>();
    path->add_sym(sl_load, counter);
    path->add_type(sl_typeconv, b.longint);
    path->add_sym(sl_subscript, b.shared);
    insert(g, tabsolutevarsym::create_ref("AtVar", b.longint, std::move(path)));

    // Routines: overloads with parameters of every kind, one with explicit locations.
    auto* doit = insert(g, new tprocsym("DoIt"));
    tprocdef* run = routine(doit, 1, potype_function, b.boolean);
    run->proccalloption = pocall_register;
    run->procoptions = {po_overload, po_hascallingconvention, po_has_importdll, po_has_importname};
    run->import_dll = "libc";
    run->import_name = "run";
    run->import_nr = 3;
    run->extnumber = 9;
    // The only effect of this variation is on parameter A, which turns from a value into a var
    // parameter.
    const tvarspez first_kind = what == change::parameter_kind ? vs_var : vs_value;
    auto* with_default = new tparavarsym("A", 1, first_kind, small, {});
    with_default->defaultconstsym = three;
    run->parast->insert(with_default);
    run->parast->insert(new tparavarsym("B", 2, vs_const, ansi, {}));
    run->parast->insert(new tparavarsym("C", 3, vs_var, rec, {}));
    run->parast->insert(new tparavarsym("D", 4, vs_out, smallset, {}));
    run->parast->insert(new tparavarsym("E", 5, vs_var, formal, {}));
    run->parast->insert(new tparavarsym("F", 6, vs_const, open, {}));
    // A hidden parameter takes a number of its own, 7, between F and G, so the stored numbering
    // counts hidden parameters as well as written ones.
    run->parast->insert(
        new tparavarsym("highF", 7, vs_const, b.longint, {vo_is_hidden_para, vo_is_high_para}));
    run->parast->insert(new tparavarsym("G", 8, vs_const, consts, {}));
    // Builds the paras list from the parameter table, so it belongs after the last insert. A
    // parameter inserted later would be in parast but not in the list that the description and the
    // tests read.
    run->rebuild_para_list();
    tprocdef* fixed_place = routine(doit, 1, potype_function, b.longint);
    fixed_place->proccalloption = pocall_cdecl;
    fixed_place->procoptions = {po_overload, po_explicitparaloc};
    fixed_place->set_mangled_name("DOIT_FIXED");
    reset_location(fixed_place->funcretloc[callerside], LOC_REGISTER, OS_32);
    // The result's register and the one of parameter X differ only in the last digit, printing as
    // 16777217 and 16777218, so a mix-up of the two locations would be seen.
    fixed_place->funcretloc[callerside].register_() = 0x01000001;
    auto* in_reg = new tparavarsym("X", 1, vs_value, b.longint, {vo_has_explicit_paraloc});
    TCGParaLocation* piece = in_reg->paraloc[callerside].add_location();
    piece->loc = LOC_REGISTER;
    piece->size = OS_32;
    piece->register_ = 0x01000002;
    fixed_place->parast->insert(in_reg);
    fixed_place->rebuild_para_list();

    // A method-pointer type.
    auto* handler = new tprocvardef(1);
    handler->returndef = b.boolean;
    handler->procoptions.include(po_methodpointer);
    handler->proccalloption = pocall_stdcall;
    handler->parast->insert(new tparavarsym("Sender", 1, vs_value, b.tbase, {}));
    handler->parast->insert(new tparavarsym("Value", 2, vs_var, small, {}));
    handler->rebuild_para_list();
    insert(g, new ttypesym("THandler", handler));

    // An old-style object with a VMT, an interface and a class that implements it.
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    insert(g, new ttypesym("TObj", obj));
    obj->member_table->add_field(new tfieldvarsym("X", vs_value, b.byte, {}));
    // The VMT field goes in between X and Y, behind a field that already takes space. The offset
    // is thus not the zero that a forgotten value might show.
    obj->insert_vmt_field();
    obj->member_table->add_field(new tfieldvarsym("Y", vs_value, dbl, {}));
    // The parent lives in the base unit, so the inheritance link crosses units, as it does for
    // TThing below.
    auto* intf = new tobjectdef(odt_interfacecom, "IThing", b.ibase);
    intf->iidguid->D1 = 0x11223344;
    intf->iidguid->D4[0] = 0x55;
    intf->iidstr = "{11223344-0000-0000-5500-000000000000}";
    intf->interface_word = 7;
    insert(g, new ttypesym("IThing", intf));
    auto* corba = new tobjectdef(odt_interfacecorba, "ICorba", nullptr);
    corba->iidstr = "ICorba";
    insert(g, new ttypesym("ICorba", corba));
    insert(g, new ttypesym("IDisp", new tobjectdef(odt_dispinterface, "IDisp", nullptr)));
    auto* cls = new tobjectdef(odt_class, "TThing", b.tbase);
    insert(g, new ttypesym("TThing", cls));
    auto* entry = new TImplementedInterface(intf);
    // An arbitrary offset that the description prints after the interface as "@12". The list it is
    // added to must already exist, since nothing here creates it.
    entry->ioffset = 12;
    cls->implemented_interfaces->add(entry);
    TSymtable* members = cls->member_table;
    tfieldvarsym* fcount = nullptr;
    tprocsym* setter_sym = nullptr;
    tprocdef* setter = nullptr;
    inside(members, [&] {
        auto* fcount_sym = new tfieldvarsym("FCount", vs_value, b.longint, {});
        fcount_sym->symoptions = {sp_private};
        cls->member_table->add_field(fcount_sym);
        fcount = fcount_sym;
        setter_sym = insert(members, new tprocsym("SetCount"));
        // The class table is on the stack, so this routine belongs to the class. Its level is 2,
        // one deeper than the unit's own routines, and its result type is the base unit's void
        // type, by way of predef_void.
        setter = routine(setter_sym, 2, potype_procedure, predef_void);
        setter->_class = cls;
        // The message options go with the fields that carry the message: an integer message with
        // messageinf_i for this routine, a string message with messageinf_str for Notify.
        setter->procoptions = {po_virtualmethod, po_msgint};
        setter->messageinf_i = 77;
        setter->symoptions = {sp_protected};
        // The setter takes an index before the value because the property Count is indexed: its
        // index 4 belongs to the first parameter and the new value to the second.
        setter->parast->insert(new tparavarsym("Index", 1, vs_value, b.longint, {}));
        setter->parast->insert(new tparavarsym("Value", 2, vs_value, b.longint, {}));
        setter->rebuild_para_list();
        auto* notify_sym = insert(members, new tprocsym("Notify"));
        tprocdef* notify = routine(notify_sym, 2, potype_procedure, predef_void);
        notify->_class = cls;
        notify->procoptions = {po_msgstr};
        notify->messageinf_str = "click";
        notify->rebuild_para_list();
        auto* count = insert(members, new tpropertysym("Count"));
        count->propoptions = {ppo_indexed, ppo_stored};
        count->propdef = b.longint;
        count->indexdef = b.longint;
        count->index = 4;
        // A negative default shows whether the sign survives the file.
        count->default_ = -1;
        count->propaccesslist[palt_read]->add_sym(sl_load, fcount);
        // The write path names both the exact routine and, in its call step, the symbol that
        // groups the overloads. Both references have to come back, and they are stored in
        // different places of the list.
        count->propaccesslist[palt_write]->procdef = setter;
        count->propaccesslist[palt_write]->add_sym(sl_call, setter_sym);
        count->propaccesslist[palt_stored]->add_const(sl_vec, b.longint, 2);
        auto* again = insert(members, new tpropertysym("Again"));
        // Refers to a property of the same class and leaves the access paths without steps, so the
        // file also holds empty paths.
        again->overriddenpropsym = count;
        again->propdef = b.longint;
    });

    // The used unit, a built-in routine and an exported macro.
    insert(g, new tunitsym("RtBase", base_module));
    insert(g, new tsyssym("MyIntrinsic", 17));
    // Goes into the macro table directly and does not depend on the stack, where the interface
    // table is still on top.
    auto* macro = insert(m.exported_macros, new tmacro("FEATURE"));
    macro->defined = true;
    macro->is_compiler_var = true;
    macro->text = "on";
    symtable_stack->pop(g);

    // The implementation: a label, a hidden variable and an inline routine with its locals.
    symtable_stack->push(impl);
    insert(impl, new tlabelsym("Done"));
    // The whole implementation variation is this one type, so a checksum that reacted to it would
    // be taking in the implementation table.
    insert(impl, new tstaticvarsym("Hidden", vs_value,
                                   what == change::implementation ? b.byte : b.longint, {}));
    auto* twice_sym = insert(impl, new tprocsym("Twice"));
    tprocdef* twice = routine(twice_sym, 1, potype_function, b.longint);
    // The inlining option and the inlininginfo object set below go together: the option makes the
    // description include the locals, and the object supplies the flags.
    twice->procoptions = {po_inline, po_has_inlininginfo};
    twice->parast->insert(new tparavarsym("N", 1, vs_value, b.longint, {}));
    twice->rebuild_para_list();
    auto* result = new tlocalvarsym("Result", vs_value, b.longint, {vo_is_funcret});
    // The result variable is an ordinary entry of the locals table and is also named by
    // funcretsym, so after loading both must be the same object.
    twice->localst->insert(result);
    twice->localst->insert(new tlocalvarsym("Tmp", vs_value, small, {}));
    twice->funcretsym = result;
    twice->inlininginfo = std::make_unique<tinlininginfo>();
    twice->inlininginfo->flags = 0x5;
    symtable_stack->pop(impl);

    if (what == change::positions) {
        // Every declaration somewhere else: symbols (including those of inner tables) and
        // routine definitions.
        for (int32_t i = 0; i < m.sym_list.count(); ++i) {
            auto* s = static_cast<tsym*>(m.sym_list.get(i));
            // The shift differs for each symbol and is large on purpose: 70000 does not fit in 16
            // bits, and columns from 300 do not fit in 8, so positions also need more room in the
            // file.
            s->fileinfo.line += 70000 + i;
            s->fileinfo.column = static_cast<uint16_t>(300 + i);
        }
        // Runs over the module's list of definitions, which takes in routines of inner tables, and
        // picks out the routines because a position is kept for them. The index counts skipped
        // definitions too, so the shifts of successive routines may be unevenly spaced.
        for (int32_t i = 0; i < m.def_list.count(); ++i)
            if (auto* pd = dynamic_cast<tprocdef*>(static_cast<tdef*>(m.def_list.get(i))))
                pd->fileinfo.line += 1000 + i;
    }
}

class KquRoundTrip : public unittest::UnitFilesFixture {
  protected:
    void SetUp() override {
        UnitFilesFixture::SetUp();
        symsym_init();
        symtable_stack = new TSymtablestack();
        // write_units overwrites both predefined types with definitions of the base unit, so the
        // earlier values are kept here for TearDown.
        saved_void_ = predef_void;
        saved_longint_ = predef_longint;
        token_filepos = {12, 3, 1, 0};
        current_filepos = {20, 5, 1, 0};
    }
    void TearDown() override {
        // The units' tables owned the types standing in for the predefined ones.
        predef_void = saved_void_;
        predef_longint = saved_longint_;
        // Cleared and not restored, since SetUp did not save them. This way no later test can find
        // a pointer into the units of this one.
        class_tobject_def = nullptr;
        intf_iunknown_def = nullptr;
        rec_tguid_def = nullptr;
        token_filepos = {};
        current_filepos = {};
        // The stack goes before the base fixture is torn down, and the global is then set to null
        // so that it does not dangle.
        delete symtable_stack;
        symtable_stack = nullptr;
        UnitFilesFixture::TearDown();
    }

    /// Writes the base unit and the full unit (in variation `what`); the full unit's module,
    /// with `text` holding its description before it was written.
    tkqumodule* write_units(change what, std::string* text = nullptr) {
        // A local that both callbacks fill or read by reference, which works because compile_unit
        // runs the callback before it returns.
        base_unit base;
        // The base unit has to come first: its callback fills base and the two predefined types,
        // and the second callback depends on both.
        tkqumodule* b = compile_unit("rtbase", {}, {}, [&](tkqumodule& m) {
            base.declare(m);
            predef_void = base.void_def;
            predef_longint = base.longint;
        });
        tkqumodule* full = compile_unit("rtall", {b}, {}, [&](tkqumodule& m) {
            declare_full_unit(m, base, b, what);
            // Taken inside the callback, when everything is declared. It describes the definitions
            // as declared and cannot be coloured by anything the writer does to them afterwards.
            if (text) *text = describe_module(m);
        });
        return full;
    }

    /// Loads the full unit from its file in a fresh run, the way a program's uses clause does.
    tkqumodule* load_full_unit() {
        // Starts from an empty set of modules, so nothing can be found in memory and the units
        // have to come from their files. Callers that need values of the written module copy them
        // before calling this.
        new_world();
        tkqumodule* program = start_program();
        tkqumodule* m = register_unit(program, "rtall", "");
        m->load_unit();
        // Loading has to hand the current module back to the program. do_compile staying false
        // means the loader accepted the file instead of asking for a recompile, and its reason is
        // printed otherwise. These checks do not stop the test, so callers assert the tables they
        // need before using them.
        EXPECT_EQ(current_module, program);
        EXPECT_EQ(m->state, ms_compiled);
        EXPECT_FALSE(m->do_compile) << m->recompile_reason;
        return m;
    }

  private:
    torddef* saved_void_ = nullptr;
    torddef* saved_longint_ = nullptr;
};

TEST_F(KquRoundTrip, EveryKindComesBackFieldByField) {
    std::string written;
    write_units(change::none, &written);
    tkqumodule* m = load_full_unit();
    ASSERT_NE(m->globalsymtable, nullptr);
    ASSERT_NE(m->localsymtable, nullptr);
    ASSERT_NE(m->exported_macros, nullptr);
    const std::string loaded = describe_module(*m);
    // Line by line, so that a difference names the entry it is in.
    auto lines = [](const std::string& text) {
        std::vector<std::string> result;
        size_t start = 0;
        // Each newline ends an entry, so "a\nb\n" gives two lines. Text after the last newline
        // would be dropped, but every line of a description ends with one.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(text.substr(start, end - start));
        return result;
    };
    const std::vector<std::string> want = lines(written), got = lines(loaded);
    // The counts must agree before the loop, because it uses the same index for both lists. On a
    // mismatch the whole loaded description is printed instead.
    ASSERT_EQ(got.size(), want.size()) << loaded;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]);
}

TEST_F(KquRoundTrip, ReferencesLeadToTheLoadedDefinitions) {
    write_units(change::none);
    tkqumodule* m = load_full_unit();
    ASSERT_NE(m->globalsymtable, nullptr);
    tmodule* base = nullptr;
    // The base unit was not asked for by name after the fresh start; it is in the list because
    // loading the full unit brought it in. Its name is compared in upper case although the unit
    // was compiled as "rtbase".
    for (auto* item = loaded_modules->first(); item; item = item->next)
        if (static_cast<tmodule*>(item)->module_name == "RTBASE")
            base = static_cast<tmodule*>(item);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->globalsymtable, nullptr);
    // Gives null both when the name is missing and when it belongs to something other than a type.
    // The keys are in upper case: the symbol declared as LongInt is found as LONGINT.
    auto type_of = [](TSymtable* t, const char* key) {
        auto* s = dynamic_cast<ttypesym*>(t->find(key));
        return s ? s->typedef_ : nullptr;
    };
    TSymtable* g = m->globalsymtable;
    tdef* longint = type_of(base->globalsymtable, "LONGINT");
    tdef* tbase = type_of(base->globalsymtable, "TBASE");
    ASSERT_NE(longint, nullptr);
    // Across units: the class's parent and the array's element are the base unit's loaded ones.
    auto* cls = dynamic_cast<tobjectdef*>(type_of(g, "TTHING"));
    ASSERT_NE(cls, nullptr);
    // Pointers are compared, not contents. An equal copy of TBase made while loading would pass
    // the textual comparison of the first test but fail here.
    EXPECT_EQ(cls->childof, tbase);
    auto* fixed = dynamic_cast<tarraydef*>(type_of(g, "TFIXED"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->elementdef, longint);
    // Inside the unit: a pointer's target, a constant's type, a set's elements.
    auto* small = type_of(g, "TSMALL");
    auto* psmall = dynamic_cast<tpointerdef*>(type_of(g, "PSMALL"));
    ASSERT_NE(psmall, nullptr);
    EXPECT_EQ(psmall->pointeddef, small);
    EXPECT_EQ(static_cast<tconstsym*>(g->find("LIMIT"))->constdef, small);
    // A routine, its symbol, its parameters and the default value.
    auto* doit = dynamic_cast<tprocsym*>(g->find("DOIT"));
    ASSERT_NE(doit, nullptr);
    // The count guards the index below, and index 0 is the routine that was added first, the one
    // with eight parameters.
    ASSERT_EQ(doit->procdef_count(), 2);
    tprocdef* run = doit->get_procdef(0);
    EXPECT_EQ(run->procsym, doit);
    ASSERT_NE(run->paras, nullptr);
    auto* a = static_cast<tparavarsym*>(run->paras->get(0));
    EXPECT_EQ(a->owner, run->parast);
    EXPECT_EQ(a->vardef, small);
    EXPECT_EQ(a->defaultconstsym, g->find("THREE"));
    // Members of the class: the property's paths name the field and the setter.
    auto* count = dynamic_cast<tpropertysym*>(cls->member_table->find("COUNT"));
    ASSERT_NE(count, nullptr);
    // The first step of the read path has to be the very field object in the class table; the
    // write path below is checked for the routine itself and not just for its symbol.
    EXPECT_EQ(count->propaccesslist[palt_read]->first->sym, cls->member_table->find("FCOUNT"));
    auto* setter = dynamic_cast<tprocsym*>(cls->member_table->find("SETCOUNT"));
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(count->propaccesslist[palt_write]->procdef, setter->get_procdef(0));
    EXPECT_EQ(setter->get_procdef(0)->_class, cls);
    EXPECT_EQ(dynamic_cast<tpropertysym*>(cls->member_table->find("AGAIN"))->overriddenpropsym,
              count);
    // The enumeration members chain in value order again.
    auto* colour = dynamic_cast<tenumdef*>(type_of(g, "TCOLOUR"));
    ASSERT_NE(colour, nullptr);
    std::string order;
    for (tenumsym* e = colour->firstenum; e; e = e->nextenum)
        order += e->real_name() + " ";
    // The members were inserted as Red, Blue, Green, so this order can come only from their values
    // 0, 2 and 4. Each name is followed by a space, hence the one at the end.
    EXPECT_EQ(order, "Red Green Blue ");
    // An inline routine's result symbol is its loaded local.
    auto* twice = dynamic_cast<tprocsym*>(m->localsymtable->find("TWICE"));
    ASSERT_NE(twice, nullptr);
    tprocdef* pd = twice->get_procdef(0);
    ASSERT_NE(pd->localst, nullptr);
    EXPECT_EQ(pd->funcretsym, pd->localst->find("RESULT"));
}

TEST_F(KquRoundTrip, StatesThatLoadingSets) {
    write_units(change::none);
    tkqumodule* m = load_full_unit();
    ASSERT_NE(m->localsymtable, nullptr);
    auto* label = dynamic_cast<tlabelsym*>(m->localsymtable->find("DONE"));
    ASSERT_NE(label, nullptr);
    // declare_full_unit does not set these label states, nor the variable state checked below, so
    // the test fixes what a user of a loaded unit can count on.
    EXPECT_TRUE(label->defined);
    EXPECT_FALSE(label->used);
    auto* counter = dynamic_cast<tstaticvarsym*>(m->globalsymtable->find("COUNTER"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->varstate, vs_readwritten);
    // The unit symbol was declared with its module, yet comes back without one: the symbol alone
    // does not bring the link back.
    EXPECT_EQ(dynamic_cast<tunitsym*>(m->globalsymtable->find("RTBASE"))->module, nullptr);
    auto* twice = dynamic_cast<tprocsym*>(m->localsymtable->find("TWICE"));
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(twice->get_procdef(0)->procoptions.contains(po_has_inlininginfo));
    EXPECT_FALSE(twice->get_procdef(0)->is_forward_decl);
}

TEST_F(KquRoundTrip, ALoadedUnitWritesTheSameFileAgain) {
    const tkqumodule* written = write_units(change::none);
    // The checksums and the file's bytes are taken now, since the fresh start ends the written
    // module's run and the second write replaces the file under the same name.
    const uint32_t crc = written->crc, interface_crc = written->interface_crc;
    const unittest::bytes original = bytes_of("rtall.kqu");
    tkqumodule* m = load_full_unit();
    ASSERT_NE(m->globalsymtable, nullptr);
    tmodule* program = current_module;
    // The module being written must be the current one during the steps below; the program is put
    // back once the file is written.
    current_module = m;
    // Written as a compiled unit would be: with maps numbered afresh by the references made.
    m->unit_map.clear();
    // The counts are reset together with the maps. Entries or counts left from loading would shift
    // the numbers given to references, and the file would then differ although its content is the
    // same.
    m->unit_map_size = 0;
    m->deref_map.clear();
    m->deref_map_count = 0;
    m->deref_map_size = 0;
    m->update_unit_map();
    // The checksums are computed before the write and compared again after it, so a write that
    // altered them would be caught as well.
    m->compute_unit_crc();
    EXPECT_EQ(m->crc, crc);
    EXPECT_EQ(m->interface_crc, interface_crc);
    m->write_unit_file();
    current_module = program;
    EXPECT_EQ(m->crc, crc);
    EXPECT_EQ(m->interface_crc, interface_crc);
    const unittest::bytes again = bytes_of("rtall.kqu");
    ASSERT_EQ(again.size(), original.size());
    // Stops at the first differing byte and reports its offset, because one shifted entry would
    // otherwise make nearly every later byte fail too.
    for (size_t i = 0; i < original.size(); ++i)
        ASSERT_EQ(again[i], original[i]) << "first difference at offset " << i;
}

TEST_F(KquRoundTrip, ChecksumsFollowTheInterfaceOnly) {
    struct Case {
        const char* what;
        change variation;
        // The two expectations are separate because the checksums cover different things:
        // replacing the generic type's tokens changes crc but leaves interface_crc alone, while
        // the other cases change both or neither.
        bool crc_changes;
        bool interface_crc_changes;
    };
    const Case cases[] = {
        {"positions moved", change::positions, false, false},
        {"implementation changed", change::implementation, false, false},
        {"constant value", change::constant_value, true, true},
        {"parameter kind", change::parameter_kind, true, true},
        {"record field added", change::field_added, true, true},
        {"generic body", change::generic_body, true, false},
    };
    const tkqumodule* base = write_units(change::none);
    // Copied as plain numbers, because the loop starts a fresh run before each variation and the
    // base module is not used after that.
    const uint32_t crc = base->crc, interface_crc = base->interface_crc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        new_world();
        const tkqumodule* m = write_units(c.variation);
        // Whether the checksum differs is compared with whether it should, so an unexpected change
        // fails just as a missing one does. The trace above names the case in the failure.
        EXPECT_EQ(m->crc != crc, c.crc_changes);
        EXPECT_EQ(m->interface_crc != interface_crc, c.interface_crc_changes);
    }
}

} // namespace
} // namespace kqc
