/*
 * Settles the files a stop left unfinished: either path first abandons the replacement being
 * written, so a half-written file is never installed.
 */
#include "stop/run_control.h"

namespace morvelti {

int RunControl::InstallFinishedFiles() {
  if (replacement_ != nullptr) {
    files_.AbandonReplacement(*replacement_);
    replacement_ = nullptr;
  }
  const int error = files_.InstallReplacements();
  NoteFailedInstall();
  return error;
}

int RunControl::CloseOpenFiles() {
  if (replacement_ != nullptr) {
    files_.AbandonReplacement(*replacement_);
    replacement_ = nullptr;
  }
  if (open_file_) {
    host::FileHandle handle = *open_file_;
    // Forgotten before the close, so a second call cannot close the same handle again, even after
    // a failure.
    open_file_.reset();
    return files_.Close(handle);
  }
  return 0;
}

}  // namespace morvelti
