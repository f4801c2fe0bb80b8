// Collecting, grading, ordering and choosing the candidates of an overloaded call or operator.
//
// Placeholders still here: the constructors, `create_operator`, `add_candidate`,
// `rank_candidates`, `choose_best`, `report_wrong_parameter`, `list_candidates` (abstract).
#include "nodes/hoverload.h"

#include "infra/runerror.h"

namespace kqc {

tcallcandidates::tcallcandidates(tprocsym*, TSymtable*, tcallparanode*, bool, bool) {
    abstract_error();
}

std::unique_ptr<tcallcandidates> tcallcandidates::create_operator(ttoken, tcallparanode*) {
    abstract_error();
}

tcallcandidates::~tcallcandidates() {
    while (candidates) {
        candidate_record* next = candidates->next;
        delete candidates;
        candidates = next;
    }
}

candidate_record* tcallcandidates::add_candidate(tprocdef*) {
    abstract_error();
}

void tcallcandidates::rank_candidates() {
    abstract_error();
}

int32_t tcallcandidates::choose_best(tabstractprocdef*&) {
    abstract_error();
}

void tcallcandidates::report_wrong_parameter() {
    abstract_error();
}

void tcallcandidates::list_candidates(bool) {
    abstract_error();
}

} // namespace kqc
