// The RTTI writer: the full type-information records and the initialisation tables that the
// run-time library reads byte by byte (type names, ranges, enumeration names, fields, published
// properties, interface identifiers), written as read-only data into the module's `al_rtti`.
#pragma once

#include <cstdint>

#include "infra/cclasses.h"
#include "symbols/symconst.h"

namespace kqc {

class TAsmList;
class TAsmSymbol;
class TSymtable;
class tdef;
class torddef;
class tfloatdef;
class tstringdef;
class tenumdef;
class tsetdef;
class tarraydef;
class trecorddef;
class tobjectdef;
class tprocvardef;
class tparavarsym;
class tpropertysym;

/// The first byte of every record.
enum trttikind : uint8_t {
#define RTTI_KIND(name, code) name = code,
#include "codegen/data/rttikinds.def"
#undef RTTI_KIND
};
constexpr unsigned trttikind_count = 24;
static_assert(rk_procvar + 1 == trttikind_count);

/// An entry of the property name list of one class or interface record: the position of the
/// name in the list (from 0) and the table of the property that first brought the name in.
class TPropNameListItem : public TFPHashObject {
  public:
    TPropNameListItem(TFPHashObjectList* owner, std::string_view name, int32_t index,
                      TSymtable* propowner)
        : TFPHashObject(owner, name), index(index), propowner(propowner) {}

    int32_t index;
    TSymtable* propowner;
};

class TRTTIWriter {
  public:
    /// Writes `def`'s record of kind `rt` into `al_rtti`, preceded by the records of the types it
    /// refers to. Only the module that declares a type writes its records, and each at most once:
    /// a second request, or one for a type of another module, writes nothing.
    void write_rtti(tdef* def, trttitype rt);
    /// The symbol of `def`'s full RTTI (`fullrtti`) or its initialisation RTTI (`initrtti`) in
    /// `current_asmdata`, referred to (created external when not defined yet); writes nothing
    /// but marks the type's record as used.
    TAsmSymbol* rtti_label(tdef* def, trttitype rt);

  private:
    TAsmList& list();
    /// A 32-bit address of `def`'s record of kind `rt`; 0 for no type.
    void write_rtti_reference(tdef* def, trttitype rt);
    /// The kind byte and the body of `def`'s record.
    void write_rtti_data(tdef* def, trttitype rt);
    /// The records of the types `def`'s record refers to.
    void write_referenced_rtti(tdef* def, trttitype rt);
    /// The type name as a short string; a type without a type symbol gives the single byte 0.
    void write_rtti_name(tdef* def);

    void write_ord_rtti(torddef* def);
    void write_float_rtti(tfloatdef* def);
    void write_string_rtti(tstringdef* def);
    void write_variant_rtti();
    void write_unknown_rtti(tdef* def);
    void write_enum_rtti(tenumdef* def, trttitype rt);
    void write_set_rtti(tsetdef* def, trttitype rt);
    void write_array_rtti(tarraydef* def, trttitype rt);
    void write_record_rtti(trecorddef* def, trttitype rt);
    /// Internal error 200611034 for an object type without a record layout.
    void write_objectdef_rtti(tobjectdef* def, trttitype rt);
    void write_class_rtti(tobjectdef* def);
    void write_interface_rtti(tobjectdef* def);
    void write_object_inittable(tobjectdef* def);
    void write_interface_inittable(tobjectdef* def);
    void write_procvar_rtti(tprocvardef* def);
    void write_procvar_param(tparavarsym* para);

    /// The entries of a field table: every field for `fullrtti`, the managed ones for
    /// `initrtti`.
    int32_t managed_field_count(TSymtable* fields, trttitype rt);
    void write_field_table(TSymtable* fields, trttitype rt);
    /// The records of the types of the field-table entries.
    void write_field_types_rtti(TSymtable* fields, trttitype rt);

    /// The published property names of `def` and its ancestors, the root ancestor's first.
    void collect_property_names(tobjectdef* def, TFPHashObjectList& names);
    int32_t count_published_properties(tobjectdef* def);
    void write_property_entries(tobjectdef* def, TFPHashObjectList& names);
    /// The 32-bit access value of `prop`'s `which` specifier; its access kind goes into `flags`
    /// at `shift`.
    void write_property_access(tpropertysym* prop, tpropaccesslisttypes which, int32_t shift,
                               int32_t default_value, uint8_t& flags);
};

/// The writer of the run.
extern TRTTIWriter rtti_writer;

} // namespace kqc
