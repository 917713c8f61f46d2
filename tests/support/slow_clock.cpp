// Preloaded into the program by the terminal tests that need a run still
// going while keys are typed into it (LD_PRELOAD, see SlowedCommand in
// tmux.h): every reading of the monotonic clock, fine or coarse, waits a
// little first. The run reads that clock between its steps while it has a
// terminal (the pace of its repaints and of its looks for keys), so each
// file area then takes a fraction of a millisecond, as it would on a slow
// machine; what the run does is unchanged.
#include <dlfcn.h>
#include <time.h>

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
  using ClockGettime = int (*)(clockid_t, struct timespec*);
  static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE) {
    const struct timespec pause {0, 20000};
    nanosleep(&pause, nullptr);
  }
  return real(clock, now);
}
