// Tests of the symbol classes: every kind's KQU entry written and read back, corrupt entries,
// enumeration order and gaps, overload search, register eligibility, notifications, constant
// comparison and the assembler names of variables.
#include "symbols/symsym.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

using unittest::bytes;
using unittest::expect_abort;
using unittest::expect_internal_error;
using unittest::kqu_image;
using unittest::read_error_text;

/// One unit being compiled, every message level shown; its interface table declares LongInt
/// and Byte.
class SymsymTest : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        UnitFixture::SetUp();
        apply_verbosity_letters("a");
        // The tests share the predefined LongInt definition but get a Byte definition of their
        // own. Both get a type symbol here, so a type symbol inserted later for either one is an
        // alias and does not become its name.
        longint = predef_longint;
        unit->insert(new ttypesym("LongInt", longint));
        byte = new torddef(u8bit, 0, 255);
        unit->insert(new ttypesym("Byte", byte));
        // Restarts the counter behind the notification ids. Without this, the ids that a test
        // expects would depend on how many notifications earlier tests had added.
        symsym_init();
    }
    void TearDown() override {
        // The register candidate test points this global at a procinfo on its own stack, which is
        // gone by the time this runs. It is cleared before the base class tears down, so nothing
        // there can follow a dangling pointer.
        current_procinfo = nullptr;
        UnitFixture::TearDown();
    }

    /// Builds the derefs of `syms` and writes each as its own entry.
    static bytes write_syms(const std::vector<tstoredsym*>& syms) {
        // References are built for the whole group before the first entry is written. Each entry
        // then stores finished references, also where one symbol of the group refers to another.
        for (tstoredsym* s : syms)
            s->build_deref();
        return kqu_image([&](Tcompilerkqufile& f) {
            for (tstoredsym* s : syms)
                s->write_to_file(f);
        });
    }

    /// The symbol of entry `nr` read from `f`, the way a table loads it.
    static tstoredsym* load_sym(uint8_t nr, Tcompilerkqufile& f) {
        // Each constructor reads the rest of the entry whose number was just fetched, so the file
        // must stand right behind that number. The caller owns the result. An unknown number fails
        // the test and gives null, which makes read_syms stop.
        switch (nr) {
        case entry_typesym: return new ttypesym(f);
        case entry_procsym: return new tprocsym(f);
        case entry_staticvarsym: return new tstaticvarsym(f);
        case entry_constsym: return new tconstsym(f);
        case entry_enumsym: return new tenumsym(f);
        case entry_absolutevarsym: return new tabsolutevarsym(f);
        case entry_propertysym: return new tpropertysym(f);
        case entry_fieldvarsym: return new tfieldvarsym(f);
        case entry_unitsym: return new tunitsym(f);
        case entry_labelsym: return new tlabelsym(f);
        case entry_syssym: return new tsyssym(f);
        case entry_localvarsym: return new tlocalvarsym(f);
        case entry_paravarsym: return new tparavarsym(f);
        case entry_macrosym: return new tmacro(f);
        default: ADD_FAILURE() << "unexpected entry " << int(nr); return nullptr;
        }
    }

    /// Reads back every symbol entry of `image`, checks each entry was read to its end, and
    /// resolves them. The originals keep their places in the module's symbol list.
    std::vector<std::unique_ptr<tstoredsym>> read_syms(const bytes& image) {
        // A loaded symbol takes the place of its original in the module's list, because both carry
        // the same symid. The list is copied first so that the originals can be put back
        // afterwards.
        std::vector<tsym*> originals;
        for (int32_t i = 0; i < module->sym_list.count(); ++i)
            originals.push_back(static_cast<tsym*>(module->sym_list.get(i)));
        std::vector<std::unique_ptr<tstoredsym>> loaded;
        Tcompilerkqufile f("");
        EXPECT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        // Reading stops at the end entry or at number 0. A symbol is owned by `loaded` as soon as
        // it exists, so a failed check further on does not leak it.
        for (uint8_t nr = f.read_entry(); nr != 0 && nr != entry_end; nr = f.read_entry()) {
            tstoredsym* s = load_sym(nr, f);
            if (!s) break;
            loaded.emplace_back(s);
            EXPECT_FALSE(f.error);
            // A constructor that reads fewer fields than the writer stored would otherwise go
            // unnoticed, since the next read_entry starts at a new entry. Bytes left over here
            // mean that the two sides disagree about the layout.
            EXPECT_EQ(f.entry_left(), 0) << "entry " << int(nr);
        }
        // Resolving waits until the whole image is loaded, so a reference may name a symbol that
        // comes later in it. It also has to happen before the originals return to the list, or
        // references inside the group would lead to the originals instead of the loaded copies.
        for (auto& s : loaded)
            s->resolve_deref();
        // Puts the originals back under their old indexes. Otherwise the list would keep pointers
        // to loaded symbols that the caller frees at the end of its test.
        for (std::size_t i = 0; i < originals.size(); ++i)
            module->sym_list.put(static_cast<int32_t>(i), originals[i]);
        return loaded;
    }

    /// `sym` written and read back, filed nowhere.
    template <class T> std::unique_ptr<T> roundtrip(T* sym) {
        auto loaded = read_syms(write_syms({sym}));
        EXPECT_EQ(loaded.size(), 1u);
        if (loaded.empty()) return nullptr;
        T* t = dynamic_cast<T*>(loaded[0].get());
        EXPECT_NE(t, nullptr);
        // Ownership leaves the vector only when the cast succeeded. After a failed cast the vector
        // still deletes the symbol and the caller gets null, which is why the tests check the
        // result with ASSERT_TRUE before using it.
        if (t) loaded[0].release();
        return std::unique_ptr<T>(t);
    }

    /// A symbol entry written by hand: the common part of symbol `name`, then `body`.
    static bytes raw_entry(uint8_t nr, const std::function<void(Tcompilerkqufile&)>& body,
                           int32_t symid = 7) {
        // The four fields ahead of `body` must stay in step with what the symbol constructors read
        // first: symid, name, position and option set. If they drift apart, the constructors take
        // the bytes of `body` for something else and the corrupt entry tests fail for the wrong
        // reason.
        return kqu_image([&](Tcompilerkqufile& f) {
            f.put_longint(symid);
            f.put_string("X");
            f.put_pos_info({});
            f.put_small_set(0);
            body(f);
            f.write_entry(nr);
        });
    }

    // Files the symbol in the unit's interface table and returns the same pointer with its own
    // type, so a test can create, insert and keep a symbol in one expression.
    template <class T> T* insert(T* sym) {
        unit->insert(sym);
        return sym;
    }

    torddef* longint = nullptr;
    torddef* byte = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Entries written and read back

TEST_F(SymsymTest, CommonPartAndTypeSymbolRoundTrip) {
    auto* def = new torddef(s16bit, -5, 5);
    auto* ts = insert(new ttypesym("Small", def));
    EXPECT_EQ(def->typesym, ts);
    // The line number is chosen above 65535. If it were cut to 16 bits anywhere on the way it
    // would come back as 70000 - 65536 = 4464.
    ts->fileinfo = {70000, 12, 1, 0};
    ts->symoptions = {sp_public, sp_hint_deprecated, sp_hidden};
    auto back = roundtrip(ts);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->real_name(), "Small");
    EXPECT_EQ(back->symid, ts->symid);
    EXPECT_EQ(back->symoptions, ts->symoptions);
    EXPECT_EQ(back->fileinfo.line, 70000);
    EXPECT_EQ(back->fileinfo.column, 12);
    EXPECT_EQ(back->fileinfo.fileindex, 1);
    // Only the symbol was written, not its definition. The stored reference therefore resolves to
    // the very same definition object, and comparing pointers is right.
    EXPECT_EQ(back->typedef_, def);
}

