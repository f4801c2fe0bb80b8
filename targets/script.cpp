// The assemble-and-link script dialects and the linker response files: lines collected in
// event order and written with the host's or the target's line ends.
#include "targets/script.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/systems.h"

namespace kqc {

std::unique_ptr<TAsmScript> asm_script;

namespace {

bool on_target() {
    return current_settings.global_switches.contains(cs_link_on_target);
}

/// The record whose conventions the written files follow.
const tsysteminfo& script_system() {
    return on_target() ? target_info : source_info;
}

/// Q(x): `quote_if_needed` of x.
std::string q(const std::string& s) {
    return quote_if_needed(s);
}

/// A name for a Unix shell line. `quote_if_needed` leaves ';', '|', '<', '>', '?', '[', ']',
/// '=' (an assignment in a command's place) and line ends bare, and its double quotes leave
/// '$', '`', '\' and '"' live, so a name with any of those goes in single quotes: a file name
/// never becomes shell syntax.
std::string unix_quote(const std::string& s) {
    constexpr std::string_view live = "$`\\\";|<>?[]=\n\r\t";
    if (s.find_first_of(live) == std::string::npos) return quote_if_needed(s);
    std::string r = "'";
    for (char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

/// The command line every dialect writes: the quoted program and its options.
std::string command_line(const std::string& quoted_command, const std::string& options) {
    return quoted_command + " " + options;
}

void add_all(TScript& script, std::initializer_list<const char*> lines) {
    for (const char* line : lines)
        script.add(line);
}

/// Inserts `lines` at the top, keeping their order.
void add_all_at_start(TScript& script, std::initializer_list<const char*> lines) {
    for (auto it = std::rbegin(lines); it != std::rend(lines); ++it)
        script.add_start(*it);
}

} // namespace

std::string script_file_name(const std::string& name) {
    return on_target() ? normalize_target_file_name(name) : normalize_file_name(name);
}

// ---------------------------------------------------------------------------------------------
// TScript

TScript::TScript(const std::string& name) : file_name(normalize_file_name(name)) {}

TScript::TScript(const std::string& name, exec_name)
    : file_name(change_file_ext(normalize_file_name(name), script_system().script_ext)) {}

void TScript::add_start(const std::string& line) {
    if (!line.empty()) lines.push_front(line);
}

void TScript::add(const std::string& line) {
    if (!line.empty()) lines.push_back(line);
}

void TScript::write_to_disk() {
    // Binary mode: the line end is the record's, byte for byte.
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    if (!out) return;
    const std::string& newline = script_system().newline;
    while (!lines.empty()) {
        out << lines.front() << newline;
        lines.pop_front();
    }
}

// ---------------------------------------------------------------------------------------------
// DOS batch

namespace {
/// `verb` is "Assembling" or "Linking"; `label` the footer label that reports the failure.
void add_dos_run(TScript& s, const char* verb, const char* label, const std::string& command,
                 const std::string& options, const std::string& file_name) {
    if (!file_name.empty()) {
        s.add("SET THEFILE=" + script_file_name(file_name));
        s.add(std::string("echo ") + verb + " %THEFILE%");
    }
    s.add(command_line(q(command), options));
    s.add(std::string("if errorlevel 1 goto ") + label);
}
} // namespace

void TAsmScriptDos::add_assemble_command(const std::string& command, const std::string& options,
                                         const std::string& file_name) {
    add_dos_run(*this, "Assembling", "asmend", command, options, file_name);
}

void TAsmScriptDos::add_link_command(const std::string& command, const std::string& options,
                                     const std::string& file_name) {
    add_dos_run(*this, "Linking", "linkend", command, options, file_name);
}

void TAsmScriptDos::add_delete_file(const std::string& file_name) {
    add("Del " + q(script_file_name(file_name)));
}

void TAsmScriptDos::add_delete_dir(const std::string& dir_name) {
    add("Rmdir " + q(script_file_name(dir_name)));
}

void TAsmScriptDos::write_to_disk() {
    add_start("@echo off");
    add_all(*this,
            {"goto end", ":asmend", "echo An error occured while assembling %THEFILE%", "goto end",
             ":linkend", "echo An error occured while linking %THEFILE%", ":end"});
    TScript::write_to_disk();
}

// ---------------------------------------------------------------------------------------------
// Unix shell

namespace {
/// `exit_function` is the header's function that reports the failure and ends the script.
void add_unix_run(TScript& s, const char* verb, const char* exit_function,
                  const std::string& command, const std::string& options,
                  const std::string& file_name) {
    const std::string name = unix_quote(script_file_name(file_name));
    if (!file_name.empty()) s.add(std::string("echo ") + verb + " " + name);
    s.add(command_line(unix_quote(command), options));
    // Named also when empty, as the other lines of the run are.
    s.add(std::string("if [ $? != 0 ]; then ") + exit_function + " " + name + "; fi");
}
} // namespace

void TAsmScriptUnix::add_assemble_command(const std::string& command, const std::string& options,
                                          const std::string& file_name) {
    add_unix_run(*this, "Assembling", "DoExitAsm", command, options, file_name);
}

void TAsmScriptUnix::add_link_command(const std::string& command, const std::string& options,
                                      const std::string& file_name) {
    add_unix_run(*this, "Linking", "DoExitLink", command, options, file_name);
}

void TAsmScriptUnix::add_delete_file(const std::string& file_name) {
    add("rm " + unix_quote(script_file_name(file_name)));
}

void TAsmScriptUnix::add_delete_dir(const std::string& dir_name) {
    add("rmdir " + unix_quote(script_file_name(dir_name)));
}

void TAsmScriptUnix::write_to_disk() {
    add_all_at_start(*this,
                     {"#!/bin/sh", "DoExitAsm ()",
                      "{ echo \"An error occurred while assembling $1\"; exit 1; }",
                      "DoExitLink ()", "{ echo \"An error occurred while linking $1\"; exit 1; }"});
    TScript::write_to_disk();
}

// ---------------------------------------------------------------------------------------------
// AmigaOS shell

namespace {
void add_amiga_run(TScript& s, const char* verb, std::initializer_list<const char*> on_failure,
                   const std::string& command, const std::string& options,
                   const std::string& file_name) {
    if (!file_name.empty()) {
        s.add("SET THEFILE " + script_file_name(file_name));
        s.add(std::string("echo ") + verb + " $THEFILE");
    }
    s.add(command_line(q(command), options));
    add_all(s, on_failure);
}
} // namespace

void TAsmScriptAmiga::add_assemble_command(const std::string& command, const std::string& options,
                                           const std::string& file_name) {
    add_amiga_run(*this, "Assembling", {"if error", "why", "skip asmend", "endif"}, command,
                  options, file_name);
}

void TAsmScriptAmiga::add_link_command(const std::string& command, const std::string& options,
                                       const std::string& file_name) {
    // No "why" here: the footer's link label gives it.
    add_amiga_run(*this, "Linking", {"if error", "skip linkend", "endif"}, command, options,
                  file_name);
}

void TAsmScriptAmiga::add_delete_file(const std::string& file_name) {
    add("Delete " + q(script_file_name(file_name)) + " Quiet");
}

void TAsmScriptAmiga::add_delete_dir(const std::string& dir_name) {
    add("Delete " + q(script_file_name(dir_name)) + " All Quiet");
}

void TAsmScriptAmiga::write_to_disk() {
    add_all(*this, {"skip end", "lab asmend", "why",
                    "echo An error occured while assembling $THEFILE", "skip end", "lab linkend",
                    "why", "echo An error occured while linking $THEFILE", "lab end"});
    TScript::write_to_disk();
}

// ---------------------------------------------------------------------------------------------
// MPW shell

namespace {
constexpr const char* mpw_exit_on_error = "Exit If \"{Status}\" != 0";

void add_mpw_run(TScript& s, const char* verb, const std::string& command,
                 const std::string& options, const std::string& file_name) {
    if (!file_name.empty()) s.add(std::string("Echo ") + verb + " " + script_file_name(file_name));
    s.add(command_line(q(command), options));
    s.add(mpw_exit_on_error);
}
} // namespace

void TAsmScriptMPW::add_assemble_command(const std::string& command, const std::string& options,
                                         const std::string& file_name) {
    add_mpw_run(*this, "Assembling", command, options, file_name);
}

void TAsmScriptMPW::add_link_command(const std::string& command, const std::string& options,
                                     const std::string& file_name) {
    add_mpw_run(*this, "Linking", command, options, file_name);
    // A console program gets the SIOW resources that give it its window.
    if (app_type == app_cui) {
        add("Rez -append \"{RIncludes}\"SIOW.r -o " + script_file_name(file_name));
        add(mpw_exit_on_error);
    }
}

void TAsmScriptMPW::add_delete_file(const std::string& file_name) {
    add("Delete " + q(script_file_name(file_name)));
}

void TAsmScriptMPW::add_delete_dir(const std::string& dir_name) {
    add("Delete " + q(script_file_name(dir_name)));
}

void TAsmScriptMPW::write_to_disk() {
    add_start("# Script for assembling and linking a Tarvik program on MPW (MacOS)");
    add("Echo Done");
    TScript::write_to_disk();
}

// ---------------------------------------------------------------------------------------------
// TLinkRes

void TLinkRes::add_line(const std::string& line) {
    add(line);
}

void TLinkRes::add_file_name(const std::string& name) {
    if (!pending_group.empty()) {
        add(pending_group);
        pending_group.clear();
    }
    if (name.empty()) return;
    const char c = name[0];
    const bool plain = c == '"' || c == '.' || c == '/' || c == '\\' || (c >= 'A' && c <= 'Z') ||
                       (c >= 'a' && c <= 'z');
    // Anything else could be read as an option or a keyword by the linker.
    add(plain ? name : current_dir_prefix(script_system()) + name);
}

void TLinkRes::open_group(const std::string& line) {
    pending_group = cut_string(line, 30);
}

void TLinkRes::close_group(const std::string& line) {
    if (pending_group.empty()) add(line);
    pending_group.clear();
}

// ---------------------------------------------------------------------------------------------

void create_assemble_link_script(const std::string& name) {
    switch (script_system().script_type) {
    case script_none: asm_script.reset(); return;
    case script_dos: asm_script = std::make_unique<TAsmScriptDos>(name); return;
    case script_unix: asm_script = std::make_unique<TAsmScriptUnix>(name); return;
    case script_amiga: asm_script = std::make_unique<TAsmScriptAmiga>(name); return;
    case script_mpw: asm_script = std::make_unique<TAsmScriptMPW>(name); return;
    }
}

} // namespace kqc
