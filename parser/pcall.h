// Calls, procedure values, properties and access lists: the call of a routine or the load of
// it as a value, argument lists (reverse source order, colon formats, dispatch arguments with
// names), reads and writes of properties through getters, setters and field paths, and the
// conversion between designators and the access lists stored by property and absolute
// declarations.
#pragma once

#include <memory>

#include "nodes/ncal.h"
#include "parser/tokens.h"

namespace kqc {

class tnode;
class tprocsym;
class tpropertysym;
class tprocvardef;
class tobjectdef;
class TSymtable;
class tpropaccesslist;

/// A call of `sym` or its load as a value. `node` holds the method-pointer expression on entry
/// (or nil) and the result on exit; `again` is cleared for a value. With `classdef` the call
/// searches from that class's table.
void build_call_or_procvar_load(tprocsym* sym, TSymtable* symtable, tobjectdef* classdef,
                                bool address_of, bool& again, tnode*& node,
                                tcallnodeflags call_flags);
/// Supplies the method-pointer expression when `node` is nil: self for a member of an object
/// table (then true), a copy of the with reference for a member of a with table.
bool load_method_self(TSymtable* symtable, tnode*& node);
/// The arguments up to, not including, `end_token`: a `tcallparanode` chain whose head is the
/// last argument, or nil. `colon_formats` reads `:width:precision`; `dispatch_arguments`
/// allows empty and named arguments.
tnode* parse_call_arguments(bool colon_formats, bool dispatch_arguments, ttoken end_token);
/// In TP and MacPas procvar modes, a call without arguments assigned to a procedure variable
/// of type `def` becomes the load of the matching routine.
void convert_procvar_assignment(tprocvardef* def, tnode*& node);
/// A read or write of `sym` (with its bracket arguments and index) replacing `node`.
void parse_property_access(tpropertysym* sym, TSymtable* symtable, tnode*& node);
/// Builds the designator of `list` over `node` (nil: from the first symbol's table or self).
void access_list_to_node(tnode*& node, TSymtable* symtable, tpropaccesslist* list);
/// The access list of a designator of loads, fields, conversions and constant indexes.
std::unique_ptr<tpropaccesslist> node_to_access_list(tnode* node);

} // namespace kqc
