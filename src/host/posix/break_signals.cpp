#include "host/posix/break_signals.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <type_traits>

namespace morvelti::host {

namespace {

volatile sig_atomic_t g_break_requested = 0;
volatile sig_atomic_t g_stop_requested = 0;
// An int, as the keyboard hands it on (sig_atomic_t is one here).
static_assert(std::is_same_v<sig_atomic_t, int>);
volatile sig_atomic_t g_signal_count = 0;
// Moved on by every wake-up; where it stood when the last wait took one.
// Only a change is looked for, so a wrap or a handler that interrupts
// another's step loses nothing that matters.
volatile sig_atomic_t g_wakes = 0;
volatile sig_atomic_t g_wakes_taken = 0;
volatile sig_atomic_t g_output_dropped = 0;
bool g_installed = false;

extern "C" void OnBreakSignal(int signal_number) {
  const int saved_errno = errno;
  // Wraps where it must: only a change is looked for.
  g_signal_count = static_cast<sig_atomic_t>(static_cast<unsigned>(g_signal_count) + 1u);
  if (signal_number == SIGINT) {
    g_break_requested = 1;
  } else {
    g_stop_requested = 1;
  }
  WakeFromSignal();
  errno = saved_errno;
}

void Ignore(int signal_number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal_number, &ignore, nullptr);
}

// The signals whose handlers wake a wait.
sigset_t WakeSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT})
    sigaddset(&signals, signal_number);
  return signals;
}

// Waits for `events` on `fd`, or a wake-up: the signals are held back
// while the wake-ups are looked at, and let in by ppoll only while it
// waits, so that one that comes in between ends the wait all the same.
// 1 for `fd` (or a failed poll), 0 when woken or timed out.
bool WaitOrSignal(int fd, short events, int timeout_ms) {
  const sigset_t wake = WakeSignals();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &wake, &previous);
  bool woken = g_wakes != g_wakes_taken;
  int ready = 0;
  int error = 0;
  pollfd request{fd, events, 0};
  if (!woken) {
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    ready = ::ppoll(&request, fd >= 0 ? 1 : 0, timeout_ms < 0 ? nullptr : &limit, &previous);
    error = errno;
    woken = ready < 0 && error == EINTR;
  }
  if (woken) g_wakes_taken = g_wakes;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  // A poll that fails for another reason leaves the caller to its own call.
  if (woken) return false;
  if (ready < 0) return true;
  return ready > 0 && request.revents != 0;
}

// Milliseconds on the monotonic clock.
long long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void InstallBreakSignals() {
  if (g_installed) return;
  g_installed = true;

  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait ends
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
    sigaddset(&breaks, signal_number);
  }
  Ignore(SIGPIPE);
  Ignore(SIGXFSZ);
  ::sigprocmask(SIG_UNBLOCK, &breaks, nullptr);
}

bool TakeBreakSignal() {
  if (g_stop_requested) return true;
  if (!g_break_requested) return false;
  g_break_requested = 0;
  return true;
}

bool BreakSignalPending() { return g_stop_requested || g_break_requested; }

bool StopSignalArrived() { return g_stop_requested != 0; }

const volatile int* BreakSignalCount() { return &g_signal_count; }

void WakeFromSignal() {
  g_wakes = static_cast<sig_atomic_t>(static_cast<unsigned>(g_wakes) + 1u);
}

void DrainSignalWake() { g_wakes_taken = g_wakes; }

bool WaitReadableOrSignal(int fd, int timeout_ms) { return WaitOrSignal(fd, POLLIN, timeout_ms); }

bool WaitWritableOrSignal(int fd, int timeout_ms) { return WaitOrSignal(fd, POLLOUT, timeout_ms); }

bool WriteUnlessBroken(int fd, const char* bytes, std::size_t size) {
  // After a poll that finds room, a write of at most this much does not
  // block on a pipe (a page is free) nor, mostly, on a terminal.
  constexpr std::size_t kPiece = PIPE_BUF;
  long long give_up_at = -1;  // once a break is pending
  while (size > 0) {
    if (g_output_dropped) {
      // Only what the descriptor takes now.
      pollfd request{fd, POLLOUT, 0};
      if (::poll(&request, 1, 0) <= 0) return false;
    } else if (BreakSignalPending()) {
      if (give_up_at < 0) give_up_at = NowMs() + kOutputGraceMs;
      const long long left = give_up_at - NowMs();
      if (left <= 0 || !WaitWritableOrSignal(fd, static_cast<int>(left))) {
        if (NowMs() < give_up_at) continue;  // woken by another signal
        g_output_dropped = 1;
        return false;
      }
    } else if (!WaitWritableOrSignal(fd, -1)) {
      continue;  // a signal: is it a break?
    }
    const ssize_t written = ::write(fd, bytes, size < kPiece ? size : kPiece);
    if (written < 0) {
      // Interrupted, or no room after all on a descriptor that does not
      // wait: the loop looks again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    if (written == 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputDropped() { return g_output_dropped != 0; }

}  // namespace morvelti::host
