// The class meta-data the run-time library reads: virtual method tables, class names, message
// dispatch tables, published-method and published-field tables, interface tables with their
// method tables, and the identifiers of interfaces, as assembler data of the current module.
#pragma once

#include "infra/cclasses.h"

namespace kqc {

class TAsmList;
class TAsmSymbol;
class TImplementedInterface;
class tobjectdef;

/// Writes the tables of one object, class or interface type.
class TVMTWriter : public TObject {
  public:
    explicit TVMTWriter(tobjectdef* def);

    /// For a class or object with a VMT: the VMT, and for a class first its name, interface
    /// table, published tables and message tables. Frees and clears the type's `vmt_entries`.
    /// Duplicate message labels are error 3145 (the later method is left out).
    void write_vmt();
    /// For an interface: its IID (when it has a GUID) and IIDSTR symbols.
    void write_interface_ids();

  private:
    /// The interface table with the GUIDs, identifier strings and method tables after it.
    TAsmSymbol* write_interface_table();
    /// The method table of `entry` (one pointer to a wrapper per implementing routine).
    void write_interface_method_table(TAsmList& list, TImplementedInterface& entry);
    /// nil when the class has no published method.
    TAsmSymbol* write_published_methods();
    TAsmSymbol* write_published_fields();
    TAsmSymbol* write_int_message_table();
    TAsmSymbol* write_string_message_table();
    /// The virtual method pointers of `vmt_entries`, slot 0 first; then the list is freed.
    void write_virtual_methods(TAsmList& list);

    tobjectdef* _class;
};

} // namespace kqc
