#include "run/board_lock.h"

#include <chrono>
#include <string>

#include "host/dos_error.h"

namespace morvelti {

namespace {

// How long a waiting run sleeps between two tries of the lock; a break is
// taken between them.
constexpr std::chrono::milliseconds kLockRetry{50};

// The directory part of a DOS path: up to its last separator, or its drive
// letter and colon, or nothing (the current directory).
std::string_view DirectoryOf(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos) return path.substr(0, last + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

}  // namespace

void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path) {
  const std::string first_area = std::string(base_path) + "AREA1";
  const std::string_view board = DirectoryOf(first_area);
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
