// Symbol-table unit start-up and the built-in macro routines over the run's macro table.
#include "symbols/symtable.h"

#include "infra/basicutils.h"
#include "infra/verbose.h"

namespace kqc {

std::unique_ptr<tmacrosymtable> predefined_macros;

tmacro* tmacrosymtable::find(const std::string& key) const {
    auto it = macros_.find(key);
    return it == macros_.end() ? nullptr : it->second.get();
}

tmacro* tmacrosymtable::insert(std::unique_ptr<tmacro> m) {
    auto [it, added] = macros_.try_emplace(m->name, std::move(m));
    return it->second.get();
}

void symtable_init() {
    predefined_macros = std::make_unique<tmacrosymtable>();
}

void symtable_done() {
    predefined_macros.reset();
}

tmacro* lookup_macro(const std::string& name) {
    // Modules have no macro tables of their own yet, so every macro lives in the run's table.
    return predefined_macros ? predefined_macros->find(upper_string(name)) : nullptr;
}

namespace {

/// The macro `name` (upper-cased), created undefined when missing.
tmacro& builtin_macro(const std::string& name) {
    std::string key = upper_string(name);
    // An empty name is a caller's fault: the options skip empty names before they get here.
    if (key.empty()) raise_internal_error(2004121201);
    if (tmacro* m = predefined_macros->find(key)) return *m;
    return *predefined_macros->insert(std::make_unique<tmacro>(key));
}

void set_macro_text(const std::string& name, const std::string& value, bool compiler_var) {
    tmacro& m = builtin_macro(name);
    m.is_compiler_var = false;
    m.text.clear();
    emit_message2(3103, m.name, value);
    m.text = value;
    m.defined = true;
    m.is_compiler_var = compiler_var;
}

} // namespace

void define_builtin_macro(const std::string& name) {
    tmacro& m = builtin_macro(name);
    if (!m.defined) emit_message1(3101, m.name);
    m.defined = true;
}

void set_builtin_macro(const std::string& name, const std::string& value) {
    set_macro_text(name, value, false);
}

void set_builtin_compiler_var(const std::string& name, const std::string& value) {
    set_macro_text(name, value, true);
}

void undefine_builtin_macro(const std::string& name) {
    std::string key = upper_string(name);
    if (key.empty()) raise_internal_error(2004121201);
    tmacro* m = predefined_macros->find(key);
    if (!m) return;
    if (m->defined) emit_message1(3102, m->name);
    m->defined = false;
    m->is_compiler_var = false;
    m->text.clear();
}

} // namespace kqc
