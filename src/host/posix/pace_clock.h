#pragma once

#include <chrono>

namespace morvelti::host {

/// The POSIX host's PaceClock: the monotonic clock as the kernel last
/// stepped it (a tick, a few milliseconds), read with no look at the
/// hardware clock, where the system has it; else the monotonic clock.
std::chrono::steady_clock::time_point PaceNow();

}  // namespace morvelti::host
