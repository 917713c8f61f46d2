#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_file_system.h"
#include "stop/board_files.h"
#include "stop/quiet_break_count.h"

namespace morvelti {

// Run control's view of the steps under way: the line label of the current
// stretch of steps, the break poll before every step, the run's files, so
// that a stop can close and install them; and what went wrong without
// stopping the run, told when it ends.
class RunControl {
 public:
  explicit RunControl(host::DosFileSystem& files,
                      std::size_t batch_size = BoardFiles::kBatchSize)
      : files_(files, batch_size) {}

  void SetLineLabel(int label) { line_label_ = label; }
  int line_label() const { return line_label_; }

  /// Called before every step; takes a pending break or pause request.
  void PollBreak() {
    if (quiet_ != nullptr && quiet_->Quiet()) return;
    if (poll_) poll_();
  }
  void SetBreakPoll(std::function<void()> poll) { poll_ = std::move(poll); }
  /// While `quiet` tells that a poll would find nothing, none is made.
  void SetQuietCount(const QuietBreakCount* quiet) { quiet_ = quiet; }

  /// Puts the header files finished before a stop in place: removes the
  /// temporary file of the one being written, then installs the finished
  /// ones. Returns the DOS error of a failed install, or 0. The file a
  /// failed install met, this one's or the one that stopped the run,
  /// becomes a failure line (NoteFailedInstall).
  host::DosError InstallFinishedFiles();
  /// Closes what is open; returns the DOS error of a failed close, or 0.
  host::DosError CloseOpenFiles();

  BoardFiles& files() { return files_; }

  /// A failure that does not stop the run (an area directory that could not
  /// be probed or searched): one line, told on standard error at the end.
  /// On DOS, whose standard error is the screen, the line is not kept, and
  /// only the exit status tells of it (src/stop/dos_exit).
  void NoteFailure(std::string line);
  /// Whether a failure was noted.
  bool failed() const { return failed_; }
  /// The lines told at the end: the failures, and last the file a stop
  /// stopped on.
  const std::vector<std::string>& failures() const { return failures_; }

  /// What a stop was doing to its file.
  enum class FileStep : char { kOpen, kRead, kClose, kReplace, kWrite, kName, kLock };
  /// The file a stop is about to stop on, told at the end beside the
  /// report, which names no file: "cannot VERB PATH (HOST PATH): REASON",
  /// REASON being the host's words for `dos_error`, taken now. Without a
  /// DOS error, a write was short (the disk is full) and a name is no DOS
  /// name. A step that failed in the install of a batch of finished files
  /// (the file system holds an install failure) is NoteFailedInstall's,
  /// naming the file the install failed on instead of `path`. Only for a
  /// stop: it leaves the exit status to the report.
  void NoteStopOnFile(FileStep step, std::string_view path, host::DosError dos_error);
  /// The file an install of finished files failed on, when the file system
  /// holds one: "cannot install PATH (HOST PATH): REASON", or "cannot sync"
  /// for a directory. Its line label becomes the run's: a report on the
  /// failure is the one a stop on that file would give, whichever later
  /// step installed it.
  void NoteFailedInstall();

  /// The first area directory, `probe_path` under `base_path`, is missing,
  /// which ends the run: when the BasePath shows why, the line that says
  /// so, told as NoteStopOnFile's are: "cannot find PATH: CAUSE (morvelti
  /// --check says more)", CAUSE being a UTF-8 byte order mark read into the
  /// BasePath, a drive the host lacks, a byte DOS refuses in a name, or a
  /// missing backslash at its end. Nothing when none of them is the cause.
  void NoteNoFirstArea(std::string_view base_path, std::string_view probe_path);

  /// What a stop found in the data of a file it reads, where no host call
  /// failed.
  enum class DataStop : char {
    kFileEnds,     // the file ended before value `value` began
    kEndOfData,    // a byte 0x1A at `offset` ended the data before it
    kValueTooLong, // value `value`, from `offset`, grew beyond a text's limit
    kNoEnd,        // value `value` was not read within the first `offset` bytes
  };
  /// The line for such a stop, told as NoteStopOnFile's are: "cannot read
  /// PATH (HOST PATH): " and what was found, with the line of the file
  /// where it was found, counted by reading the file again from its start,
  /// and, when a line before it ends in LF alone, which the reader takes
  /// for no line end, that cause. For kFileEnds `offset` is the end of the
  /// file.
  void NoteStopInData(std::string_view path, DataStop what, int value, std::size_t offset);

 private:
  BoardFiles files_;
  int line_label_ = 0;
  const QuietBreakCount* quiet_ = nullptr;
  std::function<void()> poll_;
  std::vector<std::string> failures_;
  bool failed_ = false;
};

}  // namespace morvelti
