#pragma once

#include "host/keyboard.h"

namespace morvelti {

// A count that the host moves on whenever a break or pause request may have
// come, and where it stood at the last poll that found nothing. While it
// stands there a poll would find nothing, so a step looks here first and
// leaves the poll uncalled: the look costs a load and a compare, where the
// poll behind it is a call through the run's hook. Where the keyboard also
// looks for requests at a pace that no count tells of (keys typed on a
// terminal), a poll is made again once its next look is due.
struct QuietBreakCount {
  const volatile int* requests = nullptr;
  int seen = 0;
  bool polled = false;  // no poll has found nothing yet: the first one asks
  // As in host::RequestWatch; none: the count tells of every request.
  bool (*look_ahead)(const void* keyboard) = nullptr;
  const void* keyboard = nullptr;

  bool Quiet() const {
    return polled && *requests == seen && (look_ahead == nullptr || look_ahead(keyboard));
  }
};

}  // namespace morvelti
