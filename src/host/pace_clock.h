#pragma once

#include <chrono>

namespace morvelti::host {

// The clock of what is done at most so often between a run's steps (the
// screen's repaints, the looks for a typed key): read before every step,
// so cheap to read, and true to a few milliseconds. On the steady clock's
// time line.
using PaceClock = std::chrono::steady_clock::time_point (*)();

}  // namespace morvelti::host
