/*
 * Settles the files of a stopped run, InstallFinishedFiles before the report and CloseOpenFiles
 * after it, and words the line naming the file at fault.
 */
#include "run/run_control.h"

namespace morvelti {

int RunControl::InstallFinishedFiles() {
  if (replacement_ != nullptr) {
    files_.AbandonReplacement(*replacement_);
    // Cleared so that CloseOpenFiles, later in the same ending, does not abandon it again.
    replacement_ = nullptr;
  }
  return files_.InstallReplacements();
}

void RunControl::NoteStopOnFile(std::string_view verb, std::string_view path, int dos_error) {
  NoteStopOnFile(verb, path, files_.FailureReason(dos_error));
}

void RunControl::NoteStopOnFile(std::string_view verb, std::string_view path,
                                std::string_view reason) {
  stop_on_file_ = "cannot ";
  stop_on_file_ += verb;
  stop_on_file_ += ' ';
  stop_on_file_ += path;
  const std::string host_path = files_.HostPathOf(path);
  // Gives "cannot lock EZY\AREA2 (/EZY/AREA2): DOS error 5"; equal paths appear once.
  if (host_path != path) stop_on_file_ += " (" + host_path + ")";
  stop_on_file_ += ": ";
  stop_on_file_ += reason;
}

int RunControl::CloseOpenFiles() {
  if (replacement_ != nullptr) {
    files_.AbandonReplacement(*replacement_);
    replacement_ = nullptr;
  }
  if (open_file_) {
    host::FileHandle handle = *open_file_;
    // Emptied before the close, so a failing close is never repeated on this handle.
    open_file_.reset();
    return files_.Close(handle);
  }
  return 0;
}

}  // namespace morvelti
