// VMT building for object, class and interface types: which method overrides, hides or overloads
// an inherited one, the slot of every virtual method, and for classes the mapping of each
// implemented interface's methods, the sharing of method tables and their slots in an instance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "infra/cclasses.h"

namespace kqc {

class tobjectdef;
class tprocdef;

/// One method name met while walking a class and its ancestors, with every routine recorded
/// under it.
class tvmtsymentry : public TFPHashObject {
  public:
    /// One routine under the name.
    struct tvmtprocrecord {
        tprocdef* def;
        /// Hidden by a later declaration: takes no part in matching any more.
        bool hidden;
        /// Accessible from the class being laid out.
        bool visible;
    };

    /// Filed in `owner` under `name`, with no records.
    tvmtsymentry(TFPHashObjectList* owner, std::string_view name);

    std::vector<tvmtprocrecord> records;
};

/// A new entry for `name` in `list` with an empty record list.
tvmtsymentry* vmt_entry_create(TFPHashObjectList& list, const std::string& name);

/// Lays out the VMT of one object type; the parser runs one per declared type.
class TVMTBuilder : public TObject {
  public:
    explicit TVMTBuilder(tobjectdef* def);

    /// Fills `vmt_entries` and the slot numbers (`extnumber`) of the type's virtual methods with
    /// the override checks and their messages; for a class with interfaces also each entry's
    /// `procdefs`, `vtbl_impl_intf` and `ioffset`, growing the instance by one pointer per
    /// method table. Run once per builder.
    void generate_vmt();

  private:
    /// Parents first: every routine of `def`'s member table that its symbol declares.
    void collect_vmt_methods(tobjectdef* def);
    /// Matches `pd` against the routines recorded under its name; true when it is a new entry
    /// (false when it overrode one and took its slot).
    bool match_inherited_methods(tvmtsymentry& entry, tprocdef* pd);
    /// `pd` overrides the visible record `rec`: checks and slot take-over.
    void override_method(tvmtsymentry::tvmtprocrecord& rec, tprocdef* pd, bool pd_visible);
    /// Records `pd` under its name and gives a virtual `pd` its slot.
    void add_vmt_entry(tvmtsymentry& entry, tprocdef* pd);
    /// Warning 3057 when `pd` hides an inherited method from a declaration of this class
    /// without `reintroduce`.
    void report_hidden_method(tprocdef* pd);

    /// The routines that implement each method of each implemented interface.
    void map_interface_methods();
    /// The implementation in the class of `intf_pd` under `name`; nil when none.
    tprocdef* find_implementing_method(const std::string& name, tprocdef* intf_pd);
    /// Each entry's `vtbl_impl_intf`: the table it shares.
    void share_interface_tables();
    /// One instance slot per distinct method table.
    void assign_interface_offsets();

    tobjectdef* _class;
    TFPHashObjectList method_names_{true};
    bool has_constructor_ = false;
    bool has_virtual_method_ = false;
};

} // namespace kqc
