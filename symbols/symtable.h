// Symbol tables: the start-up and shut-down of the symbol-table unit and the compiler's macro
// table with the built-in macro routines that the options and directives use. This is the least
// form the driver needs; the stored symbol tables, the table stack and symbol lookup join it here.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace kqc {

/// A conditional symbol or macro. Its text is a plain byte string (empty when it has none).
class tmacro {
  public:
    explicit tmacro(std::string name) : name(std::move(name)) {}

    std::string name; ///< the key: the name in upper case
    bool defined = false;
    bool is_compiler_var = false;
    bool is_used = false;
    std::string text;
};

/// A table of macros filed under their upper-case names.
class tmacrosymtable {
  public:
    /// The macro filed under `key`, or nullptr.
    tmacro* find(const std::string& key) const;
    /// Files `m` under its name; the table owns it. An existing macro of that name stays.
    tmacro* insert(std::unique_ptr<tmacro> m);

  private:
    std::unordered_map<std::string, std::unique_ptr<tmacro>> macros_;
};

/// The macros of the whole run: the predefined symbols and those from -d and the
/// configuration file. Set by `symtable_init`, freed by `symtable_done`.
extern std::unique_ptr<tmacrosymtable> predefined_macros;

/// Starts the symbol-table unit: creates `predefined_macros`.
void symtable_init();
/// Frees what `symtable_init` created.
void symtable_done();

/// The macro `name` (upper-cased first), or nullptr when there is none.
tmacro* lookup_macro(const std::string& name);

/// Defines the symbol `name` (message 3101 when it was not yet defined).
void define_builtin_macro(const std::string& name);
/// Defines `name` with the text `value` (message 3103); it stops being a compiler variable.
void set_builtin_macro(const std::string& name, const std::string& value);
/// As `set_builtin_macro`, and marks the macro as a compiler variable.
void set_builtin_compiler_var(const std::string& name, const std::string& value);
/// Undefines `name` (message 3102 when it was defined); nothing when it does not exist.
void undefine_builtin_macro(const std::string& name);

} // namespace kqc
