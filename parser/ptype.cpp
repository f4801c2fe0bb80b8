// The type parser: type identifiers, pointers, enumerations, subranges, arrays, sets, files,
// strings, records, object types and procedure types with their packed forms, specialisations
// of generic types replayed from their recorded tokens, and the VMTs, RTTI and initialisation
// tables of the types of a symbol table at the end of a module.
#include "parser/ptype.h"

#include <memory>

#include "codegen/rttiwrite.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nset.h"
#include "nodes/nvmtwriter.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecobj.h"
#include "parser/pdecsub.h"
#include "parser/pdecvar.h"
#include "parser/pdirect.h"
#include "parser/pexpr.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Turns the tokens of a type declaration into a definition object. A dispatcher picks one builder
// by the current token, and each builder consumes its own tokens and recurses for element and
// target types. Errors are reported and answered with error_def instead of nil, so callers can go
// on reading. Block type, record packing and visibility are shared parser state that a builder
// saves, changes and puts back around the part that needs them. A specialisation re-enters the
// dispatcher on recorded tokens. The two functions at the end walk finished symbol tables, one
// writing the type tables and one asking whether any are due.
uint8_t self_type_reference_level = 0;

namespace {

/// Inside the declaration of `current_parsed_objectdef`, its own name denotes it (for an
/// old-style object only in method parameter lists and results).
bool is_self_type_reference() {
    tobjectdef* objdef = current_parsed_objectdef;
    return objdef && token == _ID && objdef->objname == pattern &&
           (self_type_reference_level == 2 || is_class_or_interface_type(objdef));
}

// Declared ahead because the expression form of a type calls it, while it calls
// parse_type_definition in turn, which leads back to that form.
void generate_specialization(tnode* type_node, const std::string& name);

/// Frees a symbol that was never filed in a table, and its slot in the module's list.
void discard_unfiled_symbol(tsym* sym) {
    // A symbol with an owner belongs to its symbol table and must not be deleted here.
    if (sym->owner) return;
    // The slot is cleared only if it still holds this very symbol. It is set to nil and not
    // removed, so that the other symbols keep the positions their symid names.
    if (current_module && sym->symid < current_module->sym_list.count() &&
        current_module->sym_list.get(sym->symid) == sym)
        current_module->sym_list.put(sym->symid, nullptr);
    delete sym;
}

// enumeration = "(" name [ ( "=" | ":=" ) value ] { "," ... } ")"
tdef* parse_enumeration() {
    consume_token(_LKLAMMER);
    auto* def = new tenumdef();
    // Starting at -1 gives the first name the value 0, since each name without a value takes last
    // + 1: (a, b = 5, c) yields 0, 5 and 6.
    int64_t last = -1;
    bool noted = false;
    bool first = true;
    do {
        const std::string name = original_pattern;
        const tfileposinfo pos = token_filepos;
        consume_token(_ID);
        int64_t value = last + 1;
        // In m_tp7 no value is accepted at all. The `:=` form is tried only in m_zvk, the `=` form
        // in every other mode as well.
        if (!in_mode(m_tp7) &&
            ((in_mode(m_zvk) && try_consume_token(_ASSIGNMENT)) || try_consume_token(_EQUAL))) {
            // The switch is on just while the value expression is parsed. The old setting is
            // remembered, so that it is turned off afterwards only if it was off before.
            const bool calc = current_settings.local_switches.contains(cs_allow_enum_calc);
            current_settings.local_switches.include(cs_allow_enum_calc);
            std::unique_ptr<tnode> value_node(parse_value_expression(true));
            tnode* n = value_node.get();
            if (!calc) current_settings.local_switches.exclude(cs_allow_enum_calc);
            // After a value that is no constant or has a wrong type, the name keeps last + 1 and
            // parsing goes on. Besides integers and characters, a value of the enumeration itself
            // is accepted, so a later name can be defined by an earlier one.
            if (n->nodetype != ordconstn) {
                emit_message(msgid::parser_e_illegalexpression);
            } else if (is_integer_type(n->resultdef) || is_char_type(n->resultdef) ||
                       n->resultdef == def) {
                value = static_cast<tordconstnode*>(n)->value;
                // Values may repeat or go down, which draws one note per enumeration. In (a = 3, b
                // = a, c), b is 3 and causes the note, and c becomes 4.
                if (!first && value <= last && !noted) {
                    emit_message(msgid::parser_n_valuesinenumeration);
                    noted = true;
                }
            } else {
                report_incompatible_types(n->resultdef, predef_longint);
            }
        }
        last = value;
        first = false;
        // By now the current token lies behind the name and its value. The position is moved back
        // while the symbol is created, so that it gets the place of its name, and then put forward
        // again.
        const tfileposinfo saved = token_filepos;
        token_filepos = pos;
        auto* sym = new tenumsym(name, def, static_cast<int32_t>(value));
        token_filepos = saved;
        def->owner->insert(sym);
    } while (try_consume_token(_COMMA));
    consume_token(_RKLAMMER);
    return def;
}

/// The subrange `low .. high` of two constant bounds; nil after an error.
tdef* make_subrange(tnode* low, tnode* high) {
    // Both nodes must already be ordinal constants, because the casts are unchecked; the caller
    // tests this after the conversion. Equal bounds are valid and give a range of one value, as in
    // 5..5.
    const int64_t lo = static_cast<tordconstnode*>(low)->value;
    const int64_t hi = static_cast<tordconstnode*>(high)->value;
    if (hi < lo) {
        emit_message(msgid::parser_e_highrangelimitlowrange);
        return nullptr;
    }
    tdef* base = low->resultdef;
    if (base->typ == orddef) {
        // Characters and booleans keep a fixed ordinal kind whatever their bounds. For other
        // ordinals the kind is chosen from the two bounds, so the type of the low constant does
        // not decide the storage.
        if (is_char_type(base)) return new torddef(uchar, lo, hi);
        if (is_boolean_type(base)) return new torddef(bool8bit, lo, hi);
        return new torddef(range_to_ordtype(lo, hi), lo, hi);
    }
    if (base->typ == enumdef)
        return tenumdef::create_subrange(static_cast<tenumdef*>(base), static_cast<int32_t>(lo),
                                         static_cast<int32_t>(hi));
    return nullptr;
}

/// Converts the first bound to the second's type unless both are integers.
void unify_bounds(tnode*& low, tnode* high) {
    // Two integers may stay of different types, as the range type is worked out from the values
    // later. The low node is passed by reference because the conversion can put a new root above
    // it; the high node is left as it is.
    if (is_integer_type(low->resultdef) && is_integer_type(high->resultdef)) return;
    insert_type_conversion(low, high->resultdef);
}

/// `specialize`? expression [ ".." expression ]: a subrange, a type name or a specialisation.
tdef* parse_range_or_type_expression(const std::string& name) {
    // Restored before the normal return, since `specialize` switches block_type for the expression
    // that follows. The early return for a self reference comes before any change to it.
    const tblock_type saved_block = block_type;
    if (is_self_type_reference()) {
        consume_token(_ID);
        return current_parsed_objectdef;
    }
    if (id_token == _SPECIALIZE) {
        consume_token(token);
        block_type = bt_specialize;
    }
    tdef* def = nullptr;
    // Owned here, so that a fatal message on the way frees them.
    std::unique_ptr<tnode> low(parse_value_expression(!in_variable_type));
    // After `specialize` the name is followed by an argument list, so no range is looked for
    // there.
    if (block_type != bt_specialize && try_consume_token(_POINTPOINT)) {
        std::unique_ptr<tnode> high(parse_value_expression(!in_variable_type));
        // Ownership is given up during the conversion because it may replace the root; the pointer
        // that comes back is then owned again.
        tnode* first = low.release();
        unify_bounds(first, high.get());
        low.reset(first);
        // Tested only after the conversion, which may leave a node that is not a constant. When
        // make_subrange returns nil for reversed bounds it has already reported them, so error_def
        // is set without a second message.
        if (low->nodetype == ordconstn && high->nodetype == ordconstn)
            def = make_subrange(low.get(), high.get());
        else
            emit_message(msgid::sym_e_errorintypedefinition);
        if (!def) def = error_def;
    } else if (low->nodetype == typen) {
        // This must come before resultdef is read, because it replaces the generic type in the
        // node with the specialised one.
        if (block_type == bt_specialize) generate_specialization(low.get(), name);
        def = low->resultdef;
    } else {
        emit_message(msgid::sym_e_errorintypedefinition);
    }
    block_type = saved_block;
    return def;
}

/// The index range of one array dimension taken from an ordinal or enumeration type; false
/// when the type cannot index an array.
bool set_array_index_range(tdef* index, int64_t& low, int64_t& high, tdef*& rangedef) {
    if (index->typ == enumdef) {
        auto* e = static_cast<tenumdef*>(index);
        // The message does not stop the array: the range from the smallest to the largest value is
        // still used, gaps included.
        if (in_mode(m_zvk) && e->non_contiguous) emit_message(msgid::type_e_enumswithassignments);
        low = e->min_value();
        high = e->max_value();
    } else if (index->typ == orddef) {
        auto* o = static_cast<torddef*>(index);
        switch (o->ordtype) {
        case u8bit:
        case u16bit:
        case s8bit:
        case s16bit:
        case s32bit:
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit:
        case uchar:
        case uwidechar:
            // The accepted kinds have ranges that can serve as array bounds, which tarraydef takes
            // as int32_t. The unsigned 32-bit and the 64-bit integers can exceed that and are
            // refused below, as is uvoid, which has no values.
            low = o->low;
            high = o->high;
            break;
        case uvoid:
        case u32bit:
        case u64bit:
        case s64bit:
        case scurrency:
            emit_message1(msgid::parser_e_typecantbeusedasarray, index->type_description());
            return false;
        }
    } else {
        emit_message(msgid::sym_e_errorintypedefinition);
        return false;
    }
    rangedef = index;
    return true;
}

/// The constant bounds of an index range; false when the low end is no constant, also after
/// a conversion to the high end's type that could not be folded.
bool range_bounds(trangenode* range, int64_t& low, int64_t& high, tdef*& rangedef) {
    // The high end must be a constant on entry, which parse_array_index checks. Only the low end
    // can be changed by the conversion, so only it is tested again.
    unify_bounds(range->left, range->right);
    if (range->left->nodetype != ordconstn) {
        emit_message(msgid::type_e_cantevaluateconstant);
        return false;
    }
    int64_t lo = static_cast<tordconstnode*>(range->left)->value;
    int64_t hi = static_cast<tordconstnode*>(range->right)->value;
    // Bad bounds are reported and repaired, and the result is still true, so the array stays
    // usable: 10..5 becomes 10..10, and 0..4294967296 becomes 0..0.
    if (hi < lo) {
        emit_message(msgid::parser_e_upperboundofrangeis);
        hi = lo;
    } else if (lo < INT32_MIN || hi > INT32_MAX) {
        emit_message(msgid::parser_e_therangeofthearray);
        lo = hi = 0;
    }
    tdef* low_def = range->left->resultdef;
    // Integer bounds get a predefined type that fits the range, while characters, booleans and
    // enumerations keep their own type as the index type.
    if (is_integer_type(low_def))
        range_to_predef_type(rangedef, lo, hi);
    else
        rangedef = low_def;
    low = lo;
    high = hi;
    return true;
}

/// One index of an array declaration: its bounds and range type, or false after an error.
bool parse_array_index(int64_t& low, int64_t& high, tdef*& rangedef) {
    // An opening parenthesis starts an enumeration declared in place, so array[(a, b, c)] gets the
    // bounds 0 and 2.
    if (token == _LKLAMMER) {
        tdef* index = nullptr;
        parse_type(index, true);
        return set_array_index_range(index, low, high, rangedef);
    }
    // Owned here, so that a fatal message on the way frees it.
    std::unique_ptr<tnode> index_node(parse_full_expression());
    tnode* n = index_node.get();
    // A type name alone stands for its whole range, as in array[Byte]; otherwise the expression
    // must be a range node.
    if (n->nodetype == typen) return set_array_index_range(n->resultdef, low, high, rangedef);
    if (n->nodetype != rangen) {
        emit_message(msgid::sym_e_errorintypedefinition);
        return false;
    }
    auto* range = static_cast<trangenode*>(n);
    if (range->left->nodetype != ordconstn || range->right->nodetype != ordconstn) {
        emit_message(msgid::type_e_cantevaluateconstant);
        return false;
    }
    return range_bounds(range, low, high, rangedef);
}

// array = "array" [ "[" index { "," index } "]" ] "of" type
tdef* parse_array_type(bool packed) {
    consume_token(_ARRAY);
    tarraydef* result = nullptr;
    tarraydef* last = nullptr;
    bool failed_index = false;
    if (try_consume_token(_LECKKLAMMER)) {
        // A first index in error falls back to one element, not to the whole 32-bit range.
        int64_t low = 0;
        int64_t high = 0;
        tdef* rangedef = error_def;
        do {
            // Working on copies keeps the last good bounds when an index fails. In array[1..3, x]
            // with a faulty x, the second dimension is built with 1..3 again and reading
            // continues.
            int64_t lo = low;
            int64_t hi = high;
            tdef* range = rangedef;
            if (parse_array_index(lo, hi, range)) {
                low = lo;
                high = hi;
                rangedef = range;
            } else {
                failed_index = true;
            }
            // Each further index makes a new array that becomes the element of the one before:
            // array[1..2, 1..3] of T is an array 1..2 whose elements are arrays 1..3 of T. The
            // outermost is kept in result and the innermost in last.
            auto* dim = new tarraydef(static_cast<int32_t>(low), static_cast<int32_t>(high), rangedef);
            if (packed) dim->arrayoptions.include(ado_IsBitPacked);
            if (last)
                last->set_element_def(dim);
            else
                result = dim;
            last = dim;
        } while (try_consume_token(_COMMA));
        consume_token(_RECKKLAMMER);
    } else {
        if (packed) emit_message(msgid::parser_e_dynamicarrayscannot);
        // Without brackets the array is dynamic, and the bounds 0 and -1 describe no elements.
        // `packed` is reported, but the declaration is still read.
        result = last = new tarraydef(0, -1, predef_longint);
        result->arrayoptions.include(ado_IsDynamicArray);
    }
    consume_token(_OF);
    tdef* element = nullptr;
    parse_type(element, true);
    // The element type is known only after `of` and belongs to the innermost dimension, not to
    // result.
    last->set_element_def(element);
    if (packed && element->needs_init_table()) emit_message(msgid::type_e_elementsofpackedarrays);
    // The declaration is read to its end; its uses are not checked against a guessed index.
    return failed_index ? error_def : result;
}

// set = "set" "of" ordinal-type
tdef* parse_set_type() {
    consume_token(_SET);
    consume_token(_OF);
    tdef* element = nullptr;
    parse_type(element, true);
    if (element->typ == enumdef) {
        auto* e = static_cast<tenumdef*>(element);
        // A set needs a lowest value of at least 0, so an enumeration starting at -1 falls through
        // to the error. The set is sized by the highest value alone.
        if (e->min_value() >= 0) return new tsetdef(element, e->max_value());
    } else if (element->typ == orddef) {
        auto* o = static_cast<torddef*>(element);
        // Signed integer types fail here because of their negative low bound. A high bound beyond
        // 32 bits signed is cut to INT32_MAX before the narrowing cast.
        if (o->ordtype != uvoid && o->low >= 0)
            return new tsetdef(element, static_cast<int32_t>(std::min<int64_t>(o->high, INT32_MAX)));
    }
    emit_message(msgid::sym_e_illegaltypedeclaration);
    return error_def;
}

// record = "record" fields "end"
tdef* parse_record_type() {
    // The table takes the packing in force at this moment, so parse_packed_type has to set it
    // before calling. The table must be on the stack while the fields are read and is popped once
    // they are done.
    auto* table = new trecordsymtable(current_settings.record_packing);
    auto* def = new trecorddef(table);
    symtable_stack->push(table);
    consume_token(_RECORD);
    // Record fields are public even when the record is declared inside a private section of a
    // class; the outer visibility returns after `end`.
    const tsymoptions saved_visibility = current_symbol_visibility;
    current_symbol_visibility = tsymoptions{sp_public};
    const bool saved_forward = type_can_be_forward;
    // In m_tp7 a pointer field cannot name a type that is declared later. The flag is what the
    // pointer case of parse_type_definition passes on.
    if (in_mode(m_tp7)) type_can_be_forward = false;
    parse_record_fields(tvar_dec_options{vd_record});
    consume_token(_END);
    current_symbol_visibility = saved_visibility;
    type_can_be_forward = saved_forward;
    table->pad_to_alignment();
    symtable_stack->pop(table);
    // Whether any field needs initialisation is known only after all fields have been read, so
    // this check stands at the end.
    if (table->is_bitpacked() && def->needs_init_table())
        emit_message(msgid::type_e_elementsofpackedarrays);
    return def;
}

// procedure-type = ( "procedure" [ params ] | "function" [ params ] ":" type ) [ "of" "object" ]
tdef* parse_procedure_type(bool read_procvar_directives) {
    // Noted before the token is consumed, because the heading parser must know whether to expect a
    // result type.
    const bool is_function = token == _FUNCTION;
    consume_token(token);
    tprocvardef* pv = parse_procvar_heading(is_function);
    if (try_consume_token(_OF)) {
        consume_token(_OBJECT);
        pv->procoptions.include(po_methodpointer);
    }
    // With the flag off, the directives stay unread and the calling convention is not completed
    // here.
    if (read_procvar_directives) {
        if (is_routine_directive(true)) parse_procvar_type_directives(pv);
        complete_calling_convention(pv);
    }
    return pv;
}

/// `packed` or `bitpacked` before an array, set, record or object type.
tdef* parse_packed_type(const std::string& name, tdef* generic_type,
                        tgeneric_parameter_list* generic_parameters) {
    // Plain `packed` counts as bit packing too when the cs_bitpacking switch is on. Arrays take
    // this as an argument, and sets ignore it.
    const bool bitpacking =
        token == _BITPACKED || current_settings.local_switches.contains(cs_bitpacking);
    consume_token(token);
    if (token == _ARRAY) return parse_array_type(bitpacking);
    if (token == _SET) return parse_set_type();
    const int8_t saved_packing = current_settings.record_packing;
    const bool object_kind = token == _CLASS || token == _OBJECT;
    // Records and object types read their packing from the settings, so it is set before the body
    // and restored after it; otherwise later types would inherit it. Classes and objects get 1
    // even after `bitpacked`. Any other token goes to the record parser, which expects `record`.
    current_settings.record_packing = bitpacking && !object_kind ? -2 : 1;
    tdef* def = object_kind ? parse_object_body(name, generic_type, generic_parameters, nullptr)
                            : parse_record_type();
    current_settings.record_packing = saved_packing;
    return def;
}

// specialization = type-name "<" type { "," type } ">": the generic's recorded declaration
// replayed with its parameters bound to the arguments.
void generate_specialization(tnode* type_node, const std::string& name) {
    tdef* generic = type_node->resultdef;
    // The node carries the result back: it is emptied here and filled with the specialised type,
    // or with error_def.
    type_node->resultdef = nullptr;
    if (!generic || !generic->defoptions.contains(df_generic)) {
        emit_comment(level_error, "Specialization is only supported for generic types");
        type_node->resultdef = error_def;
        // The argument list is still read and thrown away, so that parsing resumes behind the
        // closing bracket.
        consume_token(_LSHARPBRACKET);
        do
            delete parse_factor(false);
        while (try_consume_token(_COMMA));
        consume_token(_RSHARPBRACKET);
        return;
    }
    consume_token(_LSHARPBRACKET);
    block_type = bt_specialize;
    tgeneric_parameter_list arguments;
    TSymtable* parameters = nullptr;
    if (generic->typ == recorddef || generic->typ == objectdef)
        parameters = generic->get_symtable(gs_record);
    else if (generic->typ == procdef)
        parameters = generic->get_symtable(gs_para);
    if (!parameters) raise_internal_error(200511182);
    // Whatever the object-declaration parser did not file goes, also when a fatal message passes.
    struct discard_arguments {
        tgeneric_parameter_list& list;
        ~discard_arguments() {
            for (ttypesym* sym : list)
                discard_unfiled_symbol(sym);
        }
    } guard{arguments};
    bool failed = false;
    bool first = true;
    // The parameters are the type symbols of the generic that are bound to an undefineddef, and
    // their order in the list decides which argument each one gets. For T and U, <Integer, Char>
    // binds T to Integer and U to Char. Commas are demanded between parameters, so the count of
    // arguments follows from the generic.
    TFPHashObjectList* syms = parameters->sym_list.get();
    for (int32_t i = 0; i < syms->count(); ++i) {
        auto* sym = static_cast<tsym*>(syms->get(i));
        if (sym->typ != typesym) continue;
        tdef* bound = static_cast<ttypesym*>(sym)->typedef_;
        if (!bound || bound->typ != undefineddef) continue;
        if (!first) consume_token(_COMMA);
        first = false;
        std::unique_ptr<tnode> argument(parse_factor(false));
        if (argument->nodetype == typen) {
            // The new symbol has the parameter's name but the argument's type, so that the
            // parameter name in the replayed declaration can stand for the argument.
            arguments.push_back(new ttypesym(sym->real_name(), argument->resultdef));
        } else {
            emit_message(msgid::type_e_typeidentifierexpected);
            failed = true;
        }
    }
    if (!failed) {
        auto* stored = static_cast<tstoreddef*>(generic);
        if (!stored->generic_token_buf) raise_internal_error(200511171);
        // From here the scanner delivers the recorded declaration, which is parsed like a written
        // one. The closing bracket is consumed only after the replay, when it has become the
        // current token again.
        current_scanner->start_replay(stored->generic_token_buf.get());
        parse_type_definition(type_node->resultdef, name, generic, &arguments, true);
        try_consume_token(_SEMICOLON);
    } else {
        type_node->resultdef = error_def;
    }
    consume_token(_RSHARPBRACKET);
}

} // namespace

