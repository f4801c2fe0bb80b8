// Fuzz target for the ARM inline assembler reader: the bytes are the text of one asm block
// (after the word asm), read by the reader of the standard mode into an item list, which is
// then written as GNU assembler text. A unit holds a global variable, a record variable and
// type, an ordinal constant, a routine and a label for the block's operands to name. A fatal
// message is an expected end; a crash, a leak, a hang, UB or an internal error is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "arm/agarmgas.h"
#include "arm/rabase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/scandir.h"
#include "parser/scanner.h"
#include "parser/tokens.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/memory_input.h"

namespace {

using namespace kqc;

std::string source_text;
tmodule* module = nullptr;
tlabelsym* pascal_label = nullptr;

std::unique_ptr<tinputfile> open_memory_file(const std::string& name) {
    return std::make_unique<tmemoryinputfile>(name, source_text);
}

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    init_units();
    select_target(system_arm_linux);
    startup_globals();
    startup_diagnostics();
    fuzz::silence_hooks();
    // An internal error is a fault of the reader, not an answer to bad input.
    compiler_hooks.internal_error_hook = [](int32_t) -> bool { std::abort(); };
    compiler_hooks.open_input_file_hook = open_memory_file;
    keyword_index_init();
    symtable_init();
    init_scanner_directives();
    fill_asm_item_class_table();
    current_settings = initial_settings;
    current_settings.asm_mode = asmmode_standard;
    // The names the block can refer to live for the whole run.
    loaded_modules = std::make_unique<TLinkedList>();
    module = new tmodule(nullptr, "fuzz.pas", true);
    add_loaded_module(module);
    module->local_macros = new tmacrosymtable(false);
    current_module = module;
    module->update_unit_map();
    symtable_stack = new TSymtablestack();
    system_unit_symtable = new tglobalsymtable("System", 0);
    symtable_stack->push(system_unit_symtable);
    create_base_types();
    auto* unit = new tglobalsymtable("U", static_cast<uint16_t>(module->loaded_index));
    module->globalsymtable = unit;
    symtable_stack->push(unit);
    unit->insert(new tstaticvarsym("G", vs_value, predef_longint, {}));
    auto* fields = new trecordsymtable(1);
    fields->add_field(new tfieldvarsym("A", vs_value, predef_longint, {}));
    fields->add_field(new tfieldvarsym("B", vs_value, predef_word, {}));
    auto* record = new trecorddef(fields);
    unit->insert(new ttypesym("TR", record));
    unit->insert(new tstaticvarsym("GR", vs_value, record, {}));
    unit->insert(tconstsym::create_ord("SEVEN", constord, 7, predef_longint));
    auto* routine = new tprocsym("CALLEE");
    unit->insert(routine);
    auto* pd = new tprocdef(2);
    pd->procsym = routine;
    routine->add_procdef(pd);
    pd->change_owner(unit);
    pascal_label = new tlabelsym("PLABEL");
    unit->insert(pascal_label);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    start_once();
    source_text = "asm " + std::string(reinterpret_cast<const char*>(data), size);
    status.error_count = 0;
    status.skip_rest = false;
    status.max_errors = 1000000;
    // Each input starts with fresh assembler data; the label the last one made is gone.
    delete module->asmdata;
    module->asmdata = new TAsmData("fuzz");
    current_asmdata = module->asmdata;
    pascal_label->asmlabel = nullptr;
    current_scanner = new tscannerfile("fuzz.pas");
    try {
        current_scanner->open_first_file();
        current_scanner->read_token(false);
        std::unique_ptr<tbaseasmreader> reader =
            asm_mode_registry[current_settings.asm_mode]->reader_class();
        std::unique_ptr<TAsmList> list(reader->parse_block());
        // What was read without an error must be writable.
        if (status.error_count == 0)
            for (auto* p = list->first(); p; p = p->next)
                if (static_cast<tai*>(p)->typ == ait_instruction)
                    (void)arm_gas_instruction_text(*static_cast<taicpu*>(p));
    } catch (const ECompilerAbort&) {
        // A fatal message: the expected end of a bad block.
    } catch (const ECompilerAbortSilent&) {
    }
    delete current_scanner;
    current_scanner = nullptr;
    return 0;
}
