#include "run/board_lock.h"

#include <chrono>
#include <span>
#include <string>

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

std::string Seconds(long seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// In capitals, as the screen's lines are.
void AppendUpper(std::string* line, std::string_view text) {
  for (char c : text) *line += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path,
                  short area_count, BoardWait& wait) {
  run.SetLineLabel(kBoardLockLabel);
  // The area directories as their probes named them, in room of a fixed
  // size: no growing array's code in MORVELTI.COM's one segment.
  std::string area_paths[kLastPass];
  const int last_pass = LastPass(area_count);
  for (int pass = 1; pass <= last_pass; ++pass)
    area_paths[pass - 1] = ComposeText({base_path, kAreaPrefix, AreaNumber(pass)});
  const std::span<const std::string> areas(area_paths, static_cast<std::size_t>(last_pass));
  for (;;) {
    run.PollBreak();
    host::BoardLock lock;
    if (host::DosError error = run.files().Lock(areas, &lock)) {
      run.NoteStopOnFile(RunControl::FileStep::kLock, areas[lock.directory], error);
      // A lock is taken by opening a file in the area directory for
      // writing: its failures are reported as a header file's opening is.
      StopWithError(ReportCodeFor(FileOperation::kOpenForWriting, error));
    }
    if (lock.taken) return true;
    if (wait.keep_waiting && !wait.keep_waiting(run, wait, areas[lock.directory], lock))
      return false;
    keyboard.Pause(kLockRetry);
  }
}

bool KeepWaiting(RunControl& run, BoardWait& wait, std::string_view directory,
                 const host::BoardLock& lock) {
  const auto now = std::chrono::steady_clock::now();
  const bool first = !wait.waiting;
  if (first) wait.deadline = now + std::chrono::seconds(wait.limit_seconds);
  const bool time_is_up = wait.limit_seconds >= 0 && now >= wait.deadline;
  const bool news =
      first || lock.directory != wait.told.directory || lock.holder != wait.told.holder;
  wait.waiting = true;
  wait.told = lock;
  if (!time_is_up && !news) return true;
  const std::string by = lock.holder > 0 ? "process " + std::to_string(lock.holder) : "another run";
  const host::FileFacts facts = run.files().seam().Describe(directory, host::kDosLockViolation);
  std::string named(directory);
  if (!facts.host_path.empty() && facts.host_path != directory)
    named += " (" + facts.host_path + ")";
  if (time_is_up) {
    std::string line = "cannot lock " + named + ": held by " + by;
    if (wait.limit_seconds > 0) line += " for " + Seconds(wait.limit_seconds);
    run.NoteFailure(std::move(line));
    return false;
  }
  const std::string bound =
      wait.limit_seconds > 0 ? " up to " + Seconds(wait.limit_seconds) : std::string();
  if (wait.screen != nullptr) {
    // The area directory's own name, as the area scan's lines name it.
    std::string line(directory.substr(directory.find_last_of("\\/:") + 1));
    line += " LOCKED BY ";
    AppendUpper(&line, by);
    line += ", WAITING";
    AppendUpper(&line, bound);
    wait.screen->WriteLine(line);
    // Shown now: nothing else paints the screen while the run waits.
    wait.screen->Refresh(true);
  }
  if (wait.standard_error != nullptr)
    wait.standard_error->WriteStandardError("morvelti: waiting" + bound + " for the lock of " +
                                            named + ", held by " + by + "\n");
  return true;
}

}  // namespace morvelti
