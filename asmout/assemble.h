// The assembler registry and the assembler driver of a module: each assembler kind (`tasm`)
// maps to the class that turns the module's assembler data into object files. The external
// branch writes assembler text through a 32 KB buffer and runs the assembler program, or adds
// its command to the assemble-and-link script instead.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asmout/aasmtai.h"
#include "infra/systems.h"

namespace kqc {

class TAsmList;

// ---------------------------------------------------------------------------------------------
// Assemblers

/// Root of the assembler classes.
class TAbstractAssembler {
  public:
    TAbstractAssembler() = default;
    virtual ~TAbstractAssembler() = default;
    TAbstractAssembler(const TAbstractAssembler&) = delete;
    TAbstractAssembler& operator=(const TAbstractAssembler&) = delete;
};

/// An assembler for one module: the file names it writes and the smart-link piece naming.
class TAssembler : public TAbstractAssembler {
  public:
    /// Takes the file names of `current_module`, the module name in lower case, the smart flag;
    /// both counters 0; empties `smartlink_object_list`.
    explicit TAssembler(bool smart);

    /// Produces the module's object file or files.
    virtual void generate_object();

    // Streaming: a module's routines are written out while the module is compiled, each as
    // soon as its code is final, and freed; the object is completed at the module's end.

    /// This assembler can write a module piece by piece; the whole-module ones cannot.
    virtual bool can_stream() const { return false; }
    /// Opens the output and writes what comes before the routines.
    virtual void begin_stream();
    /// Writes the items of `procedures` (the module's routine list) in front of `stop` (nil:
    /// every item). With `free_written` (the module's last stream) each item goes as soon as
    /// it is written; the caller frees what is left.
    virtual void stream_items(TAsmList& procedures, tai* stop, bool free_written);
    /// Writes the rest of the module and completes the object as `generate_object` does.
    virtual void finish_stream();

    /// Names the next smart-link piece in `asm_file_name` and `obj_file_name` and puts the
    /// object at the front of `smartlink_object_list`. A `cut_begin` starts a new group. The
    /// 1000000th piece is the fatal message 8000.
    void next_smartlink_name(TCutPlace place);

    std::string output_path;    ///< the module's output directory (smart-link directory)
    std::string module_name;    ///< lower case
    std::string asm_file_name;  ///< the assembler file to write
    std::string obj_file_name;  ///< the object file to produce
    std::string unit_file_name; ///< the compiled-unit file; empty without an output directory
    std::string piece_prefix;   ///< the source file name without directory and extension
    /// The names the assembler and object files get when complete; empty while the files are
    /// written under their own names (smart-link pieces, script mode).
    std::string final_asm_name;
    std::string final_obj_name;
    bool smart_link;
    int32_t piece_count = 0; ///< pieces named so far
    /// The object of every piece named, in order.
    std::vector<std::string> piece_objects;
    int32_t group_count = 0; ///< piece groups begun so far
};

/// Base of the assemblers that write assembler text and run an assembler program on it.
class TExternalAssembler : public TAssembler {
  public:
    /// Size of `out_buffer`; no write leaves more than this minus one byte buffered. Each flush
    /// is one write call: the file itself is unbuffered.
    static constexpr int32_t buffer_size = 32768;

    /// For smart linking, `output_path` becomes the smart-link directory, which is created, or
    /// emptied of object and assembler files when it exists.
    explicit TExternalAssembler(bool smart);
    /// Closes a file left open (after an abort) without writing the rest of the buffer.
    ~TExternalAssembler() override;

    /// Assembles `asm_file_name` into `obj_file_name` (or adds the command to the script).
    /// False when the assembler failed; that failure has been counted as one error.
    virtual bool run_assembler();
    /// Writes one list; nothing here.
    virtual void write_tree(TAsmList* list);
    /// Writes the whole module; nothing here.
    virtual void write_asm_list();
    /// The assembler's arguments as one text, file names quoted where needed (the form the
    /// script and the messages show).
    virtual std::string make_command_line();
    /// Opens the file, writes the module, closes the file and assembles it unless writing
    /// failed.
    void generate_object() override;

