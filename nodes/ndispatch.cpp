// Method calls on variants: the call descriptor and the argument block are built here, the
// binding happens in the run-time library.
#include "nodes/ndispatch.h"

#include <memory>
#include <string>

#include "infra/verbose.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The kind byte of a method call descriptor.
constexpr uint8_t dispatch_call_kind = 1;
/// The type code the run-time library reads for an ansistring argument ('H').
constexpr uint8_t ansistring_type_code = 72;
/// Bytes of one slot of the argument block.
constexpr int32_t argument_slot_size = 4;

// An argument left out of the call arrives as a nothing node. It escapes the type check and stores
// nothing, yet still gets a type code and a slot.
bool is_empty_statement(const tnode* n) {
    return n->nodetype == nothingn;
}

/// Integer constants are passed as LongInt (unless 64-bit) and string constants as widestrings.
void convert_constant_argument(tnode*& value) {
    // Stays null for whatever needs no conversion, such as 64-bit integer constants or values that
    // are not constants; these keep the type they were checked with.
    tdef* target = nullptr;
    if (value->nodetype == ordconstn && is_integer_type(value->resultdef) &&
        !is_64bit_integer_type(value->resultdef))
        target = predef_longint;
    else if (value->nodetype == stringconstn)
        target = predef_widestring;
    if (!target) return;
    // The conversion node takes the constant's place in the parameter, and the new check gives it
    // the result type from which the type code is later read.
    value = ttypeconvnode::create_internal(value, target);
    run_type_check(value);
}

// The ansistring test comes first because that type has its own code here; other types use their
// variant type code, cut to one byte.
uint8_t argument_type_code(tdef* def) {
    if (is_ansistring_type(def)) return ansistring_type_code;
    return static_cast<uint8_t>(def->variant_type_code());
}

/// The slot at `offset` of the argument block, as an untyped pointer to assign to.
tnode* argument_slot(ttempcreatenode* block, int32_t offset) {
    // Computes block address plus offset and dereferences it. Offset 8, for example, addresses the
    // third slot. The outer cast lets an untyped pointer be assigned there whatever the argument's
    // type.
    tnode* address = taddnode::create(addn, taddrnode::create_internal(ttemprefnode::create(block)),
                                      tordconstnode::create(offset, predef_ptr_uint, false));
    return ttypeconvnode::create_internal(tderefnode::create(address), predef_void_pointer);
}

} // namespace

// Walks the parameters twice. The first walk checks and converts the values and adds up the block
// size, which must be known before the block's temporary can be created; the second fills the
// descriptor and emits one store per argument.
tblocknode* translate_dispatch_call(tnode* object, tnode* args, const std::string& method_name) {
    // Freed at the end whatever happens in between; the values are detached on the way.
    std::unique_ptr<tnode> arg_list(args);
    tstatementnode* cursor = nullptr;
    tblocknode* result = new_statement_block(cursor);
    ttempcreatenode* result_temp =
        ttempcreatenode::create(predef_olevariant, predef_olevariant->size(), tt_persistent, true);
    append_statement(cursor, result_temp);

    int32_t count = 0;
    int32_t block_size = 0;
    for (auto* para = static_cast<tcallparanode*>(args); para; para = para->next()) {
        ++count;
        // Must come before the conversion and the automatable test, since both look at the result
        // type.
        run_type_check(para->left);
        convert_constant_argument(para->left);
        if (!is_empty_statement(para->left) && !is_automatable_type(para->left->resultdef))
            emit_message_at1(para->left->fileinfo, msgid::type_e_typeisnotautomatable,
                             para->left->resultdef->type_name());
        block_size += argument_slot_size;
    }

    tdataconstnode* descriptor = tdataconstnode::create();
    // Descriptor bytes in order: kind, count, a zero, one type code per argument, the method name,
    // then the argument names, each name ended by a zero byte. Two arguments to Foo, one of them
    // named Bar, give 1, 2, 0, two codes, Foo, 0, Bar, 0.
    std::string codes;
    codes += static_cast<char>(dispatch_call_kind);
    codes += static_cast<char>(count);
    codes += '\0';
    ttempcreatenode* block = ttempcreatenode::create(predef_void, block_size, tt_persistent, false);
    append_statement(cursor, block);

    std::string names;
    int32_t offset = 0;
    for (auto* para = static_cast<tcallparanode*>(args); para; para = para->next()) {
        if (para->third) {
            if (para->third->nodetype != stringconstn) raise_internal_error(200611041);
            names += static_cast<tstringconstnode*>(para->third)->value_str;
            names += '\0';
        }
        tnode* value = para->left;
        // Detaches the value so that freeing the parameter list below does not free a node that
        // now belongs to the new block.
        para->left = nullptr;
        codes += static_cast<char>(argument_type_code(value->resultdef));
        if (is_empty_statement(value)) {
            delete value;
        } else {
            append_statement(cursor,
                             tassignmentnode::create(argument_slot(block, offset),
                                                     ttypeconvnode::create_internal(
                                                         value, predef_void_pointer)));
        }
        // Advances for a left-out argument too, so slot n keeps matching type code n.
        offset += argument_slot_size;
    }
    // The names were copied out of the third children in the loop, so nothing from the list is
    // needed any more.
    arg_list.reset();

    codes += method_name;
    codes += '\0';
    codes += names;
    descriptor->append(codes.data(), static_cast<int32_t>(codes.size()));

    // Each create puts its parameter in front of the chain built so far, so the argument block,
    // added last, ends up at the head and the result pointer at the tail.
    tnode* params = tcallparanode::create(
        ttypeconvnode::create_internal(taddrnode::create_internal(ttemprefnode::create(result_temp)),
                                       lookup_system_type("PVARDATA")->typedef_),
        nullptr);
    params = tcallparanode::create(
        ttypeconvnode::create_internal(object, lookup_system_type("TVARDATA")->typedef_), params);
    params = tcallparanode::create(taddrnode::create_internal(descriptor), params);
    params = tcallparanode::create(taddrnode::create_internal(ttemprefnode::create(block)), params);
    append_statement(cursor, tcallnode::create_compilerproc("zvk_dispinvoke_variant", params));
    // The result temporary was created persistent so that it lasts through the call. It is
    // released to normal just before the closing reference, which gives the block its value.
    append_statement(cursor, ttempdeletenode::create_release_to_normal(result_temp));
    append_statement(cursor, ttemprefnode::create(result_temp));
    return result;
}

} // namespace kqc
