// The graph-colouring register allocator: hands out imaginary registers while a routine is
// generated, records their live ranges and moves, then colours them with iterated coalescing,
// spills what gets no colour to stack temporaries and renames every register in the code.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "asmout/aasmtai.h"
#include "codegen/cgbase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "infra/pool.h"

namespace kqc {

class TAsmList;

/// A set over every super-register number of a class.
using tsuperregisterbitset = std::bitset<65536>;

/// Flags of one register's allocation state.
/// `ri_tracked`: a use was recorded while live ranges were tracked. `ri_coloured`: the colour
/// was given by the current colouring (CPU registers have theirs from the start).
enum Treginfoflag : uint8_t { ri_coalesced, ri_selected, ri_tracked, ri_coloured };
constexpr unsigned Treginfoflag_count = 4;
static_assert(ri_coloured + 1 == Treginfoflag_count);
using Treginfoflagset = tset<Treginfoflag, Treginfoflag_count>;

/// Which of the five move lists a move sits in.
enum Tmoveset : uint8_t {
    ms_coalesced_moves,
    ms_constrained_moves,
    ms_frozen_moves,
    ms_worklist_moves,
    ms_active_moves,
};
constexpr unsigned Tmoveset_count = 5;
static_assert(ms_active_moves + 1 == Tmoveset_count);

/// One register-to-register move; it sits in exactly the move list its state names.
class Tmoveins : public TLinkedListItem {
  public:
    KQC_POOLED_CLASS
    Tmoveset moveset = ms_worklist_moves;
    TSuperRegister source = 0;
    TSuperRegister destination = 0;
    /// Creation order within the allocator: move lists are sorted by it, so the outcome never
    /// depends on where the heap put a move.
    uint32_t seq = 0;
};

/// The moves one register takes part in; the first `sorted_until` entries are sorted by `seq`.
struct move_list {
    KQC_POOLED_CLASS
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t sorted_until = 0;
    /// `capacity` entries from the compiler's pool.
    Tmoveins** data = nullptr;

    move_list() = default;
    ~move_list();
    move_list(const move_list&) = delete;
    move_list& operator=(const move_list&) = delete;
    void append(Tmoveins* m);
};

/// Per-register state of the allocator.
struct Treginfo {
    tai* live_start = nullptr;
    tai* live_end = nullptr;
    TSubRegister subreg = R_SUBNONE;
    TSuperRegister alias = 0;
    TSuperRegister colour = 0;
    std::unique_ptr<move_list> movelist;
    /// Neighbours in the interference graph; imaginary registers only (empty: none).
    Tsuperregisterworklist adjlist;
    uint16_t degree = 0;
    Treginfoflagset flags;
    /// The tracking period (`trgobj::tracking_period_`) whose first use started the register.
    uint32_t tracked_period = 0;
};

/// A sparse symmetric bit matrix over register numbers, in 256 x 256 blocks made on demand.
class Tinterferencebitmap : public TObject {
  public:
    using block = std::array<uint32_t, 2048>;

    /// Rows 0 and 1, no blocks.
    Tinterferencebitmap();
    bool get(uint32_t x, uint32_t y) const {
        const uint32_t row = x >> 8;
        if (row > maxx1) return false;
        const block* b = table_[row * 256 + (y >> 8)].get();
        if (b == nullptr) return false;
        return (((*b)[(y & 255) * 8 + ((x >> 5) & 7)] >> (x & 31)) & 1u) != 0;
    }
    void set(uint32_t x, uint32_t y, bool value);
    /// Both bits of the edge between `u` and `v` set.
    void set_pair(uint32_t u, uint32_t v);
    /// `set_pair` unless bit (v, u) is set already: true when it was not.
    bool add_pair(uint32_t u, uint32_t v) {
        // Most routines number all their registers below 256: one block holds every edge.
        if ((u | v) < 256 && first_block_ != nullptr) {
            uint32_t& vu = (*first_block_)[u * 8 + (v >> 5)];
            const uint32_t bit = 1u << (v & 31);
            if ((vu & bit) != 0) return false;
            vu |= bit;
            (*first_block_)[v * 8 + (u >> 5)] |= 1u << (u & 31);
            return true;
        }
        if (get(v, u)) return false;
        set_pair(u, v);
        return true;
    }
    /// Every bit cleared for the next routine; the blocks of rows 0 and 1 stay (zeroed). Bits
    /// are set only between numbers below `numbers`.
    void clear(uint32_t numbers = 65536);

