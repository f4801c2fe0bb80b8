// The graph-colouring register allocator: live ranges and moves recorded during code generation,
// the interference graph, iterated coalescing and colouring, spilling and the final renaming.

#include "codegen/rgobj.h"

#include <algorithm>
#include <cstring>

#include "arm/aasmcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

// Stands for "no register": the constructor puts it in the alias field of the CPU registers.
constexpr TSuperRegister no_register_number = 65535;
// Bound on register numbers. `new_register_number` reports the routine as too complex once the
// next free number reaches 65534, and `grow_reginfo` caps the capacity at this value, so numbers
// stay apart from the sentinel 65535.
constexpr uint32_t register_number_limit = 65534;

// Accepts null and gives null back, so callers can pass `previous` or `next` at either end of a
// list without a test of their own.
tai_regalloc* as_regalloc(TLinkedListItem* p) {
    tai* t = static_cast<tai*>(p);
    return t != nullptr && t->typ == ait_regalloc ? static_cast<tai_regalloc*>(t) : nullptr;
}

/// Storage the allocators of one routine leave to those of the next (a thread compiles one
/// routine at a time, with up to one allocator per register class).
struct tspare_storage {
    /// The colouring worklists of an allocator, emptied, with their buffers.
    struct tworklists {
        tindexedworklist simplify;
        tindexedworklist freeze;
        tindexedworklist spill;
        Tsuperregisterworklist select;
    };
    std::vector<std::vector<Treginfo>> reginfo;
    std::vector<std::unique_ptr<Tinterferencebitmap>> bitmaps;
    std::vector<tworklists> worklists;
    /// Buffers of adjacency lists that never grew past their first size.
    std::vector<std::unique_ptr<TSuperRegister[]>> adjacency_buffers;
    ~tspare_storage();
};
// Limit per pool, applied through `spare_room`; the adjacency buffers have their own, larger limit
// because one routine can leave thousands of them.
constexpr size_t spare_storage_limit = 8;
/// The capacity and growth step of an adjacency list after its first entry.
constexpr uint32_t first_adjacency_capacity = 16;
constexpr uint32_t first_adjacency_growth = 32;
constexpr size_t spare_adjacency_limit = 8192;
// One instance per thread, so the pools need no locking. Whatever is put in must be emptied first,
// since the next allocator takes it as new.
thread_local tspare_storage spare_storage;
/// Set once the thread's spare storage is gone: an allocator freed later (a code generator that
/// outlives the thread's end) frees its own storage.
thread_local bool spare_storage_gone = false;

tspare_storage::~tspare_storage() {
    // The flag is a plain bool without a destructor, so it can still be read after the pools are
    // destroyed.
    spare_storage_gone = true;
}

/// Room for one more spare item of `pool`.
template <typename Pool> bool spare_room(const Pool& pool) {
    // The flag is tested first: the size of a pool may not be read once the pool has been
    // destroyed.
    return !spare_storage_gone && pool.size() < spare_storage_limit;
}

std::unique_ptr<Tinterferencebitmap> take_bitmap() {
    auto& spare = spare_storage.bitmaps;
    // A spare bitmap was cleared by `release_bitmap` before it was stored, so the caller cannot
    // tell it from a new one.
    if (spare_storage_gone || spare.empty()) return std::make_unique<Tinterferencebitmap>();
    std::unique_ptr<Tinterferencebitmap> b = std::move(spare.back());
    spare.pop_back();
    return b;
}

/// An empty adjacency list without buffer gets a spare one, in the state its first entry would
/// have grown it to.
void give_spare_buffer(Tsuperregisterworklist& adj) {
    auto& spare = spare_storage.adjacency_buffers;
    if (spare_storage_gone || spare.empty()) return;
    adj.buffer = std::move(spare.back());
    spare.pop_back();
    // Capacity and growth step must be set together with the buffer: the list relies on them to
    // know how many entries fit and how far to grow next.
    adj.capacity = first_adjacency_capacity;
    adj.growth_step = first_adjacency_growth;
}

/// Keeps the first-size adjacency buffers of `reginfo` from `first` to `last` for the next
/// routine.
void keep_adjacency_buffers(std::vector<Treginfo>& reginfo, uint32_t first, uint32_t last) {
    auto& spare = spare_storage.adjacency_buffers;
    for (uint32_t n = first; n < last && n < reginfo.size(); ++n) {
        if (spare.size() >= spare_adjacency_limit) return;
        Tsuperregisterworklist& adj = reginfo[n].adjlist;
        // Lists that grew further are left to be freed with `reginfo`. A list whose buffer is
        // taken here still claims a capacity of 16 without having storage, so the entries must be
        // discarded afterwards, as the destructor does.
        if (adj.capacity == first_adjacency_capacity && adj.buffer)
            spare.push_back(std::move(adj.buffer));
    }
}

/// Where an item links its successor, read before the item may be freed.
tai* next_item(const TLinkedListItem* p) {
    return static_cast<tai*>(p->next);
}