TEST_F(SymsymTest, TypeSymbolClaimsOnlyUnnamedTypes) {
    // The first type symbol inserted for a definition becomes its name, and a second one leaves
    // that alone. An error definition takes no name at all, not even from its first symbol.
    auto* def = new torddef(s16bit, 0, 1);
    auto* first = insert(new ttypesym("First", def));
    insert(new ttypesym("Alias", def));
    EXPECT_EQ(def->typesym, first);
    auto* err = new terrordef();
    insert(new ttypesym("Err", err));
    EXPECT_EQ(err->typesym, nullptr);
}

TEST_F(SymsymTest, VariableKindsRoundTrip) {
    // This constant is not written with the variables, so its place in the module's list still
    // holds the original while references are resolved. That is why the loaded parameter is
    // expected to point at `dflt` itself and not at a copy.
    auto* dflt = insert(tconstsym::create_ord("Three", constord, 3, longint));
    auto* sv = insert(new tstaticvarsym("G", vs_value, longint, {vo_is_public}));
    // Setting a name also adds vo_has_mangledname to the options. The loaded copy must show that
    // option next to vo_is_public, together with the name itself.
    sv->set_mangled_name("my_g");
    auto* lv = insert(new tlocalvarsym("L", vs_value, byte, {vo_is_funcret}));
    auto* pv = insert(new tparavarsym("P", 2, vs_const, longint, {vo_is_hidden_para}));
    pv->defaultconstsym = dflt;
    pv->varstate = vs_read;
    auto* fv = insert(new tfieldvarsym("F", vs_value, byte, {}));
    fv->fieldoffset = 12;
    // The stored eligibility wins over the one the type would give now.
    lv->varregable = vr_fpureg;

    auto back = read_syms(write_syms({sv, lv, pv, fv}));
    ASSERT_EQ(back.size(), 4u);
    auto* sv2 = dynamic_cast<tstaticvarsym*>(back[0].get());
    auto* lv2 = dynamic_cast<tlocalvarsym*>(back[1].get());
    auto* pv2 = dynamic_cast<tparavarsym*>(back[2].get());
    auto* fv2 = dynamic_cast<tfieldvarsym*>(back[3].get());
    ASSERT_TRUE(sv2 && lv2 && pv2 && fv2);

    EXPECT_EQ(sv2->vardef, longint);
    EXPECT_EQ(sv2->varoptions, (tvaroptions{vo_is_public, vo_has_mangledname}));
    EXPECT_EQ(sv2->mangled_name(), "my_g");
    // Nothing here gave the static variable a state, yet it comes back as read and written, and so
    // does the field below. The parameter differs: it returns with the vs_read it was stored with.
    EXPECT_EQ(sv2->varstate, vs_readwritten);
    EXPECT_EQ(lv2->vardef, byte);
    EXPECT_EQ(lv2->varregable, vr_fpureg);
    EXPECT_TRUE(lv2->varoptions.contains(vo_is_funcret));
    EXPECT_EQ(pv2->paranr, 2);
    EXPECT_EQ(pv2->varspez, vs_const);
    EXPECT_EQ(pv2->varstate, vs_read); // parameters keep their stored state
    EXPECT_EQ(pv2->defaultconstsym, dflt);
    EXPECT_EQ(fv2->fieldoffset, 12);
    EXPECT_EQ(fv2->varstate, vs_readwritten);
}

TEST_F(SymsymTest, ExplicitParameterLocationRoundTrip) {
    auto* pv = insert(new tparavarsym("P", 1, vs_value, longint, {vo_has_explicit_paraloc}));
    // Just the caller side gets a location, and the callee side must still be empty after loading.
    // The register value has bits set at both ends, 16777216 + 3, so losing the upper half would
    // leave 3 and be noticed.
    TCGParaLocation* piece = pv->paraloc[callerside].add_location();
    piece->loc = LOC_REGISTER;
    piece->size = OS_16;
    piece->register_ = (1u << 24) | 3;
    auto back = roundtrip(pv);
    ASSERT_TRUE(back);
    const TCGPara& para = back->paraloc[callerside];
    ASSERT_EQ(para.location_count(), 1);
    EXPECT_EQ(para.location->loc, LOC_REGISTER);
    EXPECT_EQ(para.location->register_, (1u << 24) | 3);
    // The test set the size on the single piece, not on the parameter as a whole. Loading derives
    // the whole from that piece: OS_16 becomes the size of the parameter and gives a byte size of
    // 2.
    EXPECT_EQ(para.size, OS_16);
    EXPECT_EQ(para.byte_size, 2);
    EXPECT_EQ(back->paraloc[calleeside].location_count(), 0);
}

TEST_F(SymsymTest, ExplicitLocationMustBeOnePiece) {
    // The option promises an explicit location but none is added, so the parameter has zero pieces
    // where the writer insists on exactly one. The error therefore comes while writing, before any
    // image exists to be read.
    auto* pv = insert(new tparavarsym("P", 1, vs_value, longint, {vo_has_explicit_paraloc}));
    expect_internal_error([&] { write_syms({pv}); }, 200408161);
}

TEST_F(SymsymTest, ConstantKindsRoundTrip) {
    tkqunormalset set{};
    // Bytes 0 and 31 are both filled, so a set that is stored too short or shifted does not
    // compare equal afterwards.
    set[0] = 0x05;
    set[31] = 0x80;
    double real = 2.5;
    tguid guid{};
    guid.D1 = 0x12345678;
    pcompilerwidestring ws = nullptr;
    widestring_init(ws);
    // The final zero is part of the text and not a terminator. The string therefore has length 3,
    // which is checked after loading.
    for (tcompilerwidechar c : {0x41, 0x263A, 0})
        widestring_append_char(ws, c);
    auto* res = tconstsym::create_string("R", constresourcestring, "hi", 2);
    res->resstrindex = 42;
    // The values sit at awkward places: -5000000000 does not fit 32 bits, 0xDEADBEEF is above the
    // signed 32-bit range, "a\0b" needs its explicit length of 3 because of the zero inside, and
    // "E" is empty. The checks below pick entries by index, so the order of this list matters.
    std::vector<tconstsym*> consts = {
        tconstsym::create_ord("O", constord, -5000000000LL, longint),
        tconstsym::create_string("S", conststring, "a\0b", 3),
        res,
        tconstsym::create_ptr("F", constreal, &real, nullptr),
        tconstsym::create_ptr("T", constset, set.data(), byte),
        tconstsym::create_ordptr("P", constpointer, 0xDEADBEEF, longint),
        tconstsym::create_ptr("N", constnil, nullptr, nullptr),
        tconstsym::create_wstring("W", constwstring, ws),
        tconstsym::create_string("E", conststring, "", 0),
    };
    std::vector<tstoredsym*> syms;
    for (tconstsym* c : consts)
        syms.push_back(insert(c));
    auto back = read_syms(write_syms(syms));
    ASSERT_EQ(back.size(), consts.size());
    // constsyms_equal compares kind and value but ignores the type: a LongInt 7 equals a Byte 7 in
    // the comparison test. The types, and the resource string index, are therefore checked
    // separately after the loop.
    for (std::size_t i = 0; i < consts.size(); ++i) {
        auto* c = dynamic_cast<tconstsym*>(back[i].get());
        ASSERT_TRUE(c);
        SCOPED_TRACE(c->real_name());
        EXPECT_TRUE(constsyms_equal(consts[i], c));
    }
    EXPECT_EQ(static_cast<tconstsym*>(back[0].get())->constdef, longint);
    EXPECT_EQ(static_cast<tconstsym*>(back[2].get())->resstrindex, 42);
    EXPECT_EQ(static_cast<tconstsym*>(back[4].get())->constdef, byte);
    EXPECT_EQ(static_cast<tconstsym*>(back[7].get())->value_len(), 3);

    // The GUID constant is kept out of the list above because constsyms_equal gives false for two
    // GUID constants even when they hold the same value. Its value is compared directly instead.
    auto* g = insert(tconstsym::create_ptr("G", constguid, &guid, nullptr));
    auto gback = roundtrip(g);
    ASSERT_TRUE(gback);
    EXPECT_EQ(gback->valueguid, guid);
}

