#include "stop/run_control.h"

namespace morvelti {

host::DosError RunControl::InstallFinishedFiles() {
  const host::DosError error = files_.InstallFinished();
  NoteFailedInstall();
  return error;
}

host::DosError RunControl::CloseOpenFiles() { return files_.CloseOpen(); }

}  // namespace morvelti
