// The directory cache, path normalisation, search-path lists and file and tool searches. Host
// services go through the platform layer; names are handed to it in the real system's form.
#include "infra/cfileutils.h"

#include <algorithm>
#include <vector>

#include "infra/basicutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {

// Shared listings behind the file and directory tests. Searches build a candidate from a
// normalised directory plus a name and pass it to file_exists_traced, which asks this cache when
// the caller allows it and the cache exists, and otherwise asks the host. path_is_directory makes
// the same choice, so a null pointer is a valid state that costs only extra host calls.
std::unique_ptr<TDirectoryCache> directory_cache;
// Empty means not read yet. get_current_dir fills it once, so a later change of the process
// directory goes unnoticed until this string is cleared.
std::string current_dir_cache;

namespace {

bool is_dir_separator(char c) {
    return c == '/' || c == '\\';
}

bool host_keeps_case(const tsysteminfo& sys) {
    return sys.flags.contains(tf_files_case_sensitive) || sys.flags.contains(tf_files_case_aware);
}

// The full form of a path, in the host record's separators.
std::string expand_path(const std::string& name) {
    // The host call gets and returns slashes, so the separators are put back afterwards. Later
    // comparisons and the trailing-separator tests look for dir_sep.
    std::string r = host::expand_file_name(host_file_name(name));
    if (source_info.dir_sep != '/') std::replace(r.begin(), r.end(), '/', source_info.dir_sep);
    return r;
}

// Callers test for the hook first, so that no trace text is built without one.
void trace(const std::string& text) {
    compiler_hooks.comment_hook(level_tried, text);
}

void trace_path_not_found(const std::string& entry) {
    if (compiler_hooks.comment_hook) trace("Path \"" + entry + "\" not found");
}

std::string replace_separators(const std::string& s, char sep) {
    std::string r = s;
    for (char& c : r)
        if (is_dir_separator(c)) c = sep;
    return r;
}

// Gives a prefix that a file name can be appended to directly: with a backslash as dir_sep,
// "src/rtl" becomes "src\rtl\". An empty path stays empty, and "C:" gets no separator because that
// would turn the drive's current directory into its root.
std::string normalize_path_for(const tsysteminfo& sys, const std::string& path, bool allow_dot) {
    std::string r = replace_separators(path, sys.dir_sep);
    if (!r.empty() && r.back() != sys.dir_sep && r.back() != ':') r += sys.dir_sep;
    // Tested after the separator is added, so "." and "./" both become the empty prefix.
    if (!allow_dot && r == std::string(".") + sys.dir_sep) r.clear();
    return host_keeps_case(sys) ? r : lower_string(r);
}

// Unlike normalize_path_for, this adds no trailing separator, since the result names a file.
std::string normalize_file_name_for(const tsysteminfo& sys, const std::string& name) {
    if (sys.system == system_powerpc_macos) return convert_classic_mac_path(name);
    std::string r = replace_separators(name, sys.dir_sep);
    return host_keeps_case(sys) ? r : lower_string(r);
}

// Splits a list of directories at `separator`. As in a repeat loop over the text, an empty
// text is one empty entry, and a separator at the end adds none.
std::vector<std::string> split_path_list(const std::string& text, char separator) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        entries.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        // Stops at a final separator too: "a;b;" gives a and b, while "a;;b" gives a, an empty
        // entry and b.
        if (end == std::string::npos || end + 1 >= text.size()) break;
        start = end + 1;
    }
    return entries;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Directory cache

TCachedDirectory::TCachedDirectory(TFPHashObjectList* owner, const std::string& name)
    : TFPHashObject(owner, name) {
    // The listing is read once, at construction. Files created or deleted later don't show until
    // reload runs again.
    reload();
}

// Used for both storing and looking up, so the two agree. Unless the file system is case
// sensitive, stored names are lower case, and find_next hands them out that way.
std::string TCachedDirectory::entry_key(const std::string& name) const {
    return source_info.flags.contains(tf_files_case_sensitive) ? name : lower_string(name);
}