    bool can_stream() const override { return true; }
    /// Messages and assembler runs wait until the module's end, where they come in the order
    /// a writer of the whole module would have given them.
    void begin_stream() override;
    void stream_items(TAsmList& procedures, tai* stop, bool free_written) override;
    void finish_stream() override;

    /// The module's text in three parts, written in this order: what comes before the
    /// routines, the routine list's items in front of `stop` (nil: all; called again for the
    /// items that follow; with `free_written` each written item is freed), and the rest.
    /// Nothing here.
    virtual void write_module_head();
    virtual void write_procedure_items(TAsmList& procedures, tai* stop, bool free_written);
    virtual void write_module_rest();

    // Text output

    /// Names the next piece first when smart linking; creates `asm_file_name` (error 9002 and
    /// `io_failed` when that fails); all counters 0.
    void open_asm_file(TCutPlace place);
    /// Appends `s` to the buffer, flushing first when it would fill the buffer.
    void write_text(std::string_view s);
    /// `write_text`, then the line end.
    void write_line(std::string_view s);
    /// `value` in decimal.
    void write_decimal(int64_t value);
    /// Text of any length, buffered in chunks of at most `buffer_size` bytes.
    void write_pchar(std::string_view p);
    /// The line end of the host, or of the target with `cs_link_on_target`.
    void write_line_end();
    /// Room for `n` more bytes (below `buffer_size`) behind the buffered text, flushing first
    /// when the buffer lacks it: a writer puts its text there through a cursor and ends it
    /// with `end_text_at`, without a copy of its own.
    char* text_room(size_t n) {
        if (static_cast<size_t>(buffer_fill) + n >= static_cast<size_t>(buffer_size))
            flush_buffer();
        return out_buffer.get() + buffer_fill;
    }
    /// The buffered text ends at `p`, a cursor into the room of `text_room`.
    void end_text_at(const char* p) {
        const auto n = static_cast<int32_t>(p - (out_buffer.get() + buffer_fill));
        buffer_fill += n;
        written_size += n;
    }
    /// Puts the line end at `p` (room for two bytes); returns the cursor after it.
    char* put_line_end(char* p) const {
        p[0] = line_end_[0];
        p[1] = line_end_[1];
        return p + line_end_size_;
    }
    /// Writes the buffered bytes to the file; a failed write sets `io_failed` and reports it.
    void flush_buffer();
    /// Drops the buffered bytes (an empty smart-link piece).
    void clear_buffer();
    /// Flushes and closes the file; when `unit_file_name` exists, the file takes its time stamp.
    void close_asm_file();

    // Running

    /// Binutils prefix + program name, searched once per assembler id and run (utilities
    /// directory, then the usual tool places). Not found: error 9005 and script mode.
    std::string find_assembler();
    /// The assembler's arguments as a vector: the template split at its blanks, then the
    /// placeholders replaced inside each word, so a file name with blanks stays one argument.
    std::vector<std::string> make_command_args();
    /// Adds the command to the script in script mode (true); otherwise runs `program` with
    /// `args` and waits: a non-zero exit code is error 9007, a program that cannot be started
    /// error 9008 and script mode; both give false.
    bool call_assembler(const std::string& program, const std::string& command_line,
                        const std::vector<std::string>& args);
    /// Deletes `asm_file_name` unless it is to be kept; in script mode adds the delete line.
    void remove_asm_file();
    /// Writes the files under names of this run, so that two runs sharing a unit never write
    /// one file and an object appears only when complete.
    void use_run_file_names();
    /// Back to the files' own names, the assembler file renamed to its own (script mode and
    /// kept assembler files).
    void take_final_asm_name();
    /// After a successful run the object takes its own name; after a failure the object this
    /// run wrote goes, so an object of an earlier run stays as it was.
    void finish_run_files(bool assembled);
    /// Assembles the piece just closed, or keeps it for the module's end while streaming.
    void assemble_piece();
    /// Error 9002 for `asm_file_name`, or kept for the module's end while streaming.
    void report_cant_create();

