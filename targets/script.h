// Generated text files written line by line: the assemble-and-link script kqas in its four shell
// dialects, which collects the tool commands the compiler does not run itself, and the linker
// response files with their groups that must not be written empty.
#pragma once

#include <deque>
#include <memory>
#include <string>

namespace kqc {

/// `name` in the form file names take inside scripts: the target's separator and case rules
/// with `cs_link_on_target`, the host's otherwise.
std::string script_file_name(const std::string& name);

/// A list of lines written to one file with the line ends of the host (or of the target with
/// `cs_link_on_target`). Empty lines are never stored.
class TScript {
  public:
    /// `file_name` := the name in host form; no lines.
    explicit TScript(const std::string& name);
    virtual ~TScript() = default;
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    /// Inserts `line` at the top; an empty line is ignored.
    void add_start(const std::string& line);
    /// Appends `line`; an empty line is ignored.
    void add(const std::string& line);
    bool is_empty() const { return lines.empty(); }
    /// Writes every line, from the top, followed by the line end, and empties the list. A file
    /// that cannot be created (the lines stay) or written whole (it is removed) is error 9079.
    virtual void write_to_disk();

    std::string file_name;
    /// Kept whole: a command cut at a length limit would be a different command.
    std::deque<std::string> lines;

  protected:
    struct exec_name {};
    /// `create_exec`: `file_name` := the name in host form with the extension of a script of
    /// the host (or of the target with `cs_link_on_target`).
    TScript(const std::string& name, exec_name);
};

/// The assemble-and-link script; each dialect says how a command is run and stopped on error.
class TAsmScript : public TScript {
  public:
    /// Adds the lines that run the assembler `command` with `options` on `file_name` and stop
    /// the script when it fails.
    virtual void add_assemble_command(const std::string& command, const std::string& options,
                                      const std::string& file_name) = 0;
    /// The same for a linker, archiver or post-link tool; `file_name` names its output.
    virtual void add_link_command(const std::string& command, const std::string& options,
                                  const std::string& file_name) = 0;
    virtual void add_delete_file(const std::string& file_name) = 0;
    virtual void add_delete_dir(const std::string& dir_name) = 0;
    /// `name` as this dialect's shell reads back exactly that one word: bare when it holds only
    /// characters no shell acts on, else in the dialect's quotes. Every file name put into a
    /// line (the program, the names of a command template) goes through it; option texts do
    /// not.
    virtual std::string quote_file_name(const std::string& name) const = 0;

  protected:
    explicit TAsmScript(const std::string& name) : TScript(name, exec_name{}) {}
};

/// DOS batch file; names in double quotes with '%' doubled.
class TAsmScriptDos : public TAsmScript {
  public:
    explicit TAsmScriptDos(const std::string& name) : TAsmScript(name) {}
    void add_assemble_command(const std::string& command, const std::string& options,
                              const std::string& file_name) override;
    void add_link_command(const std::string& command, const std::string& options,
                          const std::string& file_name) override;
    void add_delete_file(const std::string& file_name) override;
    void add_delete_dir(const std::string& dir_name) override;
    std::string quote_file_name(const std::string& name) const override;
    /// "@echo off" first, then the lines, then the error labels.
    void write_to_disk() override;
};

/// Unix shell script; names in single quotes.
class TAsmScriptUnix : public TAsmScript {
  public:
    explicit TAsmScriptUnix(const std::string& name) : TAsmScript(name) {}
    void add_assemble_command(const std::string& command, const std::string& options,
                              const std::string& file_name) override;
    void add_link_command(const std::string& command, const std::string& options,
                          const std::string& file_name) override;
    void add_delete_file(const std::string& file_name) override;
    void add_delete_dir(const std::string& dir_name) override;
    std::string quote_file_name(const std::string& name) const override;
    /// The interpreter line and the two error functions first, then the lines.
    void write_to_disk() override;
};

/// AmigaOS shell script; names in double quotes with '*' escapes.
class TAsmScriptAmiga : public TAsmScript {
  public:
    explicit TAsmScriptAmiga(const std::string& name) : TAsmScript(name) {}
    void add_assemble_command(const std::string& command, const std::string& options,
                              const std::string& file_name) override;
    void add_link_command(const std::string& command, const std::string& options,
                          const std::string& file_name) override;
    void add_delete_file(const std::string& file_name) override;
    void add_delete_dir(const std::string& dir_name) override;
    std::string quote_file_name(const std::string& name) const override;
    /// The lines, then the error labels.
    void write_to_disk() override;
};

/// MPW shell script; names in single quotes with the MPW escape for a quote.
class TAsmScriptMPW : public TAsmScript {
  public:
    explicit TAsmScriptMPW(const std::string& name) : TAsmScript(name) {}
    void add_assemble_command(const std::string& command, const std::string& options,
                              const std::string& file_name) override;
    void add_link_command(const std::string& command, const std::string& options,
                          const std::string& file_name) override;
    void add_delete_file(const std::string& file_name) override;
    void add_delete_dir(const std::string& dir_name) override;
    std::string quote_file_name(const std::string& name) const override;
    /// A comment line first, then the lines, then "Echo Done".
    void write_to_disk() override;
};

/// A linker script or response file. A group's opening line waits until the group receives a
/// file name, so a group without files leaves no trace.
class TLinkRes : public TScript {
  public:
    explicit TLinkRes(const std::string& name) : TScript(name) {}

    /// Appends `line` unless it is empty.
    void add_line(const std::string& line);
    /// Writes a pending group opening first; then appends a non-empty `name`, with "." and the
    /// directory separator in front unless it starts with a double quote, '.', '/', '\' or a
    /// letter. An empty name only writes the pending opening.
    void add_file_name(const std::string& name);
    /// Keeps `line` (at most 30 characters) as the pending opening of a group.
    void open_group(const std::string& line);
    /// Appends `line` unless a group opening is still pending; then drops that opening.
    void close_group(const std::string& line);

    std::string pending_group;
};

/// The assemble-and-link script of the run; null before `create_assemble_link_script` and for
/// a system without a script type.
extern std::unique_ptr<TAsmScript> asm_script;

/// `asm_script` := a new script named `name` in the dialect of the host's script type (of the
/// target's with `cs_link_on_target`); null for a system without one.
void create_assemble_link_script(const std::string& name);

} // namespace kqc