    uint8_t maxx1 = 1; ///< highest allocated row
    uint8_t maxy1 = 0; ///< highest column that ever got a block

  private:
    /// The word holding bit (x, y), its block made when missing.
    uint32_t& word_of(uint32_t x, uint32_t y);
    /// Row r, column c at r * 256 + c.
    std::vector<std::unique_ptr<block>> table_;
    /// The block of row 0, column 0 once made.
    block* first_block_ = nullptr;
};

/// A worklist with the order effects of `Tsuperregisterworklist` (append at the end; a taken
/// or deleted entry's hole is filled by the last entry) whose searches by value cost constant
/// time: every number remembers where it stands.
class tindexedworklist {
  public:
    uint32_t length() const { return list.length; }
    bool empty() const { return list.length == 0; }
    TSuperRegister get(uint32_t index) const { return list.get(index); }
    void add(TSuperRegister number);
    TSuperRegister take_first();
    void delete_index(uint32_t index);
    /// Removes the first entry equal to `number`; false when there is none.
    bool delete_value(TSuperRegister number);
    bool contains(TSuperRegister number) const { return find(number) >= 0; }
    /// Index of the first entry equal to `number`, -1 when absent.
    int64_t find(TSuperRegister number) const;
    void clear();
    /// Frees everything.
    void done();
    /// Recomputes every number's place after the entries were reordered in `list`.
    void reindex();
    /// Room for the numbers below `numbers` without growing while entries are added.
    void reserve_numbers(uint32_t numbers);

    Tsuperregisterworklist list;

  private:
    /// Bookkeeping after one entry `number` left place `index`.
    void forget_one(TSuperRegister number, uint32_t index);
    /// Sets the place of `number`, which stands in the list once.
    void find_single(TSuperRegister number);

    std::vector<uint32_t> pos_;   ///< an index of `number` (exact while it occurs once)
    std::vector<uint32_t> count_; ///< occurrences of each number
};

/// The register allocator of one register class for one routine.
class trgobj : public TObject {
  public:
    /// Internal error 200210181 when `usable` is empty. `usable` is in preference order.
    trgobj(TRegisterType regtype, TSubRegister defaultsub,
           const std::vector<TSuperRegister>& usable, TSuperRegister first_imaginary,
           const tregnumberset& preserved);
    ~trgobj() override;
    trgobj(const trgobj&) = delete;
    trgobj& operator=(const trgobj&) = delete;

    // ---- Virtual operations, in slot order -------------------------------------------------

    /// A new imaginary register of this class (sub-register dropped when the class has none).
    virtual TRegister get_register(TAsmList& list, TSubRegister subreg);
    /// Marks CPU register `r` used and appends an allocation marker; internal error
    /// 2003121503 for an imaginary number.
    virtual void alloc_cpu_register(TAsmList& list, TRegister r);
    /// Appends a deallocation marker; internal error 2004020901 for an imaginary number.
    virtual void dealloc_cpu_register(TAsmList& list, TRegister r);
    /// `alloc_cpu_register` for every CPU number in `regs`, increasing.
    virtual void alloc_cpu_registers(TAsmList& list, const tregnumberset& regs);
    virtual void dealloc_cpu_registers(TAsmList& list, const tregnumberset& regs);
    /// Some imaginary register was handed out.
    virtual bool has_imaginary_registers() const;
    /// Allocates the registers of the code from `headertai` to the end of `list` and renames
    /// every register of this class in the whole list to its CPU register.
    virtual void do_register_allocation(TAsmList& list, tai* headertai);
    /// Extra interference edges an instruction's encoding requires; none here. Called for the
    /// instructions only.
    virtual void add_operand_conflicts(tai* p);
    /// Called for each marker met while the graph is built; nothing here.
    virtual void register_liveness_hook(TRegister r);
    /// Sub-register of replacement registers: the default one.
    virtual TSubRegister spill_subregister(TRegister r);
    /// False; nothing calls it.
    virtual bool spill_hook(TAsmList& list, tai* pos, const treference& spilltemp, TRegister r);
    /// Inserts the target's spill load of `r` from `spilltemp` right after `pos` (nil: front).
    virtual void insert_spill_load(TAsmList& list, tai* pos, const treference& spilltemp,
                                   TRegister r);
    /// Inserts the target's spill store of `r` into `spilltemp` right after `pos`.
    virtual void insert_spill_store(TAsmList& list, tai* pos, const treference& spilltemp,
                                    TRegister r);
    /// Rewrites `instr` when it uses a register of `spillset`: true when it did.
    virtual bool rewrite_spilled_instruction(TAsmList& list, tai_cpu_abstract* instr,
                                             const tsuperregisterbitset& spillset,
                                             const std::vector<treference>& spilltemps);
    /// Gives every spilled node a temporary and rewrites its uses; true when an instruction
    /// was rewritten.
    virtual bool spill_registers(TAsmList& list, tai* headertai);
    /// Bytes of the stack temporary that holds spilled register `n`: the larger operand size
    /// of the register with its own and with no sub-register.
    virtual int32_t spill_temp_size(TSuperRegister n);

