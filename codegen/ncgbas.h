// Code generators of the structural nodes: the empty statement, statement lists and blocks,
// inline assembler blocks and position markers, and the compiler temporaries that several nodes
// share through one temp descriptor.
#pragma once

#include "nodes/nbas.h"

namespace kqc {

class tcgnothingnode : public tnothingnode {
  public:
    /// `LOC_VOID`; no code.
    void generate_code() override;
};

class tcgstatementnode : public tstatementnode {
  public:
    /// Generates each statement of the chain; each statement node takes its statement's
    /// location.
    void generate_code() override;
};

class tcgblocknode : public tblocknode {
  public:
    /// Generates the chain; the block takes the last statement's location. With
    /// `nf_block_with_exit` the block has an exit label of its own, placed after it.
    void generate_code() override;
};

class tcgasmnode : public tasmnode {
  public:
    /// A position marker appends a `mark_Position` item and remembers it in `currenttai`.
    /// Otherwise the block's items go into the current code list (copies with fresh local
    /// labels in an inline routine), local-variable operands resolved, with the block's integer
    /// registers reserved around it.
    void generate_code() override;
};

class tcgtempcreatenode : public ttempcreatenode {
  public:
    /// Gives the temp its location (memory, or a register when it may be in one) and makes it
    /// valid; a valid temp is internal error 200108222.
    void generate_code() override;
};

class tcgtemprefnode : public ttemprefnode {
  public:
    /// The temp's location plus the node's offset; a temp that is not valid is internal error
    /// 200108231. A plain register temp is read once.
    void generate_code() override;
};

class tcgtempdeletenode : public ttempdeletenode {
  public:
    /// Ends the temp, or with `release_to_normal` lets it live on as a normal temp.
    void generate_code() override;
};

/// Installs the basic code-generator node classes.
void ncgbas_init();

} // namespace kqc
