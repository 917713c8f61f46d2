#include "run/board_lock.h"

#include <chrono>
#include <string>
#include <vector>

#include "areas/board_layout.h"
#include "host/dos_error.h"
#include "stop/compose_text.h"
#include "stop/dos_error_codes.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

// How long a waiting run sleeps between two tries of a lock; a break is
// taken between them.
constexpr std::chrono::milliseconds kLockRetry{50};

}  // namespace

void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path,
                  short area_count) {
  run.SetLineLabel(kBoardLockLabel);
  // The area directories as their probes named them.
  std::vector<std::string> areas;
  const int last_pass = LastPass(area_count);
  for (int pass = 1; pass <= last_pass; ++pass)
    areas.push_back(ComposeText({base_path, kAreaPrefix, AreaNumber(pass)}));
  for (;;) {
    run.PollBreak();
    host::BoardLock lock;
    if (host::DosError error = run.files().Lock(areas, &lock)) {
      run.NoteStopOnFile(RunControl::FileStep::kLock, areas[lock.directory], error);
      // A lock is taken by opening a file in the area directory for
      // writing: its failures are reported as a header file's opening is.
      StopWithError(ReportCodeFor(FileOperation::kOpenForWriting, error));
    }
    if (lock.taken) return;
    keyboard.Pause(kLockRetry);
  }
}

}  // namespace morvelti