    // ---- Code generation -------------------------------------------------------------------

    /// The next register number; fatal message 3202 once 65534 numbers are reached.
    TSuperRegister new_register_number(TSubRegister subreg);
    /// Records a use of `r` by `p` (CPU registers are ignored).
    void add_reg_instruction(tai* p, TRegister r);
    /// Records the move `instr` (operand 0 := operand 1).
    void add_move_instruction(tai_cpu_abstract* instr);
    void set_live_range_tracking(bool on);
    /// A new short-lived register, live now and interfering with everything live.
    TRegister get_immediate_register(TAsmList& list, TSubRegister subreg);
    /// Ends the life of an immediate register and inserts its markers.
    void release_immediate_register(TAsmList& list, TRegister r);
    /// `r`'s number becomes its colour; internal error 200602021 for another class.
    void register_colour(TRegister& r) const;

    // ---- Graph ------------------------------------------------------------------------------

    void add_edge(TSuperRegister u, TSuperRegister v);
    void add_edges_from_live(TSuperRegister u);
    /// Follows the alias chain of coalesced registers.
    TSuperRegister get_alias(TSuperRegister n) const;
    /// Removes `n` from the interference graph.
    void clear_interferences(TSuperRegister n);
    /// Allocation and deallocation markers around the live range of `n`.
    void insert_live_range_markers(TAsmList& list, TSuperRegister n);
    void insert_all_live_range_markers(TAsmList& list);
    /// Every register of this class in `list` renamed to its colour; self-moves dropped. With
    /// `drop_all_markers` the markers of every class leave the list in the same walk.
    void translate_registers(TAsmList& list);
    /// Removes the markers of every class from `list`.
    static void remove_all_markers(TAsmList& list);

    // ---- Colouring ---------------------------------------------------------------------------

    void prepare_colouring();
    void colour_registers();
    void finish_colouring();
    void make_work_lists();
    void sort_simplify_worklist();
    bool move_related(TSuperRegister n) const;
    void simplify();
    void decrement_degree(TSuperRegister m);
    void enable_moves(TSuperRegister n);
    void coalesce();
    void add_worklist(TSuperRegister u);
    bool adjacent_ok(TSuperRegister u, TSuperRegister v) const;
    bool neighbour_ok(TSuperRegister t, TSuperRegister r) const;
    bool conservative(TSuperRegister u, TSuperRegister v);
    void combine(TSuperRegister u, TSuperRegister v);
    void freeze();
    void freeze_moves(TSuperRegister u);
    void select_spill();
    void assign_colours();

    bool is_imaginary(TSuperRegister n) const { return n >= first_imaginary; }
    /// Length of `n`'s adjacency list (0 without one).
    uint32_t adjacency_length(TSuperRegister n) const { return reginfo[n].adjlist.length; }
    Treginfo& info(TSuperRegister n) { return reginfo[n]; }
    const Treginfo& info(TSuperRegister n) const { return reginfo[n]; }

