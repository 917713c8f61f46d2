#include "run/board_lock.h"

#include <chrono>

#include "host/dos_error.h"
#include "host/dos_path.h"

namespace morvelti {

namespace {

// How long a waiting run sleeps between two tries of the lock; a break is
// taken between them.
constexpr std::chrono::milliseconds kLockRetry{50};

// The directory that holds BasePath + "AREA1": the BasePath up to its last
// separator, or its drive letter and colon, or nothing (the current
// directory), as "AREA1" adds no separator of its own.
std::string_view BoardDirectory(std::string_view base_path) {
  return base_path.substr(0, host::NameStart(base_path));
}

}  // namespace

void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path) {
  const std::string_view board = BoardDirectory(base_path);
  for (;;) {
    run.PollBreak();
    bool taken = false;
    // A directory that cannot be had for the lock (missing, or refused to
    // this user) is left to the area scan, which tells what it finds.
    if (run.files().TryLock(board, &taken) != host::kDosOk || taken) return;
    keyboard.Pause(kLockRetry);
  }
}

}  // namespace morvelti
