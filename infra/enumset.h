// Sets of enumeration values with the operations Pascal sets offer (in, include, exclude, +, -,
// *, <=). The storage is little-endian words so a set can be written to a file bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kqc {

/// A set over the enumeration E whose members are 0 .. N-1.
template <typename E, unsigned N> class tset {
  public:
    static constexpr unsigned member_count = N;
    static constexpr unsigned word_count = (N + 31) / 32;

    constexpr tset() = default;
    constexpr tset(std::initializer_list<E> members) {
        for (E e : members)
            include(e);
    }

    /// The set of all N members.
    static constexpr tset all() {
        tset s;
        for (unsigned i = 0; i < N; ++i)
            s.include(static_cast<E>(i));
        return s;
    }

    constexpr bool contains(E e) const {
        unsigned i = static_cast<unsigned>(e);
        return i < N && ((words_[i / 32] >> (i % 32)) & 1u) != 0;
    }
    constexpr tset& include(E e) {
        unsigned i = static_cast<unsigned>(e);
        if (i < N) words_[i / 32] |= 1u << (i % 32);
        return *this;
    }
    constexpr tset& exclude(E e) {
        unsigned i = static_cast<unsigned>(e);
        if (i < N) words_[i / 32] &= ~(1u << (i % 32));
        return *this;
    }
    constexpr void clear() { words_ = {}; }
    constexpr bool empty() const {
        for (uint32_t w : words_)
            if (w) return false;
        return true;
    }

    constexpr tset operator+(const tset& o) const {
        tset r;
        for (unsigned i = 0; i < word_count; ++i)
            r.words_[i] = words_[i] | o.words_[i];
        return r;
    }
    constexpr tset operator-(const tset& o) const {
        tset r;
        for (unsigned i = 0; i < word_count; ++i)
            r.words_[i] = words_[i] & ~o.words_[i];
        return r;
    }
    constexpr tset operator*(const tset& o) const {
        tset r;
        for (unsigned i = 0; i < word_count; ++i)
            r.words_[i] = words_[i] & o.words_[i];
        return r;
    }
    constexpr tset& operator+=(const tset& o) { return *this = *this + o; }
    constexpr tset& operator-=(const tset& o) { return *this = *this - o; }
    constexpr tset& operator*=(const tset& o) { return *this = *this * o; }
    constexpr tset operator+(E e) const { return tset(*this).include(e); }
    constexpr tset operator-(E e) const { return tset(*this).exclude(e); }
    constexpr bool operator==(const tset& o) const = default;
    /// Subset test, Pascal's <=.
    constexpr bool operator<=(const tset& o) const { return (*this - o).empty(); }

    /// Raw storage: member i is bit i % 32 of word i / 32.
    constexpr uint32_t word(unsigned i) const { return i < word_count ? words_[i] : 0; }
    constexpr void set_word(unsigned i, uint32_t v) {
        if (i < word_count) words_[i] = v & mask_for_word(i);
    }
    /// Byte b of the little-endian image (bytes beyond the storage read as 0).
    constexpr uint8_t byte(unsigned b) const {
        return static_cast<uint8_t>(word(b / 4) >> (8 * (b % 4)));
    }
    constexpr void set_byte(unsigned b, uint8_t v) {
        if (b / 4 >= word_count) return;
        uint32_t w = words_[b / 4];
        unsigned shift = 8 * (b % 4);
        w = (w & ~(0xFFu << shift)) | (static_cast<uint32_t>(v) << shift);
        words_[b / 4] = w & mask_for_word(b / 4);
    }

  private:
    static constexpr uint32_t mask_for_word(unsigned i) {
        unsigned bits = N - i * 32;
        return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    }
    std::array<uint32_t, word_count> words_{};
};

} // namespace kqc