void parse_type(tdef*& def, bool read_procvar_directives) {
    parse_type_definition(def, "", nullptr, nullptr, read_procvar_directives);
}

tdef* parse_type_definition(tdef*& def, const std::string& name, tdef* generic_type,
                            tgeneric_parameter_list* generic_parameters,
                            bool read_procvar_directives) {
    const tparse_nesting nesting;
    // The caller's variable is nil while the type is being read. On return it equals the function
    // result and is never nil, which lets callers such as parse_set_type look at the type without
    // a test.
    def = nullptr;
    switch (token) {
    case _CARET: {
        consume_token(_CARET);
        tdef* target = nullptr;
        // The target may be a name that is not declared yet, which is how ^TNode can come before
        // TNode. It then points to a tforwarddef.
        parse_simple_type(target, type_can_be_forward);
        def = new tpointerdef(target);
        break;
    }
    case _LKLAMMER:
        def = parse_enumeration();
        break;
    case _FILE:
    case _STRING:
        parse_simple_type(def, false);
        break;
    case _ARRAY:
        def = parse_array_type(false);
        break;
    case _CLASS:
    case _OBJECT:
    case _CPPCLASS:
    case _INTERFACE:
    case _DISPINTERFACE:
        def = parse_object_body(name, generic_type, generic_parameters, nullptr);
        break;
    case _PACKED:
    case _BITPACKED:
        def = parse_packed_type(name, generic_type, generic_parameters);
        break;
    case _SET:
        def = parse_set_type();
        break;
    case _RECORD:
        def = parse_record_type();
        break;
    case _PROCEDURE:
    case _FUNCTION:
        def = parse_procedure_type(read_procvar_directives);
        break;
    default:
        // Whatever starts with no type keyword ends here: names, subranges such as 1..10 and
        // `specialize`.
        def = parse_range_or_type_expression(name);
        break;
    }
    if (!def) def = error_def;
    return def;
}

