// src/stop/unwinding: the stops of the builds with exceptions (POSIX and
// Windows): a stop unwinds to RunUntilStopped, and a line on standard
// error names the file it stopped on. The DOS build compiles
// src/stop/dos_exit in place of this folder.
//
// Stops for builds with exceptions: a stop unwinds to RunUntilStopped,
// which then carries out the ending with the stack of the steps gone.
#include <new>

#include "stop/stop.h"

namespace morvelti {

ExitStatus RunUntilStopped(StopEnding& ending, const std::function<ExitStatus()>& steps) {
  try {
    return steps();
  } catch (const Stop& stop) {
    return ending.EndStoppedRun(stop);
  } catch (const std::bad_alloc&) {
    return ending.EndStoppedRun(Stop::Error(kOutOfStringSpace, CallSite::Here()));
  }
}

void DeliverStop(const Stop& stop) { throw stop; }

}  // namespace morvelti