/// Calls `visit(field, usage)` for every register field of class `rt` in `instr`: register
/// operands, for the integer and address classes the base and index of references, and with
/// `with_shift` the shift register of shifter operands. `usage()` tells how the instruction
/// uses the field.
template <typename Visit>
void for_each_register_field(tai_cpu_abstract* instr, TRegisterType rt, bool with_shift,
                             Visit visit) {
    // References are made of integer or address registers, so for other classes their base and
    // index are skipped.
    const bool address_class = rt == R_INTREGISTER || rt == R_ADDRESSREGISTER;
    for (int32_t i = 0; i < instr->ops; ++i) {
        toper& o = instr->oper[i];
        switch (o.typ) {
        case top_reg:
            // The visitor gets the field itself by reference and may rename it in place. The usage
            // comes as a callable, so a visitor that just renames does not pay for working it out.
            if (get_register_type(o.reg) == rt)
                visit(o.reg, [instr, i] { return instr->spill_operand_usage(i); });
            break;
        case top_ref: {
            if (!address_class) break;
            const auto field = [&](TRegister* f) {
                // Zero in a base or index field means that the reference does not use it.
                if (*f != 0 && get_register_type(*f) == rt)
                    visit(*f, [instr, i, f] { return instr->ref_reg_access(i, *f); });
            };
            field(&o.ref->base);
            field(&o.ref->index);
            break;
        }
        case top_shifterop:
            if (with_shift && o.shifterop->shift_register != 0 &&
                get_register_type(o.shifterop->shift_register) == rt)
                visit(o.shifterop->shift_register, [] { return operand_read; });
            break;
        case top_none:
        case top_const:
        case top_bool:
        case top_local:
        case top_regset: break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Move lists

move_list::~move_list() {
    // The pool is told the size of the block, so `capacity` must stay exactly what `append`
    // allocated.
    pool_release(data, capacity * sizeof(Tmoveins*));
}

void move_list::append(Tmoveins* m) {
    if (count == capacity) {
        // Capacities run 60, 120, 240 and so on. `sorted_until` is left alone, so entries appended
        // after a sort form an unsorted tail that `move_list_contains` searches one by one.
        const uint32_t newcap = capacity == 0 ? 60 : capacity * 2;
        auto* grown = static_cast<Tmoveins**>(pool_allocate(newcap * sizeof(Tmoveins*)));
        std::copy(data, data + count, grown);
        pool_release(data, capacity * sizeof(Tmoveins*));
        data = grown;
        capacity = newcap;
    }
    data[count++] = m;
}

namespace {

/// Shell sort with the gap sequence of the allocator (powers of two, halving).
template <typename T, typename Less> void shell_sort(T* a, uint32_t len, Less less) {
    if (len < 2) return;
    uint32_t gap = 1;
    // Finds the largest power of two that is below `len`, or 1 for two entries. For `len` 10 the
    // gaps are 8, 4, 2 and 1; the division of 1 by 2 then gives 0 and ends the outer loop.
    while (2 * gap < len)
        gap *= 2;
    for (; gap >= 1; gap /= 2) {
        for (uint32_t i = gap; i < len; ++i) {
            // Most entries stay: one comparison tells.
            if (!less(a[i], a[i - gap])) continue;
            T t = a[i];
            uint32_t j = i;
            // The test above already showed that the first shift is needed. `j >= gap` must be
            // checked before `a[j - gap]` is read, because the unsigned difference would wrap.
            do {
                a[j] = a[j - gap];
                j -= gap;
            } while (j >= gap && less(t, a[j - gap]));
            a[j] = t;
        }
    }
}

void sort_move_list(move_list& ml) {
    shell_sort(ml.data, ml.count,
               [](const Tmoveins* a, const Tmoveins* b) { return a->seq < b->seq; });
    // The last entry is counted to the tail although it is in order too, so a lookup checks it in
    // the linear part. For 80 moves, 79 are searched by halving and one directly.
    ml.sorted_until = ml.count == 0 ? 0 : ml.count - 1;
}

bool move_list_contains(const move_list& ml, const Tmoveins* m) {
    const auto begin = ml.data;
    const auto end = begin + ml.sorted_until;
    // Sequence numbers are handed out once per move, so the first entry not below `m` in the
    // sorted part is the one place where `m` can stand.
    const auto it = std::lower_bound(
        begin, end, m, [](const Tmoveins* a, const Tmoveins* b) { return a->seq < b->seq; });
    if (it != end && *it == m) return true;
    for (uint32_t i = ml.sorted_until; i < ml.count; ++i)
        if (ml.data[i] == m) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interference bitmap

Tinterferencebitmap::Tinterferencebitmap() : table_(2 * 256) {}

void Tinterferencebitmap::clear(uint32_t numbers) {
    // Rows beyond 1 serve only huge routines: their memory is not kept.
    table_.resize(2 * 256);
    table_.shrink_to_fit();
    // `maxx1` must match the two rows left in the table, or `word_of` would index past its end.
    // `maxy1` is kept, because the blocks that stay may reach up to that column.
    maxx1 = 1;
    // No block lies beyond the highest column that got one, and no set bit of a block beyond
    // the line of number `numbers`.
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column <= maxy1; ++column)
            if (auto& slot = table_[row * 256 + column]) {
                // A block has 256 lines of 8 words. With `numbers` 300, column 0 clears all 256
                // lines, column 1 clears 300 - 256 = 44 lines, and column 2, which starts at 512,
                // is skipped. `numbers` must therefore lie above each number that was entered
                // since the last clearing.
                const uint32_t first = column * 256;
                if (numbers <= first) continue;
                const uint32_t lines = std::min<uint32_t>(numbers - first, 256);
                std::memset(slot->data(), 0, lines * 8 * sizeof(uint32_t));
            }
}

uint32_t& Tinterferencebitmap::word_of(uint32_t x, uint32_t y) {
    // The high bytes of `x` and `y` choose the block, the low bytes the bit within it. For x = 300
    // and y = 5 that is row 1, column 0, word 5 * 8 + 1 = 41, and the callers use bit 300 & 31 =
    // 12.
    const uint32_t row = x >> 8;
    if (row > maxx1) {
        // Growing the table moves the owning pointers but not the blocks, so `first_block_` and
        // word references obtained earlier stay valid.
        table_.resize((row + 1) * 256);
        maxx1 = static_cast<uint8_t>(row);
    }
    auto& slot = table_[row * 256 + (y >> 8)];
    if (!slot) {
        // Blocks are made on first access, so number ranges that never meet cost one empty slot.
        // `make_unique` zeroes the new block: no pair in it interferes yet.
        slot = std::make_unique<block>();
        if ((y >> 8) > maxy1) maxy1 = static_cast<uint8_t>(y >> 8);
        if (row == 0 && (y >> 8) == 0) first_block_ = slot.get();
    }
    return (*slot)[(y & 255) * 8 + ((x >> 5) & 7)];
}

void Tinterferencebitmap::set_pair(uint32_t u, uint32_t v) {
    // The relation is stored in both directions, so a query works with its arguments in either
    // order.
    word_of(v, u) |= 1u << (v & 31);
    word_of(u, v) |= 1u << (u & 31);
}

void Tinterferencebitmap::set(uint32_t x, uint32_t y, bool value) {
    // Changes one direction only. A caller that removes an edge has to call this twice with the
    // arguments swapped, as `clear_interferences` does.
    uint32_t& word = word_of(x, y);
    if (value)
        word |= 1u << (x & 31);
    else
        word &= ~(1u << (x & 31));
}

// ---------------------------------------------------------------------------------------------
// Indexed worklists

void tindexedworklist::reserve_numbers(uint32_t numbers) {
    // The tables never shrink here, which lets a recycled worklist serve a smaller routine without
    // any work.
    if (numbers <= count_.size()) return;
    count_.resize(numbers, 0);
    pos_.resize(numbers, 0);
}

void tindexedworklist::add(TSuperRegister number) {
    // Growing to at least twice the old size keeps repeated single adds cheap when numbers arrive
    // in rising order.
    if (number >= count_.size())
        reserve_numbers(static_cast<uint32_t>(std::max<size_t>(number + 1u, count_.size() * 2)));
    list.add(number);
    // `pos_` is exact while a number stands in the list once. From the second copy on it is not
    // maintained, and `find` scans instead.
    if (++count_[number] == 1) pos_[number] = list.length - 1;
}

// The signed 64-bit result holds every index of the list as well as -1 for "not there". With
// several copies the earliest one is given.
int64_t tindexedworklist::find(TSuperRegister number) const {
    if (number >= count_.size() || count_[number] == 0) return -1;
    if (count_[number] == 1) return pos_[number];
    for (uint32_t i = 0; i < list.length; ++i)
        if (list.buffer[i] == number) return i;
    return -1;
}

inline void tindexedworklist::forget_one(TSuperRegister number, uint32_t index) {
    // Must run after the list has removed the entry. Take the list 5, 7, 5 and delete index 0: the
    // last 5 fills the hole, giving 5, 7; the count of 5 drops from 2 to 1, and its place becomes
    // 0. If the last entry itself was removed, `index` equals the new length and nothing has
    // moved.
    --count_[number];
    // The last entry now fills the hole.
    if (index < list.length && count_[list.buffer[index]] == 1) pos_[list.buffer[index]] = index;
    if (count_[number] == 1) find_single(number);
}

void tindexedworklist::find_single(TSuperRegister number) {
    // A number that stood in the list twice has one exact place again.
    for (uint32_t i = 0; i < list.length; ++i)
        if (list.buffer[i] == number) {
            pos_[number] = i;
            break;
        }
}

void tindexedworklist::delete_index(uint32_t index) {
    // The number has to be read before the deletion, which puts another entry at this index.
    const TSuperRegister number = list.get(index);
    list.delete_index(index);
    forget_one(number, index);
}

TSuperRegister tindexedworklist::take_first() {
    const TSuperRegister number = list.take_first();
    // Taking the first entry leaves a hole at index 0 that the last entry fills, so the rest of
    // the list does not keep its order. The list must not be empty; the callers test that.
    forget_one(number, 0);
    return number;
}

bool tindexedworklist::delete_value(TSuperRegister number) {
    const int64_t index = find(number);
    // The result tells whether the number was present. Some callers use it to find out which
    // worklist held a register, others treat a missing entry as an internal error.
    if (index < 0) return false;
    delete_index(static_cast<uint32_t>(index));
    return true;
}

void tindexedworklist::clear() {
    // Resets just the counts of the numbers present, so the cost follows the length of the list
    // and not the highest number. Stale places do no harm, since `pos_` is not read while the
    // count is 0.
    for (uint32_t i = 0; i < list.length; ++i)
        count_[list.buffer[i]] = 0;
    list.clear();
}

void tindexedworklist::done() {
    list.done();
    count_.clear();
    pos_.clear();
}

void tindexedworklist::reindex() {
    for (uint32_t i = 0; i < list.length; ++i) {
        const TSuperRegister n = list.buffer[i];
        // For callers that reorder `list` directly. The counts do not change by that, but every
        // recorded place may, and a wrong one would make `delete_value` remove another register.
        if (count_[n] == 1) pos_[n] = i;
    }
}

// ---------------------------------------------------------------------------------------------
// Creation and hand-out

trgobj::trgobj(TRegisterType regtype, TSubRegister defaultsub,
               const std::vector<TSuperRegister>& usable, TSuperRegister first_imaginary,
               const tregnumberset& preserved)
    : register_type(regtype), default_subregister(defaultsub), preserved_registers(preserved),
      first_imaginary(first_imaginary), next_register(first_imaginary), usable_count(0) {
    if (usable.empty()) raise_internal_error(200210181);
    // More registers than the fixed array holds are cut off. The order given by the caller is
    // kept, and `assign_colours` tries the registers in that order.
    usable_count = static_cast<uint16_t>(std::min<size_t>(usable.size(), usable_registers.size()));
    std::copy_n(usable.begin(), usable_count, usable_registers.begin());
    reginfo_capacity = first_imaginary;
    // A recycled vector was emptied before it was stored, so the resize below creates fresh
    // entries and just the allocation is reused.
    if (!spare_storage_gone && !spare_storage.reginfo.empty()) {
        reginfo = std::move(spare_storage.reginfo.back());
        spare_storage.reginfo.pop_back();
    }
    reginfo.resize(first_imaginary);
    for (Treginfo& ri : reginfo) {
        ri.alias = no_register_number;
        // The largest 16-bit value keeps CPU registers at or above `usable_count`, so
        // `conservative` counts them as hard neighbours. `combine` may lower this degree step by
        // step, and the large start keeps it far from the threshold at which `decrement_degree`
        // would look for the register in the spill worklist.
        ri.degree = 65535;
    }
    // Needed from the start, because moves are recorded while code is generated; the other move
    // lists are made by `prepare_colouring`.
    worklist_moves = std::make_unique<TLinkedList>();
}

trgobj::~trgobj() {
    // The bitmap is cleared up to `next_register`, and the adjacency buffers are collected over
    // the same range. Both have to happen before `reginfo` is emptied, which would free the
    // buffers.
    release_bitmap();
    // Only imaginary registers have neighbour lists.
    if (!spare_storage_gone) keep_adjacency_buffers(reginfo, first_imaginary, next_register);
    if (spare_room(spare_storage.reginfo)) {
        reginfo.clear();
        spare_storage.reginfo.push_back(std::move(reginfo));
    }
    // Only an allocator that coloured has worklists worth keeping.
    if (worklists_ready_ && spare_room(spare_storage.worklists)) {
        // Clearing sets the counts back to 0, which the next owner relies on: a leftover count
        // would make `find` report a register that is not in the list.
        for (tindexedworklist* w : {&simplify_worklist, &freeze_worklist, &spill_worklist})
            w->clear();
        tspare_storage::tworklists& w = spare_storage.worklists.emplace_back();
        w.simplify = std::move(simplify_worklist);
        w.freeze = std::move(freeze_worklist);
        w.spill = std::move(spill_worklist);
        select_stack.clear();
        w.select = std::move(select_stack);
    }
}

void trgobj::take_spare_worklists() {
    // Set even when there is nothing to take, because from here on the worklists are in use and
    // the destructor should hand them on.
    worklists_ready_ = true;
    if (spare_storage_gone || spare_storage.worklists.empty()) return;
    // Entries already present would be lost by the moves below, so in that case the own buffers
    // are kept.
    if (!simplify_worklist.empty() || !freeze_worklist.empty() || !spill_worklist.empty() ||
        select_stack.length != 0)
        return;
    tspare_storage::tworklists& w = spare_storage.worklists.back();
    simplify_worklist = std::move(w.simplify);
    freeze_worklist = std::move(w.freeze);
    spill_worklist = std::move(w.spill);
    select_stack = std::move(w.select);
    // `w` refers to the last element of the pool, so it can be removed only after all four lists
    // have been moved out.
    spare_storage.worklists.pop_back();
}

void trgobj::release_bitmap() {
    if (!ibitmap) return;
    if (spare_room(spare_storage.bitmaps)) {
        ibitmap->clear(next_register);
        spare_storage.bitmaps.push_back(std::move(ibitmap));
    }
    ibitmap.reset();
}

TRegister trgobj::get_register(TAsmList& /*list*/, TSubRegister subreg) {
    // A class without subregisters ignores what the caller asked for.
    if (default_subregister == R_SUBNONE) subreg = R_SUBNONE;
    return make_register(register_type, subreg, new_register_number(subreg));
}

TSuperRegister trgobj::new_register_number(TSubRegister subreg) {
    const TSuperRegister result = next_register;
    // Computed in 32 bits so that the step past 65535 cannot wrap to 0 and slip under the limit.
    const uint32_t next = uint32_t{next_register} + 1;
    if (next >= register_number_limit) emit_message(msgid::parser_f_proceduretoocomplex);
    next_register = static_cast<TSuperRegister>(next);
    // Growing as soon as the next number reaches the capacity keeps `result` within the table. The
    // growth may move the vector, so no reference or pointer into `reginfo` may be held across a
    // call of this method.
    if (next >= reginfo_capacity) grow_reginfo();
    reginfo[result].subreg = subreg;
    return result;
}

void trgobj::grow_reginfo() {
    // The capacity never exceeds the limit, so the subtraction cannot wrap. The last step is
    // shortened to land exactly on 65534.
    if (register_number_limit - reginfo_capacity < reginfo_growth)
        reginfo_capacity = static_cast<uint16_t>(register_number_limit);
    else
        reginfo_capacity = static_cast<uint16_t>(reginfo_capacity + reginfo_growth);
    // The step doubles until it is at least 256, so small routines stay small and large ones do
    // not resize too often.
    if (reginfo_growth < 256) reginfo_growth = static_cast<uint16_t>(reginfo_growth * 2);
    reginfo.resize(reginfo_capacity);
}

void trgobj::alloc_cpu_register(TAsmList& list, TRegister r) {
    const TSuperRegister n = get_superregister(r);
    if (n >= first_imaginary) raise_internal_error(2003121503);
    // Recorded even when no markers are wanted: the set collects the CPU registers the routine
    // uses. Deallocation does not take the register out again.
    regset_include(used_registers, n);
    // The marker is tied to no instruction. `rewrite_spilled_instruction` therefore steps over
    // such markers whichever instruction they precede.
    if (markers_wanted) list.append(tai_regalloc::alloc(r, nullptr));
}

void trgobj::dealloc_cpu_register(TAsmList& list, TRegister r) {
    if (get_superregister(r) >= first_imaginary) raise_internal_error(2004020901);
    if (markers_wanted) list.append(tai_regalloc::dealloc(r, nullptr));
}

void trgobj::alloc_cpu_registers(TAsmList& list, const tregnumberset& regs) {
    for (uint32_t n = 0; n < first_imaginary; ++n)
        if (regset_contains(regs, n))
            alloc_cpu_register(list, make_register(register_type, default_subregister, n));
}

void trgobj::dealloc_cpu_registers(TAsmList& list, const tregnumberset& regs) {
    for (uint32_t n = 0; n < first_imaginary; ++n)
        if (regset_contains(regs, n))
            dealloc_cpu_register(list, make_register(register_type, default_subregister, n));
}

bool trgobj::has_imaginary_registers() const {
    return next_register > first_imaginary;
}

void trgobj::add_operand_conflicts(tai* /*p*/) {}

void trgobj::register_liveness_hook(TRegister /*r*/) {}

TSubRegister trgobj::spill_subregister(TRegister /*r*/) {
    return default_subregister;
}

bool trgobj::spill_hook(TAsmList& /*list*/, tai* /*pos*/, const treference& /*spilltemp*/,
                        TRegister /*r*/) {
    return false;
}

// ---------------------------------------------------------------------------------------------
// Recording during code generation

void trgobj::add_reg_instruction(tai* p, TRegister r) {
    const TSuperRegister n = get_superregister(r);
    // Numbers this allocator never handed out carry nothing to record.
    if (n < first_imaginary || n >= next_register) return;
    Treginfo& ri = reginfo[n];
    // Without tracking the first mention starts the range and each later one moves its end, which
    // is right as long as instructions are reported in list order.
    if (!live_range_tracking) {
        if (ri.live_start == nullptr) ri.live_start = p;
        ri.live_end = p;
        return;
    }
    // With tracking the first mention replaces an earlier start. A register that had no end yet
    // also gets its end here and is bound to the current period; one with an end, say from code
    // recorded before, keeps that end.
    if (!ri.flags.contains(ri_tracked)) {
        ri.flags.include(ri_tracked);
        ri.live_start = p;
        if (ri.live_end == nullptr) {
            ri.tracked_period = tracking_period_;
            ri.live_end = p;
        }
    } else if (ri.tracked_period == tracking_period_) {
        ri.live_end = p;
    }
}

void trgobj::add_move_instruction(tai_cpu_abstract* instr) {
    auto* m = new Tmoveins;
    // `moveset` names the linked list that holds the move, and the two have to change together,
    // since `unlink_move` picks the list by it.
    m->moveset = ms_worklist_moves;
    m->source = get_superregister(instr->oper[1].reg);
    m->destination = get_superregister(instr->oper[0].reg);
    // The number gives the moves a fixed order, by which `sort_move_list` sorts and
    // `move_list_contains` searches.
    m->seq = move_seq_++;
    worklist_moves->insert(m);
    if (m->source >= reginfo.size() || m->destination >= reginfo.size())
        raise_internal_error(200310095);
    const auto append_to = [this, m](TSuperRegister n) {
        auto& ml = reginfo[n].movelist;
        if (!ml) ml = std::make_unique<move_list>();
        ml->append(m);
    };
    append_to(m->source);
    // A move of a register onto itself is entered once, which keeps each move list free of
    // duplicates. These lists hold bare pointers to moves that stand in one of the linked lists.
    if (m->destination != m->source) append_to(m->destination);
}

void trgobj::set_live_range_tracking(bool on) {
    // A new period: no register counts as started in it yet.
    if (on) ++tracking_period_;
    live_range_tracking = on;
}

void trgobj::register_colour(TRegister& r) const {
    if (get_register_type(r) != register_type) raise_internal_error(200602021);
    const TSuperRegister n = get_superregister(r);
    // A number outside the table is left as it is. For a register that got no colour, the colour
    // field holds its own number.
    if (n < reginfo.size()) set_superregister(r, reginfo[n].colour);
}

// ---------------------------------------------------------------------------------------------
// Interference graph

void trgobj::add_neighbour(TSuperRegister a, TSuperRegister b) {
    Tsuperregisterworklist& adj = reginfo[a].adjlist;
    // Only a list that never had a buffer gets a spare one; doing so later would drop its entries.
    if (adj.capacity == 0) give_spare_buffer(adj);
    adj.add(b);
    // A potential spill is chosen by adjacency length: record the new one.
    if (!spill_worklist.empty())
        if (const int64_t index = spill_worklist.find(a); index >= 0)
            note_spill_candidate(static_cast<uint32_t>(index));
}

inline void trgobj::add_new_edge(TSuperRegister u, TSuperRegister v) {
    // `add_pair` tells whether the pair is new. Without that test a repeated edge would enter the
    // adjacency lists twice and inflate the degrees. The bitmap must exist when this is called.
    if (u == v || !ibitmap->add_pair(u, v)) return;
    // CPU registers get no list; their conflicts are found through the bitmap and through the
    // lists of their imaginary neighbours.
    if (is_imaginary(u)) add_neighbour(u, v);
    if (is_imaginary(v)) add_neighbour(v, u);
}

void trgobj::add_edge(TSuperRegister u, TSuperRegister v) {
    if (u == v) return;
    if (!ibitmap) ibitmap = take_bitmap();
    add_new_edge(u, v);
}

void trgobj::add_edges_from_live(TSuperRegister u) {
    const uint32_t live = live_registers.length;
    if (live == 0) return;
    // `u` may itself be among the live registers, as after an allocation marker; the edge
    // functions skip a pair of equal numbers.
    const TSuperRegister* regs = live_registers.buffer.get();
    uint32_t i = 0;
    // The bitmap is made by the first edge that is not a loop.
    if (!ibitmap) {
        for (; i < live && !ibitmap; ++i)
            add_edge(u, get_alias(regs[i]));
    }
    // Before the first coalescing every register is its own alias.
    if (coalesced_nodes.length == 0)
        for (; i < live; ++i)
            add_new_edge(u, regs[i]);
    else
        for (; i < live; ++i)
            add_new_edge(u, get_alias(regs[i]));
}

TSuperRegister trgobj::get_alias(TSuperRegister n) const {
    // `combine` merges registers that are the ends of their chains, so the walk ends and cannot
    // run in a circle. A chain such as 80 to 75 to 3 arises when 75 is merged after 80 was merged
    // into it.
    while (reginfo[n].flags.contains(ri_coalesced))
        n = reginfo[n].alias;
    return n;
}

void trgobj::insert_live_range_markers(TAsmList& list, TSuperRegister n) {
    const Treginfo& ri = reginfo[n];
    // A register that was handed out but never mentioned by an instruction has no range and gets
    // no markers.
    if (ri.live_start == nullptr) return;
    const TRegister r = make_register(register_type, ri.subreg, n);
    tai* start = ri.live_start;
    list.insert_before(tai_regalloc::alloc(r, start->typ == ait_instruction ? start : nullptr),
                       start);

    tai* end = ri.live_end;
    tai_regalloc* dealloc = tai_regalloc::dealloc(r, end->typ == ait_instruction ? end : nullptr);
    // Die before the last use, but after the allocations made for that same instruction.
    tai* p = end;
    // Stepping back over the allocations puts the deallocation in front of them. A register
    // starting at this instruction then gets no edge from the marker walk to one that ends here,
    // so both may share a colour. The walk stops at the register's own allocation, so a range of a
    // single instruction is still opened before it is closed.
    while (tai_regalloc* prev = as_regalloc(p->previous)) {
        if (prev->ratype != ra_alloc ||
            (get_register_type(prev->reg) == register_type && get_superregister(prev->reg) == n))
            break;
        p = prev;
    }
    // A range that ends on a sync marker is closed behind that marker; if nothing follows it, the
    // deallocation goes to the end of the list.
    if (const tai_regalloc* ra = as_regalloc(p); ra != nullptr && ra->ratype == ra_sync)
        p = next_item(p);
    if (p != nullptr)
        list.insert_before(dealloc, p);
    else
        list.append(dealloc);
}

void trgobj::insert_all_live_range_markers(TAsmList& list) {
    for (uint32_t n = first_imaginary; n < next_register; ++n)
        insert_live_range_markers(list, static_cast<TSuperRegister>(n));
}

// ---------------------------------------------------------------------------------------------
// The driver

void trgobj::do_register_allocation(TAsmList& list, tai* headertai) {
    // Without imaginary registers the graph of the CPU registers decides nothing: no walk.
    if (!has_imaginary_registers()) {
        if (drop_all_markers) remove_all_markers(list);
        return;
    }
    // The walk below learns from the markers what is live, so they have to be in place before it
    // starts.
    insert_all_live_range_markers(list);
    ibitmap = take_bitmap();

    live_registers.clear();
    tai* start = headertai != nullptr ? headertai : static_cast<tai*>(list.first());
    for (tai* p = start; p != nullptr; p = next_item(p)) {
        if (tai_regalloc* ra = as_regalloc(p);
            ra != nullptr && get_register_type(ra->reg) == register_type) {
            const TSuperRegister n = get_superregister(ra->reg);
            switch (ra->ratype) {
            case ra_alloc:
                // From its allocation on, a register conflicts with all registers live at that
                // point. Later ones add their own edges to it when their allocation is reached.
                live_registers.add(n);
                add_edges_from_live(n);
                break;
            case ra_dealloc:
                // A register that was live met every register live now while both were: its
                // edges exist. Only a deallocation without allocation can add new ones.
                if (!live_registers.delete_value(n)) add_edges_from_live(n);
                break;
            case ra_sync:
            case ra_resize: break;
            }
            // Called after the live set has been updated, so an override sees the state behind the
            // marker.
            register_liveness_hook(ra->reg);
        } else if (p->typ == ait_instruction) {
            add_operand_conflicts(p);
        }
    }

    // With this switch the graph is built but nothing is coloured, and the instructions keep their
    // imaginary registers.
    if (current_settings.global_switches.contains(cs_no_regalloc)) {
        release_bitmap();
        if (drop_all_markers) remove_all_markers(list);
        return;
    }

    // Each round colours the whole graph. Registers left without a colour are moved to memory,
    // which adds short-lived registers and calls for another round. It ends when nothing is
    // spilled or no instruction had to be rewritten; a 21st round that still spills is an internal
    // error.
    uint32_t spill_passes = 0;
    for (;;) {
        prepare_colouring();
        colour_registers();
        finish_colouring();
        if (spilled_nodes.length == 0) break;
        if (++spill_passes > 20) raise_internal_error(200309041);
        if (!spill_registers(list, headertai)) break;
    }

    release_bitmap();
    translate_registers(list);
}

namespace {

/// Frees marker `p` and the markers right after it in one step; gives the item after them.
tai* drop_marker_run(TAsmList& list, tai* p) {
    // Just the item type is tested, so markers of every register class go, also those another
    // allocator has inserted.
    tai* stop = next_item(p);
    while (stop != nullptr && stop->typ == ait_regalloc)
        stop = next_item(stop);
    // The bounds are exclusive: the item before the run and the one after it both stay.
    list.delete_between(p->previous, stop);
    return stop;
}

} // namespace

void trgobj::remove_all_markers(TAsmList& list) {
    for (tai* p = static_cast<tai*>(list.first()); p != nullptr;)
        p = p->typ == ait_regalloc ? drop_marker_run(list, p) : next_item(p);
}

void trgobj::translate_registers(TAsmList& list) {
    if (!has_imaginary_registers()) return;
    // Nothing below hands out registers, so the table cannot move while this pointer is used.
    const Treginfo* const info = reginfo.data();
    const size_t known = reginfo.size();
    const auto colour_of = [info, known](TRegister& r) {
        const TSuperRegister n = get_superregister(r);
        if (n < known) set_superregister(r, info[n].colour);
    };
    for (tai* p = static_cast<tai*>(list.first()); p != nullptr;) {
        if (drop_all_markers && p->typ == ait_regalloc) {
            p = drop_marker_run(list, p);
            continue;
        }
        // The current item may be freed below, so its successor is fetched first.
        tai* next = next_item(p);
        if (tai_regalloc* ra = as_regalloc(p);
            ra != nullptr && get_register_type(ra->reg) == register_type) {
            switch (ra->ratype) {
            case ra_sync:
            case ra_resize:
                // Sync and resize markers are removed, not renamed.
                list.remove(ra);
                delete ra;
                p = next;
                continue;
            case ra_alloc:
            case ra_dealloc: colour_of(ra->reg); break;
            }
            // Two ranges that follow each other directly may have got the same colour. If 70 and
            // 71 both became 3, deallocating 3 and allocating it at once says nothing, and both
            // markers go. The earlier marker was renamed when the walk passed it, so the
            // comparison sees final registers.
            if (tai_regalloc* prev = as_regalloc(ra->previous);
                ra->ratype == ra_alloc && prev != nullptr && prev->ratype == ra_dealloc &&
                prev->reg == ra->reg) {
                list.remove(prev);
                delete prev;
                list.remove(ra);
                delete ra;
            }
        } else if (p->typ == ait_instruction) {
            auto* instr = static_cast<tai_cpu_abstract*>(p);
            current_filepos = instr->fileinfo;
            // The fields are renamed in place, so this has to come before the test for moves onto
            // the same register: a coalesced move such as 71 to 70 becomes visible as one only
            // when both carry their colour.
            for_each_register_field(instr, register_type, register_type == R_INTREGISTER,
                                    [&](TRegister& r, auto) { colour_of(r); });
            // Only an instruction of two equal register operands can move a register onto
            // itself.
            if (instr->ops == 2 && instr->oper[0].typ == top_reg && instr->oper[1].typ == top_reg &&
                instr->oper[0].reg == instr->oper[1].reg &&
                instr->is_same_register_move(register_type)) {
                list.remove(instr);
                delete instr;
            }
        }
        p = next;
    }
    if (current_procinfo != nullptr) current_filepos = current_procinfo->exit_pos;
}

// ---------------------------------------------------------------------------------------------
// Colouring

void trgobj::prepare_colouring() {
    // Fills the worklists from the adjacency lists, so a later round starts from the graph as the
    // spilling left it.
    make_work_lists();
    // The move lists of an earlier pass were emptied by `finish_colouring`.
    for (auto* l : {&active_moves, &frozen_moves, &coalesced_moves, &constrained_moves})
        if (!*l) *l = std::make_unique<TLinkedList>();
    select_stack.clear();
}

void trgobj::finish_colouring() {
    // All moves are dropped after a round, so a later one does not try them again. Merges already
    // made remain, because neither `ri_coalesced` nor `coalesced_nodes` is reset here. The move
    // lists of the registers have to go along, as their pointers refer to these moves.
    worklist_moves->clear();
    for (auto* l : {&active_moves, &frozen_moves, &coalesced_moves, &constrained_moves})
        (*l)->clear();
    // Only a recorded move made move lists.
    if (move_seq_ != 0)
        for (uint32_t n = 0; n < next_register; ++n)
            reginfo[n].movelist.reset();
}

void trgobj::make_work_lists() {
    if (!worklists_ready_) take_spare_worklists();
    // The heap describes places in the spill worklist, so it starts empty together with it.
    spill_candidates_.clear();
    for (tindexedworklist* w : {&simplify_worklist, &freeze_worklist, &spill_worklist})
        w->reserve_numbers(next_register);
    for (uint32_t i = first_imaginary; i < next_register; ++i) {
        const auto n = static_cast<TSuperRegister>(i);
        Treginfo& ri = reginfo[n];
        ri.degree = static_cast<uint16_t>(adjacency_length(n));
        // With 10 usable registers, degree 10 goes to the spill worklist, degree 9 to the freeze
        // worklist if a move may still be coalesced, and otherwise to the simplify worklist. Each
        // register starts in exactly one of them.
        if (ri.degree >= usable_count)
            spill_worklist_add(n);
        else if (move_related(n))
            freeze_worklist.add(n);
        else
            simplify_worklist.add(n);
    }
    sort_simplify_worklist();
}

void trgobj::sort_simplify_worklist() {
    const uint32_t len = simplify_worklist.length();
    TSuperRegister* regs = simplify_worklist.list.buffer.get();
    // Already in order (every key at least its predecessor's): the sort would move nothing.
    bool sorted = true;
    for (uint32_t i = 1; i < len && sorted; ++i)
        sorted = adjacency_length(regs[i - 1]) <= adjacency_length(regs[i]);
    if (sorted) return;
    // The key (the adjacency length, below 65534 numbers) is read once into the word above the
    // number: a word is below another's key part exactly when its key is below the other key,
    // so the sort moves the entries as one comparing keys would.
    thread_local std::vector<uint32_t> entries;
    entries.resize(len);
    uint32_t* words = entries.data();
    for (uint32_t i = 0; i < len; ++i)
        words[i] = adjacency_length(regs[i]) << 16 | regs[i];
    // Masking `b` leaves its key alone. An entry with length 3 and number 40 is 0x00030028, which
    // is not below 0x00030000, so equal lengths count as equal whatever the numbers are. A length
    // of 2 gives at most 0x0002FFFF and is below it.
    shell_sort(words, len, [](uint32_t a, uint32_t b) { return a < (b & 0xFFFF0000u); });
    for (uint32_t i = 0; i < len; ++i)
        regs[i] = static_cast<TSuperRegister>(words[i] & 0xFFFFu);
    // The entries were reordered behind the back of the worklist, so its recorded places have to
    // be renewed.
    simplify_worklist.reindex();
}

bool trgobj::move_related(TSuperRegister n) const {
    const move_list* ml = reginfo[n].movelist.get();
    if (ml == nullptr) return false;
    for (uint32_t i = 0; i < ml->count; ++i) {
        const Tmoveset s = ml->data[i]->moveset;
        // Moves in these two sets may still be coalesced. Those already merged, constrained or
        // frozen no longer keep a register from being simplified.
        if (s == ms_worklist_moves || s == ms_active_moves) return true;
    }
    return false;
}

void trgobj::colour_registers() {
    // Each step can refill a worklist of higher priority, so the choice starts from the top every
    // time. Simplifying goes first as it costs nothing, then merging; giving up moves comes next,
    // and a possible spill last.
    for (;;) {
        if (!simplify_worklist.empty())
            simplify();
        else if (!worklist_moves->is_empty())
            coalesce();
        else if (!freeze_worklist.empty())
            freeze();
        else if (!spill_worklist.empty())
            select_spill();
        else
            break;
    }
    assign_colours();
}

void trgobj::simplify() {
    const TSuperRegister n = simplify_worklist.take_first();
    select_stack.add(n);
    // Marks the register as taken out of the graph. Its edges stay in the adjacency lists, so the
    // users of those lists have to test this flag.
    reginfo[n].flags.include(ri_selected);
    const Tsuperregisterworklist& adj = reginfo[n].adjlist;
    for (uint32_t i = 0; i < adj.length; ++i) {
        const TSuperRegister m = adj.buffer[i];
        if (is_imaginary(m) && !reginfo[m].flags.contains(ri_coalesced) &&
            !reginfo[m].flags.contains(ri_selected))
            decrement_degree(m);
    }
}

void trgobj::decrement_degree(TSuperRegister m) {
    Treginfo& ri = reginfo[m];
    const uint16_t d = ri.degree;
    if (d == 0) raise_internal_error(200312151);
    ri.degree = static_cast<uint16_t>(d - 1);
    // Only the step from `usable_count` to one less matters: there the register becomes certain to
    // find a colour. With 10 usable registers this is the step from 10 to 9; every other step just
    // changes the number.
    if (d != usable_count) return;
    enable_moves(m);
    if (const Tsuperregisterworklist* adj = &ri.adjlist; adj->length != 0)
        for (uint32_t i = 0; i < adj->length; ++i) {
            const TSuperRegister n = adj->buffer[i];
            if (reginfo[n].flags.contains(ri_coalesced) || reginfo[n].flags.contains(ri_selected))
                enable_moves(n);
        }
    // A register at or above the threshold has to stand in the spill worklist, so failing to find
    // it there means that degree and worklists disagree.
    if (!spill_worklist_delete(m)) raise_internal_error(200310145);
    if (move_related(m))
        freeze_worklist.add(m);
    else
        simplify_worklist.add(m);
}

void trgobj::unlink_move(Tmoveins* m) {
    // The move has to leave its list before `moveset` is changed, otherwise the wrong list would
    // be asked to remove it. The caller then sets the new value and links the move again.
    switch (m->moveset) {
    case ms_coalesced_moves: coalesced_moves->remove(m); break;
    case ms_constrained_moves: constrained_moves->remove(m); break;
    case ms_frozen_moves: frozen_moves->remove(m); break;
    case ms_worklist_moves: worklist_moves->remove(m); break;
    case ms_active_moves: active_moves->remove(m); break;
    }
}

void trgobj::enable_moves(TSuperRegister n) {
    const move_list* ml = reginfo[n].movelist.get();
    if (ml == nullptr) return;
    for (uint32_t i = 0; i < ml->count; ++i) {
        Tmoveins* m = ml->data[i];
        // Brings back moves that failed the tests before. The degrees around them have changed
        // since, so another try may succeed.
        if (m->moveset != ms_active_moves) continue;
        unlink_move(m);
        m->moveset = ms_worklist_moves;
        worklist_moves->append(m);
    }
}

void trgobj::coalesce() {
    auto* m = static_cast<Tmoveins*>(worklist_moves->take_first());
    const TSuperRegister x = get_alias(m->source);
    const TSuperRegister y = get_alias(m->destination);
    TSuperRegister u = x;
    TSuperRegister v = y;
    // Arranges the pair so that a CPU register, if there is one, is `u`. `combine` merges `v` into
    // `u`, and a CPU register must be the one that survives. If both are CPU registers, `v` is one
    // too, and the move is constrained below.
    if (!is_imaginary(y)) {
        u = y;
        v = x;
    }
    // Earlier merges have already joined both ends, so there is nothing left to do but to count
    // the move as done.
    if (u == v) {
        m->moveset = ms_coalesced_moves;
        coalesced_moves->insert(m);
        add_worklist(u);
    } else if (!is_imaginary(v) || ibitmap->get(u, v)) {
        m->moveset = ms_constrained_moves;
        constrained_moves->insert(m);
        add_worklist(u);
        add_worklist(v);
    } else if ((!is_imaginary(u) && adjacent_ok(u, v)) || (is_imaginary(u) && conservative(u, v))) {
        m->moveset = ms_coalesced_moves;
        coalesced_moves->insert(m);
        combine(u, v);
        add_worklist(u);
    } else {
        // The move waits until `enable_moves` offers it again or `freeze_moves` gives it up.
        m->moveset = ms_active_moves;
        active_moves->insert(m);
    }
}

void trgobj::add_worklist(TSuperRegister u) {
    if (!is_imaginary(u) || move_related(u) || reginfo[u].degree >= usable_count) return;
    // A register of low degree that has just lost its last open move is expected in the freeze
    // worklist, and its absence is an internal error.
    if (!freeze_worklist.delete_value(u)) raise_internal_error(200308161);
    simplify_worklist.add(u);
}

bool trgobj::neighbour_ok(TSuperRegister t, TSuperRegister r) const {
    // A neighbour `t` is no obstacle if it is a CPU register, if its low degree lets it be
    // simplified anyway, or if it already conflicts with `r`, since the merge then adds no edge to
    // it.
    return !is_imaginary(t) || reginfo[t].degree < usable_count || ibitmap->get(r, t);
}

bool trgobj::adjacent_ok(TSuperRegister u, TSuperRegister v) const {
    const Treginfo& rv = reginfo[v];
    if (rv.flags.contains(ri_coalesced) || rv.flags.contains(ri_selected)) return true;
    if (const Tsuperregisterworklist* adj = &rv.adjlist; adj->length != 0)
        for (uint32_t i = 0; i < adj->length; ++i)
            if (!neighbour_ok(adj->buffer[i], u)) return false;
    return true;
}

bool trgobj::conservative(TSuperRegister u, TSuperRegister v) {
    const Treginfo& ru = reginfo[u];
    const bool skip = ru.flags.contains(ri_coalesced) || ru.flags.contains(ri_selected);
    // The stamps mark the neighbours of `u`. Raising the generation invalidates all old marks at
    // once, so the array need not be cleared for each call.
    if (briggs_stamp_.size() < next_register) briggs_stamp_.resize(next_register, 0);
    // When the counter wraps to 0, old stamps could match again, so they are wiped and counting
    // restarts at 1.
    if (++briggs_generation_ == 0) {
        std::fill(briggs_stamp_.begin(), briggs_stamp_.end(), 0);
        briggs_generation_ = 1;
    }
    uint32_t k = 0;
    if (const Tsuperregisterworklist* adj = &ru.adjlist; !skip)
        for (uint32_t i = 0; i < adj->length; ++i) {
            const TSuperRegister n = adj->buffer[i];
            briggs_stamp_[n] = briggs_generation_;
            if (reginfo[n].degree >= usable_count) ++k;
        }
    if (const Tsuperregisterworklist* adj = &reginfo[v].adjlist; !skip)
        for (uint32_t i = 0; i < adj->length; ++i) {
            const TSuperRegister n = adj->buffer[i];
            if (briggs_stamp_[n] != briggs_generation_ && reginfo[n].degree >= usable_count) ++k;
        }
    // The merged register can still be simplified if fewer than `usable_count` of its neighbours
    // have a high degree. With 10 usable registers, 6 such neighbours of `u` and 5 of `v`, 2 of
    // them shared, the count is 6 + 3 = 9, and the merge is allowed.
    return k < usable_count;
}

void trgobj::combine(TSuperRegister u, TSuperRegister v) {
    // `v` leaves the graph, so it has to leave its worklist, whichever of the two holds it.
    if (!freeze_worklist.delete_value(v)) spill_worklist_delete(v);
    coalesced_nodes.add(v);
    reginfo[v].flags.include(ri_coalesced);
    reginfo[v].alias = u;

    if (move_list* mu = reginfo[u].movelist.get()) {
        // Sorting pays only once the unsorted tail is longer than an eighth of the list. With 80
        // moves a tail of 11 triggers it (88 > 80), while a tail of 10 does not.
        if ((mu->count - mu->sorted_until) * 8 > mu->count) sort_move_list(*mu);
        // The moves of `v` now concern `u`. Some are in both lists, such as one that directly
        // connects the two, and must not be entered twice.
        if (const move_list* mv = reginfo[v].movelist.get())
            for (uint32_t i = 0; i < mv->count; ++i)
                if (!move_list_contains(*mu, mv->data[i])) mu->append(mv->data[i]);
    }
    enable_moves(v);

    if (const Tsuperregisterworklist* adj = &reginfo[v].adjlist; adj->length != 0)
        for (uint32_t i = 0; i < adj->length; ++i) {
            const TSuperRegister t = adj->buffer[i];
            const Treginfo& rt = reginfo[t];
            if (rt.flags.contains(ri_coalesced)) continue;
            // A neighbour `t` of both registers has one neighbour less after the merge: a degree
            // of 5 becomes 4. Otherwise `u` takes the place of `v` for `t`, whose degree stays,
            // and `u` gains a neighbour.
            if (ibitmap->get(t, u)) {
                if (!rt.flags.contains(ri_selected)) decrement_degree(t);
            } else {
                add_edge(t, u);
                if (is_imaginary(u) && !rt.flags.contains(ri_selected)) ++reginfo[u].degree;
            }
        }
    // The new edges may have lifted `u` to the threshold, and then it belongs in the spill
    // worklist.
    if (reginfo[u].degree >= usable_count && freeze_worklist.delete_value(u)) spill_worklist_add(u);
}

void trgobj::freeze() {
    const TSuperRegister u = freeze_worklist.take_first();
    // Giving up the moves of `u` lets it be simplified. It will no longer be merged through them,
    // so those copies stay unless both ends happen to get the same colour.
    simplify_worklist.add(u);
    freeze_moves(u);
}

void trgobj::freeze_moves(TSuperRegister u) {
    const move_list* ml = reginfo[u].movelist.get();
    if (ml == nullptr) return;
    const TSuperRegister au = get_alias(u);
    for (uint32_t i = 0; i < ml->count; ++i) {
        Tmoveins* m = ml->data[i];
        if (m->moveset != ms_worklist_moves && m->moveset != ms_active_moves) continue;
        // Finds the other end of the move, whichever side `u` is on, taking earlier merges into
        // account.
        const TSuperRegister v =
            get_alias(m->destination) == au ? get_alias(m->source) : get_alias(m->destination);
        unlink_move(m);
        // Has to be set before `move_related(v)` is asked, because this same move also stands in
        // the list of `v` and would still count as open.
        m->moveset = ms_frozen_moves;
        frozen_moves->insert(m);
        if (is_imaginary(v) && !move_related(v) && reginfo[v].degree < usable_count) {
            freeze_worklist.delete_value(v);
            simplify_worklist.add(v);
        }
    }
}

void trgobj::note_spill_candidate(uint32_t index) {
    // After the last entry was deleted no other has moved into its place, so there is nothing to
    // record.
    if (index >= spill_worklist.length()) return;
    const TSuperRegister n = spill_worklist.get(index);
    // Older heap entries for the same register are not searched for; `select_spill` recognises and
    // discards them when they come up.
    spill_candidates_.push_back({adjacency_length(n), index, n});
    std::push_heap(spill_candidates_.begin(), spill_candidates_.end(), spill_candidate_below);
}

void trgobj::spill_worklist_add(TSuperRegister n) {
    spill_worklist.add(n);
    note_spill_candidate(spill_worklist.length() - 1);
}

bool trgobj::spill_worklist_delete(TSuperRegister n) {
    const int64_t index = spill_worklist.find(n);
    if (index < 0) return false;
    spill_worklist.delete_index(static_cast<uint32_t>(index));
    // The last entry has moved into the hole.
    note_spill_candidate(static_cast<uint32_t>(index));
    return true;
}

void trgobj::select_spill() {
    // The entry with the longest adjacency list, the earliest on equal lengths.
    for (;;) {
        // The heap cannot be empty while the worklist has entries, because each add, each change
        // of place and each longer adjacency list pushes a new candidate.
        const tspillcandidate top = spill_candidates_.front();
        std::pop_heap(spill_candidates_.begin(), spill_candidates_.end(), spill_candidate_below);
        spill_candidates_.pop_back();
        // A candidate counts only if register, place and length all still match. If register 70 at
        // index 3 grew from 12 to 13 neighbours, the heap holds both versions; the one with 13
        // comes up first, and the one with 12 fails this test later.
        if (top.index < spill_worklist.length() && spill_worklist.get(top.index) == top.number &&
            adjacency_length(top.number) == top.length) {
            spill_worklist.delete_index(top.index);
            note_spill_candidate(top.index);
            // The choice is not a spill yet. The register goes through the select stack like the
            // others, and `assign_colours` may still find a colour for it.
            simplify_worklist.add(top.number);
            freeze_moves(top.number);
            return;
        }
    }
}

void trgobj::assign_colours() {
    spilled_nodes.clear();
    for (uint32_t n = 0; n < next_register; ++n) {
        Treginfo& ri = reginfo[n];
        // Until a colour is found, a register stands for itself. CPU registers are thereby
        // coloured with their own number from the start.
        ri.colour = static_cast<TSuperRegister>(n);
        if (n < first_imaginary)
            ri.flags.include(ri_coloured);
        else
            ri.flags.exclude(ri_coloured);
    }

    // Takes the registers in the reverse order of their removal. Those removed later are coloured
    // already, and those removed earlier will respect the colour chosen now.
    for (uint32_t i = select_stack.length; i-- > 0;) {
        const TSuperRegister n = select_stack.buffer[i];
        // A coalesced register takes its alias's colour below; colouring it here would only
        // mark a register used or spill a register that has no uses of its own.
        if (reginfo[n].flags.contains(ri_coalesced)) continue;
        tregnumberset forbidden{};
        if (const Tsuperregisterworklist* adj = &reginfo[n].adjlist; adj->length != 0)
            for (uint32_t j = 0; j < adj->length; ++j) {
                const Treginfo& rt = reginfo[get_alias(adj->buffer[j])];
                // Neighbours without a colour forbid nothing. The bound keeps numbers that do not
                // fit the set out of it.
                if (rt.flags.contains(ri_coloured) && rt.colour <= 255)
                    regset_include(forbidden, rt.colour);
            }
        bool found = false;
        for (uint32_t k = 0; k < usable_count; ++k) {
            const TSuperRegister c = usable_registers[k];
            if (regset_contains(forbidden, c)) continue;
            reginfo[n].colour = c;
            reginfo[n].flags.include(ri_coloured);
            regset_include(used_registers, c);
            found = true;
            break;
        }
        // The register keeps its own number as colour and is left to `spill_registers`.
        if (!found) spilled_nodes.add(n);
    }

    for (uint32_t i = 0; i < coalesced_nodes.length; ++i) {
        const TSuperRegister n = coalesced_nodes.buffer[i];
        // The alias may itself have been merged later: follow the chain to the end.
        const TSuperRegister c = reginfo[get_alias(n)].colour;
        reginfo[n].colour = c;
        // A CPU register that others were merged into is not on the select stack, so its use
        // through a merge is recorded here.
        if (c < 32) regset_include(used_registers, c);
    }
}

// ---------------------------------------------------------------------------------------------
// Spilling

int32_t trgobj::spill_temp_size(TSuperRegister n) {
    const TCgSize own =
        arm_register_operand_size(make_register(register_type, reginfo[n].subreg, n));
    const TCgSize whole = arm_register_operand_size(make_register(register_type, R_SUBNONE, n));
    // The slot is large enough for the register as allocated and for the whole register, because
    // instructions may access it through different subregisters.
    return std::max<int32_t>(cgsize_bytes[own], cgsize_bytes[whole]);
}

void trgobj::insert_spill_load(TAsmList& list, tai* pos, const treference& spilltemp, TRegister r) {
    taicpu* ins = arm_spill_load_instruction(spilltemp, r);
    // A null `pos` means that the load belongs in front of the first item of the list.
    if (pos != nullptr)
        list.insert_after(ins, pos);
    else
        list.insert(ins);
    // Starts the live range of the new register at its load; the caller extends it to the
    // instruction that reads the value.
    add_reg_instruction(ins, r);
}

void trgobj::insert_spill_store(TAsmList& list, tai* pos, const treference& spilltemp,
                                TRegister r) {
    taicpu* ins = arm_spill_store_instruction(r, spilltemp);
    if (pos != nullptr)
        list.insert_after(ins, pos);
    else
        list.insert(ins);
    add_reg_instruction(ins, r);
}

TRegister trgobj::get_immediate_register(TAsmList& /*list*/, TSubRegister subreg) {
    const TSuperRegister n = new_register_number(subreg);
    const TRegister r = make_register(register_type, subreg, n);
    // The register conflicts with everything live at this moment, so the caller must have set up
    // `live_registers` for the instruction first.
    live_registers.add(n);
    add_edges_from_live(n);
    register_liveness_hook(r);
    return r;
}

void trgobj::release_immediate_register(TAsmList& list, TRegister r) {
    live_registers.delete_value(get_superregister(r));
    // Writes the markers from the range recorded so far, so each instruction that uses the
    // register has to be reported before this call.
    insert_live_range_markers(list, get_superregister(r));
}

void trgobj::clear_interferences(TSuperRegister n) {
    Tsuperregisterworklist& adj = reginfo[n].adjlist;
    for (uint32_t i = 0; i < adj.length; ++i) {
        const TSuperRegister t = adj.buffer[i];
        // The edge has to vanish from the bitmap in both directions and from the neighbour's list.
        // If the bitmap kept it, the same pair could not be entered again; the degrees are
        // recomputed by `make_work_lists`.
        ibitmap->set(n, t, false);
        ibitmap->set(t, n, false);
        // No register has itself as neighbour: `t`'s list is another one.
        reginfo[t].adjlist.delete_value(n);
    }
    adj.clear();
}

bool trgobj::spill_registers(TAsmList& list, tai* headertai) {
    bool result = false;
    live_registers.clear();
    // All registers return to the graph for the next round, so none may still count as taken out.
    for (uint32_t n = first_imaginary; n < next_register; ++n)
        reginfo[n].flags.exclude(ri_selected);

    // Indexed by register number and sized before the rewriting. Registers created during the walk
    // have no slot, and none is looked up for them.
    std::vector<treference> spilltemps(next_register);
    auto spillset = std::make_unique<tsuperregisterbitset>();
    // The temp allocations are collected apart and then placed right behind the header, ahead of
    // the code that uses the slots.
    TAsmList templist;
    for (uint32_t i = 0; i < spilled_nodes.length; ++i) {
        const TSuperRegister n = spilled_nodes.buffer[i];
        spillset->set(n);
        clear_interferences(n);
        temp_generator->get_temp(templist, spill_temp_size(n), tt_noreuse, spilltemps[n]);
    }
    list.insert_list_after(headertai, templist);

    tai* p = headertai != nullptr ? headertai : static_cast<tai*>(list.first());
    while (p != nullptr) {
        if (tai_regalloc* ra = as_regalloc(p);
            ra != nullptr && get_register_type(ra->reg) == register_type) {
            const TSuperRegister n = get_superregister(ra->reg);
            // A spilled register no longer occupies a CPU register, so its markers go, and it does
            // not enter the live set.
            if (spillset->test(n)) {
                tai* next = next_item(p);
                list.remove(ra);
                delete ra;
                p = next;
                continue;
            }
            if (ra->ratype == ra_alloc)
                live_registers.add(n);
            else if (ra->ratype == ra_dealloc)
                live_registers.delete_value(n);
        } else if (p->typ == ait_instruction) {
            auto* instr = static_cast<tai_cpu_abstract*>(p);
            current_filepos = instr->fileinfo;
            if (rewrite_spilled_instruction(list, instr, *spillset, spilltemps)) result = true;
        }
        // Read after the rewrite: the stores and markers put behind the instruction are walked
        // too, so the live registers stay right.
        p = next_item(p);
    }
    if (current_procinfo != nullptr) current_filepos = current_procinfo->exit_pos;

    // The slots are released at the end of the list, so each one stays reserved over the whole
    // routine.
    for (uint32_t i = 0; i < spilled_nodes.length; ++i)
        temp_generator->unget_temp(list, spilltemps[spilled_nodes.buffer[i]]);
    return result;
}

void trgobj::record_spill_operand(tspillinfo& info, TRegister r, topertype usage,
                                  const tsuperregisterbitset& spillset, bool& touched) const {
    // Works with the alias, so registers merged into one another share an entry, a slot and a
    // replacement.
    const TSuperRegister a = get_alias(get_superregister(r));
    uint32_t j = 0;
    while (j < info.count && info.regs[j].spillreg != a)
        ++j;
    if (j == info.count) {
        // An instruction with more distinct registers than the table holds is an internal error,
        // raised before anything is written past its end.
        if (j >= info.regs.size()) raise_internal_error(2003120301);
        ++info.count;
    }
    tspillreginfo& e = info.regs[j];
    e.spillreg = a;
    e.orgreg = r;
    if (!spillset.test(a)) return;
    e.mustbespilled = true;
    // The flags add up over the operands. If register 70 is both the target and a source of an
    // addition, its single entry ends up read and written, and it gets a load before the
    // instruction and a store after it.
    if (usage == operand_read || usage == operand_readwrite) e.regread = true;
    if (usage == operand_write || usage == operand_readwrite) e.regwritten = true;
    touched = true;
}

void trgobj::replace_spilled_register(const tspillinfo& info, TRegister& r) const {
    const TSuperRegister a = get_alias(get_superregister(r));
    for (uint32_t j = 0; j < info.count; ++j)
        if (info.regs[j].mustbespilled && info.regs[j].spillreg == a) {
            // Just the number is exchanged; the subregister written in the operand stays.
            set_superregister(r, get_superregister(info.regs[j].loadreg));
            return;
        }
}

bool trgobj::rewrite_spilled_instruction(TAsmList& list, tai_cpu_abstract* instr,
                                         const tsuperregisterbitset& spillset,
                                         const std::vector<treference>& spilltemps) {
    const bool with_shift = register_type == R_INTREGISTER || register_type == R_ADDRESSREGISTER;
    tspillinfo info;
    bool touched = false;
    for_each_register_field(instr, register_type, with_shift, [&](TRegister& r, auto usage) {
        record_spill_operand(info, r, usage(), spillset, touched);
    });
    if (!touched) return false;

    // The live set is changed below to describe the moment of this instruction, so a copy is kept
    // and put back at the end.
    Tsuperregisterworklist saved_live(live_registers);
    // Registers whose life ends at this instruction are still live while it runs.
    tai* loadpos = instr;
    // Goes back over the markers that belong to this instruction or to none. The loads are placed
    // in front of them, where the registers that die here still hold their values, so those are
    // added to the live set again to keep the new registers away from them.
    for (tai_regalloc* ra = as_regalloc(instr->previous);
         ra != nullptr && (ra->instr == nullptr || ra->instr == instr);
         ra = as_regalloc(ra->previous)) {
        if (ra->instr == instr && ra->ratype == ra_dealloc &&
            get_register_type(ra->reg) == register_type)
            live_registers.add(get_superregister(ra->reg));
        loadpos = ra;
    }
    // Null if the markers reach back to the start of the list, which `insert_spill_load`
    // understands.
    tai* before_load = static_cast<tai*>(loadpos->previous);

    // All values that are read are loaded first and stay live together, so each gets a register of
    // its own.
    for (uint32_t j = 0; j < info.count; ++j) {
        tspillreginfo& e = info.regs[j];
        if (!e.mustbespilled || !e.regread) continue;
        e.loadreg = get_immediate_register(list, spill_subregister(e.orgreg));
        insert_spill_load(list, before_load, spilltemps[e.spillreg], e.loadreg);
    }
    // Registers that are just read are released before those for pure results are created, so a
    // result may share a CPU register with an operand.
    for (uint32_t j = 0; j < info.count; ++j) {
        const tspillreginfo& e = info.regs[j];
        if (!e.mustbespilled || !e.regread || e.regwritten) continue;
        add_reg_instruction(instr, e.loadreg);
        release_immediate_register(list, e.loadreg);
    }
    for (uint32_t j = 0; j < info.count; ++j) {
        tspillreginfo& e = info.regs[j];
        if (!e.mustbespilled || !e.regwritten) continue;
        // A value that is written but not read needs no load; its range starts at the instruction
        // itself.
        if (!e.regread) e.loadreg = get_immediate_register(list, spill_subregister(e.orgreg));
        add_reg_instruction(instr, e.loadreg);
    }
    // Fetched before the stores are inserted. Going back one item from here finds the end of what
    // was put in so far, so each store lands behind the earlier ones and their markers.
    tai* after = next_item(instr);
    for (uint32_t j = 0; j < info.count; ++j) {
        const tspillreginfo& e = info.regs[j];
        if (!e.mustbespilled || !e.regwritten) continue;
        tai* pos =
            after != nullptr ? static_cast<tai*>(after->previous) : static_cast<tai*>(list.last());
        insert_spill_store(list, pos, spilltemps[e.spillreg], e.loadreg);
        release_immediate_register(list, e.loadreg);
    }
    live_registers = std::move(saved_live);

    // Done last, when each entry has its replacement register; up to here the operands still name
    // the spilled registers.
    for_each_register_field(instr, register_type, with_shift,
                            [&](TRegister& r, auto) { replace_spilled_register(info, r); });
    return true;
}

} // namespace kqc
