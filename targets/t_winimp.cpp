// The Windows CE import writer in its two forms (import library, import list) and the DLL
// scanner.
#include "targets/t_winimp.h"

#include <cstdint>
#include <vector>

#include "arm/aasmcpu.h"
#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "asmout/ararchive.h"
#include "asmout/coffobj.h"
#include "asmout/objfile.h"
#include "asmout/peexe.h"
#include "codegen/cgbase.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "symbols/fmodule.h"
#include "targets/link.h"

namespace kqc {

namespace {

/// Lookup-table flag of an import by ordinal.
constexpr uint32_t import_by_ordinal = 0x80000000u;
/// The routine stub: ldr r12, [pc, #0] (the word after the stub); ldr pc, [r12].
constexpr uint32_t stub_load_slot_address = 0xE59FC000u;
// Loading into pc is the jump itself. r12 holds the address of the slot, and the slot holds the
// routine's address once the loader has filled it in.
constexpr uint32_t stub_jump_through_slot = 0xE59CF000u;

/// The DLL's name without its directory part.
std::string dll_file_part(const std::string& name) {
    // The colon counts as a separator as well: both "c:core.dll" and "lib/core.dll" give
    // "core.dll".
    const size_t cut = name.find_last_of("/:\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

/// An import with an ordinal is looked up by it: the parser names such a routine after the
/// DLL and the index, a name the DLL does not export.
bool by_ordinal(const TImportSymbol& imp) {
    // An ordinal wins even when the import also has a name. An import with neither counts as by
    // ordinal too, with the value 0.
    return imp.ordinal > 0 || imp.name().empty();
}

/// The name in the import's hint/name entry; empty for an import by ordinal.
std::string hint_name_text(const TImportSymbol& imp) {
    return by_ordinal(imp) ? std::string() : imp.name();
}

/// The lookup-table entry of an import by ordinal.
uint32_t ordinal_entry(const TImportSymbol& imp) {
    // The top bit tells the loader that the rest is a number and not the address of a name:
    // ordinal 5 gives 0x80000005.
    return import_by_ordinal | static_cast<uint32_t>(imp.ordinal);
}

/// The symbol of an imported routine: its name, or for an import by ordinal only the DLL's
/// name and the ordinal.
std::string stub_name(const std::string& dll, const TImportSymbol& imp) {
    // Ordinal 12 of core.dll without a name becomes "core.dll_index_12".
    return imp.name().empty() ? dll + "_index_" + std::to_string(imp.ordinal) : imp.name();
}

std::vector<TImportSymbol*> import_symbols(TImportLibrary& library) {
    std::vector<TImportSymbol*> out;
    for (int32_t i = 0; i < library.import_symbol_list.count(); ++i)
        out.push_back(static_cast<TImportSymbol*>(library.import_symbol_list.get(i)));
    return out;
}

std::vector<TImportLibrary*> import_libraries(tmodule& module) {
    std::vector<TImportLibrary*> out;
    // Empty places in the list are passed over, so callers can use each pointer without a test.
    for (int32_t i = 0; i < module.import_libraries.count(); ++i)
        if (auto* library = static_cast<TImportLibrary*>(module.import_libraries.get(i)))
            out.push_back(library);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The import library

/// Builds the members of one module's import library. The counters run over the whole module.
class import_library_writer {
  public:
    explicit import_library_writer(const std::string& archive_name)
        : base_("imp" + lower_string(current_module->module_name)), archive_(archive_name),
          output_(&archive_) {}

    // The head has to come first, since it moves the DLL counter that the names of the other
    // members use, and the tail last, since its zero words end the tables the imports have filled.
    void write_dll(TImportLibrary& library) {
        dll_ = dll_file_part(library.name());
        write_head();
        for (TImportSymbol* imp : import_symbols(library))
            write_import(*imp);
        write_tail();
    }
    bool finish() { return archive_.write_archive(); }

  private:
    // The letters go into the member names and sort in the order h, s, t. The external linker's
    // script sorts the .idata$4 and .idata$5 parts by file name, so each DLL's head comes before
    // its imports and its tail after them.
    enum class piece : char { head = 'h', import = 's', tail = 't' };

    std::unique_ptr<TObjData> new_object(piece kind) {
        // Only a head starts a new DLL number. For module Core the members of the first DLL begin
        // with impcore1h1, impcore1s2 and so on, and the next DLL goes on with impcore2h; the
        // object number does not start again.
        if (kind == piece::head) ++dll_counter_;
        ++object_counter_;
        const std::string member =
            normalize_file_name(base_ + std::to_string(dll_counter_) + static_cast<char>(kind) +
                                std::to_string(object_counter_) + target_info.obj_ext);
        output_.start_objectfile(member);
        return output_.new_objdata(member);
    }
    void write_object(TObjData& data) { output_.write_objectfile(data); }

    static TObjSection* new_section(TObjData& data, TAsmSectiontype kind) {
        // Hint/name entries are padded to even lengths only and pack at two-byte steps.
        const int32_t alignment = kind == sec_idata6 ? 2 : data.section_type_align(kind);
        return data.create_section(data.section_name(kind, "", secorder_default), alignment,
                                   data.section_type_options(kind), true);
    }
    static void word(TObjData& data, uint32_t value) {
        uint8_t b[4];
        put_le32(b, value);
        data.write_bytes(b, 4);
    }
    // Writes a four-byte field with no addend at the current place. The target is found by name,
    // so it may be defined in another member, as the DLL's name is in the tail.
    static void reloc(TObjData& data, const std::string& target, TObjRelocationType kind) {
        data.write_reloc(0, 4, data.ref_symbol(target), kind);
    }
    /// Defines a global data symbol here and enters it into the archive's index.
    void global(TObjData& data, const std::string& name, TAsmsymtype typ = AT_DATA) {
        output_.export_symbol(data.define_symbol(name, AB_GLOBAL, typ));
    }

    // The DLL's name is part of the symbol, which keeps the DLLs of one module apart:
    // impcore_head_core.dll.
    std::string symbol(const std::string& part) const { return base_ + part + dll_; }

    void write_head() {
        std::unique_ptr<TObjData> data = new_object(piece::head);
        TObjSection* directory = new_section(*data, sec_idata2);
        TObjSection* lookup = new_section(*data, sec_idata4);
        TObjSection* addresses = new_section(*data, sec_idata5);
        // The import objects of the DLL fill both tables after these symbols.
        data->set_section(lookup);
        // The head adds no bytes to the two tables; its symbols only mark where they start. They
        // are used inside this object alone, so they are not entered into the archive's index.
        data->define_symbol(symbol("_names_"), AB_GLOBAL, AT_DATA);
        data->set_section(addresses);
        data->define_symbol(symbol("_fixup_"), AB_GLOBAL, AT_DATA);
        data->set_section(directory);
        global(*data, symbol("_head_"));
        // The import descriptor is five words in a fixed order: lookup table, time stamp,
        // forwarder chain, DLL name, address table. The reference to the name is what brings the
        // tail object into the link.
        reloc(*data, symbol("_names_"), RELOC_RVA);
        word(*data, 0); // time stamp
        word(*data, 0); // forwarder chain
        reloc(*data, symbol("_dll_"), RELOC_RVA);
        reloc(*data, symbol("_fixup_"), RELOC_RVA);
        write_object(*data);
    }

    // Writes one object per import, so that a link takes in only the imports it uses. The same
    // object adds one entry each to the lookup and address tables, which keeps the two in step.
    void write_import(const TImportSymbol& imp) {
        const std::string name = imp.name();
        std::unique_ptr<TObjData> data = new_object(piece::import);
        TObjSection* code =
            imp.is_var ? nullptr
                       : data->find_section(data->section_name(sec_code, "", secorder_default));
        TObjSection* lookup = new_section(*data, sec_idata4);
        TObjSection* addresses = new_section(*data, sec_idata5);
        TObjSection* hint_name = new_section(*data, sec_idata6);
        TObjSection* keep = new_section(*data, sec_idata7);

        // Taking this object takes the DLL's head object, and with it the tail.
        data->set_section(keep);
        reloc(*data, symbol("_head_"), RELOC_RVA);

        data->set_section(hint_name);
        const std::string hint_symbol = base_ + "_" + std::to_string(++hint_counter_);
        data->define_symbol(hint_symbol, AB_LOCAL, AT_DATA);
        uint8_t hint[2];
        // The ordinal doubles as the hint, and an import without one gets hint 0. The name follows
        // with its closing zero.
        put_le16(hint, static_cast<uint16_t>(imp.ordinal));
        data->write_bytes(hint, 2);
        const std::string text = hint_name_text(imp);
        data->write_bytes(text.data(), static_cast<int32_t>(text.size()));
        data->write_bytes("", 1);
        // "Open" takes 2 + 4 + 1 = 7 bytes and is padded to 8; "Foo" takes 6 and needs nothing.
        if (hint_name->size % 2 != 0) data->write_bytes("", 1);

        data->set_section(lookup);
        if (by_ordinal(imp))
            word(*data, ordinal_entry(imp));
        else
            reloc(*data, hint_symbol, RELOC_RVA);

        // A variable's address is its address-table entry.
        data->set_section(addresses);
        const std::string slot = base_ + "_" + name;
        // A variable has no stub, so its own name is the global symbol that draws this object into
        // a link. For a routine the stub has that part, and the slot can stay local.
        if (imp.is_var)
            global(*data, name);
        else
            data->define_symbol(slot, AB_LOCAL, AT_DATA);
        // This is only the starting value of the slot; at load time the loader puts the real
        // address in its place.
        reloc(*data, hint_symbol, RELOC_RVA);

        if (code != nullptr) {
            data->set_section(code);
            global(*data, stub_name(dll_, imp), AT_FUNCTION);
            // On ARM, pc reads as the address of the instruction plus 8. The first load at offset
            // 0 therefore takes the word at offset 8, right after the two instructions, where the
            // slot's address is written.
            word(*data, stub_load_slot_address);
            word(*data, stub_jump_through_slot);
            reloc(*data, slot, RELOC_ABSOLUTE);
        }
        write_object(*data);
    }

    void write_tail() {
        std::unique_ptr<TObjData> data = new_object(piece::tail);
        TObjSection* lookup = new_section(*data, sec_idata4);
        TObjSection* addresses = new_section(*data, sec_idata5);
        TObjSection* dll_name = new_section(*data, sec_idata7);
        data->set_section(lookup);
        // A zero word ends the lookup table, and the one below ends the address table. Without
        // them the loader would run on into the entries of the next DLL.
        word(*data, 0);
        data->set_section(addresses);
        word(*data, 0);
        data->set_section(dll_name);
        global(*data, symbol("_dll_"));
        data->write_bytes(dll_.data(), static_cast<int32_t>(dll_.size()));
        data->write_bytes("", 1);
        write_object(*data);
    }

    std::string base_;
    std::string dll_;
    int32_t dll_counter_ = 0;
    int32_t object_counter_ = 0;
    int32_t hint_counter_ = 0;
    // Declared before `output_`, which is given its address: members are built in this order and
    // destroyed in reverse, so the archive outlives its user.
    tarobjectwriter archive_;
    TPECoffObjOutput output_;
};

// ---------------------------------------------------------------------------------------------
// The import list

TRegister int_register(uint32_t number) {
    return make_register(R_INTREGISTER, R_SUBNONE, number);
}

/// "__imp_" + `name`, with "_1", "_2", ... added while the module has a symbol of that name.
std::string free_slot_name(const std::string& name) {
    std::string result = "__imp_" + name;
    // If __imp_Foo is taken, __imp_Foo_1 is tried next, then __imp_Foo_2, until a name is free.
    for (int32_t k = 1; current_asmdata->find_asm_symbol(result) != nullptr; ++k)
        result = "__imp_" + name + "_" + std::to_string(k);
    return result;
}

/// The stub of a routine: loads the address of its slot and jumps through it.
void append_stub(TAsmList& list, const std::string& name, TAsmLabel* slot) {
    TAsmLabel* slot_word = current_asmdata->new_jump_label();
    new_section(list, sec_code, "", 0);
    list.append(tai_symbol::create_global_by_name(name, AT_FUNCTION, 0));
    list.append(new tai_function_name(""));
    treference word;
    reset_reference(word);
    word.symbol = slot_word;
    // The slot's address is too wide for an ARM instruction, so it is loaded from a word placed
    // behind the code. Register 12 is the scratch register that calls may overwrite, so no
    // argument is lost.
    list.append(taicpu::create_op_reg_ref(A_LDR, int_register(12), word));
    treference through;
    reset_reference(through);
    through.base = int_register(12);
    list.append(taicpu::create_op_reg_ref(A_LDR, int_register(15), through));
    list.append(new tai_label(slot_word));
    list.append(tai_const::create_sym(slot));
}

// Writes the descriptor, both tables, the stubs, the hint/name entries and the DLL's name for one
// library. The parts lie in different sections and find each other through labels. No closing zero
// descriptor is written; in an external link the linker script adds it.
void append_dll_tables(TAsmList& list, TImportLibrary& library) {
    TAsmData& data = *current_asmdata;
    const std::string dll = dll_file_part(library.name());
    const std::vector<TImportSymbol*> imports = import_symbols(library);
    new_section(list, sec_code, "", 4);
    TAsmLabel* name_label = data.new_jump_label();
    TAsmLabel* lookup_label = data.new_jump_label();
    TAsmLabel* address_label = data.new_jump_label();

    new_section(list, sec_idata2, "", 0);
    list.append(tai_const::create_rva_sym(lookup_label));
    list.append(tai_const::create_32bit(0));
    list.append(tai_const::create_32bit(0));
    list.append(tai_const::create_rva_sym(name_label));
    list.append(tai_const::create_rva_sym(address_label));

    new_section(list, sec_idata4, "", 0);
    list.append(new tai_label(lookup_label));
    std::vector<TAsmLabel*> hint_labels;
    for (TImportSymbol* imp : imports) {
        // A label is made for imports by ordinal too, so that `hint_labels` and `imports` have the
        // same positions in the loops below.
        hint_labels.push_back(data.new_jump_label());
        if (by_ordinal(*imp))
            list.append(tai_const::create_32bit(static_cast<int32_t>(ordinal_entry(*imp))));
        else
            list.append(tai_const::create_rva_sym(hint_labels.back()));
    }
    list.append(tai_const::create_32bit(0));

    new_section(list, sec_idata5, "", 0);
    list.append(new tai_label(address_label));
    // This table must follow the order of the lookup table, because the loader walks both side by
    // side and puts the address for entry n into slot n.
    for (size_t i = 0; i < imports.size(); ++i) {
        const TImportSymbol& imp = *imports[i];
        const std::string name = imp.name();
        if (imp.is_var) {
            list.append(tai_symbol::create_global_by_name(name, AT_DATA, 0));
        } else {
            TAsmLabel* slot = data.new_jump_label();
            append_stub(list, stub_name(dll, imp), slot);
            // The stub has switched the list to the code section; without this the slot would land
            // among the code.
            new_section(list, sec_idata5, "", 0);
            // With debug information on, the slot also gets a readable local name. An import
            // without a name uses its ordinal: __imp_by_ordinal12.
            if (current_settings.module_switches.contains(cs_debuginfo))
                list.append(tai_symbol::create_local_by_name(
                    free_slot_name(name.empty() ? "by_ordinal" + std::to_string(imp.ordinal)
                                                : name),
                    AT_FUNCTION, 4));
            list.append(new tai_label(slot));
        }
        list.append(tai_const::create_rva_sym(hint_labels[i]));
    }
    list.append(tai_const::create_32bit(0));

    new_section(list, sec_idata6, "", 0);
    for (size_t i = 0; i < imports.size(); ++i) {
        list.append(new tai_label(hint_labels[i]));
        list.append(tai_const::create_16bit(static_cast<uint16_t>(imports[i]->ordinal)));
        list.append(new tai_string(hint_name_text(*imports[i]) + '\0'));
        list.append(cpu_align_class->create_op(2, 0));
    }

    new_section(list, sec_idata7, "", 0);
    list.append(new tai_label(name_label));
    list.append(new tai_string(library.name() + '\0'));
}

} // namespace

void win_make_import_objects() {
    tmodule& module = *current_module;
    module.link_other_static_libs.add(module.import_library_file_name, link_always);
    // One writer serves all DLLs of the module, so its counters run on and no two members get the
    // same name.
    import_library_writer writer(module.import_library_file_name);
    for (TImportLibrary* library : import_libraries(module))
        writer.write_dll(*library);
    writer.finish();
}

void win_make_import_asm() {
    TAsmList& list = *current_asmdata->asm_lists[al_imports];
    for (TImportLibrary* library : import_libraries(*current_module))
        append_dll_tables(list, *library);
}

// The imports go either straight into the module's own assembler lists or into a separate archive
// that is linked in. Only one way is taken, or the stubs would be defined twice.
void TImportLibWin::generate_lib() {
    if (import_section_flag)
        win_make_import_asm();
    else
        win_make_import_objects();
}

// ---------------------------------------------------------------------------------------------
// The DLL scanner

bool TDLLScannerWin::scan(const std::string& name) {
    std::string found;
    // A library file of that name has priority: the linker resolves the routines from it, so the
    // DLL is not scanned and the answer is false.
    if (find_library_file(name, target_info.static_c_lib_prefix, target_info.static_c_lib_ext,
                          found))
        return false;
    std::string dll = name;
    // The extension is added only to a name without one, so "core" is completed and "core.drv" is
    // searched as it stands.
    if (extract_file_ext(dll).empty()) dll += target_info.shared_lib_ext;
    std::string path;
    if (!find_dll(dll, path)) return false;
    // Cleared for each scan, so the result speaks of this DLL alone; one matched routine is enough
    // for true.
    imported = false;
    tmodule& module = *current_module;
    scan_dll_exports(path, [&](const std::string& dll_path, const std::string& exported) {
        TFPHashList& unresolved = module.external_routines;
        // Each exported name is compared with the routines still unresolved, exactly and with
        // regard to case. The list shrinks with every match, so a routine found here is no longer
        // open when another DLL is scanned.
        for (int32_t i = 0; i < unresolved.count(); ++i) {
            if (unresolved.name_at(i) != exported) continue;
            // The import is entered by name, with ordinal 0, and as a routine, so it will get a
            // stub.
            module.add_external_import(dll_path, exported, 0, false);
            imported = true;
            // Deleted at once: the entries carry no data, so packing would drop them all.
            unresolved.delete_item(i);
            // The loop must end here: after the deletion, position i and the count no longer match
            // the list it was walking.
            return;
        }
    });
    return imported;
}

std::unique_ptr<timportlib> new_import_lib_win() {
    return std::make_unique<TImportLibWin>();
}

std::unique_ptr<TDLLScanner> new_dll_scanner_win() {
    return std::make_unique<TDLLScannerWin>();
}

} // namespace kqc
