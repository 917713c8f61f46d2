#include <unistd.h>

#include <cerrno>

#include "host/process.h"

namespace morvelti::host {

void PosixProcess::WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PosixProcess::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixProcess::StandardStreamsAreTerminals() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace morvelti::host
