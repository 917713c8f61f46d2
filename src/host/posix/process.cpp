#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix/break_signals.h"
#include "host/posix/process.h"

namespace morvelti::host {

namespace {

// Writes every byte, unless a break came while the output was blocked
// (the bytes then go: the run is ending); the host's words for why it
// could not, or nothing.
std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  errno = 0;
  if (WriteUnlessBroken(fd, bytes.data(), bytes.size()) || OutputDropped()) return std::nullopt;
  return std::string(errno != 0 ? std::strerror(errno) : "nothing was written");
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
  // An unset variable gives nullopt, while one set to nothing gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool PosixProcess::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixProcess::StandardStreamsAreTerminals() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace morvelti::host