TEST_F(SymsymTest, OtherKindsRoundTrip) {
    auto* us = insert(new tunitsym("Other", module));
    auto* ss = insert(new tsyssym("WriteLn", 77));
    auto* ps = insert(new tpropertysym("Prop"));
    ps->propoptions = {ppo_indexed, ppo_stored};
    ps->propdef = longint;
    ps->indexdef = byte;
    ps->index = -3;
    ps->default_ = 9;
    // The property's read access names the unit symbol, which is written in the same group. This
    // gives the test a reference from one loaded symbol to another.
    ps->propaccesslist[palt_read]->add_sym(sl_load, us);
    auto* mac = insert(new tmacro("M"));
    mac->defined = true;
    mac->is_compiler_var = true;
    mac->is_used = true;
    // The length is passed explicitly because the text has a zero in the middle. Built from the
    // literal alone, the string would end after "x".
    mac->text = std::string("x\0y", 3);
    auto* asmvar = insert(new tabsolutevarsym("A", longint));
    asmvar->abstyp = toasm;
    asmvar->asmname = "_start";
    auto* addrvar = insert(new tabsolutevarsym("B", byte));
    addrvar->abstyp = toaddr;
    addrvar->addroffset = 0x4000000;
    auto ref = std::make_unique<tpropaccesslist>();
    ref->add_sym(sl_load, ss);
    auto* refvar = insert(tabsolutevarsym::create_ref("C", longint, std::move(ref)));

    auto back = read_syms(write_syms({us, ss, ps, mac, asmvar, addrvar, refvar}));
    ASSERT_EQ(back.size(), 7u);
    // The module pointer is not restored by loading: the symbol was created with a module and
    // comes back with null.
    EXPECT_EQ(static_cast<tunitsym*>(back[0].get())->module, nullptr);
    EXPECT_EQ(static_cast<tsyssym*>(back[1].get())->number, 77);
    auto* ps2 = static_cast<tpropertysym*>(back[2].get());
    EXPECT_EQ(ps2->propoptions, ps->propoptions);
    EXPECT_EQ(ps2->propdef, longint);
    EXPECT_EQ(ps2->indexdef, byte);
    EXPECT_EQ(ps2->index, -3);
    EXPECT_EQ(ps2->default_, 9);
    ASSERT_NE(ps2->propaccesslist[palt_read]->first, nullptr);
    // References among the symbols read together lead to the loaded copies.
    EXPECT_EQ(ps2->propaccesslist[palt_read]->first->sym, back[0].get());
    EXPECT_TRUE(ps2->propaccesslist[palt_write]->is_empty());
    auto* mac2 = static_cast<tmacro*>(back[3].get());
    EXPECT_TRUE(mac2->defined);
    EXPECT_TRUE(mac2->is_compiler_var);
    // Whether a macro was used does not survive the round trip, although it was set before
    // writing. Being defined and being a compiler variable do survive.
    EXPECT_FALSE(mac2->is_used);
    EXPECT_EQ(mac2->text, std::string("x\0y", 3));
    auto* a2 = static_cast<tabsolutevarsym*>(back[4].get());
    EXPECT_EQ(a2->mangled_name(), "_start");
    auto* b2 = static_cast<tabsolutevarsym*>(back[5].get());
    // The name of a variable at a fixed address is a dollar sign followed by the address in
    // decimal, so 0x4000000 becomes $67108864.
    EXPECT_EQ(b2->mangled_name(), "$67108864");
    auto* c2 = static_cast<tabsolutevarsym*>(back[6].get());
    ASSERT_TRUE(c2->ref && c2->ref->first);
    EXPECT_EQ(c2->ref->first->sym, back[1].get());
    // A variable that refers to another symbol has no assembler name of its own here. The
    // reference leads to a system symbol, and asking for the name ends in an internal error
    // instead of an empty string.
    expect_internal_error([&] { (void)c2->mangled_name(); }, 200411062);
}

TEST_F(SymsymTest, LabelsAreWrittenOnlyOutsideInterfaces) {
    // A label in the interface table is reported and left out. Its image holds no symbol entry, so
    // reading it back gives an empty list.
    auto* global_label = insert(new tlabelsym("1"));
    bytes image = write_syms({global_label});
    EXPECT_EQ(unittest::shown.back(), "Illegal label declaration");
    EXPECT_TRUE(read_syms(image).empty());

    // The same kind of symbol in the implementation table is written normally, without the
    // message.
    auto* impl = new tstaticsymtable("U", static_cast<uint16_t>(module->loaded_index));
    module->localsymtable = impl;
    auto* label = new tlabelsym("2");
    impl->insert(label);
    label->used = true;
    auto back = roundtrip(label);
    ASSERT_TRUE(back);
    // The test never marks the label as defined, yet the loaded copy is. The used flag goes the
    // other way: it was set before writing and comes back cleared.
    EXPECT_TRUE(back->defined);
    EXPECT_FALSE(back->used);
}

TEST_F(SymsymTest, ProcedureSymbolStoresOnlyItsOwnDefinitions) {
    // Private visibility is in force while the symbol is created, and the symbol must still end up
    // with sp_public as its one option. A procedure symbol does not take its visibility from this
    // global.
    current_symbol_visibility = {sp_private};
    auto* ps = insert(new tprocsym("Run"));
    current_symbol_visibility = {sp_public};
    EXPECT_EQ(ps->symoptions, tsymoptions{sp_public});
    auto* own1 = new tprocdef(1);
    auto* own2 = new tprocdef(1);
    auto* other_table = new tstaticsymtable("V", 0);
    // A definition belongs to the table on top of the stack at the moment it is created. Pushing
    // another table around the creation of `foreign` is what makes it foreign to the symbol's own
    // table.
    symtable_stack->push(other_table);
    auto* foreign = new tprocdef(1);
    symtable_stack->pop(other_table);
    // The foreign definition goes between the two own ones. The loaded symbol must skip it and
    // keep the order of the others, so own1 and own2 end up at positions 0 and 1.
    for (tprocdef* pd : {own1, foreign, own2})
        ps->add_procdef(pd);

    auto back = roundtrip(ps);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->procdef_count(), 2);
    EXPECT_EQ(back->get_procdef(0), own1);
    EXPECT_EQ(back->get_procdef(1), own2);

    // The flag is set by hand so that its clearing can be seen. Once the foreign definitions are
    // gone, the symbol may no longer claim that inherited overloads were added.
    ps->inherited_overloads_added = true;
    ps->remove_foreign_procdefs();
    EXPECT_EQ(ps->procdef_count(), 2);
    EXPECT_FALSE(ps->inherited_overloads_added);
    // The table takes `foreign` with it. It may be freed only after remove_foreign_procdefs has
    // dropped that definition from the symbol, which would otherwise keep a pointer to freed
    // memory.
    TSymtable::free_table(other_table);

    // This symbol was made by name and not read from an entry, so it has no stored references to
    // resolve. Asking for it is an internal error, not a silent success.
    tprocsym unresolved("Fresh");
    expect_internal_error([&] { unresolved.resolve_deref(); }, 200611031);
}

