#include "run/board_lock.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "host/dos_error.h"
#include "run/compose_text.h"
#include "run/device_errors.h"
#include "run/error_stop.h"

namespace morvelti {

namespace {

// How long a waiting run sleeps between two tries of a lock; a break is
// taken between them.
constexpr std::chrono::milliseconds kLockRetry{50};
constexpr short kLastPass = 6;
constexpr std::string_view kAreaPrefix = "AREA";
constexpr std::string_view kSeparator = "\\";
constexpr std::string_view kCannotLock = "cannot lock ";

// A lock is taken by opening a file in the area directory for writing: its
// failures are reported as a header file's opening would be.
int LockErrorCode(int dos_error) {
  if (auto device = DeviceErrorCode(dos_error)) return *device;
  switch (dos_error) {
    case host::kDosFileNotFound:
    case host::kDosPathNotFound: return kPathNotFound;
    case host::kDosSharingViolation:
    case host::kDosLockViolation: return kPermissionDenied;
    case host::kDosNoHandles:
    case host::kDosCannotMake: return kTooManyFiles;
    default: return kPathFileAccessError;
  }
}

}  // namespace

void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path,
                  short area_count) {
  run.SetLineLabel(kBoardLockLabel);
  const short passes = std::clamp<short>(area_count, 1, kLastPass);
  for (short pass = 1; pass <= passes; ++pass) {
    run.PollBreak();
    const std::string area =
        ComposeText({base_path, kAreaPrefix, std::to_string(pass), kSeparator});
    for (;;) {
      run.PollBreak();
      bool taken = false;
      if (int error = run.files().TryLock(area, &taken)) {
        run.NoteFailure(std::string(kCannotLock) + area + ": " + run.files().FailureReason(error));
        StopWithError(LockErrorCode(error));
      }
      if (taken) break;
      keyboard.Pause(kLockRetry);
    }
  }
}

}  // namespace morvelti
