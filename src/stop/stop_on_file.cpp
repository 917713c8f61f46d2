// The line that names the file a stop stopped on, for the builds whose
// standard error reaches a log. MORVELTI.COM links stop/stop_on_file_unnamed.cpp
// instead: its one segment has no room to spare, and on DOS standard error
// is the screen the report is already on.
#include "stop/run_control.h"

namespace morvelti {

namespace {

std::string_view VerbOf(RunControl::FileStep step) {
  switch (step) {
    case RunControl::FileStep::kOpen: return "open";
    case RunControl::FileStep::kRead: return "read";
    case RunControl::FileStep::kClose: return "close";
    case RunControl::FileStep::kReplace: return "replace";
    case RunControl::FileStep::kWrite:
    case RunControl::FileStep::kName: break;
  }
  return "write";
}

}  // namespace

void RunControl::NoteStopOnFile(FileStep step, std::string_view path, int dos_error) {
  std::string reason;
  if (dos_error != 0) {
    reason = files_.FailureReason(dos_error);
  } else {
    reason = step == FileStep::kName ? "no DOS file name may be spelt so" : "the disk is full";
  }
  std::string line = "cannot ";
  line += VerbOf(step);
  line += ' ';
  line += path;
  const std::string host_path = files_.HostPathOf(path);
  if (!host_path.empty() && host_path != path) line += " (" + host_path + ")";
  line += ": " + reason;
  NoteFailure(std::move(line));
}

}  // namespace morvelti
