// Keyword index start-up and shut-down.
#include "parser/tokens.h"

namespace kqc {

std::unique_ptr<tkeyword_index> keyword_index;

void keyword_index_init() {
    if (keyword_index) return;
    // The token table arrives with the scanner; until then every range is empty, which is what
    // the index of a table without keywords holds.
    keyword_index = std::make_unique<tkeyword_index>();
}

void keyword_index_done() {
    keyword_index.reset();
}

} // namespace kqc
