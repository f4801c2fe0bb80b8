// Typed constants and initialised variables: one value of a type read at the current token and
// written as data items (ordinals, reals, strings, pointers, sets, procedure values, class
// references, arrays, records and objects), with the symbol and its `public`/`name` directives.
#pragma once

#include <memory>

#include "nodes/node.h"
#include "parser/pbase.h"

namespace kqc {

class TAsmList;
class tdef;
class tstaticvarsym;

/// The whole definition of `sym` into `list`, the `public` and `name` directives included.
void write_initialised_data(TAsmList* list, tstaticvarsym* sym);
/// One value of `def` at the current token appended to `list`; `block_type` is `bt_const`
/// meanwhile.
void write_typed_constant(TAsmList* list, tdef* def);

/// Runs `step` on the tree `held` owns (the step may replace its root, as a type conversion
/// does); a fatal message meanwhile frees the tree.
template <typename F> void change_held_tree(std::unique_ptr<tnode>& held, F step) {
    tnode* raw = held.release();
    delete_on_unwind<tnode> guard(raw);
    step(raw);
    held.reset(raw);
}

} // namespace kqc
