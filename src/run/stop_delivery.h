#pragma once

#include <functional>

#include "run/call_site.h"

namespace morvelti {

// A stop on its way to the common ending: a failure with its code and call
// site, or a break taken from the keyboard.
struct Stop {
  enum class Kind { kError, kBreak };
  Kind kind = Kind::kError;
  int code = 0;
  CallSite site;
};

// What ends a stopped run: the report or "*Break*", then the common
// ending. Returns the exit status of the process.
class StopEnding {
 public:
  virtual int EndStoppedRun(const Stop& stop) = 0;

 protected:
  ~StopEnding() = default;
};

// Runs `phases` and returns their exit status. A stop delivered while they
// run ends the run through `ending`. A memory allocation that fails is the
// stop "Out of string space".
int RunUntilStopped(StopEnding& ending, const std::function<int()>& phases);

// Delivers a stop to the ending of the run under way. Each build links one
// implementation: where exceptions exist it unwinds to RunUntilStopped,
// which calls the ending; without them it calls the ending at once and ends
// the process with its status, skipping whatever is still on the stack.
[[noreturn]] void DeliverStop(const Stop& stop);

}  // namespace morvelti
