// Type comparison: whether a value of one type may be used where another is expected, how well
// it fits and which conversion makes it fit; also the comparison of parameter lists and of a
// routine with a procedure-variable type. Overload ranking and assignment checks rest on it.
#pragma once

#include "infra/cclasses.h"
#include "nodes/nodetype.h"
#include "symbols/symconst.h"

namespace kqc {

class tdef;
class tprocdef;
class tabstractprocdef;
class tprocvardef;

/// How well `def_from` fits `def_to`, and in `doconv` the conversion that makes it fit
/// (`tc_not_possible` when incompatible). `fromtreetype` is the node kind of the expression of
/// type `def_from` (`nothingn` for bare types). `operatorpd` is set only for
/// `te_convert_operator` (nil otherwise). The result depends on the current mode and local
/// switches.
tequaltype types_compare(tdef* def_from, tdef* def_to, tnodetype fromtreetype, tconverttype& doconv,
                         tprocdef*& operatorpd, tcompare_defs_options cdoptions);
/// `te_equal` or better for bare types without options.
bool types_equal(tdef* def1, tdef* def2);
/// `types_compare` allowing user-defined assignment operators and Variant conversions; the
/// operator routine is dropped.
tequaltype types_compare_with_operators(tdef* def_from, tdef* def_to, tnodetype fromtreetype);
/// Both integer, both Boolean, both char or both widechar ordinals, or two enumerations with
/// the same root enumeration; false when either is nil.
bool types_same_ordinal_base(tdef* def1, tdef* def2);

/// Compares two lists of parameter symbols: the weakest level over the pairs compared, or
/// `te_incompatible`.
tequaltype parameter_lists_compare(const TFPObjectList* paras1, const TFPObjectList* paras2,
                                   tcompare_paras_type cpt, tcompare_paras_options cpoptions);
/// May routine `def1` be assigned to a variable of procedure type `def2`? `te_equal` at best.
tequaltype procedure_to_procvar_compare(tabstractprocdef* def1, tprocvardef* def2);

} // namespace kqc
