#pragma once

namespace morvelti::host {

// The signals that stop a POSIX run, handled from the start of the process
// to its end:
// - SIGINT (Ctrl+C on the terminal) requests a break, taken once; a break
//   while the run is paused only resumes it;
// - SIGTERM and SIGHUP request a stop, which stays: every later poll finds a
//   break, a pause included, so the run always ends as broken off;
// - SIGPIPE is ignored: a write to a pipe whose reader has gone fails.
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

/// A descriptor that becomes readable when a signal handler calls
/// WakeFromSignal: a wait that polls it ends on the signal even when the
/// signal came just before the wait began. -1 before InstallBreakSignals.
int SignalWakeDescriptor();
/// Async-signal-safe: makes SignalWakeDescriptor readable.
void WakeFromSignal();
/// Empties SignalWakeDescriptor again; called by the one who waited.
void DrainSignalWake();

/// Waits until `fd` is readable or has hung up, or a signal woke the wait;
/// true for `fd` (and when poll itself fails), false when woken or timed
/// out. `timeout_ms` as for poll (-1: no limit). With `fd` < 0 only a
/// signal or the time ends the wait.
bool WaitReadableOrSignal(int fd, int timeout_ms);

}  // namespace morvelti::host