void TCachedDirectory::reload() {
    entries.clear();
    std::vector<host::DirEntry> listing;
    // A directory that can't be listed stays empty, so each query on it answers false.
    if (!host::list_directory(host_file_name(name()), listing)) return;
    // Listings come in the host's own order; sorting keeps wildcard path expansion the same
    // on every run.
    std::sort(listing.begin(), listing.end(),
              [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
    for (const host::DirEntry& e : listing) {
        // Leaving these out keeps wildcard expansion from adding the directory itself or its
        // parent.
        if ((e.attr & host::fa_directory) && (e.name == "." || e.name == "..")) continue;
        // The attribute bits are stored in the pointer slot itself, so there is nothing to
        // allocate or free, and the slot must never be dereferenced.
        entries.add(entry_key(e.name), reinterpret_cast<void*>(static_cast<uintptr_t>(e.attr)));
    }
}

uint32_t TCachedDirectory::entry_attributes(const std::string& name) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entries.find(entry_key(name))));
}

bool TCachedDirectory::file_exists(const std::string& name) const {
    uint32_t attr = entry_attributes(name);
    // An attribute word of 0 stands for a name that isn't in the listing, so the first test
    // separates a missing entry from a plain file.
    return attr != 0 && (attr & host::fa_directory) == 0;
}

bool TCachedDirectory::directory_exists(const std::string& name) const {
    return (entry_attributes(name) & host::fa_directory) != 0;
}

// Loads a directory on first use and keeps it, even if its listing came back empty. The spelling
// is the key and isn't normalised here: file_exists asks for "src" where directory_exists asks for
// "src/". The new object is attached to directories through its constructor's owner argument.
TCachedDirectory* TDirectoryCache::get_directory(const std::string& name) {
    const std::string key = name.empty() ? std::string(".") : name;
    if (auto* dir = static_cast<TCachedDirectory*>(directories.find(key))) return dir;
    return new TCachedDirectory(&directories, key);
}

bool TDirectoryCache::file_exists(const std::string& name) {
    std::string dir = extract_file_path(name);
    // A file in the root keeps the root as its directory.
    if (dir.size() > 1 && is_dir_separator(dir.back())) dir.pop_back();
    return get_directory(dir)->file_exists(extract_file_name(name));
}

bool TDirectoryCache::directory_exists(const std::string& name) {
    const std::string last = extract_file_name(name);
    // A root (or a name ending in a separator) has no component to look up in a parent.
    if (last.empty()) return host::directory_exists(host_file_name(name));
    // A directory is looked up as an entry of its parent: "/usr/lib" searches the listing of
    // "/usr/" for "lib". A trailing separator would leave no last component, which is why
    // path_is_directory strips it first.
    return get_directory(extract_file_path(name))->directory_exists(last);
}

// The record keeps a pointer into this cache and an index, so the cache must outlive the search.
// The first entry is delivered by find_next, and an empty directory therefore returns false at
// once.
bool TDirectoryCache::find_first(const std::string& pattern, TCachedSearchRec& rec) {
    rec.pattern = extract_file_name(pattern);
    rec.directory = get_directory(extract_file_path(pattern));
    rec.entry_index = 0;
    return find_next(rec);
}

bool TDirectoryCache::find_next(TCachedSearchRec& rec) {
    if (rec.directory == nullptr || rec.entry_index >= rec.directory->entries.count()) return false;
    rec.name = rec.directory->entries.name_at(rec.entry_index);
    // Only the low eight bits of the attributes reach the record.
    rec.attributes = static_cast<uint8_t>(
        reinterpret_cast<uintptr_t>(rec.directory->entries.get(rec.entry_index)));
    ++rec.entry_index;
    return true;
}

bool TDirectoryCache::find_close(TCachedSearchRec&) {
    return true;
}

void create_directory_cache() {
    // Replaces any existing cache, which destroys its directories; search records that still point
    // to them must not be used afterwards.
    directory_cache = std::make_unique<TDirectoryCache>();
}

void free_directory_cache() {
    directory_cache.reset();
}

// ---------------------------------------------------------------------------------------------
// File-name parts

