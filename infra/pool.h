// The small-object pool: nodes, list items and the records an instruction owns are made and
// freed by the million, routine after routine. The pool carves them from large blocks into size
// classes with free lists, so a freed object is reused by the next one of its size and nothing
// is returned to the heap item by item. Under AddressSanitizer every object is a plain heap
// block instead, so use-after-free and leaks of pooled objects are still found.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace kqc {

#if defined(__SANITIZE_ADDRESS__)
#define KQC_POOL_PASS_THROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQC_POOL_PASS_THROUGH 1
#endif
#endif

/// Size classes of 8-byte steps up to `largest`; larger requests go to `::operator new`. Every
/// object is aligned to the largest power of two (at most 16) that divides its rounded size,
/// which is at least the alignment of any type of that size. Not thread-safe: the compiler
/// allocates from one thread at a time. Destroying a pool returns its blocks to the heap.
class tsmallpool {
  public:
    static constexpr std::size_t step = 8;
    static constexpr std::size_t largest = 512;
    /// Bytes of each block the classes are carved from.
    static constexpr std::size_t block_size = std::size_t{256} << 10;

    tsmallpool() = default;
    ~tsmallpool();
    tsmallpool(const tsmallpool&) = delete;
    tsmallpool& operator=(const tsmallpool&) = delete;

    void* allocate(std::size_t bytes) {
        if (bytes - 1 >= largest) return ::operator new(bytes);
        const std::size_t cls = (bytes - 1) / step;
        if (tfree* f = free_[cls]) {
            free_[cls] = f->next;
            return f;
        }
        return carve((cls + 1) * step);
    }
    /// `bytes` must be the size `p` was allocated with.
    void release(void* p, std::size_t bytes) noexcept {
        if (!p) return;
        if (bytes - 1 >= largest) {
            ::operator delete(p);
            return;
        }
        auto* f = static_cast<tfree*>(p);
        const std::size_t cls = (bytes - 1) / step;
        f->next = free_[cls];
        free_[cls] = f;
    }

    /// Bytes taken from the heap as blocks so far.
    std::size_t block_bytes() const { return blocks_ * block_size; }

  private:
    struct tfree {
        tfree* next;
    };
    struct alignas(16) tblock {
        tblock* previous;
    };

    void* carve(std::size_t rounded);

    tfree* free_[largest / step] = {};
    tblock* last_block_ = nullptr;
    char* bump_ = nullptr;
    char* bump_end_ = nullptr;
    std::size_t blocks_ = 0;
};

/// Holds the compiler's pool without ever destroying it: objects may still be freed during
/// static destruction, and its blocks go back with the process.
union tpoolholder {
    tsmallpool pool;
    constexpr tpoolholder() : pool() {}
    ~tpoolholder() {}
};
extern constinit tpoolholder compiler_pool_holder;

/// The compiler's pool.
inline tsmallpool& compiler_pool() { return compiler_pool_holder.pool; }

/// A block for an object of `bytes` from the compiler's pool (a plain heap block under the
/// sanitizers).
inline void* pool_allocate(std::size_t bytes) {
#ifdef KQC_POOL_PASS_THROUGH
    return ::operator new(bytes);
#else
    return compiler_pool().allocate(bytes);
#endif
}

/// Frees a block of `pool_allocate`; `bytes` is the size asked for.
inline void pool_release(void* p, std::size_t bytes) noexcept {
#ifdef KQC_POOL_PASS_THROUGH
    ::operator delete(p);
#else
    compiler_pool().release(p, bytes);
#endif
}

/// The class-level allocation of a class whose objects come from the compiler's pool. With a
/// virtual destructor, deleting through a base pointer passes the size of the object's own class.
#define KQC_POOLED_CLASS                                                                        \
    static void* operator new(std::size_t bytes) { return ::kqc::pool_allocate(bytes); }       \
    static void operator delete(void* p, std::size_t bytes) noexcept {                         \
        ::kqc::pool_release(p, bytes);                                                          \
    }

/// A new T in the compiler's pool, for records that are not classes of their own (a
/// class gives itself `operator new`/`delete` over `pool_allocate`).
template <class T, class... Args> T* pool_new(Args&&... args) {
    void* p = pool_allocate(sizeof(T));
    try {
        return ::new (p) T(std::forward<Args>(args)...);
    } catch (...) {
        pool_release(p, sizeof(T));
        throw;
    }
}

/// Destroys and frees an object of `pool_new`; nil is allowed.
template <class T> void pool_delete(T* p) noexcept {
    if (!p) return;
    p->~T();
    pool_release(p, sizeof(T));
}

} // namespace kqc
