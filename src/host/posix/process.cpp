#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix/process.h"

namespace morvelti::host {

namespace {

// Writes every byte; the host's words for why it could not, or nothing.
std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string(std::strerror(errno));
    if (n == 0) return std::string("nothing was written");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

void PosixProcess::WriteStandardOutput(std::string_view bytes) {
  std::optional<std::string> failure = WriteAll(STDOUT_FILENO, bytes);
  if (failure && !output_failure_) output_failure_ = std::move(failure);
}

// A failure here has nowhere left to be told.
void PosixProcess::WriteStandardError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

std::optional<std::string> PosixProcess::EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool PosixProcess::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixProcess::StandardStreamsAreTerminals() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace morvelti::host
