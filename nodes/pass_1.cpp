// The type-check and first-pass drivers with the replacement protocol and error marking.
#include "nodes/pass_1.h"

#include "codegen/procinfo.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/node.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The position and local switches messages and code generation see; the node's while it is
/// processed, restored afterwards.
class tnodecontext {
  public:
    explicit tnodecontext(const tnode* p)
        : saved_pos_(current_filepos), saved_switches_(current_settings.local_switches) {
        enter(p);
    }
    ~tnodecontext() {
        current_filepos = saved_pos_;
        current_settings.local_switches = saved_switches_;
    }
    tnodecontext(const tnodecontext&) = delete;
    tnodecontext& operator=(const tnodecontext&) = delete;

    static void enter(const tnode* p) {
        current_filepos = p->fileinfo;
        current_settings.local_switches = p->localswitches;
    }

  private:
    tfileposinfo saved_pos_;
    tlocalswitches saved_switches_;
};

/// Frees `p` and puts `replacement` in its place.
void replace_node(tnode*& p, tnode* replacement) {
    if (replacement == p) return;
    delete p;
    p = replacement;
}

/// The type check proper of a node without type. Kept out of line: nearly half the calls meet
/// a node checked already and should not pay for this frame.
[[gnu::noinline]] void type_check_untyped(tnode*& p) {
    check_stack_room();
    const bool saved_error = codegen_error;
    codegen_error = false;
    {
        tnodecontext context(p);
        if (tnode* replacement = p->type_check()) {
            replace_node(p, replacement);
            run_type_check(p);
        }
    }
    // A node left without a type after a reported error is in error too: no pass after it
    // looks through a missing type.
    if (!p->resultdef && error_count() > 0) codegen_error = true;
    if (codegen_error) {
        p->flags.include(nf_error);
        if (!p->resultdef) p->resultdef = error_def;
    }
    codegen_error = codegen_error || saved_error;
}

} // namespace

void run_type_check(tnode*& p) {
    if (!p) return;
    if (p->resultdef) {
        if (p->flags.contains(nf_error)) codegen_error = true;
        return;
    }
    type_check_untyped(p);
}

bool run_type_check_failed(tnode*& p) {
    codegen_error = false;
    run_type_check(p);
    return codegen_error;
}

void run_first_pass(tnode*& p) {
    if (!p || p->flags.contains(nf_pass1_done)) return;
    if (p->flags.contains(nf_error)) {
        codegen_error = true;
        return;
    }
    check_stack_room();
    const bool saved_error = codegen_error;
    codegen_error = false;
    {
        tnodecontext context(p);
        // Such checks call the run time even where the node itself calls nothing.
        if ((p->localswitches.contains(cs_check_overflow) ||
             p->localswitches.contains(cs_check_range) ||
             p->localswitches.contains(cs_check_stack)) &&
            current_procinfo)
            current_procinfo->flags.include(pi_do_call);
        if (!p->resultdef) run_type_check(p);
        if (!p->flags.contains(nf_error)) {
            tnodecontext::enter(p);
            if (tnode* replacement = p->first_pass()) {
                replace_node(p, replacement);
                run_first_pass(p);
            }
            if (codegen_error) p->flags.include(nf_error);
        }
        p->flags.include(nf_pass1_done);
    }
    codegen_error = codegen_error || saved_error;
}

bool run_first_pass_failed(tnode*& p) {
    codegen_error = false;
    run_first_pass(p);
    return codegen_error;
}

bool has_error(const tnode* p) {
    return p && (p->nodetype == errorn || p->flags.contains(nf_error) ||
                 (p->resultdef && p->resultdef->typ == errordef));
}

} // namespace kqc
