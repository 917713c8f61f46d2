/*
 * Checks a header file's path, writes the file under a replacement and installs the finished
 * replacements. WriteHeaderFile goes through check, begin, write and commit in that order, and a
 * failure at any step is noted on the run before StopWithError ends it, so that the note names the
 * file and the step. Commit does not yet put the file in place; InstallHeaderFiles does so for the
 * finished files together.
 */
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
                     const HeaderTemplate& header, HeaderFileLabels labels,
                     bool name_checked) {
  host::DosFileSystem& files = run.files();
  run.SetLineLabel(labels.opening);
  run.PollBreak();
  if (!name_checked && (!IsValidHeaderPath(path) || !FitsOnceCompleted(files, path))) {
    run.NoteStopOnFile(RunControl::FileStep::kName, path, 0);
    StopWithError(kBadFileName);
  }
  host::Replacement file;
  if (int error = files.BeginReplace(path, &file)) {
    run.NoteStopOnFile(RunControl::FileStep::kReplace, path, error);
    StopWithError(ReportCodeFor(FileOperation::kOpenForWriting, error));
  }
  // The run is given the address of a local, so NoteReplaced must be called before that local is
  // abandoned or committed; both branches below do so.
  run.NoteReplacing(&file);

  // The whole file is one step: a break waits until it is in place.
  run.SetLineLabel(labels.writing);
  std::size_t written = 0;
  const HeldText& bytes = header.file_bytes;
  int error = 0;
  // Text held in a memory block is handed over as block, offset and size; otherwise a plain view
  // of the bytes is written.
  if (bytes.memory() != nullptr) {
    error = files.WriteReplacementText(file, *bytes.memory(), bytes.offset(), bytes.size(),
                                       &written);
  } else {
    std::string unused;
    const std::string_view own = bytes.View(unused);
    error = files.WriteReplacement(file, own.data(), own.size(), &written);
  }
  // A short write without an error code also counts as a failure: 10 of 22 bytes written with
  // error 0 stops the run with kDiskFull.
  if (error != host::kDosOk || written < bytes.size()) {
    run.NoteReplaced();
    run.NoteStopOnFile(RunControl::FileStep::kWrite, path, error);
    files.AbandonReplacement(file);
    StopWithError(error != host::kDosOk ? ReportCodeFor(FileOperation::kWriting, error)
                                        : kDiskFull);
  }
  run.NoteReplaced();
  if (int commit_error = files.CommitReplacement(file)) {
    run.NoteStopOnFile(RunControl::FileStep::kReplace, path, commit_error);
    StopWithError(ReportCodeFor(FileOperation::kWriting, commit_error));
  }
}

void InstallHeaderFiles(RunControl& run) {
  if (int error = run.files().InstallReplacements()) {
    run.NoteFailedInstall();
    StopWithError(ReportCodeFor(FileOperation::kWriting, error));
  }
}

}  // namespace morvelti
