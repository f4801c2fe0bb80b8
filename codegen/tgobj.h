// The temp generator: hands out and takes back blocks of the current routine's stack frame
// (code-generator temporaries, spill slots, local variable slots) and marks each allocation
// and release in the code list.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "codegen/cgbase.h"
#include "infra/enumset.h"
#include "infra/pool.h"

namespace kqc {

class TAsmList;
class tdef;

/// What a block of the temp area is used for.
enum ttemptype : uint8_t {
    tt_none,
    tt_free,
    tt_normal,
    tt_persistent,
    tt_noreuse,
    tt_freenoreuse,
};
constexpr unsigned ttemptype_count = 6;
static_assert(tt_freenoreuse + 1 == ttemptype_count);
using ttemptypeset = tset<ttemptype, ttemptype_count>;

/// One block of the temp area.
struct ttemprecord {
    KQC_POOLED_CLASS
    ttemptype temptype = tt_none;
    int32_t pos = 0;  ///< frame offset
    int32_t size = 0; ///< bytes
    tdef* def = nullptr;
    ttemprecord* next = nullptr; ///< the following record of the temp list (farther first)
    ttemprecord* prev = nullptr; ///< the record before it in the temp list
};

/// The temp generator of one routine.
///
/// The temp list holds every record ordered by offset, the one farthest from the start of the
/// temp area first. The free list holds the reusable free (`tt_free`) records in the order of
/// the temp list; released no-reuse blocks never go back into it, so spill slots cannot lengthen
/// the search. Records are also indexed by offset, so releases and look-ups do not walk the
/// temp list.
class ttgobj {
  public:
    /// Empty lists, direction -1.
    ttgobj();
    /// Frees every record.
    ~ttgobj();
    ttgobj(const ttgobj&) = delete;
    ttgobj& operator=(const ttgobj&) = delete;

    /// Frees every record; both lists empty, both offsets 0.
    void reset();
    /// Where the temp area starts. Internal error 200204221 when `offset` lies on the wrong
    /// side of 0 for the direction; an odd offset moves one byte in the direction.
    void set_first_temp(int32_t offset);

    /// A block of `size` bytes (0 counts as 4) aligned to `alignment`, of used type `temptype`
    /// and holding `def` (nil: untyped); appends its allocation marker to `list`. Internal error
    /// 200208201 for a type that is not a used type, 200208202 for a negative size.
    int32_t alloc_temp(TAsmList& list, int32_t size, int32_t alignment, ttemptype temptype,
                       tdef* def);
    /// Releases the block at `pos` when its type is in `allowed` and it is in use; appends its
    /// release marker to `list`. Anything else does nothing.
    void free_temp(TAsmList& list, int32_t pos, ttemptypeset allowed);

    /// An untyped temp of `size` bytes, aligned by its size within the local alignment bounds;
    /// `ref` addresses it from the routine's frame pointer.
    void get_temp(TAsmList& list, int32_t size, ttemptype temptype, treference& ref);
    /// A temp of `def`'s size and alignment that records `def` (reused only for the same def).
    void get_typed_temp(TAsmList& list, tdef* def, ttemptype temptype, treference& ref);
    /// A persistent slot for a local variable; `def` is not recorded.
    void get_local(TAsmList& list, int32_t size, int32_t alignment, tdef* def, treference& ref);
    /// `get_local` with `def`'s alignment.
    void get_local_for_def(TAsmList& list, int32_t size, tdef* def, treference& ref);
    /// Releases a normal, persistent or no-reuse temp at `ref`'s offset.
    void unget_temp(TAsmList& list, const treference& ref);
    /// Releases a normal temp, but only when `ref` addresses the temp area.
    void unget_if_temp(TAsmList& list, const treference& ref);
    /// Releases a local variable slot.
    void unget_local(TAsmList& list, const treference& ref);

    /// `ref` is based on the routine's frame pointer without index and lies in the temp area.
    bool is_temp(const treference& ref) const;
    /// Size of the block at `ref`'s offset; -1 when there is none.
    int32_t size_of_temp(TAsmList& list, const treference& ref) const;
    /// Gives the block at `ref`'s offset the type `temptype`; false when there is no such block
    /// or it is free.
    bool change_temp_type(TAsmList& list, const treference& ref, ttemptype temptype);

    /// Temp list: all records, the newest (farthest) first.
    ttemprecord* temp_list() const { return templist_; }
    /// First record of the free list; nil when empty.
    ttemprecord* first_free() const;
    /// The free list in order (for listings and tests).
    template <typename F> void for_each_free(F f) const {
        for (const auto& [key, rec] : freelist_)
            f(*rec);
    }

    int32_t first_temp_offset = 0;
    int32_t last_temp_offset = 0;
    /// -1: temps grow towards lower offsets; 1: towards higher ones (frames addressed from the
    /// stack pointer). Changed only while no block exists.
    int8_t direction = -1;

  private:
    /// Position of a record in temp-list order (farthest first).
    int64_t order_key(int32_t pos) const { return -static_cast<int64_t>(direction) * pos; }
    void link_free(ttemprecord* rec);
    void unlink_free(ttemprecord* rec);
    /// Takes `rec` out of the temp list and the offset index and frees it.
    void drop_record(ttemprecord* rec);
    /// `rec` is known under offset `pos` from now on.
    void move_record(ttemprecord* rec, int32_t pos);
    ttemprecord* find(int32_t pos) const;
    void reference_temp(treference& ref, int32_t offset) const;

    ttemprecord* templist_ = nullptr;
    /// The free records by `order_key`, sorted; a routine has few temps, so flat arrays beat
    /// node-based maps.
    std::vector<std::pair<int64_t, ttemprecord*>> freelist_;
    /// Every record by offset, sorted.
    std::vector<std::pair<int32_t, ttemprecord*>> by_pos_;
    void index_record(int32_t pos, ttemprecord* rec);
    void unindex_record(int32_t pos);
};

/// The temp generator of the routine being compiled; the per-routine driver creates and frees
/// it.
extern std::unique_ptr<ttgobj> temp_generator;

/// Releases the temp a reference or constant-reference location occupies (via
/// `unget_if_temp`); other locations are left alone.
void location_free_temp(TAsmList& list, const tlocation& location);

} // namespace kqc
