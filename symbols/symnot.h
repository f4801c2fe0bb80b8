// Notifications on variables: callbacks that fire when the node passes read or write a variable,
// registered and removed by id.
#pragma once

#include <cstdint>
#include <functional>

#include "infra/cclasses.h"
#include "symbols/symconst.h"

namespace kqc {

class tsym;

/// What a notification calls: the event and the variable.
using tnotification_callback = std::function<void(Tnotification_flag flag, tsym* sym)>;

/// One registered notification of a variable.
class Tnotification : public TLinkedListItem {
  public:
    Tnotification(Tnotification_flags flags, tnotification_callback callback, int32_t id)
        : flags(flags), callback(std::move(callback)), id(id) {}

    Tnotification_flags flags;
    tnotification_callback callback;
    int32_t id;
};

/// The id the next notification gets: one counter for the whole run.
extern int32_t notification_counter;

} // namespace kqc