std::string extract_file_path(const std::string& name) {
    // The separator stays with the path, so path plus extract_file_name gives back the whole name.
    // A colon counts as well: "C:a.pas" splits into "C:" and "a.pas".
    std::size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

std::string extract_file_name(const std::string& name) {
    std::size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

std::string extract_file_ext(const std::string& name) {
    // Searching for separators along with the dot keeps a dot in a directory from counting:
    // "lib.d/tool" stops at the slash and has no extension, while "a.tar.gz" gives ".gz".
    std::size_t p = name.find_last_of("./\\:");
    return p == std::string::npos || name[p] != '.' ? std::string() : name.substr(p);
}

// The new extension brings its own dot. A name without an extension gets it appended, and an empty
// ext just removes the old one.
std::string change_file_ext(const std::string& name, const std::string& ext) {
    return name.substr(0, name.size() - extract_file_ext(name).size()) + ext;
}

// Puts the process id before the extension, so that compilers running at the same time use
// different files: "link.res" in process 512 becomes "link.kq512.res".
std::string run_file_name(const std::string& name) {
    const std::string ext = extract_file_ext(name);
    return name.substr(0, name.size() - ext.size()) + ".kq" + std::to_string(host::process_id()) +
           ext;
}

// ---------------------------------------------------------------------------------------------
// Paths and names

std::string normalize_path(const std::string& path, bool allow_dot) {
    return normalize_path_for(source_info, path, allow_dot);
}

std::string normalize_target_path(const std::string& path, bool allow_dot) {
    return normalize_path_for(target_info, path, allow_dot);
}

std::string normalize_file_name(const std::string& name) {
    return normalize_file_name_for(source_info, name);
}

std::string normalize_target_file_name(const std::string& name) {
    return normalize_file_name_for(target_info, name);
}

// Rewrites slash or backslash paths with colons. "../lib/a.pas" starts as ":", gains a colon for
// "..", then "lib:" and "a.pas", giving "::lib:a.pas"; "/usr/x" gives "{Boot}usr:x".
std::string convert_classic_mac_path(const std::string& path) {
    if (path == ".") return ":";
    if (path == "..") return "::";
    std::string rest = path;
    std::string result;
    if (!rest.empty() && is_dir_separator(rest[0])) {
        result = "{Boot}";
        rest.erase(0, 1);
    } else if (rest.size() >= 2 && rest[1] == ':') {
        result = "{Boot}";
        // Drops the drive letter and colon, plus one separator if there is one, so "C:\x" and
        // "C:x" both leave "x".
        rest.erase(0, rest.size() > 2 && is_dir_separator(rest[2]) ? 3 : 2);
    } else {
        result = ":"; // relative paths start with a colon
    }
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find_first_of("/\\", start);
        const std::string part = rest.substr(start, end == std::string::npos ? end : end - start);
        const bool has_separator = end != std::string::npos;
        // Each ".." adds one more colon, which means one level up in this notation. Empty parts
        // and "." add nothing, so doubled separators collapse.
        if (part == "..")
            result += ':';
        else if (part != "." && !part.empty())
            result += part + (has_separator ? ":" : "");
        if (!has_separator) break;
        start = end + 1;
    }
    return result;
}

std::string current_dir_prefix(const tsysteminfo& system) {
    if (system.system == system_powerpc_macos) return ":";
    return std::string(".") + system.dir_sep;
}

std::string get_current_dir() {
    if (current_dir_cache.empty())
        current_dir_cache = normalize_path(host::current_directory(), false);
    return current_dir_cache;
}

// On hosts with drive letters, "\x" and "C:\x" are absolute but "C:x" isn't, because it depends on
// the drive's current directory.
bool path_is_absolute(const std::string& path) {
    if (path.empty()) return false;
    if (source_info.dir_sep == '/') return path[0] == '/';
    return is_dir_separator(path[0]) ||
           (path.size() > 2 && path[1] == ':' && is_dir_separator(path[2]));
}

bool path_is_directory(const std::string& name, bool cache_allowed) {
    // The empty prefix stands for the current directory, as normalize_path produces it for ".".
    if (name.empty()) return true;
    std::string full = expand_path(name);
    const char sep = source_info.dir_sep;
    // Roots keep their separator: "/" is protected by the length test and "C:\" by the colon test.
    if (full.size() > 1 && full.back() == sep && full[full.size() - 2] != ':') full.pop_back();
    if (cache_allowed && directory_cache) return directory_cache->directory_exists(full);
    return host::directory_exists(host_file_name(full));
}

bool remove_directory(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() == source_info.dir_sep) p.pop_back();
    return host::remove_directory(host_file_name(p));
}

std::string host_file_name(const std::string& name) {
    // Where the separator is a slash, a backslash is an ordinary character in a file name and must
    // stay.
    return source_info.dir_sep == '/' ? name : backslash_to_slash(name);
}

