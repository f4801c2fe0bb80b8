// The temp generator: block allocation with reuse of released blocks, merging of released
// neighbours, and the temp markers of the code list.
#include "codegen/tgobj.h"

#include <algorithm>
#include <cstdlib>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/symtype.h"

namespace kqc {

// Slot requests pass through `alloc_temp`, which looks for a fitting released block, splits it
// when it is larger, and otherwise extends the area past `last_temp_offset`. Releases pass through
// `free_temp`, which finds the record by offset and joins it with free untyped neighbours. Three
// structures share the same records: the linked temp list owns them, while the free list and the
// offset index hold plain pointers under keys computed from `pos`. A record's position may
// therefore change only together with those keys. The start offset is set before the first
// allocation, and `direction` decides the order of the list and the side on which the area grows.
std::unique_ptr<ttgobj> temp_generator;

namespace {

/// The type a used block turns into when it is released; tt_none for the non-allocatable ones.
ttemptype free_type_of(ttemptype used) {
    switch (used) {
    case tt_normal:
    case tt_persistent: return tt_free;
    case tt_noreuse: return tt_freenoreuse;
    case tt_none:
    case tt_free:
    case tt_freenoreuse: break;
    }
    return tt_none;
}

// Works for negative frame offsets too, because `align_value` rounds away from zero: -12 with
// alignment 8 becomes -16 and so counts as unaligned.
bool is_aligned(int64_t x, int32_t alignment) {
    return align_value(x, alignment) == x;
}

bool better_aligned(int64_t a, int64_t b) {
    const int32_t limit = current_settings.alignment.local_align_max;
    // Absolute values are compared because `%` yields negative remainders for negative offsets,
    // which would turn the comparison around.
    return is_better_aligned(std::llabs(a), std::llabs(b), static_cast<uint32_t>(limit));
}

int32_t clamped_local_alignment(int32_t alignment) {
    return clamp_alignment(alignment, current_settings.alignment.local_align_min,
                           current_settings.alignment.local_align_max);
}

TRegister routine_frame_pointer() {
    // Outside a routine there is no procinfo, so the default register stands in. `reference_temp`
    // and `is_temp` both ask here, which keeps the references built and the references recognised
    // in agreement.
    return current_procinfo ? current_procinfo->frame_pointer : default_frame_pointer;
}

/// The entry of a sorted flat index whose key is not below `key`.
template <typename Index, typename Key> auto lower_entry(Index& index, Key key) {
    return std::lower_bound(index.begin(), index.end(), key,
                            [](const auto& entry, Key k) { return entry.first < k; });
}

} // namespace

ttgobj::ttgobj() {
    // Room for the temps of a common routine: the indexes grow once, if at all.
    freelist_.reserve(16);
    by_pos_.reserve(16);
}

ttgobj::~ttgobj() {
    reset();
}

void ttgobj::reset() {
    // Only the temp list is deleted from; the two flat indexes point at the same records and are
    // merely cleared. `direction` keeps its value.
    while (templist_) {
        ttemprecord* next = templist_->next;
        delete templist_;
        templist_ = next;
    }
    freelist_.clear();
    by_pos_.clear();
    first_temp_offset = 0;
    last_temp_offset = 0;
}

void ttgobj::set_first_temp(int32_t offset) {
    if (static_cast<int64_t>(offset) * direction < 0) raise_internal_error(200204221);
    // With direction -1 an offset of -5 becomes -6, with direction 1 an offset of 5 becomes 6, so
    // rounding moves away from zero and into the temp area.
    if ((offset & 1) != 0) offset += direction;
    first_temp_offset = offset;
    last_temp_offset = offset;
}

ttemprecord* ttgobj::first_free() const {
    return freelist_.empty() ? nullptr : freelist_.begin()->second;
}

ttemprecord* ttgobj::find(int32_t pos) const {
    // `lower_entry` gives the first offset not below `pos`, which may belong to another block,
    // hence the test for equality.
    auto it = lower_entry(by_pos_, pos);
    return it != by_pos_.end() && it->first == pos ? it->second : nullptr;
}

void ttgobj::index_record(int32_t pos, ttemprecord* rec) {
    auto it = lower_entry(by_pos_, pos);
    if (it != by_pos_.end() && it->first == pos)
        it->second = rec;
    else
        by_pos_.insert(it, {pos, rec});
}

void ttgobj::unindex_record(int32_t pos) {
    auto it = lower_entry(by_pos_, pos);
    if (it != by_pos_.end() && it->first == pos) by_pos_.erase(it);
}

void ttgobj::link_free(ttemprecord* rec) {
    // A key already taken keeps its record.
    const int64_t key = order_key(rec->pos);
    auto it = lower_entry(freelist_, key);
    if (it == freelist_.end() || it->first != key) freelist_.insert(it, {key, rec});
}

void ttgobj::unlink_free(ttemprecord* rec) {
    const int64_t key = order_key(rec->pos);
    auto it = lower_entry(freelist_, key);
    // The record is compared as well as the key, so an entry that belongs to a different record
    // under the same key stays in place.
    if (it != freelist_.end() && it->first == key && it->second == rec) freelist_.erase(it);
}

void ttgobj::move_record(ttemprecord* rec, int32_t pos) {
    const int64_t key = order_key(rec->pos);
    auto it = lower_entry(freelist_, key);
    // Both keys derive from `pos`, so the record leaves the indexes under its old offset before
    // `pos` changes; afterwards the old entries could no longer be found. Membership in the free
    // list is remembered, so a record that was not in it does not enter it here.
    const bool in_free_list = it != freelist_.end() && it->first == key && it->second == rec;
    if (in_free_list) freelist_.erase(it);
    unindex_record(rec->pos);
    rec->pos = pos;
    index_record(pos, rec);
    if (in_free_list) link_free(rec);
}

void ttgobj::drop_record(ttemprecord* rec) {
    if (rec->prev)
        rec->prev->next = rec->next;
    else
        templist_ = rec->next;
    if (rec->next) rec->next->prev = rec->prev;
    // Only the temp list and the offset index are updated here. A record that is in the free list
    // must be unlinked first, or that list would keep a dangling pointer.
    unindex_record(rec->pos);
    delete rec;
}

int32_t ttgobj::alloc_temp(TAsmList& list, int32_t size, int32_t alignment, ttemptype temptype,
                           tdef* def) {
    if (size < 0) raise_internal_error(200208202);
    if (size == 0) size = 4;
    const ttemptype freetype = free_type_of(temptype);
    if (freetype == tt_none) raise_internal_error(200208201);
    // The rounded size is what gets recorded and marked, so 6 bytes with alignment 4 occupy 8. A
    // size of 0 has already become 4 at this point.
    size = static_cast<int32_t>(align_value(size, alignment));

    ttemprecord* best = nullptr;
    bool best_at_end = false;
    // No-reuse temps skip the search and take fresh space each time.
    if (temptype != tt_noreuse) {
        for (const auto& [key, rec] : freelist_) {
            // The def must match exactly: an untyped request takes only untyped blocks, a typed
            // one only blocks last used for the same def.
            if (rec->temptype != freetype || rec->def != def || rec->size < size) continue;
            // Offset the request would have if it sat at the upper end of the block. A block
            // qualifies when either this offset or its own start is aligned.
            const int64_t end_fit = static_cast<int64_t>(rec->pos) + rec->size - size;
            if (!is_aligned(rec->pos, alignment) && !is_aligned(end_fit, alignment)) continue;
            // An exact fit needs no split and ends the search, even if a larger candidate was
            // noted earlier.
            if (rec->size == size) {
                best = rec;
                break;
            }
            bool at_end = is_aligned(end_fit, alignment);
            bool at_begin = is_aligned(rec->pos, alignment);
            if (best) {
                at_end =
                    at_end &&
                    ((!best_at_end && direction == -1) ||
                     (best_at_end &&
                      better_aligned(static_cast<int64_t>(best->pos) + rec->size - size, end_fit)));
                at_begin = at_begin && (!best_at_end || direction == 1) &&
                           better_aligned(static_cast<int64_t>(rec->pos) + size,
                                          static_cast<int64_t>(best->pos) + size);
            }
            // Both ends fit, so the split offsets decide. For 8 bytes from a block at -32 of size
            // 24, the candidates are -16 and -24; with an alignment limit of 16, -16 is better
            // aligned and the upper end is used. On a tie the end nearer to the start of the temp
            // area wins.
            if (at_end && at_begin) {
                const int64_t begin_end = static_cast<int64_t>(rec->pos) + size;
                if (better_aligned(end_fit, begin_end))
                    at_begin = false;
                else if (better_aligned(begin_end, end_fit))
                    at_end = false;
                else if (direction == 1)
                    at_end = false;
                else
                    at_begin = false;
            }
            if (at_end || at_begin) {
                best = rec;
                best_at_end = at_end;
            }
        }
    }

    ttemprecord* used;
    if (best && best->size == size) {
        unlink_free(best);
        used = best;
    } else if (best) {
        // Split: the copy follows the original in the temp list; which of the two stays free
        // depends on the end used, so that the list keeps its offset order.
        unlink_free(best);
        unindex_record(best->pos);
        auto* copy = new ttemprecord(*best);
        copy->prev = best;
        copy->next = best->next;
        if (best->next) best->next->prev = copy;
        best->next = copy;
        ttemprecord* free_rec = best;
        used = copy;
        // The original precedes the copy and so must be the farther part. With direction -1 the
        // farther part is the lower one: taking 8 bytes at the end of a block at -32 of size 16
        // gives the copy offset -24, while the original stays free at -32 with 8 bytes.
        if (best_at_end != (direction == -1)) std::swap(free_rec, used);
        if (best_at_end)
            used->pos = used->pos + used->size - size;
        else
            free_rec->pos += size;
        used->size = size;
        free_rec->size -= size;
        // The split moved one of the two records, so both are entered under their final offsets;
        // the free part is linked only after its `pos` is settled, since its key depends on it.
        index_record(used->pos, used);
        index_record(free_rec->pos, free_rec);
        link_free(free_rec);
    } else {
        used = new ttemprecord;
        if (direction == -1) {
            // Rounds the distance from zero first and then subtracts the size, itself a multiple
            // of the alignment. From -12, with size and alignment 8, this gives -16 and then -24.
            last_temp_offset = static_cast<int32_t>(
                -align_value(-static_cast<int64_t>(last_temp_offset), alignment) - size);
            used->pos = last_temp_offset;
        } else {
            used->pos = static_cast<int32_t>(align_value(last_temp_offset, alignment));
            last_temp_offset = used->pos + size;
        }
        used->size = size;
        // A fresh block is the farthest one, so putting it at the head preserves the offset order
        // of the list.
        used->next = templist_;
        if (templist_) templist_->prev = used;
        templist_ = used;
        index_record(used->pos, used);
    }
    used->temptype = temptype;
    used->def = def;
    list.append(tai_tempalloc::alloc(used->pos, size));
    return used->pos;
}

void ttgobj::free_temp(TAsmList& list, int32_t pos, ttemptypeset allowed) {
    ttemprecord* rec = find(pos);
    if (!rec || rec->temptype == tt_free || rec->temptype == tt_freenoreuse ||
        !allowed.contains(rec->temptype))
        return;
    // The marker is written before any merge, while the record still has the size its allocation
    // marker carried.
    list.append(tai_tempalloc::dealloc(pos, rec->size));
    rec->temptype = free_type_of(rec->temptype);
    // Released no-reuse blocks are never handed out or merged again: they stay out of the free
    // list.
    if (rec->temptype != tt_free) return;

    ttemprecord* prev = rec->prev;
    // Typed blocks stay separate, since a merged block could no longer stand for one def. The
    // merged block starts at the lower of the two offsets: that of `rec` for direction 1, that of
    // `prev` for direction -1.
    if (prev && prev->temptype == tt_free && !prev->def && !rec->def) {
        const int32_t merged_pos = direction == 1 ? rec->pos : prev->pos;
        prev->size += rec->size;
        // The record is dropped before its neighbour moves. With direction 1 the neighbour takes
        // over this very offset, and dropping afterwards would erase its new index entry.
        drop_record(rec);
        move_record(prev, merged_pos);
        rec = prev;
    } else {
        link_free(rec);
    }

    ttemprecord* next = rec->next;
    // By now `rec` is in the free list, alone or as the merged predecessor, so a block released
    // between two free ones joins all three. `next` is in that list too and must leave it before
    // it is deleted.
    if (next && next->temptype == tt_free && !next->def && !rec->def) {
        const int32_t merged_pos = direction == 1 ? next->pos : rec->pos;
        rec->size += next->size;
        unlink_free(next);
        drop_record(next);
        move_record(rec, merged_pos);
    }
}

void ttgobj::reference_temp(treference& ref, int32_t offset) const {
    reset_reference(ref);
    ref.base = routine_frame_pointer();
    ref.offset = offset;
}

void ttgobj::get_temp(TAsmList& list, int32_t size, ttemptype temptype, treference& ref) {
    const int32_t alignment = clamped_local_alignment(size_to_alignment(size));
    reference_temp(ref, alloc_temp(list, size, alignment, temptype, nullptr));
}

void ttgobj::get_typed_temp(TAsmList& list, tdef* def, ttemptype temptype, treference& ref) {
    if (!def) raise_internal_error(200208203);
    const int32_t alignment = clamped_local_alignment(def->alignment());
    reference_temp(ref, alloc_temp(list, def->size(), alignment, temptype, def));
}

void ttgobj::get_local(TAsmList& list, int32_t size, int32_t alignment, tdef*, treference& ref) {
    reference_temp(
        ref, alloc_temp(list, size, clamped_local_alignment(alignment), tt_persistent, nullptr));
}

void ttgobj::get_local_for_def(TAsmList& list, int32_t size, tdef* def, treference& ref) {
    if (!def) raise_internal_error(200208203);
    get_local(list, size, def->alignment(), def, ref);
}

void ttgobj::unget_temp(TAsmList& list, const treference& ref) {
    // Only the offset is looked at, not the base register, so the caller must know that `ref`
    // addresses the frame; `unget_if_temp` makes that check itself.
    free_temp(list, ref.offset, ttemptypeset{tt_normal, tt_persistent, tt_noreuse});
}

void ttgobj::unget_if_temp(TAsmList& list, const treference& ref) {
    if (is_temp(ref)) free_temp(list, ref.offset, ttemptypeset{tt_normal});
}

void ttgobj::unget_local(TAsmList& list, const treference& ref) {
    free_temp(list, ref.offset, ttemptypeset{tt_persistent});
}

bool ttgobj::is_temp(const treference& ref) const {
    if (ref.base != routine_frame_pointer() || ref.index != 0) return false;
    // Tests only against the start of the area, not whether a block exists at the offset;
    // `free_temp` ignores offsets without a record.
    return direction == 1 ? ref.offset >= first_temp_offset : ref.offset < first_temp_offset;
}

int32_t ttgobj::size_of_temp(TAsmList&, const treference& ref) const {
    const ttemprecord* rec = find(ref.offset);
    // This is the rounded size, which may exceed what was requested, and it is reported for
    // released blocks as well.
    return rec ? rec->size : -1;
}

bool ttgobj::change_temp_type(TAsmList&, const treference& ref, ttemptype temptype) {
    ttemprecord* rec = find(ref.offset);
    if (!rec || rec->temptype == tt_free) return false;
    rec->temptype = temptype;
    return true;
}

void location_free_temp(TAsmList& list, const tlocation& location) {
    if ((location.loc == LOC_REFERENCE || location.loc == LOC_CREFERENCE) && temp_generator)
        temp_generator->unget_if_temp(list, location.reference);
}

} // namespace kqc
