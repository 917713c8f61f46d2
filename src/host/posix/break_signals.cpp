#include "host/posix/break_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
bool g_installed = false;
int g_wake_pipe[2] = {-1, -1};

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

void MakeWakePipe() {
  if (::pipe(g_wake_pipe) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
    return;
  }
  for (int fd : g_wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

void InstallBreakSignals() {
  if (g_installed) return;
  g_installed = true;
  MakeWakePipe();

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
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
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

int SignalWakeDescriptor() { return g_wake_pipe[0]; }

void WakeFromSignal() {
  if (g_wake_pipe[1] < 0) return;
  const char byte = 1;
  // A full pipe already wakes the next wait.
  [[maybe_unused]] ssize_t ignored = ::write(g_wake_pipe[1], &byte, 1);
}

void DrainSignalWake() {
  if (g_wake_pipe[0] < 0) return;
  char bytes[64];
  while (::read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool WaitReadableOrSignal(int fd, int timeout_ms) {
  pollfd requests[2] = {{fd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const nfds_t count = g_wake_pipe[0] >= 0 ? 2 : 1;
  const int ready = ::poll(requests, count, timeout_ms);
  // A poll that fails for another reason leaves the caller to its own call.
  if (ready < 0) return errno != EINTR;
  if (ready == 0) return false;
  if (count == 2 && (requests[1].revents & POLLIN) != 0) DrainSignalWake();
  return requests[0].revents != 0;
}

}  // namespace morvelti::host
