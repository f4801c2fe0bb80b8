// Where files lie: the directory cache that lists each directory once, path and file-name
// normalisation by the host's and the target's rules, search-path lists with their path
// syntax, and the file and tool searches that leave "Searching file" trace lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "infra/cclasses.h"

namespace kqc {

struct tsysteminfo;

// ---------------------------------------------------------------------------------------------
// Directory cache

/// One listed directory: every entry name (lower-cased unless the host is case-sensitive)
/// with its host attribute bits as the entry's data.
class TCachedDirectory : public TFPHashObject {
  public:
    /// Files itself in `owner` under `name` and lists the directory at once.
    TCachedDirectory(TFPHashObjectList* owner, const std::string& name);

    /// Empties the entries and lists the directory through the host again ("." and ".." left
    /// out). A directory that cannot be listed stays empty.
    void reload();
    /// An entry of that name with non-zero attributes and no directory bit.
    bool file_exists(const std::string& name) const;
    /// An entry of that name with the directory bit.
    bool directory_exists(const std::string& name) const;
    /// The attribute bits of an entry; 0 when there is none.
    uint32_t entry_attributes(const std::string& name) const;

    TFPHashList entries;

  private:
    std::string entry_key(const std::string& name) const;
};

class TDirectoryCache;

/// A position in the listing of a cached directory.
struct TCachedSearchRec {
    std::string name;
    uint8_t attributes = 0;
    std::string pattern;
    TCachedDirectory* directory = nullptr;
    int32_t entry_index = 0;
};

/// Answers existence questions from one listing per directory, made on first use.
class TDirectoryCache : public TObject {
  public:
    TDirectoryCache() = default;

    /// The cached directory under `name` unchanged ("." for the empty name), listed on first
    /// use.
    TCachedDirectory* get_directory(const std::string& name);
    /// Whether `name` is a file, asked of the cached directory of its directory part.
    bool file_exists(const std::string& name);
    /// Whether the last component of `name` is a directory, asked of the cached directory of
    /// the part before it.
    bool directory_exists(const std::string& name);
    /// Starts a listing of the directory part of `pattern`; every entry is returned, the file
    /// part of the pattern is only recorded. False when the directory has no entries.
    bool find_first(const std::string& pattern, TCachedSearchRec& rec);
    /// The next entry's name and attributes; false at the end.
    bool find_next(TCachedSearchRec& rec);
    /// Nothing to release; true.
    bool find_close(TCachedSearchRec& rec);

