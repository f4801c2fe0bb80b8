// Tests of the symbol and definition bases: deref records (built, resolved, carried through a
// KQU image and rejected when corrupt), compact positions, property access paths, type names,
// the enclosing unit table and member visibility.
#include "symbols/symtype.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/verbose.h"
#include "parser/scanner.h"
#include "symbols/fmodule.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

using unittest::expect_abort;
using unittest::expect_internal_error;
using bytes = std::vector<uint8_t>;

const std::string read_error_text = "Error reading KQU-File";

/// A unit-level table of one module: the unit being compiled when that module is current.
class UnitTable : public TSymtable {
  public:
    // Copies the module's `loaded_index` once, so the module has to be registered before its table
    // is built. Both places that create a `UnitTable` call `add_loaded_module` first.
    UnitTable(const std::string& name, const tmodule* module) : TSymtable(name) {
        table_type = globalsymtable;
        level = 1;
        module_id = module->loaded_index;
    }
    // The answer follows the global `current_module`: the same table stops being the current unit
    // when a test switches modules, and no table is current while it is null.
    bool is_current_unit() const override {
        return current_module && module_id == current_module->loaded_index;
    }
};

/// An object type whose ancestry is a parent pointer.
class ClassDef : public tdef {
  public:
    explicit ClassDef(ClassDef* parent = nullptr) : tdef(objectdef), parent(parent) {}
    // The walk starts at the class itself, so a class is related to itself. With `derived` built
    // on `base`, `derived->is_related(base)` succeeds on the second step, while
    // `base->is_related(derived)` runs out of parents and fails. A null `other` yields false.
    bool is_related(const tdef* other) override {
        for (const ClassDef* c = this; c; c = c->parent)
            if (c == other) return true;
        return false;
    }
    ClassDef* parent;
};

// Places an entry at exactly slot `id`, growing the list only when needed: id 300 in an empty list
// makes the count 301. The list never shrinks here, and `id` must not be negative.
template <class T> void register_at(TFPObjectList& list, T* entry, int32_t id) {
    if (list.count() <= id) list.set_count(id + 1);
    list.put(id, entry);
}

/// Modules `a` (current) and three others, each with a unit table.
class SymtypeTest : public ::testing::Test {
  protected:
    // Tables and modules are filled in step, so index `m` means the same unit in both vectors. The
    // unit map is updated only after all four modules are registered and `a` has become current.
    void SetUp() override {
        unittest::start_diagnostics();
        for (const char* n : {"a", "b", "c", "d"}) {
            auto* m = new tmodule(nullptr, std::string(n) + ".pas", true);
            add_loaded_module(m);
            modules.push_back(m);
            tables.push_back(new UnitTable(n, m));
        }
        current_module = modules[0];
        current_module->update_unit_map();
    }
    // Also frees tables that a test pushed onto `tables` itself. `current_module` is cleared
    // before the module list goes, so it is not left pointing at a freed module.
    void TearDown() override {
        for (TSymtable* t : tables)
            TSymtable::free_table(t);
        current_module = nullptr;
        loaded_modules.reset();
        unittest::stop_diagnostics();
    }

    /// A symbol filed in module `m`'s unit table with id `id`.
    tsym* add_sym(int m, const std::string& name, int32_t id) {
        auto* s = new tsym(typesym, name);
        tables[m]->insert(s);
        // Assigned after the insert so that the id chosen by the test is the one that stands, and
        // it matches the slot used in `sym_list`.
        s->symid = id;
        register_at(modules[m]->sym_list, s, id);
        return s;
    }
    // Without `d` a plain ordinal definition is created. A definition passed in goes into the
    // table, whose release at the end of the test covers it, so callers must not delete it.
    tdef* add_def(int m, int32_t id, tdef* d = nullptr) {
        if (!d) d = new tdef(orddef);
        tables[m]->insert_def(d);
        d->defid = id;
        register_at(modules[m]->def_list, d, id);
        return d;
    }

