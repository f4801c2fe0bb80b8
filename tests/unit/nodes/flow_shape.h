// A compact text of a tree's shape for the flow-control and tree-optimisation tests: a block is
// "[a; b]" of its statements, any other node its kind with its present children in brackets;
// loads show their symbol, ordinal constants their value, intrinsics their number.
#pragma once

#include <string>
#include <string_view>

#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "symbols/symbase.h"

namespace kqc::nodetest {

inline std::string shape(const tnode* n) {
    if (!n) return "nil";
    if (n->nodetype == blockn) {
        std::string text = "[";
        for (auto* s = static_cast<const tstatementnode*>(static_cast<const tblocknode*>(n)->left);
             s; s = s->next()) {
            if (text.size() > 1) text += "; ";
            text += shape(s->left);
        }
        return text + "]";
    }
    std::string_view kind = nodetype_names[n->nodetype];
    std::string text(kind.substr(0, kind.size() - 1));
    if (n->nodetype == loadn) {
        const tsym* sym = static_cast<const tloadnode*>(n)->symbol;
        text += ":" + (sym ? sym->real_name() : std::string("?"));
    } else if (n->nodetype == ordconstn) {
        text += ":" + std::to_string(static_cast<const tordconstnode*>(n)->value);
    } else if (n->nodetype == inlinen) {
        text += ":" + std::to_string(static_cast<const tinlinenode*>(n)->inlinenumber);
    }
    std::string children;
    auto add = [&](const tnode* child) {
        if (!child) return;
        children += children.empty() ? "" : " ";
        children += shape(child);
    };
    if (const auto* unary = dynamic_cast<const tunarynode*>(n)) add(unary->left);
    if (const auto* binary = dynamic_cast<const tbinarynode*>(n)) add(binary->right);
    if (const auto* ternary = dynamic_cast<const ttertiarynode*>(n)) add(ternary->third);
    if (const auto* loop = dynamic_cast<const tloopnode*>(n)) {
        add(loop->third);
        add(loop->fourth);
    }
    return children.empty() ? text : text + "(" + children + ")";
}

} // namespace kqc::nodetest