void parse_simple_type(tdef*& def, bool may_be_forward) {
    bool specialize_read = false;
    for (;;) {
        if (token == _ID) {
            // Accepted once; the loop then runs again on the name behind it. A second `specialize`
            // is taken as an ordinary identifier.
            if (id_token == _SPECIALIZE && !specialize_read) {
                consume_token(token);
                block_type = bt_specialize;
                specialize_read = true;
                continue;
            }
            parse_type_identifier(def, may_be_forward);
        } else if (token == _FILE) {
            consume_token(_FILE);
            if (try_consume_token(_OF)) {
                tdef* element = nullptr;
                const tfileposinfo element_pos = token_filepos;
                parse_simple_type(element, false);
                // Records go to disk as raw bytes: a file or managed value read back would
                // hold another run's handles and pointers.
                if (element->typ == filedef || element->needs_init_table())
                    emit_message_at(element_pos, msgid::type_e_cantreadorwritevariables);
                def = tfiledef::create_typed(element);
            } else {
                def = predef_file;
            }
        } else if (token == _STRING) {
            parse_string_length(def);
        } else {
            // The offending token is not consumed, so the caller decides how to go on from it.
            emit_message(msgid::type_e_typeidentifierexpected);
            def = error_def;
        }
        return;
    }
}