    /// The record bytes `d` points at in the current module's deref data.
    static bytes record_of(const tderef& d) {
        // A record is a count byte followed by that many bytes, and the result includes the count.
        // For `{5, 3, 0, 0, 0, 5}` the first read gives 5 and the second fetches the remaining
        // five bytes. The read position of the shared data moves.
        tdynamicarray& data = *current_module->deref_data;
        data.seek(d.dataidx);
        uint8_t n = 0;
        data.read(&n, 1);
        bytes r(1 + n);
        r[0] = n;
        data.read(r.data() + 1, n);
        return r;
    }
    /// A deref to raw record bytes appended to the current module's deref data.
    static tderef raw_deref(const bytes& record) {
        tdynamicarray& data = *current_module->deref_data;
        tderef d;
        // The size before the write is where the new record will start. For an empty record
        // nothing is written, so the deref points just past the end of the data.
        d.dataidx = data.size();
        data.seek(d.dataidx);
        if (!record.empty()) data.write(record.data(), static_cast<int32_t>(record.size()));
        return d;
    }

    /// The file image that `body` writes (it closes its own entries).
    static bytes kqu_image(const std::function<void(Tcompilerkqufile&)>& body) {
        // One random number per process keeps test programs running side by side from sharing a
        // scratch file. Within a process the name is reused, which works because each call removes
        // the file before returning.
        static const std::string tag = std::to_string(std::random_device{}());
        const auto p = std::filesystem::temp_directory_path() / ("kqc_symtype_" + tag + ".kqu");
        {
            // The inner block ends the writer's life before the file is read back, so the image is
            // complete by then.
            Tcompilerkqufile f(p.string());
            EXPECT_TRUE(f.create_file());
            body(f);
            f.write_header();
            f.close_file();
        }
        std::ifstream in(p, std::ios::binary);
        bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(p);
        return image;
    }
    /// The payload of the first entry of an image written by `body`.
    static bytes payload(const std::function<void(Tcompilerkqufile&)>& body) {
        // The entry is closed here, so unlike a `kqu_image` body, the one passed to `payload` must
        // leave its entry open.
        bytes image = kqu_image([&](Tcompilerkqufile& f) {
            body(f);
            f.write_entry(1);
        });
        Tcompilerkqufile r("");
        EXPECT_TRUE(r.open_memory(image.data(), static_cast<int32_t>(image.size())));
        EXPECT_EQ(r.read_entry(), 1);
        bytes b(static_cast<size_t>(r.entry_size()));
        r.get_data(b.data(), r.entry_size());
        return b;
    }

    std::vector<tmodule*> modules; // owned by `loaded_modules`
    std::vector<UnitTable*> tables;
};

// After the count byte come tagged items with high-byte-first operands. Tag 0 is nil, 1 a two-byte
// deref index of another module, 2 a four-byte symbol id and 3 a four-byte definition id. `{8, 1,
// 0, 1, 2, 0, 0, 0, 7}` thus reads as symbol 7 of the module at deref index 1.
TEST_F(SymtypeTest, DerefRecordsNameTheirTargets) {
    tdef* own_def = add_def(0, 5);
    tsym* c_sym = add_sym(2, "InC", 1);
    tsym* b_sym = add_sym(1, "InB", 7);
    // An id above 255 shows the byte order: 300 is 1 * 256 + 44, hence the trailing `1, 44` in its
    // record.
    tsym* far_sym = add_sym(3, "Far", 300);
    struct Case {
        TObject* target;
        bytes record;
    } cases[] = {
        {nullptr, {1, 0}},
        {own_def, {5, 3, 0, 0, 0, 5}},
        // Other modules get deref indexes in order of first reference.
        {c_sym, {8, 1, 0, 0, 2, 0, 0, 0, 1}},
        {b_sym, {8, 1, 0, 1, 2, 0, 0, 0, 7}},
        {far_sym, {8, 1, 0, 2, 2, 0, 0, 1, 44}},
        {c_sym, {8, 1, 0, 0, 2, 0, 0, 0, 1}},
    };
    // Starts below zero because the first record may lie at position 0, which must still count as
    // an advance.
    int32_t previous = -1;
    for (const Case& c : cases) {
        tderef d;
        d.build(c.target);
        EXPECT_GT(d.dataidx, previous); // every build appends a record
        previous = d.dataidx;
        EXPECT_EQ(record_of(d), c.record);
        EXPECT_EQ(d.resolve(), c.target);
    }
    // A deref that was never built differs from one built for null: the latter has a position and
    // a nil record, the former has neither.
    tderef unset;
    EXPECT_EQ(unset.dataidx, -1);
}

