#pragma once

#include <cstddef>

namespace morvelti::host {

// The signals that stop a POSIX run, handled from the start of the process
// to its end:
// - SIGINT (Ctrl+C on the terminal) requests a break, taken once; a break
//   while the run is paused only resumes it;
// - SIGTERM and SIGHUP request a stop, which stays: every later poll finds a
//   break, a pause included, so the run always ends as broken off;
// - SIGPIPE is ignored: a write to a pipe whose reader has gone fails;
// - SIGXFSZ is ignored: a write beyond the limit of a file's size fails
//   with EFBIG (a short write, the disk full) instead of ending the
//   process with its temporary file left behind.
// The handlers only set flags and wake a waiting call; they restart no call
// they interrupt, so a blocking read ends on them. Installing also unblocks
// the three signals, should the process have been started with them
// blocked; a signal that was held back then arrives at once.
// Installed once; later calls do nothing. Never uninstalled.
void InstallBreakSignals();

/// Takes the break request of SIGINT; the request of SIGTERM or SIGHUP is
/// found again by every call.
bool TakeBreakSignal();
/// Whether a break request is waiting, without taking it.
bool BreakSignalPending();
/// Whether SIGTERM or SIGHUP has arrived.
bool StopSignalArrived();
/// How many of the three signals have arrived so far (it may wrap): moved
/// on before the handler sets the flag TakeBreakSignal reads.
const volatile int* BreakSignalCount();

/// Async-signal-safe: ends the wait under way (WaitReadableOrSignal,
/// WaitWritableOrSignal), or the next one when none is. For the handlers
/// of the signals the waits are woken by: the three above, SIGTSTP and
/// SIGCONT. No descriptor is used: a run under the lowest limit of open
/// files has none to spare.
void WakeFromSignal();
/// Takes a wake-up that came since the last: the next wait waits again.
void DrainSignalWake();

/// Waits until `fd` is readable or has hung up, or a signal woke the wait;
/// true for `fd` (and when poll itself fails), false when woken or timed
/// out. A signal that came before the wait began, since the last wait that
/// a signal ended, ends it at once. `timeout_ms` as for poll (-1: no
/// limit). With `fd` < 0 only a signal or the time ends the wait.
bool WaitReadableOrSignal(int fd, int timeout_ms);
/// The same for `fd` taking bytes to write (or having failed).
bool WaitWritableOrSignal(int fd, int timeout_ms);

/// Writes `size` bytes to `fd`, waiting while it takes none: a full pipe,
/// a terminal whose output is stopped. A break request (any of the three
/// signals) is never kept waiting by it: once one is pending, a write
/// that cannot go on waits at most kOutputGraceMs more, then drops what
/// is left, and from then on every write hands over only what the
/// descriptor takes at once. False when bytes were dropped or the write
/// failed (nobody reads, a terminal gone). Async-signal-safe, so that a
/// handler may give a terminal back through it.
bool WriteUnlessBroken(int fd, const char* bytes, std::size_t size);
/// How long a blocked write may still wait once a break is pending.
inline constexpr int kOutputGraceMs = 500;
/// Whether output has been dropped because a break came while it was
/// blocked: there is nobody to show a prompt to, or to wait for.
bool OutputDropped();

}  // namespace morvelti::host
