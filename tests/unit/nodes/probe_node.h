// A node class of the tests whose passes do what a test tells them and count their calls, to
// watch the pass drivers and the walks from outside.
#pragma once

#include <functional>

#include "nodes/node.h"

namespace kqc::nodetest {

/// A unary node of kind `nothingn` with scriptable passes.
class tprobenode : public tunarynode {
  public:
    static tprobenode* create(tnode* child = nullptr) {
        auto* n = new_node_of<tprobenode>(&node_class_of<tprobenode>);
        n->init(nothingn, child);
        return n;
    }

    tnode* type_check() override {
        ++type_checks;
        return on_type_check ? on_type_check(this) : nullptr;
    }
    tnode* first_pass() override {
        ++first_passes;
        return on_first_pass ? on_first_pass(this) : nullptr;
    }
    tnode* simplify() override {
        ++simplifies;
        return on_simplify ? on_simplify(this) : nullptr;
    }

    std::function<tnode*(tprobenode*)> on_type_check;
    std::function<tnode*(tprobenode*)> on_first_pass;
    std::function<tnode*(tprobenode*)> on_simplify;
    int type_checks = 0;
    int first_passes = 0;
    int simplifies = 0;
};

} // namespace kqc::nodetest
