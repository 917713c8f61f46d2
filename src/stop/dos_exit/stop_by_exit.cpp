// src/stop/dos_exit: the stops of MORVELTI.COM, which has no exceptions: a
// stop ends the process where it happens, its report names no file beside
// it, and a failure of the runtime itself is reported as a stop is. Only
// the DOS build compiles this folder, in place of src/stop/unwinding; it
// alone among the stops may include src/host/dos.
//
// Stops for builds without exceptions (the DOS program): a stop carries out
// the ending where it happens and ends the process, without unwinding.
// Objects still on the stack are not destroyed; what must be given back at
// the end is registered with std::atexit.
#include <cstdlib>
#include <new>

#include "stop/stop.h"

namespace morvelti {

namespace {

StopEnding* current_ending = nullptr;
bool ending_under_way = false;

// A stop that finds no run, or one that comes while an ending is under way;
// neither happens in a run that keeps the rules.
constexpr ExitStatus kStrayStopStatus = ExitStatus::kError;

void StopForMemory() { DeliverStop(Stop::Error(kOutOfStringSpace, CallSite::Here())); }

}  // namespace

ExitStatus RunUntilStopped(StopEnding& ending, const std::function<ExitStatus()>& steps) {
  current_ending = &ending;
  std::new_handler previous = std::set_new_handler(StopForMemory);
  ExitStatus status = steps();
  std::set_new_handler(previous);
  current_ending = nullptr;
  return status;
}

void DeliverStop(const Stop& stop) {
  if (current_ending == nullptr || ending_under_way) std::exit(StatusCode(kStrayStopStatus));
  ending_under_way = true;
  std::set_new_handler(nullptr);
  std::exit(StatusCode(current_ending->EndStoppedRun(stop)));
}

}  // namespace morvelti