    TFPHashObjectList directories{true};
};

/// The one cache of a run; created by the driver's start-up, freed by its shut-down.
extern std::unique_ptr<TDirectoryCache> directory_cache;
/// The current directory, normalised; read from the host once, empty until then.
extern std::string current_dir_cache;

void create_directory_cache();
void free_directory_cache();

// ---------------------------------------------------------------------------------------------
// File-name parts (a directory ends at the last '/', '\' or ':')

/// Up to and including the last separator; empty when there is none.
std::string extract_file_path(const std::string& name);
/// After the last separator.
std::string extract_file_name(const std::string& name);
/// From the last '.' of the file part on (the dot included); empty when there is none.
std::string extract_file_ext(const std::string& name);
/// The name with its extension replaced by `ext` (which carries its dot).
std::string change_file_ext(const std::string& name, const std::string& ext);
/// `name` with a part of this run before its extension ("u.o" becomes "u.kq<pid>.o"): a file
/// written there and renamed when complete is never seen half-written, nor shared by two runs.
std::string run_file_name(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Paths and names

/// '/' and '\' become the host separator; a separator is appended unless the path is empty or
/// ends in one or in ':'; "." + separator becomes empty unless `allow_dot`; lower case unless
/// the host is case-sensitive or case-aware.
std::string normalize_path(const std::string& path, bool allow_dot);
/// The same with the target's separator and flags.
std::string normalize_target_path(const std::string& path, bool allow_dot);
/// '/' and '\' become the host separator and A..Z lower case unless the host is case-sensitive
/// or case-aware (the classic Mac host converts the whole path instead).
std::string normalize_file_name(const std::string& name);
std::string normalize_target_file_name(const std::string& name);
/// The classic Mac form: "{Boot}" for a root, ':' separators, ":" for ".", an extra ':' for
/// each "..".
std::string convert_classic_mac_path(const std::string& path);
/// "." and the record's separator (":" on the classic Mac system).
std::string current_dir_prefix(const tsysteminfo& system);
/// The current directory, normalised without allowing ".", read from the host on first use.
std::string get_current_dir();
/// Whether the host takes the path as absolute (a leading separator; on hosts with '\' also a
/// drive with separator), so that no directory is put in front of it.
bool path_is_absolute(const std::string& path);
/// True for the empty name; otherwise whether the full form of `name` is a directory.
bool path_is_directory(const std::string& name, bool cache_allowed);
/// Removes an empty directory; true when the host reported no error.
bool remove_directory(const std::string& path);
/// The name in the syntax of the system the compiler really runs on (what the platform layer
/// and the C library take); differs from `name` only while a host record with '\' is selected.
std::string host_file_name(const std::string& name);
/// Every '\' replaced by '/'.
std::string backslash_to_slash(const std::string& name);
/// Splits at the first blank; without one the program is the whole text.
void split_command_line(const std::string& command, std::string& program, std::string& parameters);
/// The host's short (8.3) form of the name; the name itself where the host has none.
std::string get_short_path_name(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Existence and search

/// Whether the file exists (through the cache when allowed), leaving "Searching file <name>...
/// found" or "... not found" at the tried-files level when a comment hook is installed.
bool file_exists_traced(const std::string& name, bool cache_allowed);
/// Tries `name` in `directory` by the host's case rules: a case-sensitive host tries it as
/// given, then in lower and upper case. `full_name` is the hit, or `name` when none.
bool find_file_in_directory(const std::string& directory, const std::string& name,
                            bool cache_allowed, std::string& full_name);
/// The same over ';'-separated directories (an empty entry is the current directory), first
/// hit wins.
bool find_file_in_path_string(const std::string& name, const std::string& path_text,
                              bool cache_allowed, std::string& full_name);
/// The same over an environment value in the host's list syntax (':' on hosts with '/', ';'
/// otherwise); each entry is expanded to a full path. Empty entries and a null text find
/// nothing.
bool find_file_in_path_pchar(const std::string& name, const char* path_text, bool cache_allowed,
                             std::string& full_name);
/// Looks for a tool (with the host's executable extension) in the compiler's own directory,
/// then along PATH. The current directory is not searched, so that a file there is never run
/// as a tool by accident. A name with a directory part is only tested where it points.
bool locate_executable(const std::string& name, bool cache_allowed, std::string& full_name);

// ---------------------------------------------------------------------------------------------
// Search-path lists

/// Directories, each normalised with a trailing separator, compared without regard to case.
class TSearchPathList : public TStringList {
  public:
    TSearchPathList() = default;

    /// `add_path_relative` with an empty base.
    void add_path(const std::string& path_text, bool add_first);
    /// Adds the ';'-separated entries of `path_text` (build variables replaced, blanks
    /// trimmed, single quotes removed, relative entries below `base`, "*" for every
    /// subdirectory). Entries below the current directory are kept relative; entries that are
    /// not directories are left out with a "Path ... not found" trace. Adding first puts the
    /// entries in their order at the front, moving existing ones there.
    void add_path_relative(const std::string& base, const std::string& path_text, bool add_first);
    /// Adds the directories of `other`: at the front in their order (moving existing ones), or
    /// appended when not yet present.
    void add_list(const TSearchPathList& other, bool add_first);
    /// Tries `name` in each directory in order; `full_name` is the first hit, or `name`.
    bool find_file(const std::string& name, bool cache_allowed, std::string& full_name) const;

    /// Iterates over the directory texts in list order.
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        explicit const_iterator(const TLinkedListItem* item = nullptr) : item_(item) {}
        reference operator*() const { return static_cast<const TStringListItem*>(item_)->text(); }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            item_ = item_->next;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator&) const = default;

      private:
        const TLinkedListItem* item_;
    };
    const_iterator begin() const { return const_iterator(first()); }
    const_iterator end() const { return const_iterator(); }

  private:
    void add_entry(const std::string& dir, bool add_first);
    void add_wildcard_entry(const std::string& entry, bool add_first);
};

} // namespace kqc
