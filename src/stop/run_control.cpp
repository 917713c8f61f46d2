#include "stop/run_control.h"

namespace morvelti {

int RunControl::InstallFinishedFiles() {
  const int error = files_.InstallFinished();
  NoteFailedInstall();
  return error;
}

int RunControl::CloseOpenFiles() { return files_.CloseOpen(); }

}  // namespace morvelti
