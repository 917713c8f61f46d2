#include "run/board_lock.h"

#include <chrono>
#include <string>

#include "host/dos_error.h"
#include "stop/compose_text.h"
#include "stop/dos_error_codes.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

// How long a waiting run sleeps between two tries of a lock; a break is
// taken between them.
constexpr std::chrono::milliseconds kLockRetry{50};
constexpr short kLastPass = 6;
constexpr std::string_view kAreaPrefix = "AREA";
constexpr char kDigits[] = "0123456";

}  // namespace

void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path,
                  short area_count) {
  run.SetLineLabel(kBoardLockLabel);
  for (short pass = 1; pass == 1 || (pass <= kLastPass && pass <= area_count); ++pass) {
    // The area directory as its probe named it.
    const std::string area =
        ComposeText({base_path, kAreaPrefix, std::string_view(kDigits + pass, 1)});
    for (;;) {
      run.PollBreak();
      bool taken = false;
      if (int error = run.files().Lock(area, &taken)) {
        run.NoteStopOnFile(RunControl::FileStep::kLock, area, error);
        // A lock is taken by opening a file in the area directory for
        // writing: its failures are reported as a header file's opening is.
        StopWithError(ReportCodeFor(FileOperation::kOpenForWriting, error));
      }
      if (taken) break;
      keyboard.Pause(kLockRetry);
    }
  }
}

}  // namespace morvelti
