#pragma once

#include <string_view>

#include "host/keyboard.h"
#include "stop/run_control.h"

namespace morvelti {

// The line label of a failed lock: the locks are the first step of area
// pass 1, before it counts its file areas.
inline constexpr int kBoardLockLabel = 1000;

// Waits until this run holds the lock of every area directory it will
// write in (BasePath + "AREA1" ... up to the sixth the AreaCount reaches),
// so that one run at a time writes in each, and its sweep of stale
// temporary files there meets no live run's. Every run of the board, on
// every host that shares its disk, takes the same locks, in one order of
// the directories themselves (host::DosFileSystem::Lock), so that boards
// that share directories under other names or in another order never wait
// for each other in a ring; they last until the process ends. A break ends
// the wait like any other step.
// A lock that cannot be had at all (the directory refuses this user, the
// file system keeps no locks) stops the run before anything is written,
// with the report of the failure and a line on standard error that says
// which directory and why.
void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path,
                  short area_count);

}  // namespace morvelti