std::string backslash_to_slash(const std::string& name) {
    std::string r = name;
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

// Cuts at the first blank and knows no quoting: "as -o x.o x.s" gives "as" and "-o x.o x.s". A
// program path must therefore contain no blank.
void split_command_line(const std::string& command, std::string& program, std::string& parameters) {
    std::size_t blank = command.find(' ');
    if (blank == std::string::npos) {
        program = command;
        parameters.clear();
    } else {
        program = command.substr(0, blank);
        parameters = command.substr(blank + 1);
    }
}

std::string get_short_path_name(const std::string& name) {
    // The hosts this compiler runs on have no separate short form of a path.
    return name;
}

// ---------------------------------------------------------------------------------------------
// Existence and search

bool file_exists_traced(const std::string& name, bool cache_allowed) {
    // The cache answers from its stored listing, so callers looking for a file written during this
    // run should pass cache_allowed as false.
    const bool found = cache_allowed && directory_cache ? directory_cache->file_exists(name)
                                                        : host::file_exists(host_file_name(name));
    if (compiler_hooks.comment_hook)
        trace("Searching file " + name + (found ? "... found" : "... not found"));
    return found;
}

// Joins directory and name as they are, so directory must be empty or end in a separator. On
// failure full_name is the bare name, which callers can still report or use.
bool find_file_in_directory(const std::string& directory, const std::string& name,
                            bool cache_allowed, std::string& full_name) {
    std::vector<std::string> tries;
    // A case-sensitive host tries the given spelling, then lower, then upper case: "Unit.pas",
    // "unit.pas", "UNIT.PAS". Spellings equal to the given one are skipped to save a lookup.
    if (source_info.flags.contains(tf_files_case_sensitive)) {
        tries.push_back(name);
        if (const std::string lower = lower_string(name); lower != name) tries.push_back(lower);
        if (const std::string upper = upper_string(name); upper != name) tries.push_back(upper);
    } else if (source_info.flags.contains(tf_files_case_aware)) {
        tries.push_back(name);
    } else {
        tries.push_back(lower_string(name));
    }
    for (const std::string& n : tries) {
        if (file_exists_traced(directory + n, cache_allowed)) {
            full_name = directory + n;
            return true;
        }
    }
    full_name = name;
    return false;
}

// The list uses semicolons on every host. An empty text counts as one empty entry, so it searches
// the current directory.
bool find_file_in_path_string(const std::string& name, const std::string& path_text,
                              bool cache_allowed, std::string& full_name) {
    for (const std::string& entry : split_path_list(path_text, ';')) {
        if (find_file_in_directory(normalize_path(entry, false), name, cache_allowed, full_name))
            return true;
    }
    full_name = name;
    return false;
}

bool find_file_in_path_pchar(const std::string& name, const char* path_text, bool cache_allowed,
                             std::string& full_name) {
    // Set before the null test, so that full_name is valid on that early return as well.
    full_name = name;
    if (path_text == nullptr) return false;
    const char list_separator = source_info.dir_sep == '/' ? ':' : ';';
    for (const std::string& entry : split_path_list(path_text, list_separator)) {
        // An empty entry would mean the current directory, which tools are never taken from.
        if (entry.empty()) continue;
        // Expanding comes first, so a relative entry such as "bin" yields an absolute tool path.
        if (find_file_in_directory(normalize_path(expand_path(entry), false), name, cache_allowed,
                                   full_name))
            return true;
    }
    full_name = name;
    return false;
}

bool locate_executable(const std::string& name, bool cache_allowed, std::string& full_name) {
    // Without an executable extension the name is taken as it is: a dot in a Unix tool name
    // (ld.bfd) is not an extension.
    std::string exe =
        source_info.exe_ext.empty() ? name : change_file_ext(name, source_info.exe_ext);
    exe = normalize_file_name(exe);
    full_name = exe;
    // A name with a directory (a binutils prefix such as /opt/arm/bin/arm-linux-) names the
    // tool itself: no directory goes in front of it.
    if (!extract_file_path(exe).empty()) return file_exists_traced(exe, cache_allowed);
    // The emptiness test matters: find_file_in_path_string would take an empty exe_path as the
    // current directory.
    if (!exe_path.empty() && find_file_in_path_string(exe, exe_path, cache_allowed, full_name))
        return true;
    const std::optional<std::string> path = get_environment_value("PATH");
    return find_file_in_path_pchar(exe, path ? path->c_str() : nullptr, cache_allowed, full_name);
}

// ---------------------------------------------------------------------------------------------
// Search-path lists

void TSearchPathList::add_path(const std::string& path_text, bool add_first) {
    add_path_relative("", path_text, add_first);
}

// Keeps entries unique. Adding first moves an existing entry to the front, while appending leaves
// it where it is, so the earlier position keeps its priority in find_file.
void TSearchPathList::add_entry(const std::string& dir, bool add_first) {
    if (add_first) {
        remove(dir);
        insert(dir);
    } else if (find(dir) == nullptr) {
        append(dir);
    }
}

void TSearchPathList::add_wildcard_entry(const std::string& entry, bool add_first) {
    const std::size_t star = entry.find('*');
    const std::string dir = extract_file_path(entry.substr(0, star + 1));
    const std::string tail = entry.substr(star + 1);
    // Declared before rec and alive for the whole loop, because rec points into whichever cache is
    // used.
    TDirectoryCache local_cache;
    TDirectoryCache& cache = directory_cache ? *directory_cache : local_cache;
    bool matched = false;
    TCachedSearchRec rec;
    if (cache.find_first(dir + "*", rec)) {
        do {
            // In a do-while loop, continue goes to the condition, so find_next still advances past
            // a plain file.
            if ((rec.attributes & host::fa_directory) == 0) continue;
            matched = true;
            const std::string candidate = dir + rec.name + tail;
            // A tail can name a directory that exists under only some of the matches, so each
            // candidate is checked. One already in the list keeps its place, even when adding
            // first.
            if ((tail.empty() || path_is_directory(candidate, true)) && find(candidate) == nullptr)
                add_entry(candidate, add_first);
        } while (cache.find_next(rec));
    }
    cache.find_close(rec);
    if (!matched) trace_path_not_found(entry);
}

void TSearchPathList::add_path_relative(const std::string& base, const std::string& path_text,
                                        bool add_first) {
    if (path_text.empty()) return;
    std::string s = path_text;
    // Done before splitting, so semicolons in a substituted value separate entries too.
    substitute_build_variables(s);
    // Ends in a separator, so the prefix test below matches whole components: with "/home/u/",
    // "/home/u/src/" becomes "./src/" while "/home/u2/" stays absolute.
    const std::string current = get_current_dir();
    while (!s.empty()) {
        // Adding first takes the entries from the back so that they keep their order at the
        // front of the list.
        std::string entry;
        const std::size_t p = add_first ? s.rfind(';') : s.find(';');
        if (p == std::string::npos) {
            entry = s;
            s.clear();
        } else if (add_first) {
            entry = s.substr(p + 1);
            s.erase(p);
        } else {
            entry = s.substr(0, p);
            s.erase(0, p + 1);
        }
        // Outer blanks go first, so that any quotes are at the ends when unquote_string looks at
        // the entry.
        entry = trim_blanks(entry);
        unquote_string(entry);
        entry = normalize_path(entry, false);
        // base is joined without a separator, so it must be empty or end in one. An entry of "."
        // has become empty by now and gives base itself.
        if (!path_is_absolute(entry)) entry = base + entry;
        if (entry.empty()) {
            entry = current_dir_prefix(source_info);
        } else {
            // Expansion makes the entry comparable with the current directory, and normalising
            // again ensures the trailing separator.
            entry = normalize_path(expand_path(entry), false);
            // Directories below the current one stay relative.
            if (!current.empty() && entry.compare(0, current.size(), current) == 0)
                entry = current_dir_prefix(source_info) + entry.substr(current.size());
        }
        if (entry.find('*') != std::string::npos)
            add_wildcard_entry(entry, add_first);
        else if (path_is_directory(entry, true))
            add_entry(entry, add_first);
        else
            trace_path_not_found(entry);
    }
}

void TSearchPathList::add_list(const TSearchPathList& other, bool add_first) {
    if (add_first) {
        // Walks backwards because each add goes to the front; the first entry of other is added
        // last and ends up leading.
        for (const TLinkedListItem* item = other.last(); item != nullptr; item = item->previous)
            add_entry(static_cast<const TStringListItem*>(item)->text(), true);
    } else {
        for (const std::string& dir : other)
            if (find(dir) == nullptr) append(dir);
    }
}

bool TSearchPathList::find_file(const std::string& name, bool cache_allowed,
                                std::string& full_name) const {
    // The first directory that holds the file wins, so list order is search priority.
    for (const std::string& dir : *this)
        if (find_file_in_directory(dir, name, cache_allowed, full_name)) return true;
    full_name = name;
    return false;
}

} // namespace kqc
