#include "host/posix/pace_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace morvelti::host {
namespace {

// The pace clock stands on the steady clock's time line, at most a tick
// behind it: read between two readings of the steady clock, it is no later
// than the second and less than a second before the first, however long
// each read takes.
TEST(PaceClock, StandsOnTheSteadyClocksTimeLineAtMostATickBehind) {
  for (int i = 0; i < 100; ++i) {
    const auto before = std::chrono::steady_clock::now();
    const auto pace = PaceNow();
    const auto after = std::chrono::steady_clock::now();
    ASSERT_LE(pace, after);
    ASSERT_GT(pace, before - std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace morvelti::host
