// Times unit files: declares a unit with many constants, variables, types and routines, writes
// it with the unit writer into a temporary directory, loads it back with the unit loader and
// prints symbols per second for both. Argument: the number of symbols (default 20000).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fkqu.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "targets/i_host.h"
#include "targets/i_linux.h"

namespace {

using namespace kqc;

/// A fresh run: no modules, and `dir` the only unit directory.
void new_world(const std::string& dir) {
    current_module = nullptr;
    loaded_modules = std::make_unique<TLinkedList>();
    used_units_in_load_order.reset();
    free_directory_cache();
    create_directory_cache();
    unit_search_path = std::make_unique<TSearchPathList>();
    unit_search_path->add_path(dir, false);
}

/// Declares `count` symbols of mixed kinds in the unit's interface: every fourth one a constant,
/// a variable, a subrange type or a function with two parameters.
void declare(tkqumodule& m, int count) {
    TSymtable* g = m.globalsymtable;
    // The unit's own stand-ins for the predefined types its declarations use.
    predef_void = new torddef(uvoid, 0, 0);
    predef_longint = new torddef(s32bit, -2147483648LL, 2147483647);
    auto* dbl = new tfloatdef(s64real);
    g->insert(new ttypesym("LongInt", predef_longint));
    g->insert(new ttypesym("Double", dbl));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0: g->insert(tconstsym::create_ord("C" + n, constord, i, predef_longint)); break;
        case 1: g->insert(new tstaticvarsym("V" + n, vs_value, dbl, {})); break;
        case 2: g->insert(new ttypesym("T" + n, new torddef(s32bit, 0, i))); break;
        case 3: {
            auto* sym = new tprocsym("F" + n);
            g->insert(sym);
            auto* pd = new tprocdef(1);
            pd->procsym = sym;
            sym->add_procdef(pd);
            pd->proctypeoption = potype_function;
            pd->returndef = predef_longint;
            pd->parast->insert(new tparavarsym("A", 1, vs_value, predef_longint, {}));
            pd->parast->insert(new tparavarsym("B", 2, vs_const, dbl, {}));
            break;
        }
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::stoi(argv[1]) : 20000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kqc_bench_kqu_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string source = (dir / "bench.pas").string();
    std::ofstream(source) << "unit bench;\n";
    // A unit file no newer than its source (file times count in steps of two seconds) is
    // compiled again: the source is dated an hour back, as if edited before the build.
    std::filesystem::last_write_time(
        source, std::filesystem::last_write_time(source) - std::chrono::hours(1));

    set_source_system(system_x86_64_linux_info);
    target_info = system_arm_linux_info;
    startup_globals();
    startup_diagnostics();
    compiler_hooks.comment_hook = [](uint32_t, const std::string&) { return false; };
    compiler_hooks.status_hook = [] { return false; };
    symtable_init();
    symsym_init();
    current_settings = initial_settings;
    symtable_stack = new TSymtablestack();
    new_world(dir.string());

    // The unit as its compilation leaves it: interface declared, checksums computed.
    auto* unit = new tkqumodule(nullptr, source, "", true);
    add_loaded_module(unit);
    unit->set_file_names(source, false);
    unit->source_files->add_file(new tdosinputfile(source));
    unit->in_interface = false;
    unit->globalsymtable =
        new tglobalsymtable(unit->module_name, static_cast<uint16_t>(unit->loaded_index));
    unit->update_unit_map();
    current_module = unit;
    symtable_stack->push(unit->globalsymtable);
    declare(*unit, count);
    symtable_stack->pop(unit->globalsymtable);
    unit->compute_unit_crc();
    const auto write_start = std::chrono::steady_clock::now();
    unit->write_unit_file();
    const double write_seconds = seconds_since(write_start);
    current_module = nullptr;
    unit->state = ms_compiled;

    // Loaded by a program's uses clause in a new run.
    new_world(dir.string());
    predef_void = nullptr;
    predef_longint = nullptr;
    auto* program = new tkqumodule(nullptr, (dir / "main.pas").string(), "", false);
    add_loaded_module(program);
    current_module = program;
    tkqumodule* loaded = register_unit(program, "bench", "");
    const auto load_start = std::chrono::steady_clock::now();
    loaded->load_unit();
    const double load_seconds = seconds_since(load_start);
    const bool ok =
        loaded->state == ms_compiled && !loaded->do_compile && loaded->globalsymtable != nullptr;
    const int32_t symbols = loaded->sym_list.count();

    if (ok)
        std::printf("%d symbols declared, %d in the file: write %.3f s (%.0f symbols/s), "
                    "load %.3f s (%.0f symbols/s)\n",
                    count, symbols, write_seconds, symbols / write_seconds, load_seconds,
                    symbols / load_seconds);
    else
        std::printf("the unit was not loaded from its file\n");

    current_module = nullptr;
    loaded_modules.reset();
    used_units_in_load_order.reset();
    delete symtable_stack;
    symtable_stack = nullptr;
    symtable_done();
    shutdown_diagnostics();
    shutdown_globals();
    free_directory_cache();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