void parse_type_identifier(tdef*& def, bool may_be_forward) {
    // Name and position are copied now, because consuming the identifier replaces them with those
    // of the next token.
    const std::string upper = pattern;
    const std::string written = original_pattern;
    const tfileposinfo pos = token_filepos;
    if (is_self_type_reference()) {
        consume_token(_ID);
        def = current_parsed_objectdef;
        return;
    }
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    lookup_type_symbol(upper, sym, table);
    const bool qualified = try_unit_qualified_symbol(sym, table);
    consume_token(_ID);
    // A type symbol that still points to error_def has no usable definition. This is tested before
    // the forward case, so a pointer to such a type is an error as well.
    if (sym && sym->typ == typesym && static_cast<ttypesym*>(sym)->typedef_ == error_def) {
        emit_message1(msgid::type_e_typeisnotcompletely, sym->real_name());
        def = error_def;
        return;
    }
    // A forward reference is made even if the lookup found a type, since a nearer one of the same
    // name may still be declared in this block. A name qualified by its unit is already settled
    // and is used directly.
    if (may_be_forward && !qualified) {
        def = new tforwarddef(upper, pos);
        return;
    }
    if (!sym) {
        emit_message1(msgid::sym_e_identifiernotfound, written);
        def = error_def;
    } else if (sym->typ != typesym) {
        emit_message(msgid::type_e_typeidentifierexpected);
        def = error_def;
    } else {
        def = static_cast<ttypesym*>(sym)->typedef_;
    }
}

