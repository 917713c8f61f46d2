#include "headers/header_file.h"

#include "host/dos_error.h"
#include "stop/dos_error_codes.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

constexpr std::size_t kMaxPathLength = 129;

// DOS measures a path once completed with drive and current directory.
// Without a current directory to add, the path counts as it is written.
bool FitsOnceCompleted(host::DosFileSystem& files, std::string_view path) {
  std::string completed;
  if (files.CompletePath(path, &completed) != host::kDosOk) completed = path;
  return completed.size() <= kMaxPathLength;
}

}  // namespace

bool IsValidHeaderPath(std::string_view path) {
  if (path.size() > kMaxPathLength) return false;
  // A colon is allowed only after a drive letter that begins the path.
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  bool forbidden = false;
  // Starts after a valid drive prefix: in "C:\A.ASC" the first byte tested is the backslash. A
  // colon anywhere else is tested like the other bytes.
  for (std::size_t i = drive ? 2 : 0; i < path.size(); ++i)
    forbidden |= host::IsForbiddenNameByte(static_cast<unsigned char>(path[i]));
  return !forbidden;
}

void WriteHeaderFile(RunControl& run, std::string_view path,
                     const HeaderTemplate& header, HeaderFileLabels labels) {
  BoardFiles& files = run.files();
  run.SetLineLabel(labels.opening);
  run.PollBreak();
  if (!IsValidHeaderPath(path) || !FitsOnceCompleted(files.seam(), path)) {
    run.NoteStopOnFile(RunControl::FileStep::kName, path, host::kDosOk);
    StopWithError(kBadFileName);
  }
  if (host::DosError error = files.Begin(path)) {
    run.NoteStopOnFile(RunControl::FileStep::kReplace, path, error);
    StopWithError(ReportCodeFor(FileOperation::kOpenForWriting, error));
  }

  // The whole file is one step: a break waits until it is in place.
  run.SetLineLabel(labels.writing);
  std::size_t written = 0;
  const HeldText& text = header.file_bytes;
  host::Bytes bytes{nullptr, text.memory(), text.offset(), text.size()};
  std::string unused;
  if (bytes.memory == nullptr) bytes.data = text.View(unused).data();
  const host::DosError error = files.Write(bytes, &written);
  if (error != host::kDosOk || written < bytes.size) {
    run.NoteStopOnFile(RunControl::FileStep::kWrite, path, error);
    files.Abandon();
    StopWithError(error != host::kDosOk ? ReportCodeFor(FileOperation::kWriting, error)
                                        : kDiskFull);
  }
  if (host::DosError finish_error = files.Finish(labels.writing)) {
    run.NoteStopOnFile(RunControl::FileStep::kReplace, path, finish_error);
    StopWithError(ReportCodeFor(FileOperation::kWriting, finish_error));
  }
}

void InstallHeaderFiles(RunControl& run, bool durable_names) {
  if (host::DosError error = run.files().Install(durable_names)) {
    run.NoteFailedInstall();
    StopWithError(ReportCodeFor(FileOperation::kWriting, error));
  }
}

}  // namespace morvelti