    int32_t written_size = 0;     ///< bytes written to the current file, buffered or not
    int32_t piece_start_size = 0; ///< `written_size` when the current piece began
    int32_t buffer_fill = 0;      ///< bytes waiting in `out_buffer`
    std::unique_ptr<char[]> out_buffer = std::make_unique<char[]>(buffer_size);
    std::FILE* out_file = nullptr; ///< null when not open
    bool io_failed = false;        ///< creating or writing the file failed; never reset
    /// The position of the last written item that carries one; messages raised while writing
    /// point there.
    std::optional<tfileposinfo> item_pos;

  private:
    /// What a streaming writer keeps for the module's end: error 9002 for `asm_name`, or the
    /// piece `asm_name` to be assembled into `obj_name` as piece number `piece`.
    struct tdeferred {
        bool assemble;
        std::string asm_name;
        std::string obj_name;
        int32_t piece;
        std::optional<tfileposinfo> pos;
    };
    /// Gives the kept messages and runs, each at its item's position.
    void replay_deferred();
    /// Deletes what an unfinished stream wrote: the module's file, or the pieces and their
    /// directory.
    void discard_stream();

    bool streaming_ = false; ///< begun and not yet finished
    bool deferring_ = false; ///< messages and runs are kept for the module's end
    std::vector<tdeferred> deferred_;

    /// Appends bytes that are known to fit.
    void append_to_buffer(std::string_view s);
    /// Takes the line end of the settings (when the writer is made and each file opened): the
    /// settings cannot change while a file is written, and every line asks for it.
    void take_line_end();
    std::array<char, 2> line_end_{'\n', '\0'};
    uint8_t line_end_size_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Registry and entry points

/// An assembler class: creates a new assembler (smart flag given), owned by the caller.
using TAssemblerClass = std::unique_ptr<TAssembler> (*)(bool smart);

/// The class registered for each assembler kind; null when none is.
extern std::array<TAssemblerClass, tasm_count> assembler_class_registry;

/// The assembler id whose program was searched last; 255 (none) at the start of a run.
extern uint8_t last_assembler_id;
/// The result of that search: the full path, or the bare name when it was not found.
extern std::string last_assembler_path;

/// Registers the record `r` (a second registration of its id prints a warning on standard
/// output and replaces it) and remembers `cls` as the class of that id.
void register_assembler(const tasminfo& r, TAssemblerClass cls);

/// Smart linking by separate object files, one per piece.
bool smart_linking_by_pieces();

/// Writes the routines the current module's routine list holds and frees them, when the
/// module streams: the first call decides whether it can, and opens its assemblers.
void stream_module_routines();
/// The current module has written routines through its streaming assemblers.
bool module_streamed();

/// A new assembler of the class registered for the target's assembler; none registered is the
/// fatal message 8001 (null when a message file made it non-fatal).
std::unique_ptr<TAssembler> create_module_assembler(bool smart);

/// Turns the current module's assembler data into object files with the class registered for
/// the target's assembler, or completes the streaming assembler of that smart flag.
void assemble_module(bool smart);

/// Assembles the current module's already written assembler file (not smart-linked).
void assemble_existing_file();

/// The directory of the smart-link pieces of the module whose assembler file is `asm_name`;
/// of this run alone, so two runs never empty each other's pieces.
std::string smartlink_piece_dir(const std::string& asm_name);

/// The "-mfpu=" option of the GNU assembler for an fpu kind (what "$FPU" in a command template
/// stands for).
std::string gas_fpu_option(tfputype fpu);
/// The "-march=" option of the GNU assembler for a processor setting (what "$ARCH" stands
/// for): armv4 for ARMv3 and ARMv4, armv5t for ARMv5.
std::string gas_arch_option(tcputype cpu);

/// The assembler subsystem's start-up hook; a new run searches the assembler program again.
void assembler_init();
/// The assembler subsystem's shut-down hook; nothing to do.
void assembler_done();

} // namespace kqc
