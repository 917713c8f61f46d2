// The failure lines, the line that names the file a stop stopped on, and
// what the run knows of its cause, for the builds whose standard error
// reaches a log. MORVELTI.COM links stop/dos_exit/stop_on_file_unnamed.cpp
// instead: its one segment has no room to spare, and on DOS standard error
// is the screen the report is already on.
#include <cstdio>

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

// What the lines of a file are, up to a byte of it.
struct LinesBefore {
  int line = 0;            // the line that holds the byte; 0 when the file cannot be read
  int lone_line_feed = 0;  // the first line before it that ends in LF alone, or 0
  bool carriage_return = false;  // whether a line before it ends in CR
};

// The lines of the file at `path` up to the byte at `offset` (the end of
// the file counts as the line after a last line end), counted as an editor
// counts: CR LF, CR alone and LF alone each end a line. The file is read
// again from its start, which only a stop does.
LinesBefore LinesUpTo(host::DosFileSystem& files, std::string_view path, std::size_t offset) {
  LinesBefore lines;
  host::FileHandle handle = -1;
  if (files.OpenRead(path, /*plain_only=*/true, &handle) != host::kDosOk) return lines;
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
      if (byte == '\n' && !after_cr && lines.lone_line_feed == 0) lines.lone_line_feed = line;
      if (byte == '\n') ++line;
      after_cr = byte == '\r';
      if (after_cr) lines.carriage_return = true;
    }
    at += i;
    if (at >= offset && i < got) {
      if (after_cr && buffer[i] != '\n') ++line;
      break;
    }
  }
  files.Close(handle);
  lines.line = line;
  return lines;
}

constexpr std::string_view kCheckSaysMore = " (morvelti --check says more)";

}  // namespace

void RunControl::NoteFailure(std::string line) {
  failed_ = true;
  failures_.push_back(std::move(line));
}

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
  const LinesBefore lines =
      LinesUpTo(files_.seam(), path, what == DataStop::kFileEnds && offset > 0 ? offset - 1 : offset);
  const int line = what == DataStop::kNoEnd ? 0 : lines.line;
  // The line ends met on the way there; for a value too long, those among
  // the bytes it collected too.
  const LinesBefore ends = what == DataStop::kValueTooLong
                               ? LinesUpTo(files_.seam(), path, offset + kMaxTextLength + 1)
                               : lines;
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
  // Lines that end in LF alone run together into one value: that is why
  // the values ran out or one grew too long.
  if (ends.lone_line_feed > 0) {
    reason += ends.carriage_return
                  ? ", as line " + std::to_string(ends.lone_line_feed) +
                        " ends in LF alone, which the reader runs together with the next: it "
                        "needs CR LF"
                  : ", as its lines end in LF alone, which the reader runs together: it needs "
                    "CR LF";
    reason += kCheckSaysMore;
  }
  NoteFailure(FileLine("read", path, files_.seam().Describe(path, host::kDosOk).host_path, reason));
}

void RunControl::NoteNoFirstArea(std::string_view base_path, std::string_view probe_path) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string path(probe_path);
  std::string cause;
  const bool has_drive = base_path.size() >= 2 && base_path[1] == ':' &&
                         ((base_path[0] >= 'A' && base_path[0] <= 'Z') ||
                          (base_path[0] >= 'a' && base_path[0] <= 'z'));
  std::size_t refused = has_drive ? 2 : 0;
  while (refused < base_path.size() &&
         !host::IsForbiddenNameByte(static_cast<unsigned char>(base_path[refused])))
    ++refused;
  if (base_path.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    // The mark is no text: the path is shown without it.
    path.erase(0, kByteOrderMark.size());
    cause = "MORVELTI.CFG begins with a UTF-8 byte order mark (bytes EF BB BF), which the run "
            "reads as the first bytes of the BasePath";
  } else if (std::string reason = files_.seam().Describe(probe_path, host::kDosOk).reason;
             !reason.empty()) {
    cause = reason;  // the host knows why the path names nothing
  } else if (refused < base_path.size()) {
    const auto byte = static_cast<unsigned char>(base_path[refused]);
    char shown[24];
    if (byte < 0x20) {
      std::snprintf(shown, sizeof shown, "the control byte 0x%02X", byte);
    } else {
      std::snprintf(shown, sizeof shown, "\"%c\"", static_cast<char>(byte));
    }
    cause = "a name in the BasePath holds " + std::string(shown) + ", which DOS refuses in a name";
  } else if (!base_path.empty() && base_path.back() != '\\' && base_path.back() != '/' &&
             base_path.back() != ':') {
    cause = "the BasePath \"" + std::string(base_path) +
            "\" does not end in a backslash, and nothing adds one";
  } else {
    return;
  }
  NoteFailure("cannot find " + path + ": " + cause + std::string(kCheckSaysMore));
}

}  // namespace morvelti
