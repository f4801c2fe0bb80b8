// The small-object pool: size classes with free lists, carved from large blocks that are kept
// until the pool is destroyed.
#include "infra/pool.h"

#include <cstdint>
#include <cstdlib>

namespace kqc {

constinit tpoolholder compiler_pool_holder;

tsmallpool::~tsmallpool() {
    while (last_block_) {
        tblock* previous = last_block_->previous;
        std::free(last_block_);
        last_block_ = previous;
    }
}

void* tsmallpool::carve(std::size_t rounded) {
    // A class whose size is a multiple of 16 keeps 16-byte alignment: the bump pointer (always
    // on an 8-byte boundary) moves to the next 16-byte one, and the 8 bytes skipped serve the
    // smallest class.
    if (rounded % 16 == 0 && reinterpret_cast<std::uintptr_t>(bump_) % 16 != 0 &&
        bump_ != bump_end_) {
        release(bump_, step);
        bump_ += step;
    }
    if (static_cast<std::size_t>(bump_end_ - bump_) < rounded) {
        // The rest of the old block is too small for this class; it stays unused.
        void* raw = std::aligned_alloc(alignof(tblock), block_size);
        if (!raw) throw std::bad_alloc();
        auto* block = static_cast<tblock*>(raw);
        block->previous = last_block_;
        last_block_ = block;
        ++blocks_;
        bump_ = static_cast<char*>(raw) + sizeof(tblock);
        bump_end_ = static_cast<char*>(raw) + block_size;
    }
    void* p = bump_;
    bump_ += rounded;
    return p;
}

} // namespace kqc
