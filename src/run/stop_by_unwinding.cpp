// Stops for builds with exceptions: a stop unwinds to the run sequence,
// which then carries out the ending with the stack of the phases gone.
#include <new>

#include "run/break_poll.h"
#include "run/error_codes.h"
#include "run/error_stop.h"
#include "run/stop_delivery.h"

namespace morvelti {

int RunUntilStopped(StopEnding& ending, const std::function<int()>& phases) {
  try {
    return phases();
  } catch (const StopRequest& stop) {
    return ending.EndStoppedRun(Stop{Stop::Kind::kError, stop.code, stop.site});
  } catch (const BreakRequest&) {
    return ending.EndStoppedRun(Stop{Stop::Kind::kBreak, 0, {}});
  } catch (const std::bad_alloc&) {
    return ending.EndStoppedRun(
        Stop{Stop::Kind::kError, kOutOfStringSpace, CallSite::Here()});
  }
}

void DeliverStop(const Stop& stop) {
  if (stop.kind == Stop::Kind::kBreak) throw BreakRequest{};
  throw StopRequest{stop.code, stop.site};
}

}  // namespace morvelti