namespace {

/// Does `def` need an initialisation table? A C++ class never does; the type's own query does
/// not answer for that kind.
bool needs_init_table_here(tdef* def) {
    if (def->typ == objectdef && static_cast<tobjectdef*>(def)->objecttype == odt_cppclass)
        return false;
    return def->needs_init_table();
}

} // namespace

void write_type_tables(TSymtable* symtable) {
    TFPObjectList* defs = symtable->def_list.get();
    // The count is read again on each pass, so definitions added to the list while tables are
    // written are visited too.
    for (int32_t i = 0; i < defs->count(); ++i) {
        auto* def = static_cast<tdef*>(defs->get(i));
        if (def->defoptions.contains(df_deleted)) continue;
        if (def->typ == recorddef) {
            // Nested tables come first: the types inside a record, a routine or an object are
            // handled before the tables of the definition itself.
            write_type_tables(static_cast<trecorddef*>(def)->member_table);
        } else if (def->typ == procdef) {
            auto* pd = static_cast<tprocdef*>(def);
            if (pd->localst && pd->localst->table_type == localsymtable)
                write_type_tables(pd->localst);
            write_type_tables(pd->parast);
        } else if (def->typ == objectdef) {
            auto* objdef = static_cast<tobjectdef*>(def);
            write_type_tables(objdef->member_table);
            // The state flag keeps a second run over the same table from writing the VMT twice. An
            // object that is only declared forward is passed over and stays unmarked, so a later
            // run can still write it.
            if (!def->defstates.contains(ds_vmt_written) &&
                !objdef->objectoptions.contains(oo_is_forward)) {
                TVMTWriter writer(objdef);
                if (is_interface_type(objdef)) writer.write_interface_ids();
                if (objdef->objectoptions.contains(oo_has_vmt)) writer.write_vmt();
                def->defstates.include(ds_vmt_written);
            }
        }
        // Every type named in a unit's interface gets both tables, used or not; other types
        // only those that something needs or asked for.
        const bool named_in_interface = def->typesym && symtable->table_type == globalsymtable;
        if (named_in_interface || needs_init_table_here(def) ||
            def->defstates.contains(ds_init_table_used))
            rtti_writer.write_rtti(def, initrtti);
        if (named_in_interface || def->defstates.contains(ds_rtti_table_used))
            rtti_writer.write_rtti(def, fullrtti);
    }
}

