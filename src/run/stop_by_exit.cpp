// Stops for builds without exceptions (the DOS program): a stop carries out
// the ending where it happens and ends the process, without unwinding, as
// the original program did. Objects still on the stack are not destroyed;
// what must be given back at the end is registered with std::atexit.
#include <cstdlib>
#include <new>

#include "run/error_codes.h"
#include "run/stop_delivery.h"

namespace morvelti {

namespace {

StopEnding* current_ending = nullptr;
bool ending_under_way = false;

// Status of a stop that finds no run, or one that comes while an ending is
// under way; neither happens in a run that keeps the rules.
constexpr int kStrayStopStatus = 1;

void StopForMemory() {
  DeliverStop(Stop{Stop::Kind::kError, kOutOfStringSpace, CallSite::Here()});
}

}  // namespace

int RunUntilStopped(StopEnding& ending, const std::function<int()>& phases) {
  current_ending = &ending;
  std::new_handler previous = std::set_new_handler(StopForMemory);
  int status = phases();
  std::set_new_handler(previous);
  current_ending = nullptr;
  return status;
}

void DeliverStop(const Stop& stop) {
  if (current_ending == nullptr || ending_under_way) std::exit(kStrayStopStatus);
  ending_under_way = true;
  std::set_new_handler(nullptr);
  std::exit(current_ending->EndStoppedRun(stop));
}

}  // namespace morvelti
