#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace morvelti::testing_support {

// The text of /proc/PID/NAME, or "" when it cannot be read. A process the
// tests watch may end and be reaped between the open and the read (the
// read then fails with ESRCH), so this never throws: it reads with plain
// system calls, not through a stream buffer that throws on a read error.
inline std::string ProcText(pid_t pid, const std::string& name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      text.clear();
      break;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Whether `pid` has a handler installed for `signal_number` (the SigCgt
// mask of /proc/PID/status); false when it is gone.
inline bool CatchesSignal(pid_t pid, int signal_number) {
  std::istringstream status(ProcText(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caught >> (signal_number - 1)) & 1u;
  }
  return false;
}

}  // namespace morvelti::testing_support