bool type_tables_pending(TSymtable* symtable) {
    TFPObjectList* defs = symtable->def_list.get();
    for (int32_t i = 0; i < defs->count(); ++i) {
        auto* def = static_cast<tdef*>(defs->get(i));
        if (def->defoptions.contains(df_deleted)) continue;
        // A live object type answers yes at once, even if its VMT has been written. The function
        // ignores what is already done, so it tells whether a table has anything to write, not
        // whether something is left.
        if (def->typ == objectdef) return true;
        // A record without pending members is not finished yet: its own tables are still checked
        // below.
        if (def->typ == recorddef &&
            type_tables_pending(static_cast<trecorddef*>(def)->member_table))
            return true;
        if (def->typ == procdef) {
            auto* pd = static_cast<tprocdef*>(def);
            if (pd->localst && pd->localst->table_type == localsymtable &&
                type_tables_pending(pd->localst))
                return true;
            if (type_tables_pending(pd->parast)) return true;
        }
        // These conditions combine the two RTTI tests of write_type_tables. A new reason to write
        // a table there has to be added here too, or this answer would miss it.
        if ((def->typesym && symtable->table_type == globalsymtable) ||
            needs_init_table_here(def) || def->defstates.contains(ds_init_table_used) ||
            def->defstates.contains(ds_rtti_table_used))
            return true;
    }
    return false;
}

} // namespace kqc