// A deref in the file is only a position in the deref data, so the image needs two entries: the
// positions and the data they point into. Resolving then has to find the objects of the loading
// module, not the ones the records were built from.
TEST_F(SymtypeTest, DerefsSurviveAUnitImage) {
    tdef* def = add_def(0, 2);
    tsym* foreign = add_sym(1, "Other", 3);
    std::vector<tderef> written(3);
    written[0].build(nullptr);
    written[1].build(def);
    written[2].build(foreign);
    tdynamicarray& data = *current_module->deref_data;
    bytes deref_bytes(static_cast<size_t>(data.size()));
    // Rewinds explicitly, since the copy must start at the first record wherever the builds left
    // the position.
    data.seek(0);
    data.read(deref_bytes.data(), data.size());
    bytes image = kqu_image([&](Tcompilerkqufile& f) {
        for (const tderef& d : written)
            f.put_deref(d);
        f.write_entry(1);
        f.put_data(deref_bytes.data(), static_cast<int32_t>(deref_bytes.size()));
        f.write_entry(entry_deref_data);
    });

    // Load the image into a fresh module with new objects at the same ids.
    auto* loaded = new tmodule(nullptr, "a.pas", true);
    add_loaded_module(loaded);
    // Resolving goes through the current module's deref data, deref map and id lists, so the
    // switch must precede everything set up below.
    current_module = loaded;
    loaded->update_unit_map();
    // `foreign` was the first reference to another module and so was written with deref index 0.
    // Slot 0 of the new map must therefore lead to module `b`.
    loaded->deref_map = {{modules[1], ""}};
    loaded->deref_map_count = loaded->deref_map_size = 1;
    UnitTable* table = new UnitTable("a", loaded);
    tables.push_back(table);
    auto* new_def = new tdef(orddef);
    table->insert_def(new_def);
    // Uses the id that `def` had when the record was written. The expected result is still
    // `new_def`, which shows that the id is looked up afresh.
    register_at(loaded->def_list, new_def, 2);

    Tcompilerkqufile r("");
    ASSERT_TRUE(r.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(r.read_entry(), 1);
    std::vector<tderef> read(3);
    for (tderef& d : read)
        d = r.get_deref();
    ASSERT_EQ(r.read_entry(), entry_deref_data);
    bytes loaded_bytes(static_cast<size_t>(r.entry_size()));
    r.get_data(loaded_bytes.data(), r.entry_size());
    r.check_read_error();
    // The fresh module's data receives the bytes as one block from its start, so the positions
    // read from the first entry remain valid.
    loaded->deref_data->write(loaded_bytes.data(), static_cast<int32_t>(loaded_bytes.size()));

    EXPECT_EQ(read[0].resolve(), nullptr);
    EXPECT_EQ(read[1].resolve_def(), new_def);
    EXPECT_EQ(read[2].resolve_sym(), foreign);
    // The definition is not a symbol: a mismatched reference is a corrupt file.
    expect_abort([&] { (void)read[1].resolve_sym(); }, read_error_text);
    // A corrupt id in the image is rejected, not followed.
    expect_abort([&] { (void)raw_deref({5, 3, 0, 0, 0, 9}).resolve(); }, read_error_text);
}

// Two kinds of failure are kept apart: a record whose structure is broken raises a numbered
// internal error, while a well-formed record whose id leads to no object raises the read error.
TEST_F(SymtypeTest, CorruptDerefDataIsRejected) {
    add_sym(0, "Only", 0);
    add_def(0, 1);
    modules[0]->def_list.set_count(4); // id 3 names an empty slot
    struct Case {
        const char* what;
        bytes record;
        int32_t internal_error; // 0: the unit-file read error
    } cases[] = {
        {"past the end", {}, 200310221},
        {"count above eight", {9, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 200310222},
        {"count zero", {0}, 200310222},
        {"short record", {5, 3, 0, 0}, 200310222},
        {"operand past the count", {3, 2, 0, 0}, 200310222},
        {"nil inside a longer record", {2, 0, 0}, 200306232},
        {"unknown item", {1, 7}, 200212277},
        {"unknown deref index", {3, 1, 0, 9}, 200306231},
        {"symbol id out of range", {5, 2, 0, 0, 0x10, 0}, 0},
        {"negative id", {5, 3, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"empty slot", {5, 3, 0, 0, 0, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each record is resolved while it is still the last one in the data. The short record
        // claims five bytes but has three, and would otherwise borrow the missing ones from the
        // next case.
        tderef d = raw_deref(c.record);
        if (c.internal_error)
            expect_internal_error([&] { (void)d.resolve(); }, c.internal_error);
        else
            expect_abort([&] { (void)d.resolve(); }, read_error_text);
    }
    expect_internal_error([] { (void)tderef().resolve(); }, 200306067);
}

TEST_F(SymtypeTest, CompactPositions) {
    // The module index is not stored: positions are written with 0 and must come back with the
    // current module's `unit_index`.
    current_module->unit_index = 4;
    struct Case {
        // The first stored byte gives field sizes less one: bits 0-1 for the file index, 2-3 for
        // the line, 4-5 for the column. 0x14 means a one-byte file index and two bytes each for
        // line and column, so 300 becomes `0x2C, 0x01`. Fields are low byte first, except that a
        // three-byte line puts its top byte first: 70000 is 0x11170, stored as `1, 0x70, 0x11`.
        tfileposinfo pos;
        bytes stored;
        int32_t line_back;
    } cases[] = {
        {{70000, 12, 1, 0}, {8, 1, 1, 0x70, 0x11, 12}, 70000},
        {{300, 400, 3, 0}, {0x14, 3, 0x2C, 0x01, 0x90, 0x01}, 300},
        {{20000000, 0, 0, 0}, {0x0C, 0, 0x00, 0x2D, 0x31, 0x01, 0}, 20000000},
        {{5, 65535, 256, 0}, {0x11, 0x00, 0x01, 5, 0xFF, 0xFF}, 5},
        // A negative line keeps its low byte and comes back zero-extended.
        {{-1, 0, 0, 0}, {0, 0, 0xFF, 0}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos.line);
        EXPECT_EQ(payload([&](Tcompilerkqufile& f) { f.put_pos_info(c.pos); }), c.stored);
        bytes image = kqu_image([&](Tcompilerkqufile& f) {
            f.put_pos_info(c.pos);
            f.write_entry(1);
        });
        Tcompilerkqufile r("");
        ASSERT_TRUE(r.open_memory(image.data(), static_cast<int32_t>(image.size())));
        ASSERT_EQ(r.read_entry(), 1);
        tfileposinfo back = r.get_pos_info();
        EXPECT_EQ(back.line, c.line_back);
        EXPECT_EQ(back.column, c.pos.column);
        EXPECT_EQ(back.fileindex, c.pos.fileindex);
        EXPECT_EQ(back.moduleindex, 4);
        EXPECT_TRUE(r.end_of_entry());
    }
}

TEST_F(SymtypeTest, PositionsAndDerefsStayOutOfTheChecksums) {
    // The returned image is dropped; the call only supplies an open file on which the checks in
    // the body can run.
    kqu_image([](Tcompilerkqufile& f) {
        f.do_crc = f.do_interface_crc = true;
        const uint32_t crc = f.crc, interface_crc = f.interface_crc;
        f.put_pos_info({123456, 7, 2, 0});
        tderef d;
        d.dataidx = 99;
        f.put_deref(d);
        EXPECT_EQ(f.crc, crc);
        EXPECT_EQ(f.interface_crc, interface_crc);
        EXPECT_TRUE(f.do_crc);
        // The counter-check: an ordinary byte does change the checksum, so the equalities above
        // hold because the values were left out and not because checksumming was off.
        f.put_byte(1);
        EXPECT_NE(f.crc, crc);
        f.write_entry(1);
    });
}

TEST_F(SymtypeTest, PropertyAccessPaths) {
    tsym* field = add_sym(0, "FField", 0);
    tsym* sub = add_sym(0, "Sub", 1);
    tdef* index_type = add_def(0, 0);
    tdef* conv_type = add_def(0, 1);
    tdef* getter = add_def(0, 2);
    tpropaccesslist list;
    EXPECT_TRUE(list.is_empty());
    list.procdef = getter;
    list.add_sym(sl_load, field);
    // 2^32 + 7 has 7 in its low half, so 7 comes back. The next value, 0xFFFFFFFF, has all 32 low
    // bits set and returns as -1.
    list.add_const(sl_vec, index_type, (int64_t{1} << 32) + 7);
    list.add_const(sl_vec, index_type, 0xFFFFFFFF);
    list.add_type(sl_typeconv, conv_type);
    list.add_sym(sl_subscript, sub);
    // Must come before the list is written, because the file carries deref positions and not
    // pointers. The getter and the nodes get their records here.
    list.build_deref();
    bytes image = kqu_image([&](Tcompilerkqufile& f) {
        f.put_prop_access_list(list);
        f.write_entry(1);
    });

    Tcompilerkqufile r("");
    ASSERT_TRUE(r.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(r.read_entry(), 1);
    std::unique_ptr<tpropaccesslist> back = r.get_prop_access_list();
    EXPECT_TRUE(r.end_of_entry());
    EXPECT_FALSE(r.error);
    // The symbols and definitions are available only after this step. The same module is still
    // current, so its deref data serves directly and need not be carried in the image.
    back->resolve();
    EXPECT_EQ(back->procdef, getter);
    struct Node {
        tsltype kind;
        tsym* sym;
        tdef* def;
        int64_t value;
    };
    // Only the low 32 bits of an index value are stored, read back sign-extended.
    const std::vector<Node> expected = {{sl_load, field, nullptr, 0},
                                        {sl_vec, nullptr, index_type, 7},
                                        {sl_vec, nullptr, index_type, -1},
                                        {sl_typeconv, nullptr, conv_type, 0},
                                        {sl_subscript, sub, nullptr, 0}};
    size_t i = 0;
    for (tpropaccessnode* n = back->first; n; n = n->next, ++i) {
        // Stops a path that is too long before it indexes past `expected`; the count check after
        // the loop catches one that is too short.
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(n->sltype, expected[i].kind);
        EXPECT_EQ(n->sym, expected[i].sym);
        EXPECT_EQ(n->def, expected[i].def);
        EXPECT_EQ(n->value, expected[i].value);
    }
    EXPECT_EQ(i, expected.size());
    back->clear();
    EXPECT_TRUE(back->is_empty());
    EXPECT_EQ(back->procdef, nullptr);
}

TEST_F(SymtypeTest, BadAccessPathKinds) {
    tpropaccesslist list;
    // A node of this kind can be added without complaint; the error comes only when the derefs are
    // built or resolved.
    list.add_sym(sl_none, nullptr);
    expect_internal_error([&] { list.build_deref(); }, 200110205);
    expect_internal_error([&] { list.resolve(); }, 200110205);
    // An access path begins with the deref of its procedure, followed by the kind byte of the
    // first node. Here that byte is 9, which the reader does not accept as a kind.
    bytes image = kqu_image([](Tcompilerkqufile& f) {
        f.put_deref(tderef());
        f.put_byte(9);
        f.write_entry(1);
    });
    Tcompilerkqufile r("");
    ASSERT_TRUE(r.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(r.read_entry(), 1);
    expect_internal_error([&] { (void)r.get_prop_access_list(); }, 200110204);

    // A path cut short ends at the entry's end with the error flag set.
    bytes cut = kqu_image([](Tcompilerkqufile& f) {
        f.put_deref(tderef());
        // A load node needs a symbol deref after its kind byte, and the entry ends before it. The
        // reader returns normally, so a caller learns of the damage only from the flag or
        // `check_read_error`.
        f.put_byte(sl_load);
        f.write_entry(1);
    });
    Tcompilerkqufile s("");
    ASSERT_TRUE(s.open_memory(cut.data(), static_cast<int32_t>(cut.size())));
    ASSERT_EQ(s.read_entry(), 1);
    (void)s.get_prop_access_list();
    EXPECT_TRUE(s.error);
    expect_abort([&] { s.check_read_error(); }, read_error_text);
}

TEST_F(SymtypeTest, OtherTypedValues) {
    tguid g;
    g.D1 = 0x01020304;
    g.D2 = 0x0506;
    g.D3 = 0x0708;
    g.D4 = {9, 10, 11, 12, 13, 14, 15, 16};
    // The first three fields are stored low byte first, so 0x01020304 becomes `4, 3, 2, 1`, while
    // the eight bytes of `D4` keep their order.
    EXPECT_EQ(payload([&](Tcompilerkqufile& f) { f.put_guid(g); }),
              (bytes{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(payload([](Tcompilerkqufile& f) { f.put_asm_symbol(nullptr); }), (bytes{0, 0, 0, 0}));
    bytes image = kqu_image([&](Tcompilerkqufile& f) {
        f.put_guid(g);
        // Lies below the 32-bit minimum of -2147483648, so it survives only if the full 64-bit
        // value is stored, unlike the index values of access paths.
        f.put_const_int(-5000000000);
        // Has its top bit set, so a sign-extending read would show up as a different value.
        f.put_ptr_uint(0xDEADBEEF);
        f.put_asm_symbol(nullptr);
        f.write_entry(1);
    });
    Tcompilerkqufile r("");
    ASSERT_TRUE(r.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(r.read_entry(), 1);
    EXPECT_EQ(r.get_guid(), g);
    EXPECT_EQ(r.get_const_int(), -5000000000);
    EXPECT_EQ(r.get_ptr_uint(), 0xDEADBEEFu);
    EXPECT_EQ(r.get_asm_symbol(), nullptr);
    EXPECT_TRUE(r.end_of_entry());
    EXPECT_NO_THROW(r.check_read_error());
}

TEST_F(SymtypeTest, NewSymbolsTakeTheTokenPositionAndVisibility) {
    token_filepos = {12, 3, 1, 2};
    // The visibility is a global read when a symbol is constructed. It is saved here and put back
    // right after `priv` is built, and `priv` keeps the private option regardless.
    const tsymoptions saved = current_symbol_visibility;
    EXPECT_EQ(saved, tsymoptions{sp_public});
    tsym pub(constsym, "P");
    current_symbol_visibility = {sp_private};
    tsym priv(constsym, "Q");
    current_symbol_visibility = saved;
    EXPECT_EQ(pub.fileinfo, (tfileposinfo{12, 3, 1, 2}));
    EXPECT_EQ(pub.symoptions, tsymoptions{sp_public});
    EXPECT_EQ(priv.symoptions, tsymoptions{sp_private});
    EXPECT_EQ(pub.typ, constsym);
    EXPECT_EQ(pub.refs, 0);
    expect_internal_error([&] { (void)pub.mangled_name(); }, 200204171);
    // The token position is global too and would otherwise carry over into later tests of the same
    // process.
    token_filepos = {};
}

// `type_name` gives the name as declared, but falls back to the generic text for a `$` name and
// for procedure types. `para_type_name` covers these as well: it upper-cases an ordinary name and,
// for a `$` name, drops the marker and keeps the case, so `$byte` gives `byte`.
TEST_F(SymtypeTest, TypeNames) {
    struct Case {
        tdeftyp typ;
        const char* sym_name; // nullptr: anonymous
        std::string type_name, para_name;
    } cases[] = {
        {orddef, "MyInt", "MyInt", "MYINT"},
        {orddef, "$byte", "<unknown type>", "byte"},
        {procvardef, "TProc", "<unknown type>", "TPROC"},
        {procdef, "Run", "<unknown type>", "RUN"},
        {orddef, nullptr, "<unknown type>", "<unknown type>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_name);
        tdef d(c.typ);
        std::unique_ptr<tsym> s;
        if (c.sym_name) {
            s = std::make_unique<tsym>(typesym, c.sym_name);
            d.typesym = s.get();
        }
        EXPECT_EQ(d.type_name(), c.type_name);
        EXPECT_EQ(d.para_type_name(), c.para_name);
    }
}

TEST_F(SymtypeTest, FindUnitSymtable) {
    ClassDef* outer = new ClassDef;
    // The class must be filed in the unit table, because the search from `members` goes to its
    // owning definition and from there to the table holding that definition.
    add_def(0, 0, outer);
    TSymtable* members = new TSymtable("members");
    members->table_type = ObjectSymtable;
    members->def_owner = outer;
    TSymtable* locals = new TSymtable("");
    locals->table_type = localsymtable;
    TSymtable* with = new TSymtable("");
    with->table_type = withsymtable;
    EXPECT_EQ(find_unit_symtable(tables[0]), tables[0]);
    EXPECT_EQ(find_unit_symtable(members), tables[0]);
    expect_internal_error([&] { (void)find_unit_symtable(locals); }, 200602034);
    expect_internal_error([&] { (void)find_unit_symtable(with); }, 200602035);
    // These tables are not in the fixture's `tables`, so `TearDown` would not free them.
    for (TSymtable* t : {members, locals, with})
        TSymtable::free_table(t);
}

TEST_F(SymtypeTest, ChangeOwnerMovesWithoutDoubleOwnership) {
    tsym* s = add_sym(0, "Mover", 0);
    tdef* d = add_def(0, 0);
    // `TearDown` frees both unit tables, so an entry left behind in the old one would be released
    // twice. The checks below therefore look at the old table as well as the new.
    s->change_owner(tables[1]);
    d->change_owner(tables[1]);
    EXPECT_EQ(tables[0]->find("MOVER"), nullptr);
    EXPECT_EQ(tables[1]->find("MOVER"), s);
    EXPECT_EQ(s->owner, tables[1]);
    EXPECT_EQ(d->owner, tables[1]);
    EXPECT_EQ(tables[0]->def_list->count(), 0);
    EXPECT_EQ(tables[1]->def_list->get(0), d);
}

// The two classes play different parts. Strict private needs a current class and a context equal
// to Base, so a Derived context fails. Strict protected accepts a Derived context even with no
// current class. Plain protected from another unit depends on the current class descending from
// Base, as Derived does.
TEST_F(SymtypeTest, MemberVisibility) {
    // Base is declared in module b (current: false) or a (current: true); Derived descends from
    // Base and is declared in module a; Other is unrelated.
    struct Case {
        const char* what;
        tsymoption option;
        bool base_in_current_unit;
        int current_class; // 0 nil, 1 Base, 2 Derived, 3 Other
        int context_class;
        bool accessible;
    } cases[] = {
        {"public", sp_public, false, 0, 0, true},
        {"private in another unit", sp_private, false, 1, 1, false},
        {"private in this unit", sp_private, true, 0, 0, true},
        {"strict private, no current class", sp_strictprivate, true, 0, 1, false},
        {"strict private from the class", sp_strictprivate, true, 3, 1, true},
        {"strict private from a descendant", sp_strictprivate, true, 2, 2, false},
        {"strict protected from a descendant", sp_strictprotected, false, 0, 2, true},
        {"strict protected, unrelated", sp_strictprotected, false, 0, 3, false},
        {"protected in this unit", sp_protected, true, 0, 0, true},
        {"protected elsewhere, descendant here", sp_protected, false, 2, 0, true},
        {"protected elsewhere, no class", sp_protected, false, 0, 0, false},
        {"protected elsewhere, unrelated", sp_protected, false, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* base = new ClassDef;
        auto* derived = new ClassDef(base);
        auto* other = new ClassDef;
        // The table that receives Base decides which unit declares it: index 0 is the current
        // module `a`, index 1 is `b`.
        tables[c.base_in_current_unit ? 0 : 1]->insert_def(base);
        tables[0]->insert_def(derived);
        tables[0]->insert_def(other);
        TSymtable* members = new TSymtable("base");
        members->table_type = ObjectSymtable;
        members->def_owner = base;
        auto* member = new tsym(fieldvarsym, "FMember");
        // Replaces the whole option set, including the visibility the constructor took from the
        // global default.
        member->symoptions = {c.option};
        members->insert(member);
        tdef* classes[] = {nullptr, base, derived, other};
        EXPECT_EQ(member->is_accessible(classes[c.current_class], classes[c.context_class]),
                  c.accessible);
        // Only the member table is freed here, and the member with it. The three classes belong to
        // the unit tables and stay there, adding up over the cases, until `TearDown`.
        TSymtable::free_table(members);
    }
}

} // namespace
} // namespace kqc
