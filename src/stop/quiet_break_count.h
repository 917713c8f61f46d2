#pragma once

namespace morvelti {

// A count that the host moves on whenever a break or pause request may have
// come, and where it stood at the last poll that found nothing. While it
// stands there a poll would find nothing, so a step looks here first and
// leaves the poll uncalled: the look costs a load and a compare, where the
// poll behind it is a call through the run's hook.
struct QuietBreakCount {
  const volatile int* requests = nullptr;
  int seen = 0;
  bool polled = false;  // no poll has found nothing yet: the first one asks

  bool Quiet() const { return polled && *requests == seen; }
};

}  // namespace morvelti
