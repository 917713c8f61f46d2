// The line that names the file a stop stopped on, for the builds whose
// standard error reaches a log. MORVELTI.COM links
// stop/dos_exit/stop_on_file_unnamed.cpp instead: its one segment has no
// room to spare, and on DOS standard error is the screen the report is
// already on.
#include "host/dos_error.h"
#include "stop/report_codes.h"
#include "stop/run_control.h"

namespace morvelti {

namespace {

std::string_view VerbOf(RunControl::FileStep step) {
  switch (step) {
    case RunControl::FileStep::kOpen: return "open";
    case RunControl::FileStep::kRead: return "read";
    case RunControl::FileStep::kClose: return "close";
    case RunControl::FileStep::kReplace: return "replace";
    case RunControl::FileStep::kLock: return "lock";
    case RunControl::FileStep::kWrite:
    case RunControl::FileStep::kName: break;
  }
  return "write";
}

// "cannot VERB PATH (HOST PATH): REASON", the host path left out where it
// is the path itself, and the path where it is empty.
std::string FileLine(std::string_view verb, std::string_view path, const std::string& host_path,
                     std::string_view reason) {
  std::string line = "cannot ";
  line += verb;
  line += ' ';
  if (path.empty()) {
    line += host_path;
  } else {
    line += path;
    if (!host_path.empty() && host_path != path) line += " (" + host_path + ")";
  }
  line += ": ";
  line += reason;
  return line;
}

// The line of the file at `path` that holds the byte at `offset` (the end
// of the file counts as the line after a last line end), counted as an
// editor counts: CR LF, CR alone and LF alone each end a line. The file is
// read again from its start, which only a stop does; 0 when it cannot be.
int LineAt(host::DosFileSystem& files, std::string_view path, std::size_t offset) {
  host::FileHandle handle = -1;
  if (files.OpenRead(path, /*plain_only=*/true, &handle) != host::kDosOk) return 0;
  int line = 1;
  bool after_cr = false;
  char buffer[4096];
  std::size_t at = 0;
  for (;;) {
    std::size_t got = 0;
    if (files.Read(handle, buffer, sizeof buffer, &got) != host::kDosOk) {
      line = 0;
      break;
    }
    if (got == 0) {
      if (after_cr) ++line;  // a CR at the very end ended its line
      break;
    }
    std::size_t i = 0;
    for (; i < got && at + i < offset; ++i) {
      const char byte = buffer[i];
      if (after_cr && byte != '\n') ++line;
      if (byte == '\n') ++line;
      after_cr = byte == '\r';
    }
    at += i;
    if (at >= offset && i < got) {
      if (after_cr && buffer[i] != '\n') ++line;
      break;
    }
  }
  files.Close(handle);
  return line;
}

}  // namespace

void RunControl::NoteStopOnFile(FileStep step, std::string_view path, host::DosError dos_error) {
  if (files_.failed()) {
    // What failed was a batch of finished files installed on the way.
    NoteFailedInstall();
    return;
  }
  host::FileFacts facts = files_.seam().Describe(path, dos_error);
  if (!dos_error)
    facts.reason = step == FileStep::kName ? "no DOS file name may be spelt so" : "the disk is full";
  NoteFailure(FileLine(VerbOf(step), path, facts.host_path, facts.reason));
}

void RunControl::NoteFailedInstall() {
  if (!files_.failed()) return;
  // Looked up before the failure is taken.
  if (const int label = files_.FailedLabel()) line_label_ = label;
  const host::InstallFailure failure = *files_.TakeInstallFailure();
  NoteFailure(FileLine(failure.directory ? "sync" : "install", failure.path,
                       failure.facts.host_path, failure.facts.reason));
}

void RunControl::NoteStopInData(std::string_view path, DataStop what, int value,
                                std::size_t offset) {
  const std::string number = std::to_string(value);
  // A file that ends is placed by its last byte, as an editor shows it.
  const int line = what == DataStop::kNoEnd
                       ? 0
                       : LineAt(files_.seam(), path,
                                what == DataStop::kFileEnds && offset > 0 ? offset - 1 : offset);
  const std::string on_line = line > 0 ? " on line " + std::to_string(line) : std::string();
  std::string reason;
  switch (what) {
    case DataStop::kFileEnds:
      reason = "the file ends" + on_line + ", before value " + number;
      break;
    case DataStop::kEndOfData:
      reason = "a byte 0x1A" + on_line + " ends the data before value " + number;
      break;
    case DataStop::kValueTooLong:
      reason = "value " + number + (line > 0 ? ", from line " + std::to_string(line) : "") +
               ", holds more than " + std::to_string(kMaxTextLength) + " bytes";
      break;
    case DataStop::kNoEnd:
      reason = "value " + number + " is not read within the first " + std::to_string(offset) +
               " bytes";
      break;
  }
  NoteFailure(FileLine("read", path, files_.seam().Describe(path, host::kDosOk).host_path, reason));
}

}  // namespace morvelti
