/*
 * Gives access to the process's standard streams and environment through POSIX calls. Both output
 * methods go through WriteAll, which reports no failure to its caller.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/posix/process.h"

namespace morvelti::host {

namespace {

// One write may take only part of the bytes: if 4 of 10 go out, the loop drops those 4 and sends
// the other 6.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void PosixProcess::WriteStandardOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

void PosixProcess::WriteStandardError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

std::optional<std::string> PosixProcess::EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives nullopt, while one set to nothing gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool PosixProcess::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixProcess::StandardStreamsAreTerminals() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace morvelti::host