    TRegisterType register_type;
    TSubRegister default_subregister;
    /// Allocation and deallocation markers are made: false once allocation is over and only
    /// -ar would print them.
    bool markers_wanted = true;
    /// `translate_registers` removes every marker of every class (nothing reads them after it).
    bool drop_all_markers = false;
    tregnumberset preserved_registers{};
    tregnumberset used_registers{};
    Tsuperregisterworklist live_registers;
    bool live_range_tracking = false;
    TSuperRegister first_imaginary;
    std::vector<Treginfo> reginfo;
    uint16_t reginfo_capacity = 0;
    uint16_t reginfo_growth = 16;
    TSuperRegister next_register;
    uint16_t usable_count;
    std::array<TSuperRegister, 32> usable_registers{};
    std::unique_ptr<Tinterferencebitmap> ibitmap;
    Tsuperregisterworklist spilled_nodes;
    tindexedworklist simplify_worklist;
    tindexedworklist freeze_worklist;
    tindexedworklist spill_worklist;
    Tsuperregisterworklist coalesced_nodes;
    Tsuperregisterworklist select_stack;
    std::unique_ptr<TLinkedList> worklist_moves;
    std::unique_ptr<TLinkedList> active_moves;
    std::unique_ptr<TLinkedList> frozen_moves;
    std::unique_ptr<TLinkedList> coalesced_moves;
    std::unique_ptr<TLinkedList> constrained_moves;

  protected:
    /// Tells a neighbour from the registers that count in the Briggs test without clearing a
    /// set per test: a number is marked when its stamp equals the current one.
    std::vector<uint32_t> briggs_stamp_;
    uint32_t briggs_generation_ = 0;
    /// The colouring worklists are this allocator's own or were taken from the spare ones.
    bool worklists_ready_ = false;
    uint32_t move_seq_ = 0;
    /// Counts the periods of live-range tracking; a register started in the current one has it
    /// as `tracked_period`.
    uint32_t tracking_period_ = 0;

    /// A spill-worklist entry as it stood when recorded: adjacency length, place, number.
    struct tspillcandidate {
        uint32_t length;
        uint32_t index;
        TSuperRegister number;
    };
    /// Heap of spill candidates, longest adjacency list and then earliest place on top, so the
    /// potential spill is found without scanning the worklist. Every change of an entry's place
    /// or length pushes its new state; outdated states are dropped when they reach the top.
    std::vector<tspillcandidate> spill_candidates_;
    /// Heap order: the longest adjacency list on top, on equal lengths the earliest place.
    static bool spill_candidate_below(const tspillcandidate& a, const tspillcandidate& b) {
        return a.length != b.length ? a.length < b.length : a.index > b.index;
    }
    void note_spill_candidate(uint32_t index);
    void spill_worklist_add(TSuperRegister n);
    bool spill_worklist_delete(TSuperRegister n);

  private:
    /// One distinct register of an instruction being rewritten for spilling.
    struct tspillreginfo {
        TRegister orgreg = 0;
        TSuperRegister spillreg = 65535;
        TRegister loadreg = 0;
        bool regread = false;
        bool regwritten = false;
        bool mustbespilled = false;
    };
    struct tspillinfo {
        std::array<tspillreginfo, 4> regs;
        uint32_t count = 0;
    };
    void record_spill_operand(tspillinfo& info, TRegister r, topertype usage,
                              const tsuperregisterbitset& spillset, bool& touched) const;
    void replace_spilled_register(const tspillinfo& info, TRegister& r) const;
    void grow_reginfo();
    /// The colouring worklists an earlier allocator left, when there are some.
    void take_spare_worklists();
    /// `b` joins the neighbours of imaginary register `a`.
    void add_neighbour(TSuperRegister a, TSuperRegister b);
    /// `add_edge` once the bitmap exists.
    void add_new_edge(TSuperRegister u, TSuperRegister v);
    /// Gives `ibitmap`, cleared, to the next routine's allocator.
    void release_bitmap();
    /// Removes `m` from the list its state names.
    void unlink_move(Tmoveins* m);
};

} // namespace kqc
