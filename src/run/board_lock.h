#pragma once

#include <chrono>
#include <string_view>

#include "console/console.h"
#include "host/dos_file_system.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "stop/run_control.h"

namespace morvelti {

// The line label of a failed lock: the locks are the first step of area
// pass 1, before it counts its file areas.
inline constexpr int kBoardLockLabel = 1000;

// How a run waits for a board whose lock another run holds.
struct BoardWait {
  // For at most this many seconds (0: not at all); negative: for as long as
  // it takes.
  long limit_seconds = -1;
  // Asked at every try that finds a lock held, with the directory and what
  // the try found: tells of the wait and says whether to go on waiting
  // (KeepWaiting). None: the run waits for as long as it takes, without a
  // word, as MORVELTI.COM, alone on its machine, never does.
  bool (*keep_waiting)(RunControl& run, BoardWait& wait, std::string_view directory,
                       const host::BoardLock& lock) = nullptr;
  // Where it tells: the screen, and standard error where no screen is shown.
  console::Console* screen = nullptr;
  host::Process* standard_error = nullptr;
  // How the wait stands, for keep_waiting: since when, and what it told.
  bool waiting = false;
  std::chrono::steady_clock::time_point deadline{};
  host::BoardLock told{};
};

// Waits until this run holds the lock of every area directory it will
// write in (BasePath + "AREA1" ... up to the sixth the AreaCount reaches),
// so that one run at a time writes in each, and its sweep of stale
// temporary files there meets no live run's. Every run of the board, on
// every host that shares its disk, takes the same locks, in one order of
// the directories themselves (host::DosFileSystem::Lock), so that boards
// that share directories under other names or in another order never wait
// for each other in a ring; they last until the process ends. A break ends
// the wait like any other step. A lock that cannot be had at all (the
// directory refuses this user, the file system keeps no locks) stops the
// run before anything is written, with the report of the failure and a
// line on standard error that says which directory and why. False when
// `wait`'s time is up first: nothing is written, and the line that says so
// is told at the end.
bool WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path,
                  short area_count, BoardWait& wait);

// BoardWait::keep_waiting for the hosts whose runs may wait. As the wait
// begins, and when it comes to another directory or another holder, a line
// under the scan's on the screen, "AREA1 LOCKED BY PROCESS 1234, WAITING UP
// TO 30 SECONDS", and on standard error "waiting up to 30 seconds for the
// lock of DIR (HOST PATH), held by process 1234" (without a bound, without
// "up to ..."). When the time is up, false, and "cannot lock DIR (HOST
// PATH): held by process 1234 for 30 seconds" among the lines told at the
// end. A holder the host does not name is "another run".
bool KeepWaiting(RunControl& run, BoardWait& wait, std::string_view directory,
                 const host::BoardLock& lock);

}  // namespace morvelti
