// The assemble-and-link script dialects and the linker response files: lines collected in
// event order and written with the host's or the target's line ends.
#include "targets/script.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {

std::unique_ptr<TAsmScript> asm_script;

namespace {

constexpr int32_t msg_cant_write_script = msgid::exec_e_cantwritescriptfile;

bool on_target() {
    return current_settings.global_switches.contains(cs_link_on_target);
}

/// The record whose conventions the written files follow.
const tsysteminfo& script_system() {
    return on_target() ? target_info : source_info;
}

/// True when `s` can stand bare in a shell line: letters, digits and the characters of `bare`,
/// which the dialect's shell reads as part of a word wherever they stand. The empty name stays
/// empty, as the lines that name an empty file expect.
bool stays_bare(const std::string& s, std::string_view bare) {
    for (char c : s) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && bare.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool is_control(char c) {
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

/// Unix shell: single quotes keep everything literal; a quote inside closes them, is escaped and
/// opens them again.
std::string unix_quote(const std::string& s) {
    if (stays_bare(s, "_-./+,:@%")) return s;
    std::string r = "'";
    for (char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

/// DOS batch: double quotes keep blanks and & | < > ^ ( ) , ; = literal; '%' still expands
/// inside them and is doubled, a double quote is doubled. A line end cannot be written in a
/// batch line at all: control characters become '?', which no file name holds, so the
/// command fails instead of running the rest of the name.
std::string dos_quote(const std::string& s) {
    if (stays_bare(s, "_-.\\/:+@#$~")) return s;
    std::string r = "\"";
    for (char c : s) {
        if (c == '%' || c == '"')
            r += std::string(2, c);
        else
            r += is_control(c) ? '?' : c;
    }
    return r + "\"";
}

/// AmigaOS shell: double quotes with '*' as the escape (** for '*', *" for '"', *N for a line
/// feed, *E for escape); '$' and '`' are escaped too, so nothing is substituted.
std::string amiga_quote(const std::string& s) {
    if (stays_bare(s, "_-./:+,@")) return s;
    std::string r = "\"";
    for (char c : s) {
        switch (c) {
        case '*': r += "**"; break;
        case '"': r += "*\""; break;
        case '$': r += "*$"; break;
        case '`': r += "*`"; break;
        case '\n': r += "*N"; break;
        case 27: r += "*E"; break;
        default: r += is_control(c) ? '?' : c; break;
        }
    }
    return r + "\"";
}

/// MPW shell: single quotes keep everything literal; a quote inside is closed, written as
/// the escape character (MacRoman 0xB6) and a quote, and opened again. Control characters
/// become '?' (a Return would end the command).
std::string mpw_quote(const std::string& s) {
    if (stays_bare(s, "_-./:,")) return s;
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\xB6''";
        else
            r += is_control(c) ? '?' : c;
    }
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
    if (!out) {
        emit_message1(msg_cant_write_script, file_name);
        return;
    }
    const std::string& newline = script_system().newline;
    while (!lines.empty()) {
        out << lines.front() << newline;
        lines.pop_front();
    }
    out.close();
    if (!out) {
        // A script cut short would run only the first commands, or a half of one. Only a plain
        // file is removed: the name may be a device.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file_name, ec)) host::delete_file(file_name);
        emit_message1(msg_cant_write_script, file_name);
    }
}

// ---------------------------------------------------------------------------------------------
// DOS batch

namespace {
/// `verb` is "Assembling" or "Linking"; `label` the footer label that reports the failure.
void add_dos_run(TScript& s, const char* verb, const char* label, const std::string& command,
                 const std::string& options, const std::string& file_name) {
    if (!file_name.empty()) {
        // The quotes become part of the value, so %THEFILE% expands to the quoted name.
        s.add("SET THEFILE=" + dos_quote(script_file_name(file_name)));
        s.add(std::string("echo ") + verb + " %THEFILE%");
    }
    s.add(command_line(dos_quote(command), options));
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
    add("Del " + dos_quote(script_file_name(file_name)));
}

void TAsmScriptDos::add_delete_dir(const std::string& dir_name) {
    add("Rmdir " + dos_quote(script_file_name(dir_name)));
}

std::string TAsmScriptDos::quote_file_name(const std::string& name) const {
    return dos_quote(name);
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

std::string TAsmScriptUnix::quote_file_name(const std::string& name) const {
    return unix_quote(name);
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
        // $THEFILE is substituted before the line is read: the value holds the quoted name.
        s.add("SET THEFILE " + amiga_quote(amiga_quote(script_file_name(file_name))));
        s.add(std::string("echo ") + verb + " $THEFILE");
    }
    s.add(command_line(amiga_quote(command), options));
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
    add("Delete " + amiga_quote(script_file_name(file_name)) + " Quiet");
}

void TAsmScriptAmiga::add_delete_dir(const std::string& dir_name) {
    add("Delete " + amiga_quote(script_file_name(dir_name)) + " All Quiet");
}

std::string TAsmScriptAmiga::quote_file_name(const std::string& name) const {
    return amiga_quote(name);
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
    if (!file_name.empty())
        s.add(std::string("Echo ") + verb + " " + mpw_quote(script_file_name(file_name)));
    s.add(command_line(mpw_quote(command), options));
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
        add("Rez -append \"{RIncludes}\"SIOW.r -o " + mpw_quote(script_file_name(file_name)));
        add(mpw_exit_on_error);
    }
}

void TAsmScriptMPW::add_delete_file(const std::string& file_name) {
    add("Delete " + mpw_quote(script_file_name(file_name)));
}

void TAsmScriptMPW::add_delete_dir(const std::string& dir_name) {
    add("Delete " + mpw_quote(script_file_name(dir_name)));
}

std::string TAsmScriptMPW::quote_file_name(const std::string& name) const {
    return mpw_quote(name);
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
