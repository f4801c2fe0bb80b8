// Overload resolution: the candidates a name (or an operator) offers for the given arguments,
// every argument of every candidate graded against its parameter, the candidates ordered and the
// best one chosen.
#pragma once

#include <cstdint>
#include <memory>

#include "infra/cclasses.h"
#include "parser/tokens.h"
#include "symbols/symconst.h"

namespace kqc {

class tabstractprocdef;
class tcallparanode;
class tparavarsym;
class tprocdef;
class tprocsym;
class TSymtable;

/// One candidate routine with its grading. Owned by the candidate list.
struct candidate_record {
    candidate_record* next = nullptr;
    tprocdef* data = nullptr;
    /// The formal parameter at which grading failed.
    int32_t wrongparaidx = 0;
    /// The first formal parameter to grade: the last visible one an argument is written for.
    int32_t firstparaidx = 0;
    /// Arguments graded at each level.
    int32_t exact_count = 0;
    int32_t equal_count = 0;
    int32_t cl1_count = 0;
    int32_t cl2_count = 0;
    int32_t cl3_count = 0;
    int32_t coper_count = 0;
    double ordinal_distance = 0;
    bool invalid = false;
    /// The argument (1-based in source order) at which grading failed.
    uint8_t wrongparanr = 0;
};

/// The candidates of one call or operator expression: created, ranked, chosen from, then
/// destroyed by the caller.
class tcallcandidates : public TObject {
  public:
    /// The overloads of `sym` (internal error 200411015 for nil) that fit `params`.
    tcallcandidates(tprocsym* sym, TSymtable* st, tcallparanode* params, bool ignore_visibility,
                    bool anon_inherited_delphi);
    /// The routines of the operator `op` that fit `params`.
    static std::unique_ptr<tcallcandidates> create_operator(ttoken op, tcallparanode* params);
    /// Frees every candidate record.
    ~tcallcandidates() override;
    tcallcandidates(const tcallcandidates&) = delete;
    tcallcandidates& operator=(const tcallcandidates&) = delete;

    /// A new record at the head of the list, with the formal parameter grading starts at.
    candidate_record* add_candidate(tprocdef* pd);
    /// Grades every candidate: each argument against its formal parameter, from the last one
    /// written; the first argument that cannot be passed makes the candidate invalid.
    void rank_candidates();
    /// 0 when no candidate is valid, 1 for one best, more for several equally good; `bestpd` is
    /// always set (the first candidate when none is valid).
    int32_t choose_best(tabstractprocdef*& bestpd);
    /// The error for the argument at which the first candidate failed.
    void report_wrong_parameter();
    /// Hint 5039 for each candidate (only the valid ones unless `all`).
    void list_candidates(bool all);

    /// The symbol the candidates come from (an operator's first symbol found, maybe nil).
    tprocsym* procsym = nullptr;
    /// Most recently added first.
    candidate_record* candidates = nullptr;
    int32_t visible_count = 0;
    int32_t count = 0;
    /// Reverse source order.
    tcallparanode* paras = nullptr;
    int16_t paralength = 0;
    /// Named calls always; operators when an argument is a variant.
    bool allowvariant = false;

  private:
    tcallcandidates() = default;
    /// A candidate whose parameter list equals that of `pd` (value and const alike, hidden
    /// parameters ignored) is already listed.
    bool has_candidate_like(tprocdef* pd) const;
    void rank_candidate(candidate_record& c, tcompare_defs_options options);
    /// The match level of the argument `pt`, written `nr`-th, for `formal`; adds to the
    /// candidate's ordinal distance.
    tequaltype grade_argument(candidate_record& c, tcallparanode* pt, tparavarsym* formal,
                              int32_t nr, tcompare_defs_options options);
};

} // namespace kqc
