#include <unistd.h>

#include <cstdlib>

#include "host/posix/break_signals.h"
#include "host/posix/process.h"

namespace morvelti::host {

namespace {

// Nowhere left to report to, or output given up at a break: the bytes go.
void WriteAll(int fd, std::string_view bytes) { WriteUnlessBroken(fd, bytes.data(), bytes.size()); }

}  // namespace

void PosixProcess::WriteStandardOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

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
