// Code generators of the statements that change the flow of control: loops, if, exit, break,
// continue, goto and labels, raise, and the exception statements with their handlers. They
// talk to each other through the current routine's labels and `flow_control`.
#pragma once

#include <cstdint>

#include "codegen/ncgutil.h"
#include "infra/enumset.h"
#include "nodes/nflw.h"

namespace kqc {

class TAsmLabel;

/// What the code generated so far in the current region did.
enum tenumflowcontrol : uint8_t {
    fc_exit,          ///< an exit was generated
    fc_break,         ///< a break was generated
    fc_continue,      ///< a continue was generated
    fc_inflowcontrol, ///< inside a loop, an if or an exception block
    fc_gotolabel,     ///< a goto or a label was met
};
constexpr unsigned tenumflowcontrol_count = 5;
static_assert(fc_gotolabel + 1 == tenumflowcontrol_count);
using tflowcontrol = tset<tenumflowcontrol, tenumflowcontrol_count>;

/// The flow events of the region being generated; cleared per routine.
extern tflowcontrol flow_control;
/// The end label of the innermost try/except being generated (its on-clauses jump there).
extern TAsmLabel* end_except_label;

/// While and repeat loops.
class tcgwhilerepeatnode : public twhilerepeatnode {
  public:
    void generate_code() override;
    /// Register sync markers of the loop's register variables at its start (`start`) or end.
    void sync_loop_register_variables(bool start);

    tregistersets usedregvars;
};

class tcgifnode : public tifnode {
  public:
    void generate_code() override;
};

/// For loops; the counter is stepped at the top of the body, so the loop needs only one test
/// at its end.
class tcgfornode : public tfornode {
  public:
    void generate_code() override;
    void sync_for_loop_register_variables(bool start);

    tregistersets usedregvars;
};

class tcgexitnode : public texitnode {
  public:
    void generate_code() override;
};

class tcgbreaknode : public tbreaknode {
  public:
    void generate_code() override;
};

class tcgcontinuenode : public tcontinuenode {
  public:
    void generate_code() override;
};

class tcggotonode : public tgotonode {
  public:
    void generate_code() override;
};

/// A label; its assembler label is made when the first goto or the label itself needs it.
class tcglabelnode : public tlabelnode {
  public:
    void generate_code() override;

    TAsmLabel* asmlabel = nullptr;
};

class tcgraisenode : public traisenode {
  public:
    void generate_code() override;
};

class tcgtryexceptnode : public ttryexceptnode {
  public:
    void generate_code() override;
};

class tcgonnode : public tonnode {
  public:
    void generate_code() override;
};

class tcgtryfinallynode : public ttryfinallynode {
  public:
    void generate_code() override;
};

/// The jump label of a label node, made on first use. Internal error 2026121050 for a label
/// node that was not made through the code generator's class.
TAsmLabel* label_node_asm_label(tlabelnode* node);

/// Installs the flow-control classes into their node-class variables.
void ncgflw_init();

} // namespace kqc