// ---------------------------------------------------------------------------------------------
// Corrupt entries

TEST_F(SymsymTest, CorruptEntriesAreRejected) {
    struct Case {
        const char* what;
        uint8_t nr;
        std::function<void(Tcompilerkqufile&)> body;
        int32_t symid;
        std::string message;
    };
    // Builds the fields that a local variable entry has after the common part: kind, register
    // kind, type reference, options and a second reference. The values are captured by copy
    // because the returned function outlives this call.
    auto var_part = [](uint8_t spez, uint8_t regable) {
        return [=](Tcompilerkqufile& f) {
            f.put_byte(spez);
            f.put_byte(regable);
            f.put_deref({});
            f.put_small_set(0);
            f.put_deref({});
        };
    };
    // Each case spoils one thing and keeps the fields before it valid, so the reader gets as far
    // as the spoiled value. With kind 0 and register kind 200, for example, the variable kind
    // passes and the register kind is refused. An unknown constant kind has its own message with
    // the number in it; the other cases end in the general read error.
    const std::vector<Case> cases = {
        {"negative symid", entry_syssym, [](Tcompilerkqufile& f) { f.put_longint(1); }, -1,
         read_error_text},
        {"symid beyond the file", entry_syssym, [](Tcompilerkqufile& f) { f.put_longint(1); },
         100000000, read_error_text},
        {"unknown constant kind", entry_constsym, [](Tcompilerkqufile& f) { f.put_byte(77); }, 7,
         "Invalid KQU-File entry: 77"},
        {"constant kind none", entry_constsym, [](Tcompilerkqufile& f) { f.put_byte(0); }, 7,
         "Invalid KQU-File entry: 0"},
        {"string longer than its entry", entry_constsym,
         [](Tcompilerkqufile& f) {
             f.put_byte(conststring);
             f.put_longint(1000);
             f.put_data("abc", 3);
         },
         7, read_error_text},
        {"negative wide length", entry_constsym,
         [](Tcompilerkqufile& f) {
             f.put_byte(constwstring);
             f.put_longint(-1);
         },
         7, read_error_text},
        {"macro text longer than its entry", entry_macrosym,
         [](Tcompilerkqufile& f) {
             f.put_byte(1);
             f.put_byte(0);
             f.put_longint(50);
         },
         7, read_error_text},
        {"bad var kind", entry_localvarsym, var_part(9, 0), 7, read_error_text},
        {"bad register kind", entry_localvarsym, var_part(0, 200), 7, read_error_text},
        {"bad absolute kind", entry_absolutevarsym,
         [&](Tcompilerkqufile& f) {
             f.put_byte(0);
             f.put_byte(0);
             f.put_deref({});
             f.put_small_set(0);
             f.put_byte(5);
         },
         7, read_error_text},
        {"procedure deref count beyond the entry", entry_procsym,
         [](Tcompilerkqufile& f) { f.put_word(500); }, 7, read_error_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes image = raw_entry(c.nr, c.body, c.symid);
        Tcompilerkqufile f("");
        ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        ASSERT_EQ(f.read_entry(), c.nr);
        // The constructor is expected to abort and not return. The delete matters only when it
        // does return: the symbol is then freed and the test fails on the missing abort.
        expect_abort([&] { delete load_sym(c.nr, f); }, c.message);
    }
}

TEST_F(SymsymTest, LengthsBeyondTheFileStopAtTheLength) {
    // A damaged entry size claims far more than the file holds, and the file ends right after a
    // length the claimed size would allow: the reader must refuse the length itself instead of
    // reading what it announces until the file runs dry.
    struct Case {
        const char* what;
        uint8_t nr;
        std::function<void(Tcompilerkqufile&)> body;
    };
    // Each body ends exactly at its length or count, which announces data that is not there. The
    // procedure count is stored as a word, so it uses 60000, which still fits below 65536.
    const Case cases[] = {
        {"string constant", entry_constsym,
         [](Tcompilerkqufile& f) {
             f.put_byte(conststring);
             f.put_longint(100000);
         }},
        {"wide string constant", entry_constsym,
         [](Tcompilerkqufile& f) {
             f.put_byte(constwstring);
             f.put_longint(100000);
         }},
        {"macro text", entry_macrosym,
         [](Tcompilerkqufile& f) {
             f.put_byte(1);
             f.put_byte(0);
             f.put_longint(100000);
         }},
        {"procedure deref count", entry_procsym, [](Tcompilerkqufile& f) { f.put_word(60000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes image = unittest::claim_beyond_file(raw_entry(c.nr, c.body));
        Tcompilerkqufile f("");
        ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        ASSERT_EQ(f.read_entry(), c.nr);
        // entry_pos counts from the start of the entry's payload, and the image ends right behind
        // the length. A position equal to the payload's size therefore shows that the length was
        // the last thing read.
        expect_abort([&] { delete load_sym(c.nr, f); }, read_error_text);
        // Stopped at the length: nothing it announces was read.
        EXPECT_EQ(f.entry_pos,
                  static_cast<int32_t>(image.size() - unittest::first_entry_payload));
    }
}

TEST_F(SymsymTest, ExplicitLocationNeedsItsSizeByte) {
    // The fields follow the order in which a parameter is read, up to the parameter number 1 and
    // its state. The option set says that an explicit location follows, so the reader goes on to
    // the closing byte 15 and stops with an internal error. Without that option the byte would not
    // be looked at as part of a location.
    bytes image = raw_entry(entry_paravarsym, [](Tcompilerkqufile& f) {
        f.put_byte(vs_value);
        f.put_byte(vr_none);
        f.put_deref({});
        f.put_small_set(tvaroptions{vo_has_explicit_paraloc}.word(0));
        f.put_deref({});
        f.put_word(1);
        f.put_byte(vs_declared);
        f.put_byte(15);
    });
    Tcompilerkqufile f("");
    ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(f.read_entry(), entry_paravarsym);
    expect_internal_error([&] { delete new tparavarsym(f); }, 200411154);
}

TEST_F(SymsymTest, DerefToTheWrongKindOfObjectIsRejected) {
    // A type symbol whose stored type reference names a symbol.
    auto* ts = insert(new ttypesym("T", longint));
    // Replaces the reference to LongInt by one to the symbol itself. The entry stays well formed,
    // so loading succeeds and the mistake can show up only when the reference is resolved.
    ts->typedef_deref.build(ts);
    // Written directly and not through write_syms, which would call build_deref first and replace
    // the wrong reference with the right one.
    bytes image = kqu_image([&](Tcompilerkqufile& f) { ts->write_to_file(f); });
    Tcompilerkqufile f("");
    ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(f.read_entry(), entry_typesym);
    auto back = std::make_unique<ttypesym>(f);
    // Loading put the new symbol in the list under the same symid. The original is put back before
    // resolving, so the reference leads to a symbol that outlives `back`.
    module->sym_list.put(ts->symid, ts);
    expect_abort([&] { back->resolve_deref(); }, read_error_text);
}

// ---------------------------------------------------------------------------------------------
// Enumerations

TEST_F(SymsymTest, EnumerationBoundsAndGaps) {
    struct Case {
        std::vector<int32_t> values;
        bool gaps;
        int32_t min, max;
    };
    // The first value counts as well: a lone 1 leaves a gap after zero, while a lone 0 or a start
    // at -1 does not. The bounds follow the values and not the order of insertion, so 5 then 3
    // gives 3 to 5. For 2147483647 the next value would not fit an int32_t, so the bound itself
    // must come out unchanged.
    const std::vector<Case> cases = {
        {{0, 2}, true, 0, 2},
        {{-1, 0}, false, -1, 0},
        {{1}, true, 1, 1},
        {{0, 1, 2}, false, 0, 2},
        {{5, 3}, true, 3, 5},
        {{0}, false, 0, 0},
        {{2147483647}, true, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        auto* def = new tenumdef();
        std::string trace;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            trace += std::to_string(c.values[i]) + " ";
            // The members of the different enumerations all go into the same unit table. The
            // definition's id in the name keeps them from clashing, since the index alone starts
            // again at 0 for each case.
            insert(new tenumsym("E" + std::to_string(def->defid) + "_" + std::to_string(i), def,
                                c.values[i]));
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(def->non_contiguous, c.gaps);
        EXPECT_EQ(def->minval, c.min);
        EXPECT_EQ(def->maxval, c.max);
    }
}

// Follows the links between members and not the table they are filed in, so it shows the order
// that the definition itself keeps. Equal values appear once for each member, and a definition
// without members gives an empty vector.
std::vector<int32_t> chain_of(const tenumdef* def) {
    std::vector<int32_t> v;
    for (const tenumsym* e = def->firstenum; e; e = e->nextenum)
        v.push_back(e->value);
    return v;
}

TEST_F(SymsymTest, EnumerationMembersChainInValueOrder) {
    // The cases place a member in the middle (3 between 1 and 5), at the front each time (4, 2,
    // 0), and next to an equal value. In the last one both members with value 1 must stay in the
    // chain.
    const std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> cases = {
        {{1, 5, 3}, {1, 3, 5}},
        {{4, 2, 0}, {0, 2, 4}},
        {{1, 1, 0}, {0, 1, 1}},
    };
    for (const auto& [order, expected] : cases) {
        auto* def = new tenumdef();
        for (std::size_t i = 0; i < order.size(); ++i)
            insert(new tenumsym("M" + std::to_string(def->defid) + "_" + std::to_string(i), def,
                                order[i]));
        EXPECT_EQ(chain_of(def), expected);
    }
}

TEST_F(SymsymTest, LoadedMembersRelinkInValueOrder) {
    auto* def = new tenumdef();
    std::vector<tstoredsym*> syms;
    for (int32_t v : {1, 5, 3})
        syms.push_back(insert(new tenumsym("V" + std::to_string(v), def, v)));
    // The image must be made before the chain is cut. Loading then builds a new chain on the same
    // definition from members that arrive as 1, 5, 3, so they have to be sorted again and not just
    // appended.
    bytes image = write_syms(syms);
    def->firstenum = nullptr; // as a loaded definition leaves it
    auto back = read_syms(image);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(chain_of(def), (std::vector<int32_t>{1, 3, 5}));
    // Comparing values alone could not tell the loaded members from the originals. The head must
    // be the loaded symbol with value 1, which was the first one written.
    EXPECT_EQ(def->firstenum, back[0].get());
    def->firstenum = nullptr; // the loaded members go before the definition
}

// ---------------------------------------------------------------------------------------------
// Variables

TEST_F(SymsymTest, ParametersStartInitialisedExceptOut) {
    // An out parameter brings no value in, so it starts as merely declared like the local variable
    // below. The other three kinds arrive with a value and count as initialised. None of them has
    // a location yet.
    for (tvarspez spez : {vs_value, vs_const, vs_var, vs_out}) {
        tparavarsym p("P", 1, spez, longint, {});
        EXPECT_EQ(p.varstate, spez == vs_out ? vs_declared : vs_initialised) << int(spez);
        EXPECT_EQ(p.paraloc[callerside].location, nullptr);
    }
    tlocalvarsym l("L", vs_value, longint, {});
    EXPECT_EQ(l.varstate, vs_declared);
}

TEST_F(SymsymTest, RegisterEligibilityFollowsTypeAndTable) {
    auto* real = new tfloatdef(s64real);
    auto* rec = new trecorddef(new trecordsymtable(0));
    struct Case {
        const char* what;
        tdef* def;
        TSymtabletype table;
        bool pic;
        tvarregable expected;
    };
    // A static variable may live in a register as long as position independent code is off, while
    // a global one may not in either event tested here. The record has an empty symbol table and
    // therefore no size, which rules it out even as a local.
    const std::vector<Case> cases = {
        {"int local", longint, localsymtable, false, vr_intreg},
        {"float local", real, localsymtable, false, vr_fpureg},
        {"record of no size", rec, localsymtable, false, vr_none},
        {"int static", longint, staticsymtable, false, vr_intreg},
        {"int static pic", longint, staticsymtable, true, vr_none},
        {"int global", longint, globalsymtable, false, vr_none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are global and outlast a case, so each case starts from an empty set.
        // Otherwise the pic case would also decide the ones after it.
        current_settings.module_switches = {};
        if (c.pic) current_settings.module_switches.include(cs_create_pic);
        TSymtable table("t");
        table.table_type = c.table;
        // The variable starts without a type and gets one only after it is filed. Eligibility is
        // worked out when the type is set, and by then the owner's table type must be known; with
        // the type given at once, the table could not count.
        auto* v = new tlocalvarsym("V", vs_value, nullptr, {});
        table.insert(v);
        v->set_vardef(c.def);
        EXPECT_EQ(v->varregable, c.expected);
    }
    // Without an owner only the type decides.
    current_settings.module_switches = {cs_create_pic};
    tstaticvarsym fresh("S", vs_value, longint, {});
    EXPECT_EQ(fresh.varregable, vr_intreg);
}

TEST_F(SymsymTest, RegisterVariableCandidates) {
    auto* rec = new trecorddef(new trecordsymtable(0));
    tprocinfo pi(nullptr);
    struct Case {
        const char* what;
        bool regvar;
        tprocinfoflag flag; // pi_needs_stackframe: none of interest
        bool local_copy;
        tvarregable regable;
        tdef* def;
        tvarstate state;
        bool allowaddr;
        bool expected;
    };
    // The first row is the accepted baseline, and most others change one condition to turn it
    // down. A register kind of vr_addr needs the caller's permission. A record in an integer
    // register qualifies only while it is not written, but one held by address may be written.
    const std::vector<Case> cases = {
        {"plain", true, pi_needs_stackframe, false, vr_intreg, longint, vs_read, false, true},
        {"switch off", false, pi_needs_stackframe, false, vr_intreg, longint, vs_read, false,
         false},
        {"assembler", true, pi_has_assembler_block, false, vr_intreg, longint, vs_read, false,
         false},
        {"exceptions", true, pi_uses_exceptions, false, vr_intreg, longint, vs_read, false, false},
        {"local copy", true, pi_needs_stackframe, true, vr_intreg, longint, vs_read, false, false},
        {"none", true, pi_needs_stackframe, false, vr_none, longint, vs_read, true, false},
        {"addr", true, pi_needs_stackframe, false, vr_addr, longint, vs_read, false, false},
        {"addr allowed", true, pi_needs_stackframe, false, vr_addr, longint, vs_read, true, true},
        {"record unwritten", true, pi_needs_stackframe, false, vr_intreg, rec, vs_read, false,
         true},
        {"record written", true, pi_needs_stackframe, false, vr_intreg, rec, vs_written, false,
         false},
        {"record readwritten", true, pi_needs_stackframe, false, vr_intreg, rec, vs_readwritten,
         false, false},
        {"record by address", true, pi_needs_stackframe, false, vr_addr, rec, vs_written, true,
         true},
    };
    // The candidate check looks at the flags of the current procedure, so this must be set before
    // the first call. TearDown clears it again.
    current_procinfo = &pi;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current_settings.optimizer_switches = {};
        if (c.regvar) current_settings.optimizer_switches.include(cs_opt_regvar);
        // The flags are replaced and not added to, so an assembler block or exception flag from
        // one row does not carry over to the next.
        pi.flags = {c.flag};
        tlocalvarsym v("V", vs_value, c.def,
                       c.local_copy ? tvaroptions{vo_has_local_copy} : tvaroptions{});
        // Creating the variable already chose a register kind from its type. It is overwritten
        // afterwards so that rows can combine kinds and types freely, such as a record with
        // vr_intreg.
        v.varregable = c.regable;
        v.varstate = c.state;
        EXPECT_EQ(v.is_regvar_candidate(c.allowaddr), c.expected);
    }
}

TEST_F(SymsymTest, VariableSizes) {
    // The bounds 3 to 2 describe no elements, so the size is 2 - 3 + 1 = 0 and must not turn
    // negative.
    auto* empty = new tarraydef(3, 2, longint);
    empty->set_element_def(longint);
    // The type given to the constructor is not the element type. With Byte elements, 0 to 3 gives
    // 4 * 1 = 4 bytes; with LongInt elements it would be 16.
    auto* four = new tarraydef(0, 3, longint);
    four->set_element_def(byte);
    EXPECT_EQ(tlocalvarsym("A", vs_value, nullptr, {}).size(), 0);
    EXPECT_EQ(tlocalvarsym("B", vs_value, empty, {}).size(), 0);
    EXPECT_EQ(tlocalvarsym("C", vs_value, four, {}).size(), 4);
    EXPECT_EQ(tlocalvarsym("D", vs_value, longint, {}).size(), 4);
    EXPECT_EQ(tfieldvarsym("E", vs_value, byte, {}).packed_bit_size(), 8);
    tfieldvarsym f("F", vs_value, four, {});
    // A packed size in bits exists for the Byte field, where it is 8, but asking for it on an
    // array field is an internal error.
    expect_internal_error([&] { (void)f.packed_bit_size(); }, 2006082010);
}

TEST_F(SymsymTest, NotificationsFireInOrderAndAreRemovedById) {
    tlocalvarsym v("V", vs_value, longint, {});
    tlocalvarsym w("W", vs_value, longint, {});
    std::vector<std::string> calls;
    auto recorder = [&](const std::string& tag) {
        // The tag is captured by copy because it is a reference to a temporary that is gone when
        // the notification fires. The list of calls is captured by reference so that all recorders
        // add to the same one.
        return [&calls, tag](Tnotification_flag flag, tsym* sym) {
            calls.push_back(tag + ":" + std::to_string(flag) + ":" + sym->real_name());
        };
    };
    int32_t a = v.add_notification({vn_onread}, recorder("a"));
    int32_t b = v.add_notification({vn_onread, vn_onwrite}, recorder("b"));
    int32_t c = w.add_notification({vn_onwrite}, recorder("c"));
    // One counter for the whole run.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // The recorded text holds tag, flag number and symbol name. Reading is flag 0 and reaches both
    // of v's notifications in the order they were added; writing is flag 1 and reaches just b. The
    // unknown flag matches neither, and w stays silent because nothing notifies it.
    v.notify(vn_onread);
    v.notify(vn_onwrite);
    v.notify(vn_unknown);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0:V", "b:0:V", "b:1:V"}));
    v.remove_notification(a);
    calls.clear();
    v.notify(vn_onread);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:0:V"}));
    // An id can be removed once, and only from the symbol it was added to. The second removal of a
    // fails, and so does removing c from v, because c belongs to w although the ids share one
    // counter.
    expect_internal_error([&] { v.remove_notification(a); }, 200212311);
    expect_internal_error([&] { v.remove_notification(c); }, 200212311);
    symsym_init();
    EXPECT_EQ(w.add_notification({vn_onread}, recorder("d")), 0);
}

TEST_F(SymsymTest, FunctionResultSymbols) {
    struct Case {
        tsym* sym;
        bool expected;
    };
    tlocalvarsym lf("A", vs_value, longint, {vo_is_funcret});
    tparavarsym pf("B", 1, vs_var, longint, {vo_is_funcret});
    tabsolutevarsym af("C", longint);
    af.varoptions.include(vo_is_funcret);
    // The option alone is not enough: a static variable carrying it is still not a function
    // result. A null symbol is allowed and gives false, which callers can rely on.
    tstaticvarsym sf("D", vs_value, longint, {vo_is_funcret});
    tlocalvarsym plain("E", vs_value, longint, {});
    tsyssym sys("F", 1);
    for (const Case& c : std::vector<Case>{{&lf, true},
                                           {&pf, true},
                                           {&af, true},
                                           {&sf, false},
                                           {&plain, false},
                                           {&sys, false},
                                           {nullptr, false}})
        EXPECT_EQ(is_function_result_symbol(c.sym), c.expected)
            << (c.sym ? c.sym->real_name() : "nil");
}

TEST_F(SymsymTest, StaticVariableNamesAreBuiltOnce) {
    auto* v = insert(new tstaticvarsym("Counter", vs_value, longint, {}));
    auto* tc = insert(new tstaticvarsym("Table", vs_value, longint, {vo_is_typed_const}));
    // A built name consists of a prefix, the unit's name U and the variable's name in upper case.
    // Typed constants get TC_ as their prefix where other variables get U_.
    EXPECT_EQ(v->mangled_name(), "U_U_COUNTER");
    EXPECT_EQ(tc->mangled_name(), "TC_U_TABLE");
    v->set_real_name("Renamed");
    // The name was built on the first request and is kept, so renaming the variable later does not
    // move its symbol. A built name does not set vo_has_mangledname, which marks names that were
    // given explicitly.
    EXPECT_EQ(v->mangled_name(), "U_U_COUNTER");
    EXPECT_FALSE(v->varoptions.contains(vo_has_mangledname));
    auto* dll = tstaticvarsym::create_dll("Imp", vs_value, longint);
    EXPECT_EQ(dll->varoptions, tvaroptions{vo_is_dll_var});
    // The symbol was never inserted in a table, so the test has to free it itself. The same goes
    // for `named` below.
    delete dll;
    auto* named = tstaticvarsym::create_with_mangled_name("N", "_n", vs_value, longint);
    EXPECT_EQ(named->mangled_name(), "_n");
    EXPECT_TRUE(named->varoptions.contains(vo_has_mangledname));
    delete named;
}

TEST_F(SymsymTest, FieldsWithoutStorageHaveNoName) {
    // This field is not static, so it has no storage of its own that an assembler name could stand
    // for.
    tfieldvarsym f("F", vs_value, longint, {});
    expect_internal_error([&] { (void)f.mangled_name(); }, 200204171);
}

TEST_F(SymsymTest, StaticFieldsAndAbsoluteVariablesNameTheirStorage) {
    // A static field is stored in a static variable named after its table and itself.
    TSymtable record("TFoo");
    auto* field = new tfieldvarsym("Count", vs_value, longint, {});
    field->symoptions.include(sp_static);
    record.insert(field);
    // The storage variable must be findable under a name derived from both parts: the table name
    // in lower case, an underscore and the field name in upper case. TFoo and Count give
    // $tfoo_COUNT. The field then answers with the storage variable's assembler name.
    auto* storage = insert(new tstaticvarsym("$tfoo_COUNT", vs_value, longint, {}));
    EXPECT_EQ(field->mangled_name(), storage->mangled_name());

    struct Case {
        absolutetyp kind;
        const char* name;
    } cases[] = {{toasm, "_ext"}, {toaddr, "$4096"}};
    for (const Case& c : cases) {
        tabsolutevarsym a("A", longint);
        a.abstyp = c.kind;
        // Both the name and the address are filled in for each case, so the kind alone decides
        // which one is used.
        a.asmname = "_ext";
        a.addroffset = 4096;
        EXPECT_EQ(a.mangled_name(), c.name);
    }
    tabsolutevarsym alias("B", longint);
    // The kind says that the variable stands for another one, but no reference was given. As with
    // a reference to a system symbol, asking for the name is an internal error.
    alias.abstyp = tovar;
    expect_internal_error([&] { (void)alias.mangled_name(); }, 200411062);
}

// ---------------------------------------------------------------------------------------------
// Constants and macros

TEST_F(SymsymTest, ConstantComparison) {
    // r1 and r2 hold the same number in different variables, so the real constants can be equal
    // only if values are compared and not the addresses passed in.
    double r1 = 1.5, r2 = 1.5, r3 = 2.0;
    tkqunormalset s1{}, s2{};
    s2[3] = 1;
    tguid g{};
    auto ws = [](std::initializer_list<tcompilerwidechar> chars) {
        pcompilerwidestring w = nullptr;
        widestring_init(w);
        for (tcompilerwidechar c : chars)
            widestring_append_char(w, c);
        return w;
    };
    using C = std::unique_ptr<tconstsym>;
    // The constants are never filed in a table, so each case owns its pair. This also makes the
    // case type move-only, which is why the list is filled with push_back and not from braces.
    struct Case {
        const char* what;
        C a, b;
        bool equal;
    };
    std::vector<Case> cases;
    cases.push_back({"ord", C(tconstsym::create_ord("a", constord, 7, longint)),
                     C(tconstsym::create_ord("b", constord, 7, byte)), true});
    cases.push_back({"ord differs", C(tconstsym::create_ord("a", constord, 7, longint)),
                     C(tconstsym::create_ord("b", constord, 8, longint)), false});
    // Both values are 0, so only the difference in kind can make them unequal.
    cases.push_back({"kinds differ", C(tconstsym::create_ord("a", constord, 0, longint)),
                     C(tconstsym::create_ordptr("b", constpointer, 0, longint)), false});
    cases.push_back({"string", C(tconstsym::create_string("a", conststring, "ab", 2)),
                     C(tconstsym::create_string("b", conststring, "ab", 2)), true});
    // Equal bytes are not enough, the lengths must match too. The next case goes the other way:
    // the lengths are equal and the difference lies behind or at a zero byte, which a comparison
    // of C strings would miss or cut short.
    cases.push_back({"string prefix", C(tconstsym::create_string("a", conststring, "ab", 2)),
                     C(tconstsym::create_string("b", conststring, "abc", 3)), false});
    cases.push_back({"string bytes", C(tconstsym::create_string("a", conststring, "a\0", 2)),
                     C(tconstsym::create_string("b", conststring, "a\1", 2)), false});
    cases.push_back({"resource", C(tconstsym::create_string("a", constresourcestring, "x", 1)),
                     C(tconstsym::create_string("b", constresourcestring, "x", 1)), true});
    cases.push_back({"real", C(tconstsym::create_ptr("a", constreal, &r1, nullptr)),
                     C(tconstsym::create_ptr("b", constreal, &r2, nullptr)), true});
    cases.push_back({"real differs", C(tconstsym::create_ptr("a", constreal, &r1, nullptr)),
                     C(tconstsym::create_ptr("b", constreal, &r3, nullptr)), false});
    cases.push_back({"set", C(tconstsym::create_ptr("a", constset, s1.data(), byte)),
                     C(tconstsym::create_ptr("b", constset, s1.data(), byte)), true});
    cases.push_back({"set differs", C(tconstsym::create_ptr("a", constset, s1.data(), byte)),
                     C(tconstsym::create_ptr("b", constset, s2.data(), byte)), false});
    cases.push_back({"pointer", C(tconstsym::create_ordptr("a", constpointer, 9, longint)),
                     C(tconstsym::create_ordptr("b", constpointer, 9, longint)), true});
    cases.push_back({"nil", C(tconstsym::create_ptr("a", constnil, nullptr, nullptr)),
                     C(tconstsym::create_ptr("b", constnil, nullptr, nullptr)), true});
    cases.push_back({"wide", C(tconstsym::create_wstring("a", constwstring, ws({1, 2}))),
                     C(tconstsym::create_wstring("b", constwstring, ws({1, 2}))), true});
    cases.push_back({"wide differs", C(tconstsym::create_wstring("a", constwstring, ws({1, 2}))),
                     C(tconstsym::create_wstring("b", constwstring, ws({1, 3}))), false});
    // The second string has an additional zero character. It counts towards the length, so the two
    // differ although the visible text is the same.
    cases.push_back({"wide length", C(tconstsym::create_wstring("a", constwstring, ws({1}))),
                     C(tconstsym::create_wstring("b", constwstring, ws({1, 0}))), false});
    // Two GUID constants are unequal even when built from the same value. Code that relies on
    // constsyms_equal must not expect a match for this kind.
    cases.push_back({"guid", C(tconstsym::create_ptr("a", constguid, &g, nullptr)),
                     C(tconstsym::create_ptr("b", constguid, &g, nullptr)), false});
    for (const Case& c : cases)
        EXPECT_EQ(constsyms_equal(c.a.get(), c.b.get()), c.equal) << c.what;
}

TEST_F(SymsymTest, MacroCopyOwnsItsText) {
    tmacro m("Mac");
    m.defined = true;
    m.is_compiler_var = true;
    m.text = "1+2";
    EXPECT_EQ(m.owner, nullptr);
    std::unique_ptr<tmacro> c(m.copy());
    // Changing the original after the copy shows that the two do not share their text: the copy
    // must still read 1+2.
    m.text[0] = '9';
    EXPECT_EQ(c->real_name(), "Mac");
    EXPECT_TRUE(c->defined);
    EXPECT_TRUE(c->is_compiler_var);
    EXPECT_EQ(c->text, "1+2");
    EXPECT_EQ(c->buflen(), 3);
}

// ---------------------------------------------------------------------------------------------
// Overloads

class OverloadTest : public SymsymTest {
  protected:
    /// A routine of `ps` with value parameters of the given types and a result type.
    tprocdef* routine(tprocsym* ps, std::vector<tdef*> params, tdef* result,
                      tproctypeoption kind = potype_function) {
        // The parameters go into the definition's own table, numbered from 1 and named p1, p2 and
        // so on. The list that overload searches compare is built from that table, so
        // rebuild_para_list has to run after the last insertion; a parameter added later would not
        // be seen.
        auto* pd = new tprocdef(1);
        pd->proctypeoption = kind;
        pd->returndef = result;
        uint16_t nr = 1;
        for (tdef* d : params)
            pd->parast->insert(new tparavarsym("p" + std::to_string(nr), nr, vs_value, d, {}));
        pd->rebuild_para_list();
        pd->procsym = ps;
        ps->add_procdef(pd);
        return pd;
    }
};

TEST_F(OverloadTest, AssignmentOperatorPrefersTheExactOverloadInEitherOrder) {
    auto* target = new torddef(s64bit, -9, 9);
    insert(new ttypesym("Target", target));
    // The exact overload is added first in one round and second in the other. A search that simply
    // took the first usable or the last usable overload would fail one of them. The two symbols
    // need different names because they share the unit's table.
    for (bool exact_first : {true, false}) {
        auto* ps = insert(new tprocsym(exact_first ? "$assign" : "$assign2"));
        tprocdef* exact = nullptr;
        tprocdef* convertible = nullptr;
        if (exact_first) {
            exact = routine(ps, {longint}, target, potype_operator);
            convertible = routine(ps, {byte}, target, potype_operator);
        } else {
            convertible = routine(ps, {byte}, target, potype_operator);
            exact = routine(ps, {longint}, target, potype_operator);
        }
        tequaltype eq = te_incompatible;
        EXPECT_EQ(ps->find_assignment_operator(longint, target, eq), exact);
        EXPECT_EQ(eq, te_exact);
        // Only a conversion reaches a byte parameter from a LongInt.
        EXPECT_EQ(ps->find_assignment_operator(byte, target, eq), convertible);
        EXPECT_EQ(ps->find_assignment_operator(longint, longint, eq), nullptr);
        // eq still holds the outcome of the previous search when this one starts. Seeing
        // te_incompatible shows that a failed search sets it too, and does not just return null.
        EXPECT_EQ(eq, te_incompatible);
    }
}

TEST_F(OverloadTest, ProcedureVariableMatchMustBeUnique) {
    // The variable's parameter is called x while the routines use p1, so a match depends on types
    // and not on names.
    auto* pv = new tprocvardef(1);
    pv->parast->insert(new tparavarsym("x", 1, vs_value, longint, {}));
    pv->rebuild_para_list();
    auto* one = insert(new tprocsym("One"));
    tprocdef* match = routine(one, {longint}, predef_void, potype_procedure);
    routine(one, {byte}, predef_void, potype_procedure);
    EXPECT_EQ(one->find_procdef_by_procvar(pv), match);
    auto* two = insert(new tprocsym("Two"));
    routine(two, {longint}, predef_void, potype_procedure);
    routine(two, {longint}, predef_void, potype_procedure);
    // Two overloads fit equally well, and the result is null instead of the first one. A caller
    // cannot tell this from no match at all, as with the routine without parameters below.
    EXPECT_EQ(two->find_procdef_by_procvar(pv), nullptr);
    auto* none = insert(new tprocsym("None"));
    routine(none, {}, predef_void, potype_procedure);
    EXPECT_EQ(none->find_procdef_by_procvar(pv), nullptr);
}

TEST_F(OverloadTest, SearchByParametersKindAndCopyingOverloads) {
    auto* ps = insert(new tprocsym("F"));
    tprocdef* f_long = routine(ps, {longint}, byte);
    tprocdef* ctor = routine(ps, {byte}, predef_void, potype_constructor);
    // A null result type means that the result does not matter. When one is given it must match
    // too: Byte finds the function, LongInt does not.
    EXPECT_EQ(ps->find_procdef_by_params(f_long->paras.get(), nullptr, {}), f_long);
    EXPECT_EQ(ps->find_procdef_by_params(f_long->paras.get(), byte, {}), f_long);
    EXPECT_EQ(ps->find_procdef_by_params(f_long->paras.get(), longint, {}), nullptr);
    EXPECT_EQ(ps->find_procdef_by_kind(potype_constructor), ctor);
    EXPECT_EQ(ps->find_procdef_by_kind(potype_destructor), nullptr);

    auto* other = insert(new tprocsym("G"));
    tprocdef* g_byte = routine(other, {byte}, predef_void);
    // G already has a routine with a Byte parameter, so the constructor with that same parameter
    // list is not copied over. The LongInt routine is added behind G's own one, and both symbols
    // then share that definition.
    ps->add_overloads_to(other, {});
    ASSERT_EQ(other->procdef_count(), 2);
    EXPECT_EQ(other->get_procdef(0), g_byte);
    EXPECT_EQ(other->get_procdef(1), f_long);
}

TEST_F(OverloadTest, UnsolvedForwardsAreReported) {
    auto* ps = insert(new tprocsym("Later"));
    // A new definition starts as a forward declaration. Leaving this one as it is makes it
    // unsolved, while the other is marked as done by hand.
    tprocdef* fwd = routine(ps, {longint}, predef_void, potype_procedure);
    tprocdef* done = routine(ps, {byte}, predef_void, potype_procedure);
    done->is_forward_decl = false;
    ps->check_forwards();
    // Reporting also clears the mark, so the same routine is not an open forward any more after
    // the check.
    EXPECT_FALSE(fwd->is_forward_decl);
    ASSERT_FALSE(unittest::shown.empty());
    EXPECT_EQ(unittest::shown.back().rfind("Forward declaration not solved", 0), 0u)
        << unittest::shown.back();

    // Mac Pascal: interface routines without body become external C symbols.
    current_settings.mode_switches.include(m_mac);
    auto* mac = insert(new tprocsym("Ext"));
    tprocdef* ext = routine(mac, {}, predef_void, potype_procedure);
    ext->is_interface_decl = true;
    // The message from the first half must be gone, since this half expects that nothing is shown.
    // The routine counts as an interface declaration, which together with the Mac mode turns the
    // missing body into an external name with the spelling of Ext kept.
    unittest::shown.clear();
    mac->check_forwards();
    EXPECT_TRUE(unittest::shown.empty());
    EXPECT_FALSE(ext->is_forward_decl);
    EXPECT_EQ(ext->mangled_name(), target_info.c_prefix + "Ext");
}

TEST_F(OverloadTest, OtherOverloadsAndAccessibility) {
    auto* ps = insert(new tprocsym("Both"));
    tprocdef* first = routine(ps, {longint}, predef_void, potype_procedure);
    routine(ps, {byte}, predef_void, potype_procedure);
    unittest::shown.clear();
    // The overload passed in is the one left out. Two overloads therefore give exactly one
    // message, for the other one.
    ps->report_other_overloads(first);
    ASSERT_EQ(unittest::shown.size(), 1u);
    EXPECT_EQ(unittest::shown[0].rfind("Found declaration: ", 0), 0u) << unittest::shown[0];
    EXPECT_TRUE(ps->is_accessible(nullptr, nullptr));

    // Only definitions of the symbol's own table count.
    auto* inherited = insert(new tprocsym("Inherited"));
    auto* other_table = new tstaticsymtable("V", 0);
    symtable_stack->push(other_table);
    inherited->add_procdef(new tprocdef(1));
    symtable_stack->pop(other_table);
    EXPECT_FALSE(inherited->is_accessible(nullptr, nullptr));
    // The symbol must let go of the foreign definition before the table that owns it is freed, or
    // it would be left with a dangling pointer.
    inherited->remove_foreign_procdefs();
    TSymtable::free_table(other_table);
}

} // namespace
} // namespace kqc
